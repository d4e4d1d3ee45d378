#include "Timer.h"

#include <QDateTime>
#include <QTimerEvent>

namespace {

// A tick that would follow the one before by less than this lets that second go.
constexpr qint64 MinimumGapMs = 100;

qint64 WallClockNowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 FloorToSecond(qint64 ms)
{
    return ms - ((ms % 1000) + 1000) % 1000;
}

} // namespace

void TTimer::SetEnabled(bool enabled)
{
    if (enabled == FEnabled)
        return;
    FEnabled = enabled;
    Update();
}

void TTimer::SetInterval(int interval)
{
    if (interval == FInterval)
        return;
    FInterval = interval;
    Update();
}

void TTimer::SetOnTimer(TNotifyEvent handler)
{
    FOnTimer = std::move(handler);
    Update();
}

qint64 TTimer::WallClockTickDue(qint64 fromMs, int interval, bool first)
{
    if (first)
        return FloorToSecond(fromMs + interval + 500);
    return FloorToSecond(fromMs + interval - 1000 + MinimumGapMs) + 1000;
}

void TTimer::Update()
{
    FTimer.stop();
    if (!FEnabled || FInterval <= 0 || !FOnTimer)
        return;
    if (KeepsToWallClock()) {
        const qint64 now = WallClockNowMs();
        FDueMs = WallClockTickDue(now, FInterval, true);
        ArmForWallClock(now);
        return;
    }
    // Precise: each tick is due a whole interval after the one before. A coarse timer lets Qt
    // slide the ticks by up to 5 % towards whole seconds. The cost is at most one wakeup an
    // interval that Qt could otherwise have shared with another timer.
    FTimer.start(FInterval, Qt::PreciseTimer, this);
}

// Qt's timers run on the monotonic clock, which the wall clock may be slewed or set against,
// so the timer waits once for the time the wall clock has left to the due second, and is armed
// again at each tick.
void TTimer::ArmForWallClock(qint64 nowMs)
{
    const qint64 wait = qMax<qint64>(0, FDueMs - nowMs) + WallClockMarginMs;
    FTimer.start(int(qMin<qint64>(wait, FInterval + 1000)), Qt::PreciseTimer, this);
}

void TTimer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != FTimer.timerId())
        return QObject::timerEvent(event);
    if (!KeepsToWallClock()) {
        RaiseEvent(this, FOnTimer);
        return;
    }
    const qint64 now = WallClockNowMs();
    // Woken before the due second began, as a wall clock slewed slower than the monotonic one
    // or set back a little makes happen: wait the rest. A wall clock set back by more than an
    // interval is taken as it is, and ticks now.
    if (now < FDueMs && FDueMs - now <= FInterval) {
        ArmForWallClock(now);
        return;
    }
    FTimer.stop();
    // The handler may have disabled, re-armed or deleted the timer.
    if (!RaiseEvent(this, FOnTimer) || FTimer.isActive() || !FEnabled || !FOnTimer)
        return;
    const qint64 after = WallClockNowMs();
    FDueMs = WallClockTickDue(after, FInterval, false);
    ArmForWallClock(after);
}
