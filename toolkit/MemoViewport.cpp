/*
 * Keeps the row at the top in step with the scroll bar and works out from it where lines and
 * places stand. Whatever moves the view or changes its text ends in UpdateRange, which settles
 * range, page and top against the rows that fit. PlaceRect and PositionAt start from Shown, which
 * places the lines afresh from the top on each call. A top one past the last line is a passing
 * mark for the end, which UpdateRange replaces with a real row.
 */
#include "MemoViewport.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <limits>

void TMemoViewport::SetTop(TMemoRow top)
{
    if (FLines.Count() == 0)
        return;
    top.line = std::clamp<qint64>(top.line, 0, FLines.Count() - 1);
    // The line is clamped first, because the limit for the row comes from that line's own layout.
    top.row = std::clamp(top.row, 0, FLayouts.Layout(top.line)->lineCount() - 1);
    FTop = top;
    UpdateRange();
    Area()->update();
}

void TMemoViewport::ShowEnd()
{
    // A top past the last line stands for the end, whose top row is found from the bottom.
    FTop = {FLines.Count(), 0};
    UpdateRange();
}

bool TMemoViewport::AtEnd() const
{
    // This also holds when every row fits, as the range is then 0 to 0.
    return Bar()->value() >= Bar()->maximum();
}

void TMemoViewport::Clear()
{
    FTop = {};
    UpdateRange();
    Area()->update();
}

void TMemoViewport::Resized(bool wasAtEnd)
{
    Restore(wasAtEnd, FTop);
}

void TMemoViewport::Relayout()
{
    // Both the end state and the top's first character are read before the reset, while the old
    // layouts still give them. RowOf then finds that character's row in the new layout.
    const bool atEnd = AtEnd();
    const TLinePlace top = TopPlace();
    FLayouts.Reset();
    Restore(atEnd, FLines.Count() > 0 ? RowOf(top) : TMemoRow{});
}

void TMemoViewport::Restore(bool atEnd, TMemoRow top)
{
    if (atEnd)
        ShowEnd();
    else
        SetTop(top);
    Area()->update();
}

void TMemoViewport::FollowBar()
{
    // UpdateRange moves the bar itself; without this check its own setValue could come back here
    // as a scroll by the user.
    if (FSyncing || FLines.Count() == 0)
        return;
    FTop = AtEnd() ? TMemoRow{FLines.Count(), 0} : FRows.RowAt(Bar()->value());
    // Counting the rows on the way may have moved the row's number.
    UpdateRange();
    Area()->update();
}

void TMemoViewport::Scroll(QAbstractSlider::SliderAction action)
{
    Bar()->triggerAction(action);
}

int TMemoViewport::PageRows() const
{
    return Bar()->pageStep();
}

std::vector<TMemoViewport::Placed> TMemoViewport::Shown()
{
    std::vector<Placed> shown;
    if (FLines.Count() == 0 || FTop.line >= FLines.Count())
        return shown;
    const int height = Area()->height();
    const QTextLayout* first = FLayouts.Layout(FTop.line);
    // The very first row leaves the margin above it. Otherwise the line is shifted up so that its
    // top row stands at 0: if that row begins 32 pixels down its layout, the line's top is -32.
    int top = FTop == TMemoRow{}
                  ? TMemoLayouts::Margin
                  : -TMemoLayouts::RowTop(first, std::min(FTop.row, first->lineCount() - 1));
    for (qint64 line = FTop.line; line < FLines.Count() && top < height; ++line) {
        const int h = FLayouts.Height(line);
        shown.push_back({line, top, h, FLayouts.Layout(line)});
        top += h;
    }
    return shown;
}

const TMemoViewport::Placed* TMemoViewport::Find(const std::vector<Placed>& shown, qint64 line)
{
    for (const Placed& placed : shown) {
        if (placed.line == line)
            return &placed;
    }
    return nullptr;
}

QRect TMemoViewport::PlaceRect(TLinePlace place, bool characterWidth)
{
    const std::vector<Placed> shown = Shown();
    const Placed* placed = Find(shown, place.line);
    if (!placed)
        return {};
    const QTextLine row = placed->layout->lineForTextPosition(place.column);
    if (!row.isValid())
        return {};
    const QString text = placed->layout->text();
    const int width = characterWidth && place.column < text.size()
                          ? FMemo->fontMetrics().horizontalAdvance(text.at(place.column))
                          : 1;
    return QRect(qRound(row.cursorToX(place.column)),
                 placed->top + TMemoLayouts::RowTop(placed->layout, row.lineNumber()), width,
                 TMemoLayouts::RowHeight(placed->layout, row.lineNumber()));
}

TLinePlace TMemoViewport::PositionAt(QPoint point)
{
    const std::vector<Placed> shown = Shown();
    if (shown.empty())
        return {};
    // Starting with the first line catches points above it. After that the last line whose top is
    // not below the point wins, and rows are chosen the same way.
    const Placed* placed = &shown.front();
    for (const Placed& p : shown) {
        if (point.y() >= p.top)
            placed = &p;
    }
    const QTextLayout* layout = placed->layout;
    const int y = point.y() - placed->top;
    int row = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        if (y >= TMemoLayouts::RowTop(layout, i))
            row = i;
    }
    return {placed->line,
            layout->lineAt(row).xToCursor(point.x(), QTextLine::CursorBetweenCharacters)};
}

void TMemoViewport::EnsureVisible(TLinePlace place)
{
    if (FLines.Count() == 0)
        return;
    const TMemoRow row = RowOf(place);
    const QRect rect = PlaceRect(place, false);
    if (!rect.isNull() && rect.top() >= 0 && rect.bottom() < Area()->height())
        return;
    // A row at or above the top becomes the top; one further down becomes the last row that fits.
    if (row <= FTop)
        SetTop(row);
    else
        SetTop(TopEndingAt(row).first);
}

QWidget* TMemoViewport::Area() const
{
    return FMemo->viewport();
}

QScrollBar* TMemoViewport::Bar() const
{
    return FMemo->verticalScrollBar();
}

void TMemoViewport::UpdateRange()
{
    QScrollBar* bar = Bar();
    // The former value is put back at the end, not simply false, so a call made while the flag is
    // set leaves it set.
    const bool wasSyncing = std::exchange(FSyncing, true);
    if (FLines.Count() == 0) {
        FTop = {};
        bar->setRange(0, 0);
        bar->setPageStep(1);
    } else {
        // This comes before Count, because walking up from the last row counts blocks and can
        // change the total. With 100 rows of which 20 fit, the maximum is 80 and the page 19; at
        // value 80, rows 80 to 99 are in view.
        const auto [endTop, fit] = TopEndingAt(FRows.Last());
        const qint64 maximum = std::min<qint64>(std::max<qint64>(0, FRows.Count() - fit),
                                                std::numeric_limits<int>::max());
        bar->setRange(0, int(maximum));
        bar->setPageStep(int(std::max<qint64>(1, fit - 1)));
        // At the end the top row's number is known without counting the rows before it.
        qint64 index = FTop.line >= FLines.Count() ? maximum : FRows.IndexOf(FTop);
        // A top beyond the range is pulled back to the end. If everything fits, it becomes the
        // first row, so that Shown leaves the margin above it.
        if (index >= maximum) {
            FTop = maximum > 0 ? endTop : TMemoRow{};
            index = maximum;
        }
        bar->setValue(int(index));
    }
    bar->setSingleStep(1);
    FSyncing = wasSyncing;

    const std::vector<Placed> shown = Shown();
    if (shown.empty())
        FLayouts.Retain(1, 0);
    else
        FLayouts.Retain(shown.front().line, shown.back().line);
}

// Walks up from the given row, adding heights until the next row would not fit. With room for 100
// pixels and rows of 18, five rows use 90 and a sixth would need 108, so it returns the fifth from
// the bottom and 5. The given row is taken without a check, so the count is at least 1 even in a
// tiny view.
std::pair<TMemoRow, qint64> TMemoViewport::TopEndingAt(TMemoRow last)
{
    const int room = Area()->height() - TMemoLayouts::Margin;
    FRows.CountLine(last.line);
    int used = TMemoLayouts::RowHeight(FLayouts.Layout(last.line), last.row);
    TMemoRow top = last;
    qint64 rows = 1;
    for (;;) {
        TMemoRow before = top;
        if (before.row > 0) {
            --before.row;
        } else if (before.line > 0) {
            --before.line;
            // The block is counted as the walk enters a line, so the total UpdateRange reads next
            // includes the real rows of these lines.
            FRows.CountLine(before.line);
            before.row = FLayouts.Layout(before.line)->lineCount() - 1;
        } else {
            break;
        }
        const int h = TMemoLayouts::RowHeight(FLayouts.Layout(before.line), before.row);
        if (used + h > room)
            break;
        used += h;
        top = before;
        ++rows;
    }
    return {top, rows};
}

TMemoRow TMemoViewport::RowOf(TLinePlace place)
{
    return {place.line,
            FLayouts.Layout(place.line)->lineForTextPosition(place.column).lineNumber()};
}

TLinePlace TMemoViewport::TopPlace()
{
    if (FLines.Count() == 0 || FTop.line >= FLines.Count())
        return {};
    const QTextLayout* layout = FLayouts.Layout(FTop.line);
    return {FTop.line, layout->lineAt(std::min(FTop.row, layout->lineCount() - 1)).textStart()};
}
