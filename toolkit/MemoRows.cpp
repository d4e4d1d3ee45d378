/*
 * Maps between wrapped rows and their index in the whole memo without laying out every line. Lines
 * are grouped into blocks and blocks into sections, each with a row total; a block not yet counted
 * holds 0 and stands for one row a line. CountBlock replaces that estimate with the real number
 * when a block is needed, so totals and indexes can shift as counting goes on. A new layout
 * generation makes Fit start again from estimates.
 */
#include "MemoRows.h"

#include <algorithm>
#include <limits>

qint64 TMemoRows::Count()
{
    Fit();
    return FCount;
}

void TMemoRows::LineAdded()
{
    // The line must already be in the store, as its number is taken from the count.
    const qint64 line = FLines.Count() - 1;
    const std::size_t block = std::size_t(line / BlockLines);
    // Counted afresh, the new line is among the lines counted a row each.
    if (Fit()) {
        CountBlock(block);
        return;
    }
    if (block == FBlockRows.size()) {
        FBlockRows.push_back(0);
        if (block % SectionBlocks == 0)
            FSectionRows.push_back(0);
    }
    if (FBlockRows[block] == 0) {
        // The new line first goes in as one row, because CountBlock adds the difference from one
        // row a line. A three-row line opening a block adds 1 here and 2 there.
        ++FSectionRows[block / SectionBlocks];
        ++FCount;
        CountBlock(block);
    } else {
        const int rows = FLayouts.Layout(line)->lineCount();
        FBlockRows[block] += quint32(rows);
        FSectionRows[block / SectionBlocks] += rows;
        FCount += rows;
    }
}

void TMemoRows::Clear()
{
    FBlockRows.clear();
    FSectionRows.clear();
    FCount = 0;
}

void TMemoRows::CountLine(qint64 line)
{
    Fit();
    CountBlock(std::size_t(line / BlockLines));
}

qint64 TMemoRows::IndexOf(TMemoRow row)
{
    if (FLines.Count() == 0)
        return 0;
    // Makes the row's own block exact; earlier blocks may still be estimates. The sum then runs
    // over whole sections, the blocks before this one in its section, and the lines before this
    // one in its block.
    CountLine(row.line);
    const std::size_t block = std::size_t(row.line / BlockLines);
    qint64 index = 0;
    for (std::size_t section = 0; section < block / SectionBlocks; ++section)
        index += FSectionRows[section];
    for (std::size_t b = block / SectionBlocks * SectionBlocks; b < block; ++b)
        index += BlockRows(b);
    for (qint64 line = qint64(block) * BlockLines; line < row.line; ++line)
        index += FLayouts.Rows(line);
    return index + row.row;
}

TMemoRow TMemoRows::RowAt(qint64 index)
{
    if (FLines.Count() == 0)
        return {};
    Fit();
    index = std::clamp<qint64>(index, 0, FCount - 1);
    std::size_t section = 0;
    while (section + 1 < FSectionRows.size() && index >= FSectionRows[section])
        index -= FSectionRows[section++];
    std::size_t block = section * SectionBlocks;
    for (;;) {
        while (block + 1 < FBlockRows.size() && index >= BlockRows(block))
            index -= BlockRows(block++);
        // Counting the block changes its rows, not those before it.
        if (FBlockRows[block] != 0)
            break;
        // A line makes at least one row, so counting can only enlarge the block; the index still
        // falls inside it, and the next pass leaves the loop.
        CountBlock(block);
    }
    const qint64 first = qint64(block) * BlockLines;
    const qint64 last = first + LinesIn(block) - 1;
    // With lines of 1, 3 and 2 rows, index 3 loses 1 to the first line and becomes row 2 of the
    // second. The last line takes what remains, capped at its last row.
    for (qint64 line = first; line < last; ++line) {
        const int rows = FLayouts.Rows(line);
        if (index < rows)
            return {line, int(index)};
        index -= rows;
    }
    return {last, int(std::min<qint64>(index, FLayouts.Rows(last) - 1))};
}

TMemoRow TMemoRows::Last()
{
    if (FLines.Count() == 0)
        return {};
    return {FLines.Count() - 1, FLayouts.Layout(FLines.Count() - 1)->lineCount() - 1};
}

bool TMemoRows::Fit()
{
    // Lets a changed width raise the generation before it is compared.
    FLayouts.Fit();
    if (FLayouts.Generation() == FGeneration)
        return false;
    FGeneration = FLayouts.Generation();
    const qint64 lines = FLines.Count();
    const std::size_t blocks = std::size_t((lines + BlockLines - 1) / BlockLines);
    FBlockRows.assign(blocks, 0);
    FSectionRows.clear();
    for (std::size_t block = 0; block < blocks; block += SectionBlocks) {
        const qint64 first = qint64(block) * BlockLines;
        FSectionRows.push_back(std::min<qint64>(qint64(SectionBlocks) * BlockLines, lines - first));
    }
    FCount = lines;
    return true;
}

qint64 TMemoRows::LinesIn(std::size_t block) const
{
    return std::min<qint64>(BlockLines, FLines.Count() - qint64(block) * BlockLines);
}

qint64 TMemoRows::BlockRows(std::size_t block) const
{
    // Zero can mean "not counted" because a counted block has at least one row.
    return FBlockRows[block] != 0 ? FBlockRows[block] : LinesIn(block);
}

void TMemoRows::CountBlock(std::size_t block)
{
    if (block >= FBlockRows.size() || FBlockRows[block] != 0)
        return;
    qint64 rows = 0;
    const qint64 first = qint64(block) * BlockLines;
    for (qint64 line = first; line < first + LinesIn(block); ++line)
        rows += FLayouts.Rows(line);
    // Ten lines that wrap into 14 rows add 4 to the totals, which already held 10 for them.
    const qint64 change = rows - LinesIn(block);
    FBlockRows[block] = quint32(std::min<qint64>(rows, std::numeric_limits<quint32>::max()));
    FSectionRows[block / SectionBlocks] += change;
    FCount += change;
}
