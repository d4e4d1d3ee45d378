#include "Desktop.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// The executable's own name, as the desktop lists it and as its messages begin.
QByteArray ProgramName(char** argv)
{
    return QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toLocal8Bit();
}

// The lines the program ends with when something fails, made before anything can: the signal
// handlers that write some of them may run where nothing can be allocated.
struct FaultLines {
    QByteArray program;
    // What a memory limit of the process adds to a line, such as "; memory is limited to
    // 130000 kB by ulimit -v"; empty without one.
    QByteArray memoryLimit;
    // A crash, by the signal it came as.
    std::vector<std::pair<int, QByteArray>> crashes;
    // An ending signal the event loop did not take in time, by that signal.
    std::vector<std::pair<int, QByteArray>> overdueEnds;
    // An ending signal the loop took, after which the program did not end in time.
    std::vector<std::pair<int, QByteArray>> stalledEnds;
};

FaultLines* faultLines = nullptr;

const QByteArray* LineFor(const std::vector<std::pair<int, QByteArray>>& lines, int signal)
{
    for (const auto& [number, line] : lines) {
        if (number == signal)
            return &line;
    }
    return nullptr;
}

// Async-signal-safe: write(2) of bytes made beforehand.
void WriteLine(const QByteArray* line)
{
    if (!line)
        return;
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line->constData(), line->size());
}

QByteArray MemoryLimit()
{
    for (const auto& [resource, option] : {std::pair{RLIMIT_AS, "-v"}, {RLIMIT_DATA, "-d"}}) {
        struct rlimit limit {};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            return "; memory is limited to " + QByteArray::number(quint64(limit.rlim_cur / 1024)) +
                   " kB by ulimit " + option;
    }
    return {};
}

[[noreturn]] void EndWithLine(const QByteArray& line)
{
    // Two threads may meet the same fault, as Wayland's event thread and the GUI thread both
    // find the connection gone: the first says so and ends the process, the other waits.
    static std::atomic_flag ending;
    if (ending.test_and_set()) {
        for (;;)
            ::pause();
    }
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
    ::_exit(1);
}

// Qt's platform plug-ins end the process when the display goes away: X11's with exit(1) after
// a warning, which would run the program's static destructors under live windows; Wayland's
// with an abort. Either is a failure of the run, said here in one line instead of theirs.
[[noreturn]] void LostDisplay(bool wayland)
{
    const QByteArray why =
        wayland ? "the Wayland compositor of \"" + qgetenv("WAYLAND_DISPLAY") + "\" went away"
                : "the X server of display \"" + qgetenv("DISPLAY") + "\" went away";
    EndWithLine(faultLines->program + ": the connection to the display was lost (" + why + ").\n");
}

// QThread::start only warns when the system gives it no thread, and what the thread was for
// then waits for it for ever: the display's events, the session bus, the pieces of a drawing.
// Nothing the window needs can be had without it, so the program ends, saying why.
[[noreturn]] void NoThread(const QString& said)
{
    QString why = said.mid(said.indexOf(u'(') + 1);
    if (why.endsWith(u')'))
        why.chop(1);
    EndWithLine(faultLines->program +
                ": cannot go on: the system did not start a thread the window needs (" +
                why.toLocal8Bit() + faultLines->memoryLimit + ").\n");
}

// Ends the process at once when Qt said it met one of the faults above.
void EndOnFault(const QString& text)
{
    if (!faultLines)
        return;
    if (text.contains(QLatin1String("The X11 connection broke")))
        LostDisplay(false);
    if (text.contains(QLatin1String("The Wayland connection broke")))
        LostDisplay(true);
    if (text.startsWith(QLatin1String("QThread::start: Thread creation error")))
        NoThread(text);
}

QtMessageHandler messagesBeforeWatch = nullptr;

void WatchMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    EndOnFault(text);
    messagesBeforeWatch(type, context, text);
}

void OnCrash(int signal)
{
    // The handler was reset to the default as it was called, so raising the signal again ends
    // the process by it, with a core where the system keeps them.
    WriteLine(LineFor(faultLines->crashes, signal));
    ::raise(signal);
}

int signalPipe[2] = {-1, -1};
// The first ending signal, 0 before one came; and whether the event loop has taken it.
volatile std::sig_atomic_t endingSignal = 0;
volatile std::sig_atomic_t endTaken = 0;

void OnTerminationSignal(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
    // A program stuck where the loop never reads the pipe still ends.
    if (!endingSignal) {
        endingSignal = signal;
        ::alarm(EndGraceSeconds);
    }
}

void OnEndOverdue(int)
{
    WriteLine(LineFor(endTaken ? faultLines->stalledEnds : faultLines->overdueEnds, endingSignal));
    ::_exit(1);
}

// Placing a window, its frame styles and whole-window opacity need X11. In a Wayland session
// that also offers XWayland, prefer it, unless the user chose a platform.
void PreferX11UnderWayland()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

// The platform the user chose, by QT_QPA_PLATFORM or -platform; empty when Qt is to choose.
QByteArray ChosenPlatform(int argc, char** argv)
{
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            platform = argv[i + 1];
    }
    return platform;
}

bool HasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Qt's desktop platforms, X11 and Wayland, connect to the session bus for the accessibility
// bridge as soon as the first widget changes, and for the global menu when a menu bar is
// made; offscreen and the other platforms never do.
bool PlatformUsesSessionBus(int argc, char** argv)
{
    const QByteArray platform = ChosenPlatform(argc, argv);
    if (platform.isEmpty())
        return HasDisplay();
    return platform.startsWith("xcb") || platform.startsWith("wayland");
}

// Started where there is no desktop, the program says so in one line and ends with 1. Qt
// itself would end it with an abort, a core dump on many systems, after a message about its
// plug-ins that sends the user looking in the wrong place.
[[noreturn]] void NoDesktop(const char* program, const QByteArray& why)
{
    std::fprintf(stderr, "%s: there is no desktop to show the window on (%s).\n", program,
                 why.constData());
    std::fflush(stderr);
    ::_exit(1);
}

// Why no desktop answered, by the display the platform plug-in looks for: X11's, Wayland's, or
// either when the user chose none.
QByteArray WhyNoDesktop(const QByteArray& platform)
{
    const bool x11 = platform.isEmpty() || platform.startsWith("xcb");
    const bool wayland = platform.isEmpty() || platform.startsWith("wayland");
    if (x11 && !qEnvironmentVariableIsEmpty("DISPLAY"))
        return "cannot connect to display \"" + qgetenv("DISPLAY") + '"';
    if (wayland && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return "cannot connect to Wayland display \"" + qgetenv("WAYLAND_DISPLAY") + '"';
    if (x11 && wayland)
        return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    if (x11)
        return "DISPLAY is not set";
    return "cannot connect to the default Wayland display";
}

} // namespace

void EndOutOfMemory()
{
    const QByteArray& limit = faultLines->memoryLimit;
    EndWithLine(faultLines->program + ": cannot go on: out of memory" +
                (limit.isEmpty() ? QByteArray() : " (" + limit.mid(2) + ")") + ".\n");
}

void FitMemoryLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return;
    // Under a limit of the address space, each thread's own malloc arena would reserve 64 MB
    // of it, and each thread's stack as much as the main one may grow to (8 MB as a rule):
    // room the window's fonts, pictures and Qt's own threads then lack. One arena for all
    // threads, and stacks of 1 MB, which is many times what any of them uses.
    ::mallopt(M_ARENA_MAX, 1);
    pthread_attr_t attributes;
    if (::pthread_getattr_default_np(&attributes) != 0)
        return;
    std::size_t stack = 0;
    constexpr std::size_t ThreadStack = 1024 * 1024;
    if (::pthread_attr_getstacksize(&attributes, &stack) == 0 && stack > ThreadStack &&
        ::pthread_attr_setstacksize(&attributes, ThreadStack) == 0)
        ::pthread_setattr_default_np(&attributes);
    ::pthread_attr_destroy(&attributes);
}

void WatchForFaults(char** argv)
{
    if (faultLines)
        return;
    auto* lines = new FaultLines;
    lines->program = ProgramName(argv);
    lines->memoryLimit = MemoryLimit();
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
        lines->crashes.emplace_back(signal, lines->program + ": crashed (" +
                                                QByteArray(::sigdescr_np(signal)) +
                                                lines->memoryLimit + ").\n");
    }
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const QByteArray name = QByteArray(::sigabbrev_np(signal)).prepend("SIG");
        lines->overdueEnds.emplace_back(
            signal, lines->program + ": ended at once: the window did not take " + name +
                        " within " + QByteArray::number(EndGraceSeconds) + " seconds.\n");
        lines->stalledEnds.emplace_back(signal, lines->program + ": ended at once: after " + name +
                                                    ", the window did not close within " +
                                                    QByteArray::number(OrderlyEndSeconds) +
                                                    " seconds.\n");
    }
    faultLines = lines;
    messagesBeforeWatch = qInstallMessageHandler(WatchMessage);
    // Only where nothing else watches for crashes: a sanitizer's report says more.
    struct sigaction crash {};
    crash.sa_handler = OnCrash;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (const auto& [signal, line] : lines->crashes) {
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_DFL &&
            !(now.sa_flags & SA_SIGINFO))
            ::sigaction(signal, &crash, nullptr);
    }
}

void ChooseDesktopPlatform(int argc, char** argv)
{
    const QByteArray platform = ChosenPlatform(argc, argv);
    if (platform.isEmpty() && !HasDisplay())
        NoDesktop(ProgramName(argv).constData(), WhyNoDesktop(platform));
    PreferX11UnderWayland();
}

std::jthread StartDesktopSetUp(int argc, char** argv)
{
    // Qt takes the first thread that asks for its thread data while no other has to be its
    // main thread, the one whose event loop the display's events wake. The set-up thread calls
    // into Qt, so this thread asks first.
    QThread::currentThread();
    // Two steps of Qt's start-up wait on things outside the window: fontconfig reads its
    // configuration and font caches once per process, the larger part of the first text the
    // window measures, and the first widget that changes connects to the session bus, which
    // without a bus in the environment means starting one and waiting for it. Begun here, both
    // run while Qt loads its platform plugin and connects to the display, and Qt finds them
    // done. Should Qt come to either first, fontconfig lets both finish and keeps one, and
    // Qt's bus connection waits for the one under way.
    const bool sessionBus = PlatformUsesSessionBus(argc, argv);
    try {
        return std::jthread([sessionBus] {
            FcInit();
            if (sessionBus)
                QDBusConnection::sessionBus();
        });
    } catch (const std::exception&) {
        // No thread to be had, as under a tight memory limit: the font configuration is read
        // here and now, and Qt connects to the session bus itself when it first needs it.
        FcInit();
        return {};
    }
}

// Qt's messages while its application is made. Should Qt give up (a fatal message: its
// platform plug-in found no display to connect to), the program says in one line that there
// is no desktop and ends with 1; Qt's messages are left out when they only said that no display
// answered, and follow the line when something else went wrong, since they then say what.
class QtStartMessages::Holder {
public:
    Holder(const QByteArray& program, const QByteArray& platform)
    {
        Held& held = Messages();
        const std::lock_guard lock(held.mutex);
        held.program = program;
        held.platform = platform;
        held.holding = true;
        held.previous = qInstallMessageHandler(&Holder::Handle);
    }
    ~Holder()
    {
        std::vector<Message> messages;
        {
            Held& held = Messages();
            const std::lock_guard lock(held.mutex);
            held.holding = false;
            qInstallMessageHandler(held.previous);
            messages.swap(held.messages);
        }
        for (const Message& m : messages)
            qt_message_output(m.type, m.Context(), m.text);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

private:
    struct Message {
        QtMsgType type;
        QByteArray file;
        int line;
        QByteArray function;
        QByteArray category;
        QString text;
        QMessageLogContext Context() const
        {
            return {file.constData(), line, function.constData(), category.constData()};
        }
    };
    // Kept for the whole process: a thread may still be inside the handler as it is removed.
    struct Held {
        std::mutex mutex;
        bool holding = false;
        QByteArray program;
        QByteArray platform;
        QtMessageHandler previous = nullptr;
        std::vector<Message> messages;
    };
    static Held& Messages()
    {
        static Held* held = new Held;
        return *held;
    }

    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        EndOnFault(text);
        Held& held = Messages();
        std::unique_lock lock(held.mutex);
        if (held.holding) {
            held.messages.push_back(
                {type, context.file, context.line, context.function, context.category, text});
            if (type == QtFatalMsg)
                GiveUp(held);
            return;
        }
        lock.unlock();
        // Arrived as the guard went: the handler now installed takes it.
        qt_message_output(type, context, text);
    }

    [[noreturn]] static void GiveUp(const Held& held)
    {
        bool displayUnreachable = false;
        QString said;
        for (const Message& m : held.messages) {
            displayUnreachable = displayUnreachable ||
                                 m.text.contains(QLatin1String("could not connect to display")) ||
                                 m.text.contains(QLatin1String("Failed to create wl_display"));
            said += qFormatLogMessage(m.type, m.Context(), m.text) + u'\n';
        }
        if (displayUnreachable)
            NoDesktop(held.program.constData(), WhyNoDesktop(held.platform));
        std::fprintf(stderr, "%s: cannot show the window: Qt's platform plug-in did not start.\n%s",
                     held.program.constData(), said.toLocal8Bit().constData());
        std::fflush(stderr);
        ::_exit(1);
    }
};

QtStartMessages::QtStartMessages(int argc, char** argv)
    : FHeld(std::make_unique<Holder>(ProgramName(argv), ChosenPlatform(argc, argv)))
{
}

QtStartMessages::~QtStartMessages() = default;

void PresentProgram(const char* argv0)
{
    // The desktop entry and the program's name are the executable's.
    QGuiApplication::setDesktopFileName(QFileInfo(QString::fromLocal8Bit(argv0)).baseName());
    // The icon in both its sizes, each read as the PNG it is: with format detection on, every
    // installed image plugin would be loaded to be asked about it.
    QIcon icon;
    for (const char* file : {":/icons/program.png", ":/icons/program@2x.png"}) {
        QImageReader reader(QString::fromLatin1(file), "PNG");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    if (!icon.isNull())
        QGuiApplication::setWindowIcon(icon);
}

void UseOnePooledThread()
{
    // Qt's raster engine splits every fill taller than 96 rows, such as a scroll bar's
    // gradient, into pieces for its global thread pool and waits for them. For controls this
    // size handing the pieces over costs more than drawing them, and a pool as wide as the
    // machine keeps a thread per core waking for each; one pooled thread draws the same pixels.
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    // The thread is started now and kept for the whole run. Qt cannot draw those pieces
    // itself when its pool has no thread: a thread the system refused later, under memory
    // pressure, would leave the window waiting for ever for a drawing that never comes. Refused
    // now, before anything is shown, the fault watch ends the program saying so.
    pool->setExpiryTimeout(-1);
    pool->start([] {});
}

void WatchEndOfSession(QObject* owner, std::function<void()> end)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [end] {
        char buffer[16];
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        // Taken: the program ends in order from here, with time for that.
        if (endingSignal && !endTaken) {
            endTaken = 1;
            ::alarm(OrderlyEndSeconds);
        }
        end();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    struct sigaction overdue {};
    overdue.sa_handler = OnEndOverdue;
    sigemptyset(&overdue.sa_mask);
    ::sigaction(SIGALRM, &overdue, nullptr);
    // A desktop session that ends asks the application to quit.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, owner,
                     [end](QSessionManager&) { end(); });
}
