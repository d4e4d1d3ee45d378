// Hostile input and hostile surroundings: what a careless or malicious clipboard, a handler
// that throws, and a broken desktop do to the window. Nothing may hang or crash; texts arrive
// whole; errors are shown and the program goes on.
//
// The start-up cases run the test's own binary again as a child in the broken surroundings,
// where it makes the window as the program does, uses it a little and closes it by the menu;
// and they run the real program there too, which must end with 0 on SIGTERM.

#include "Desktop.h"
#include "WindowFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

using Thrower = std::function<void()>;
Q_DECLARE_METATYPE(Thrower)

namespace {

// Puts text on the clipboard, either as text or as the raw bytes of a text/plain offer, which
// is what another program hands over.
void offer(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

void offerBytes(const QByteArray& bytes)
{
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/plain"), bytes);
    QGuiApplication::clipboard()->setMimeData(data);
}

// Replaces the edit box's text with the clipboard's, as a user does: Ctrl+A, Ctrl+V.
void pasteIntoEdit()
{
    TEdit* edit = Form1->Edit1;
    edit->Native()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(edit->Widget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit->Widget(), Qt::Key_V, Qt::ControlModifier);
}

// The window still does its everyday work: the clock ticks into the memo and the label, a list
// pick reaches the radio buttons and the panel.
void checkStillWorking()
{
    TMemoLines* lines = Form1->Memo1->Lines();
    const int before = lines->Count();
    QTRY_VERIFY_WITH_TIMEOUT(lines->Count() > before, 30000);
    QCOMPARE(Form1->Label2->Caption(), lines->Strings(lines->Count() - 1));

    const QString panel = Form1->Panel1->Caption();
    QTest::mouseClick(
        Form1->ListBox1->Native()->viewport(), Qt::LeftButton, {},
        Form1->ListBox1->Native()->visualItemRect(Form1->ListBox1->Native()->item(4)).center());
    QCOMPARE(Form1->ListBox1->ItemIndex(), 4);
    QVERIFY(Form1->RadioButton5->Checked());
    QCOMPARE(Form1->Panel1->Caption(), panel + QLatin1String("5"));
}

// The bytes of a string literal, NULs included, without the terminating one.
template <std::size_t N> QByteArray literal(const char (&bytes)[N])
{
    return QByteArray(bytes, qsizetype(N - 1));
}

QString ten(int n)
{
    return QString::number(n);
}

// Ten megabytes of text, Cyrillic and Latin, with a running count so that no two stretches
// look the same.
QString tenMegabytes()
{
    QString text;
    const qsizetype size = 10 * 1024 * 1024;
    text.reserve(size + 64);
    for (int i = 0; text.size() < size; ++i) {
        text += QStringLiteral("Кельваро ");
        text += ten(i);
        text += QStringLiteral(" Kelvaro; ");
    }
    text.truncate(size);
    return text;
}

} // namespace

class TestHostile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void hugePasteBecomesTheCaption();
    void strangeTextBecomesTheCaption_data();
    void strangeTextBecomesTheCaption();
    void errorInHandlerIsShown_data();
    void errorInHandlerIsShown();
    void errorsFromATimerShowOneBoxAtATime();

    void startsInBrokenSurroundings_data();
    void startsInBrokenSurroundings();
    void programEndsWithZeroThere_data();
    void programEndsWithZeroThere();

    void endingSignalEndsAStuckProgram_data();
    void endingSignalEndsAStuckProgram();
    void endingSignalEndsAProgramStuckOnItsWayOut();
    void refusedThreadEndsTheProgram();
    void memoryRunningOutInsideQtEndsTheProgram();
};

void TestHostile::initTestCase()
{
    QVERIFY(Form1);
    Form1->Show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

// The edit box takes the whole text, and so does the caption: no length limit anywhere; only
// the title handed to the desktop stops where a title bar does.
void TestHostile::hugePasteBecomesTheCaption()
{
    const QString huge = tenMegabytes();
    offer(huge);
    pasteIntoEdit();
    QCOMPARE(Form1->Edit1->Text().size(), huge.size());
    QVERIFY(Form1->Edit1->Text() == huge);

    QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton);
    QCOMPARE(Form1->Caption().size(), huge.size());
    QVERIFY(Form1->Caption() == huge);
    // The desktop gets what a title bar can show: a window manager shapes all of a title.
    QCOMPARE(Form1->windowHandle()->title(), huge.left(1024));

    // Editing the huge text still works, at its end and at its start.
    QTest::keyClick(Form1->Edit1->Widget(), Qt::Key_End);
    QTest::keyClick(Form1->Edit1->Widget(), Qt::Key_Exclam, Qt::ShiftModifier);
    QTest::keyClick(Form1->Edit1->Widget(), Qt::Key_Home);
    QTest::keyClick(Form1->Edit1->Widget(), Qt::Key_Delete);
    QCOMPARE(Form1->Edit1->Text().size(), huge.size());
    QVERIFY(Form1->Edit1->Text().endsWith(QLatin1Char('!')));
    checkStillWorking();

    // And the window lets go of it again.
    offer(QStringLiteral("Форма"));
    pasteIntoEdit();
    QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton);
    QCOMPARE(Form1->Caption(), QStringLiteral("Форма"));
}

void TestHostile::strangeTextBecomesTheCaption_data()
{
    QTest::addColumn<QByteArray>("bytes"); // offered as raw text/plain bytes when set
    QTest::addColumn<QString>("text");     // offered as text otherwise

    auto text = [](const char* name, const QString& value) {
        QTest::newRow(name) << QByteArray() << value;
    };
    auto bytes = [](const char* name, const QByteArray& value) {
        QTest::newRow(name) << value << QString();
    };
    text("control characters",
         QStringLiteral("a\tb\x01\x02\x07\x08\x0b\x0c\x1b[31mred\x1b[0m\x7f\u0085\u009b end"));
    text("line breaks", QStringLiteral("first\nsecond\r\nthird\rfourth\u2028fifth\u2029sixth"));
    text("NUL inside", QString::fromUtf16(u"before\0after\0", 13));
    bytes("invalid UTF-8",
          literal("ok \xff\xfe \xc3\x28 \xa0\xa1 \xed\xa0\x80 \xf4\x90\x80\x80 \xc0\xaf "
                  "\xe2\x82 cut"));
    bytes("NUL bytes", literal("zero\0zero\0"));
    bytes("Latin-1 bytes", literal("caf\xe9 na\xefve \xa9"));
    text("right to left", QStringLiteral("שלום עולם · مرحبا بالعالم · 123"));
    text("direction overrides",
         QStringLiteral("\u202Etxt.exe\u202C \u2066isolate\u2069 \u200F\u200E\u061C mix"));
    {
        QString zalgo = QStringLiteral("Z");
        for (int i = 0; i < 600; ++i)
            zalgo += QChar(0x0300 + i % 0x70);
        zalgo += QStringLiteral("algo");
        text("combining marks", zalgo);
    }
    text("emoji",
         QStringLiteral(
             "👩‍👩‍👧‍👦 🇷🇺🇺🇳 👍🏽 🧑‍🚀 ❤️‍🔥 "
             "🏳️‍🌈 "
             "⌚️ "
             "1️⃣"));
    text("lone surrogates", QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDC00) +
                                QChar(0xDBFF) + QStringLiteral("y"));
    text("noncharacters and private use",
         QString(QChar(0xFFFE)) + QChar(0xFFFF) + QChar(0xFDD0) + QChar(0xE000) + QChar(0xFEFF));
    text("title placeholders", QStringLiteral("x[*]y [*][*] [*"));
    text("ampersands", QStringLiteral("&Выход && & &&&"));
    text("only blanks", QStringLiteral("   \u00a0\u3000  "));
    text("empty", QString());
}

// Whatever the clipboard offers is pasted and made the caption as the edit box holds it.
void TestHostile::strangeTextBecomesTheCaption()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    if (!bytes.isNull())
        offerBytes(bytes);
    else
        offer(text);

    const QString offered = QGuiApplication::clipboard()->text();
    if (!bytes.isNull())
        QCOMPARE(offered, QString::fromUtf8(bytes));
    else
        QCOMPARE(offered, text);

    // A paste keeps every character, except that a one-line box makes line breaks blanks or
    // drops them; whatever it holds is then exactly the caption.
    pasteIntoEdit();
    const QString held = Form1->Edit1->Text();
    QVERIFY2(!offered.isEmpty() || held.isEmpty(), qPrintable(held));
    const qsizetype breaks = offered.count(QLatin1Char('\n')) + offered.count(QLatin1Char('\r'));
    QVERIFY2(held.size() >= offered.size() - breaks,
             qPrintable(QStringLiteral("the edit box holds %1 of %2 characters: \"%3\"")
                            .arg(held.size())
                            .arg(offered.size())
                            .arg(held)));

    QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton);
    QCOMPARE(Form1->Caption(), held);
    QCOMPARE(Form1->windowHandle()->title(), held);

    // Typing goes on into the strange text.
    QTest::keyClick(Form1->Edit1->Widget(), Qt::Key_End);
    QTest::keyClick(Form1->Edit1->Widget(), Qt::Key_Z);
    QCOMPARE(Form1->Edit1->Text(), held + QLatin1Char('z'));

    // The window paints with the text about, and goes on working.
    QVERIFY(!Form1->grab().isNull());
    checkStillWorking();
}

void TestHostile::errorInHandlerIsShown_data()
{
    QTest::addColumn<Thrower>("thrower");
    QTest::addColumn<QString>("message"); // empty: any message

    QTest::newRow("runtime error")
        << Thrower([] { throw std::runtime_error("Сбой: деление на ноль"); })
        << QStringLiteral("Сбой: деление на ноль");
    QTest::newRow("logic error") << Thrower([] { throw std::out_of_range("index 10 out of 0..8"); })
                                 << QStringLiteral("index 10 out of 0..8");
    QTest::newRow("allocation failure") << Thrower([] { throw std::bad_alloc(); }) << QString();
    QTest::newRow("an int") << Thrower([] { throw 42; }) << QString();
    QTest::newRow("a string") << Thrower([] { throw "plain text"; }) << QString();
}

// A handler bound by the test throws: the error box comes up titled "Kelvaro" with the error
// icon and one OK button, and once it is closed the program carries on.
void TestHostile::errorInHandlerIsShown()
{
    QFETCH(Thrower, thrower);
    QFETCH(QString, message);

    TButton* button = Form1->Button3;
    const TNotifyEvent own = button->OnClick;
    button->OnClick = [thrower](TObject*) { thrower(); };

    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool answered = false;
    std::function<void()> answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(20, answer);
            return;
        }
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        answered = true;
        box->accept();
    };
    QTimer::singleShot(0, answer);
    QTest::mouseClick(button->Widget(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
    button->OnClick = own;

    QCOMPARE(title, QStringLiteral("Kelvaro"));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    if (!message.isEmpty())
        QCOMPARE(text, message);
    else
        QVERIFY(!text.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 30000);

    // The loop goes on: the clock ticks, the list answers, the button's own handler works.
    checkStillWorking();
    QTest::mouseClick(button->Widget(), Qt::LeftButton);
    QVERIFY(!QApplication::activeModalWidget());
}

// A timer whose handler throws on every tick: one box at a time, the other timer keeps ticking
// meanwhile, and the errors stop when the handler does.
void TestHostile::errorsFromATimerShowOneBoxAtATime()
{
    TTimer* timer = Form1->Timer2;
    const TNotifyEvent own = timer->OnTimer();
    int thrown = 0;
    timer->SetOnTimer([&thrown](TObject*) {
        ++thrown;
        throw std::runtime_error("tick failed");
    });

    auto boxes = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w) && w->isVisible())
                ++n;
        return n;
    };
    int mostBoxes = 0;
    int memoWhileOpen = -1;
    QString title, text;
    bool done = false;
    std::function<void()> answer = [&] {
        mostBoxes = std::max(mostBoxes, boxes());
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(20, answer);
            return;
        }
        // Let the clock tick twice under the open box, while the failing timer goes on
        // failing, before answering.
        if (memoWhileOpen < 0)
            memoWhileOpen = Form1->Memo1->Lines()->Count();
        if (Form1->Memo1->Lines()->Count() < memoWhileOpen + 2 || thrown < 5) {
            QTimer::singleShot(20, answer);
            return;
        }
        title = box->windowTitle();
        text = box->text();
        done = true;
        box->accept();
    };
    QTimer::singleShot(0, answer);
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    timer->SetOnTimer(own);
    QCOMPARE(title, QStringLiteral("Kelvaro"));
    QCOMPARE(text, QStringLiteral("tick failed"));
    QCOMPARE(mostBoxes, 1);
    QVERIFY(thrown >= 5);

    // A tick that came before the handler was put back may still raise one more box; it is
    // answered as it comes.
    QTimer sweeper;
    QObject::connect(&sweeper, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->accept();
    });
    sweeper.start(20);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 30000);
    const QString number = Form1->Label9->Caption();
    QTRY_VERIFY_WITH_TIMEOUT(Form1->Label9->Caption() != number, 30000);
    checkStillWorking();
}

namespace {

// Surroundings a desktop may give the program, each a set of environment variables; a
// leading '@' in a value stands for the temporary folder of the case.
struct Surroundings {
    const char* name;
    QStringList variables;
};

const Surroundings surroundings[] = {
    {"broken locale", {"LANG=xx_INVALID", "LC_ALL=xx_INVALID"}},
    {"broken time locale", {"LANG=C.UTF-8", "LC_TIME=xx_INVALID.UTF-8"}},
    {"no fonts at all", {"FONTCONFIG_FILE=@/empty-fonts.conf"}},
    {"screen of 800 x 600", {"QT_QPA_PLATFORM=offscreen:configfile=@/screen-800x600.json"}},
    {"screen smaller than the window",
     {"QT_QPA_PLATFORM=offscreen:configfile=@/screen-600x400.json"}},
    {"scaled twice", {"QT_SCALE_FACTOR=2"}},
    {"scaled one and a half", {"QT_SCALE_FACTOR=1.5"}},
    {"everything at once",
     {"LANG=xx_INVALID", "LC_ALL=xx_INVALID", "FONTCONFIG_FILE=@/empty-fonts.conf",
      "QT_QPA_PLATFORM=offscreen:configfile=@/screen-600x400.json", "QT_SCALE_FACTOR=2"}},
};

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray screenConfig(int width, int height)
{
    return QStringLiteral("{ \"screens\": [ { \"name\": \"small\", \"x\": 0, \"y\": 0, "
                          "\"width\": %1, \"height\": %2, \"logicalDpi\": 96, "
                          "\"logicalBaseDpi\": 96, \"dpr\": 1.0 } ] }")
        .arg(width)
        .arg(height)
        .toUtf8();
}

// The folder the cases' files live in, with a fontconfig setup that finds no font at all and
// the screens of the offscreen platform.
bool prepare(const QTemporaryDir& dir)
{
    return dir.isValid() &&
           writeFile(dir.filePath("empty-fonts.conf"),
                     "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                     "<fontconfig></fontconfig>\n") &&
           writeFile(dir.filePath("screen-800x600.json"), screenConfig(800, 600)) &&
           writeFile(dir.filePath("screen-600x400.json"), screenConfig(600, 400));
}

QProcessEnvironment environmentFor(const QStringList& variables, const QTemporaryDir& dir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString& variable : variables) {
        const qsizetype eq = variable.indexOf(QLatin1Char('='));
        QString value = variable.mid(eq + 1);
        value.replace(QLatin1Char('@'), dir.path());
        environment.insert(variable.left(eq), value);
    }
    return environment;
}

bool sanitizerSpoke(const QByteArray& errors)
{
    return errors.contains("Sanitizer") || errors.contains("runtime error:");
}

} // namespace

void TestHostile::startsInBrokenSurroundings_data()
{
    QTest::addColumn<QStringList>("variables");
    for (const Surroundings& s : surroundings)
        QTest::newRow(s.name) << s.variables;
}

// The window opens, its commands work, and the menu's close command ends the run with 0.
void TestHostile::startsInBrokenSurroundings()
{
    QFETCH(QStringList, variables);
    QTemporaryDir dir;
    QVERIFY(prepare(dir));
    QProcess child;
    QProcessEnvironment environment = environmentFor(variables, dir);
    environment.insert(QStringLiteral("KELVARO_HOSTILE_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY2(child.waitForStarted(60000), qPrintable(child.errorString()));
    QVERIFY2(child.waitForFinished(300000), "the child never ended");
    const QByteArray errors = child.readAllStandardError();
    QVERIFY2(!sanitizerSpoke(errors), errors.constData());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, errors.constData());
    QVERIFY2(child.exitCode() == 0, errors.constData());
    QVERIFY2(errors.contains("hostile child: all well"), errors.constData());
}

void TestHostile::programEndsWithZeroThere_data()
{
    startsInBrokenSurroundings_data();
}

// The real program in the same surroundings: it comes up, paints and ticks, and SIGTERM ends
// it with 0.
void TestHostile::programEndsWithZeroThere()
{
    QFETCH(QStringList, variables);
    const QString program =
        qEnvironmentVariableIsSet("KELVARO_PROGRAM")
            ? qEnvironmentVariable("KELVARO_PROGRAM")
            : QCoreApplication::applicationDirPath() + QLatin1String("/../kelvaro");
    if (!QFileInfo(program).isExecutable())
        QSKIP("the program is not built next to the tests");
    QTemporaryDir dir;
    QVERIFY(prepare(dir));
    QProcessEnvironment environment = environmentFor(variables, dir);
    // The repaint log shows when the window paints: first when it is shown, then on every tick.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("qt.widgets.painting=true"));
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::SeparateChannels);
    run.start(program, {});
    QVERIFY2(run.waitForStarted(60000), qPrintable(run.errorString()));
    QByteArray errors;
    const QByteArray painted = "Painting and flushing dirty top level";
    QElapsedTimer waited;
    waited.start();
    while (errors.count(painted) < 3 && run.state() == QProcess::Running &&
           waited.elapsed() < 120000) {
        run.waitForReadyRead(1000);
        errors += run.readAllStandardError();
    }
    QVERIFY2(run.state() == QProcess::Running, errors.right(4000).constData());
    QVERIFY2(errors.count(painted) >= 3, "the program never painted its window");
    ::kill(pid_t(run.processId()), SIGTERM);
    QVERIFY2(run.waitForFinished(120000), "SIGTERM did not end the program");
    errors += run.readAllStandardError();
    QVERIFY2(!sanitizerSpoke(errors), errors.right(8000).constData());
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
}

namespace {

// Runs the test's own binary as a child doing `what`, with the window shown; returns once it
// has said `ready` on its error output, which is kept in `errors`.
bool startChild(QProcess& child, const char* what, const QByteArray& ready, QByteArray& errors)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELVARO_HOSTILE_CHILD"), QString::fromLatin1(what));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForStarted(60000))
        return false;
    while (!errors.contains(ready) && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        errors += child.readAllStandardError();
    }
    return errors.contains(ready);
}

// What the program names itself by in its lines: here, the test's own binary.
QByteArray programName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit();
}

} // namespace

void TestHostile::endingSignalEndsAStuckProgram_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("SIGTERM") << int(SIGTERM) << QByteArray("SIGTERM");
    QTest::newRow("SIGINT") << int(SIGINT) << QByteArray("SIGINT");
    QTest::newRow("SIGHUP") << int(SIGHUP) << QByteArray("SIGHUP");
}

// The GUI thread waits for ever, as it did for a pooled thread that was never made, so the
// event loop never takes the signal: the program still ends, saying so, with exit code 1.
void TestHostile::endingSignalEndsAStuckProgram()
{
    QFETCH(int, signal);
    QFETCH(QByteArray, name);
    QProcess child;
    QByteArray errors;
    QVERIFY2(startChild(child, "stuck", "hostile child: stuck", errors), errors.constData());
    ::kill(pid_t(child.processId()), signal);
    QVERIFY2(child.state() == QProcess::NotRunning || child.waitForFinished(60000),
             "the signal did not end the stuck program");
    errors += child.readAllStandardError();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);
    const QByteArray line = programName() + ": ended at once: the window did not take " + name +
                            " within " + QByteArray::number(EndGraceSeconds) + " seconds.";
    QCOMPARE(errors.trimmed().split('\n').last(), line);
}

// The event loop takes SIGTERM, and the program then waits for ever on its way out: it still
// ends, saying so, with exit code 1.
void TestHostile::endingSignalEndsAProgramStuckOnItsWayOut()
{
    QProcess child;
    QByteArray errors;
    QVERIFY2(startChild(child, "stuck-on-the-way-out", "hostile child: shown", errors),
             errors.constData());
    ::kill(pid_t(child.processId()), SIGTERM);
    QVERIFY2(child.state() == QProcess::NotRunning || child.waitForFinished(120000),
             "SIGTERM did not end the program stuck on its way out");
    errors += child.readAllStandardError();
    QVERIFY2(errors.contains("hostile child: on the way out"), errors.constData());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);
    QCOMPARE(errors.trimmed().split('\n').last(),
             programName() + ": ended at once: after SIGTERM, the window did not close within " +
                 QByteArray::number(OrderlyEndSeconds) + " seconds.");
}

// The system refuses a thread once the window runs: Qt only warns, and would wait for it for
// ever; the program ends at once, saying why, with exit code 1.
void TestHostile::refusedThreadEndsTheProgram()
{
    QProcess child;
    QByteArray errors;
    QVERIFY2(startChild(child, "no-thread", "hostile child: no room for a thread", errors),
             errors.constData());
    // Already ended, waitForFinished would say false.
    QVERIFY2(child.state() == QProcess::NotRunning || child.waitForFinished(60000),
             "the child never ended");
    errors += child.readAllStandardError();
    QVERIFY2(!errors.contains("hostile child: the thread started"), errors.constData());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);
    QCOMPARE(errors.trimmed().split('\n').last(),
             programName() + ": cannot go on: the system did not start a thread the window "
                             "needs (Resource temporarily unavailable).");
}

// Memory runs out inside Qt, which then cannot be trusted to draw again: the program ends at
// once, saying why, with exit code 1, where an error of a handler of its own is shown and the
// loop goes on.
void TestHostile::memoryRunningOutInsideQtEndsTheProgram()
{
    QProcess child;
    QByteArray errors;
    QVERIFY2(startChild(child, "qt-bad-alloc", "hostile child: out of memory in Qt", errors),
             errors.constData());
    QVERIFY2(child.state() == QProcess::NotRunning || child.waitForFinished(60000),
             "the child never ended");
    errors += child.readAllStandardError();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);
    QCOMPARE(errors.trimmed().split('\n').last(), programName() + ": cannot go on: out of memory.");
}

namespace {

int childFailures = 0;

void childCheck(bool holds, const char* what)
{
    if (holds)
        return;
    ++childFailures;
    std::fprintf(stderr, "hostile child: %s\n", what);
}

// What the child does with its window: every part is used once, then the menu closes it.
void childSession()
{
    TForm1* f = Form1;
    childCheck(QTest::qWaitForWindowExposed(f), "the window was never shown");

    // The screen is what the surroundings say, and the window is where it was placed.
    const QScreen* screen = f->screen();
    std::fprintf(stderr,
                 "hostile child: screen %dx%d, ratio %.2f, window %dx%d at %d,%d, font %s\n",
                 screen->geometry().width(), screen->geometry().height(), f->devicePixelRatioF(),
                 f->width(), f->height(), f->x(), f->y(), qPrintable(f->Font().family()));

    // Caption.
    QTest::mouseClick(f->Button1->Widget(), Qt::LeftButton);
    childCheck(f->Caption() == QStringLiteral("Форма"), "the caption command did nothing");

    // Digit selector, sums, progress mirror, transparency.
    QTest::mouseClick(
        f->ListBox1->Native()->viewport(), Qt::LeftButton, {},
        f->ListBox1->Native()->visualItemRect(f->ListBox1->Native()->item(2)).center());
    childCheck(f->RadioButton3->Checked() && f->Panel1->Caption() == QStringLiteral("3"),
               "a list pick did not reach the radio buttons and the panel");
    QTest::mouseClick(f->RadioGroup1->Buttons(2)->Widget(), Qt::LeftButton);
    childCheck(f->Label5->Caption() == QStringLiteral("11"), "the sum's answer did not show");
    f->TrackBar1->Native()->setFocus();
    QTest::keyClick(f->TrackBar1->Widget(), Qt::Key_End);
    childCheck(f->ProgressBar1->Position() == 100, "the progress bar did not follow the track bar");
    // The scroll bar's right arrow.
    QTest::mouseClick(
        f->ScrollBar1->Widget(), Qt::LeftButton, {},
        QPoint(f->ScrollBar1->Native()->width() - 3, f->ScrollBar1->Native()->height() / 2));
    childCheck(f->AlphaBlend() && f->AlphaBlendValue() == 201,
               "the scroll bar did not set the opacity");

    // Clock and random number.
    childCheck(QTest::qWaitFor([f] { return f->Memo1->Lines()->Count() >= 2; }, 60000),
               "the clock did not tick");
    childCheck(!f->Memo1->Lines()->Strings(0).isEmpty() &&
                   f->Label2->Caption() ==
                       f->Memo1->Lines()->Strings(f->Memo1->Lines()->Count() - 1),
               "the clock's label and memo disagree");
    childCheck(isRandomNumber(f->Label9->Caption()), "the random number is not a number");

    // The colour chooser, cancelled: the window turns black.
    bool answered = false;
    std::function<void()> cancel = [&] {
        if (auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
            answered = true;
            dialog->reject();
            return;
        }
        QTimer::singleShot(20, cancel);
    };
    QTimer::singleShot(0, cancel);
    QTest::mouseClick(f->Button2->Widget(), Qt::LeftButton);
    childCheck(answered && f->Color() == clBlack, "the colour chooser did not come and go");

    // A border style through the combo box's list, and back.
    f->ComboBox1->Native()->setFocus();
    f->ComboBox1->Native()->showPopup();
    QAbstractItemView* view = f->ComboBox1->Native()->view();
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    childCheck(f->BorderStyle() != bsSizeable || f->ComboBox1->ItemIndex() == 4,
               "the style list changed nothing");
    QTest::qWait(0);

    // The window smaller than its contents shows scroll bars, and they reach everything.
    if (f->BorderStyle() != bsSizeable) {
        f->ComboBox1->SetItemIndex(-1);
        f->SetBorderStyle(bsSizeable);
    }
    auto* scroll = f->findChild<QScrollArea*>();
    f->resize(300, 200);
    childCheck(QTest::qWaitFor(
                   [scroll] {
                       return scroll->horizontalScrollBar()->isVisible() &&
                              scroll->verticalScrollBar()->isVisible();
                   },
                   30000),
               "no scroll bars on a window smaller than its contents");
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const QRect shown = scroll->viewport()->rect();
    const QRect list = QRect(f->ListBox1->Native()->mapTo(scroll->viewport(), QPoint(0, 0)),
                             f->ListBox1->Native()->size());
    childCheck(shown.contains(list.bottomRight()), "the scroll bars do not reach the bottom right");

    // The context menu opens and closes.
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5),
                              f->Client()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(f->Client(), &request);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    childCheck(menu != nullptr, "the context menu did not open");
    if (menu)
        QTest::keyClick(menu, Qt::Key_Escape);

    // The main menu's close command.
    f->N2->Action()->trigger();
}

// Shows the window, then waits for ever on the GUI thread.
void stuckSession()
{
    if (!QTest::qWaitForWindowExposed(Form1))
        std::fprintf(stderr, "hostile child: the window was never shown\n");
    std::fprintf(stderr, "hostile child: stuck\n");
    QSemaphore never;
    never.acquire();
}

// Shows the window; once the loop ends, waits for ever.
void stuckOnTheWayOutSession()
{
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        std::fprintf(stderr, "hostile child: on the way out\n");
        QSemaphore never;
        never.acquire();
    });
    if (!QTest::qWaitForWindowExposed(Form1))
        std::fprintf(stderr, "hostile child: the window was never shown\n");
    std::fprintf(stderr, "hostile child: shown\n");
}

// Shows the window, leaves the address space no room for a thread's stack, and starts one.
void refusedThreadSession()
{
    if (!QTest::qWaitForWindowExposed(Form1))
        std::fprintf(stderr, "hostile child: the window was never shown\n");
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "hostile child: cannot read its own size\n");
        Application->Terminate();
        return;
    }
    const rlim_t used = statm.readAll().split(' ').first().toULongLong() * ::getpagesize();
    QThread* thread = QThread::create([] {});
    struct rlimit limit {};
    ::getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = used + 1024 * 1024;
    ::setrlimit(RLIMIT_AS, &limit);
    std::fprintf(stderr, "hostile child: no room for a thread\n");
    thread->start();
    std::fprintf(stderr, "hostile child: the thread started\n");
    Application->Terminate();
}

// Throws std::bad_alloc from inside Qt's delivery of an event, as Qt's own allocations do.
class FailingFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::User)
            throw std::bad_alloc();
        return false;
    }
};

// Shows the window, then runs out of memory inside Qt.
void badAllocInQtSession()
{
    if (!QTest::qWaitForWindowExposed(Form1))
        std::fprintf(stderr, "hostile child: the window was never shown\n");
    Form1->installEventFilter(new FailingFilter(Form1));
    std::fprintf(stderr, "hostile child: out of memory in Qt\n");
    QCoreApplication::postEvent(Form1, new QEvent(QEvent::User));
    // Shown and carried on past, the program comes to the next event.
    QTimer::singleShot(0, [] {
        std::fprintf(stderr, "hostile child: carried on\n");
        Application->Terminate();
    });
}

} // namespace

int main(int argc, char** argv)
{
    SuiteStart start{.window = true};
    const QByteArray child = qgetenv("KELVARO_HOSTILE_CHILD");
    const std::map<QByteArray, void (*)()> sessions = {
        {"stuck", stuckSession},
        {"stuck-on-the-way-out", stuckOnTheWayOutSession},
        {"no-thread", refusedThreadSession},
        {"qt-bad-alloc", badAllocInQtSession},
    };
    if (const auto session = sessions.find(child); session != sessions.end()) {
        start.instead = [run = session->second] {
            QTimer::singleShot(0, run);
            return Application->Run();
        };
    } else if (!child.isEmpty()) {
        start.instead = [] {
            QTimer::singleShot(0, childSession);
            const int code = Application->Run();
            if (childFailures == 0)
                std::fprintf(stderr, "hostile child: all well\n");
            return childFailures == 0 ? code : 1;
        };
    }
    return runSuite<TestHostile>(argc, argv, start);
}

#include "tst_hostile.moc"
