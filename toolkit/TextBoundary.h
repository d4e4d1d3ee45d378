#pragma once

// Where the word or the sentence around a place in a text begins and ends, found once for
// every text the program shows: the memo's double click and what assistive technology reads
// of a caption or a memo line agree on what a word is.

#include <QStringView>
#include <QTextBoundaryFinder>

#include <utility>

// The word (or the run of spaces or punctuation) or the sentence that holds `at`, as
// [start, end) offsets into `text`. A place at a boundary starts the piece after it; a place
// past either end is taken as that end.
std::pair<qsizetype, qsizetype> PieceAround(QStringView text, qsizetype at,
                                            QTextBoundaryFinder::BoundaryType type);
