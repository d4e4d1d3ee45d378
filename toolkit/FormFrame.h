#pragma once
// Where a form's window stands on the desktop, and who decides it.
//
// The desktop decides. The window manager places, maximises, restores and minimises the window,
// and the user moves and resizes it: the frame follows and remembers the normal outer bounds the
// desktop gives it. The program decides only about a frame it made itself, when the window is
// first shown and when a new border style re-creates its native frame.
//
// Such a frame goes through these phases, each with its own timer:
//  - Releasing: the window is hidden, and the window manager lets go of the old frame;
//  - Asking: the window manager has been asked what frame it will make, before it makes it;
//  - Fitting: the window is shown, placed for that frame, and fitted to the outer bounds the
//    program wants until it has settled: the window is shown in its normal state, the desktop
//    has published the new frame's extents and the outer bounds hold; or, on a desktop that
//    publishes no extents, a second after the frame was shown;
//  - Following: the desktop's again.
// Beside them, the window's states are watched for a while after a new frame is shown: a window
// manager may give the new frame a state the old one was asked to leave, or drop the one the
// new frame was shown in.

#include <QBasicTimer>
#include <QMargins>
#include <QObject>
#include <QRect>

#include <functional>
#include <optional>

class QWidget;

// What a border style asks of the frame the desktop makes for it.
struct TFrameShape {
    bool frameless = false;
    // One size, which the user cannot change.
    bool fixed = false;
    // A tool window's frame, which window managers draw smaller.
    bool tool = false;
};

class TFormFrame : public QObject {
public:
    // `contents` gives the client size the window's contents need.
    TFormFrame(QWidget* window, std::function<QSize()> contents);

    // The outer bounds in the normal state, in Qt's coordinates: the ones being fitted, or else
    // the desktop's.
    QRect Outer() const { return FOuter; }
    // The program's own bounds: the place in screen pixels from the primary monitor's corner,
    // the size in pixels of the design. They are fitted at once and again when the window is
    // shown. Where the desktop's frame leaves less room than the contents need, the window is
    // made just large enough for them. Shown first, they are kept whole inside the work area
    // of the monitor: moved just far enough, or made as large as the work area and no larger.
    void SetOuter(const QRect& outer);
    // The program's own client size; the outer bounds follow it.
    void SetClientSize(const QSize& size);

    // A new native frame is about to be made: the outer bounds the window has now are kept.
    void Renewing();
    // The new frame is made, of the given shape; the window is hidden and is placed for it.
    void Renewed(const TFrameShape& shape);

    // Shows the window, whose native window is made, in the given state: once the desktop has
    // let go of an old frame and has said what the new one will be, the window is placed for
    // that frame and `show` is called to map it; then the frame is fitted until it settles.
    // `left` names the states the window had and was asked to leave. Off X11, or where the
    // desktop has nothing to wait for, `show` is called before this returns. A later call
    // before `show` was called replaces it.
    void Show(Qt::WindowStates state, Qt::WindowStates left, std::function<void()> show);
    // Whether a window being shown is waiting for the desktop, hidden until then.
    bool Waiting() const { return FPhase == TPhase::Releasing || FPhase == TPhase::Asking; }

    // The frame's extents, as far as they are known.
    QMargins Extents() const;
    // Where the frame's top-left corner stands in screen pixels, from the primary monitor's.
    QPoint ScreenPlace() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    enum class TPhase { Following, Releasing, Asking, Fitting };

    void Heard(bool reparented);
    void Continue();
    void Ask();
    void Map();
    void Shown();
    void Update();
    bool LeaveAgain();
    bool ShowStateAgain();
    void Fit();
    void Settled(const QRect& outer);
    void Place(const QRect& outer);
    QMargins DeviceExtents() const;
    QRect DeviceClient(const QRect& outer) const;
    std::optional<QPoint> ServerDeviceAt() const;
    std::optional<QRect> WorkArea() const;
    bool Normal() const;
    QSize GrownOuter() const;
    QRect FittedOuter() const;
    QRect CurrentOuter() const;
    QRect PlacedClient() const;
    void Unfix();
    bool ReadPublished();
    std::optional<QMargins>& Learned();

    QWidget* FWindow;
    std::function<QSize()> FContents;
    TPhase FPhase = TPhase::Following;
    QRect FOuter;
    // The program's own bounds grow to the contents when they are first fitted, and are kept
    // whole inside the work area (in device pixels) they are shown in.
    bool FGrow = false;
    std::optional<QRect> FReach;
    // Where the frame's top-left stands in device pixels: the program's own place, or on X11
    // the desktop's. Only X11 places the window by it.
    std::optional<QPoint> FDeviceAt;
    TFrameShape FShape;

    // Releasing and Asking: what to do once the desktop is ready, and how long it has.
    std::function<void()> FShow;
    Qt::WindowStates FShowState;
    Qt::WindowStates FShowLeft;
    QBasicTimer FWaitTimer;

    // Fitting.
    // The window has been exposed since the frame was made.
    bool FExposed = false;
    // The extents the desktop has published for the frame since it was shown, once it has.
    std::optional<QMargins> FPublished;
    QBasicTimer FSettleTimer;
    int FSettleTries = 0;
    QBasicTimer FRetryTimer;

    // The states watched after a new frame is shown: the one it was shown in, until the
    // desktop has shown it so; and the ones it was asked to leave, until the desktop has shown
    // that it left them or the watch ends.
    Qt::WindowStates FAskedState;
    Qt::WindowStates FLeftState;
    QBasicTimer FLeftTimer;

    // The extents the desktop published last, for this frame or the one before. On X11 these
    // and the learned ones are in the server's pixels.
    QMargins FKnown;
    // The extents of the last frame of each kind that settled, by [tool][fixed]: window
    // managers draw a tool frame's title bar smaller, and a fixed frame without resize handles.
    std::optional<QMargins> FLearned[2][2];
    // The window manager's answer for the frame being shown, when it was asked; and by tool or
    // not, how far the last answer was from the frame it made. GNOME's window managers answer
    // for an ordinary frame, whatever the window is.
    std::optional<QMargins> FAnswer;
    QMargins FAnswerError[2];
};
