#include "GraphicControls.h"

#include "Forms.h"

#include <QPainter>
#include <QPaintEvent>

namespace {

void makeGraphic(QWidget* widget)
{
    widget->setFocusPolicy(Qt::NoFocus);
    widget->setAttribute(Qt::WA_NoSystemBackground);
}

} // namespace

TBevel::TBevel(QWidget* parent) : TWidget(parent)
{
    makeGraphic(this);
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
    const QRect r = rect();
    painter.setPen(FStyle == bsLowered ? shadow : highlight);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(FStyle == bsLowered ? highlight : shadow);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

TImage::TImage(QWidget* parent) : TWidget(parent)
{
    makeGraphic(this);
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
    makeGraphic(this);
    // Drawing shows at once: the area repaints itself straight away with the new ink.
    FCanvas.OnDraw = [this](const QRect& bounds) {
        FShowingInk = true;
        repaint(bounds.adjusted(-1, -1, 1, 1));
        FShowingInk = false;
    };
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
    if (FShowingInk) {
        for (const TCanvas::Shape& shape : FCanvas.Ink())
            TCanvas::Paint(painter, shape);
        return;
    }
    // Any other repaint comes from outside: the background behind the area is already
    // painted, and it wipes what was drawn before.
    FCanvas.WipeInk();
    FCanvas.Brush().Color = AreaColor();
    if (OnPaint)
        RaiseEvent(this, OnPaint);
}
