/*
 * Turns key, mouse and timer events into a caret and an anchor, and gets their changes painted,
 * scrolled to and announced. Keys pass through Key and Moved to Select; a press fixes a unit (a
 * place, a word or a line) that Extend grows from as the pointer moves or AutoScroll ticks, and
 * Release ends it. FHeld, FSelecting and FMightDrag carry the state of a press from one mouse
 * handler to the next. FDesiredX joins successive vertical moves: Vertical measures it when it is
 * negative, and horizontal keys, presses and added lines set it back to -1.
 */
#include "MemoControl.h"
#include "TextBoundary.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QStyleHints>
#include <QTextBoundaryFinder>

#include <algorithm>

void TMemoControl::Select(TLinePlace anchor, TLinePlace caret, bool scroll)
{
    // Both flags compare with the old places, so they are worked out before the fields are
    // overwritten. A bare caret going from column 3 to 4 sets only the first; collapsing a
    // selection sets both, since its old highlight has to be painted out.
    const bool changed = anchor != FAnchor || caret != FCaret;
    const bool selectionChanged = changed && (FAnchor != FCaret || anchor != caret);
    if (selectionChanged)
        FMemo->viewport()->update();
    else
        UpdateCaret();
    // UpdateCaret reads FCaret, so the old caret's rectangle had to be marked for repainting
    // before this. StartBlinking marks the new one, after any scrolling has settled where it is.
    FAnchor = anchor;
    FCaret = caret;
    if (scroll)
        FViewport.EnsureVisible(FCaret);
    if (FMemo->hasFocus())
        StartBlinking();
    if (changed && QAccessible::isActive()) {
        if (selectionChanged) {
            // A selection that has just collapsed comes here too, with equal ends, which tells
            // assistive technology that nothing is selected any more.
            const auto [from, to] = Selection();
            QAccessibleTextSelectionEvent event(FMemo, int(FLines.OffsetOf(from)),
                                                int(FLines.OffsetOf(to)));
            event.setCursorPosition(int(FLines.OffsetOf(FCaret)));
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleTextCursorEvent event(FMemo, int(FLines.OffsetOf(FCaret)));
            QAccessible::updateAccessibility(&event);
        }
    }
}

void TMemoControl::SetCaret(TLinePlace place, bool keepAnchor)
{
    FDesiredX = -1;
    Select(keepAnchor ? FAnchor : place, place);
}

void TMemoControl::LinesAdded()
{
    if (FHeld)
        return;
    // The places are set directly, not through Select, so nothing is repainted, scrolled or
    // announced here.
    FAnchor = FCaret = FLines.End();
    FDesiredX = -1;
}

void TMemoControl::Clear()
{
    FAnchor = FCaret = {};
    FDesiredX = -1;
}

void TMemoControl::ForgetPress()
{
    FHeld = FSelecting = FMightDrag = false;
    FAutoScroll.stop();
}

bool TMemoControl::CaretShown() const
{
    return FMemo->hasFocus() && FCaretOn;
}

void TMemoControl::StartBlinking()
{
    // Each call starts again with the caret on, so it stays visible while it is being moved and
    // blinks only once it rests.
    FCaretOn = true;
    // The flash time covers a whole on-and-off cycle, so a tick takes half of it: 1000 ms toggles
    // the caret every 500. Below 2 the half would be 0, a timer that fires without pause, so the
    // timer is stopped instead and the caret stays on.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (FMemo->hasFocus() && flash >= 2)
        FBlink.start(flash / 2, this);
    else
        FBlink.stop();
    UpdateCaret();
}

void TMemoControl::FocusLost()
{
    // A pop-up or another window that takes the focus takes the button's release too.
    FHeld = false;
    FBlink.stop();
    FCaretOn = false;
    UpdateCaret();
}

bool TMemoControl::Key(QKeyEvent* event)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (event->matches(QKeySequence::SelectAll)) {
        FDesiredX = -1;
        Select({}, FLines.End());
        OfferSelection();
        return true;
    }
    if (event->matches(QKeySequence::Copy)) {
        if (HasSelection())
            clipboard->setText(SelectedText());
        // The copy key is taken even with nothing selected; the clipboard then keeps what it had.
        return true;
    }
    struct Binding {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        Motion to;
    };
    static constexpr Binding Bindings[] = {
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Motion::Left},
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Motion::Right},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Motion::WordLeft},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Motion::WordRight},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Motion::Up},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Motion::Down},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Motion::PageUp},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Motion::PageDown},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Motion::RowStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Motion::RowEnd},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Motion::Start},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Motion::End},
    };
    for (const Binding& binding : Bindings) {
        // A selecting key and its plain twin share one entry and one motion; this flag later
        // decides whether the anchor stays or follows the caret.
        const bool select = event->matches(binding.select);
        if (!select && !event->matches(binding.move))
            continue;
        const bool page = binding.to == Motion::PageUp || binding.to == Motion::PageDown;
        if (!page && binding.to != Motion::Up && binding.to != Motion::Down)
            FDesiredX = -1;
        // A page moves the view and the caret by the same rows, so the caret keeps its place
        // on the screen; the caret is brought into view first.
        if (page)
            FViewport.EnsureVisible(FCaret);
        // Moved works out the target and leaves the caret alone until Select. With columns 3 to 8
        // selected, a plain Left ends at 3 and a plain Right at 8, whichever end the caret is on;
        // the word motions keep the target found here.
        TLinePlace to = Moved(binding.to);
        // Without Shift, Left and Right leave a selection at its start or its end.
        if (!select && HasSelection() &&
            (binding.to == Motion::Left || binding.to == Motion::Right))
            to = binding.to == Motion::Left ? Selection().first : Selection().second;
        if (page)
            FViewport.Scroll(binding.to == Motion::PageUp ? QAbstractSlider::SliderPageStepSub
                                                          : QAbstractSlider::SliderPageStepAdd);
        Select(select ? FAnchor : to, to);
        return true;
    }
    // Read-only: nothing else a key does changes the memo.
    return false;
}

bool TMemoControl::Press(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    const QPoint at = event->position().toPoint();
    const TLinePlace p = FViewport.PositionAt(at);
    FHeld = true;
    FDesiredX = -1;
    FPointer = at;
    // A press counts as the third click while the timer started by DoubleClick still runs and the
    // pointer is near where that click landed.
    const bool tripleClick = FTripleClick.isActive() && (at - FTripleClickPoint).manhattanLength() <
                                                            QApplication::startDragDistance();
    // A press on the selection holds it, to be dragged away or, once released, cleared.
    if (!tripleClick && !(event->modifiers() & Qt::ShiftModifier) && InSelection(p)) {
        // FSelecting stays false on this path, so Move can start a drag but not extend, and the
        // selection is left as it is until the release.
        FMightDrag = true;
        FPressPoint = at;
        return true;
    }
    FSelecting = true;
    if (tripleClick) {
        FTripleClick.stop();
        FUnit = Unit::Line;
    } else if (event->modifiers() & Qt::ShiftModifier) {
        FUnit = Unit::Character;
        // The unit is empty and sits at the anchor, so a drag to either side pivots there: with
        // the anchor at column 5, a pointer at 2 selects 2 to 5, and at 9 selects 5 to 9.
        FUnitStart = FUnitEnd = FAnchor;
        Select(FAnchor, p);
        return true;
    } else {
        FUnit = Unit::Character;
    }
    // UnitAt reads FUnit, so the unit has to be chosen first. A plain click gets two equal places,
    // which drops any earlier selection.
    std::tie(FUnitStart, FUnitEnd) = UnitAt(p);
    Select(FUnitStart, FUnitEnd);
    return true;
}

bool TMemoControl::DoubleClick(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    const QPoint at = event->position().toPoint();
    FHeld = true;
    FMightDrag = false;
    FUnit = Unit::Word;
    FSelecting = true;
    std::tie(FUnitStart, FUnitEnd) = UnitAt(FViewport.PositionAt(at));
    Select(FUnitStart, FUnitEnd);
    FTripleClickPoint = at;
    FTripleClick.start(QApplication::doubleClickInterval(), this);
    return true;
}

bool TMemoControl::Move(QMouseEvent* event)
{
    // A move event names no button of its own, so the set of buttons held down is asked instead.
    if (!(event->buttons() & Qt::LeftButton))
        return false;
    const QPoint at = event->position().toPoint();
    if (FMightDrag) {
        // Up to the drag distance the move is taken but does nothing, so a slightly shaky click
        // still ends as a click in Release.
        if ((at - FPressPoint).manhattanLength() < QApplication::startDragDistance())
            return true;
        // The selected text goes wherever it is dropped, as text; the memo keeps it.
        FMightDrag = false;
        // Qt disposes of the drag object after it has run, and the drag owns its mime data, so
        // neither is deleted here.
        auto* drag = new QDrag(FMemo->viewport());
        auto* data = new QMimeData;
        data->setText(SelectedText());
        drag->setMimeData(data);
        // exec runs an event loop until the drop, and this object may be destroyed meanwhile. The
        // guarded pointer is then null, and no member may be touched.
        const QPointer<TMemoControl> alive(this);
        drag->exec(Qt::CopyAction);
        // The drag took the release.
        if (alive)
            FHeld = false;
        return true;
    }
    if (!FSelecting)
        return false;
    // Kept for AutoScroll, which runs from a timer and has no event to ask for the pointer.
    FPointer = at;
    Extend(FViewport.PositionAt(at));
    // Held past the top or the bottom, the view scrolls on towards the pointer.
    if (at.y() < 0 || at.y() >= FMemo->viewport()->height()) {
        // A running timer is left alone: restarting it on each move would keep putting off the
        // next scroll.
        if (!FAutoScroll.isActive())
            FAutoScroll.start(100, this);
    } else {
        FAutoScroll.stop();
    }
    return true;
}

bool TMemoControl::Release(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    FHeld = false;
    FAutoScroll.stop();
    if (FMightDrag) {
        // A click on the selection that did not drag it puts the caret there.
        FMightDrag = false;
        const TLinePlace p = FViewport.PositionAt(event->position().toPoint());
        Select(p, p);
        return true;
    }
    if (!FSelecting)
        return false;
    FSelecting = false;
    OfferSelection();
    return true;
}

void TMemoControl::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == FBlink.timerId()) {
        FCaretOn = !FCaretOn;
        UpdateCaret();
    } else if (event->timerId() == FTripleClick.timerId()) {
        // The timer would otherwise repeat; stopping it at the first tick makes it a single wait,
        // after which a press is an ordinary one again.
        FTripleClick.stop();
    } else if (event->timerId() == FAutoScroll.timerId()) {
        AutoScroll();
    } else {
        QObject::timerEvent(event);
    }
}

void TMemoControl::UpdateCaret()
{
    const QRect rect = CaretRect();
    if (!rect.isNull())
        FMemo->viewport()->update(rect.adjusted(-1, 0, 1, 0));
}

std::pair<TLinePlace, TLinePlace> TMemoControl::UnitAt(TLinePlace p) const
{
    if (FUnit == Unit::Word) {
        const auto [start, end] =
            PieceAround(FLines.Line(p.line), p.column, QTextBoundaryFinder::Word);
        return {{p.line, int(start)}, {p.line, int(end)}};
    }
    if (FUnit == Unit::Line) {
        if (p.line + 1 < FLines.Count())
            return {{p.line, 0}, {p.line + 1, 0}};
        return {{p.line, 0}, {p.line, FLines.Length(p.line)}};
    }
    return {p, p};
}

void TMemoControl::Extend(TLinePlace p)
{
    // The unit first pressed stays selected whichever way the pointer goes. With a word at columns
    // 6 to 11 pressed, a pointer in the word at 0 to 5 puts the anchor at 11 and the caret at 0;
    // one in the word at 12 to 17 puts them at 6 and 17.
    const auto [start, end] = UnitAt(p);
    if (p < FUnitStart)
        Select(FUnitEnd, start);
    else
        Select(FUnitStart, std::max(end, FUnitEnd));
}

// Scrolls a row towards the pointer held past an edge, extends the selection to it, and
// comes again the sooner the farther the pointer is, as Qt's text views do.
void TMemoControl::AutoScroll()
{
    const int height = FMemo->viewport()->height();
    // Counts the pixels past the edge. In a viewport 200 high the last row of pixels is 199, so y
    // = 200 and y = -1 are both 1 beyond.
    const int beyond = FPointer.y() < 0 ? -FPointer.y() : FPointer.y() - (height - 1);
    if (beyond <= 0 || !FSelecting) {
        FAutoScroll.stop();
        return;
    }
    FViewport.Scroll(FPointer.y() < 0 ? QAbstractSlider::SliderSingleStepSub
                                      : QAbstractSlider::SliderSingleStepAdd);
    // The position is looked up after the scroll, so the selection reaches the row that has just
    // come into view.
    Extend(FViewport.PositionAt(FPointer));
    // The delay falls with the square of the distance: up to 7 pixels gives 4900 / 49 = 100 ms, 14
    // gives 25 and 70 gives 1. Farther out the division yields 0, which is raised to 1.
    const int distance = std::max(beyond, 7);
    FAutoScroll.start(std::max(1, 4900 / (distance * distance)), this);
}

bool TMemoControl::InSelection(TLinePlace p) const
{
    const auto [from, to] = Selection();
    // The end is exclusive: with columns 3 to 8 selected, a press at 3 holds the selection and one
    // at 8 starts a new one.
    return from != to && p >= from && p < to;
}

TLinePlace TMemoControl::Vertical(TLinePlace from, int rows)
{
    const QTextLine row = FLayouts.Layout(from.line)->lineForTextPosition(from.column);
    // Measured on the first of a run of vertical moves and then reused, so passing through a short
    // row does not pull the caret left for good.
    if (FDesiredX < 0)
        FDesiredX = row.cursorToX(from.column);
    qint64 line = from.line;
    int number = row.lineNumber();
    for (; rows < 0; ++rows) {
        if (number > 0) {
            --number;
        } else if (line > 0) {
            --line;
            number = FLayouts.Layout(line)->lineCount() - 1;
        } else {
            return {0, 0};
        }
    }
    for (; rows > 0; --rows) {
        if (number + 1 < FLayouts.Layout(line)->lineCount()) {
            ++number;
        } else if (line + 1 < FLines.Count()) {
            ++line;
            number = 0;
        } else {
            return FLines.End();
        }
    }
    return {line, FLayouts.Layout(line)->lineAt(number).xToCursor(FDesiredX)};
}

TLinePlace TMemoControl::Moved(Motion motion)
{
    // An empty memo has nowhere to go, and no line to lay out.
    if (FLines.Count() == 0)
        return {};
    const TLinePlace from = FCaret;
    QTextLayout* layout = FLayouts.Layout(from.line);
    const int length = layout->text().size();
    switch (motion) {
    case Motion::Left:
    case Motion::WordLeft:
        // The line feed counts as one step: from column 0 the caret goes to the end of the line
        // above, and on the first line it stays put.
        if (from.column == 0)
            return from.line > 0 ? TLinePlace{from.line - 1, FLines.Length(from.line - 1)} : from;
        return {from.line,
                layout->previousCursorPosition(from.column, motion == Motion::WordLeft
                                                                ? QTextLayout::SkipWords
                                                                : QTextLayout::SkipCharacters)};
    case Motion::Right:
    case Motion::WordRight:
        if (from.column >= length)
            return from.line + 1 < FLines.Count() ? TLinePlace{from.line + 1, 0} : from;
        return {from.line,
                layout->nextCursorPosition(from.column, motion == Motion::WordRight
                                                            ? QTextLayout::SkipWords
                                                            : QTextLayout::SkipCharacters)};
    case Motion::Up:
        return Vertical(from, -1);
    case Motion::Down:
        return Vertical(from, 1);
    case Motion::PageUp:
        return Vertical(from, -FViewport.PageRows());
    case Motion::PageDown:
        return Vertical(from, FViewport.PageRows());
    case Motion::RowStart:
        return {from.line, layout->lineForTextPosition(from.column).textStart()};
    case Motion::RowEnd: {
        const QTextLine row = layout->lineForTextPosition(from.column);
        // For a row holding "hello " with more rows after it, the end is 6, which is also where
        // the next row starts; stepping back to 5 keeps the caret on this row.
        int end = row.textStart() + row.textLength();
        // A row broken at a space ends before it; one broken inside a word ends at the
        // break, which the next row's first character follows.
        if (row.lineNumber() + 1 < layout->lineCount() && end > row.textStart() &&
            layout->text().at(end - 1).isSpace())
            --end;
        return {from.line, end};
    }
    case Motion::Start:
        return {};
    case Motion::End:
        return FLines.End();
    }
    return from;
}

void TMemoControl::OfferSelection() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // With nothing selected, the primary selection keeps what it had.
    if (HasSelection() && clipboard->supportsSelection())
        clipboard->setText(SelectedText(), QClipboard::Selection);
}
