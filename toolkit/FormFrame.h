#pragma once
// Where a form's window stands on the desktop, and who decides it.
//
// The desktop decides. The window manager places, maximises, restores and minimises the window,
// and the user moves and resizes it: the frame follows and remembers the normal outer bounds the
// desktop gives it. The program decides only about a frame it made itself, when the window is
// first shown and when a new border style re-creates its native frame. That frame is fitted to
// the outer bounds the program wants until it has settled: the window is shown in its normal
// state, the desktop has published the new frame's extents and the outer bounds hold; or, on a
// desktop that publishes no extents, a second after the frame was shown.

#include <QBasicTimer>
#include <QDeadlineTimer>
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

    // The outer bounds in the normal state: the ones being fitted, or else the desktop's.
    QRect Outer() const { return FOuter; }
    // The program's own bounds, fitted at once and again when the window is shown. Where the
    // desktop's frame leaves less room than the contents need, the window is made just large
    // enough for them.
    void SetOuter(const QRect& outer);
    // The program's own client size; the outer bounds follow it.
    void SetClientSize(const QSize& size);

    // A new native frame is about to be made: the outer bounds the window has now are kept.
    void Renewing();
    // The new frame is made, of the given shape; the window is hidden and is placed for it.
    void Renewed(const TFrameShape& shape);
    // The window's native window is made and about to be shown: it is placed for the frame
    // the desktop says it will get, where the desktop can say so before the window is shown.
    void Framing();
    // The window has been asked to show, in the given state: its frame is fitted until it
    // settles.
    // `left` names the states the window had and was asked to leave.
    void Shown(Qt::WindowStates state = Qt::WindowNoState, Qt::WindowStates left = {});

    // The frame's extents, as far as they are known.
    QMargins Extents() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    enum class TState { Following, Fitting };
    void Update();
    void Fit();
    void Place(const QRect& outer, const QMargins& extents);
    bool Normal() const;
    QRect FittedOuter() const;
    QRect CurrentOuter() const;
    QRect PlacedClient() const;
    void Unfix();
    bool ReadPublished();

    QWidget* FWindow;
    std::function<QSize()> FContents;
    TState FState = TState::Following;
    QRect FOuter;
    // The program's own bounds grow to the contents when they are first fitted.
    bool FGrow = false;
    bool FFrameless = false;
    bool FFixed = false;
    bool FTool = false;
    // The window has been exposed since the frame was made.
    bool FExposed = false;
    // The state a new frame was shown in, until the desktop has shown it so.
    Qt::WindowStates FShownState;
    // The states it was asked to leave, until the desktop has shown that it left them.
    Qt::WindowStates FLeftState;
    QDeadlineTimer FLeftUntil;
    // The extents the desktop has published for the frame since it was shown, once it has.
    std::optional<QMargins> FPublished;
    // The extents it published last, for this frame or the one before.
    QMargins FKnown;
    // The extents of the last ordinary and tool frame that settled.
    std::optional<QMargins> FLearned[2];
    QBasicTimer FDeadline;
    int FTries = 0;
    QBasicTimer FRetry;
};
