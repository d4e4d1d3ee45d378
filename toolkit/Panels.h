#pragma once
// The panel: a caption centred between bevels. It raises no events.

#include "Controls.h"

#include <QFrame>
#include <vector>

enum TBevelCut { bvNone, bvLowered, bvRaised };

// A panel with a centred caption between bevels. The caption is never cut: what does not fit
// is simply not visible. Long captions stay cheap to extend and to paint.
class TPanel : public TWidget<QFrame> {
public:
    explicit TPanel(QWidget* parent);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    void SetBevels(TBevelCut outer, TBevelCut inner);
    // How many characters have been measured since the panel was made. Extending the caption
    // measures only what was added, so a pick stays cheap however long the caption grows.
    qsizetype MeasuredCharacters() const { return FMeasured; }
    // Where the caption's character at `index` is painted, in the panel's coordinates.
    QRectF CharacterRect(qsizetype index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Measure(qsizetype from);
    QString FCaption;
    TBevelCut FOuter = bvRaised;
    TBevelCut FInner = bvNone;
    // Running advance of the caption up to each character, for painting only the visible part.
    std::vector<qreal> FAdvance;
    qsizetype FMeasured = 0;
};
