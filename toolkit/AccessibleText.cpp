// The shared base of the text interfaces: the parts every control's text answers alike.

#include "AccessibleText.h"

#include "TextBoundary.h"

#include <QTextBoundaryFinder>

// Lets Qt find the text interface on the widget's own object, and builds the neighbouring pieces
// from the derived class's textAtOffset. Both neighbour methods first find the piece at the
// offset, then ask for the one touching its start or end.
void* TextAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TextAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType type,
                                         int* startOffset, int* endOffset) const
{
    int start = -1, end = -1;
    textAtOffset(offset, type, &start, &end);
    // Covers both -1, when no piece was found, and 0, when nothing comes before it. Otherwise
    // start - 1 is the last character of the previous piece.
    if (start <= 0) {
        *startOffset = *endOffset = -1;
        return {};
    }
    return textAtOffset(start - 1, type, startOffset, endOffset);
}

QString TextAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType type,
                                        int* startOffset, int* endOffset) const
{
    int start = -1, end = -1;
    textAtOffset(offset, type, &start, &end);
    // The end is exclusive, so it is already the next piece's first offset.
    if (end < 0 || end >= characterCount()) {
        *startOffset = *endOffset = -1;
        return {};
    }
    return textAtOffset(end, type, startOffset, endOffset);
}

QString TextAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    *startOffset = offset < 0 ? -1 : 0;
    *endOffset = offset < 0 ? -1 : characterCount();
    return {};
}

std::pair<qsizetype, qsizetype> TextAccessible::PieceAround(const QString& line, qsizetype at,
                                                            QAccessible::TextBoundaryType type)
{
    // Any type but WordBoundary is treated as a sentence, so callers must handle characters, lines
    // and paragraphs first.
    return ::PieceAround(line, at,
                         type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                           : QTextBoundaryFinder::Sentence);
}
