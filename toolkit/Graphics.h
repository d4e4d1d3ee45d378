#pragma once
// Colours, fonts and the drawing canvas.
//
// A TColor is either a system colour, which names a role of the desktop's colour scheme and is
// looked up each time it is drawn (so a palette change repaints it in the new scheme), or a
// fixed RGB value that never changes.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <functional>
#include <vector>

class TColor {
public:
    constexpr TColor() = default;
    static constexpr TColor Rgb(int r, int g, int b) { return TColor(Kind::Fixed, qRgb(r, g, b)); }
    static constexpr TColor FromQColor(QRgb rgb) { return TColor(Kind::Fixed, rgb | 0xff000000u); }
    static constexpr TColor System(QPalette::ColorRole role)
    {
        return TColor(Kind::System, QRgb(role));
    }

    bool IsSystem() const { return FKind == Kind::System; }
    // The colour as drawn now: system colours come from the given scheme.
    QColor Resolve(const QPalette& scheme) const;
    // The colour as drawn now, in the application's current scheme.
    QColor ToQColor() const;

    constexpr bool operator==(const TColor&) const = default;

private:
    enum class Kind { Fixed, System };
    constexpr TColor(Kind kind, QRgb value) : FKind(kind), FValue(value) {}
    Kind FKind = Kind::Fixed;
    QRgb FValue = 0xff000000u;
};

// The face of buttons and dialogs, which is also a window's default colour.
inline constexpr TColor clBtnFace = TColor::System(QPalette::Window);
inline constexpr TColor clBtnHighlight = TColor::System(QPalette::Light);
inline constexpr TColor clBtnShadow = TColor::System(QPalette::Dark);
inline constexpr TColor clWindow = TColor::System(QPalette::Base);
inline constexpr TColor clWindowText = TColor::System(QPalette::WindowText);
inline constexpr TColor clBlack = TColor::Rgb(0, 0, 0);
inline constexpr TColor clGreen = TColor::Rgb(0, 128, 0);
inline constexpr TColor clRed = TColor::Rgb(255, 0, 0);
inline constexpr TColor clWhite = TColor::Rgb(255, 255, 255);

// A font as a window definition names it: a family, a pixel height and a weight.
QFont MakeFont(const QString& family, int pixelHeight, bool bold = false, bool italic = false);

// Maps the font names windows are designed with onto fonts this desktop has.
void InstallFontSubstitutes();

// Reads a picture compiled into or shipped with the program, in the format it is known to have
// (say "PNG" or "BMP"). Nothing else is tried: no image plugin is loaded to be asked about it.
// A missing or damaged file gives a null image.
QImage LoadImageFile(const QString& fileName, const char* format);

// A palette in which every role is set explicitly, so nothing inherits from the parent widget.
QPalette ExplicitPalette(const QPalette& source);

enum class TPenStyle { Solid, Clear };
enum class TBrushStyle { Solid, Clear };

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = TPenStyle::Solid;
};

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = TBrushStyle::Solid;
};

class QPainter;

// A drawing surface with a pen and a brush that persist between drawings. A new canvas has a
// solid black pen one pixel wide and a solid white brush.
//
// Drawing is immediate: each call is shown at once. What was drawn is not remembered beyond the
// next repaint of the surface, which wipes it, as drawing straight onto a window does.
class TCanvas {
public:
    TPen& Pen() { return FPen; }
    TBrush& Brush() { return FBrush; }

    // An ellipse inside the rectangle (x1, y1)-(x2, y2), right and bottom edges excluded,
    // outlined with the pen and filled with the brush.
    void Ellipse(int x1, int y1, int x2, int y2);

    // For the control that owns the canvas.
    struct Shape {
        QRect bounds;
        TPen pen;
        TBrush brush;
    };
    std::function<void(const QRect&)> OnDraw; // shows newly drawn ink at once
    const std::vector<Shape>& Ink() const { return FInk; }
    void WipeInk() { FInk.clear(); }
    static void Paint(QPainter& painter, const Shape& shape);

private:
    TPen FPen;
    TBrush FBrush;
    std::vector<Shape> FInk;
};
