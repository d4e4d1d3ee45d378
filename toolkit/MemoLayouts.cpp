/*
 * Builds wrapped line layouts on demand and keeps them in a map keyed by line number. Lookups that
 * may build a layout call Fit first, so a changed viewport width empties the map before anything
 * is read from it, and Reset raises the generation that tells others to count rows again.
 */
#include "MemoLayouts.h"

#include <QAbstractScrollArea>
#include <QTextOption>

#include <algorithm>

QTextLayout* TMemoLayouts::Layout(qint64 line)
{
    // This must come before the slot is taken, since a reset would leave the reference dangling.
    // The map owns the returned layout, which lasts until Retain or Reset drops it.
    Fit();
    auto& slot = FLayouts[line];
    if (!slot)
        slot = Make(line);
    return slot.get();
}

int TMemoLayouts::Rows(qint64 line)
{
    Fit();
    if (const auto it = FLayouts.find(line); it != FLayouts.end())
        return it->second->lineCount();
    return Make(line)->lineCount();
}

int TMemoLayouts::Height(qint64 line)
{
    const QTextLayout* layout = Layout(line);
    const int last = layout->lineCount() - 1;
    return RowTop(layout, last) + RowHeight(layout, last);
}

void TMemoLayouts::Retain(qint64 first, qint64 last)
{
    std::erase_if(FLayouts,
                  [=](const auto& kept) { return kept.first < first || kept.first > last; });
}

void TMemoLayouts::Reset()
{
    FLayouts.clear();
    ++FGeneration;
}

void TMemoLayouts::Fit()
{
    const int width = FMemo->viewport()->width();
    if (width != FWidth) {
        FWidth = width;
        Reset();
    }
}

std::unique_ptr<QTextLayout> TMemoLayouts::Make(qint64 line) const
{
    auto layout =
        std::make_unique<QTextLayout>(FLines.Line(line), FMemo->font(), FMemo->viewport());
    // Rows break between words, and inside a word wider than the memo.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    // A viewport 300 wide leaves 292 for text; one narrower than the margins still gets 1.
    const qreal lineWidth = std::max(1, FWidth - 2 * Margin);
    int y = 0;
    layout->beginLayout();
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        row.setLeadingIncluded(true);
        row.setLineWidth(lineWidth);
        row.setPosition(QPointF(Margin, y));
        // Rounding up keeps rows on whole pixels: rows 17.3 high start at 0, 18 and 36.
        y += qCeil(row.height());
    }
    layout->endLayout();
    return layout;
}
