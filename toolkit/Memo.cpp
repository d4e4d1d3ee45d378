#include "Memo.h"
#include "TextBoundary.h"

#include <QAccessible>
#include <QApplication>
#include <QBasicTimer>
#include <QClipboard>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionSlider>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

bool IsLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// The memo's scroll bar. Each new line changes its range, yet once the thumb is at its smallest
// and held at the bottom nothing it shows changes; it repaints only when it would look different,
// and only where: a thumb that moves or shrinks leaves the arrows and the rest of the groove.
// Adding a line changes the range and then the position, so the bar compares how it looks
// before and after the whole change, not after each step.
class MemoScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

    // Holds the bar's repaint while the lines change, then repaints what the change altered.
    class Change {
    public:
        explicit Change(QScrollBar* bar) : FBar(dynamic_cast<MemoScrollBar*>(bar))
        {
            if (FBar)
                ++FBar->FChanging;
        }
        ~Change()
        {
            if (FBar && --FBar->FChanging == 0)
                FBar->Repaint();
        }
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;

    private:
        QPointer<MemoScrollBar> FBar;
    };

protected:
    void sliderChange(SliderChange change) override
    {
        if (change == SliderOrientationChange) {
            FLook = CurrentLook();
            QScrollBar::sliderChange(change);
        } else if (FChanging == 0) {
            Repaint();
        }
    }
    // A new size or style repaints the whole bar; later changes compare with what that shows.
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollBar::resizeEvent(event);
        FLook = CurrentLook();
    }
    void changeEvent(QEvent* event) override
    {
        QScrollBar::changeEvent(event);
        if (event->type() == QEvent::StyleChange)
            FLook = CurrentLook();
    }

private:
    struct Look {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };
    Look CurrentLook() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                        this),
                value() == minimum(), value() == maximum()};
    }
    void Repaint()
    {
        const Look now = CurrentLook();
        if (now == FLook)
            return;
        const Look before = std::exchange(FLook, now);
        if (before.slider.isNull() || now.atMinimum != before.atMinimum ||
            now.atMaximum != before.atMaximum) {
            update();
            return;
        }
        // The style draws the thumb's outline a pixel beyond its rectangle.
        update(before.slider.united(now.slider).adjusted(-2, -2, 2, 2) & rect());
    }
    Look FLook;
    int FChanging = 0;
};

} // namespace

// What the memo shows and where: the lines, the caret and selection, the layouts of the lines
// in view, and the rows the lines make at the memo's width.
//
// The view scrolls by rows, as Qt's text views do: the scroll bar's value is the row at the
// top, which is always whole; a step is a row, a page the rows in view less one. At the end of
// the range the newest row stands above the bottom margin. Knowing the rows of every line
// would take laying out every line, so the rows are counted by blocks of lines: a block is
// counted once a line of it is shown or the view passes over it, and a block not counted yet
// counts a row a line (as Qt's plain-text view counts a paragraph it has not laid out). A new
// width or font forgets the counts, which costs a pass over the blocks, not over the lines.
struct TMemo::View {
    // A place in the text: a line and a character of it.
    struct Pos {
        qint64 line = 0;
        int column = 0;
        auto operator<=>(const Pos&) const = default;
    };
    // A row of the text: a line and a row of its layout.
    struct Row {
        qint64 line = 0;
        int row = 0;
        auto operator<=>(const Row&) const = default;
    };
    // A line in view, its layout, and where its top stands in the viewport.
    struct Placed {
        qint64 line;
        int top;
        int height;
        QTextLayout* layout;
    };
    enum class Unit { Character, Word, Line };

    // Space between the text and the viewport's edges, as a text document leaves.
    static constexpr int Margin = 4;
    // Rows are counted for blocks of this many lines, and summed for groups of this many
    // blocks, so that finding the line at a row skips groups, then blocks, then lines.
    static constexpr int BlockLines = 64;
    static constexpr int GroupBlocks = 1024;

    explicit View(TMemo* memo) : FMemo(memo) {}

    TMemo* FMemo;
    TLineStore FLines;
    Pos FCaret;
    Pos FAnchor;
    // The row at the top of the view.
    Row FTop;
    // Where Up and Down aim, kept across lines of different lengths.
    qreal FDesiredX = -1;
    mutable std::unordered_map<qint64, std::unique_ptr<QTextLayout>> FLayouts;
    mutable int FLayoutWidth = -1;
    // The rows of each block, 0 while not counted; the rows of each group of blocks, counted
    // or not; the rows of all lines.
    mutable std::deque<quint32> FBlockRows;
    mutable std::deque<qint64> FGroupRows;
    mutable qint64 FRowCount = 0;
    QBasicTimer FBlink;
    bool FCaretOn = false;
    QBasicTimer FTripleClick;
    QPoint FTripleClickPoint;
    Unit FUnit = Unit::Character;
    Pos FUnitStart;
    Pos FUnitEnd;
    bool FSelecting = false;
    // While a button is held past an edge, the view scrolls on a timer towards the pointer.
    QBasicTimer FAutoScroll;
    QPoint FPointer;
    // A press on the selection may become a drag of its text, or a click once released.
    bool FMightDrag = false;
    QPoint FPressPoint;
    // Set while the memo itself moves the scroll bar, which then shows what the view shows.
    bool FSyncing = false;
    // Set from a press of the left button in the memo until its release: lines that arrive
    // meanwhile leave the caret, the selection and the view as the user is making them.
    bool FHeld = false;

    QWidget* Viewport() const { return FMemo->viewport(); }
    QScrollBar* Bar() const { return FMemo->verticalScrollBar(); }

    Pos End() const
    {
        if (FLines.Count() == 0)
            return {};
        return {FLines.Count() - 1, FLines.Length(FLines.Count() - 1)};
    }
    qint64 ToOffset(Pos p) const { return FLines.Offset(p.line) + p.column; }
    Pos FromOffset(qint64 offset) const
    {
        offset = std::clamp<qint64>(offset, 0, FLines.Characters());
        const qint64 line = FLines.LineAt(offset);
        return {line, int(offset - FLines.Offset(line))};
    }

    // --- Layouts

    // A new width drops the layouts and the rows counted at the old one.
    void CheckWidth() const
    {
        if (Viewport()->width() != FLayoutWidth) {
            FLayoutWidth = Viewport()->width();
            Forget();
        }
    }
    void Forget() const
    {
        FLayouts.clear();
        FRowCount = 0;
        for (std::size_t block = 0; block < FBlockRows.size(); ++block) {
            FBlockRows[block] = 0;
            if (block % GroupBlocks == 0)
                FGroupRows[block / GroupBlocks] = 0;
            const qint64 lines = LinesIn(block);
            FGroupRows[block / GroupBlocks] += lines;
            FRowCount += lines;
        }
    }

    // A line laid out at the memo's width, its rows on whole pixels, so that scrolling the
    // picture by rows moves it exactly and a row drawn afresh lands where the scrolled one is.
    std::unique_ptr<QTextLayout> MakeLayout(qint64 line) const
    {
        auto layout = std::make_unique<QTextLayout>(FLines.Line(line), FMemo->font(), Viewport());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        const qreal lineWidth = std::max(1, FLayoutWidth - 2 * Margin);
        int y = 0;
        layout->beginLayout();
        for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
            row.setLeadingIncluded(true);
            row.setLineWidth(lineWidth);
            row.setPosition(QPointF(Margin, y));
            y += qCeil(row.height());
        }
        layout->endLayout();
        return layout;
    }
    // A line's layout, made when first asked for and kept while the line is in view. Lines
    // never change once added, so a kept layout stays right until the width, the font or the
    // style changes; only lines that are there are asked for.
    QTextLayout* Layout(qint64 line) const
    {
        CheckWidth();
        auto& slot = FLayouts[line];
        if (!slot)
            slot = MakeLayout(line);
        return slot.get();
    }
    static int RowTop(const QTextLayout* layout, int row)
    {
        return qRound(layout->lineAt(row).y());
    }
    static int RowHeight(const QTextLayout* layout, int row)
    {
        return qCeil(layout->lineAt(row).height());
    }
    int Height(qint64 line) const
    {
        const QTextLayout* layout = Layout(line);
        const int last = layout->lineCount() - 1;
        return RowTop(layout, last) + RowHeight(layout, last);
    }
    int RowsOf(qint64 line) const
    {
        CheckWidth();
        if (const auto it = FLayouts.find(line); it != FLayouts.end())
            return it->second->lineCount();
        return MakeLayout(line)->lineCount();
    }

    // --- Rows

    qint64 LinesIn(std::size_t block) const
    {
        return std::min<qint64>(BlockLines, FLines.Count() - qint64(block) * BlockLines);
    }
    qint64 BlockRows(std::size_t block) const
    {
        return FBlockRows[block] != 0 ? FBlockRows[block] : LinesIn(block);
    }
    void CountBlock(std::size_t block) const
    {
        CheckWidth();
        if (FBlockRows[block] != 0)
            return;
        qint64 rows = 0;
        const qint64 first = qint64(block) * BlockLines;
        for (qint64 line = first; line < first + LinesIn(block); ++line)
            rows += RowsOf(line);
        const qint64 change = rows - LinesIn(block);
        FBlockRows[block] = quint32(std::min<qint64>(rows, std::numeric_limits<quint32>::max()));
        FGroupRows[block / GroupBlocks] += change;
        FRowCount += change;
    }
    void CountLine(qint64 line) const { CountBlock(std::size_t(line / BlockLines)); }

    // Counts the new last line's rows; it is laid out, as it is about to be shown.
    void LineAdded()
    {
        CheckWidth();
        const qint64 line = FLines.Count() - 1;
        const std::size_t block = std::size_t(line / BlockLines);
        if (block == FBlockRows.size()) {
            FBlockRows.push_back(0);
            if (block % GroupBlocks == 0)
                FGroupRows.push_back(0);
        }
        if (FBlockRows[block] == 0) {
            ++FGroupRows[block / GroupBlocks];
            ++FRowCount;
            CountBlock(block);
        } else {
            const int rows = Layout(line)->lineCount();
            FBlockRows[block] += quint32(rows);
            FGroupRows[block / GroupBlocks] += rows;
            FRowCount += rows;
        }
    }

    // The number of rows before a row.
    qint64 IndexOf(Row row) const
    {
        if (FLines.Count() == 0)
            return 0;
        const std::size_t block = std::size_t(row.line / BlockLines);
        CountBlock(block);
        qint64 index = 0;
        for (std::size_t group = 0; group < block / GroupBlocks; ++group)
            index += FGroupRows[group];
        for (std::size_t b = block / GroupBlocks * GroupBlocks; b < block; ++b)
            index += BlockRows(b);
        for (qint64 line = qint64(block) * BlockLines; line < row.line; ++line)
            index += RowsOf(line);
        return index + row.row;
    }

    // The row with the given number of rows before it.
    Row RowAt(qint64 index) const
    {
        if (FLines.Count() == 0)
            return {};
        index = std::clamp<qint64>(index, 0, FRowCount - 1);
        std::size_t group = 0;
        while (group + 1 < FGroupRows.size() && index >= FGroupRows[group])
            index -= FGroupRows[group++];
        std::size_t block = group * GroupBlocks;
        for (;;) {
            while (block + 1 < FBlockRows.size() && index >= BlockRows(block))
                index -= BlockRows(block++);
            // Counting the block changes its rows, not those before it.
            if (FBlockRows[block] != 0)
                break;
            CountBlock(block);
        }
        const qint64 first = qint64(block) * BlockLines;
        const qint64 last = first + LinesIn(block) - 1;
        for (qint64 line = first; line < last; ++line) {
            const int rows = RowsOf(line);
            if (index < rows)
                return {line, int(index)};
            index -= rows;
        }
        return {last, int(std::min<qint64>(index, RowsOf(last) - 1))};
    }

    // The first row of the rows that end with the given one and fit above the bottom margin,
    // and how many they are; at least the given row.
    std::pair<Row, qint64> TopEndingAt(Row last) const
    {
        const int room = Viewport()->height() - Margin;
        CountLine(last.line);
        const QTextLayout* layout = Layout(last.line);
        int used = RowHeight(layout, last.row);
        Row top = last;
        qint64 rows = 1;
        for (;;) {
            Row before = top;
            if (before.row > 0) {
                --before.row;
            } else if (before.line > 0) {
                --before.line;
                CountLine(before.line);
                before.row = Layout(before.line)->lineCount() - 1;
            } else {
                break;
            }
            const int h = RowHeight(Layout(before.line), before.row);
            if (used + h > room)
                break;
            used += h;
            top = before;
            ++rows;
        }
        return {top, rows};
    }
    Row LastRow() const
    {
        if (FLines.Count() == 0)
            return {};
        return {FLines.Count() - 1, Layout(FLines.Count() - 1)->lineCount() - 1};
    }

    // The scroll bar shows the row at the top, its page the rows that fit less one; its range
    // ends where the newest row stands at the bottom.
    void UpdateRange()
    {
        const bool wasSyncing = std::exchange(FSyncing, true);
        if (FLines.Count() == 0) {
            FTop = {};
            Bar()->setRange(0, 0);
            Bar()->setPageStep(1);
        } else {
            const auto [endTop, fit] = TopEndingAt(LastRow());
            const qint64 maximum = std::min<qint64>(std::max<qint64>(0, FRowCount - fit),
                                                    std::numeric_limits<int>::max());
            Bar()->setRange(0, int(maximum));
            Bar()->setPageStep(int(std::max<qint64>(1, fit - 1)));
            // At the end the top row's number is known without counting the rows before it.
            qint64 index = FTop.line >= FLines.Count() ? maximum : IndexOf(FTop);
            if (index >= maximum) {
                FTop = maximum > 0 ? endTop : Row{};
                index = maximum;
            }
            Bar()->setValue(int(index));
        }
        Bar()->setSingleStep(1);
        FSyncing = wasSyncing;
    }

    // Shows the view from a row, as near to it as the range allows.
    void SetTop(Row top)
    {
        if (FLines.Count() == 0)
            return;
        top.line = std::clamp<qint64>(top.line, 0, FLines.Count() - 1);
        top.row = std::clamp(top.row, 0, Layout(top.line)->lineCount() - 1);
        FTop = top;
        UpdateRange();
        Viewport()->update();
    }
    // The newest row at the bottom, or every row from the top where all fit.
    void ShowEnd()
    {
        FTop = {FLines.Count(), 0};
        UpdateRange();
    }
    bool AtEnd() const { return Bar()->value() >= Bar()->maximum(); }

    // The scroll bar was moved by the user: the view follows it.
    void FollowBar()
    {
        if (FSyncing || FLines.Count() == 0)
            return;
        FTop = Bar()->value() >= Bar()->maximum() ? Row{FLines.Count(), 0} : RowAt(Bar()->value());
        // Counting the rows on the way may have moved the row's number.
        UpdateRange();
        Viewport()->update();
    }

    // The row holding a place.
    Row RowOf(Pos p) const
    {
        return {p.line, Layout(p.line)->lineForTextPosition(p.column).lineNumber()};
    }
    // The first character of the row at the top, which a new width or font keeps in view.
    Pos TopPlace() const
    {
        if (FLines.Count() == 0 || FTop.line >= FLines.Count())
            return {};
        const QTextLayout* layout = Layout(FTop.line);
        return {FTop.line, layout->lineAt(std::min(FTop.row, layout->lineCount() - 1)).textStart()};
    }

    std::vector<Placed> Shown() const
    {
        std::vector<Placed> shown;
        if (FLines.Count() == 0 || FTop.line >= FLines.Count())
            return shown;
        const int height = Viewport()->height();
        const QTextLayout* first = Layout(FTop.line);
        int top =
            FTop == Row{} ? Margin : -RowTop(first, std::min(FTop.row, first->lineCount() - 1));
        for (qint64 line = FTop.line; line < FLines.Count() && top < height; ++line) {
            const int h = Height(line);
            shown.push_back({line, top, h, Layout(line)});
            top += h;
        }
        return shown;
    }

    // Layouts are kept only for the lines in view and the caret's.
    void Prune() const
    {
        if (FLayouts.size() <= 4)
            return;
        const std::vector<Placed> shown = Shown();
        if (shown.empty()) {
            FLayouts.clear();
            return;
        }
        const qint64 first = shown.front().line;
        const qint64 last = shown.back().line;
        for (auto it = FLayouts.begin(); it != FLayouts.end();) {
            if ((it->first < first || it->first > last) && it->first != FCaret.line)
                it = FLayouts.erase(it);
            else
                ++it;
        }
    }

    const Placed* Find(const std::vector<Placed>& shown, qint64 line) const
    {
        for (const Placed& placed : shown) {
            if (placed.line == line)
                return &placed;
        }
        return nullptr;
    }

    // The caret's box at a place, or with the character's width there.
    QRect PlaceRect(Pos p, bool characterWidth) const
    {
        const std::vector<Placed> shown = Shown();
        const Placed* placed = Find(shown, p.line);
        if (!placed)
            return {};
        const QTextLine row = placed->layout->lineForTextPosition(p.column);
        if (!row.isValid())
            return {};
        const QString text = placed->layout->text();
        const int width = characterWidth && p.column < text.size()
                              ? FMemo->fontMetrics().horizontalAdvance(text.at(p.column))
                              : 1;
        return QRect(qRound(row.cursorToX(p.column)),
                     placed->top + RowTop(placed->layout, row.lineNumber()), width,
                     RowHeight(placed->layout, row.lineNumber()));
    }
    QRect CaretRect() const { return PlaceRect(FCaret, false); }

    // The place nearest to a point of the viewport; points above or below the lines in view
    // go to the first or last of them.
    Pos PositionAt(QPoint point) const
    {
        const std::vector<Placed> shown = Shown();
        if (shown.empty())
            return {};
        const Placed* placed = &shown.front();
        for (const Placed& p : shown) {
            if (point.y() >= p.top)
                placed = &p;
        }
        const QTextLayout* layout = placed->layout;
        const int y = point.y() - placed->top;
        int row = 0;
        for (int i = 0; i < layout->lineCount(); ++i) {
            if (y >= RowTop(layout, i))
                row = i;
        }
        return {placed->line,
                layout->lineAt(row).xToCursor(point.x(), QTextLine::CursorBetweenCharacters)};
    }

    bool CaretShown() const { return FMemo->hasFocus() && FCaretOn; }

    void UpdateCaret() const
    {
        const QRect rect = CaretRect();
        if (!rect.isNull())
            Viewport()->update(rect.adjusted(-1, 0, 1, 0));
    }

    // Blinks at the desktop's rate while the memo has the focus; a rate of zero holds it shown.
    void StartBlinking()
    {
        FCaretOn = true;
        const int flash = QGuiApplication::styleHints()->cursorFlashTime();
        if (FMemo->hasFocus() && flash >= 2)
            FBlink.start(flash / 2, FMemo);
        else
            FBlink.stop();
        UpdateCaret();
    }

    // Brings the row of a place into view whole, scrolling as little as it takes.
    void EnsureVisible(Pos p)
    {
        if (FLines.Count() == 0)
            return;
        const Row row = RowOf(p);
        const QRect rect = PlaceRect(p, false);
        if (!rect.isNull() && rect.top() >= 0 && rect.bottom() < Viewport()->height())
            return;
        if (row <= FTop)
            SetTop(row);
        else
            SetTop(TopEndingAt(row).first);
    }

    void Select(Pos newAnchor, Pos newCaret, bool scroll = true)
    {
        const bool changed = newAnchor != FAnchor || newCaret != FCaret;
        const bool selectionChanged = changed && (FAnchor != FCaret || newAnchor != newCaret);
        if (selectionChanged)
            Viewport()->update();
        else
            UpdateCaret();
        FAnchor = newAnchor;
        FCaret = newCaret;
        if (scroll)
            EnsureVisible(FCaret);
        if (FMemo->hasFocus())
            StartBlinking();
        if (changed && QAccessible::isActive()) {
            if (selectionChanged) {
                QAccessibleTextSelectionEvent event(FMemo, int(ToOffset(std::min(FAnchor, FCaret))),
                                                    int(ToOffset(std::max(FAnchor, FCaret))));
                event.setCursorPosition(int(ToOffset(FCaret)));
                QAccessible::updateAccessibility(&event);
            } else {
                QAccessibleTextCursorEvent event(FMemo, int(ToOffset(FCaret)));
                QAccessible::updateAccessibility(&event);
            }
        }
    }

    QString Text(Pos from, Pos to) const
    {
        if (to < from)
            std::swap(from, to);
        if (from.line == to.line)
            return FLines.Line(from.line).mid(from.column, to.column - from.column);
        QString text = FLines.Line(from.line).mid(from.column);
        for (qint64 line = from.line + 1; line < to.line; ++line) {
            text += u'\n';
            text += FLines.Line(line);
        }
        text += u'\n';
        text += QStringView(FLines.Line(to.line)).left(to.column);
        return text;
    }

    // The word, or the run of spaces or punctuation, around a place.
    std::pair<Pos, Pos> WordAt(Pos p) const
    {
        const auto [start, end] =
            PieceAround(FLines.Line(p.line), p.column, QTextBoundaryFinder::Word);
        return {{p.line, int(start)}, {p.line, int(end)}};
    }
    // A line, as a triple click takes it, runs up to the start of the next: its break with it.
    std::pair<Pos, Pos> UnitAt(Pos p) const
    {
        if (FUnit == Unit::Word)
            return WordAt(p);
        if (FUnit == Unit::Line) {
            if (p.line + 1 < FLines.Count())
                return {{p.line, 0}, {p.line + 1, 0}};
            return {{p.line, 0}, {p.line, FLines.Length(p.line)}};
        }
        return {p, p};
    }

    // Extends the selection made by a press to the unit under the pointer.
    void Extend(Pos p)
    {
        const auto [start, end] = UnitAt(p);
        if (p < FUnitStart)
            Select(FUnitEnd, start);
        else
            Select(FUnitStart, std::max(end, FUnitEnd));
    }

    // Scrolls a row towards the pointer held past an edge, extends the selection to it, and
    // comes again the sooner the farther the pointer is, as Qt's text views do.
    void AutoScroll()
    {
        const int height = Viewport()->height();
        const int beyond = FPointer.y() < 0 ? -FPointer.y() : FPointer.y() - (height - 1);
        if (beyond <= 0 || !FSelecting) {
            FAutoScroll.stop();
            return;
        }
        Bar()->triggerAction(FPointer.y() < 0 ? QAbstractSlider::SliderSingleStepSub
                                              : QAbstractSlider::SliderSingleStepAdd);
        Extend(PositionAt(FPointer));
        const int distance = std::max(beyond, 7);
        FAutoScroll.start(std::max(1, 4900 / (distance * distance)), FMemo);
    }

    bool InSelection(Pos p) const
    {
        const auto [from, to] = std::minmax(FAnchor, FCaret);
        return from != to && p >= from && p < to;
    }

    enum class Move {
        Left,
        Right,
        WordLeft,
        WordRight,
        Up,
        Down,
        PageUp,
        PageDown,
        RowStart,
        RowEnd,
        Start,
        End
    };

    Pos Vertical(Pos from, int rows)
    {
        QTextLayout* layout = Layout(from.line);
        QTextLine row = layout->lineForTextPosition(from.column);
        if (FDesiredX < 0)
            FDesiredX = row.cursorToX(from.column);
        qint64 line = from.line;
        int number = row.lineNumber();
        for (; rows < 0; ++rows) {
            if (number > 0) {
                --number;
            } else if (line > 0) {
                --line;
                number = Layout(line)->lineCount() - 1;
            } else {
                return {0, 0};
            }
        }
        for (; rows > 0; --rows) {
            if (number + 1 < Layout(line)->lineCount()) {
                ++number;
            } else if (line + 1 < FLines.Count()) {
                ++line;
                number = 0;
            } else {
                return End();
            }
        }
        return {line, Layout(line)->lineAt(number).xToCursor(FDesiredX)};
    }

    Pos Moved(Move move)
    {
        // An empty memo has nowhere to go, and no line to lay out.
        if (FLines.Count() == 0)
            return {};
        const Pos from = FCaret;
        QTextLayout* layout = Layout(from.line);
        const int length = layout->text().size();
        switch (move) {
        case Move::Left:
        case Move::WordLeft:
            if (from.column == 0)
                return from.line > 0 ? Pos{from.line - 1, FLines.Length(from.line - 1)} : from;
            return {from.line,
                    layout->previousCursorPosition(from.column, move == Move::WordLeft
                                                                    ? QTextLayout::SkipWords
                                                                    : QTextLayout::SkipCharacters)};
        case Move::Right:
        case Move::WordRight:
            if (from.column >= length)
                return from.line + 1 < FLines.Count() ? Pos{from.line + 1, 0} : from;
            return {from.line,
                    layout->nextCursorPosition(from.column, move == Move::WordRight
                                                                ? QTextLayout::SkipWords
                                                                : QTextLayout::SkipCharacters)};
        case Move::Up:
            return Vertical(from, -1);
        case Move::Down:
            return Vertical(from, 1);
        case Move::PageUp:
            return Vertical(from, -Bar()->pageStep());
        case Move::PageDown:
            return Vertical(from, Bar()->pageStep());
        case Move::RowStart:
            return {from.line, layout->lineForTextPosition(from.column).textStart()};
        case Move::RowEnd: {
            const QTextLine row = layout->lineForTextPosition(from.column);
            int end = row.textStart() + row.textLength();
            // A row broken at a space ends before it; one broken inside a word ends at the
            // break, which the next row's first character follows.
            if (row.lineNumber() + 1 < layout->lineCount() && end > row.textStart() &&
                layout->text().at(end - 1).isSpace())
                --end;
            return {from.line, end};
        }
        case Move::Start:
            return {};
        case Move::End:
            return End();
        }
        return from;
    }

    // A new font or style: every layout and count goes, and the row at the top stays there.
    void Relayout()
    {
        const bool atEnd = AtEnd();
        const Pos top = TopPlace();
        Forget();
        if (atEnd)
            ShowEnd();
        else
            SetTop(FLines.Count() > 0 ? RowOf(top) : Row{});
        Viewport()->update();
    }
};

int TMemoLines::Count() const
{
    return int(FMemo->FView->FLines.Count());
}

QString TMemoLines::Strings(int index) const
{
    return FMemo->FView->FLines.Line(index);
}

void TMemoLines::Add(const QString& s)
{
    TMemo::View& view = *FMemo->FView;
    QWidget* viewport = FMemo->viewport();
    const MemoScrollBar::Change change(FMemo->verticalScrollBar());
    const bool wasSelection = view.FAnchor != view.FCaret;
    const QRect oldCaret = view.CaretShown() ? view.CaretRect() : QRect();
    const qint64 first = view.FLines.Count();
    const qint64 insertedAt = view.FLines.Characters();
    // Where the line that was last stands now, to move the picture with it.
    std::optional<int> lastTop;
    if (first > 0) {
        const std::vector<TMemo::View::Placed> shown = view.Shown();
        if (const auto* placed = view.Find(shown, first - 1))
            lastTop = placed->top;
    }

    // Every line the text holds becomes a line of its own; a carriage return and line feed
    // together are one break.
    const auto append = [&](QStringView line) {
        view.FLines.Append(line);
        view.LineAdded();
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (!IsLineBreak(s.at(i)))
            continue;
        append(QStringView(s).mid(start, i - start));
        if (s.at(i) == u'\r' && i + 1 < s.size() && s.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    append(QStringView(s).mid(start));

    // The caret goes to the end and the view follows it there: a log shows its newest line.
    // While a button is held the user is selecting, and the new lines are only added below.
    const bool held = view.FHeld;
    if (held) {
        view.UpdateRange();
    } else {
        view.FAnchor = view.FCaret = view.End();
        view.FDesiredX = -1;
        view.ShowEnd();
    }
    view.Prune();

    // What was shown moves with the line that was last: the picture is scrolled by as much,
    // and what follows that line, the new lines and the margin below them, is painted, with
    // the caret's old place. A selection the caret leaves is painted afresh.
    const std::vector<TMemo::View::Placed> shown = view.Shown();
    const auto* last = first > 0 ? view.Find(shown, first - 1) : nullptr;
    if (!wasSelection && lastTop && last) {
        const int dy = last->top - *lastTop;
        if (dy != 0)
            viewport->scroll(0, dy);
        const int from = std::max(0, last->top + last->height);
        if (from < viewport->height())
            viewport->update(0, from, viewport->width(), viewport->height() - from);
        if (!oldCaret.isNull())
            viewport->update(oldCaret.translated(0, dy).adjusted(-1, 0, 1, 0));
    } else {
        viewport->update();
    }
    if (FMemo->hasFocus())
        view.StartBlinking();

    if (QAccessible::isActive()) {
        // What was inserted begins with the break after the line that was last, if any.
        QAccessibleTextInsertEvent insert(FMemo, int(insertedAt),
                                          view.Text(view.FromOffset(insertedAt), view.End()));
        QAccessible::updateAccessibility(&insert);
        // The caret's move is told only where the user is. A screen reader takes a caret that
        // moves just before the focus arrives for the focus itself, and then says nothing of
        // the memo: Orca did so when Tab reached the memo as the clock ticked.
        if (FMemo->hasFocus() && !held) {
            QAccessibleTextCursorEvent cursor(FMemo, int(view.ToOffset(view.FCaret)));
            QAccessible::updateAccessibility(&cursor);
        }
    }
}

void TMemoLines::Clear()
{
    TMemo::View& view = *FMemo->FView;
    const qint64 removed = view.FLines.Characters();
    const QString text = QAccessible::isActive() ? FMemo->toPlainText() : QString();
    view.FLines.Clear();
    view.FLayouts.clear();
    view.FBlockRows.clear();
    view.FGroupRows.clear();
    view.FRowCount = 0;
    view.FAnchor = view.FCaret = {};
    view.FTop = {};
    view.UpdateRange();
    FMemo->viewport()->update();
    if (removed > 0 && QAccessible::isActive()) {
        QAccessibleTextRemoveEvent event(FMemo, 0, text);
        QAccessible::updateAccessibility(&event);
    }
}

QString TMemoLines::Text() const
{
    const TLineStore& lines = FMemo->FView->FLines;
    QString text;
    text.reserve(lines.Characters() + 2 * lines.Count());
    for (qint64 line = 0; line < lines.Count(); ++line) {
        text += lines.Line(line);
        text += QLatin1String("\r\n");
    }
    return text;
}

TMemo::TMemo(QWidget* parent) : TWidget(parent), FView(std::make_unique<View>(this))
{
    setVerticalScrollBar(new MemoScrollBar(Qt::Vertical, this));
    FRole = QPalette::Base;
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setContextMenuPolicy(Qt::NoContextMenu);
    FView->UpdateRange();
    // The caret follows the desktop's blinking, which comes to rest after a while untouched.
    QObject::connect(QGuiApplication::styleHints(), &QStyleHints::cursorFlashTimeChanged, this,
                     [this] {
                         if (hasFocus())
                             FView->StartBlinking();
                     });

    // An interface looked up while the memo was still being built took it for a plain scroll
    // area, without the text the memo's own offers; drop it, so that the next lookup finds
    // the memo's own.
    if (QAccessible::isActive()) {
        if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(this);
            accessible && !accessible->textInterface())
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(accessible));
    }
}

TMemo::~TMemo() = default;

void TMemo::FrameRecreated()
{
    // A new frame shows the memo from the top until the next line arrives.
    FView->FHeld = false;
    FView->Select({}, {}, false);
    FView->SetTop({});
}

QString TMemo::toPlainText() const
{
    return FView->Text({}, FView->End());
}

qint64 TMemo::CharacterCount() const
{
    return FView->FLines.Characters();
}

qint64 TMemo::CaretPosition() const
{
    return FView->ToOffset(FView->FCaret);
}

qint64 TMemo::AnchorPosition() const
{
    return FView->ToOffset(FView->FAnchor);
}

QString TMemo::SelectedText() const
{
    return FView->Text(FView->FAnchor, FView->FCaret);
}

void TMemo::SetCaretPosition(qint64 position, bool keepAnchor)
{
    const View::Pos p = FView->FromOffset(position);
    FView->FDesiredX = -1;
    FView->Select(keepAnchor ? FView->FAnchor : p, p);
}

QRect TMemo::CaretRect() const
{
    return FView->CaretRect();
}

qint64 TMemo::PositionAt(QPoint point) const
{
    return FView->ToOffset(FView->PositionAt(point));
}

QString TMemo::TextBetween(qint64 from, qint64 to) const
{
    return FView->Text(FView->FromOffset(from), FView->FromOffset(to));
}

qint64 TMemo::LineAt(qint64 position) const
{
    return FView->FromOffset(position).line;
}

qint64 TMemo::LineStart(qint64 line) const
{
    return FView->FLines.Offset(line);
}

QRect TMemo::CharacterRect(qint64 position) const
{
    return FView->PlaceRect(FView->FromOffset(position), true);
}

void TMemo::ShowPosition(qint64 position)
{
    FView->EnsureVisible(FView->FromOffset(position));
}

int TMemo::LaidOutLines() const
{
    return int(FView->FLayouts.size());
}

qint64 TMemo::StorageBytes() const
{
    return FView->FLines.Bytes();
}

void TMemo::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QPalette& colours = palette();
    painter.setPen(colours.color(QPalette::Text));
    const auto [from, to] = std::minmax(FView->FAnchor, FView->FCaret);
    QTextLayout::FormatRange selected;
    selected.format.setBackground(colours.brush(QPalette::Highlight));
    selected.format.setForeground(colours.brush(QPalette::HighlightedText));
    const QRect area = event->rect();
    for (const View::Placed& placed : FView->Shown()) {
        if (placed.top > area.bottom() || placed.top + placed.height < area.top())
            continue;
        const QPointF origin(0, placed.top);
        QList<QTextLayout::FormatRange> selections;
        const int length = placed.layout->text().size();
        if (from != to && placed.line >= from.line && placed.line <= to.line) {
            selected.start = placed.line == from.line ? from.column : 0;
            selected.length = (placed.line == to.line ? to.column : length) - selected.start;
            if (selected.length > 0)
                selections.append(selected);
        }
        placed.layout->draw(&painter, origin, selections);
        // A selected line break shows as a space's width after the line.
        if (from != to && placed.line >= from.line && placed.line < to.line) {
            const int last = placed.layout->lineCount() - 1;
            const qreal x = placed.layout->lineAt(last).cursorToX(length);
            painter.fillRect(QRectF(x, placed.top + View::RowTop(placed.layout, last),
                                    fontMetrics().horizontalAdvance(u' '),
                                    View::RowHeight(placed.layout, last)),
                             colours.brush(QPalette::Highlight));
        }
    }
    // The caret is the box it is said to be, in whole pixels.
    if (FView->CaretShown()) {
        const QRect caret = FView->CaretRect();
        if (!caret.isNull())
            painter.fillRect(caret, colours.brush(QPalette::Text));
    }
    FView->Prune();
}

void TMemo::resizeEvent(QResizeEvent* event)
{
    // The newest row stays at the bottom, or the top line at the top, at the new size. The
    // viewport has its new size already, so the old rows are gone; the top keeps its row
    // number within its line, as far as the line has rows.
    const bool atEnd = FView->AtEnd();
    QAbstractScrollArea::resizeEvent(event);
    if (atEnd)
        FView->ShowEnd();
    else
        FView->SetTop(FView->FTop);
    viewport()->update();
}

void TMemo::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FView->Relayout();
}

bool TMemo::event(QEvent* event)
{
    // The memo's own keys come before the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    using Move = View::Move;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (event->matches(QKeySequence::SelectAll)) {
        FView->FDesiredX = -1;
        FView->Select({}, FView->End());
        // On desktops with a primary selection, what is selected is offered there.
        if (HasSelection() && clipboard->supportsSelection())
            clipboard->setText(SelectedText(), QClipboard::Selection);
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        if (HasSelection())
            clipboard->setText(SelectedText());
        return;
    }
    struct Binding {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        Move to;
    };
    static constexpr Binding Bindings[] = {
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Move::Left},
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Move::Right},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Move::WordLeft},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Move::WordRight},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Move::Up},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Move::Down},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Move::PageUp},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Move::PageDown},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Move::RowStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Move::RowEnd},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Move::Start},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Move::End},
    };
    for (const Binding& binding : Bindings) {
        const bool select = event->matches(binding.select);
        if (!select && !event->matches(binding.move))
            continue;
        const bool vertical = binding.to == Move::Up || binding.to == Move::Down ||
                              binding.to == Move::PageUp || binding.to == Move::PageDown;
        if (!vertical)
            FView->FDesiredX = -1;
        // A page moves the view and the caret by the same rows, so the caret keeps its place
        // on the screen; the caret is brought into view first.
        if (binding.to == Move::PageUp || binding.to == Move::PageDown)
            FView->EnsureVisible(FView->FCaret);
        View::Pos to = FView->Moved(binding.to);
        // Without Shift, Left and Right leave a selection at its start or its end.
        if (!select && HasSelection() && (binding.to == Move::Left || binding.to == Move::Right))
            to = binding.to == Move::Left ? std::min(FView->FAnchor, FView->FCaret)
                                          : std::max(FView->FAnchor, FView->FCaret);
        if (binding.to == Move::PageUp || binding.to == Move::PageDown)
            verticalScrollBar()->triggerAction(binding.to == Move::PageUp
                                                   ? QAbstractSlider::SliderPageStepSub
                                                   : QAbstractSlider::SliderPageStepAdd);
        FView->Select(select ? FView->FAnchor : to, to);
        return;
    }
    // Read-only: nothing else a key does changes the memo.
    event->ignore();
}

void TMemo::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    const View::Pos p = FView->PositionAt(at);
    FView->FHeld = true;
    FView->FDesiredX = -1;
    FView->FPointer = at;
    const bool tripleClick =
        FView->FTripleClick.isActive() &&
        (at - FView->FTripleClickPoint).manhattanLength() < QApplication::startDragDistance();
    // A press on the selection holds it, to be dragged away or, once released, cleared.
    if (!tripleClick && !(event->modifiers() & Qt::ShiftModifier) && FView->InSelection(p)) {
        FView->FMightDrag = true;
        FView->FPressPoint = at;
        return;
    }
    FView->FSelecting = true;
    if (tripleClick) {
        FView->FTripleClick.stop();
        FView->FUnit = View::Unit::Line;
    } else if (event->modifiers() & Qt::ShiftModifier) {
        FView->FUnit = View::Unit::Character;
        FView->FUnitStart = FView->FUnitEnd = FView->FAnchor;
        FView->Select(FView->FAnchor, p);
        return;
    } else {
        FView->FUnit = View::Unit::Character;
    }
    std::tie(FView->FUnitStart, FView->FUnitEnd) = FView->UnitAt(p);
    FView->Select(FView->FUnitStart, FView->FUnitEnd);
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    FView->FHeld = true;
    FView->FMightDrag = false;
    FView->FUnit = View::Unit::Word;
    FView->FSelecting = true;
    std::tie(FView->FUnitStart, FView->FUnitEnd) = FView->UnitAt(FView->PositionAt(at));
    FView->Select(FView->FUnitStart, FView->FUnitEnd);
    FView->FTripleClickPoint = at;
    FView->FTripleClick.start(QApplication::doubleClickInterval(), this);
}

void TMemo::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    if (FView->FMightDrag) {
        if ((at - FView->FPressPoint).manhattanLength() < QApplication::startDragDistance())
            return;
        // The selected text goes wherever it is dropped, as text; the memo keeps it.
        FView->FMightDrag = false;
        auto* drag = new QDrag(viewport());
        auto* data = new QMimeData;
        data->setText(SelectedText());
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
        // The drag took the release.
        FView->FHeld = false;
        return;
    }
    if (!FView->FSelecting) {
        event->ignore();
        return;
    }
    FView->FPointer = at;
    FView->Extend(FView->PositionAt(at));
    // Held past the top or the bottom, the view scrolls on towards the pointer.
    if (at.y() < 0 || at.y() >= viewport()->height()) {
        if (!FView->FAutoScroll.isActive())
            FView->FAutoScroll.start(100, this);
    } else {
        FView->FAutoScroll.stop();
    }
}

void TMemo::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    FView->FHeld = false;
    FView->FAutoScroll.stop();
    if (FView->FMightDrag) {
        // A click on the selection that did not drag it puts the caret there.
        FView->FMightDrag = false;
        const View::Pos p = FView->PositionAt(event->position().toPoint());
        FView->Select(p, p);
        return;
    }
    if (!FView->FSelecting) {
        event->ignore();
        return;
    }
    FView->FSelecting = false;
    // On desktops with a primary selection, what the mouse selected is offered there.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (HasSelection() && clipboard->supportsSelection())
        clipboard->setText(SelectedText(), QClipboard::Selection);
}

void TMemo::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    FView->StartBlinking();
}

void TMemo::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // A pop-up or another window that takes the focus takes the button's release too.
    FView->FHeld = false;
    FView->FBlink.stop();
    FView->FCaretOn = false;
    FView->UpdateCaret();
}

void TMemo::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == FView->FBlink.timerId()) {
        FView->FCaretOn = !FView->FCaretOn;
        FView->UpdateCaret();
    } else if (event->timerId() == FView->FTripleClick.timerId()) {
        FView->FTripleClick.stop();
    } else if (event->timerId() == FView->FAutoScroll.timerId()) {
        FView->AutoScroll();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TMemo::scrollContentsBy(int, int)
{
    // The memo moves the scroll bar to show what it shows; the user's moves move the view.
    FView->FollowBar();
}
