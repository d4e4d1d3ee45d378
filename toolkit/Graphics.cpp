#include "Graphics.h"

#include <QApplication>
#include <QImageReader>
#include <QPainter>

QColor TColor::Resolve(const QPalette& scheme) const
{
    if (FKind == Kind::System)
        return scheme.color(QPalette::Active, QPalette::ColorRole(FValue));
    return QColor::fromRgb(FValue);
}

QColor TColor::ToQColor() const
{
    return Resolve(QApplication::palette());
}

QFont MakeFont(const QString& family, int pixelHeight, bool bold, bool italic)
{
    // Asking for the face that stands in for a design name straight away spares the font
    // database a lookup of a name this desktop does not have.
    const QStringList substitutes = QFont::substitutes(family);
    QFont font(substitutes.isEmpty() ? family : substitutes.first());
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

void InstallFontSubstitutes()
{
    // The classic dialog face was a bitmap font 13 pixels high at 11 pixels; DejaVu Sans
    // Condensed has that height and nearly its widths, so windows need no rescaling. Liberation
    // Serif shares the widths of Times New Roman. The symbol-set display font has no
    // equivalent; Liberation Serif, already loaded for the window's other texts, keeps the
    // digits of the clock readable.
    QFont::insertSubstitution("MS Sans Serif", "DejaVu Sans Condensed");
    QFont::insertSubstitution("Times New Roman", "Liberation Serif");
    QFont::insertSubstitution("WST_Ital", "Liberation Serif");
}

QImage LoadImageFile(const QString& fileName, const char* format)
{
    // With detection on, a reader told the format still asks every installed plugin whether
    // it can read it, loading each one, and then the libraries they use.
    QImageReader reader(fileName, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QPalette ExplicitPalette(const QPalette& source)
{
    QPalette result;
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        const auto group = QPalette::ColorGroup(g);
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = QPalette::ColorRole(r);
            if (role == QPalette::NoRole)
                continue;
            result.setBrush(group, role, source.brush(group, role));
        }
    }
    return result;
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    FInk.push_back({QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)).normalized(), FPen, FBrush});
    if (OnDraw)
        OnDraw(FInk.back().bounds);
}

void TCanvas::Paint(QPainter& painter, const Shape& shape)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (shape.pen.Style == TPenStyle::Clear)
        painter.setPen(Qt::NoPen);
    else
        painter.setPen(QPen(shape.pen.Color.ToQColor(), shape.pen.Width));
    if (shape.brush.Style == TBrushStyle::Clear)
        painter.setBrush(Qt::NoBrush);
    else
        painter.setBrush(shape.brush.Color.ToQColor());
    // A one-pixel outline of a QRect covers width + 1 pixels, so the shape spans exactly the
    // pixels from its left to its right edge, inclusive.
    const QRect& b = shape.bounds;
    painter.drawEllipse(QRect(b.left(), b.top(), b.width() - 1, b.height() - 1));
}
