// The progress mirror: the progress bar shows the track bar's position after every notification
// of the track bar, whether it moved or not.

#include "PanelsHarness.h"
#include "TestSupport.h"

#include <QApplication>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QStyleFactory>

#include <memory>

// The kind of style drawn, beneath any proxies: "fusion", "windows".
QString kindOf(const QStyle* style)
{
    while (const auto* proxy = qobject_cast<const QProxyStyle*>(style))
        style = proxy->baseStyle();
    return style->name().toLower();
}

class MirrorTest : public QObject {
    Q_OBJECT

    // Each OnChange, with the track bar's position the handler saw.
    QList<int> changes;
    // Notifications after which the progress bar did not show the track bar's position.
    int mismatches = 0;

    static TTrackBar* track() { return Form1->TrackBar1; }
    static TProgressBar* progress() { return Form1->ProgressBar1; }

    static QRect thumb() { return sliderPart(track()->Native(), QStyle::SC_SliderHandle); }
    static QRect groove() { return sliderPart(track()->Native(), QStyle::SC_SliderGroove); }

    // Brings the track bar to `position` with keys, as a user would.
    void moveTo(int position)
    {
        track()->Native()->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(track()->Widget(), Qt::Key_Home);
        for (int i = 0; i < position; ++i)
            QTest::keyClick(track()->Widget(), Qt::Key_Right);
        QCOMPARE(track()->Position(), position);
        changes.clear();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(showWindow());
        watch(
            track()->OnChange, [this] { changes << track()->Position(); },
            [this] { mismatches += progress()->Position() != track()->Position(); });
    }

    void init()
    {
        changes.clear();
        mismatches = 0;
    }

    void cleanup() { QCOMPARE(mismatches, 0); }

    void startsEmptyWithItsSettings()
    {
        QCOMPARE(track()->Position(), 0);
        QCOMPARE(progress()->Position(), 0);
        QCOMPARE(track()->Native()->orientation(), Qt::Horizontal);
        QCOMPARE(track()->Native()->minimum(), 0);
        QCOMPARE(track()->Native()->maximum(), 100);
        QCOMPARE(progress()->Native()->minimum(), 0);
        QCOMPARE(progress()->Native()->maximum(), 100);
        QCOMPARE(track()->Native()->singleStep(), 1);
        QCOMPARE(track()->Native()->pageStep(), 2);
        QCOMPARE(track()->Native()->tickPosition(), QSlider::TicksBelow);
        QCOMPARE(track()->Native()->tickInterval(), 1);
        QCOMPARE(thumb().width(), 20);
        QCOMPARE(changes, QList<int>());
    }

    void keysMoveBothBars_data()
    {
        // One row after another, each from where the previous left the track bar.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("position");
        QTest::newRow("right") << int(Qt::Key_Right) << 1;
        QTest::newRow("right again") << int(Qt::Key_Right) << 2;
        QTest::newRow("left") << int(Qt::Key_Left) << 1;
        QTest::newRow("down") << int(Qt::Key_Down) << 2;
        QTest::newRow("up") << int(Qt::Key_Up) << 1;
        QTest::newRow("page down") << int(Qt::Key_PageDown) << 3;
        QTest::newRow("page up") << int(Qt::Key_PageUp) << 1;
        QTest::newRow("page up stops at the start") << int(Qt::Key_PageUp) << 0;
        QTest::newRow("left at the start") << int(Qt::Key_Left) << 0;
        QTest::newRow("page up at the start") << int(Qt::Key_PageUp) << 0;
        QTest::newRow("home at the start") << int(Qt::Key_Home) << 0;
        QTest::newRow("end") << int(Qt::Key_End) << 100;
        QTest::newRow("right at the end") << int(Qt::Key_Right) << 100;
        QTest::newRow("page down at the end") << int(Qt::Key_PageDown) << 100;
        QTest::newRow("end at the end") << int(Qt::Key_End) << 100;
        QTest::newRow("page up from the end") << int(Qt::Key_PageUp) << 98;
        QTest::newRow("left from 98") << int(Qt::Key_Left) << 97;
        QTest::newRow("home") << int(Qt::Key_Home) << 0;
    }

    void keysMoveBothBars()
    {
        QFETCH(int, key);
        QFETCH(int, position);
        track()->Native()->setFocus(Qt::OtherFocusReason);
        QTest::keyPress(track()->Widget(), Qt::Key(key));
        // The key's own notification, moving or not.
        QCOMPARE(changes, QList<int>{position});
        QCOMPARE(progress()->Position(), position);
        QTest::keyRelease(track()->Widget(), Qt::Key(key));
        // Letting go ends the action: one more notification.
        QCOMPARE(changes, (QList<int>{position, position}));
        QCOMPARE(track()->Position(), position);
        QCOMPARE(progress()->Position(), position);
    }

    void clicksInChannelPage_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("rightOfThumb");
        QTest::addColumn<bool>("onTicks");
        QTest::addColumn<int>("to");
        QTest::newRow("right of the thumb") << 10 << true << false << 12;
        QTest::newRow("left of the thumb") << 10 << false << false << 8;
        QTest::newRow("on the ticks, right") << 10 << true << true << 12;
        QTest::newRow("on the ticks, left") << 10 << false << true << 8;
        QTest::newRow("left of the thumb near the start") << 1 << false << false << 0;
        QTest::newRow("right of the thumb near the end") << 99 << true << false << 100;
    }

    void clicksInChannelPage()
    {
        QFETCH(int, from);
        QFETCH(bool, rightOfThumb);
        QFETCH(bool, onTicks);
        QFETCH(int, to);
        moveTo(from);
        const QRect handle = thumb();
        const int x =
            rightOfThumb ? (handle.right() + track()->Native()->width()) / 2 : handle.left() / 2;
        const int y = onTicks ? track()->Native()->height() - 2 : groove().center().y();
        QVERIFY(!handle.contains(x, y));
        QTest::mousePress(track()->Widget(), Qt::LeftButton, {}, QPoint(x, y));
        QCOMPARE(changes, QList<int>{to});
        QCOMPARE(progress()->Position(), to);
        QTest::mouseRelease(track()->Widget(), Qt::LeftButton, {}, QPoint(x, y));
        QCOMPARE(changes, (QList<int>{to, to}));
        QCOMPARE(progress()->Position(), to);
    }

    void dragFillsAndEmpties_data()
    {
        QTest::addColumn<int>("target"); // 0 or 100: the end the thumb is dragged to
        QTest::newRow("to the end") << 100;
        QTest::newRow("back to the start") << 0;
    }

    void dragFillsAndEmpties()
    {
        QFETCH(int, target);
        const int start = target == 100 ? 0 : 100;
        if (track()->Position() != start) {
            track()->Native()->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(track()->Widget(), start == 0 ? Qt::Key_Home : Qt::Key_End);
            changes.clear();
        }
        const QPoint grip = thumb().center();
        QTest::mousePress(track()->Widget(), Qt::LeftButton, {}, grip);
        QVERIFY(track()->Native()->isSliderDown());
        const int endX = target == 100 ? track()->Native()->width() + 20 : -20;
        const int step = target == 100 ? 3 : -3;
        QList<int> seen;
        for (int x = grip.x(); target == 100 ? x <= endX : x >= endX; x += step) {
            QTest::mouseMove(track()->Widget(), QPoint(x, grip.y()));
            seen << track()->Position();
            QCOMPARE(progress()->Position(), track()->Position());
        }
        QCOMPARE(track()->Position(), target);
        QCOMPARE(progress()->Position(), target);
        // The thumb went through many positions on its way, each one notified.
        seen.removeAll(start);
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        QVERIFY2(seen.size() >= 50, qPrintable(QString("only %1 positions").arg(seen.size())));
        for (int position : seen)
            QVERIFY(changes.contains(position));
        const qsizetype beforeRelease = changes.size();
        QTest::mouseRelease(track()->Widget(), Qt::LeftButton, {}, QPoint(endX, grip.y()));
        // The end of the drag is notified too.
        QVERIFY(changes.size() > beforeRelease);
        QCOMPARE(changes.last(), target);
        QCOMPARE(progress()->Position(), target);
    }

    void progressIsDrawnInBlocks_data()
    {
        QTest::addColumn<int>("position");
        QTest::newRow("empty") << 0;
        QTest::newRow("a quarter") << 25;
        QTest::newRow("half") << 50;
        QTest::newRow("full") << 100;
    }

    void progressIsDrawnInBlocks()
    {
        QFETCH(int, position);
        moveTo(position);
        QCOMPARE(progress()->Position(), position);
        settle();
        const QImage bar = onScreen(progress()->Widget());
        const QRgb fill =
            progress()->Native()->palette().color(QPalette::Highlight).rgb() | 0xff000000u;
        const int y = bar.height() / 2;
        QList<int> filled;
        for (int x = 0; x < bar.width(); ++x)
            if (bar.pixel(x, y) == fill)
                filled << x;
        if (position == 0) {
            QVERIFY(filled.isEmpty());
            return;
        }
        QVERIFY(!filled.isEmpty());
        // The fill starts inside the frame and reaches the share of the width the position
        // stands for.
        const int inner = bar.width() - 4;
        QVERIFY(filled.first() <= 3);
        QVERIFY2(qAbs(filled.last() - (2 + inner * position / 100)) <= 2,
                 qPrintable(QString("fill ends at %1").arg(filled.last())));
        // Blocks: within the fill there are gaps in the background colour.
        int blocks = 1;
        for (qsizetype i = 1; i < filled.size(); ++i)
            blocks += filled[i] != filled[i - 1] + 1;
        QVERIFY2(blocks >= position / 10, qPrintable(QString("%1 blocks").arg(blocks)));
        const int blockWidth = filled.size() / blocks;
        QVERIFY(blockWidth >= 4);
    }

    void ticksStandBelowEveryValue()
    {
        moveTo(0);
        // Some styles frame the focused track bar with dots, which are no ticks.
        Form1->Edit1->Native()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(!track()->Native()->hasFocus());
        settle();
        const QImage bar = onScreen(track()->Widget());
        const QRect channel = groove();
        // Find the row below the channel with the most marks on it, and count them.
        int best = 0;
        for (int y = channel.bottom() + 1; y < bar.height(); ++y) {
            const QRgb background = bar.pixel(bar.width() - 1, y);
            int marks = 0;
            for (int x = 1; x < bar.width(); ++x)
                marks += bar.pixel(x, y) != background && bar.pixel(x - 1, y) == background;
            best = std::max(best, marks);
        }
        QCOMPARE(best, 101);
        // Nothing is marked above the channel.
        for (int y = 0; y < channel.top(); ++y) {
            const QRgb background = bar.pixel(bar.width() - 1, y);
            for (int x = thumb().right() + 1; x < bar.width(); ++x)
                QCOMPARE(bar.pixel(x, y), background);
        }
    }

    // The track bar is drawn in the style of the controls around it, whatever that style is,
    // with its own thumb length; and it follows when their style changes.
    void followsTheStyleAroundIt_data()
    {
        QTest::addColumn<QString>("given");
        QTest::newRow("the application's") << QString();
        QTest::newRow("windows given to the window") << "windows";
        QTest::newRow("fusion given to the window") << "fusion";
        QTest::newRow("the application's again") << QString();
    }

    void followsTheStyleAroundIt()
    {
        QFETCH(QString, given);
        QWidget* around = track()->Native()->parentWidget();
        QVERIFY(around);
        const std::unique_ptr<QStyle> style(given.isEmpty() ? nullptr
                                                            : QStyleFactory::create(given));
        QVERIFY(given.isEmpty() || style);
        around->setStyle(style.get());
        const auto restore = qScopeGuard([around] { around->setStyle(nullptr); });
        const QString expected = given.isEmpty() ? kindOf(QApplication::style()) : given;
        // Under QT_STYLE_OVERRIDE the application's style is the one asked for.
        if (given.isEmpty() && qEnvironmentVariableIsSet("QT_STYLE_OVERRIDE"))
            QCOMPARE(expected, qEnvironmentVariable("QT_STYLE_OVERRIDE").toLower());
        QCOMPARE(kindOf(track()->Native()->style()), expected);
        QVERIFY(track()->Native()->style() != QApplication::style());
        // The application's own timings come along: its hints wait as long as the others'.
        if (given.isEmpty())
            QCOMPARE(track()->Native()->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay),
                     QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay));
        QCOMPARE(thumb().width(), 20);
        // Its clicks still page as before.
        moveTo(50);
        QTest::mouseClick(track()->Widget(), Qt::LeftButton, {},
                          QPoint(groove().right() - 2, groove().center().y()));
        QCOMPARE(track()->Position(), 52);
        moveTo(0);
    }
};

int main(int argc, char** argv)
{
    return runSuite<MirrorTest>(argc, argv, {.window = true});
}

#include "tst_panels_mirror.moc"
