#include "Application.h"

#include "Controls.h"
#include "Forms.h"
#include "Graphics.h"
#include "TimeFormat.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <QStyleHints>
#include <QStyleOption>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>
#include <qdrawutil.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <mutex>
#include <unistd.h>

TApplication* Application = nullptr;

namespace {

// A caret that has blinked for a while with nobody typing or clicking comes to rest, shown, as
// GNOME's carets do: a window left open all day then wakes the program for its clocks alone.
// The next key, click, wheel turn or change of focus sets it blinking again. A desktop that
// asks for carets that never blink is left as it is.
class CaretRest : public QObject {
public:
    void Wake()
    {
        if (FResting) {
            FResting = false;
            QGuiApplication::styleHints()->setCursorFlashTime(FFlashTime);
        }
        FTimer.start(TApplication::CaretRestMs, Qt::CoarseTimer, this);
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() != FTimer.timerId())
            return QObject::timerEvent(event);
        FTimer.stop();
        QStyleHints* hints = QGuiApplication::styleHints();
        FFlashTime = hints->cursorFlashTime();
        if (FFlashTime <= 0)
            return;
        FResting = true;
        // Every caret hears of this at once and stays shown until the time is given back.
        hints->setCursorFlashTime(0);
    }

private:
    QBasicTimer FTimer;
    bool FResting = false;
    int FFlashTime = 0;
};

bool isInteraction(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
        return event->spontaneous();
    case QEvent::FocusIn:
        return true;
    default:
        return false;
    }
}

// Qt's application, with every event delivered under the error catcher: an exception must
// never unwind through Qt's own frames.
class GuardedQApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (isInteraction(event))
            FCaretRest.Wake();
        bool result = false;
        TApplication::Guard([&] {
            if (isRightPress(receiver, event)) {
                const KeepFocusOnRightPress keep(static_cast<QWidget*>(receiver));
                result = QApplication::notify(receiver, event);
            } else {
                result = QApplication::notify(receiver, event);
            }
        });
        return result;
    }

private:
    CaretRest FCaretRest;

    static bool isRightPress(QObject* receiver, QEvent* event)
    {
        return event->type() == QEvent::MouseButtonPress && event->spontaneous() &&
               receiver->isWidgetType() &&
               static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
    }

    // Qt gives the focus to the widget under any mouse button. A right click only opens the
    // context menu, and only the text controls take the focus first; so while a right press
    // is delivered, the other widgets under the pointer do not take the focus from a click.
    class KeepFocusOnRightPress {
    public:
        explicit KeepFocusOnRightPress(QWidget* widget)
        {
            // A text control's own scroll bars are no place to type into.
            bool onScrollBar = false;
            for (QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
                onScrollBar = onScrollBar || qobject_cast<QScrollBar*>(w);
                if (!onScrollBar && TakesFocusOnRightClick(w))
                    break;
                const Qt::FocusPolicy policy = w->focusPolicy();
                if (policy & Qt::ClickFocus) {
                    FChanged.push_back({w, policy});
                    w->setFocusPolicy(Qt::FocusPolicy(policy & ~Qt::ClickFocus));
                }
            }
        }
        ~KeepFocusOnRightPress()
        {
            for (const auto& [widget, policy] : FChanged) {
                if (widget)
                    widget->setFocusPolicy(policy);
            }
        }
        KeepFocusOnRightPress(const KeepFocusOnRightPress&) = delete;
        KeepFocusOnRightPress& operator=(const KeepFocusOnRightPress&) = delete;

    private:
        std::vector<std::pair<QPointer<QWidget>, Qt::FocusPolicy>> FChanged;
    };

protected:
    bool event(QEvent* event) override
    {
        // The desktop announced new regional settings: the clock's format follows them.
        if (event->type() == QEvent::LocaleChange)
            RefreshLongTimeFormat();
        return QApplication::event(event);
    }
};

// The desktop's look, with the timings and clicks the controls are designed for. Hints appear
// half a second after the pointer comes to rest over a control.
class HintStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 500;
        // A click in a scroll bar's trough steps one page towards the pointer.
        if (hint == SH_ScrollBar_LeftClickAbsolutePosition)
            return false;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    // Every menu bar asks once for its overflow arrow, when it is made. Qt reads that icon's files
    // with format detection, which loads every installed image plugin to ask about them; the
    // same files are read here as the PNG images they are. Should they be missing, Qt's own
    // way still gives the arrow.
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override
    {
        if (icon == SP_ToolBarHorizontalExtensionButton ||
            icon == SP_ToolBarVerticalExtensionButton) {
            const Qt::LayoutDirection direction = option   ? option->direction
                                                  : widget ? widget->layoutDirection()
                                                           : QGuiApplication::layoutDirection();
            const QIcon arrow = extensionIcon(icon == SP_ToolBarHorizontalExtensionButton,
                                              direction == Qt::RightToLeft);
            if (!arrow.isNull())
                return arrow;
        }
        return QProxyStyle::standardIcon(icon, option, widget);
    }

    // Fusion draws a group box's frame from a picture it reads by file name, which has every
    // installed image plugin loaded to be asked about it. The same picture, read as the PNG it
    // is, is drawn here where and as Fusion draws it.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_FrameGroupBox && isFusion()) {
            if (FGroupBoxFrame.isNull())
                FGroupBoxFrame = QPixmap::fromImage(LoadImageFile(
                    QStringLiteral(
                        ":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"),
                    "PNG"));
            if (!FGroupBoxFrame.isNull()) {
                // Below the title, or near the top when there is neither title nor check box.
                constexpr int Gap = 3;
                const auto* box = qobject_cast<const QGroupBox*>(widget);
                const int top = box && !box->isCheckable() && box->title().isEmpty()
                                    ? Gap
                                    : qMax(pixelMetric(PM_ExclusiveIndicatorHeight, option, widget),
                                           option->fontMetrics.height()) +
                                          Gap;
                qDrawBorderPixmap(painter, option->rect.adjusted(0, top, 0, 0),
                                  QMargins(6, 6, 6, 6), FGroupBoxFrame);
                return;
            }
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    bool isFusion() const
    {
        return baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
    }

    static QIcon extensionIcon(bool horizontal, bool rtl)
    {
        const QString prefix =
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-") +
            (horizontal ? (rtl ? QStringLiteral("h-rtl-") : QStringLiteral("h-"))
                        : QStringLiteral("v-"));
        static constexpr int HorizontalSizes[] = {8, 16, 32};
        static constexpr int VerticalSizes[] = {5, 10, 20};
        QIcon result;
        for (const int size : horizontal ? HorizontalSizes : VerticalSizes) {
            const QImage image =
                LoadImageFile(prefix + QString::number(size) + QStringLiteral(".png"), "PNG");
            if (!image.isNull())
                result.addPixmap(QPixmap::fromImage(image));
        }
        return result;
    }

    mutable QPixmap FGroupBoxFrame;
};

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// True while the event loop runs. If the platform ends the process from inside the loop, as
// Qt's X11 plugin does when the display goes away, that is the desktop ending the session,
// which is an ordinary way out.
bool loopRunning = false;

void onExitDuringLoop(int, void*)
{
    if (loopRunning)
        ::_exit(0);
}

// Placing a window, its frame styles and whole-window opacity need X11. In a Wayland session
// that also offers XWayland, prefer it, unless the user chose a platform.
void preferX11UnderWayland()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

// The platform the user chose, by QT_QPA_PLATFORM or -platform; empty when Qt is to choose.
QByteArray chosenPlatform(int argc, char** argv)
{
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            platform = argv[i + 1];
    }
    return platform;
}

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Qt's desktop platforms, X11 and Wayland, connect to the session bus for the accessibility
// bridge as soon as the first widget changes, and for the global menu when a menu bar is
// made; offscreen and the other platforms never do.
bool platformUsesSessionBus(int argc, char** argv)
{
    const QByteArray platform = chosenPlatform(argc, argv);
    if (platform.isEmpty())
        return hasDisplay();
    return platform.startsWith("xcb") || platform.startsWith("wayland");
}

// Started where there is no desktop, the program says so in one line and ends with 1. Qt
// itself would end it with an abort, a core dump on many systems, after a message about its
// plug-ins that sends the user looking in the wrong place.
[[noreturn]] void noDesktop(const char* program, const QByteArray& why)
{
    std::fprintf(stderr, "%s: there is no desktop to show the window on (%s).\n", program,
                 why.constData());
    std::fflush(stderr);
    ::_exit(1);
}

// Why no desktop answered, by the display the platform plug-in looks for: X11's, Wayland's, or
// either when the user chose none.
QByteArray whyNoDesktop(const QByteArray& platform)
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

// While Qt's application is made, which connects to the display. Qt's messages are held back
// meanwhile and passed on afterwards as they came. Should Qt give up (a fatal message: its
// platform plug-in found no display to connect to), the program says in one line that there
// is no desktop and ends with 1; Qt's messages are left out when they only said that no display
// answered, and follow the line when something else went wrong, since they then say what.
class StartGuard {
public:
    StartGuard(const char* program, const QByteArray& platform)
    {
        Held& held = Messages();
        const std::lock_guard lock(held.mutex);
        held.program = program;
        held.platform = platform;
        held.holding = true;
        held.previous = qInstallMessageHandler(&StartGuard::Handle);
    }
    ~StartGuard()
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
    StartGuard(const StartGuard&) = delete;
    StartGuard& operator=(const StartGuard&) = delete;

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
        const char* program = "";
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
            noDesktop(held.program, whyNoDesktop(held.platform));
        std::fprintf(stderr, "%s: cannot show the window: Qt's platform plug-in did not start.\n%s",
                     held.program, said.toLocal8Bit().constData());
        std::fflush(stderr);
        ::_exit(1);
    }
};

// Qt's own texts, the colour chooser's, the error box's button and the edit boxes' context
// menus, in the user's language from Qt's translations. A language Qt has no translation for,
// or translations that are not installed, leave them in English, without a word. The folder
// looked in is Qt's own, or the one KELVARO_QT_TRANSLATIONS names when it is set.
// The direction Qt's texts read in, which their dialogs are laid out in.
Qt::LayoutDirection qtTextsDirection = Qt::LeftToRight;

void loadQtTranslations(QCoreApplication* qt)
{
    const QString folder = qEnvironmentVariableIsSet("KELVARO_QT_TRANSLATIONS")
                               ? qEnvironmentVariable("KELVARO_QT_TRANSLATIONS")
                               : QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(qt);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
    // Until it is set, the application's direction is the one the translation gives.
    qtTextsDirection = QGuiApplication::layoutDirection();
    // The window's controls have fixed places drawn from left to right, in any language; Qt
    // would turn the whole program round for a right-to-left translation.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace

TApplication::TApplication(int& argc, char** argv)
{
    Application = this;
    // Qt takes the first thread that asks for its thread data while no other has to be its
    // main thread, the one whose event loop the display's events wake. The set-up thread below
    // calls into Qt, so this thread asks first.
    QThread::currentThread();
    const QByteArray program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toLocal8Bit();
    const QByteArray platform = chosenPlatform(argc, argv);
    if (platform.isEmpty() && !hasDisplay())
        noDesktop(program.constData(), whyNoDesktop(platform));
    preferX11UnderWayland();
    // Two steps of Qt's start-up wait on things outside the window: fontconfig reads its
    // configuration and font caches once per process, the larger part of the first text the
    // window measures, and the first widget that changes connects to the session bus, which
    // without a bus in the environment means starting one and waiting for it. Begun here, both
    // run while Qt loads its platform plugin and connects to the display, and Qt finds them
    // done. Should Qt come to either first, fontconfig lets both finish and keeps one, and
    // Qt's bus connection waits for the one under way.
    const bool sessionBus = platformUsesSessionBus(argc, argv);
    FSetUp = std::jthread([sessionBus] {
        FcInit();
        if (sessionBus)
            QDBusConnection::sessionBus();
    });
    InstallFontSubstitutes();
    {
        const StartGuard guard(program.constData(), platform);
        FQt = std::make_unique<GuardedQApplication>(argc, argv);
    }
    loadQtTranslations(FQt.get());
    // The style Qt has just made for the desktop becomes the base of ours, which takes it over,
    // rather than being replaced by a second one made the same way.
    QApplication::setStyle(new HintStyle(QApplication::style()));
    // Menu bars stay in their windows, which lay out their client area below them. Said once
    // here, before any exists, Qt also skips asking the session bus for a global menu.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    // Qt's raster engine splits every fill taller than 96 rows, such as a scroll bar's
    // gradient, into pieces for its global thread pool and waits for them. For controls this
    // size handing the pieces over costs more than drawing them, and a pool as wide as the
    // machine keeps a thread per core waking for each; one pooled thread draws the same pixels.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    // The main form decides when the program ends; hiding a window while its frame is
    // re-created must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // The desktop entry and the program's name are the executable's.
    QGuiApplication::setDesktopFileName(QFileInfo(QString::fromLocal8Bit(argv[0])).baseName());
    // The icon in both its sizes, each read as what it is.
    QIcon icon;
    for (const char* file : {":/icons/program.png", ":/icons/program@2x.png"}) {
        const QImage image = LoadImageFile(QString::fromLatin1(file), "PNG");
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
    InstallTerminationSignals();
}

TApplication::~TApplication()
{
    // Before Qt goes: the set-up thread may still be calling into it.
    if (FSetUp.joinable())
        FSetUp.join();
    for (auto it = FForms.rbegin(); it != FForms.rend(); ++it) {
        delete it->form;
        it->forget();
    }
    FForms.clear();
    FQt.reset();
    if (Application == this)
        Application = nullptr;
}

void TApplication::SetTitle(const QString& title)
{
    if (title == FTitle)
        return;
    FTitle = title;
    // The title names the program on the desktop: its window class, its taskbar entry and its
    // windows' icon names. The window class is fixed when the first window is created.
    QCoreApplication::setApplicationName(title);
    for (const OwnedForm& owned : FForms)
        owned.form->setWindowIconText(title);
}

void TApplication::AddForm(TForm* form, std::function<void()> forget)
{
    FForms.push_back({form, std::move(forget)});
    if (!FMainForm)
        FMainForm = form;
}

int TApplication::Run()
{
    if (FMainForm)
        FMainForm->Show();
    static const bool exitHookInstalled = (::on_exit(onExitDuringLoop, nullptr) == 0);
    (void)exitHookInstalled;
    if (!FTerminated) {
        loopRunning = true;
        QApplication::exec();
        loopRunning = false;
    }
    for (auto it = FForms.rbegin(); it != FForms.rend(); ++it) {
        delete it->form;
        it->forget();
    }
    FForms.clear();
    FMainForm = nullptr;
    return 0;
}

void TApplication::Terminate()
{
    if (FTerminated)
        return;
    FTerminated = true;
    // Posted, so that events already queued are still delivered before the loop ends.
    QMetaObject::invokeMethod(
        FQt.get(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TApplication::ShowCurrentException()
{
    QString message = QStringLiteral("Unknown error");
    try {
        throw;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
    }
    if (Application)
        Application->ShowException(message);
}

void TApplication::ShowException(const QString& message)
{
    // One box at a time: errors raised while it is open (say, by a timer) are not queued up.
    if (FShowingError)
        return;
    FShowingError = true;
    QTimer::singleShot(0, FQt.get(), [this, message] {
        QMessageBox box(QMessageBox::Critical, FTitle, message, QMessageBox::Ok);
        box.setLayoutDirection(QtTextsDirection());
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
        FShowingError = false;
    });
}

Qt::LayoutDirection TApplication::QtTextsDirection()
{
    return qtTextsDirection;
}

QStyle* TApplication::NewStyleLike(const QStyle* style)
{
    if (!style)
        return nullptr;
    const auto* ours = dynamic_cast<const HintStyle*>(style);
    QStyle* made = QStyleFactory::create((ours ? ours->baseStyle() : style)->name());
    if (made && ours)
        return new HintStyle(made);
    return made;
}

void TApplication::Beep()
{
    if (OnBeep)
        OnBeep();
    QApplication::beep();
}

void TApplication::InstallTerminationSignals()
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, FQt.get());
    QObject::connect(notifier, &QSocketNotifier::activated, FQt.get(), [this] {
        char buffer[16];
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        Terminate();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    // A desktop session that ends asks the application to quit.
    QObject::connect(FQt.get(), &QGuiApplication::commitDataRequest, FQt.get(),
                     [this](QSessionManager&) { Terminate(); });
}
