/*
 * Keeps the caret's blinking and the keyboard focus in step with user input. Wake restores a
 * stopped blink and restarts a countdown; when that runs out, timerEvent stops the blink for the
 * whole application. Separate predicates classify events and widgets, and the focus guard uses one
 * of them to withhold click focus for as long as it lives.
 */
#include "InputPolicy.h"

#include "Memo.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextEdit>
#include <QTimerEvent>

void CaretRest::Wake(int restMs)
{
    if (FResting) {
        FResting = false;
        QGuiApplication::styleHints()->setCursorFlashTime(FFlashTime);
    }
    // Starting a running timer restarts it, so each call postpones the rest.
    FTimer.start(restMs, Qt::CoarseTimer, this);
}

void CaretRest::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != FTimer.timerId())
        return QObject::timerEvent(event);
    FTimer.stop();
    QStyleHints* hints = QGuiApplication::styleHints();
    FFlashTime = hints->cursorFlashTime();
    // The caret does not blink anyway; FResting stays false, so Wake restores nothing.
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
        // Events the program itself sends are not spontaneous and do not count.
        return event->spontaneous();
    case QEvent::FocusIn:
        return true;
    default:
        return false;
    }
}

bool IsRightPress(const QObject* receiver, const QEvent* event)
{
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
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo && combo->isEditable();
}

KeepFocusOnRightPress::KeepFocusOnRightPress(QWidget* widget)
{
    // A text control's own scroll bars are no place to type into.
    bool onScrollBar = false;
    // Qt offers click focus to the parents in turn, so each one below the window must refuse it
    // too.
    for (QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        // Once set, this holds for all ancestors, so the text control owning the scroll bar is
        // stripped as well.
        onScrollBar = onScrollBar || qobject_cast<QScrollBar*>(w);
        if (!onScrollBar && TakesFocusOnRightClick(w))
            break;
        const Qt::FocusPolicy policy = w->focusPolicy();
        if (policy & Qt::ClickFocus) {
            FChanged.push_back({w, policy});
            // Only the click bit goes: StrongFocus, 11, becomes 9 and still accepts Tab.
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
