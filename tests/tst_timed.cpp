// The two timed displays, driven by the window's own timers: the clock that beeps every second
// and logs its time in the memo, and the random number that changes ten times a second.
//
// Every wait has a generous deadline and ends as soon as what it waits for has happened, so a
// slow or loaded machine only makes the test take longer. Ticks are observed as they are
// delivered, by an event filter on the timer object, which sees each tick just before the
// timer runs its handler.

#include "WindowFixture.h"

#include "Random.h"
#include "SysUtils.h"
#include "TimeFormat.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

Q_DECLARE_METATYPE(TTimer*)

namespace {

// Long enough for many ticks of the slower timer on a loaded machine.
constexpr int kDeadlineMs = 30000;

QElapsedTimer monotonic;
int beeps = 0;

// Watches a timer's ticks: when each was delivered, and whatever the test wants to look at
// just before the handler runs.
class TickWatch : public QObject {
public:
    explicit TickWatch(QObject* timer) : FTimer(timer) { timer->installEventFilter(this); }
    ~TickWatch() override
    {
        if (FTimer)
            FTimer->removeEventFilter(this);
    }
    int Count() const { return int(arrivals.size()); }

    std::vector<qint64> arrivals;
    std::function<void()> beforeTick;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FTimer && event->type() == QEvent::Timer) {
            arrivals.push_back(monotonic.elapsed());
            if (beforeTick)
                beforeTick();
        }
        return false;
    }

private:
    QPointer<QObject> FTimer;
};

int lineCount()
{
    return Form1->Memo1->Lines()->Count();
}

QStringList linesFrom(int first)
{
    QStringList lines;
    for (int i = first; i < lineCount(); ++i)
        lines << Form1->Memo1->Lines()->Strings(i);
    return lines;
}

// The clock's text under the C locale the tests run in: 24 hours, leading zeros.
const QRegularExpression kCTime(QStringLiteral("^([01]\\d|2[0-3]):([0-5]\\d):([0-5]\\d)$"));

int secondsOfDay(const QString& text)
{
    const QRegularExpressionMatch m = kCTime.match(text);
    if (!m.hasMatch())
        return -1;
    return m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
}

// Every text the clock may show for a time read between `from` and `to`.
QSet<QString> clockTextsBetween(const QTime& from, const QTime& to)
{
    QSet<QString> texts;
    QTime t(from.hour(), from.minute(), from.second());
    const int span = (from.secsTo(to) + 86400) % 86400;
    for (int i = 0; i <= span + 1; ++i, t = t.addSecs(1))
        texts.insert(FormatLongTime(LongTimeFormat(), t.hour(), t.minute(), t.second()));
    return texts;
}

// The value above which a chi-square statistic with `df` degrees of freedom lies with
// probability about 1e-9 (Wilson and Hilferty's cube-root approximation, z = 6).
double chiSquareLimit(int df)
{
    const double z = 6.0;
    const double k = 2.0 / (9.0 * df);
    return df * std::pow(1.0 - k + z * std::sqrt(k), 3.0);
}

double chiSquare(const std::vector<long>& counts, double expected)
{
    double sum = 0;
    for (long c : counts)
        sum += (c - expected) * (c - expected) / expected;
    return sum;
}

// The environment of a child run with libfaketime preloaded: in the sanitizer build, the
// address sanitizer's run-time would otherwise refuse to start behind it.
QProcessEnvironment fakeTimeEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + u':') +
                                                   QStringLiteral("verify_asan_link_order=0"));
    return env;
}

// Holds the thread up until the wall clock shows `wallMs` (milliseconds since the epoch).
void sleepUntilWallClock(qint64 wallMs)
{
    for (qint64 now = QDateTime::currentMSecsSinceEpoch(); now < wallMs;
         now = QDateTime::currentMSecsSinceEpoch())
        std::this_thread::sleep_for(std::chrono::milliseconds(wallMs - now));
}

} // namespace

class TestTimedDisplays : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void tickSetsLabelAndAppendsSameLine();
    void ticksGiveLinesInOrder_data();
    void ticksGiveLinesInOrder();
    void labelResizesKeepingItsLeftEdge();
    void memoTextIsEveryLineWithCrLf();
    void localeChangeChangesFollowingTicks_data();
    void localeChangeChangesFollowingTicks();

    void randomTicksStayInRange();
    void randomTicksThroughTimerStayInRange();
    void drawIsUniform_data();
    void drawIsUniform();
    void drawsFromNearbySeedsAreUnrelated_data();
    void drawsFromNearbySeedsAreUnrelated();
    void handlerDrawsAreUniform();
    void presetSeedDoesNotDecideTheNumber();
    void stateAfterTickComesFromTheCounter();
    void realTicksReseed();

    void ticksArriveWhileColourChooserIsOpen();
    void ticksArriveWhileMenuIsOpen_data();
    void ticksArriveWhileMenuIsOpen();
    void lateTickIsNotMadeUp_data();
    void lateTickIsNotMadeUp();
    void ticksArePrecise_data();
    void ticksArePrecise();
    void wallClockTickDue_data();
    void wallClockTickDue();
    void clockTicksAsEachSecondBegins_data();
    void clockTicksAsEachSecondBegins();

    void everySecondOnce();
    void formatFollowsTheRegion_data();
    void formatFollowsTheRegion();
    void wallClockStepsAreFollowed();

    void memoShowsNewestLineAfterTick();
    void memoStaysReadOnly_data();
    void memoStaysReadOnly();
};

void TestTimedDisplays::initTestCase()
{
    monotonic.start();
    TApplication::OnBeep = [] { ++beeps; };
    Application->CreateForm(Form1);
    QVERIFY(Form1);

    // Nothing has ticked yet: no event has been delivered since the window was made.
    QCOMPARE(Form1->Label2->Caption(), QString());
    QCOMPARE(Form1->Label9->Caption(), QString());
    QCOMPARE(lineCount(), 0);
    QCOMPARE(Form1->Memo1->Lines()->Text(), QString());
    QCOMPARE(beeps, 0);

    QVERIFY(Form1->Timer1->Enabled());
    QCOMPARE(Form1->Timer1->Interval(), 1000);
    QVERIFY(Form1->Timer2->Enabled());
    QCOMPARE(Form1->Timer2->Interval(), 100);

    Form1->Show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void TestTimedDisplays::cleanupTestCase()
{
    TApplication::OnBeep = nullptr;
}

void TestTimedDisplays::tickSetsLabelAndAppendsSameLine()
{
    TickWatch clock(Form1->Timer1);
    const int lines0 = lineCount();
    const int beeps0 = beeps;
    const QTime before = QTime::currentTime();
    QTRY_VERIFY_WITH_TIMEOUT(lineCount() > lines0, kDeadlineMs);
    const QTime after = QTime::currentTime();

    const QString last = Form1->Memo1->Lines()->Strings(lineCount() - 1);
    QCOMPARE(Form1->Label2->Caption(), last);
    QCOMPARE(Form1->Label2->Native()->text(), last);
    QVERIFY2(clockTextsBetween(before, after).contains(last), qPrintable(last));

    // One line and one beep for every tick delivered, and nothing else.
    QCOMPARE(lineCount() - lines0, clock.Count());
    QCOMPARE(beeps - beeps0, clock.Count());
}

void TestTimedDisplays::ticksGiveLinesInOrder_data()
{
    QTest::addColumn<int>("ticks");
    QTest::newRow("2 ticks") << 2;
    QTest::newRow("4 ticks") << 4;
}

void TestTimedDisplays::ticksGiveLinesInOrder()
{
    QFETCH(int, ticks);
    TickWatch clock(Form1->Timer1);
    const int lines0 = lineCount();
    const int beeps0 = beeps;
    const QTime before = QTime::currentTime();
    QTRY_VERIFY_WITH_TIMEOUT(clock.Count() >= ticks, kDeadlineMs);
    const QTime after = QTime::currentTime();

    const QStringList lines = linesFrom(lines0);
    QCOMPARE(lines.size(), clock.Count());
    QCOMPARE(beeps - beeps0, clock.Count());
    QCOMPARE(Form1->Label2->Caption(), lines.last());

    const QSet<QString> possible = clockTextsBetween(before, after);
    int previous = -1;
    for (const QString& line : lines) {
        QVERIFY2(possible.contains(line), qPrintable(line));
        const int seconds = secondsOfDay(line);
        QVERIFY2(seconds >= 0, qPrintable(line));
        // Oldest first; a run across midnight starts the day again.
        if (previous >= 0 && seconds < previous)
            QVERIFY2(previous - seconds > 43200, qPrintable(lines.join(u' ')));
        previous = seconds;
    }
}

void TestTimedDisplays::labelResizesKeepingItsLeftEdge()
{
    TLabel* label = Form1->Label2;
    const QPoint topLeft = label->Native()->pos();
    TickWatch clock(Form1->Timer1);
    bool fitted = true;
    clock.beforeTick = [&] {
        // The previous tick's caption, as the label showed it until now.
        if (label->Caption().isEmpty())
            return;
        const QFontMetrics metrics(label->Native()->font());
        fitted = fitted &&
                 label->Native()->width() == metrics.horizontalAdvance(label->Caption()) &&
                 label->Native()->height() == metrics.height() && label->Native()->pos() == topLeft;
    };
    QTRY_VERIFY_WITH_TIMEOUT(clock.Count() >= 3, kDeadlineMs);
    QVERIFY(fitted);

    // A caption of another width, as a different time or format gives, moves only the right edge.
    const QString caption = label->Caption();
    label->SetCaption(caption + caption);
    QCOMPARE(label->Native()->pos(), topLeft);
    QCOMPARE(label->Native()->width(),
             QFontMetrics(label->Native()->font()).horizontalAdvance(caption + caption));
    label->SetCaption(caption);
    QCOMPARE(label->Native()->pos(), topLeft);
    QCOMPARE(label->Native()->width(),
             QFontMetrics(label->Native()->font()).horizontalAdvance(caption));
}

void TestTimedDisplays::memoTextIsEveryLineWithCrLf()
{
    TickWatch clock(Form1->Timer1);
    QTRY_VERIFY_WITH_TIMEOUT(clock.Count() >= 1, kDeadlineMs);
    const QStringList lines = linesFrom(0);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(Form1->Memo1->Lines()->Text(),
             lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    QCOMPARE(Form1->Memo1->toPlainText(), lines.join(u'\n'));
}

void TestTimedDisplays::localeChangeChangesFollowingTicks_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("announce");
    QTest::addColumn<QString>("pattern");

    const QString c24 = kCTime.pattern();
    const QString us12 = QStringLiteral("^(0[1-9]|1[0-2]):[0-5]\\d:[0-5]\\d (AM|PM)$");
    const QString noLeadingZero = QStringLiteral("^([1-9]|1\\d|2[0-3]|0):[0-5]\\d:[0-5]\\d$");
    QTest::newRow("en_US, event posted") << QByteArray("en_US.UTF-8") << "post" << us12;
    QTest::newRow("en_US, event sent") << QByteArray("en_US.UTF-8") << "send" << us12;
    QTest::newRow("ar_SA, event posted") << QByteArray("ar_SA.UTF-8") << "post" << noLeadingZero;
    QTest::newRow("de_DE, event posted") << QByteArray("de_DE.UTF-8") << "post" << c24;
    // Without an announcement the format stays the one built before.
    QTest::newRow("en_US, not announced") << QByteArray("en_US.UTF-8") << "none" << c24;
}

void TestTimedDisplays::localeChangeChangesFollowingTicks()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, announce);
    QFETCH(QString, pattern);

    const QByteArray original = setlocale(LC_TIME, nullptr);
    auto restore = qScopeGuard([&] {
        setlocale(LC_TIME, original.constData());
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(qApp, &change);
    });

    // The format in use before the change is the C locale's.
    QVERIFY2(kCTime.match(Form1->Label2->Caption()).hasMatch(),
             qPrintable(Form1->Label2->Caption()));

    if (!setlocale(LC_TIME, locale.constData()))
        QSKIP("locale not installed");
    if (announce == "post") {
        QCoreApplication::postEvent(qApp, new QEvent(QEvent::LocaleChange));
    } else if (announce == "send") {
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(qApp, &change);
    }

    const QPoint topLeft = Form1->Label2->Native()->pos();
    TickWatch clock(Form1->Timer1);
    const int lines0 = lineCount();
    QTRY_VERIFY_WITH_TIMEOUT(clock.Count() >= 2, kDeadlineMs);
    const QRegularExpression expected(pattern);
    for (const QString& line : linesFrom(lines0))
        QVERIFY2(expected.match(line).hasMatch(), qPrintable(line));
    const QString caption = Form1->Label2->Caption();
    QCOMPARE(caption, Form1->Memo1->Lines()->Strings(lineCount() - 1));
    QCOMPARE(Form1->Label2->Native()->pos(), topLeft);
    QCOMPARE(Form1->Label2->Native()->width(),
             QFontMetrics(Form1->Label2->Native()->font()).horizontalAdvance(caption));

    // Back to the first locale, announced: the ticks after that follow it again.
    restore.dismiss();
    setlocale(LC_TIME, original.constData());
    QCoreApplication::postEvent(qApp, new QEvent(QEvent::LocaleChange));
    const int lines1 = lineCount();
    const int ticks1 = clock.Count();
    QTRY_VERIFY_WITH_TIMEOUT(clock.Count() >= ticks1 + 2, kDeadlineMs);
    for (const QString& line : linesFrom(lines1 + 1))
        QVERIFY2(kCTime.match(line).hasMatch(), qPrintable(line));
}

void TestTimedDisplays::randomTicksStayInRange()
{
    std::vector<long> seen(10000, 0);
    for (int i = 0; i < 100000; ++i) {
        Form1->Timer2Timer(Form1->Timer2);
        const QString text = Form1->Label9->Caption();
        if (!isRandomNumber(text))
            QFAIL(qPrintable(QStringLiteral("Label9 shows \"%1\"").arg(text)));
        ++seen[std::size_t(text.toInt())];
    }
    // The whole range is reached, its ends included in the neighbourhood.
    long low = 0, high = 0;
    for (int v = 0; v < 100; ++v)
        low += seen[std::size_t(v)];
    for (int v = 9900; v < 10000; ++v)
        high += seen[std::size_t(v)];
    QVERIFY(low > 0);
    QVERIFY(high > 0);
}

void TestTimedDisplays::randomTicksThroughTimerStayInRange()
{
    TickWatch random(Form1->Timer2);
    QStringList shown;
    random.beforeTick = [&] { shown << Form1->Label9->Caption(); };
    QTRY_VERIFY_WITH_TIMEOUT(random.Count() >= 30, kDeadlineMs);
    random.beforeTick = nullptr;
    shown << Form1->Label9->Caption();
    shown.removeFirst(); // shown before the first watched tick
    int changes = 0;
    for (int i = 0; i < shown.size(); ++i) {
        QVERIFY2(isRandomNumber(shown[i]), qPrintable(shown[i]));
        if (i > 0 && shown[i] != shown[i - 1])
            ++changes;
    }
    // Two ticks in a row show the same number once in ten thousand.
    QVERIFY2(changes >= shown.size() - 4, qPrintable(shown.join(u' ')));
}

void TestTimedDisplays::drawIsUniform_data()
{
    QTest::addColumn<QString>("seeds");
    QTest::newRow("consecutive seeds from 0") << "consecutive0";
    QTest::newRow("consecutive seeds across the wrap") << "consecutiveWrap";
    QTest::newRow("random 32-bit seeds") << "random";
    QTest::newRow("nanosecond counter at 100 ms ticks") << "nanoTicks";
    QTest::newRow("millisecond counter at 100 ms ticks") << "milliTicks";
    // The counter read again and again at nearly even spacing, in steps of its 10 ns grain.
    QTest::newRow("counter read 30 to 50 ns apart") << "backToBack";
    QTest::newRow("counter read 2.5 us apart, 10 ns grain") << "closeReads";
}

// A million draws, one per seed, each seeded afresh as a tick does; counted by value, by the
// two leading and the two trailing digits, and by the last digit.
void TestTimedDisplays::drawIsUniform()
{
    QFETCH(QString, seeds);
    constexpr long kDraws = 1000000;
    std::mt19937 noise(20240611u);
    std::uniform_int_distribution<std::uint32_t> any;
    std::uniform_int_distribution<std::uint32_t> jitterNs(0, 2000000);
    std::uniform_int_distribution<std::uint32_t> jitterMs(0, 3);
    std::uniform_int_distribution<std::uint32_t> grain(0, 2);
    std::uint32_t seed = seeds == "consecutiveWrap" ? 0xFFFFFFFFu - std::uint32_t(kDraws / 2) : 0u;
    if (seeds != "consecutive0" && seeds != "consecutiveWrap")
        seed = any(noise);

    std::vector<long> byValue(10000, 0), byLeading(100, 0), byTrailing(100, 0), byLast(10, 0);
    const std::uint32_t saved = RandSeed();
    for (long i = 0; i < kDraws; ++i) {
        if (seeds == "random")
            seed = any(noise);
        SetRandSeed(seed);
        const int value = Random(10000);
        QVERIFY(value >= 0 && value < 10000);
        ++byValue[std::size_t(value)];
        ++byLeading[std::size_t(value / 100)];
        ++byTrailing[std::size_t(value % 100)];
        ++byLast[std::size_t(value % 10)];
        if (seeds == "nanoTicks")
            seed += 100000000u + jitterNs(noise);
        else if (seeds == "backToBack")
            seed += 30u + 10u * grain(noise);
        else if (seeds == "closeReads")
            seed += 2500u + 10u * grain(noise);
        else if (seeds == "milliTicks")
            seed += 100u + jitterMs(noise);
        else
            ++seed;
    }
    SetRandSeed(saved);

    struct Check {
        const char* name;
        const std::vector<long>& counts;
    };
    for (const Check& check : {Check{"value", byValue}, Check{"leading digits", byLeading},
                               Check{"trailing digits", byTrailing}, Check{"last digit", byLast}}) {
        const int buckets = int(check.counts.size());
        const double statistic = chiSquare(check.counts, double(kDraws) / buckets);
        const double limit = chiSquareLimit(buckets - 1);
        QVERIFY2(statistic < limit,
                 qPrintable(QStringLiteral("%1: chi-square %2 over %3 buckets, limit %4")
                                .arg(check.name)
                                .arg(statistic)
                                .arg(buckets)
                                .arg(limit)));
    }
}

void TestTimedDisplays::drawsFromNearbySeedsAreUnrelated_data()
{
    QTest::addColumn<std::uint32_t>("gap");
    for (std::uint32_t gap : {1u, 2u, 10u, 30u, 2500u, 1000000u, 100000000u})
        QTest::addRow("seeds %u apart", unsigned(gap)) << gap;
}

// Two ticks read the counter some time apart; what the first shows tells nothing of the second.
// Pairs of draws from seeds `gap` apart are counted by the leading digit of each: 100 cells,
// equally filled when the two are independent.
void TestTimedDisplays::drawsFromNearbySeedsAreUnrelated()
{
    QFETCH(std::uint32_t, gap);
    constexpr long kPairs = 200000;
    std::mt19937 noise(20240612u);
    std::uniform_int_distribution<std::uint32_t> any;
    std::vector<long> cells(100, 0);
    const std::uint32_t saved = RandSeed();
    for (long i = 0; i < kPairs; ++i) {
        const std::uint32_t seed = any(noise);
        SetRandSeed(seed);
        const int first = Random(10000);
        SetRandSeed(seed + gap);
        const int second = Random(10000);
        ++cells[std::size_t(first / 1000 * 10 + second / 1000)];
    }
    SetRandSeed(saved);
    const double statistic = chiSquare(cells, double(kPairs) / 100);
    QVERIFY2(statistic < chiSquareLimit(99),
             qPrintable(
                 QStringLiteral("chi-square %1, limit %2").arg(statistic).arg(chiSquareLimit(99))));
}

// The handler itself, seeded by the real counter, tick after tick as fast as it runs.
void TestTimedDisplays::handlerDrawsAreUniform()
{
    constexpr long kDraws = 200000;
    std::vector<long> byLeading(100, 0), byTrailing(100, 0);
    for (long i = 0; i < kDraws; ++i) {
        Form1->Timer2Timer(Form1->Timer2);
        const int value = Form1->Label9->Caption().toInt();
        ++byLeading[std::size_t(value / 100)];
        ++byTrailing[std::size_t(value % 100)];
    }
    for (const auto* counts : {&byLeading, &byTrailing}) {
        const double statistic = chiSquare(*counts, double(kDraws) / 100);
        QVERIFY2(
            statistic < chiSquareLimit(99),
            qPrintable(
                QStringLiteral("chi-square %1, limit %2").arg(statistic).arg(chiSquareLimit(99))));
    }
}

// Whatever seed the generator has before a tick, the tick seeds it again from the clock.
void TestTimedDisplays::presetSeedDoesNotDecideTheNumber()
{
    constexpr std::uint32_t preset = 12345u;
    SetRandSeed(preset);
    const QString fromPreset = IntToStr(Random(10000));
    QStringList shown;
    for (int i = 0; i < 50; ++i) {
        SetRandSeed(preset);
        Form1->Timer2Timer(Form1->Timer2);
        shown << Form1->Label9->Caption();
        // Let the counter move on by a few microseconds.
        const std::uint32_t start = HighResolutionCounterLow32();
        while (HighResolutionCounterLow32() - start < 5000u) {
        }
    }
    const QSet<QString> distinct(shown.begin(), shown.end());
    QVERIFY2(distinct.size() >= 40, qPrintable(shown.join(u' ')));
    QVERIFY2(shown.count(fromPreset) <= 3, qPrintable(shown.join(u' ')));
}

// The generator's state after a tick is exactly what seeding it with the counter's value at
// some moment during the tick and drawing once gives, and the label shows that draw.
void TestTimedDisplays::stateAfterTickComesFromTheCounter()
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool found = false;
        std::uint32_t window = 0;
        for (int tries = 0; tries < 20; ++tries) {
            SetRandSeed(0u);
            const std::uint32_t before = HighResolutionCounterLow32();
            Form1->Timer2Timer(Form1->Timer2);
            const std::uint32_t after = HighResolutionCounterLow32();
            const std::uint32_t state = RandSeed();
            const QString shown = Form1->Label9->Caption();
            window = after - before;
            if (window > 20000000u)
                continue; // the process was put aside during the tick: try again
            for (std::uint32_t d = 0; d <= window && !found; ++d) {
                SetRandSeed(before + d);
                const int value = Random(10000);
                found = RandSeed() == state && IntToStr(value) == shown;
            }
            break;
        }
        QVERIFY2(found, qPrintable(QStringLiteral("no counter value within %1 ticks of the counter "
                                                  "gives the state after the tick")
                                       .arg(window)));
    }
}

void TestTimedDisplays::realTicksReseed()
{
    // A fixed seed put in before every real tick does not make the numbers repeat.
    TickWatch random(Form1->Timer2);
    QStringList shown;
    random.beforeTick = [&] {
        shown << Form1->Label9->Caption();
        SetRandSeed(777u);
    };
    QTRY_VERIFY_WITH_TIMEOUT(random.Count() >= 21, kDeadlineMs);
    random.beforeTick = nullptr;
    shown.removeFirst();
    const QSet<QString> distinct(shown.begin(), shown.end());
    QVERIFY2(distinct.size() >= shown.size() - 3, qPrintable(shown.join(u' ')));
}

void TestTimedDisplays::ticksArriveWhileColourChooserIsOpen()
{
    TickWatch clock(Form1->Timer1);
    TickWatch random(Form1->Timer2);
    QPointer<QColorDialog> dialog;
    int clockTicksWhileOpen = 0;
    int randomTicksWhileOpen = 0;
    int labelChangesWhileOpen = 0;
    int linesWhenOpened = -1;
    int linesWhileOpen = 0;
    int beepsWhenOpened = 0;
    int beepsWhileOpen = 0;
    QString lastNumber;
    auto open = [&] {
        return dialog && QApplication::activeModalWidget() == dialog.data() && dialog->isVisible();
    };
    clock.beforeTick = [&] {
        if (open())
            ++clockTicksWhileOpen;
    };
    random.beforeTick = [&] {
        if (!open())
            return;
        ++randomTicksWhileOpen;
        if (Form1->Label9->Caption() != lastNumber)
            ++labelChangesWhileOpen;
        lastNumber = Form1->Label9->Caption();
    };

    // The chooser runs its own loop inside the click; this timer acts from within it.
    QElapsedTimer waited;
    waited.start();
    bool timedOut = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!dialog) {
            dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            if (dialog) {
                linesWhenOpened = lineCount();
                beepsWhenOpened = beeps;
                lastNumber = Form1->Label9->Caption();
            }
        }
        if (open()) {
            linesWhileOpen = lineCount() - linesWhenOpened;
            beepsWhileOpen = beeps - beepsWhenOpened;
            const bool enough = labelChangesWhileOpen >= 5 && clockTicksWhileOpen >= 1 &&
                                linesWhileOpen >= 1 && beepsWhileOpen >= 1;
            if (enough || waited.elapsed() > kDeadlineMs) {
                timedOut = !enough;
                poll.stop();
                dialog->reject();
            }
        } else if (waited.elapsed() > kDeadlineMs) {
            timedOut = true;
            poll.stop();
        }
    });
    poll.start();
    QTest::mouseClick(Form1->Button2->Widget(), Qt::LeftButton);
    poll.stop();

    QVERIFY2(linesWhenOpened >= 0, "the chooser never opened");
    QVERIFY(!timedOut);
    QVERIFY(labelChangesWhileOpen >= 5);
    QVERIFY(randomTicksWhileOpen >= 5);
    QVERIFY(clockTicksWhileOpen >= 1);
    QVERIFY(linesWhileOpen >= 1);
    QCOMPARE(beepsWhileOpen, linesWhileOpen);
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void TestTimedDisplays::ticksArriveWhileMenuIsOpen_data()
{
    QTest::addColumn<QString>("menu");
    QTest::newRow("context menu") << "context";
    QTest::newRow("context menu in a loop of its own") << "contextExec";
    QTest::newRow("main menu") << "main";
}

void TestTimedDisplays::ticksArriveWhileMenuIsOpen()
{
    QFETCH(QString, menu);
    QMenu* popup = menu == "main" ? Form1->N1->Action()->menu() : Form1->PopupMenu1->Menu();
    QVERIFY(popup);
    TickWatch clock(Form1->Timer1);
    TickWatch random(Form1->Timer2);
    int clockTicksWhileOpen = 0;
    int randomTicksWhileOpen = 0;
    int linesWhileOpen = 0;
    auto open = [&] { return QApplication::activePopupWidget() == popup && popup->isVisible(); };
    clock.beforeTick = [&] {
        if (open())
            ++clockTicksWhileOpen;
    };
    random.beforeTick = [&] {
        if (open())
            ++randomTicksWhileOpen;
    };
    int linesWhenOpened = -1;
    auto enough = [&] {
        if (linesWhenOpened < 0 && open())
            linesWhenOpened = lineCount();
        if (open() && linesWhenOpened >= 0)
            linesWhileOpen = lineCount() - linesWhenOpened;
        return randomTicksWhileOpen >= 5 && clockTicksWhileOpen >= 1 && linesWhileOpen >= 1;
    };
    const QPoint at = Form1->Client()->mapToGlobal(QPoint(60, 60));

    if (menu == "contextExec") {
        QElapsedTimer waited;
        waited.start();
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if ((open() && enough()) || waited.elapsed() > kDeadlineMs) {
                poll.stop();
                popup->close();
            }
        });
        poll.start();
        popup->exec(at);
        poll.stop();
    } else {
        if (menu == "main")
            Form1->menuBar()->setActiveAction(Form1->N1->Action());
        else
            Form1->PopupMenu1->Popup(at);
        QTRY_VERIFY_WITH_TIMEOUT(open(), kDeadlineMs);
        QTRY_VERIFY_WITH_TIMEOUT(enough(), kDeadlineMs);
        QTest::keyClick(popup, Qt::Key_Escape);
        if (menu == "main")
            QTest::keyClick(Form1->menuBar(), Qt::Key_Escape);
    }
    QVERIFY(enough());
    QTRY_VERIFY(!popup->isVisible());
}

// The event loop is held up over three of the clock's ticks, until a chosen point of a second.
// One late tick comes when the loop runs again, showing the time then; the missed ticks are not
// delivered in a burst. The next tick comes as the following second begins, unless that is
// within a tenth of a second, when it waits for the second after.
void TestTimedDisplays::lateTickIsNotMadeUp_data()
{
    QTest::addColumn<int>("endPhase");
    QTest::newRow("hold ends early in a second") << 300;
    QTest::newRow("hold ends just before a second") << 950;
}

void TestTimedDisplays::lateTickIsNotMadeUp()
{
    QFETCH(int, endPhase);
    TickWatch clock(Form1->Timer1);
    std::vector<int> linesAtTick;
    std::vector<qint64> wallAtTick;
    clock.beforeTick = [&] {
        linesAtTick.push_back(lineCount());
        wallAtTick.push_back(QDateTime::currentMSecsSinceEpoch());
    };
    QTRY_VERIFY_WITH_TIMEOUT(clock.Count() >= 1, kDeadlineMs);

    int ticksBefore = -1;
    int linesBefore = -1;
    qint64 heldUntil = -1;
    QTimer::singleShot(0, [&] {
        ticksBefore = clock.Count();
        linesBefore = lineCount();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        sleepUntilWallClock(now - now % 1000 + 3000 + endPhase);
        heldUntil = monotonic.elapsed();
    });
    QTRY_VERIFY_WITH_TIMEOUT(heldUntil >= 0 && clock.Count() >= ticksBefore + 2, kDeadlineMs);

    const qint64 late = clock.arrivals[std::size_t(ticksBefore)];
    const qint64 next = clock.arrivals[std::size_t(ticksBefore + 1)];
    QVERIFY(late >= heldUntil);
    // A burst of the missed ticks would come all at once.
    QVERIFY2(next - late >= 90,
             qPrintable(QStringLiteral("ticks %1 ms apart after the hold").arg(next - late)));
    // Over the held-up period and up to the following tick, the memo gained one line.
    QCOMPARE(linesAtTick[std::size_t(ticksBefore + 1)] - linesBefore, 1);

    // The late line shows the second it came in; the next the second after, or, for a late
    // tick in the last tenth of its second, the one after that.
    const QStringList lines = linesFrom(linesBefore);
    QVERIFY(lines.size() >= 2);
    const qint64 lateWall = wallAtTick[std::size_t(ticksBefore)];
    const int lateSecond = secondsOfDay(lines[0]);
    const int step = (secondsOfDay(lines[1]) - lateSecond + 86400) % 86400;
    const int latePhase = int(lateWall % 1000);
    const QString what = QStringLiteral("%1 then %2, the late tick %3 ms into its second")
                             .arg(lines[0], lines[1])
                             .arg(latePhase);
    QVERIFY2(step == 1 || step == 2, qPrintable(what));
    if (latePhase < 880)
        QVERIFY2(step == 1, qPrintable(what));
    else if (latePhase >= 900)
        QVERIFY2(step == 2, qPrintable(what));
}

// Qt lets a coarse timer slide each tick of a one-second timer by up to 50 ms towards a whole
// second, so a clock armed late in a second would jump over one within a few ticks. Both timers
// are precise; the random number's keeps the phase it was armed with, ticking every interval.
void TestTimedDisplays::ticksArePrecise_data()
{
    QTest::addColumn<TTimer*>("timer");
    QTest::newRow("Timer1, the clock") << Form1->Timer1;
    QTest::newRow("Timer2, the random number") << Form1->Timer2;
}

void TestTimedDisplays::ticksArePrecise()
{
    QFETCH(TTimer*, timer);
    const QList<QAbstractEventDispatcher::TimerInfo> timers =
        QAbstractEventDispatcher::instance()->registeredTimers(timer);
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.first().timerType, Qt::PreciseTimer);
    if (timer == Form1->Timer2)
        QCOMPARE(timers.first().interval, timer->Interval());
    else
        QVERIFY2(timers.first().interval <= timer->Interval() + TTimer::WallClockMarginMs,
                 qPrintable(QString::number(timers.first().interval)));
}

// When a tick of a whole-second interval is due, from the moment the timer is armed or the
// moment a tick ended: times are milliseconds into a day of the wall clock.
void TestTimedDisplays::wallClockTickDue_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("first");
    QTest::addColumn<qint64>("due");

    constexpr qint64 day = 1798761600000; // 2027-01-01 00:00:00 UTC
    constexpr qint64 s = day + 12 * 3600000;
    // The first tick: the second nearest to one interval on.
    QTest::newRow("armed on a second") << s << 1000 << true << s + 1000;
    QTest::newRow("armed 300 ms in") << s + 300 << 1000 << true << s + 1000;
    QTest::newRow("armed 499 ms in") << s + 499 << 1000 << true << s + 1000;
    QTest::newRow("armed half-way") << s + 500 << 1000 << true << s + 2000;
    QTest::newRow("armed 999 ms in") << s + 999 << 1000 << true << s + 2000;
    QTest::newRow("two seconds, armed 300 ms in") << s + 300 << 2000 << true << s + 2000;
    QTest::newRow("two seconds, armed 700 ms in") << s + 700 << 2000 << true << s + 3000;
    // The following ticks: the second after, unless it begins within a tenth of a second.
    QTest::newRow("tick ended 3 ms in") << s + 3 << 1000 << false << s + 1000;
    QTest::newRow("tick ended 600 ms in") << s + 600 << 1000 << false << s + 1000;
    QTest::newRow("tick ended 899 ms in") << s + 899 << 1000 << false << s + 1000;
    QTest::newRow("tick ended 900 ms in") << s + 900 << 1000 << false << s + 2000;
    QTest::newRow("tick ended 999 ms in") << s + 999 << 1000 << false << s + 2000;
    QTest::newRow("two seconds, tick ended 3 ms in") << s + 3 << 2000 << false << s + 2000;
    QTest::newRow("two seconds, tick ended 950 ms in") << s + 950 << 2000 << false << s + 3000;
    QTest::newRow("tick ended 3 ms before midnight") << day - 3 << 1000 << false << day + 1000;
    QTest::newRow("tick ended at midnight") << day << 1000 << false << day + 1000;
}

void TestTimedDisplays::wallClockTickDue()
{
    QFETCH(qint64, from);
    QFETCH(int, interval);
    QFETCH(bool, first);
    QFETCH(qint64, due);
    QCOMPARE(TTimer::WallClockTickDue(from, interval, first), due);
}

// The clock armed at three points of a second: its first tick comes at the second nearest to
// one interval on, and each tick just after a second of the wall clock begins, showing that
// second, every second once.
void TestTimedDisplays::clockTicksAsEachSecondBegins_data()
{
    QTest::addColumn<int>("armPhase");
    QTest::newRow("armed 100 ms into a second") << 100;
    QTest::newRow("armed 450 ms into a second") << 450;
    QTest::newRow("armed 800 ms into a second") << 800;
}

void TestTimedDisplays::clockTicksAsEachSecondBegins()
{
    QFETCH(int, armPhase);
    constexpr int ticks = 5;
    TTimer* timer = Form1->Timer1;
    auto rearm = qScopeGuard([timer] { timer->SetEnabled(true); });
    timer->SetEnabled(false);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    sleepUntilWallClock(now - now % 1000 + 1000 + armPhase);
    const qint64 armed = QDateTime::currentMSecsSinceEpoch();
    timer->SetEnabled(true);

    TickWatch clock(timer);
    std::vector<int> phases;
    clock.beforeTick = [&] { phases.push_back(int(QDateTime::currentMSecsSinceEpoch() % 1000)); };
    const int lines0 = lineCount();
    QTRY_VERIFY_WITH_TIMEOUT(lineCount() >= lines0 + ticks, kDeadlineMs);
    const QStringList lines = linesFrom(lines0);
    QString seen = lines.join(u' ') + QStringLiteral(", ms into the second:");
    for (int phase : phases)
        seen += u' ' + QString::number(phase);

    const QTime firstDue = QDateTime::fromMSecsSinceEpoch(armed - armed % 1000 + 1000 +
                                                          (armed % 1000 >= 500 ? 1000 : 0))
                               .time();
    QCOMPARE(lines[0], TimeToStr(firstDue));
    for (int i = 1; i < lines.size(); ++i)
        QVERIFY2((secondsOfDay(lines[i]) - secondsOfDay(lines[i - 1]) + 86400) % 86400 == 1,
                 qPrintable(seen));
    // Just after the second begins; a busy machine may hold up one tick or two.
    std::vector<int> sorted = phases;
    std::sort(sorted.begin(), sorted.end());
    QVERIFY2(sorted[sorted.size() / 2] < 100, qPrintable(seen));
}

// With the wall clock and the monotonic one running a hundred times fast under faketime,
// ordinary jitter of a few microseconds is a fair part of a second: a clock that kept the phase
// it was armed with, just before a second begins, would show one second twice and jump over
// the next again and again. This one logs every second once; a plain Qt timer beside it says
// how many seconds the machine's own delays let go.
void TestTimedDisplays::everySecondOnce()
{
    const QString faketime = QStandardPaths::findExecutable(QStringLiteral("faketime"));
    if (faketime.isEmpty())
        QSKIP("faketime is not installed (Debian: faketime)");
    constexpr int ticks = 3000; // half a minute of the machine's time
    QProcess child;
    child.setProcessEnvironment(fakeTimeEnvironment());
    child.setProgram(faketime);
    child.setArguments({QStringLiteral("-f"), QStringLiteral("+0 x100"),
                        QCoreApplication::applicationFilePath(), QStringLiteral("--log-ticks"),
                        QString::number(ticks)});
    child.start();
    QVERIFY2(finishedByItself(child), "the child did not end");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());

    QStringList clock, plain;
    for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(QStringLiteral("clock ")))
            clock << line.mid(6);
        else if (line.startsWith(QStringLiteral("plain ")))
            plain << line.mid(6);
    }
    QVERIFY2(clock.size() >= ticks, qPrintable(QString::number(clock.size())));
    struct Counts {
        int doubled = 0, skipped = 0;
        QStringList where;
    };
    auto count = [](const QStringList& lines) {
        Counts counts;
        for (int i = 1; i < lines.size(); ++i) {
            const int step = (secondsOfDay(lines[i]) - secondsOfDay(lines[i - 1]) + 86400) % 86400;
            if (step == 1)
                continue;
            if (step == 0)
                ++counts.doubled;
            else
                counts.skipped += step - 1;
            if (counts.where.size() < 10)
                counts.where << lines[i - 1] + u' ' + lines[i];
        }
        return counts;
    };
    const Counts ours = count(clock);
    const Counts theirs = count(plain);
    const QString what = QStringLiteral("clock: %1 doubled, %2 skipped (%3); plain Qt timer: %4 "
                                        "doubled, %5 skipped (%6)")
                             .arg(ours.doubled)
                             .arg(ours.skipped)
                             .arg(ours.where.join(QStringLiteral(", ")))
                             .arg(theirs.doubled)
                             .arg(theirs.skipped)
                             .arg(theirs.where.join(QStringLiteral(", ")));
    qInfo("%s", qPrintable(what));
    QVERIFY2(ours.doubled == 0, qPrintable(what));
    QVERIFY2(ours.skipped <= theirs.skipped + 2, qPrintable(what));
}

// GNOME's region for formats set while the program runs, as Settings does, here in GSettings'
// key-file store, which the program hears of through a file monitor: the ticks after it take the
// region's format, and the program's own again once it is cleared. A user's LC_TIME keeps its
// own format whatever the region.
void TestTimedDisplays::formatFollowsTheRegion_data()
{
    QTest::addColumn<QString>("override");
    QTest::newRow("the region rules") << QString();
    QTest::newRow("LC_TIME rules") << QStringLiteral("LC_TIME");
    QTest::newRow("LC_ALL rules") << QStringLiteral("LC_ALL");
}

void TestTimedDisplays::formatFollowsTheRegion()
{
    QFETCH(QString, override);
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty())
        QSKIP("gsettings is not installed (Debian: libglib2.0-bin)");
    if (!LocaleTimeFacts("en_US.UTF-8"))
        QSKIP("locale en_US.UTF-8 is not installed (Debian: locales-all)");
    QTemporaryDir config;
    QVERIFY(config.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_TIME"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    auto setRegion = [&](const QString& region) {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(gsettings, {QStringLiteral("set"), QStringLiteral("org.gnome.system.locale"),
                               QStringLiteral("region"), region});
        return finishedByItself(tool) && tool.exitCode() == 0;
    };
    QVERIFY(setRegion(QString()));
    QProcessEnvironment childEnv = env;
    if (!override.isEmpty())
        childEnv.insert(override, QStringLiteral("C.UTF-8"));
    QProcess child;
    child.setProcessEnvironment(childEnv);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--report-lines")});
    QStringList lines;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, [&] {
        while (child.canReadLine())
            lines << QString::fromUtf8(child.readLine()).trimmed();
    });
    child.start();
    auto stop = qScopeGuard([&] {
        child.closeWriteChannel();
        if (!child.waitForFinished(30000))
            child.kill();
    });
    QVERIFY(child.waitForStarted());

    const QRegularExpression us12(QStringLiteral("^(0[1-9]|1[0-2]):[0-5]\\d:[0-5]\\d (AM|PM)$"));
    // Waits for `count` more lines, then says whether every one after the first of them
    // matches `pattern`; the first may have been made before the change was heard.
    auto nextLines = [&](int count, const QRegularExpression& pattern) {
        const int from = int(lines.size());
        if (!QTest::qWaitFor([&] { return lines.size() >= from + count; }, kDeadlineMs))
            return false;
        for (int i = from + 1; i < from + count; ++i)
            if (!pattern.match(lines[i]).hasMatch())
                return false;
        return true;
    };
    QVERIFY2(nextLines(2, kCTime) && kCTime.match(lines.first()).hasMatch(),
             qPrintable(lines.join(u' ')));
    QVERIFY(setRegion(QStringLiteral("en_US.UTF-8")));
    QVERIFY2(nextLines(3, override.isEmpty() ? us12 : kCTime), qPrintable(lines.join(u' ')));
    QVERIFY(setRegion(QString()));
    QVERIFY2(nextLines(3, kCTime), qPrintable(lines.join(u' ')));
    stop.dismiss();
    child.closeWriteChannel();
    QVERIFY2(finishedByItself(child), "the child did not end");
    QCOMPARE(child.exitCode(), 0);
}

// The wall clock set forward or back while the monotonic clock runs on, as the user or NTP
// does: the tick after each step shows the new time, and the clock goes on a second a tick.
void TestTimedDisplays::wallClockStepsAreFollowed()
{
    const QString library = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
    if (!QFile::exists(library))
        QSKIP("libfaketime is not installed (Debian: faketime)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString offsetFile = dir.filePath(QStringLiteral("offset"));
    {
        QFile file(offsetFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("+0\n");
    }
    QProcessEnvironment env = fakeTimeEnvironment();
    env.remove(QStringLiteral("FAKETIME"));
    env.insert(QStringLiteral("LD_PRELOAD"), library);
    env.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), offsetFile);
    env.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
    env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--follow-steps"), offsetFile});
    child.start();
    QVERIFY2(finishedByItself(child), "the child did not end");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());
    const QStringList lines =
        QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    const QString seen = lines.join(u' ');
    QVERIFY2(lines.size() >= 6, qPrintable(seen));
    auto step = [&lines](int i) {
        return (secondsOfDay(lines[i]) - secondsOfDay(lines[i - 1]) + 86400) % 86400;
    };
    // A second and the hour forward, then a second and the hour and a half back, give or
    // take a second for the moment the clock was set.
    for (int i : {1, 3, 5})
        QVERIFY2(step(i) == 1, qPrintable(seen));
    QVERIFY2(step(2) >= 3600 && step(2) <= 3602, qPrintable(seen));
    QVERIFY2(step(4) >= 86400 - 5400 && step(4) <= 86400 - 5398, qPrintable(seen));
}

void TestTimedDisplays::memoShowsNewestLineAfterTick()
{
    TMemo* memo = Form1->Memo1;
    // More lines than the memo shows, then the view is moved away from the end.
    for (int i = 0; i < 200; ++i)
        memo->Lines()->Add(QStringLiteral("line %1").arg(i));
    memo->Native()->verticalScrollBar()->setValue(0);
    memo->SetCaretPosition(0);

    TickWatch clock(Form1->Timer1);
    const int lines0 = lineCount();
    QTRY_VERIFY_WITH_TIMEOUT(clock.Count() >= 1, kDeadlineMs);
    QVERIFY(lineCount() > lines0);

    QScrollBar* bar = memo->Native()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(memo->CaretPosition(), memo->CharacterCount());
    QVERIFY(!memo->HasSelection());
    const QRect caret = memo->CaretRect();
    QVERIFY2(memo->Native()->viewport()->rect().contains(caret),
             qPrintable(QStringLiteral("caret at %1,%2").arg(caret.x()).arg(caret.y())));
    // The line at the caret is the newest one.
    QCOMPARE(memo->PositionAt(caret.center()), memo->CaretPosition());
    QCOMPARE(Form1->Label2->Caption(), memo->Lines()->Strings(lineCount() - 1));
}

void TestTimedDisplays::memoStaysReadOnly_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("typed");
    QTest::newRow("letters") << QKeySequence() << QStringLiteral("abc 12");
    QTest::newRow("Cyrillic") << QKeySequence() << QStringLiteral("жд");
    QTest::newRow("Return") << QKeySequence(Qt::Key_Return) << QString();
    QTest::newRow("Backspace") << QKeySequence(Qt::Key_Backspace) << QString();
    QTest::newRow("Delete") << QKeySequence(Qt::Key_Delete) << QString();
    QTest::newRow("paste") << QKeySequence(QKeySequence::Paste) << QString();
    QTest::newRow("cut") << QKeySequence(QKeySequence::Cut) << QString();
    QTest::newRow("undo") << QKeySequence(QKeySequence::Undo) << QString();
}

void TestTimedDisplays::memoStaysReadOnly()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, typed);
    TMemo* memo = Form1->Memo1;
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    Form1->activateWindow();
    QTRY_VERIFY(QApplication::activeWindow() == Form1);
    memo->Native()->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(memo->Native()->hasFocus());

    // Whatever ticks meanwhile only appends; the keys change nothing of what was there.
    const QString before = memo->Lines()->Text();
    const int lines0 = lineCount();
    // A word selected, as a user would before typing over it.
    memo->SetCaretPosition(2);
    QTest::keyClick(memo->Widget(), Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    TickWatch clock(Form1->Timer1);
    if (!typed.isEmpty()) {
        // Each character as a key press carrying its text, as a keyboard layout delivers it.
        for (const QChar c : typed) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(memo->Widget(), &press);
            QApplication::sendEvent(memo->Widget(), &release);
        }
    } else
        QTest::keySequence(memo->Widget(), keys);
    QVERIFY(memo->Lines()->Text().startsWith(before));
    QCOMPARE(lineCount() - lines0, clock.Count());
    for (const QString& line : linesFrom(lines0))
        QVERIFY2(kCTime.match(line).hasMatch(), qPrintable(line));
}

namespace {

// The work of the child process that everySecondOnce() starts under faketime: the clock armed
// between 2 and 1 ms before a second begins, and a plain Qt timer of one second beside it, each
// logging its ticks; once the memo has `ticks` lines, both logs go to the standard output.
int logTicks(int ticks)
{
    TTimer* clock = Form1->Timer1;
    clock->SetEnabled(false);
    // A timer that kept this phase would be woken a few microseconds of the machine's time
    // after it, some ticks before the second begins and some after.
    for (;;) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const auto phase =
            std::chrono::duration_cast<std::chrono::microseconds>(now).count() % 1000000;
        if (phase >= 998000 && phase < 999000)
            break;
    }
    QStringList plain;
    QTimer plainTimer;
    plainTimer.setInterval(1000);
    QObject::connect(&plainTimer, &QTimer::timeout, [&plain] {
        plain << QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    });
    clock->SetEnabled(true);
    plainTimer.start();
    QTimer done;
    done.setInterval(100);
    QObject::connect(&done, &QTimer::timeout, [ticks] {
        if (lineCount() >= ticks)
            QCoreApplication::quit();
    });
    done.start();
    QCoreApplication::exec();
    QTextStream out(stdout);
    for (const QString& line : linesFrom(0))
        out << "clock " << line << '\n';
    for (const QString& line : plain)
        out << "plain " << line << '\n';
    return 0;
}

// The work of the child process that wallClockStepsAreFollowed() starts with libfaketime
// reading the wall clock's offset from `offsetFile`: after the second tick the wall clock is set
// an hour forward, after the fourth an hour and a half back; the lines go to the standard
// output after the sixth.
int followSteps(const QString& offsetFile)
{
    auto setOffset = [&offsetFile](const char* offset) {
        QFile file(offsetFile);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(offset) > 0;
    };
    int stepped = 0;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (stepped == 0 && lineCount() >= 2 && setOffset("+3600\n"))
            stepped = 1;
        else if (stepped == 1 && lineCount() >= 4 && setOffset("-1800\n"))
            stepped = 2;
        else if (lineCount() >= 6)
            QCoreApplication::quit();
    });
    watch.start();
    QCoreApplication::exec();
    QTextStream out(stdout);
    for (const QString& line : linesFrom(0))
        out << line << '\n';
    return 0;
}

// The work of the child process that formatFollowsTheRegion() starts: every line of the clock
// goes to the standard output as it is added, until the standard input closes.
int reportLines()
{
    int reported = 0;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&reported] {
        QTextStream out(stdout);
        for (; reported < lineCount(); ++reported)
            out << Form1->Memo1->Lines()->Strings(reported) << Qt::endl;
    });
    watch.start();
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[64];
        if (::read(0, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--report-lines") == 0)
        return runSuite<TestTimedDisplays>(argc, argv, {.window = true, .instead = reportLines});
    if (argc == 3 && qstrcmp(argv[1], "--follow-steps") == 0) {
        const QString file = QString::fromLocal8Bit(argv[2]);
        return runSuite<TestTimedDisplays>(
            argc, argv, {.window = true, .instead = [file] { return followSteps(file); }});
    }
    if (argc == 3 && qstrcmp(argv[1], "--log-ticks") == 0) {
        const int ticks = QByteArray(argv[2]).toInt();
        return runSuite<TestTimedDisplays>(
            argc, argv, {.window = true, .instead = [ticks] { return logTicks(ticks); }});
    }
    return runSuite<TestTimedDisplays>(argc, argv);
}

#include "tst_timed.moc"
