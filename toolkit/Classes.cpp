#include "Classes.h"

#include <QPointer>
#include <exception>

namespace {

TErrorSink errorSink;

} // namespace

void SetErrorSink(TErrorSink sink)
{
    errorSink = std::move(sink);
}

void ReportCurrentException()
{
    QString message = QStringLiteral("Unknown error");
    try {
        throw;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
    }
    if (errorSink)
        errorSink(message);
}

void InvokeEvent(const TNotifyEvent& event, TObject* sender)
{
    if (!event)
        return;
    // A copy keeps the callable alive even if the handler replaces the event it runs from.
    const TNotifyEvent handler = event;
    GuardEvent([&] { handler(sender); });
}

bool RaiseEvent(TObject* sender, QObject* qtSide, const TNotifyEvent& event)
{
    if (!event)
        return true;
    QPointer<QObject> alive(qtSide);
    InvokeEvent(event, sender);
    return !alive.isNull();
}
