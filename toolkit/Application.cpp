#include "Application.h"

#include "Controls.h"
#include "Forms.h"
#include "Graphics.h"
#include "TimeFormat.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

TApplication* Application = nullptr;

namespace {

// Qt's application, with every event delivered under the error catcher: an exception must
// never unwind through Qt's own frames.
class GuardedQApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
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

} // namespace

TApplication::TApplication(int& argc, char** argv)
{
    Application = this;
    preferX11UnderWayland();
    InstallFontSubstitutes();
    FQt = std::make_unique<GuardedQApplication>(argc, argv);
    QApplication::setStyle(new HintStyle);
    // The main form decides when the program ends; hiding a window while its frame is
    // re-created must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // The desktop entry and the program's name are the executable's.
    QGuiApplication::setDesktopFileName(QFileInfo(QString::fromLocal8Bit(argv[0])).baseName());
    QIcon icon(":/icons/program.png");
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
    InstallTerminationSignals();
}

TApplication::~TApplication()
{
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

void TApplication::Guard(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        if (Application)
            Application->ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        if (Application)
            Application->ShowException(QStringLiteral("Unknown error"));
    }
}

void TApplication::ShowException(const QString& message)
{
    // One box at a time: errors raised while it is open (say, by a timer) are not queued up.
    if (FShowingError)
        return;
    FShowingError = true;
    QTimer::singleShot(0, FQt.get(), [this, message] {
        QMessageBox box(QMessageBox::Critical, FTitle, message, QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
        FShowingError = false;
    });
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
