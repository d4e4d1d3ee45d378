#pragma once
// What part of the memo's text is in view, and where each place of it stands there.
//
// The view scrolls by rows, as Qt's text views do: the scroll bar's value is the row at the
// top, which is always whole; a step is a row, a page the rows in view less one. At the end of
// the range the newest row stands above the bottom margin. The layouts of the lines in view
// are kept, and let go of as the lines leave the view.

#include "MemoLayouts.h"
#include "MemoLines.h"
#include "MemoRows.h"

#include <QAbstractSlider>
#include <QRect>

#include <utility>
#include <vector>

class QAbstractScrollArea;
class QScrollBar;
class QWidget;

class TMemoViewport {
public:
    // A line in view, its layout, and where its top stands in the viewport.
    struct Placed {
        qint64 line;
        int top;
        int height;
        QTextLayout* layout;
    };

    TMemoViewport(const TLineStore& lines, TMemoLayouts& layouts, TMemoRows& rows,
                  QAbstractScrollArea* memo)
        : FLines(lines), FLayouts(layouts), FRows(rows), FMemo(memo)
    {
    }

    // The row at the top; shows the view from a row, as near to it as the range allows.
    TMemoRow Top() const { return FTop; }
    void SetTop(TMemoRow top);
    // The newest row at the bottom, or every row from the top where all fit.
    void ShowEnd();
    bool AtEnd() const;
    // New lines below: the range grows and the top stays.
    void LinesAdded() { UpdateRange(); }
    void Clear();
    // At a new size the top keeps its row number within its line, as far as the line has
    // rows; with a new font or style it keeps its first character. At the end, the newest row
    // stays at the bottom.
    void Resized(bool wasAtEnd);
    void Relayout();
    // The scroll bar was moved by the user: the view follows it.
    void FollowBar();
    // Moves the view as the scroll bar's arrows and groove do; its page is so many rows.
    void Scroll(QAbstractSlider::SliderAction action);
    int PageRows() const;

    // The lines in view, top first, and the one of them that is a given line.
    std::vector<Placed> Shown();
    static const Placed* Find(const std::vector<Placed>& shown, qint64 line);
    // The caret's box at a place, or with the character's width there; empty out of view.
    QRect PlaceRect(TLinePlace place, bool characterWidth);
    // The place nearest to a point; points above or below the lines in view go to the first
    // or last of them.
    TLinePlace PositionAt(QPoint point);
    // Brings the row of a place into view whole, scrolling as little as it takes.
    void EnsureVisible(TLinePlace place);

private:
    QWidget* Area() const;
    QScrollBar* Bar() const;
    // The scroll bar shows the row at the top, its page the rows that fit less one; its range
    // ends where the newest row stands at the bottom. The layouts of lines out of view go.
    void UpdateRange();
    void Restore(bool atEnd, TMemoRow top);
    // The first of the rows that end with the given one and fit above the bottom margin, and
    // how many they are; at least the given row.
    std::pair<TMemoRow, qint64> TopEndingAt(TMemoRow last);
    TMemoRow RowOf(TLinePlace place);
    // The first character of the row at the top.
    TLinePlace TopPlace();

    const TLineStore& FLines;
    TMemoLayouts& FLayouts;
    TMemoRows& FRows;
    QAbstractScrollArea* FMemo;
    TMemoRow FTop;
    // Set while the memo itself moves the scroll bar, which then shows what the view shows.
    bool FSyncing = false;
};
