#pragma once
// Controls that only draw: the bevel, the image and the paint box. They have no window of
// their own, take no focus and raise no events; a right click on them goes to the window.

#include "Controls.h"

#include <QPixmap>
#include <QWidget>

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
// once until then.
class TPaintBox : public TWidget<QWidget> {
public:
    explicit TPaintBox(QWidget* parent);
    TCanvas* Canvas() { return &FCanvas; }
    TNotifyEvent OnPaint;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The colour the area shows: its own, or the window's it follows.
    TColor AreaColor() const;
    TCanvas FCanvas;
    bool FShowingInk = false;
};
