// A day of ticks: the clock's handler run once for every second of a day and the random
// number's ten times a second, against the real window. The memo must then hold every one of
// the day's lines, in time order, with the clock's label showing the last one, and the window
// must still answer as on its first second.
//
// The handlers are called directly, one day compressed into as little time as the machine
// needs; the real timers are stopped so that they add nothing of their own. How long the ticks
// take and how much memory the lines cost is measured by bench/, not asserted here.

#include "WindowFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

namespace {

constexpr int secondsPerDay = 86400;
constexpr int randomPerSecond = 10;

} // namespace

class TestDayLong : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void aDayOfTicks();
    void windowStillAnswers();
};

void TestDayLong::initTestCase()
{
    QVERIFY(Form1);
    Form1->Show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QCOMPARE(Form1->Memo1->Lines()->Count(), 0);
}

void TestDayLong::aDayOfTicks()
{
    int beeps = 0;
    TApplication::OnBeep = [&beeps] { ++beeps; };
    int numbersSeen = 0;
    QElapsedTimer clock;
    clock.start();

    for (int second = 0; second < secondsPerDay; ++second) {
        for (int tenth = 0; tenth < randomPerSecond; ++tenth) {
            Form1->Timer2Timer(Form1->Timer2);
            if ((second & 1023) == 0 && tenth == 0) {
                const QString number = Form1->Label9->Caption();
                QVERIFY2(isRandomNumber(number), qPrintable(number));
                ++numbersSeen;
            }
        }
        Form1->Timer1Timer(Form1->Timer1);
        // A real day lets the window paint between ticks; here it does so now and then.
        if ((second & 1023) == 1023)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    TApplication::OnBeep = nullptr;
    qInfo("a day of ticks (%d clock, %d random) in %.1f s", secondsPerDay,
          secondsPerDay * randomPerSecond, clock.elapsed() / 1000.0);

    QCOMPARE(beeps, secondsPerDay);
    QVERIFY(numbersSeen > 0);
    QVERIFY2(isRandomNumber(Form1->Label9->Caption()), qPrintable(Form1->Label9->Caption()));

    // Every line is there, each a time of day, in order, and the label shows the last one.
    TMemoLines* lines = Form1->Memo1->Lines();
    QCOMPARE(lines->Count(), secondsPerDay);
    QString previous;
    qsizetype textLength = 0;
    for (int i = 0; i < lines->Count(); ++i) {
        const QString line = lines->Strings(i);
        if (!isTimeOfDay(line))
            QFAIL(qPrintable(QStringLiteral("line %1 is \"%2\"").arg(i).arg(line)));
        if (i > 0 && !inTimeOrder(previous, line))
            QFAIL(qPrintable(
                QStringLiteral("line %1 \"%2\" follows \"%3\"").arg(i).arg(line, previous)));
        textLength += line.size() + 2;
        previous = line;
    }
    QCOMPARE(Form1->Label2->Caption(), previous);

    // The memo's text is every line followed by a carriage return and a line feed.
    const QString text = lines->Text();
    QCOMPARE(text.size(), textLength);
    QVERIFY(text.endsWith(previous + QLatin1String("\r\n")));
    QCOMPARE(text.count(QLatin1String("\r\n")), secondsPerDay);

    // The newest line is the one in view.
    QScrollBar* bar = Form1->Memo1->Native()->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
}

// After the day, the window's other parts still work as on the first second.
void TestDayLong::windowStillAnswers()
{
    Form1->Edit1->Native()->setFocus();
    QTest::keyClick(Form1->Edit1->Widget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Form1->Edit1->Widget(), QStringLiteral("Day two"));
    QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton);
    QCOMPARE(Form1->Caption(), QStringLiteral("Day two"));

    QTest::mouseClick(
        Form1->ListBox1->Native()->viewport(), Qt::LeftButton, {},
        Form1->ListBox1->Native()->visualItemRect(Form1->ListBox1->Native()->item(6)).center());
    QCOMPARE(Form1->ListBox1->ItemIndex(), 6);
    QVERIFY(Form1->RadioButton7->Checked());
    QCOMPARE(Form1->Panel1->Caption(), QStringLiteral("7"));

    // The real clock goes on where the day left off.
    const int before = Form1->Memo1->Lines()->Count();
    Form1->Timer1->SetEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(Form1->Memo1->Lines()->Count() > before, 30000);
    QCOMPARE(Form1->Label2->Caption(),
             Form1->Memo1->Lines()->Strings(Form1->Memo1->Lines()->Count() - 1));
}

// The window is made as the program makes it; its timers are stopped before the loop could
// deliver a tick, so that every line of the day comes from the test's own calls.
int main(int argc, char** argv)
{
    return runSuite<TestDayLong>(argc, argv, {.window = true, .stopTimers = true, .cLocale = true});
}

#include "tst_daylong.moc"
