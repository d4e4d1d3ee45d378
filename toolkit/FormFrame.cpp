#include "FormFrame.h"

#include "DesktopX11.h"

#include <QEvent>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>

namespace {

// How long a frame shown on a desktop that publishes no extents is fitted.
constexpr int SettleMs = 1000;

} // namespace

TFormFrame::TFormFrame(QWidget* window, std::function<QSize()> contents)
    : QObject(window), FWindow(window), FContents(std::move(contents))
{
    window->installEventFilter(this);
    WatchFrameExtents(window, [this] {
        FPublished = Extents();
        Update();
    });
}

QMargins TFormFrame::Extents() const
{
    // Some window managers leave the old extents in place when a window loses its frame.
    if (FFrameless)
        return {};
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

void TFormFrame::Renewed(bool frameless, bool fixed)
{
    FFrameless = frameless;
    FFixed = fixed;
    FState = TState::Fitting;
    FPublished.reset();
    FExposed = false;
    FWindow->setMinimumSize(0, 0);
    FWindow->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Until the new frame shows its extents, the old ones stand in for them.
    Place(FOuter, Extents());
}

void TFormFrame::Shown(Qt::WindowStates state)
{
    FShownState = state & (Qt::WindowMaximized | Qt::WindowFullScreen);
    if (QWindow* handle = FWindow->windowHandle())
        handle->installEventFilter(this);
    FPublished.reset();
    FDeadline.start(SettleMs, this);
    Update();
}

void TFormFrame::Place(const QRect& outer, const QMargins& extents)
{
    const QRect client = outer.marginsRemoved(extents);
    if (FFrameless && FExposed && IsX11Desktop()) {
        // Qt would place it by the extents the window manager may have left from its frame.
        if (FWindow->geometry() != client)
            PlaceFramelessX11Window(FWindow, client);
        if (FFixed && FWindow->size() == client.size())
            FWindow->setFixedSize(client.size());
        return;
    }
    if (FFixed)
        FWindow->setFixedSize(client.size());
    else if (FWindow->size() != client.size())
        FWindow->resize(client.size());
    // Qt moves a shown window by its frame's top-left corner.
    if (FWindow->geometry().topLeft() - QPoint(extents.left(), extents.top()) != outer.topLeft())
        FWindow->move(outer.topLeft());
}

void TFormFrame::Update()
{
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
    const bool extentsKnown = FPublished || !IsX11Desktop();
    if (extentsKnown && CurrentOuter() == outer) {
        FState = TState::Following;
        FGrow = false;
        FOuter = outer;
        FDeadline.stop();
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
    if (event->timerId() != FDeadline.timerId())
        return QObject::timerEvent(event);
    FDeadline.stop();
    // The desktop had its moment: what it shows now is its own.
    if (Normal())
        FState = TState::Following;
    Update();
}
