#pragma once
// How the application answers the user's input beyond what Qt does: carets come to rest when
// nobody works, a right click gives the focus only to the controls that take text, and a key
// the screen reader takes for itself never reaches the window.

#include <QBasicTimer>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

class QEvent;
class QWidget;

// Under a screen reader every key is first offered to it, through the accessibility registry,
// and reaches the window only if the screen reader leaves it. Qt's own bridge does this too,
// but hands the key to the window once 100 ms pass without an answer; Orca answers only when
// it has done with its last command, and its flat review's first look at the window takes
// longer than that, so that review keys pressed in a row moved the list and changed the style
// as well. Keys here wait for the answer for up to AnswerMs, in the order they were pressed.
// Only the copies this gate delivers reach Qt's bridge, which lets them by as not the user's.
class ScreenReaderKeys : public QObject {
public:
    // A screen reader stuck for this long gets the keyboard back for the window.
    static constexpr int AnswerMs = 3000;

    ~ScreenReaderKeys() override;
    // Takes a key the user pressed or released to be offered to the screen reader first, and
    // answers whether it took it. Nothing is taken without a screen reader.
    bool Holds(QObject* receiver, QEvent* event);

private:
    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QKeyEvent> event;
        bool answered = false;
        bool deliver = false;
    };
    void Answered(quint64 serial, bool consumed);
    std::deque<std::pair<quint64, Held>> FHeld;
    quint64 FNext = 0;
};

// A caret that has blinked for a while with nobody typing or clicking comes to rest, shown, as
// GNOME's carets do: a window left open all day then wakes the program for its clocks alone.
// The next key, click, wheel turn or change of focus sets it blinking again. A desktop that
// asks for carets that never blink is left as it is.
class CaretRest : public QObject {
public:
    // The user did something: carets blink again, and rest after `restMs` with nothing done.
    void Wake(int restMs);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QBasicTimer FTimer;
    bool FResting = false;
    int FFlashTime = 0;
};

// Whether the event is the user at work: a key, a click, a wheel turn, a touch or a change of
// focus.
bool IsInteraction(const QEvent* event);

// Whether the event is a press of the right mouse button on a widget, from the user.
bool IsRightPress(const QObject* receiver, const QEvent* event);

// Whether a right click on the widget gives it the focus before the context menu opens. Only
// the controls that take text do; a right click anywhere else leaves the focus where it is.
bool TakesFocusOnRightClick(const QWidget* widget);

// Qt gives the focus to the widget under any mouse button. A right click only opens the
// context menu, and only the text controls take the focus first; so while one of these lives,
// around the delivery of a right press, the other widgets under the pointer do not take the
// focus from a click.
class KeepFocusOnRightPress {
public:
    explicit KeepFocusOnRightPress(QWidget* widget);
    ~KeepFocusOnRightPress();
    KeepFocusOnRightPress(const KeepFocusOnRightPress&) = delete;
    KeepFocusOnRightPress& operator=(const KeepFocusOnRightPress&) = delete;

private:
    std::vector<std::pair<QPointer<QWidget>, Qt::FocusPolicy>> FChanged;
};
