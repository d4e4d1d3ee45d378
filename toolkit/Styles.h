#pragma once
// The styles the controls are drawn with: the application's own, over the desktop's, and the
// track bar's, which gives its thumb a length of its own.

#include <QRect>

#include <memory>

class QColor;
class QPainter;
class QStyle;

// Puts the application's style over the one Qt made for the desktop: hints half a second after
// the pointer rests, a click in a scroll bar's trough that pages, and the menu bar's arrow and
// the group box's frame read without loading every image plugin.
void UseApplicationStyle();

// A track bar's style: drawn as `around` is, the application's own adjustments included, with a
// thumb `length` pixels long and a click in the channel that pages towards the pointer.
std::unique_ptr<QStyle> NewThumbStyle(const QStyle* around, int length);

// Paints in whole device pixels while it lives. At 1.25 or 1.5 device pixels to the logical one,
// a line one logical pixel wide falls partly between rows of device pixels, and the painter
// drops it where it does. Here the painter's unit becomes Unit() whole device pixels (as many as
// one logical pixel holds), counted from the corner of the device pixels that `area` covers, and
// Area() is that area in the new unit with its top left at 0,0. Lines one unit wide along its
// edges are then whole rows and columns of device pixels at every scale. Where the painter
// already maps logical pixels onto whole device pixels, nothing changes.
class TDevicePixels {
public:
    TDevicePixels(QPainter& painter, const QRect& area);
    ~TDevicePixels();
    TDevicePixels(const TDevicePixels&) = delete;
    TDevicePixels& operator=(const TDevicePixels&) = delete;

    QRect Area() const { return FArea; }
    int Unit() const { return FUnit; }

private:
    QPainter& FPainter;
    QRect FArea;
    int FUnit = 1;
    bool FChanged = false;
};

// A box's four edges, one unit wide inside `r`: the top and left in `topLeft`, then the bottom
// and right in `bottomRight`, which take the corners they share with the others.
void DrawEdges(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight);
