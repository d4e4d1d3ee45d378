#include "FormFrame.h"

#include "DesktopX11.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>

Q_LOGGING_CATEGORY(lcFrame, "kelvaro.frame")

namespace {

// How long the window manager is given to let go of a hidden window's old frame. It takes a few
// milliseconds; past this, the window is shown all the same.
constexpr int ReleaseMs = 200;
// How long it is given to say what frame it will make; one that does not answer at all leaves
// the frame to be fitted once it is on screen.
constexpr int AnswerMs = 200;
// How long a frame shown on a desktop that publishes no extents is fitted; a desktop that has
// published them gets a few of these to take the window's place and size.
constexpr int SettleMs = 1000;
constexpr int SettleTries = 5;
// How soon a place the window manager has not taken yet is asked for again.
constexpr int RetryMs = 50;
// How long a state the window was asked to leave is watched for after a new frame is shown: a
// window manager that gives it back does so as it frames the window.
constexpr int LeftStateWatchMs = 5000;

} // namespace

TFormFrame::TFormFrame(QWidget* window, std::function<QSize()> contents)
    : QObject(window), FWindow(window), FContents(std::move(contents))
{
    window->installEventFilter(this);
    WatchX11Window(window, [this](X11Heard what) { Heard(what == X11Heard::Reparented); });
}

void TFormFrame::Heard(bool reparented)
{
    if (FPhase == TPhase::Releasing && reparented) {
        Continue();
        return;
    }
    if (reparented)
        return;
    if (FPhase == TPhase::Asking) {
        Continue();
        return;
    }
    // Extents heard of before the frame is on screen may be the window manager's answer to the
    // question asked before it was shown: the frame's own are read once it is exposed.
    if (FExposed && ReadPublished())
        Update();
}

bool TFormFrame::ReadPublished()
{
    const auto published = X11FrameExtents(FWindow);
    if (published)
        FPublished = FKnown = *published;
    return published.has_value();
}

std::optional<QMargins>& TFormFrame::Learned()
{
    return FLearned[FShape.tool][FShape.fixed];
}

QMargins TFormFrame::DeviceExtents() const
{
    // Some window managers leave the old extents in place when a window loses its frame.
    if (FShape.frameless)
        return {};
    // Until a new frame's extents are published, the last frame's stand in for them.
    if (IsX11Desktop())
        return FPublished.value_or(FKnown);
    const QWindow* handle = FWindow->windowHandle();
    const QMargins margins = handle ? handle->frameMargins() : QMargins();
    const qreal ratio = FWindow->devicePixelRatioF();
    return QMargins(qRound(margins.left() * ratio), qRound(margins.top() * ratio),
                    qRound(margins.right() * ratio), qRound(margins.bottom() * ratio));
}

QMargins TFormFrame::Extents() const
{
    if (FShape.frameless)
        return {};
    if (IsX11Desktop()) {
        const QMargins device = DeviceExtents();
        const qreal ratio = FWindow->devicePixelRatioF();
        return QMargins(qRound(device.left() / ratio), qRound(device.top() / ratio),
                        qRound(device.right() / ratio), qRound(device.bottom() / ratio));
    }
    const QWindow* handle = FWindow->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

QPoint TFormFrame::ScreenPlace() const
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QPoint origin = primary ? primary->geometry().topLeft() : QPoint();
    if (FDeviceAt)
        return *FDeviceAt - origin;
    return ToDevicePixels(FWindow, FOuter).topLeft() - origin;
}

std::optional<QPoint> TFormFrame::ServerDeviceAt() const
{
    const auto client = X11ClientGeometry(FWindow);
    if (!client)
        return std::nullopt;
    const QMargins extents = DeviceExtents();
    return client->topLeft() - QPoint(extents.left(), extents.top());
}

QRect TFormFrame::DeviceClient(const QRect& outer) const
{
    const QMargins extents = DeviceExtents();
    const QSize size = ToDevicePixels(FWindow, outer.marginsRemoved(Extents())).size();
    QPoint at = FDeviceAt.value_or(ToDevicePixels(FWindow, outer).topLeft());
    // The program's own place moves just far enough for the frame to lie whole in reach; a
    // frame that had to be made smaller than the design starts at the work area's corner.
    if (FGrow && FReach) {
        const QSize whole = size.grownBy(extents);
        const QSize designed =
            ToDevicePixels(FWindow, QRect(QPoint(), GrownOuter().shrunkBy(Extents())))
                .size()
                .grownBy(extents);
        at.setX(designed.width() > FReach->width()
                    ? FReach->left()
                    : qMax(FReach->left(), qMin(at.x(), FReach->right() + 1 - whole.width())));
        at.setY(designed.height() > FReach->height()
                    ? FReach->top()
                    : qMax(FReach->top(), qMin(at.y(), FReach->bottom() + 1 - whole.height())));
    }
    return QRect(at + QPoint(extents.left(), extents.top()), size);
}

std::optional<QRect> TFormFrame::WorkArea() const
{
    // The work area is the desktop's, over every monitor: the window's monitor bounds it.
    // Without a window manager that publishes one, the monitor is the work area.
    const QScreen* screen = FWindow->screen();
    const auto area = X11WorkArea();
    if (!screen)
        return area;
    const QRect monitor(screen->geometry().topLeft(),
                        (QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize());
    const QRect reach = area ? *area & monitor : monitor;
    return reach.isEmpty() ? monitor : reach;
}

bool TFormFrame::Normal() const
{
    return FWindow->isVisible() &&
           !(FWindow->windowState() &
             (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

QRect TFormFrame::CurrentOuter() const
{
    return FWindow->geometry().marginsAdded(Extents());
}

QSize TFormFrame::GrownOuter() const
{
    if (FGrow && FContents)
        return FOuter.size().expandedTo(FContents().grownBy(Extents()));
    return FOuter.size();
}

QRect TFormFrame::FittedOuter() const
{
    QRect outer(FOuter.topLeft(), GrownOuter());
    if (FGrow && FReach) {
        // A frame larger than the work area is made as large as it, no larger: its inside gets
        // as many pixels of the design as fill the device pixels left, and scrolls the rest.
        const QMargins device = DeviceExtents();
        const QMargins extents = Extents();
        const qreal ratio = FWindow->devicePixelRatioF();
        const int width = int((FReach->width() - device.left() - device.right()) / ratio) +
                          extents.left() + extents.right();
        const int height = int((FReach->height() - device.top() - device.bottom()) / ratio) +
                           extents.top() + extents.bottom();
        outer.setSize(outer.size().boundedTo(QSize(width, height)));
    }
    return outer;
}

void TFormFrame::SetOuter(const QRect& outer)
{
    // The place is counted in screen pixels from the primary monitor's corner, as the desktop
    // counts it, whatever the scale; the size in pixels of the design.
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        if (FWindow->screen() != primary)
            FWindow->setScreen(primary);
        const QPoint at = primary->geometry().topLeft() + outer.topLeft();
        FOuter = QRect(FromDevicePixels(FWindow, QRect(at, QSize())).topLeft(), outer.size());
        FDeviceAt = at;
    } else {
        FOuter = outer;
    }
    FGrow = true;
    if (!Waiting())
        FPhase = TPhase::Fitting;
    Place(FOuter);
    Update();
}

void TFormFrame::SetClientSize(const QSize& size)
{
    FOuter.setSize(size.grownBy(Extents()));
    FGrow = false;
    if (!Waiting())
        FPhase = TPhase::Following;
    FSettleTimer.stop();
    FWindow->resize(size);
}

void TFormFrame::Renewing()
{
    if (FPhase == TPhase::Following && Normal()) {
        FOuter = CurrentOuter();
        if (const auto at = ServerDeviceAt())
            FDeviceAt = at;
    }
}

void TFormFrame::Renewed(const TFrameShape& shape)
{
    FShape = shape;
    if (!Waiting())
        FPhase = TPhase::Fitting;
    FPublished.reset();
    FExposed = false;
    Unfix();
    // Until the new frame shows its extents, the old ones stand in for them.
    Place(FOuter);
}

void TFormFrame::Show(Qt::WindowStates state, Qt::WindowStates left, std::function<void()> show)
{
    // A show that replaces one still waiting keeps what that one was to leave.
    FShowLeft = (Waiting() ? FShowLeft : Qt::WindowStates()) | left;
    FAnswer.reset();
    FShowState = state;
    FShow = std::move(show);
    // The program's own bounds are kept in reach of the work area as it is now.
    FReach = FGrow && IsX11Desktop() ? WorkArea() : std::nullopt;
    FWaitTimer.stop();
    // Bounds the desktop decides are not waited for.
    if (FPhase == TPhase::Following) {
        Map();
        return;
    }
    // A window manager still letting go of the old frame would place the window for that
    // one, or drop the request, and would frame the window again with what it remembers of
    // the old frame (metacity then withholds minimise from a frame after a tool frame).
    FPhase = TPhase::Releasing;
    Continue();
}

void TFormFrame::Continue()
{
    if (FPhase == TPhase::Releasing) {
        if (X11Released(FWindow))
            Ask();
        else if (!FWaitTimer.isActive())
            FWaitTimer.start(ReleaseMs, this);
        return;
    }
    if (FPhase == TPhase::Asking) {
        if (const auto promised = X11FrameExtents(FWindow)) {
            // The answer is for an ordinary frame: a tool frame's is corrected by what the
            // answer for the last tool frame missed.
            FAnswer = *promised;
            FKnown = *promised + FAnswerError[FShape.tool];
            Map();
        }
    }
}

void TFormFrame::Ask()
{
    FWaitTimer.stop();
    // What a frame of this kind had before is the best guess: window managers answer the
    // question for an ordinary frame, whatever the window is.
    if (FShape.frameless) {
        Map();
    } else if (Learned()) {
        FKnown = *Learned();
        Map();
    } else if (RequestX11FrameExtents(FWindow)) {
        FPhase = TPhase::Asking;
        FWaitTimer.start(AnswerMs, this);
    } else {
        Map();
    }
}

void TFormFrame::Map()
{
    FWaitTimer.stop();
    if (FPhase != TPhase::Following) {
        FPhase = TPhase::Fitting;
        // A window manager may give the hidden window a state of its own while it answers the
        // question about its frame (openbox, maximising a window at start by a rule of the
        // user's). Placing a hidden window takes it out of that state; it is given back, so
        // that the window is shown in it and Qt knows.
        const Qt::WindowStates given =
            FWindow->windowState() & ~FShowState & (Qt::WindowMaximized | Qt::WindowFullScreen);
        Place(FittedOuter());
        if (given && !(FWindow->windowState() & given))
            FWindow->setWindowState(FWindow->windowState() | given);
    }
    if (const auto show = std::exchange(FShow, {}))
        show();
    Shown();
}

void TFormFrame::Shown()
{
    FAskedState = FShowState & (Qt::WindowMaximized | Qt::WindowFullScreen);
    FLeftState = FShowLeft & (Qt::WindowMaximized | Qt::WindowFullScreen);
    FShowState = FShowLeft = {};
    if (FLeftState)
        FLeftTimer.start(LeftStateWatchMs, this);
    if (QWindow* handle = FWindow->windowHandle()) {
        handle->installEventFilter(this);
        // Other platforms expose a window while it is being shown, before it can be heard of
        // here; on X11 a window just hidden may still count itself exposed.
        if (!IsX11Desktop())
            FExposed = handle->isExposed();
    }
    FPublished.reset();
    FSettleTries = 0;
    FSettleTimer.start(SettleMs, this);
    Update();
}

void TFormFrame::Unfix()
{
    if (FWindow->minimumSize() != QSize(0, 0))
        FWindow->setMinimumSize(0, 0);
    if (FWindow->maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX))
        FWindow->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

QRect TFormFrame::PlacedClient() const
{
    // While a frame is fitted, where the X server has the window: a window manager may refuse
    // a request, and Qt takes every request it made for done.
    if (FPhase == TPhase::Fitting && FExposed)
        if (const auto server = X11ClientGeometry(FWindow))
            return *server;
    return ToDevicePixels(FWindow, FWindow->geometry());
}

void TFormFrame::Place(const QRect& outer)
{
    const QMargins extents = Extents();
    const QRect client = outer.marginsRemoved(extents);
    // On X11 the window is placed in the server's pixels, where the place the program asked
    // for may lie between two of the design's.
    const QRect device = DeviceClient(outer);
    if (FExposed && IsX11Desktop()) {
        // On screen, the window is placed where the server does not have it yet, by us: Qt
        // would also place it through its own idea of where it stands. A fixed size is let go
        // while the window is given another, and follows once the window has it, so that the
        // window manager takes the new size and Qt asks for none of its own.
        if (FShape.fixed && FWindow->size() != client.size())
            Unfix();
        if (PlacedClient() != device)
            PlaceX11Window(FWindow, device, DeviceExtents());
        if (FShape.fixed && FWindow->size() == client.size())
            FWindow->setFixedSize(client.size());
        return;
    }
    if (FShape.fixed)
        FWindow->setFixedSize(client.size());
    else if (FWindow->size() != client.size())
        FWindow->resize(client.size());
    if (IsX11Desktop()) {
        // Off screen, the window is placed by its inside, for the extents known here: the
        // window manager keeps the inside where it is and builds the frame around it. The
        // widget is told as well, since Qt gives a hidden widget's own idea of its bounds to its
        // native window as it shows it; and so is the server, since the window manager may
        // have left the window elsewhere than Qt thinks when it let go of it.
        FWindow->setGeometry(QRect(FromDevicePixels(FWindow, device).topLeft(), client.size()));
        PlaceX11Window(FWindow, device, DeviceExtents());
        return;
    }
    // Elsewhere the platform places the window by its frame's corner, whatever frame it makes.
    if (QWindow* handle = FWindow->windowHandle();
        handle && FWindow->testAttribute(Qt::WA_WState_Created))
        handle->setFramePosition(outer.topLeft());
    else if (FWindow->geometry().topLeft() - QPoint(extents.left(), extents.top()) !=
             outer.topLeft())
        FWindow->move(outer.topLeft());
}

void TFormFrame::Update()
{
    if (Waiting() || LeaveAgain())
        return;
    if (FPhase == TPhase::Following) {
        if (Normal()) {
            FOuter = CurrentOuter();
            FDeviceAt = ServerDeviceAt();
        }
        return;
    }
    if (ShowStateAgain())
        return;
    Fit();
}

bool TFormFrame::LeaveAgain()
{
    // A window manager may remember a state the window was asked to leave, and give it to the
    // new frame a moment after showing it normal: then the window is asked once more.
    // Qt may not have heard of it yet, and then takes the window for unmaximised already.
    if (!FLeftState || !FExposed || !FWindow->isVisible())
        return false;
    const Qt::WindowStates left = FLeftState;
    if (FWindow->windowState() & left) {
        FLeftState = {};
        FLeftTimer.stop();
        FWindow->setWindowState(FWindow->windowState() & ~left);
        return true;
    }
    if ((left & Qt::WindowMaximized) && X11Maximised(FWindow)) {
        FLeftState = {};
        FLeftTimer.stop();
        RequestX11Unmaximised(FWindow);
        return true;
    }
    return false;
}

bool TFormFrame::ShowStateAgain()
{
    // A window manager forgets the state of a window it lets go of, and may get round to that
    // only after the new frame has asked for its state: then it is asked again, now that the
    // frame is on screen, at the bounds the window had.
    if (!FAskedState || !FExposed || !FWindow->isVisible())
        return false;
    if (FWindow->windowState() & FAskedState) {
        FAskedState = {};
        return false;
    }
    if (!Normal())
        return false;
    Place(FittedOuter());
    const Qt::WindowStates state = FAskedState;
    FAskedState = {};
    FWindow->setWindowState(state);
    return true;
}

void TFormFrame::Fit()
{
    // A maximised or minimised frame is the desktop's: it is fitted once it is back. A frame
    // still being made is fitted once it is on screen, as a window manager may not yet take a
    // new size while it frames the window.
    if (!Normal() || !FExposed)
        return;
    const QRect outer = FittedOuter();
    Place(outer);
    const bool extentsKnown = FShape.frameless || FPublished || !IsX11Desktop();
    // A fixed frame has settled once Qt too knows the window's size, which it would otherwise
    // ask for again from where it thinks the window stands.
    const QSize size = outer.marginsRemoved(Extents()).size();
    // On X11 the place is compared in the server's pixels, elsewhere in the design's.
    const bool placed = IsX11Desktop() ? PlacedClient() == DeviceClient(outer)
                                       : FWindow->geometry().marginsAdded(Extents()) == outer;
    if (extentsKnown && placed && (!FShape.fixed || FWindow->size() == size)) {
        Settled(outer);
    } else if (!FRetryTimer.isActive()) {
        // A window manager may drop a request while it is still framing the window, and then
        // says nothing; the window is asked again until it is where it belongs.
        FRetryTimer.start(RetryMs, this);
    }
}

void TFormFrame::Settled(const QRect& outer)
{
    const QSize size = outer.marginsRemoved(Extents()).size();
    if (FShape.fixed)
        FWindow->setFixedSize(size);
    TellQtX11Geometry(FWindow);
    FPhase = TPhase::Following;
    if (IsX11Desktop())
        FDeviceAt =
            DeviceClient(outer).topLeft() - QPoint(DeviceExtents().left(), DeviceExtents().top());
    FGrow = false;
    FReach.reset();
    FOuter = outer;
    FSettleTimer.stop();
    FRetryTimer.stop();
    if (!FShape.frameless && FPublished) {
        Learned() = *FPublished;
        if (FAnswer)
            FAnswerError[FShape.tool] = *FPublished - *FAnswer;
    }
    FAnswer.reset();
}

bool TFormFrame::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Expose:
        // The frame is on screen once its window is exposed after being shown; a window Qt has
        // just hidden may still count itself exposed until then.
        if (watched == FWindow->windowHandle() && !Waiting()) {
            FExposed = FWindow->windowHandle()->isExposed();
            if (FExposed && FPhase == TPhase::Fitting && !FPublished)
                ReadPublished();
            Update();
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        if (watched == FWindow)
            Update();
        break;
    case QEvent::WindowStateChange:
        if (watched == FWindow) {
            // A frame that comes back from the desktop's hands publishes its extents anew.
            if (FPhase == TPhase::Fitting && Normal()) {
                FPublished.reset();
                FSettleTimer.start(SettleMs, this);
            }
            Update();
        }
        break;
    default:
        break;
    }
    return false;
}

void TFormFrame::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    if (id == FWaitTimer.timerId()) {
        FWaitTimer.stop();
        if (FPhase == TPhase::Releasing) {
            qCDebug(lcFrame, "the window manager did not let go of the old frame within %d ms",
                    ReleaseMs);
            Ask();
        } else if (FPhase == TPhase::Asking) {
            qCDebug(lcFrame, "the window manager did not say within %d ms what frame it makes",
                    AnswerMs);
            Map();
        }
        return;
    }
    if (id == FRetryTimer.timerId()) {
        FRetryTimer.stop();
        if (FPhase == TPhase::Fitting)
            Update();
        return;
    }
    if (id == FLeftTimer.timerId()) {
        FLeftTimer.stop();
        if (FLeftState)
            qCDebug(lcFrame, "stopped watching for states left %d ms ago", LeftStateWatchMs);
        FLeftState = {};
        return;
    }
    if (id != FSettleTimer.timerId())
        return QObject::timerEvent(event);
    FSettleTimer.stop();
    // A desktop that has published the frame's extents is still at work on the frame.
    if (FPublished && ++FSettleTries < SettleTries && FPhase == TPhase::Fitting) {
        FSettleTimer.start(SettleMs, this);
        return;
    }
    // The desktop had its moment: what it shows now is its own, at one size where the frame
    // is fixed.
    FRetryTimer.stop();
    if (FPhase == TPhase::Fitting)
        qCDebug(lcFrame, "the frame did not settle within %d ms; it is left where it is",
                SettleMs * (FPublished ? SettleTries : 1));
    if (Normal()) {
        FPhase = TPhase::Following;
        if (FShape.fixed)
            FWindow->setFixedSize(FWindow->size());
    }
    Update();
}
