#include "Memo.h"

#include <QAccessible>
#include <QApplication>
#include <QBasicTimer>
#include <QClipboard>
#include <QKeyEvent>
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
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

bool IsLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// The characters a line's UTF-8 bytes make in UTF-16: one for every byte that starts a
// character, two for a character outside the basic plane.
int Utf16Length(QByteArrayView bytes)
{
    int length = 0;
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        length += (b & 0xC0) != 0x80;
        length += b >= 0xF0;
    }
    return length;
}

// The lines' text as UTF-8, each line after its byte length (one byte below 128, more in the
// usual variable-length encoding above). Lines lie end to end in chunks of a fixed size that
// are allocated once and filled, so nothing is copied as the log grows and no capacity is kept
// in reserve beyond the last chunk. A line that does not fit in what is left of a chunk starts
// the next one. For every group of lines the index keeps where the group starts, in bytes and
// in the joined text's characters; a line is found by skipping at most a group's lines.
class LineStore {
public:
    qint64 Count() const { return FCount; }

    void Append(QStringView line)
    {
        const QByteArray bytes = line.toUtf8();
        unsigned char header[10];
        int headerSize = 0;
        for (quint64 n = quint64(bytes.size());; n >>= 7) {
            header[headerSize++] = static_cast<unsigned char>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
            if (n < 0x80)
                break;
        }
        const qsizetype need = headerSize + bytes.size();
        if (FChunks.empty() || FUsed.back() + need > FCapacity) {
            FCapacity = std::max<qsizetype>(ChunkBytes, need);
            FChunks.push_back(std::make_unique_for_overwrite<char[]>(std::size_t(FCapacity)));
            FUsed.push_back(0);
        }
        if (FCount % GroupLines == 0)
            FGroups.push_back({quint32(FChunks.size() - 1), quint32(FUsed.back()), FEnd});
        char* at = FChunks.back().get() + FUsed.back();
        std::copy(header, header + headerSize, at);
        std::copy(bytes.begin(), bytes.end(), at + headerSize);
        FUsed.back() += need;
        ++FCount;
        FEnd += line.size() + 1;
    }

    void Clear() { *this = LineStore(); }

    QString Line(qint64 index) const
    {
        if (index < 0 || index >= FCount)
            return {};
        Place place = GroupStart(index);
        for (qint64 skip = index % GroupLines; skip > 0; --skip)
            Read(place);
        return QString::fromUtf8(Read(place));
    }

    int Length(qint64 index) const
    {
        if (index < 0 || index >= FCount)
            return 0;
        Place place = GroupStart(index);
        for (qint64 skip = index % GroupLines; skip > 0; --skip)
            Read(place);
        return Utf16Length(Read(place));
    }

    // Where the line starts in the lines joined by line feeds.
    qint64 Offset(qint64 index) const
    {
        if (index <= 0 || FCount == 0)
            return 0;
        if (index >= FCount)
            return Characters();
        const Group& group = FGroups[std::size_t(index / GroupLines)];
        Place place{group.chunk, group.offset};
        qint64 offset = group.start;
        for (qint64 skip = index % GroupLines; skip > 0; --skip)
            offset += Utf16Length(Read(place)) + 1;
        return offset;
    }

    // The line holding a place of the joined text; the line feed after a line belongs to it.
    qint64 LineAt(qint64 offset) const
    {
        if (FCount == 0 || offset <= 0)
            return 0;
        const auto after = std::upper_bound(FGroups.begin(), FGroups.end(), offset,
                                            [](qint64 o, const Group& g) { return o < g.start; });
        const std::size_t group = std::size_t(after - FGroups.begin()) - 1;
        Place place{FGroups[group].chunk, FGroups[group].offset};
        qint64 start = FGroups[group].start;
        const qint64 first = qint64(group) * GroupLines;
        const qint64 last = std::min(FCount, first + GroupLines) - 1;
        for (qint64 index = first; index < last; ++index) {
            start += Utf16Length(Read(place)) + 1;
            if (offset < start)
                return index;
        }
        return last;
    }

    // The joined text's length: every line and a line feed between each two.
    qint64 Characters() const { return FCount > 0 ? FEnd - 1 : 0; }

    qint64 Bytes() const
    {
        qint64 bytes = qint64(FGroups.size() * sizeof(Group));
        for (std::size_t i = 0; i < FChunks.size(); ++i)
            bytes += i + 1 < FChunks.size() ? FUsed[i] : FCapacity;
        return bytes;
    }

private:
    static constexpr int GroupLines = 64;
    static constexpr qsizetype ChunkBytes = 64 * 1024;

    struct Group {
        quint32 chunk;
        quint32 offset;
        qint64 start;
    };
    struct Place {
        quint32 chunk;
        quint32 offset;
    };

    Place GroupStart(qint64 index) const
    {
        const Group& group = FGroups[std::size_t(index / GroupLines)];
        return {group.chunk, group.offset};
    }

    // The line's bytes at the place, which moves on to the next line.
    QByteArrayView Read(Place& place) const
    {
        if (place.offset == FUsed[place.chunk]) {
            ++place.chunk;
            place.offset = 0;
        }
        const auto* at =
            reinterpret_cast<const unsigned char*>(FChunks[place.chunk].get()) + place.offset;
        qsizetype size = 0;
        int shift = 0;
        const unsigned char* p = at;
        for (;; shift += 7) {
            size |= qsizetype(*p & 0x7F) << shift;
            if ((*p++ & 0x80) == 0)
                break;
        }
        place.offset += quint32((p - at) + size);
        return {reinterpret_cast<const char*>(p), size};
    }

    std::vector<std::unique_ptr<char[]>> FChunks;
    std::vector<qsizetype> FUsed;
    qsizetype FCapacity = 0;
    // A deque grows by blocks of its own size, never by copying what it holds.
    std::deque<Group> FGroups;
    qint64 FCount = 0;
    qint64 FEnd = 0;
};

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

// What the memo shows and where: the lines, the caret and selection, and the layouts of the
// lines in view.
struct TMemo::View {
    // A place in the text: a line and a character of it.
    struct Pos {
        qint64 line = 0;
        int column = 0;
        auto operator<=>(const Pos&) const = default;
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

    explicit View(TMemo* memo) : FMemo(memo) {}

    TMemo* FMemo;
    LineStore FLines;
    Pos FCaret;
    Pos FAnchor;
    // Where Up and Down aim, kept across lines of different lengths.
    qreal FDesiredX = -1;
    mutable std::unordered_map<qint64, std::unique_ptr<QTextLayout>> FLayouts;
    mutable int FLayoutWidth = -1;
    QBasicTimer FBlink;
    bool FCaretOn = false;
    QBasicTimer FTripleClick;
    QPoint FTripleClickPoint;
    Unit FUnit = Unit::Character;
    Pos FUnitStart;
    Pos FUnitEnd;
    bool FSelecting = false;
    bool FAdding = false;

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

    // A line's layout, made when first asked for. Lines never change once added, so a kept
    // layout stays right until the width, the font or the style changes; only lines that are
    // there are asked for.
    QTextLayout* Layout(qint64 line) const
    {
        const int width = Viewport()->width();
        if (width != FLayoutWidth) {
            FLayouts.clear();
            FLayoutWidth = width;
        }
        auto& slot = FLayouts[line];
        if (!slot) {
            slot = std::make_unique<QTextLayout>(FLines.Line(line), FMemo->font(), Viewport());
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            slot->setTextOption(option);
            slot->setCacheEnabled(true);
            const qreal lineWidth = std::max(1, width - 2 * Margin);
            qreal y = 0;
            slot->beginLayout();
            for (QTextLine row = slot->createLine(); row.isValid(); row = slot->createLine()) {
                row.setLeadingIncluded(true);
                row.setLineWidth(lineWidth);
                row.setPosition(QPointF(Margin, y));
                y += row.height();
            }
            slot->endLayout();
        }
        return slot.get();
    }
    // Whole pixels, so that the lines stand on pixel rows and scrolling moves them exactly.
    int Height(qint64 line) const { return qCeil(Layout(line)->boundingRect().height()); }

    // How many lines ending with the given one fit in the viewport together.
    qint64 FitEndingAt(qint64 last) const
    {
        const int room = Viewport()->height() - 2 * Margin;
        qint64 fit = 0;
        int used = 0;
        for (qint64 line = last; line >= 0; --line) {
            used += Height(line);
            if (used > room)
                break;
            ++fit;
        }
        return std::max<qint64>(fit, 1);
    }

    // The scroll bar counts lines: the first line in view, up to the last lines that fit.
    void UpdateRange()
    {
        const qint64 count = FLines.Count();
        const qint64 fit = count > 0 ? FitEndingAt(count - 1) : 1;
        const bool wasAdding = std::exchange(FAdding, true);
        Bar()->setRange(0, int(std::max<qint64>(0, count - fit)));
        Bar()->setPageStep(int(fit));
        Bar()->setSingleStep(1);
        FAdding = wasAdding;
    }

    // At the end of the scroll range the newest line stands at the bottom; elsewhere the line
    // the scroll bar names is the first one in view.
    bool BottomAligned() const
    {
        return Bar()->maximum() > 0 && Bar()->value() >= Bar()->maximum();
    }

    std::vector<Placed> Shown() const
    {
        std::vector<Placed> shown;
        const qint64 count = FLines.Count();
        if (count == 0)
            return shown;
        const int height = Viewport()->height();
        if (BottomAligned()) {
            int bottom = height - Margin;
            for (qint64 line = count - 1; line >= 0 && bottom > 0; --line) {
                const int h = Height(line);
                bottom -= h;
                shown.push_back({line, bottom, h, Layout(line)});
            }
            std::reverse(shown.begin(), shown.end());
        } else {
            const qint64 first = std::min<qint64>(Bar()->value(), count - 1);
            int top = first == 0 ? Margin : 0;
            for (qint64 line = first; line < count && top < height; ++line) {
                const int h = Height(line);
                shown.push_back({line, top, h, Layout(line)});
                top += h;
            }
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
        return QRect(qRound(row.cursorToX(p.column)), placed->top + qRound(row.y()), width,
                     qCeil(row.height()));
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
        const qreal y = point.y() - placed->top;
        QTextLine row = layout->lineAt(0);
        for (int i = 0; i < layout->lineCount(); ++i) {
            if (y >= layout->lineAt(i).y())
                row = layout->lineAt(i);
        }
        if (y < 0 && placed == &shown.front())
            row = layout->lineAt(0);
        return {placed->line, row.xToCursor(point.x(), QTextLine::CursorBetweenCharacters)};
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

    // Brings the line into view, scrolling as little as it takes.
    void EnsureVisible(qint64 line)
    {
        const std::vector<Placed> shown = Shown();
        const int height = Viewport()->height();
        if (const Placed* placed = Find(shown, line);
            placed && placed->top >= 0 && placed->top + placed->height <= height)
            return;
        if (shown.empty() || line <= shown.front().line)
            Bar()->setValue(int(std::min<qint64>(line, Bar()->maximum())));
        else
            Bar()->setValue(int(std::min<qint64>(line - FitEndingAt(line) + 1, Bar()->maximum())));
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
            EnsureVisible(FCaret.line);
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
        const QString text = FLines.Line(p.line);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
        finder.setPosition(p.column);
        qsizetype start = p.column;
        if (!finder.isAtBoundary())
            start = finder.toPreviousBoundary();
        finder.setPosition(p.column);
        qsizetype end = finder.toNextBoundary();
        if (start < 0)
            start = 0;
        if (end < 0)
            end = text.size();
        return {{p.line, int(start)}, {p.line, int(end)}};
    }
    std::pair<Pos, Pos> UnitAt(Pos p) const
    {
        if (FUnit == Unit::Word)
            return WordAt(p);
        if (FUnit == Unit::Line)
            return {{p.line, 0}, {p.line, FLines.Length(p.line)}};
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
        // An empty memo has nowhere to go, and no line to lay out: a layout made for a line
        // not yet there would be kept and shown for the line once added.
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
            // A wrapped row ends before the space it broke at, which belongs to no row shown.
            if (row.lineNumber() + 1 < layout->lineCount() && end > row.textStart())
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

    void Repaint() const
    {
        FLayouts.clear();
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
    const bool wasBottom = view.BottomAligned();
    const bool wasSelection = view.FAnchor != view.FCaret;
    const QRect oldCaret = view.CaretShown() ? view.CaretRect() : QRect();
    const qint64 first = view.FLines.Count();
    const qint64 insertedAt = view.FLines.Characters();

    // Every line the text holds becomes a line of its own; a carriage return and line feed
    // together are one break.
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (!IsLineBreak(s.at(i)))
            continue;
        view.FLines.Append(QStringView(s).mid(start, i - start));
        if (s.at(i) == u'\r' && i + 1 < s.size() && s.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    view.FLines.Append(QStringView(s).mid(start));

    // The caret goes to the end and the view follows it there: a log shows its newest line.
    view.FAdding = true;
    view.UpdateRange();
    view.FAnchor = view.FCaret = view.End();
    view.FDesiredX = -1;
    FMemo->verticalScrollBar()->setValue(FMemo->verticalScrollBar()->maximum());
    view.FAdding = false;
    view.Prune();

    // Held at the bottom, the lines in view move up by the new lines' height: the picture is
    // scrolled and only the strip it uncovers is painted, with the caret's old place.
    int added = 0;
    for (qint64 line = first; line < view.FLines.Count() && added < viewport->height(); ++line)
        added += view.Height(line);
    if (!wasSelection && wasBottom && view.BottomAligned() && added < viewport->height()) {
        viewport->scroll(0, -added);
        if (!oldCaret.isNull())
            viewport->update(oldCaret.translated(0, -added).adjusted(-1, 0, 1, 0));
    } else if (!wasSelection && !wasBottom && !view.BottomAligned() &&
               FMemo->verticalScrollBar()->value() == 0) {
        const std::vector<TMemo::View::Placed> shown = view.Shown();
        if (const auto* placed = view.Find(shown, first))
            viewport->update(0, placed->top, viewport->width(), viewport->height() - placed->top);
        if (!oldCaret.isNull())
            viewport->update(oldCaret.adjusted(-1, 0, 1, 0));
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
        QAccessibleTextCursorEvent cursor(FMemo, int(view.ToOffset(view.FCaret)));
        QAccessible::updateAccessibility(&cursor);
    }
}

void TMemoLines::Clear()
{
    TMemo::View& view = *FMemo->FView;
    const qint64 removed = view.FLines.Characters();
    const QString text = QAccessible::isActive() ? FMemo->toPlainText() : QString();
    view.FLines.Clear();
    view.FLayouts.clear();
    view.FAnchor = view.FCaret = {};
    view.UpdateRange();
    FMemo->viewport()->update();
    if (removed > 0 && QAccessible::isActive()) {
        QAccessibleTextRemoveEvent event(FMemo, 0, text);
        QAccessible::updateAccessibility(&event);
    }
}

QString TMemoLines::Text() const
{
    const LineStore& lines = FMemo->FView->FLines;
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
    FView->Select({}, {}, false);
    verticalScrollBar()->setValue(0);
    viewport()->update();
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
    FView->EnsureVisible(FView->FromOffset(position).line);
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
            const QTextLine row = placed.layout->lineAt(placed.layout->lineCount() - 1);
            const qreal x = row.cursorToX(length);
            painter.fillRect(QRectF(x, placed.top + row.y(), fontMetrics().horizontalAdvance(u' '),
                                    row.height()),
                             colours.brush(QPalette::Highlight));
        }
        if (placed.line == FView->FCaret.line && FView->CaretShown())
            placed.layout->drawCursor(&painter, origin, FView->FCaret.column, 1);
    }
    FView->Prune();
}

void TMemo::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const bool atEnd = verticalScrollBar()->value() == verticalScrollBar()->maximum() &&
                       verticalScrollBar()->maximum() > 0;
    FView->UpdateRange();
    if (atEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

void TMemo::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        const bool atEnd = FView->BottomAligned();
        FView->Repaint();
        FView->UpdateRange();
        if (atEnd)
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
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
    if (event->matches(QKeySequence::SelectAll)) {
        FView->FDesiredX = -1;
        FView->Select({}, FView->End());
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        if (HasSelection())
            QGuiApplication::clipboard()->setText(SelectedText());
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
        View::Pos to = FView->Moved(binding.to);
        // Without Shift, Left and Right leave a selection at its start or its end.
        if (!select && HasSelection() && (binding.to == Move::Left || binding.to == Move::Right))
            to = binding.to == Move::Left ? std::min(FView->FAnchor, FView->FCaret)
                                          : std::max(FView->FAnchor, FView->FCaret);
        if (binding.to == Move::PageUp || binding.to == Move::PageDown) {
            QScrollBar* bar = verticalScrollBar();
            bar->setValue(bar->value() + (binding.to == Move::PageUp ? -1 : 1) * bar->pageStep());
        }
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
    FView->FSelecting = true;
    FView->FDesiredX = -1;
    if (FView->FTripleClick.isActive() &&
        (at - FView->FTripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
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
    FView->FUnit = View::Unit::Word;
    FView->FSelecting = true;
    std::tie(FView->FUnitStart, FView->FUnitEnd) = FView->UnitAt(FView->PositionAt(at));
    FView->Select(FView->FUnitStart, FView->FUnitEnd);
    FView->FTripleClickPoint = at;
    FView->FTripleClick.start(QApplication::doubleClickInterval(), this);
}

void TMemo::mouseMoveEvent(QMouseEvent* event)
{
    if (!FView->FSelecting || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    // Dragging past the top or the bottom scrolls a line at a time.
    QScrollBar* bar = verticalScrollBar();
    if (at.y() < 0)
        bar->setValue(bar->value() - 1);
    else if (at.y() >= viewport()->height())
        bar->setValue(bar->value() + 1);
    FView->Extend(FView->PositionAt(at));
}

void TMemo::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !FView->FSelecting) {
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
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TMemo::scrollContentsBy(int, int)
{
    // A new line paints only what it changed; any other scrolling shows the view afresh.
    if (!FView->FAdding)
        viewport()->update();
}
