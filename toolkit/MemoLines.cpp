/*
 * Stores lines as length-prefixed UTF-8 records and converts between line numbers, columns and
 * offsets in the joined text. Append writes a record and, on every 64th line, a mark; lookups
 * start from a mark and walk forward with Read, adding up UTF-16 lengths where an offset is
 * needed.
 */
#include "MemoLines.h"

#include <algorithm>
#include <utility>

namespace {

// The characters a line's UTF-8 bytes make in UTF-16: one for every byte that starts a
// character, two for a character outside the basic plane.
int Utf16Length(QByteArrayView bytes)
{
    int length = 0;
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        // Continuation bytes have the form 10xxxxxx and add nothing. The two bytes C3 A9 count 1,
        // while the four-byte F0 9F 98 80 counts 2, one here and one below.
        length += (b & 0xC0) != 0x80;
        length += b >= 0xF0;
    }
    return length;
}

} // namespace

void TLineStore::Append(QStringView line)
{
    const QByteArray bytes = line.toUtf8();
    // The length in the usual variable-length encoding: seven bits a byte, the high bit set on
    // every byte but the last.
    unsigned char header[10];
    int headerSize = 0;
    // A length of 300 is written as AC 02: the low seven bits, 44, with the high bit set, then 2.
    // An empty line still writes one zero byte.
    for (quint64 n = quint64(bytes.size());; n >>= 7) {
        header[headerSize++] = static_cast<unsigned char>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
        if (n < 0x80)
            break;
    }
    const qsizetype need = headerSize + bytes.size();
    // A record is never split between chunks, which lets Read hand out one contiguous view.
    // FCapacity describes the last chunk alone.
    if (FChunks.empty() || FUsed.back() + need > FCapacity) {
        FCapacity = std::max<qsizetype>(ChunkBytes, need);
        FChunks.push_back(std::make_unique_for_overwrite<char[]>(std::size_t(FCapacity)));
        FUsed.push_back(0);
    }
    // The mark is taken once the chunk is settled but before the counters move on, so it points at
    // the very record about to be written.
    if (FCount % MarkLines == 0)
        FMarks.push_back({quint32(FChunks.size() - 1), quint32(FUsed.back()), FEnd});
    char* at = FChunks.back().get() + FUsed.back();
    std::copy(header, header + headerSize, at);
    std::copy(bytes.begin(), bytes.end(), at + headerSize);
    FUsed.back() += need;
    ++FCount;
    FEnd += line.size() + 1;
}

QString TLineStore::Line(qint64 index) const
{
    if (index < 0 || index >= FCount)
        return {};
    return QString::fromUtf8(LineBytes(index));
}

int TLineStore::Length(qint64 index) const
{
    if (index < 0 || index >= FCount)
        return 0;
    return Utf16Length(LineBytes(index));
}

qint64 TLineStore::Offset(qint64 index) const
{
    if (index <= 0 || FCount == 0)
        return 0;
    if (index >= FCount)
        return Characters();
    const Mark& mark = FMarks[std::size_t(index / MarkLines)];
    Place place{mark.chunk, mark.offset};
    qint64 offset = mark.start;
    for (qint64 skip = index % MarkLines; skip > 0; --skip)
        offset += Utf16Length(Read(place)) + 1;
    return offset;
}

qint64 TLineStore::LineAt(qint64 offset) const
{
    if (FCount == 0 || offset <= 0)
        return 0;
    // Finds the first mark past the offset and steps back one. The first mark starts at 0 and the
    // offset is positive here, so there is one to step back to.
    const auto after = std::upper_bound(FMarks.begin(), FMarks.end(), offset,
                                        [](qint64 o, const Mark& m) { return o < m.start; });
    const std::size_t mark = std::size_t(after - FMarks.begin()) - 1;
    Place place{FMarks[mark].chunk, FMarks[mark].offset};
    qint64 start = FMarks[mark].start;
    const qint64 first = qint64(mark) * MarkLines;
    const qint64 last = std::min(FCount, first + MarkLines) - 1;
    for (qint64 index = first; index < last; ++index) {
        start += Utf16Length(Read(place)) + 1;
        if (offset < start)
            return index;
    }
    return last;
}

qint64 TLineStore::Bytes() const
{
    qint64 bytes = qint64(FMarks.size() * sizeof(Mark));
    for (std::size_t i = 0; i < FChunks.size(); ++i)
        bytes += i + 1 < FChunks.size() ? FUsed[i] : FCapacity;
    return bytes;
}

TLinePlace TLineStore::End() const
{
    if (FCount == 0)
        return {};
    return {FCount - 1, Length(FCount - 1)};
}

TLinePlace TLineStore::PlaceAt(qint64 offset) const
{
    offset = std::clamp<qint64>(offset, 0, Characters());
    const qint64 line = LineAt(offset);
    return {line, int(offset - Offset(line))};
}

QString TLineStore::Text(TLinePlace from, TLinePlace to) const
{
    if (to < from)
        std::swap(from, to);
    if (from.line == to.line)
        return Line(from.line).mid(from.column, to.column - from.column);
    QString text = Line(from.line).mid(from.column);
    for (qint64 line = from.line + 1; line < to.line; ++line) {
        text += u'\n';
        text += Line(line);
    }
    text += u'\n';
    // The temporary string lives until the end of the statement, so the view into it stays valid
    // while it is appended.
    text += QStringView(Line(to.line)).left(to.column);
    return text;
}

TLineStore::Place TLineStore::MarkOf(qint64 index) const
{
    const Mark& mark = FMarks[std::size_t(index / MarkLines)];
    return {mark.chunk, mark.offset};
}

QByteArrayView TLineStore::Read(Place& place) const
{
    // A place left at the end of a chunk moves to the next one only when read again, so callers
    // must not read past the last line.
    if (place.offset == FUsed[place.chunk]) {
        ++place.chunk;
        place.offset = 0;
    }
    const auto* at =
        reinterpret_cast<const unsigned char*>(FChunks[place.chunk].get()) + place.offset;
    qsizetype size = 0;
    int shift = 0;
    const unsigned char* p = at;
    for (;; shift += 7) {
        // Undoes the encoding in Append, lowest seven bits first: AC 02 gives 44 + (2 << 7) = 300.
        size |= qsizetype(*p & 0x7F) << shift;
        if ((*p++ & 0x80) == 0)
            break;
    }
    place.offset += quint32((p - at) + size);
    return {reinterpret_cast<const char*>(p), size};
}

QByteArrayView TLineStore::LineBytes(qint64 index) const
{
    Place place = MarkOf(index);
    for (qint64 skip = index % MarkLines; skip > 0; --skip)
        Read(place);
    return Read(place);
}
