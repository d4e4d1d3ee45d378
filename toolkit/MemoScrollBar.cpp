/*
 * Slider changes become a comparison between the stored look and the current one, with a repaint
 * only where they differ. While a Change is alive, the count it holds in the bar puts that
 * comparison off until the last one ends. Orientation, size and style changes store the new look
 * without comparing.
 */
#include "MemoScrollBar.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <utility>

TMemoScrollBar::Change::Change(QScrollBar* bar) : FBar(dynamic_cast<TMemoScrollBar*>(bar))
{
    if (FBar)
        ++FBar->FChanging;
}

TMemoScrollBar::Change::~Change()
{
    // The pointer is null for a bar of another class or one already destroyed. With nested holds,
    // only the step from 1 to 0 repaints.
    if (FBar && --FBar->FChanging == 0)
        FBar->Repaint();
}

void TMemoScrollBar::sliderChange(SliderChange change)
{
    if (change == SliderOrientationChange) {
        FLook = CurrentLook();
        QScrollBar::sliderChange(change);
    } else if (FChanging == 0) {
        // The base class is left out, as its handler would update the whole bar.
        Repaint();
    }
}

void TMemoScrollBar::resizeEvent(QResizeEvent* event)
{
    QScrollBar::resizeEvent(event);
    FLook = CurrentLook();
}

void TMemoScrollBar::changeEvent(QEvent* event)
{
    QScrollBar::changeEvent(event);
    if (event->type() == QEvent::StyleChange)
        FLook = CurrentLook();
}

TMemoScrollBar::Look TMemoScrollBar::CurrentLook() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        value() == minimum(), value() == maximum()};
}

void TMemoScrollBar::Repaint()
{
    const Look now = CurrentLook();
    if (now == FLook)
        return;
    const Look before = std::exchange(FLook, now);
    if (before.slider.isNull() || now.atMinimum != before.atMinimum ||
        now.atMaximum != before.atMaximum) {
        update();
        return;
    }
    // The style draws the thumb's outline a pixel beyond its rectangle.
    update(before.slider.united(now.slider).adjusted(-2, -2, 2, 2) & rect());
}
