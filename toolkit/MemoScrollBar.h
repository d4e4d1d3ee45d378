#pragma once
// The memo's scroll bar. Each new line changes its range, yet once the thumb is at its smallest
// and held at the bottom nothing it shows changes; it repaints only when it would look different,
// and only where: a thumb that moves or shrinks leaves the arrows and the rest of the groove.
// Adding a line changes the range and then the position, so the bar compares how it looks
// before and after the whole change, not after each step.

#include <QPointer>
#include <QScrollBar>

class TMemoScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

    // Holds the bar's repaint while the lines change, then repaints what the change altered.
    class Change {
    public:
        explicit Change(QScrollBar* bar);
        ~Change();
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;

    private:
        QPointer<TMemoScrollBar> FBar;
    };

protected:
    void sliderChange(SliderChange change) override;
    // A new size or style repaints the whole bar; later changes compare with what that shows.
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Look {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };
    Look CurrentLook() const;
    void Repaint();

    Look FLook;
    int FChanging = 0;
};
