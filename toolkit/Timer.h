#pragma once
// A timer that raises OnTimer every Interval milliseconds while it is enabled and has a
// handler. The ticks keep the phase of the moment the timer was armed: a clock that ticks each
// second shows every second. Ticks are delivered by the event loop, also inside the loops of
// modal dialogs and menus; a tick that comes late is not made up for.

#include "Classes.h"

#include <QBasicTimer>
#include <QObject>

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

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void Update();
    QBasicTimer FTimer;
    bool FEnabled = true;
    int FInterval = 1000;
    TNotifyEvent FOnTimer;
};
