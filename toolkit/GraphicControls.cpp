#include "GraphicControls.h"

#include "Forms.h"
#include "Styles.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

namespace {

void MakeGraphic(QWidget* widget)
{
    widget->setFocusPolicy(Qt::NoFocus);
    widget->setAttribute(Qt::WA_NoSystemBackground);
}

} // namespace

TBevel::TBevel(QWidget* parent) : TWidget(parent)
{
    MakeGraphic(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::SetStyle(TBevelStyle style)
{
    if (style == FStyle)
        return;
    FStyle = style;
    update();
}

void TBevel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor shadow = clBtnShadow.Resolve(palette());
    const QColor highlight = clBtnHighlight.Resolve(palette());
    const QColor topLeft = FStyle == bsLowered ? shadow : highlight;
    const QColor bottomRight = FStyle == bsLowered ? highlight : shadow;
    // Each edge is a whole line of device pixels inside the box, as wide at every point.
    const TDevicePixels whole(painter, rect());
    DrawEdges(painter, whole.Area(), topLeft, bottomRight);
}

TImage::TImage(QWidget* parent) : TWidget(parent)
{
    MakeGraphic(this);
}

void TImage::SetPicture(const QPixmap& picture)
{
    FPicture = picture;
    update();
}

void TImage::paintEvent(QPaintEvent*)
{
    if (FPicture.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, FPicture);
}

TPaintBox::TPaintBox(QWidget* parent) : TWidget(parent)
{
    MakeGraphic(this);
    // Drawing shows at once: the area repaints itself straight away with the new ink.
    FCanvas.OnDraw = [this](const QRect& bounds) {
        TakeInk();
        FShowingInk = true;
        repaint(bounds.adjusted(-1, -1, 1, 1));
        FShowingInk = false;
    };
}

namespace {

bool SameShape(const TCanvas::Shape& a, const TCanvas::Shape& b)
{
    return a.bounds == b.bounds && a.pen.Color == b.pen.Color && a.pen.Width == b.pen.Width &&
           a.pen.Style == b.pen.Style && a.brush.Color == b.brush.Color &&
           a.brush.Style == b.brush.Style;
}

} // namespace

void TPaintBox::TakeInk()
{
    // The same shape drawn again over itself changes nothing, so it is kept once, on top;
    // a button pressed many times then costs no more than pressed once.
    for (const TCanvas::Shape& shape : FCanvas.Ink()) {
        std::erase_if(FInk, [&](const TCanvas::Shape& kept) { return SameShape(kept, shape); });
        FInk.push_back(shape);
    }
    FCanvas.WipeInk();
}

void TPaintBox::showEvent(QShowEvent* event)
{
    TWidget::showEvent(event);
    // Showing the window again, after a change of frame, repaints the area.
    FWipeNext = true;
    // The native window may be new after a change of frame; installing twice is harmless.
    if (QWindow* native = window()->windowHandle())
        native->installEventFilter(this);
}

void TPaintBox::changeEvent(QEvent* event)
{
    TWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        FWipeNext = true;
}

bool TPaintBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && watched == window()->windowHandle() && isVisible()) {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        const QRegion exposed = static_cast<QExposeEvent*>(event)->region();
        QT_WARNING_POP
        const QRegion mine = exposed.translated(-mapTo(window(), QPoint(0, 0))).intersected(rect());
        // Some platforms expose the whole window again when it changes size; that is the
        // change's own repaint, not the area being uncovered. Where they expose only what the
        // change uncovered, that part is repainted as it would be anyway.
        const QSize windowSize = window()->size();
        const bool withResize =
            windowSize != FExposedWindowSize && exposed.contains(QRect(QPoint(0, 0), windowSize));
        FExposedWindowSize = windowSize;
        if (!mine.isEmpty() && !withResize) {
            FWipeNext = true;
            update(mine);
        }
    }
    return TWidget::eventFilter(watched, event);
}

TColor TPaintBox::AreaColor() const
{
    if (!ParentColor())
        return Color();
    if (const auto* form = dynamic_cast<const TForm*>(window()))
        return form->Color();
    return TColor::FromQColor(palette().color(QPalette::Window).rgb());
}

void TPaintBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Qt repaints the whole window when it changes size, where the desktop would only paint
    // what the change uncovers; such a repaint keeps what was drawn.
    const QSize windowSize = window()->size();
    const bool resized = windowSize != FPaintedWindowSize;
    FPaintedWindowSize = windowSize;
    if (FShowingInk || (resized && !FWipeNext)) {
        for (const TCanvas::Shape& shape : FInk)
            TCanvas::Paint(painter, shape);
        return;
    }
    FWipeNext = false;
    // Any other repaint comes from outside: the background behind the area is already
    // painted, and it wipes what was drawn before.
    FInk.clear();
    FCanvas.Brush().Color = AreaColor();
    if (OnPaint)
        RaiseEvent(this, OnPaint);
}
