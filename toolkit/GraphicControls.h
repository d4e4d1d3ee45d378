#pragma once
// Controls that only draw: the bevel, the image and the paint box. They have no window of
// their own, take no focus and raise no events; a right click on them goes to the window.

#include "Controls.h"

#include <QPixmap>
#include <QWidget>
#include <vector>

enum TBevelShape { bsBox, bsFrame };
enum TBevelStyle { bsLowered, bsRaised };

// A one-pixel box: lowered, its top and left edges in the button shadow colour and its right
// and bottom edges in the button highlight colour; raised, the other way round. The inside is
// not painted.
class TBevel : public TWidget<QWidget> {
public:
    explicit TBevel(QWidget* parent);
    void SetStyle(TBevelStyle style);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBevelStyle FStyle = bsLowered;
};

// A picture drawn at its own size at the top-left corner; what it leaves uncovered shows the
// window behind it.
class TImage : public TWidget<QWidget> {
public:
    explicit TImage(QWidget* parent);
    void SetPicture(const QPixmap& picture);
    const QPixmap& Picture() const { return FPicture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap FPicture;
};

// A transparent drawing area with a canvas. Each repaint of the area sets the canvas's brush to
// the area's colour (the window's) and wipes what was drawn; drawing on the canvas shows at
// once until then. Repaints come from a change of the window's colour, from showing the window
// (a change of its frame shows it again), from Repaint(), and from the desktop exposing part
// of the window when another window or a menu moves off it: that repaints what it exposes of
// the area, though Qt by itself would only copy back its buffer there. A change of the
// window's size alone keeps the drawing, although Qt repaints the whole window for it.
class TPaintBox : public TWidget<QWidget> {
public:
    explicit TPaintBox(QWidget* parent);
    TCanvas* Canvas() { return &FCanvas; }
    TNotifyEvent OnPaint;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The colour the area shows: its own, or the window's it follows.
    TColor AreaColor() const;
    // Moves what was just drawn on the canvas into the ink the area shows.
    void TakeInk();
    TCanvas FCanvas;
    std::vector<TCanvas::Shape> FInk;
    bool FShowingInk = false;
    // Set by whatever repaints the area for good (a new colour, showing the window, the
    // desktop exposing it), so that the next paint wipes even if the window changed size.
    bool FWipeNext = true;
    // The window's size when the area was last painted, and when it was last exposed.
    QSize FPaintedWindowSize;
    QSize FExposedWindowSize;
};
