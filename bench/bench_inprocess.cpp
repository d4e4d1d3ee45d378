// Drives the real window's handlers in process and prints what they cost, one figure per
// line as "RESULT <name> <value>", for bench/measure.py to put in its table.
//
//   bench_inprocess ticks    clock and random tick, handler alone and with its repaint (µs)
//   bench_inprocess memo     clock tick with the memo at 10^3 ... 10^7 lines; bytes per line
//   bench_inprocess panel    list pick with the panel at 10^2, 10^4, 10^5 digits
//   bench_inprocess day      86,400 clock ticks and 864,000 random ticks, in their real order
//   bench_inprocess restyle  border style dialog and back, colour change: until on screen
//   bench_inprocess idle     both timers running untouched: paint events per second, per widget
//
// Each case runs in a process of its own, so that memory figures start from a fresh window.
// The two timers are stopped first: every tick measured is one the harness made itself.
// A tick's cost includes the repaint it causes, because the window is shown and painting
// the changed label is the larger part of the work; the handler alone is reported as well.

#include "Application.h"
#include "Graphics.h"
#include "Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double microsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void result(const char* name, double value)
{
    std::printf("RESULT %s %.6g\n", name, value);
    std::fflush(stdout);
}

void note(const std::string& text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

long rssKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Counts the paint events of the widgets it watches and the exposures of the form's native
// window, so that a measurement can wait for exactly the repaint it caused.
class PaintWatch : public QObject {
public:
    void watch(QObject* object)
    {
        if (object && !watched.contains(object)) {
            object->installEventFilter(this);
            watched.insert(object, true);
        }
    }
    int paints(QObject* widget) const { return paintCount.value(widget); }
    int exposes = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        static const bool trace = qEnvironmentVariableIsSet("BENCH_TRACE");
        if (trace && (event->type() == QEvent::Paint || event->type() == QEvent::Expose ||
                      event->type() == QEvent::Resize || event->type() == QEvent::Move ||
                      event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
            static const auto origin = Clock::now();
            std::printf("trace %10.3f ms %s %d\n", microsSince(origin) / 1000,
                        object->metaObject()->className(), int(event->type()));
        }
        if (event->type() == QEvent::Paint)
            ++paintCount[object];
        else if (event->type() == QEvent::Expose)
            ++exposes;
        return false;
    }

private:
    QHash<QObject*, bool> watched;
    QHash<QObject*, int> paintCount;
};

PaintWatch* watch = nullptr;

// Delivers what is queued, the repaint requests among it, until `widget` has painted again or
// a few rounds went by without it (a caption set to the text it already had repaints nothing).
bool pumpUntilPainted(QWidget* widget, int before)
{
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (watch->paints(widget) > before)
            return true;
    }
    return false;
}

// Lets the event loop run for a while, as it would between user actions.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <class Pred> bool waitFor(Pred done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

QWidget* formWidget()
{
    return Form1;
}
// Painted whenever the client area is: the form itself is covered by its client and so may
// receive no paint event of its own.
QWidget* paintBox()
{
    return Form1->PaintBox1->Widget();
}

// The colour on screen (read back from the X server, so it is what is really shown) at the
// middle of the drawing area, which paints nothing of its own and so shows the form's colour.
QColor screenColourInPaintBox()
{
    QWidget* box = Form1->PaintBox1->Widget();
    const QPoint p = box->mapToGlobal(box->rect().center());
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage image = screen->grabWindow(0, p.x(), p.y(), 1, 1).toImage();
    return image.isNull() ? QColor() : image.pixelColor(0, 0);
}

void showForm()
{
    Form1->Timer1->SetEnabled(false);
    Form1->Timer2->SetEnabled(false);
    watch->watch(formWidget());
    watch->watch(paintBox());
    Form1->Show();
    watch->watch(formWidget()->windowHandle());
    const bool shown = waitFor(
        [] {
            return formWidget()->windowHandle() && formWidget()->windowHandle()->isExposed() &&
                   watch->paints(paintBox()) > 0;
        },
        20000);
    if (!shown)
        note("warning: the window was not exposed and painted within 20 s");
    settle(500);
}

QWidget* clockLabel()
{
    return Form1->Label2->Widget();
}
QWidget* randomLabel()
{
    return Form1->Label9->Widget();
}
QWidget* panel()
{
    return Form1->Panel1->Widget();
}

struct TickCost {
    double handlerUs;
    double totalUs;
};

TickCost clockTick()
{
    const int before = watch->paints(clockLabel());
    const auto start = Clock::now();
    Form1->Timer1Timer(Form1->Timer1);
    const double handler = microsSince(start);
    pumpUntilPainted(clockLabel(), before);
    return {handler, microsSince(start)};
}

TickCost randomTick()
{
    const int before = watch->paints(randomLabel());
    const auto start = Clock::now();
    Form1->Timer2Timer(Form1->Timer2);
    const double handler = microsSince(start);
    pumpUntilPainted(randomLabel(), before);
    return {handler, microsSince(start)};
}

int caseTicks()
{
    for (int i = 0; i < 50; ++i) {
        clockTick();
        randomTick();
    }
    std::vector<double> clockHandler, clockTotal, randomHandler, randomTotal;
    // Interleaved as in a real second: ten random ticks to one clock tick.
    for (int second = 0; second < 300; ++second) {
        for (int i = 0; i < 10; ++i) {
            const TickCost r = randomTick();
            randomHandler.push_back(r.handlerUs);
            randomTotal.push_back(r.totalUs);
        }
        const TickCost c = clockTick();
        clockHandler.push_back(c.handlerUs);
        clockTotal.push_back(c.totalUs);
    }
    result("clock_handler_us", median(clockHandler));
    result("clock_us", median(clockTotal));
    result("random_handler_us", median(randomHandler));
    result("random_us", median(randomTotal));
    return 0;
}

QString timeLikeLine(long i)
{
    const long s = i % 86400;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

double medianClockTick(int count)
{
    std::vector<double> totals;
    for (int i = 0; i < count; ++i)
        totals.push_back(clockTick().totalUs);
    return median(totals);
}

int caseMemo()
{
    const double budgetSeconds = [] {
        const char* v = std::getenv("BENCH_MEMO_SECONDS");
        return v && *v ? std::atof(v) : 900.0;
    }();
    QElapsedTimer budget;
    budget.start();
    for (int i = 0; i < 20; ++i)
        clockTick();
    long line = 0;
    long rss3 = 0;
    long lines3 = 0;
    // A smaller largest size makes the case short enough to run under a heap profiler.
    const int largest = [] {
        const char* v = std::getenv("BENCH_MEMO_LARGEST_EXPONENT");
        return v && *v ? std::clamp(std::atoi(v), 4, 7) : 7;
    }();
    for (int exponent = 3; exponent <= largest; ++exponent) {
        long target = 1;
        for (int e = 0; e < exponent; ++e)
            target *= 10;
        QElapsedTimer fill;
        fill.start();
        while (Form1->Memo1->Lines()->Count() < target) {
            Form1->Memo1->Lines()->Add(timeLikeLine(line++));
            if (line % 10000 == 0) {
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                if (budget.elapsed() > budgetSeconds * 1000) {
                    note("memo: out of time at " + std::to_string(Form1->Memo1->Lines()->Count()) +
                         " lines");
                    return 0;
                }
            }
        }
        settle(200);
        const double cost = medianClockTick(300);
        const std::string name = "clock_us_1e" + std::to_string(exponent);
        result(name.c_str(), cost);
        note("memo at 10^" + std::to_string(exponent) + " lines: filled in " +
             std::to_string(fill.elapsed()) + " ms");
        const long rss = rssKiB();
        const long lines = Form1->Memo1->Lines()->Count();
        if (exponent == 3) {
            rss3 = rss;
            lines3 = lines;
        } else {
            const std::string perLine = "bytes_per_line_1e" + std::to_string(exponent);
            result(perLine.c_str(), double(rss - rss3) * 1024.0 / double(lines - lines3));
        }
        if (exponent == largest) {
            result("bytes_per_line", double(rss - rss3) * 1024.0 / double(lines - lines3));
            result("rss_kib_largest", double(rss));
            result("largest_exponent", largest);
        }
    }
    return 0;
}

QString digits(int count)
{
    QString text;
    text.reserve(count);
    for (int i = 0; i < count; ++i)
        text.append(QChar(u'1' + i % 9));
    return text;
}

int casePanel()
{
    int k = 0;
    auto pick = [&k] {
        const int before = watch->paints(panel());
        const auto start = Clock::now();
        Form1->ListBox1->SetItemIndex(k);
        Form1->ListBox1Click(Form1->ListBox1);
        pumpUntilPainted(panel(), before);
        k = (k + 4) % 9;
        return microsSince(start);
    };
    for (int exponent : {2, 4, 5}) {
        int count = 1;
        for (int e = 0; e < exponent; ++e)
            count *= 10;
        Form1->Panel1->SetCaption(digits(count));
        settle(200);
        for (int i = 0; i < 20; ++i)
            pick();
        std::vector<double> costs;
        for (int i = 0; i < 200; ++i)
            costs.push_back(pick());
        const std::string name = "pick_us_1e" + std::to_string(exponent);
        result(name.c_str(), median(costs));
    }
    return 0;
}

int caseDay()
{
    const int seconds = 86400;
    // The harness's own record of the day (675 KiB) is allocated and its pages touched before
    // the first reading, so that the growth per line is the window's and not the harness's.
    std::vector<double> clockCosts(seconds, 0.0);
    clockCosts.clear();
    // The first tick sets up, once, what every later one uses (the watch on the desktop's
    // region, which loads GSettings): that belongs to the start-up figures, not to a line.
    clockTick();
    settle(200);
    const long rss0 = rssKiB();
    const int lines0 = Form1->Memo1->Lines()->Count();
    double randomTotal = 0;
    QElapsedTimer wall;
    wall.start();
    for (int second = 0; second < seconds; ++second) {
        for (int i = 0; i < 10; ++i)
            randomTotal += randomTick().totalUs;
        clockCosts.push_back(clockTick().totalUs);
        if ((second + 1) % 8640 == 0) {
            const std::vector<double> window(clockCosts.end() - 8640, clockCosts.end());
            const std::string name = "tenth_median_us_" + std::to_string(second / 8640);
            result(name.c_str(), median(window));
        }
        if ((second + 1) % 21600 == 0)
            note("day: " + std::to_string((second + 1) / 3600) + " h of ticks after " +
                 std::to_string(wall.elapsed() / 1000) + " s, RSS " +
                 std::to_string(rssKiB() / 1024) + " MiB");
    }
    settle(200);
    const long rss1 = rssKiB();
    const int lines = Form1->Memo1->Lines()->Count();
    result("memo_lines", lines - lines0);
    result("bytes_per_line", double(rss1 - rss0) * 1024.0 / double(lines - lines0));
    const double first = std::accumulate(clockCosts.begin(), clockCosts.begin() + 1000, 0.0);
    const double last = std::accumulate(clockCosts.end() - 1000, clockCosts.end(), 0.0);
    result("first_1000_ms", first / 1000);
    result("last_1000_ms", last / 1000);
    // A single pause of the machine lands in one of the two sums; the medians say whether
    // the typical tick got dearer.
    result("first_1000_median_us",
           median(std::vector<double>(clockCosts.begin(), clockCosts.begin() + 1000)));
    result("last_1000_median_us",
           median(std::vector<double>(clockCosts.end() - 1000, clockCosts.end())));
    result("random_us", randomTotal / (10.0 * seconds));
    const bool labelMatches =
        lines > 0 && Form1->Label2->Caption() == Form1->Memo1->Lines()->Strings(lines - 1);
    result("label_equals_last_line", labelMatches ? 1 : 0);
    return 0;
}

// Picks a border style through the combo box and waits until the window is mapped again,
// has been exposed and repainted since, and the screen shows its colour at the drawing area.
double restyle(int item)
{
    const QColor colour = Form1->Color().ToQColor();
    const int exposesBefore = watch->exposes;
    const int paintsBefore = watch->paints(paintBox());
    const auto start = Clock::now();
    Form1->ComboBox1->SetItemIndex(item);
    Form1->ComboBox1Change(Form1->ComboBox1);
    const bool done = waitFor(
        [&] {
            QWindow* window = formWidget()->windowHandle();
            watch->watch(window);
            return formWidget()->isVisible() && window && window->isExposed() &&
                   watch->exposes > exposesBefore && watch->paints(paintBox()) > paintsBefore &&
                   screenColourInPaintBox() == colour;
        },
        10000);
    if (!done) {
        QWindow* window = formWidget()->windowHandle();
        const QColor shown = screenColourInPaintBox();
        note("restyle: the window did not come back within 10 s (visible " +
             std::to_string(formWidget()->isVisible()) + ", exposed " +
             std::to_string(window && window->isExposed()) + ", exposes " +
             std::to_string(watch->exposes - exposesBefore) + ", paints " +
             std::to_string(watch->paints(paintBox()) - paintsBefore) + ", screen " +
             shown.name().toStdString() + " for " + colour.name().toStdString() + ")");
    }
    return microsSince(start) / 1000;
}

double recolour(TColor colour)
{
    const QColor expected = colour.ToQColor();
    const auto start = Clock::now();
    Form1->SetColor(colour);
    const bool done = waitFor([&] { return screenColourInPaintBox() == expected; }, 10000);
    if (!done)
        note("colour: the new colour did not reach the screen within 10 s");
    return microsSince(start) / 1000;
}

int caseRestyle()
{
    std::vector<double> dialog, sizeable, colour;
    const TColor original = Form1->Color();
    for (int round = 0; round < 7; ++round) {
        dialog.push_back(restyle(0));
        settle(300);
        sizeable.push_back(restyle(4));
        settle(300);
    }
    for (int round = 0; round < 7; ++round) {
        colour.push_back(recolour(clRed));
        settle(100);
        colour.push_back(recolour(original));
        settle(100);
    }
    result("dialog_ms", median(dialog));
    result("sizeable_ms", median(sizeable));
    result("colour_ms", median(colour));
    return 0;
}

} // namespace

// What repaints while nobody touches the window: the timers run as they do for a user, and
// every paint event of every widget is counted. Idle CPU is mostly these repaints, so this is
// where a rise in the idle figure shows its cause.
int caseIdle()
{
    class AllPaints : public QObject {
    public:
        QHash<QString, int> counts;

    protected:
        bool eventFilter(QObject* object, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && object->isWidgetType()) {
                // Widgets are told apart by class and place, the names the toolkit gives them
                // being the class names.
                const QWidget* widget = static_cast<QWidget*>(object);
                const QRect where =
                    widget->isWindow()
                        ? widget->geometry()
                        : QRect(widget->mapTo(widget->window(), QPoint()), widget->size());
                ++counts[QStringLiteral("%1 at %2,%3 %4x%5")
                             .arg(QLatin1String(object->metaObject()->className()))
                             .arg(where.x())
                             .arg(where.y())
                             .arg(where.width())
                             .arg(where.height())];
            }
            return false;
        }
    } paints;
    const int seconds = std::max(1, qEnvironmentVariableIntValue("BENCH_IDLE_PAINT_SECONDS"));
    Form1->Timer1->SetEnabled(true);
    Form1->Timer2->SetEnabled(true);
    settle(2000);
    qApp->installEventFilter(&paints);
    settle(seconds * 1000);
    qApp->removeEventFilter(&paints);
    std::vector<std::pair<int, QString>> rows;
    for (auto it = paints.counts.cbegin(); it != paints.counts.cend(); ++it)
        rows.emplace_back(it.value(), it.key());
    std::sort(rows.rbegin(), rows.rend());
    for (const auto& [count, name] : rows)
        std::printf("paints/s %7.2f  %s\n", double(count) / seconds, qPrintable(name));
    return 0;
}

int main(int argc, char** argv)
{
    const std::string which = argc > 1 ? argv[1] : "";
    const std::vector<std::pair<std::string, std::function<int()>>> cases = {
        {"ticks", caseTicks}, {"memo", caseMemo},       {"panel", casePanel},
        {"day", caseDay},     {"restyle", caseRestyle}, {"idle", caseIdle},
    };
    auto chosen =
        std::find_if(cases.begin(), cases.end(), [&](const auto& c) { return c.first == which; });
    if (chosen == cases.end()) {
        std::fprintf(stderr, "usage: %s ticks|memo|panel|day|restyle|idle\n", argv[0]);
        return 2;
    }
    int qtArgc = 1;
    TApplication app(qtArgc, argv);
    Application->Initialize();
    Application->SetTitle("Kelvaro");
    Application->CreateForm(Form1);
    PaintWatch paintWatch;
    watch = &paintWatch;
    showForm();
    watch->watch(clockLabel());
    watch->watch(randomLabel());
    watch->watch(panel());
    const int status = chosen->second();
    watch = nullptr;
    return status;
}
