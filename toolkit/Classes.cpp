#include "Classes.h"

#include "Application.h"

void InvokeEvent(const TNotifyEvent& event, TObject* sender)
{
    if (!event)
        return;
    // A copy keeps the callable alive even if the handler replaces the event it runs from.
    const TNotifyEvent handler = event;
    TApplication::Guard([&] { handler(sender); });
}
