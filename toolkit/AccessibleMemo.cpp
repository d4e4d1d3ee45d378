// The memo as assistive technology reads it, a line at a time from the memo's storage.

#include "AccessibleMemo.h"

#include "Memo.h"

#include <algorithm>

// Answers assistive technology's questions about a memo by asking the memo each time, so no text,
// caret or selection is kept here. Offsets run through the whole text, one line feed counted
// between lines; textAtOffset turns an offset into a line and a column, finds the piece there and
// turns its ends back into offsets. The base's textBeforeOffset and textAfterOffset step through
// the text by calling textAtOffset again.
MemoAccessible::MemoAccessible(TMemo* memo)
    : TextAccessible(memo->Widget(), QAccessible::EditableText), FMemo(memo)
{
}

QAccessible::State MemoAccessible::state() const
{
    QAccessible::State state = TextAccessible::state();
    state.readOnly = true;
    state.selectableText = true;
    state.multiLine = true;
    return state;
}

void MemoAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    // The memo has one selection at most, index 0. The caret may stand before the anchor, so the
    // ends are sorted: caret 2 and anchor 7 give 2 and 7.
    if (selectionIndex != 0 || !Memo()->HasSelection())
        return;
    *startOffset = int(std::min(Memo()->CaretPosition(), Memo()->AnchorPosition()));
    *endOffset = int(std::max(Memo()->CaretPosition(), Memo()->AnchorPosition()));
}

int MemoAccessible::selectionCount() const
{
    return Memo()->HasSelection() ? 1 : 0;
}

void MemoAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void MemoAccessible::removeSelection(int selectionIndex)
{
    // Setting the caret where it already stands, without extending, drops the selection and leaves
    // the caret in place.
    if (selectionIndex == 0)
        Memo()->SetCaretPosition(Memo()->CaretPosition());
}

void MemoAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    // The order matters: the first call puts the anchor at the start, the second extends from it
    // and leaves the caret at endOffset.
    Memo()->SetCaretPosition(startOffset);
    Memo()->SetCaretPosition(endOffset, true);
}

int MemoAccessible::cursorPosition() const
{
    return int(Memo()->CaretPosition());
}

void MemoAccessible::setCursorPosition(int position)
{
    Memo()->SetCaretPosition(position);
}

QString MemoAccessible::text(QAccessible::Text t) const
{
    // The value of a text field is its whole text.
    if (t == QAccessible::Value)
        return Memo()->toPlainText();
    return TextAccessible::text(t);
}

QString MemoAccessible::text(int startOffset, int endOffset) const
{
    return Memo()->TextBetween(startOffset, endOffset);
}

int MemoAccessible::characterCount() const
{
    return int(Memo()->CharacterCount());
}

// Lines and paragraphs are the memo's lines, read on their own; the smaller units lie within a
// line and are found in it.
QString MemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType type,
                                     int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = -1;
    const qint64 count = Memo()->CharacterCount();
    if (type == QAccessible::NoBoundary) {
        *startOffset = 0;
        *endOffset = int(count);
        return Memo()->toPlainText();
    }
    const int lines = Memo()->Lines()->Count();
    // An offset equal to count is let through, since the caret can stand after the last character.
    // On refusal both offsets stay -1, which the base's callers rely on.
    if (offset < 0 || offset > count || lines == 0)
        return {};
    const qint64 lineIndex = Memo()->LineAt(offset);
    const qint64 lineStart = Memo()->LineStart(lineIndex);
    const int column = int(offset - lineStart);
    const QString line = Memo()->Lines()->Strings(int(lineIndex));
    const bool last = lineIndex + 1 == lines;
    // Every line but the last owns its line feed, so the pieces join without gaps. With lines "ab"
    // and "cd", offset 1 gives [0, 3) and "ab\n", offset 4 gives [3, 5) and "cd".
    if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) {
        *startOffset = int(lineStart);
        *endOffset = int(lineStart + line.size() + (last ? 0 : 1));
        return last ? line : line + u'\n';
    }
    if (type == QAccessible::CharBoundary) {
        *startOffset = offset;
        *endOffset = int(std::min<qint64>(offset + 1, count));
        return text(*startOffset, *endOffset);
    }
    // Words and sentences are found in columns of this line, so lineStart must be added to report
    // them.
    const auto [start, end] = PieceAround(line, column, type);
    *startOffset = int(lineStart + start);
    *endOffset = int(lineStart + end);
    return line.mid(start, end - start);
}

QRect MemoAccessible::characterRect(int offset) const
{
    const QRect rect = Memo()->CharacterRect(offset);
    // A null rectangle must not be mapped, or it would come back with a screen position.
    if (rect.isNull())
        return {};
    return QRect(Memo()->Native()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int MemoAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint local = Memo()->Native()->viewport()->mapFromGlobal(point);
    if (!Memo()->Native()->viewport()->rect().contains(local))
        return -1;
    return int(Memo()->PositionAt(local));
}

void MemoAccessible::scrollToSubstring(int startIndex, int /*endIndex*/)
{
    Memo()->ShowPosition(startIndex);
}
