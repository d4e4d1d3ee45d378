#pragma once
// What the tests of the window's demonstration panels share: showing the window, watching
// handlers run, and reading what the screen shows.

#include "WindowFixture.h"

#include <QGuiApplication>
#include <QImage>
#include <QRadioButton>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWindow>

#include <functional>
#include <utility>

// Shows the window, which the suite's start created hidden, and waits until it is on the
// screen.
inline bool showWindow()
{
    Form1->Show();
    return QTest::qWaitForWindowExposed(Form1);
}

// Puts a recorder in front of the handler bound to `event`: each time the event is raised,
// `note` runs first (it sees the state the handler starts from), then the handler, then `after`.
inline void watch(TNotifyEvent& event, std::function<void()> note, std::function<void()> after = {})
{
    TNotifyEvent handler = event;
    event = [handler, note = std::move(note), after = std::move(after)](TObject* sender) {
        if (note)
            note();
        if (handler)
            handler(sender);
        if (after)
            after();
    };
}

// What the screen shows of `widget`, read from the window's surface rather than by painting the
// widget again (which would run its paint code once more).
inline QImage onScreen(const QWidget* widget)
{
    const QWidget* top = widget->window();
    const QPoint at = widget->mapTo(top, QPoint(0, 0));
    QScreen* screen = top->screen();
    if (!screen)
        return {};
    return screen->grabWindow(top->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The point inside a radio button that a user clicks: the middle of its circle.
inline QPoint circleOf(QRadioButton* radio)
{
    QStyleOptionButton option;
    option.initFrom(radio);
    option.text = radio->text();
    return radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio).center();
}

// Lets every posted event, the window's repaints included, be delivered.
inline void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
