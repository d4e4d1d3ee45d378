#pragma once
// The memo's line storage. A log of one line a second is kept for as long as the program runs,
// so a line costs its text and little more: its UTF-8 bytes after their length (a byte for a
// short line), end to end in chunks of a fixed size that are allocated once and filled, so
// nothing is copied as the log grows and no capacity is kept in reserve beyond the last chunk.
// A line that does not fit in what is left of a chunk starts the next one; a longer line gets
// a chunk of its own. For every 64 lines an index mark keeps where the first of them starts,
// in bytes and in the joined text's characters; a line is found by skipping at most 63 lines
// from its mark. For a time of day that is about 9 bytes a line. Qt's text document keeps
// UTF-16, a block and, once shown, a layout for every line: over 150 bytes a line, over 500
// laid out.
//
// Places in the text are offsets in the lines joined by line feeds, as the clipboard and
// assistive technology see the text.

#include <QByteArrayView>
#include <QString>

#include <deque>
#include <memory>
#include <vector>

// A place in the text: a line and a character of it.
struct TLinePlace {
    qint64 line = 0;
    int column = 0;
    auto operator<=>(const TLinePlace&) const = default;
};

class TLineStore {
public:
    qint64 Count() const { return FCount; }
    void Append(QStringView line);
    void Clear() { *this = TLineStore(); }

    // The line's text and its length in UTF-16; empty and 0 outside the lines.
    QString Line(qint64 index) const;
    int Length(qint64 index) const;
    // Where the line starts in the lines joined by line feeds.
    qint64 Offset(qint64 index) const;
    // The line holding a place of the joined text; the line feed after a line belongs to it.
    qint64 LineAt(qint64 offset) const;
    // The joined text's length: every line and a line feed between each two.
    qint64 Characters() const { return FCount > 0 ? FEnd - 1 : 0; }
    // What the storage holds: the filled chunks, the last one whole, and the index.
    qint64 Bytes() const;

    // The same places as a line and a column: the end of the last line, the offset of a place,
    // the place at an offset (taken into the text), and the text between two places.
    TLinePlace End() const;
    qint64 OffsetOf(TLinePlace place) const { return Offset(place.line) + place.column; }
    TLinePlace PlaceAt(qint64 offset) const;
    QString Text(TLinePlace from, TLinePlace to) const;

private:
    static constexpr int MarkLines = 64;
    static constexpr qsizetype ChunkBytes = 64 * 1024;

    // Where the first of 64 lines starts: in the chunks, and in the joined text.
    struct Mark {
        quint32 chunk;
        quint32 offset;
        qint64 start;
    };
    struct Place {
        quint32 chunk;
        quint32 offset;
    };
    Place MarkOf(qint64 index) const;
    // The line's bytes at the place, which moves on to the next line.
    QByteArrayView Read(Place& place) const;
    QByteArrayView LineBytes(qint64 index) const;

    std::vector<std::unique_ptr<char[]>> FChunks;
    std::vector<qsizetype> FUsed;
    qsizetype FCapacity = 0;
    // A deque grows by blocks of its own size, never by copying what it holds.
    std::deque<Mark> FMarks;
    qint64 FCount = 0;
    qint64 FEnd = 0;
};
