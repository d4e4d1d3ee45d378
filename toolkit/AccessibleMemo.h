#pragma once
// The memo's interface: what assistive technology reads of the memo, read-only multi-line
// text whose lines are separated by line feeds.

#include "AccessibleText.h"

class TMemo;

// Lines are read from the memo's storage as they are asked for, never the whole text unless
// that is what is asked.
class MemoAccessible : public TextAccessible {
public:
    explicit MemoAccessible(TMemo* memo);

    QAccessible::State state() const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;

    int cursorPosition() const override;
    void setCursorPosition(int position) override;

    using TextAccessible::text;
    QString text(QAccessible::Text t) const override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override;

    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    // Brings the start of the range into view without moving the caret.
    void scrollToSubstring(int startIndex, int endIndex) override;

private:
    TMemo* Memo() const { return FMemo; }
    TMemo* FMemo;
};
