#pragma once
// A timer that raises OnTimer every Interval milliseconds while it is enabled and has a
// handler. Ticks are delivered by the event loop, also inside the loops of modal dialogs and
// menus; a tick that comes late is not made up for: a late timer yields one tick, never a burst.
//
// An interval of whole seconds keeps to the wall clock, as a desk clock does: each tick comes
// just after a second of the wall clock begins, so what OnTimer reads of the time is the
// second that has just begun, wherever in a second the timer was armed, and every second has
// one tick. The first tick comes at the start of the second nearest to one interval after the
// timer was armed. Each later one comes at the start of the second one interval on from the
// second of the tick before; a tick so late that the next such second would begin within a
// tenth of a second of it lets that second go, so that two ticks never come together. A wall
// clock set back or forward is followed from the next tick on. Other intervals keep the phase
// of the moment the timer was armed.

#include "Classes.h"

#include <QBasicTimer>
#include <QObject>
#include <QtGlobal>

class TTimer : public QObject, public TObject {
public:
    explicit TTimer(QObject* owner) : QObject(owner) {}

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    int Interval() const { return FInterval; }
    void SetInterval(int interval);

    // Binding the handler arms the timer.
    const TNotifyEvent& OnTimer() const { return FOnTimer; }
    void SetOnTimer(TNotifyEvent handler);

    // The wall-clock time (milliseconds since the epoch) at which a tick of a whole-second
    // interval is due: the first after arming at `fromMs`, or the next after a tick that ended
    // at `fromMs`. The timer itself waits a little longer, so that the second has surely begun.
    static qint64 WallClockTickDue(qint64 fromMs, int interval, bool first);
    static constexpr int WallClockMarginMs = 2;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void Update();
    bool KeepsToWallClock() const { return FInterval % 1000 == 0; }
    void ArmForWallClock(qint64 nowMs);
    QBasicTimer FTimer;
    bool FEnabled = true;
    int FInterval = 1000;
    qint64 FDueMs = 0; // whole-second intervals: when the coming tick is due
    TNotifyEvent FOnTimer;
};
