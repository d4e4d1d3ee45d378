/*
 * Draws up to two bevels and a centred caption, keeping a running sum of character widths so that
 * long captions need little work. SetCaption and font changes bring the sums up to date through
 * Measure; CharacterRect and the painting of long captions read them. The sums hold one entry more
 * than the caption has characters, starting with 0, and the last is the full width.
 */
#include "Panels.h"

#include "Styles.h"

#include <QPainter>

#include <algorithm>

TPanel::TPanel(QWidget* parent) : TWidget(parent)
{
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
    FAdvance.push_back(0);
}

void TPanel::SetBevels(TBevelCut outer, TBevelCut inner)
{
    FOuter = outer;
    FInner = inner;
    update();
}

void TPanel::SetCaption(const QString& caption)
{
    if (caption == FCaption)
        return;
    // Going from "1, 2" to "1, 2, 3" keeps 4 characters and measures 3. Any other change measures
    // the whole caption again.
    const bool extends = caption.startsWith(FCaption);
    const qsizetype kept = extends ? FCaption.size() : 0;
    FCaption = caption;
    Measure(kept);
    update();
}

void TPanel::changeEvent(QEvent* event)
{
    TWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        Measure(0);
}

void TPanel::Measure(qsizetype from)
{
    const QFontMetricsF metrics(font());
    FAdvance.resize(std::size_t(from) + 1);
    qreal x = FAdvance.back();
    FMeasured += FCaption.size() - from;
    for (qsizetype i = from; i < FCaption.size(); ++i) {
        // A surrogate pair is measured as one character: its first half gets the whole width and
        // its second half adds none, yet each has an entry, so indexes still match the caption.
        const QChar c = FCaption.at(i);
        if (c.isHighSurrogate() && i + 1 < FCaption.size())
            x += metrics.horizontalAdvance(FCaption.mid(i, 2));
        else if (!c.isLowSurrogate())
            x += metrics.horizontalAdvance(c);
        FAdvance.push_back(x);
    }
}

QRectF TPanel::CharacterRect(qsizetype index) const
{
    if (index < 0 || index >= FCaption.size())
        return {};
    // Negative when the caption is wider than the panel, which then overflows equally on both
    // sides.
    const qreal left = (width() - FAdvance.back()) / 2;
    const auto i = std::size_t(index);
    return QRectF(left + FAdvance[i], 0, FAdvance[i + 1] - FAdvance[i], height());
}

namespace {

void DrawCut(QPainter& painter, const QRect& r, TBevelCut cut, const QPalette& palette)
{
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    DrawEdges(painter, r, cut == bvRaised ? light : dark, cut == bvRaised ? dark : light);
}

} // namespace

void TPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    {
        // Both cuts in whole device pixels, the inner one right inside the outer at every scale.
        const TDevicePixels whole(painter, rect());
        QRect r = whole.Area();
        for (const TBevelCut cut : {FOuter, FInner}) {
            if (cut == bvNone)
                continue;
            DrawCut(painter, r, cut, palette());
            // Only a cut that was drawn shrinks the rectangle, so without an outer cut the inner
            // one stands at the panel's edge.
            r.adjust(1, 1, -1, -1);
        }
    }
    if (FCaption.isEmpty())
        return;

    painter.setPen(palette().color(QPalette::WindowText));
    // Short captions are laid out whole, so shaping and kerning are exact. A long one is centred
    // by its measured width and only the part that falls inside the panel is laid out.
    constexpr qsizetype WholeLimit = 256;
    if (FCaption.size() <= WholeLimit) {
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, FCaption);
        return;
    }
    const qreal total = FAdvance.back();
    const qreal left = (width() - total) / 2;
    // For 300 characters of 10 pixels in a panel 100 wide, left is -1450, so 145 to 155 are in
    // view. One more on each side makes it 144 to 156, and the clamps hold the range inside the
    // caption.
    auto first = std::upper_bound(FAdvance.begin(), FAdvance.end(), -left) - FAdvance.begin() - 1;
    auto last =
        std::lower_bound(FAdvance.begin(), FAdvance.end(), width() - left) - FAdvance.begin();
    first = std::max<qsizetype>(0, first - 1);
    last = std::min<qsizetype>(FCaption.size(), last + 1);
    // Starting on the second half of a surrogate pair would split the character, so the start
    // steps back to its first half.
    if (first > 0 && FCaption.at(first).isLowSurrogate())
        --first;
    const QFontMetrics metrics(font());
    const int baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(QPointF(left + FAdvance[std::size_t(first)], baseline),
                     FCaption.mid(first, last - first));
}
