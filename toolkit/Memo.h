#pragma once
// The memo: a read-only, word-wrapping, scrollable list of lines. It raises no events.
// Appending a line costs the same however many lines there are already, and moves the caret to
// the end, so the newest line is shown.
//
// It is built as Qt builds its text views, in parts of one job each, through which what is
// shown flows one way, from the lines to the screen, and what the user does flows from the
// control to the view:
// - the lines, in compact storage of their own (MemoLines.h), about 9 bytes for a time of day;
// - their layouts (MemoLayouts.h): QTextLayout shapes and wraps a line at the memo's width,
//   only for the lines asked for, kept while they stay in view;
// - the rows they make (MemoRows.h), counted by blocks of lines as they are first shown;
// - the viewport (MemoViewport.h): the row at the top, the scroll range, where each place
//   stands and which place is at a point. It scrolls by rows as Qt's text views do: the top
//   row is always whole, a step is a row, a page is the rows in view less one, and at the end
//   of the range the newest row stands at the bottom;
// - the control (MemoControl.h): the caret and the selection, and the keys and the mouse;
// - and this widget, which joins them and paints what the viewport shows.
//
// Places in the text are offsets in the lines joined by line feeds, as the clipboard and
// assistive technology see the text.

#include "Controls.h"
#include "MemoLines.h"

#include <QAbstractScrollArea>

#include <memory>

class TMemo;

// The memo's lines, each read or appended in time independent of how many lines there are.
class TMemoLines : public TStrings {
public:
    explicit TMemoLines(TMemo* memo) : FMemo(memo) {}
    int Count() const override;
    QString Strings(int index) const override;
    // Appends the text as new last lines: one line, or one per line break the text holds.
    void Add(const QString& s) override;
    void Clear() override;
    // The whole text: every line followed by a carriage return and a line feed.
    QString Text() const;

private:
    TMemo* FMemo;
};

class TMemo : public TWidget<QAbstractScrollArea> {
public:
    explicit TMemo(QWidget* parent);
    ~TMemo() override;
    TMemoLines* Lines() { return &FLines; }
    void FrameRecreated() override;

    // The lines joined by line feeds, as they are shown and copied.
    QString toPlainText() const;
    qint64 CharacterCount() const;

    // The caret and the selection, which runs from the anchor to the caret.
    qint64 CaretPosition() const;
    qint64 AnchorPosition() const;
    bool HasSelection() const { return CaretPosition() != AnchorPosition(); }
    QString SelectedText() const;
    // Moves the caret, keeping the anchor or bringing it along, and scrolls it into view.
    void SetCaretPosition(qint64 position, bool keepAnchor = false);
    // Where the caret is drawn, and the place nearest to a point, in the viewport's coordinates.
    QRect CaretRect() const;
    qint64 PositionAt(QPoint point) const;
    // The text between two places, the line a place is in and where a line starts, for those
    // who read the text by pieces (assistive technology).
    QString TextBetween(qint64 from, qint64 to) const;
    qint64 LineAt(qint64 position) const;
    qint64 LineStart(qint64 line) const;
    // The box of the character at a place, in the viewport's coordinates; empty out of view.
    QRect CharacterRect(qint64 position) const;
    // Brings the line of a place into view, scrolling as little as it takes; the caret stays.
    void ShowPosition(qint64 position);

    // How many lines hold a layout now, and the bytes the lines' storage holds: what the memo
    // costs beyond its widgets.
    int LaidOutLines() const;
    qint64 StorageBytes() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class TMemoLines;
    struct Parts;
    // The one way in for new lines, and the one way to empty the memo.
    void Append(const QString& text);
    void Empty();

    TMemoLines FLines{this};
    std::unique_ptr<Parts> FParts;
};
