/*
 * Decides when the text caret stops blinking, which controls a right click may focus, and whether
 * a screen reader gets a key before the window does. Events are judged by type and by
 * spontaneous(), which tells input from the window system apart from events the program sends
 * itself. A key takes the longest path: Holds copies it into a queue and asks the accessibility
 * registry over D-Bus without blocking, then Answered posts the copy to its receiver unless a
 * listener consumed it. The posted copy is not spontaneous, so Holds lets it pass the second time.
 */
#include "InputPolicy.h"

#include "Memo.h"

#include <QAccessible>
#include <QComboBox>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextEdit>
#include <QTimerEvent>

// Each call starts the wait afresh: with restMs 5000, calls at 0 s and 3 s let the caret rest at
// about 8 s, not 5 s.
void CaretRest::Wake(int restMs)
{
    // FFlashTime is only read when a rest begins, so it is written back only while resting; at
    // other times it could be out of date.
    if (FResting) {
        FResting = false;
        QGuiApplication::styleHints()->setCursorFlashTime(FFlashTime);
    }
    FTimer.start(restMs, Qt::CoarseTimer, this);
}

void CaretRest::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != FTimer.timerId())
        return QObject::timerEvent(event);
    // The timer would repeat; stopping it gives one rest for each Wake.
    FTimer.stop();
    QStyleHints* hints = QGuiApplication::styleHints();
    FFlashTime = hints->cursorFlashTime();
    // The caret does not blink anyway, so FResting stays false and the next Wake leaves the
    // setting alone.
    if (FFlashTime <= 0)
        return;
    FResting = true;
    // Every caret hears of this at once and stays shown until the time is given back.
    hints->setCursorFlashTime(0);
}

bool IsInteraction(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
        return event->spontaneous();
    // A focus change counts however it came about, including one made by the program.
    case QEvent::FocusIn:
        return true;
    default:
        return false;
    }
}

bool IsRightPress(const QObject* receiver, const QEvent* event)
{
    // The native window object receives the same press before the widget does; isWidgetType()
    // leaves that one out. The type test comes first because it makes the cast valid.
    return event->type() == QEvent::MouseButtonPress && event->spontaneous() &&
           receiver->isWidgetType() &&
           static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton;
}

bool TakesFocusOnRightClick(const QWidget* widget)
{
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
        qobject_cast<const QTextEdit*>(widget) ||
        dynamic_cast<const TMemo*>(TControl::From(widget)))
        return true;
    // A combo box has a field to type into only when it is editable; a plain drop-down list gives
    // false.
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo && combo->isEditable();
}

// Qt looks up the parent chain for a widget that accepts click focus, so clearing the pressed
// widget alone would hand the focus to an ancestor. The walk stops at a text control, which keeps
// its policy along with everything above it, and never touches the window itself.
KeepFocusOnRightPress::KeepFocusOnRightPress(QWidget* widget)
{
    // A text control's own scroll bars are no place to type into.
    bool onScrollBar = false;
    for (QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        // Stays true for the rest of the walk, so the text control that owns the scroll bar does
        // not end it and loses its click focus too.
        onScrollBar = onScrollBar || qobject_cast<QScrollBar*>(w);
        if (!onScrollBar && TakesFocusOnRightClick(w))
            break;
        const Qt::FocusPolicy policy = w->focusPolicy();
        // Only the click bit goes: StrongFocus, 0xb, becomes 0x9 and Tab still reaches the widget.
        // Widgets without that bit are not recorded, so the destructor leaves them alone.
        if (policy & Qt::ClickFocus) {
            FChanged.push_back({w, policy});
            w->setFocusPolicy(Qt::FocusPolicy(policy & ~Qt::ClickFocus));
        }
    }
}

KeepFocusOnRightPress::~KeepFocusOnRightPress()
{
    for (const auto& [widget, policy] : FChanged) {
        if (widget)
            widget->setFocusPolicy(policy);
    }
}

namespace {

// The registry's key event: press or release, the keysym, the keycode, the modifiers, a time,
// the key's name or text and whether that is text.
struct RegistryKeyEvent {
    uint type = 0;
    int id = 0;
    int hardwareCode = 0;
    int modifiers = 0;
    int timestamp = 0;
    QString text;
    bool isText = false;
};

// The order written is the wire format, D-Bus signature (uiiiisb). Swapping two of the four ints
// would keep the signature valid but change their meaning.
QDBusArgument& operator<<(QDBusArgument& argument, const RegistryKeyEvent& event)
{
    argument.beginStructure();
    argument << event.type << event.id << event.hardwareCode << event.modifiers << event.timestamp
             << event.text << event.isText;
    argument.endStructure();
    return argument;
}

// The names the registry's listeners know the keys by that Qt gives no text: the keypad's as
// such, as Orca tells its review keys from the ordinary ones by them.
QString RegistryKeyName(const QKeyEvent& key)
{
    const bool keypad = key.modifiers() & Qt::KeypadModifier;
    switch (key.key()) {
    case Qt::Key_Tab:
        return QStringLiteral("Tab");
    case Qt::Key_Backtab:
        return QStringLiteral("Backtab");
    case Qt::Key_Control:
        return QStringLiteral("Control_L");
    case Qt::Key_Left:
        return keypad ? QStringLiteral("KP_Left") : QStringLiteral("Left");
    case Qt::Key_Right:
        return keypad ? QStringLiteral("KP_Right") : QStringLiteral("Right");
    case Qt::Key_Up:
        return keypad ? QStringLiteral("KP_Up") : QStringLiteral("Up");
    case Qt::Key_Down:
        return keypad ? QStringLiteral("KP_Down") : QStringLiteral("Down");
    case Qt::Key_PageUp:
        return keypad ? QStringLiteral("KP_Page_Up") : QStringLiteral("Page_Up");
    case Qt::Key_PageDown:
        return keypad ? QStringLiteral("KP_Page_Down") : QStringLiteral("Page_Down");
    case Qt::Key_Home:
        return keypad ? QStringLiteral("KP_Home") : QStringLiteral("Home");
    case Qt::Key_End:
        return keypad ? QStringLiteral("KP_End") : QStringLiteral("End");
    case Qt::Key_Clear:
        return keypad ? QStringLiteral("KP_Begin") : QString();
    case Qt::Key_Enter:
    case Qt::Key_Return:
        return QStringLiteral("Return");
    case Qt::Key_Backspace:
        return QStringLiteral("BackSpace");
    case Qt::Key_Delete:
        return QStringLiteral("Delete");
    case Qt::Key_Escape:
        return QStringLiteral("Escape");
    case Qt::Key_Space:
        return QStringLiteral("space");
    case Qt::Key_CapsLock:
        return QStringLiteral("Caps_Lock");
    case Qt::Key_NumLock:
        return QStringLiteral("Num_Lock");
    case Qt::Key_Insert:
        return QStringLiteral("Insert");
    default:
        // A letter gives its own text; a key with neither name nor text, such as Shift, gives an
        // empty string, which Holds sends with isText false.
        return key.text();
    }
}

// The registry's modifier bits (shift, shift lock, control, alt, meta), each left out on the
// key that is the modifier itself.
int RegistryModifiers(const QKeyEvent& key)
{
    // Ctrl+Shift+A gives 4 + 1 = 5; pressing Shift itself while Control is held gives 4.
    constexpr int Shift = 1 << 0, ShiftLock = 1 << 1, Control = 1 << 2, Alt = 1 << 3, Meta = 1 << 4;
    constexpr quint32 X11LockMask = 1 << 1;
    const Qt::KeyboardModifiers held = key.modifiers();
    int bits = 0;
    if ((held & Qt::ShiftModifier) && key.key() != Qt::Key_Shift)
        bits |= Shift;
    // Qt's own modifier flags do not include Caps Lock, so it is read from the native state.
    if (key.nativeModifiers() & X11LockMask)
        bits |= ShiftLock;
    if ((held & Qt::ControlModifier) && key.key() != Qt::Key_Control)
        bits |= Control;
    if ((held & Qt::AltModifier) && key.key() != Qt::Key_Alt)
        bits |= Alt;
    if ((held & Qt::MetaModifier) && key.key() != Qt::Key_Meta)
        bits |= Meta;
    return bits;
}

} // namespace

ScreenReaderKeys::~ScreenReaderKeys() = default;

// True means the key has been taken over: the caller must not deliver it as well, or the receiver
// could get it twice. False leaves the event untouched for normal delivery.
bool ScreenReaderKeys::Holds(QObject* receiver, QEvent* event)
{
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) ||
        !event->spontaneous() || !QAccessible::isActive())
        return false;
    // The connection Qt's bridge made to the accessibility bus, found by its name.
    QDBusConnection bus(QStringLiteral("a11y"));
    // This constructor only looks up an existing connection; if there is none by that name, the
    // key goes straight to the window.
    if (!bus.isConnected())
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    RegistryKeyEvent offered;
    offered.type = event->type() == QEvent::KeyPress ? 0 : 1;
    offered.id = int(key->nativeVirtualKey());
    offered.hardwareCode = int(key->nativeScanCode());
    offered.modifiers = RegistryModifiers(*key);
    offered.timestamp = int(QDateTime::currentMSecsSinceEpoch());
    offered.text = RegistryKeyName(*key);
    // Named keys such as Left count as text here too, not just printable ones.
    offered.isText = !offered.text.isEmpty();
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.atspi.Registry"),
        QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller"),
        QStringLiteral("org.a11y.atspi.DeviceEventController"),
        QStringLiteral("NotifyListenersSync"));
    // Marshalling by hand into a QDBusArgument spares registering the struct as a D-Bus type.
    QDBusArgument argument;
    argument << offered;
    ask.setArguments({QVariant::fromValue(argument)});

    // Ties the reply to its entry in FHeld, as replies may come back out of order.
    const quint64 serial = FNext++;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, AnswerMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, serial](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<bool> reply = *call;
                call->deleteLater();
                // No answer in time, or none at all, leaves the key to the window.
                Answered(serial, reply.isValid() && reply.value());
            });
    // The original event does not outlive its delivery, so a copy waits in the queue. Adding it
    // after the call is in time, because the watcher reports from the event loop and not from
    // within asyncCall.
    FHeld.push_back(
        {serial, Held{receiver,
                      std::make_unique<QKeyEvent>(key->type(), key->key(), key->modifiers(),
                                                  key->nativeScanCode(), key->nativeVirtualKey(),
                                                  key->nativeModifiers(), key->text(),
                                                  key->isAutoRepeat(), key->count()),
                      false, false}});
    return true;
}

// Say keys 7 and 8 are held and 8 is answered first: it is marked, but 7 at the front stops the
// loop. When 7 is answered, both leave the queue, 7 before 8. A consumed key is dropped without
// being posted, yet still holds back later ones until its answer arrives.
void ScreenReaderKeys::Answered(quint64 serial, bool consumed)
{
    for (auto& [heldSerial, held] : FHeld) {
        if (heldSerial == serial) {
            held.answered = true;
            held.deliver = !consumed;
        }
    }
    // Keys reach the window in the order they were pressed: one answered early waits for
    // those before it.
    while (!FHeld.empty() && FHeld.front().second.answered) {
        // Moved out first, since pop_front destroys the entry.
        Held held = std::move(FHeld.front().second);
        FHeld.pop_front();
        // postEvent takes ownership of the event, hence release(); a key that is not posted is
        // freed with held.
        if (held.deliver && held.receiver)
            QCoreApplication::postEvent(held.receiver, held.event.release());
    }
}
