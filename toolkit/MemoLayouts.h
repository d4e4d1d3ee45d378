#pragma once
// The memo's laid-out lines: each line shaped and wrapped by QTextLayout at the memo's width
// and font, made when a line is first asked for and kept until the view lets it go. Lines
// never change once added, so a kept layout stays right until the width, the font or the
// style changes, and then every layout goes.

#include "MemoLines.h"

#include <QTextLayout>

#include <memory>
#include <unordered_map>

class QAbstractScrollArea;

class TMemoLayouts {
public:
    // Space between the text and the viewport's edges, as a text document leaves.
    static constexpr int Margin = 4;

    TMemoLayouts(const TLineStore& lines, const QAbstractScrollArea* memo)
        : FLines(lines), FMemo(memo)
    {
    }

    // A line's layout, kept; its rows stand on whole pixels from 0, so that scrolling the
    // picture by rows moves it exactly and a row drawn afresh lands where the scrolled one is.
    QTextLayout* Layout(qint64 line);
    // How many rows a line makes, without keeping a layout for it.
    int Rows(qint64 line);
    // From the top of a line's first row to the bottom of its last.
    int Height(qint64 line);
    static int RowTop(const QTextLayout* layout, int row)
    {
        return qRound(layout->lineAt(row).y());
    }
    static int RowHeight(const QTextLayout* layout, int row)
    {
        return qCeil(layout->lineAt(row).height());
    }

    // Lets go of the layouts of the lines outside first to last.
    void Retain(qint64 first, qint64 last);
    // Every layout goes: a new font or style, or no lines.
    void Reset();
    // Drops the layouts if the memo has a new width.
    void Fit();
    // Changes whenever the layouts go, so that what was counted from them is counted again.
    quint64 Generation() const { return FGeneration; }
    int Count() const { return int(FLayouts.size()); }

private:
    std::unique_ptr<QTextLayout> Make(qint64 line) const;

    const TLineStore& FLines;
    const QAbstractScrollArea* FMemo;
    std::unordered_map<qint64, std::unique_ptr<QTextLayout>> FLayouts;
    int FWidth = -1;
    quint64 FGeneration = 0;
};
