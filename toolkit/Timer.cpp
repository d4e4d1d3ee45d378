#include "Timer.h"

#include <QTimerEvent>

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

void TTimer::Update()
{
    FTimer.stop();
    // Precise: each tick is due a whole interval after the one before. A coarse timer lets Qt
    // slide the ticks of a one-second timer by up to 5 % towards whole seconds, and a clock
    // started late in a second then jumps over one. The cost is at most one wakeup a second
    // that Qt could otherwise have shared with another timer.
    if (FEnabled && FInterval > 0 && FOnTimer)
        FTimer.start(FInterval, Qt::PreciseTimer, this);
}

void TTimer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != FTimer.timerId())
        return QObject::timerEvent(event);
    RaiseEvent(this, FOnTimer);
}
