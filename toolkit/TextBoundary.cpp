/*
 * Looks backward, then forward, from a clamped offset for the boundaries enclosing it.
 */
#include "TextBoundary.h"

#include <algorithm>

std::pair<qsizetype, qsizetype> PieceAround(QStringView text, qsizetype at,
                                            QTextBoundaryFinder::BoundaryType type)
{
    at = std::clamp<qsizetype>(at, 0, text.size());
    QTextBoundaryFinder finder(type, text);
    finder.setPosition(at);
    const qsizetype start =
        std::max<qsizetype>(finder.isAtBoundary() ? at : finder.toPreviousBoundary(), 0);
    finder.setPosition(at);
    const qsizetype end = finder.toNextBoundary();
    // No boundary follows the text's end, so "ab" at 2 gives the empty piece {2, 2}.
    return {start, end < 0 ? text.size() : end};
}
