#pragma once
// What the user does in the memo: the caret and the anchor, the selection between them, the
// keys that move them, the clicks and drags that select, scrolling on past an edge, dragging
// the selected text out, and copying. The memo is read-only: nothing here changes its lines.
//
// While the left button is held in the memo the user is selecting: lines that arrive then
// are only added below, and the caret, the selection and the view stay until the release.

#include "MemoLayouts.h"
#include "MemoLines.h"
#include "MemoViewport.h"

#include <QBasicTimer>
#include <QObject>
#include <QPoint>

#include <utility>

class QAbstractScrollArea;
class QKeyEvent;
class QMouseEvent;

class TMemoControl : public QObject {
public:
    TMemoControl(const TLineStore& lines, TMemoLayouts& layouts, TMemoViewport& viewport,
                 QAbstractScrollArea* memo)
        : FLines(lines), FLayouts(layouts), FViewport(viewport), FMemo(memo)
    {
    }

    TLinePlace Caret() const { return FCaret; }
    TLinePlace Anchor() const { return FAnchor; }
    bool HasSelection() const { return FCaret != FAnchor; }
    // The selection's ends in text order.
    std::pair<TLinePlace, TLinePlace> Selection() const { return std::minmax(FAnchor, FCaret); }
    QString SelectedText() const { return FLines.Text(FAnchor, FCaret); }
    // Moves the caret, keeping the anchor or bringing it along, and scrolls it into view when
    // asked to; what changed is repainted and announced.
    void Select(TLinePlace anchor, TLinePlace caret, bool scroll = true);
    void SetCaret(TLinePlace place, bool keepAnchor);

    // Whether a press of the left button in the memo is held.
    bool Held() const { return FHeld; }
    // New lines have been added: the caret and the anchor go to the end, unless the button
    // is held. The view and the picture are the caller's.
    void LinesAdded();
    void Clear();
    // A press whose release will not come here (the memo's frame was made anew) ends.
    void ForgetPress();

    bool CaretShown() const;
    QRect CaretRect() { return FViewport.PlaceRect(FCaret, false); }
    // Blinks at the desktop's rate while the memo has the focus; a rate of zero holds it
    // shown.
    void StartBlinking();
    void FocusLost();

    // Input; each says whether it took the event.
    bool Key(QKeyEvent* event);
    bool Press(QMouseEvent* event);
    bool DoubleClick(QMouseEvent* event);
    bool Move(QMouseEvent* event);
    bool Release(QMouseEvent* event);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    enum class Unit { Character, Word, Line };
    enum class Motion {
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

    void UpdateCaret();
    // The word, the line or the place itself around a place, as the press that selects
    // takes it; a line, as a triple click takes it, runs up to the start of the next.
    std::pair<TLinePlace, TLinePlace> UnitAt(TLinePlace place) const;
    // Extends the selection made by a press to the unit under the pointer.
    void Extend(TLinePlace place);
    void AutoScroll();
    bool InSelection(TLinePlace place) const;
    TLinePlace Vertical(TLinePlace from, int rows);
    TLinePlace Moved(Motion motion);
    // On desktops with a primary selection, what is selected is offered there.
    void OfferSelection() const;

    const TLineStore& FLines;
    TMemoLayouts& FLayouts;
    TMemoViewport& FViewport;
    QAbstractScrollArea* FMemo;
    TLinePlace FCaret;
    TLinePlace FAnchor;
    // Where Up and Down aim, kept across lines of different lengths.
    qreal FDesiredX = -1;
    QBasicTimer FBlink;
    bool FCaretOn = false;
    QBasicTimer FTripleClick;
    QPoint FTripleClickPoint;
    Unit FUnit = Unit::Character;
    TLinePlace FUnitStart;
    TLinePlace FUnitEnd;
    bool FHeld = false;
    bool FSelecting = false;
    // While a button is held past an edge, the view scrolls on a timer towards the pointer.
    QBasicTimer FAutoScroll;
    QPoint FPointer;
    // A press on the selection may become a drag of its text, or a click once released.
    bool FMightDrag = false;
    QPoint FPressPoint;
};
