/*
 * Packs lines into length-prefixed UTF-8 records and finds them again by number or by place in the
 * joined text. Append notes in FGroups where each run of 64 lines begins; a lookup starts from its
 * group's entry and walks forward with Read, which decodes one record and moves the place past it.
 * No UTF-16 length is stored, so Length, Offset and LineAt recount it from the bytes.
 */
#include "MemoLines.h"

#include <algorithm>

namespace {

// The characters a line's UTF-8 bytes make in UTF-16: one for every byte that starts a
// character, two for a character outside the basic plane.
int Utf16Length(QByteArrayView bytes)
{
    int length = 0;
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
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
    // A length of 300 becomes 0xAC 0x02: the low seven bits, 0x2C, with the high bit set, then 300
    // >> 7 = 2. An empty line still gets one zero byte.
    for (quint64 n = quint64(bytes.size());; n >>= 7) {
        header[headerSize++] = static_cast<unsigned char>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
        if (n < 0x80)
            break;
    }
    const qsizetype need = headerSize + bytes.size();
    if (FChunks.empty() || FUsed.back() + need > FCapacity) {
        FCapacity = std::max<qsizetype>(ChunkBytes, need);
        FChunks.push_back(std::make_unique_for_overwrite<char[]>(std::size_t(FCapacity)));
        FUsed.push_back(0);
    }
    // Must follow the choice of chunk, so that the entry points at the record written below, and
    // precede the update of FEnd, which is still this line's start.
    if (FCount % GroupLines == 0)
        FGroups.push_back({quint32(FChunks.size() - 1), quint32(FUsed.back()), FEnd});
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
    const Group& group = FGroups[std::size_t(index / GroupLines)];
    Place place{group.chunk, group.offset};
    qint64 offset = group.start;
    for (qint64 skip = index % GroupLines; skip > 0; --skip)
        offset += Utf16Length(Read(place)) + 1;
    return offset;
}

qint64 TLineStore::LineAt(qint64 offset) const
{
    if (FCount == 0 || offset <= 0)
        return 0;
    // Finds the first group starting past the offset; the one before it holds the place. The first
    // group starts at 0 and offset is positive here, so one always precedes.
    const auto after = std::upper_bound(FGroups.begin(), FGroups.end(), offset,
                                        [](qint64 o, const Group& g) { return o < g.start; });
    const std::size_t group = std::size_t(after - FGroups.begin()) - 1;
    Place place{FGroups[group].chunk, FGroups[group].offset};
    qint64 start = FGroups[group].start;
    const qint64 first = qint64(group) * GroupLines;
    const qint64 last = std::min(FCount, first + GroupLines) - 1;
    for (qint64 index = first; index < last; ++index) {
        start += Utf16Length(Read(place)) + 1;
        if (offset < start)
            return index;
    }
    return last;
}

qint64 TLineStore::Bytes() const
{
    qint64 bytes = qint64(FGroups.size() * sizeof(Group));
    for (std::size_t i = 0; i < FChunks.size(); ++i)
        bytes += i + 1 < FChunks.size() ? FUsed[i] : FCapacity;
    return bytes;
}

TLineStore::Place TLineStore::GroupStart(qint64 index) const
{
    const Group& group = FGroups[std::size_t(index / GroupLines)];
    return {group.chunk, group.offset};
}

QByteArrayView TLineStore::Read(Place& place) const
{
    // The chunk's used bytes end here, so the next record opens the following chunk.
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
        size |= qsizetype(*p & 0x7F) << shift;
        if ((*p++ & 0x80) == 0)
            break;
    }
    place.offset += quint32((p - at) + size);
    return {reinterpret_cast<const char*>(p), size};
}

QByteArrayView TLineStore::LineBytes(qint64 index) const
{
    Place place = GroupStart(index);
    for (qint64 skip = index % GroupLines; skip > 0; --skip)
        Read(place);
    return Read(place);
}
