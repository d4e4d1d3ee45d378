#pragma once
// The rows the memo's lines make at its width, counted without laying out every line. Rows
// are counted for blocks of 64 lines: a block is counted once a line of it is shown or the
// view passes over it, and a block not counted yet counts a row a line, as Qt's plain-text
// view counts a paragraph it has not laid out. The blocks' rows are summed for sections of
// 1,024 blocks, so that finding the line at a row skips sections, then blocks, then lines.
// When the layouts go (a new width, font or style) the counts are forgotten, in a pass over
// the blocks, not over the lines.

#include "MemoLayouts.h"
#include "MemoLines.h"

#include <deque>

// A row of the text: a line and a row of its layout.
struct TMemoRow {
    qint64 line = 0;
    int row = 0;
    auto operator<=>(const TMemoRow&) const = default;
};

class TMemoRows {
public:
    TMemoRows(const TLineStore& lines, TMemoLayouts& layouts) : FLines(lines), FLayouts(layouts) {}

    // The rows of all lines.
    qint64 Count();
    // Counts the new last line's rows; it is laid out, as it is about to be shown.
    void LineAdded();
    void Clear();
    // Counts the rows of a line's block, so that the rows around it are known.
    void CountLine(qint64 line);
    // The number of rows before a row, and the row with so many rows before it.
    qint64 IndexOf(TMemoRow row);
    TMemoRow RowAt(qint64 index);
    // The last row of the last line.
    TMemoRow Last();

private:
    static constexpr int BlockLines = 64;
    static constexpr int SectionBlocks = 1024;

    // Forgets the counts once the layouts they came from have gone; says whether it did.
    bool Fit();
    qint64 LinesIn(std::size_t block) const;
    qint64 BlockRows(std::size_t block) const;
    void CountBlock(std::size_t block);

    const TLineStore& FLines;
    TMemoLayouts& FLayouts;
    // The rows of each block, 0 while not counted; the rows of each section, counted or not.
    std::deque<quint32> FBlockRows;
    std::deque<qint64> FSectionRows;
    qint64 FCount = 0;
    quint64 FGeneration = 0;
};
