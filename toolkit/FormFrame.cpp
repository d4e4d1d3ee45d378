#include "FormFrame.h"

#include "DesktopX11.h"

#include <QEvent>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>

namespace {

// How long a frame shown on a desktop that publishes no extents is fitted; a desktop that has
// published them gets a few of these to take the window's place and size.
constexpr int SettleMs = 1000;
constexpr int SettleTries = 5;
// How soon a place the window manager has not taken yet is asked for again.
constexpr int RetryMs = 50;

} // namespace

TFormFrame::TFormFrame(QWidget* window, std::function<QSize()> contents)
    : QObject(window), FWindow(window), FContents(std::move(contents))
{
    window->installEventFilter(this);
    // Extents heard of before the frame is on screen may be the window manager's answer to the
    // question asked before it was shown: the frame's own are read once it is exposed.
    WatchFrameExtents(window, [this] {
        if (FExposed && ReadPublished())
            Update();
    });
}

bool TFormFrame::ReadPublished()
{
    const auto published = X11FrameExtents(FWindow);
    if (published)
        FPublished = FKnown = *published;
    return published.has_value();
}

QMargins TFormFrame::Extents() const
{
    // Some window managers leave the old extents in place when a window loses its frame.
    if (FFrameless)
        return {};
    // Until a new frame's extents are published, the last frame's stand in for them.
    if (IsX11Desktop())
        return FPublished.value_or(FKnown);
    const QWindow* handle = FWindow->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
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

QRect TFormFrame::FittedOuter() const
{
    QRect outer = FOuter;
    if (FGrow && FContents)
        outer.setSize(outer.size().expandedTo(FContents().grownBy(Extents())));
    return outer;
}

void TFormFrame::SetOuter(const QRect& outer)
{
    FOuter = outer;
    FGrow = true;
    FState = TState::Fitting;
    Place(outer, Extents());
    Update();
}

void TFormFrame::SetClientSize(const QSize& size)
{
    FOuter.setSize(size.grownBy(Extents()));
    FGrow = false;
    FState = TState::Following;
    FDeadline.stop();
    FWindow->resize(size);
}

void TFormFrame::Renewing()
{
    if (FState == TState::Following && Normal())
        FOuter = CurrentOuter();
}

void TFormFrame::Renewed(const TFrameShape& shape)
{
    FFrameless = shape.frameless;
    FFixed = shape.fixed;
    FTool = shape.tool;
    FState = TState::Fitting;
    FPublished.reset();
    FExposed = false;
    Unfix();
    // Until the new frame shows its extents, the old ones stand in for them.
    Place(FOuter, Extents());
}

void TFormFrame::Framing()
{
    if (FState != TState::Fitting)
        return;
    // A window manager still letting go of the old frame would place the window for that
    // one, or drop the request, and would frame the window again with what it remembers of
    // the old frame (metacity then withholds minimise from a frame after a tool frame).
    AwaitX11Released(FWindow);
    // What a frame of this kind had before is the best guess: window managers answer the
    // question for an ordinary frame, whatever the window is.
    if (!FFrameless) {
        if (FLearned[FTool])
            FKnown = *FLearned[FTool];
        else if (const auto promised = RequestX11FrameExtents(FWindow))
            FKnown = *promised;
    }
    Place(FittedOuter(), Extents());
}

void TFormFrame::Shown(Qt::WindowStates state, Qt::WindowStates left)
{
    FShownState = state & (Qt::WindowMaximized | Qt::WindowFullScreen);
    FLeftState = left & (Qt::WindowMaximized | Qt::WindowFullScreen);
    FLeftUntil.setRemainingTime(SettleMs * SettleTries);
    if (QWindow* handle = FWindow->windowHandle()) {
        handle->installEventFilter(this);
        // Other platforms expose a window while it is being shown, before it can be heard of
        // here; on X11 a window just hidden may still count itself exposed.
        if (!IsX11Desktop())
            FExposed = handle->isExposed();
    }
    FPublished.reset();
    FTries = 0;
    FDeadline.start(SettleMs, this);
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
    if (FState == TState::Fitting && FExposed)
        return X11ClientGeometry(FWindow).value_or(FWindow->geometry());
    return FWindow->geometry();
}

void TFormFrame::Place(const QRect& outer, const QMargins& extents)
{
    const QRect client = outer.marginsRemoved(extents);
    if (FExposed && IsX11Desktop()) {
        // On screen, the window is placed where the server does not have it yet, by us: Qt
        // would also place it through its own idea of where it stands. A fixed size is let go
        // while the window is given another, and follows once the window has it, so that the
        // window manager takes the new size and Qt asks for none of its own.
        if (FFixed && FWindow->size() != client.size())
            Unfix();
        if (PlacedClient() != client)
            PlaceX11Window(FWindow, client, extents);
        if (FFixed && FWindow->size() == client.size())
            FWindow->setFixedSize(client.size());
        return;
    }
    if (FFixed)
        FWindow->setFixedSize(client.size());
    else if (FWindow->size() != client.size())
        FWindow->resize(client.size());
    if (IsX11Desktop()) {
        // Off screen, the window is placed by its inside, for the extents known here: the
        // window manager keeps the inside where it is and builds the frame around it. The
        // widget is told as well, since Qt gives a hidden widget's own idea of its bounds to its
        // native window as it shows it; and so is the server, since the window manager may
        // have left the window elsewhere than Qt thinks when it let go of it.
        FWindow->setGeometry(client);
        PlaceX11Window(FWindow, client, extents);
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
    // A window manager may remember a state the window was asked to leave, and give it to the
    // new frame a moment after showing it normal: then the window is asked once more.
    // Qt may not have heard of it yet, and then takes the window for unmaximised already.
    if (FLeftState && !FLeftUntil.hasExpired() && FExposed && FWindow->isVisible()) {
        const Qt::WindowStates left = FLeftState;
        if (FWindow->windowState() & left) {
            FLeftState = {};
            FWindow->setWindowState(FWindow->windowState() & ~left);
            return;
        }
        if ((left & Qt::WindowMaximized) && X11Maximised(FWindow)) {
            FLeftState = {};
            RequestX11Unmaximised(FWindow);
            return;
        }
    }
    if (FState == TState::Following) {
        if (Normal())
            FOuter = CurrentOuter();
        return;
    }
    // A window manager forgets the state of a window it lets go of, and may get round to that
    // only after the new frame has asked for its state: then it is asked again, now that the
    // frame is on screen, at the bounds the window had.
    if (FShownState && FExposed && FWindow->isVisible()) {
        if (FWindow->windowState() & FShownState) {
            FShownState = {};
        } else if (Normal()) {
            Place(FittedOuter(), Extents());
            const Qt::WindowStates state = FShownState;
            FShownState = {};
            FWindow->setWindowState(state);
            return;
        }
    }
    // A maximised or minimised frame is the desktop's: it is fitted once it is back. A frame
    // still being made is fitted once it is on screen, as a window manager may not yet take a
    // new size while it frames the window.
    if (!Normal() || !FExposed)
        return;
    const QRect outer = FittedOuter();
    const QMargins extents = Extents();
    Place(outer, extents);
    const bool extentsKnown = FFrameless || FPublished || !IsX11Desktop();
    // A fixed frame has settled once Qt too knows the window's size, which it would otherwise
    // ask for again from where it thinks the window stands.
    const QSize size = outer.marginsRemoved(extents).size();
    if (extentsKnown && PlacedClient().marginsAdded(extents) == outer &&
        (!FFixed || FWindow->size() == size)) {
        if (FFixed)
            FWindow->setFixedSize(size);
        TellQtX11Geometry(FWindow);
        FState = TState::Following;
        FGrow = false;
        FOuter = outer;
        FDeadline.stop();
        FRetry.stop();
        if (!FFrameless && FPublished)
            FLearned[FTool] = *FPublished;
    } else if (!FRetry.isActive()) {
        // A window manager may drop a request while it is still framing the window, and then
        // says nothing; the window is asked again until it is where it belongs.
        FRetry.start(RetryMs, this);
    }
}

bool TFormFrame::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Expose:
        // The frame is on screen once its window is exposed after being shown; a window Qt has
        // just hidden may still count itself exposed until then.
        if (watched == FWindow->windowHandle()) {
            FExposed = FWindow->windowHandle()->isExposed();
            if (FExposed && FState == TState::Fitting && !FPublished)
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
            if (FState == TState::Fitting && Normal()) {
                FPublished.reset();
                FDeadline.start(SettleMs, this);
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
    if (event->timerId() == FRetry.timerId()) {
        FRetry.stop();
        if (FState == TState::Fitting)
            Update();
        return;
    }
    if (event->timerId() != FDeadline.timerId())
        return QObject::timerEvent(event);
    FDeadline.stop();
    // A desktop that has published the frame's extents is still at work on the frame.
    if (FPublished && ++FTries < SettleTries && FState == TState::Fitting) {
        FDeadline.start(SettleMs, this);
        return;
    }
    // The desktop had its moment: what it shows now is its own, at one size where the frame
    // is fixed.
    FRetry.stop();
    if (Normal()) {
        FState = TState::Following;
        if (FFixed)
            FWindow->setFixedSize(FWindow->size());
    }
    Update();
}
