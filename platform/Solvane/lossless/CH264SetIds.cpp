/*
 * Lets H.264 pictures with clashing parameter sets stand in one output. CH264SetIds gives each
 * different set an id of its own and rewrites the sets and the slices that name them; CH264IdrIds
 * keeps two IDR pictures in a row from carrying the same id; DescribeH264Sets puts the collected
 * sets into a finished MP4 file's avcC box. Both classes learn from Describe and from the packets
 * given to Rewrite, and their maps follow the stream, so a clip's sets must come before its slices
 * and packets must come in order. An empty string from Rewrite means the packet stays as it is.
 */
#include "CH264SetIds.h"

#include "CBaseException.h"
#include "FFErrors.h"
#include "FFH264Bits.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include <unistd.h>

namespace Solvane {

namespace {

using namespace H264Bits;

constexpr uint32_t kMaxSequenceId = 31;
constexpr uint32_t kMaxPictureId = 255;

// Bits of an unsigned Exp-Golomb code of `v`.
int UeBits(uint32_t v)
{
    // The code has n zeros, a one and n more bits, where n is the position of the highest set bit
    // of v + 1. For v = 3, v + 1 = 4 gives n = 2 and 5 bits. The 64-bit sum keeps the largest v
    // from wrapping to 0.
    int n = 0;
    while (((static_cast<uint64_t>(v) + 1) >> (n + 1)) != 0)
        ++n;
    return 2 * n + 1;
}

// The rest of a parameter set after its ids, up to its stop bit, and the
// trailing bits again.
void CopyToEnd(Reader& r, Writer& w, size_t stop)
{
    // The new ids may be longer or shorter than the old ones, so the rest is copied bit by bit and
    // the padding to a full byte is made afresh rather than copied.
    while (r.Ok() && r.At() < stop)
        w.Bit(r.Bit());
    w.Bit(1);
    while (!w.Aligned())
        w.Bit(0);
}

// A sequence set written with `id`; empty when it can't be read.
std::string SequenceWithId(const std::string& unit, uint32_t id, uint32_t* oldId)
{
    // The bits are edited on the unescaped bytes and the result is escaped again, because shifting
    // them moves the byte patterns that need escaping.
    const std::vector<uint8_t> bytes = Unescape(unit);
    Reader r(bytes);
    Writer w;
    w.Bits(r.Bits(32), 32); // header, profile, constraints, level
    const uint32_t old = r.Ue();
    const size_t stop = r.StopBit();
    // The ids are checked before anything is written: a damaged set gives an empty string, and the
    // callers then pass the unit on untouched.
    if (!r.Ok() || old > kMaxSequenceId || stop < r.At())
        return std::string();
    w.Ue(id);
    CopyToEnd(r, w, stop);
    if (oldId)
        *oldId = old;
    return r.Ok() ? Escape(w.Bytes()) : std::string();
}

// A picture set written with `id` and sequence set `sequence` (< 0 its own).
std::string PictureWithIds(const std::string& unit, uint32_t id, int64_t sequence, uint32_t* oldId,
                           uint32_t* oldSequence)
{
    const std::vector<uint8_t> bytes = Unescape(unit);
    Reader r(bytes);
    Writer w;
    w.Bits(r.Bits(8), 8);
    const uint32_t old = r.Ue();
    const uint32_t oldSps = r.Ue();
    const size_t stop = r.StopBit();
    if (!r.Ok() || old > kMaxPictureId || oldSps > kMaxSequenceId || stop < r.At())
        return std::string();
    w.Ue(id);
    // The sequence id stands right after the picture set's own id, so both can be replaced before
    // the rest is copied.
    w.Ue(sequence < 0 ? oldSps : static_cast<uint32_t>(sequence));
    CopyToEnd(r, w, stop);
    if (oldId)
        *oldId = old;
    if (oldSequence)
        *oldSequence = oldSps;
    return r.Ok() ? Escape(w.Bytes()) : std::string();
}

// The units of a packet as spans of its data, without their prefixes.
std::vector<std::pair<size_t, size_t>> Units(const uint8_t* data, size_t size, int lengthSize)
{
    std::vector<std::pair<size_t, size_t>> units;
    if (lengthSize > 0) {
        for (size_t at = 0; at + lengthSize <= size;) {
            size_t len = 0;
            for (int b = 0; b < lengthSize; ++b)
                len = (len << 8) | data[at + b];
            at += lengthSize;
            // A length that runs past the end stops the walk, and the units found so far are
            // returned.
            if (len > size - at)
                break;
            units.emplace_back(at, len);
            at += len;
        }
        return units;
    }
    // Gives the position of the next three-byte start code, or size when there is none, which ends
    // the loop below.
    auto nextStart = [&](size_t from) {
        for (size_t k = from; k + 2 < size; ++k) {
            if (data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1)
                return k;
        }
        return size;
    };
    for (size_t at = nextStart(0); at < size;) {
        const size_t begin = at + 3;
        const size_t next = nextStart(begin);
        size_t stop = next;
        // Zeros before the next start code are not part of the unit: of 00 00 00 01 the search
        // finds the last three bytes, and the first zero would otherwise stay on the unit before.
        // A unit itself doesn't end in a zero byte.
        while (stop > begin && data[stop - 1] == 0)
            --stop;
        if (stop > begin)
            units.emplace_back(begin, stop - begin);
        at = next;
    }
    return units;
}

} // namespace

// A length size of 0 stands for packets with start codes, both when units are read and when they
// are written.
CH264SetIds::CH264SetIds(int lengthSize) : m_lengthSize(lengthSize) {}

void CH264SetIds::Describe(const std::vector<std::string>& sets)
{
    // Sequence sets should precede the picture sets that name them, because Picture looks up the
    // sequence set's output id at the moment it is called.
    for (const std::string& unit : sets) {
        if (UnitType(unit) == kSequenceSet)
            Sequence(unit, true);
        else if (UnitType(unit) == kPictureSet)
            Picture(unit, true);
    }
}

std::string CH264SetIds::Sequence(const std::string& unit, bool described)
{
    uint32_t id = 0;
    // Written with id 0, two sets that differ only in their id give the same text. That text is
    // the key by which a set already in the output is found again.
    const std::string body = SequenceWithId(unit, 0, &id);
    if (body.empty())
        return unit;
    auto known = m_sequenceByBody.find(body);
    uint32_t out = 0;
    if (known != m_sequenceByBody.end()) {
        out = known->second;
    } else {
        out = id;
        // A set keeps its id while that is free in the output, else it takes the lowest free one.
        // If a second clip brings a different set 0, it becomes 1, and m_sequenceIds then leads
        // from 0 to 1 for the picture sets that follow.
        if (m_sequences.count(id)) {
            out = 0;
            while (out <= kMaxSequenceId && m_sequences.count(out))
                ++out;
        }
        if (out > kMaxSequenceId) {
            // No id is free: the set stays in the stream only, under its own
            // id, and what follows it names it by that id.
            m_sequenceIds.erase(id);
            return unit;
        }
        // For id 0 the comparison text is already the set as it must be written.
        m_sequences[out] = out == 0 ? body : SequenceWithId(unit, out, nullptr);
        m_sequenceByBody[body] = out;
        // Only a new set met in a packet marks the sets as grown; one that came through Describe
        // does not.
        m_grown = m_grown || !described;
    }
    // An id of the stream may come to mean another set later on, in the next clip for example. The
    // old mapping has to be read before it is overwritten.
    const auto before = m_sequenceIds.find(id);
    const bool moved = before != m_sequenceIds.end() && before->second != out;
    m_sequenceIds[id] = out;
    if (moved) {
        // Picture sets of this id now stand on the new sequence set.
        for (auto& p : m_pictureSources) {
            // Picture stores its source under the key it already has, so the map gains no entry
            // while this loop walks it. The text it returns isn't needed here: the call is made
            // for the new entries in m_pictureIds and m_pictures.
            if (p.second.first == id)
                Picture(p.second.second, described);
        }
    }
    return out == id ? unit : m_sequences[out];
}

std::string CH264SetIds::Picture(const std::string& unit, bool described)
{
    uint32_t id = 0, sequence = 0;
    // This call only reads the two ids and tells whether the set can be parsed; the text it makes
    // is dropped.
    if (PictureWithIds(unit, 0, -1, &id, &sequence).empty())
        return unit;
    const auto mapped = m_sequenceIds.find(sequence);
    const uint32_t outSequence = mapped != m_sequenceIds.end() ? mapped->second : sequence;
    // The comparison text has the picture id set to 0 but holds the output's sequence id, so equal
    // picture sets on different sequence sets stay apart.
    const std::string body = PictureWithIds(unit, 0, outSequence, nullptr, nullptr);
    // The unit is kept as the stream had it, with the stream's own sequence id, so that Sequence
    // can write it again when that id moves to another set.
    m_pictureSources[id] = {sequence, unit};
    uint32_t out = 0;
    auto known = m_pictureByBody.find(body);
    if (known != m_pictureByBody.end()) {
        out = known->second;
    } else {
        // A slice's id may only grow by whole bytes: what follows it in the
        // slice (CABAC data starts on a byte) keeps its place in its byte.
        out = id;
        if (m_pictures.count(id)) {
            out = kMaxPictureId + 1;
            for (uint32_t v = 0; v <= kMaxPictureId; ++v) {
                // Id 0 takes 1 bit, and the next length that differs by whole bytes is 9 bits,
                // which starts at 15. A second, different set 0 therefore becomes 15, not 1. Id 1
                // takes 3 bits and can become 2.
                const int grows = UeBits(v) - UeBits(id);
                if (!m_pictures.count(v) && grows >= 0 && grows % 8 == 0) {
                    out = v;
                    break;
                }
            }
        }
        if (out > kMaxPictureId) {
            // As for a sequence set: the slices after it name it as it
            // stands in the stream.
            m_pictureIds.erase(id);
            return unit;
        }
        m_pictures[out] = PictureWithIds(unit, out, outSequence, nullptr, nullptr);
        m_pictureByBody[body] = out;
        m_grown = m_grown || !described;
    }
    m_pictureIds[id] = out;
    // Once set, this stays set: from then on Rewrite looks into the slices, which it skips while
    // no picture set has changed its id.
    m_renumbered = m_renumbered || out != id;
    // A set whose own id stays but whose sequence id changed must be written anew too.
    return out == id && outSequence == sequence ? unit : m_pictures[out];
}

bool CH264SetIds::Slice(const std::string& unit, std::string& written) const
{
    {
        // The header's first fields lie in its first bytes: the whole slice
        // is read only where its id changes.
        const std::vector<uint8_t> head = Unescape(unit.substr(0, 32));
        Reader r(head);
        r.Bits(8);
        r.Ue();
        r.Ue();
        const uint32_t id = r.Ue();
        const auto mapped = m_pictureIds.find(id);
        // An unknown id or one that maps to itself leaves the slice untouched, which spares
        // unescaping and copying all of it.
        if (!r.Ok() || mapped == m_pictureIds.end() || mapped->second == id)
            return false;
    }
    const std::vector<uint8_t> bytes = Unescape(unit);
    Reader r(bytes);
    Writer w;
    w.Bits(r.Bits(8), 8);
    w.Ue(r.Ue()); // first macroblock
    w.Ue(r.Ue()); // slice type
    const uint32_t id = r.Ue();
    const auto mapped = m_pictureIds.find(id);
    if (!r.Ok() || mapped == m_pictureIds.end() || mapped->second == id)
        return false;
    w.Ue(mapped->second);
    // The rest of the byte in which the old id ended is copied by bits, after which whole bytes
    // can follow. With the id at bit 16 going from 0 to 15, the reader stands at 17 and the writer
    // at 25; seven bits more bring them to 24 and 32.
    while (r.Ok() && r.At() % 8 != 0)
        w.Bit(r.Bit());
    // The writer is aligned here only if the id grew by whole bytes; otherwise the byte copy below
    // would shift the slice's data.
    if (!r.Ok() || !w.Aligned())
        return false;
    std::vector<uint8_t>& out = w.Bytes();
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(r.At() / 8), bytes.end());
    written = Escape(out);
    return true;
}

std::string CH264SetIds::Rewrite(const uint8_t* data, int size)
{
    if (!data || size <= 0)
        return std::string();
    const auto units = Units(data, static_cast<size_t>(size), m_lengthSize);
    std::vector<std::string> written(units.size());
    std::vector<bool> changed(units.size(), false);
    bool any = false;
    // Units are handled in the packet's order, so a set at its front already applies to the slices
    // behind it. Sets update the maps even when the packet ends up unchanged.
    for (size_t i = 0; i < units.size(); ++i) {
        const std::string unit(reinterpret_cast<const char*>(data + units[i].first), units[i].second);
        const int type = UnitType(unit);
        if (type == kSequenceSet)
            written[i] = Sequence(unit, false);
        else if (type == kPictureSet)
            written[i] = Picture(unit, false);
        else if ((type == kNonIdrSlice || type == kIdrSlice) && m_renumbered && Slice(unit, written[i]))
            changed[i] = true;
        if (type == kSequenceSet || type == kPictureSet)
            changed[i] = written[i] != unit;
        any = any || changed[i];
    }
    if (!any)
        return std::string();
    std::string out;
    out.reserve(static_cast<size_t>(size) + 64);
    for (size_t i = 0; i < units.size(); ++i) {
        const char* unit = reinterpret_cast<const char*>(data + units[i].first);
        const size_t len = changed[i] ? written[i].size() : units[i].second;
        // All units get a new prefix, changed or not. With start codes each gets the four-byte
        // form, even where the packet had three bytes; length fields keep their size.
        if (m_lengthSize == 0) {
            out.append("\0\0\0\1", 4);
        } else {
            for (int b = m_lengthSize - 1; b >= 0; --b)
                out += static_cast<char>((len >> (8 * b)) & 0xff);
        }
        if (changed[i])
            out += written[i];
        else
            out.append(unit, len);
    }
    return out;
}

CH264IdrIds::CH264IdrIds(int lengthSize) : m_lengthSize(lengthSize) {}

void CH264IdrIds::Describe(const std::vector<std::string>& sets)
{
    for (const std::string& unit : sets)
        Learn(unit);
}

void CH264IdrIds::Learn(const std::string& unit)
{
    // A later set of the same id replaces the earlier one, as it does for a decoder. A unit that
    // reads as neither kind is ignored.
    int id = 0;
    H264Sets::Sequence sequence;
    H264Sets::Picture picture;
    if (H264Sets::ReadSequence(unit, id, sequence))
        m_sequences[id] = sequence;
    else if (H264Sets::ReadPicture(unit, id, picture))
        m_pictures[id] = picture;
}

bool CH264IdrIds::ReadId(const std::vector<uint8_t>& bytes, uint32_t& id, size_t& at) const
{
    Reader r(bytes);
    r.Bits(8);
    r.Ue(); // first macroblock
    r.Ue(); // slice type
    // Where the IDR id stands depends on field widths in the sequence set, reached through the
    // slice's picture set. Without both sets the position can't be known.
    const auto picture = m_pictures.find(static_cast<int>(r.Ue()));
    if (!r.Ok() || picture == m_pictures.end())
        return false;
    const auto sequence = m_sequences.find(picture->second.sequence);
    if (sequence == m_sequences.end())
        return false;
    const H264Sets::Sequence& s = sequence->second;
    if (s.separateColourPlane)
        r.Bits(2);
    r.Bits(s.log2MaxFrameNum);
    // The field flag is in the header only when the sequence allows fields, and the second bit
    // only when that flag is set.
    if (!s.frameMbsOnly && r.Bit())
        r.Bit(); // a field, and which
    // The position before the id is handed back so that WithIdrId can replace it without parsing
    // the header again.
    at = r.At();
    id = r.Ue();
    return r.Ok();
}

namespace {

// The slice with `id` at bit `at` instead of the one there, which grows by
// whole bytes; empty where it can't be.
std::string WithIdrId(const std::vector<uint8_t>& bytes, size_t at, uint32_t id)
{
    Reader r(bytes);
    Writer w;
    // Everything before the id is copied unchanged; the old id is then read past and the new one
    // written in its place.
    while (r.Ok() && r.At() < at)
        w.Bit(r.Bit());
    r.Ue();
    w.Ue(id);
    while (r.Ok() && r.At() % 8 != 0)
        w.Bit(r.Bit());
    if (!r.Ok() || !w.Aligned())
        return std::string();
    std::vector<uint8_t>& out = w.Bytes();
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(r.At() / 8), bytes.end());
    return Escape(out);
}

} // namespace

std::string CH264IdrIds::Rewrite(const uint8_t* data, int size)
{
    if (!data || size <= 0)
        return std::string();
    const auto units = Units(data, static_cast<size_t>(size), m_lengthSize);
    std::vector<std::string> written(units.size());
    bool slices = false, idr = false, changed = false;
    uint32_t first = 0, given = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        const std::string unit(reinterpret_cast<const char*>(data + units[i].first), units[i].second);
        const int type = UnitType(unit);
        if (type == kSequenceSet || type == kPictureSet)
            Learn(unit);
        // A packet without slices must not count as a picture, or it would wipe what is remembered
        // of the last one.
        slices = slices || type == kNonIdrSlice || type == kIdrSlice;
        if (type != kIdrSlice)
            continue;
        const std::vector<uint8_t> bytes = Unescape(unit);
        uint32_t id = 0;
        size_t at = 0;
        const bool read = ReadId(bytes, id, at);
        if (!idr) {
            // Every slice of the picture gets the id its first one gets.
            idr = true;
            first = given = id;
            // H.264 wants different ids on IDR pictures that follow each other directly, and
            // allows ids up to 65535. The search runs only on a clash: three such pictures with id
            // 0 come out as 0, 15 and 0, since the third differs from the 15 before it.
            for (uint32_t v = 0; read && m_lastIdr && id == m_lastId && v <= 0xffff; ++v) {
                const int grows = UeBits(v) - UeBits(id);
                if (v != m_lastId && grows >= 0 && grows % 8 == 0) {
                    given = v;
                    break;
                }
            }
        }
        if (given == first)
            continue;
        // A slice that can't be read, or whose id differs from the first slice's, gives an empty
        // string and so takes the way out below.
        written[i] = read && id == first ? WithIdrId(bytes, at, given) : std::string();
        if (written[i].empty()) {
            // A slice that can't take it: the picture stays as it is.
            given = first;
            // Slices already rewritten are dropped along with the rest, so a picture never carries
            // two ids. Setting given back makes m_lastId the id that really stands in the output.
            changed = false;
            break;
        }
        changed = true;
    }
    // What is remembered is the id as written, not as read, because the next picture is compared
    // with the output. After a picture without an IDR slice the id no longer matters.
    if (slices) {
        m_lastIdr = idr;
        m_lastId = given;
    }
    if (!changed)
        return std::string();
    std::string out;
    out.reserve(static_cast<size_t>(size) + 8);
    for (size_t i = 0; i < units.size(); ++i) {
        // An empty entry marks a unit to be copied from the packet, as WithIdrId's failures never
        // get this far.
        const bool edited = !written[i].empty();
        const size_t len = edited ? written[i].size() : units[i].second;
        if (m_lengthSize == 0) {
            out.append("\0\0\0\1", 4);
        } else {
            for (int b = m_lengthSize - 1; b >= 0; --b)
                out += static_cast<char>((len >> (8 * b)) & 0xff);
        }
        if (edited)
            out += written[i];
        else
            out.append(reinterpret_cast<const char*>(data + units[i].first), len);
    }
    return out;
}

std::vector<std::string> CH264SetIds::SequenceSets() const
{
    // The sets are given as they stand in the output, with their new ids and without prefix, which
    // is the form DescribeH264Sets stores.
    std::vector<std::string> sets;
    for (const auto& s : m_sequences)
        sets.push_back(s.second);
    return sets;
}

std::vector<std::string> CH264SetIds::PictureSets() const
{
    std::vector<std::string> sets;
    for (const auto& p : m_pictures)
        sets.push_back(p.second);
    return sets;
}

namespace {

struct FileCloser
{
    void operator()(FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};

uint32_t Be32(const std::string& b, size_t at)
{
    // The bytes go through uint8_t because char may be signed, and a byte of 0x80 or more would
    // then fill the upper bits with ones.
    return (static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3]));
}

void PutBe32(std::string& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
}

// The box of `type` among the boxes of [from, to) of `b`; npos none.
size_t FindBox(const std::string& b, size_t from, size_t to, const char* type)
{
    for (size_t at = from; at + 8 <= to;) {
        const uint32_t size = Be32(b, at);
        // Sizes 0 (to the end of the file) and 1 (a 64-bit size follows) are refused here as well,
        // so a box found has a plain 32-bit size.
        if (size < 8 || at + size > to)
            return std::string::npos;
        if (std::memcmp(b.data() + at + 4, type, 4) == 0)
            return at;
        at += size;
    }
    return std::string::npos;
}

} // namespace

bool DescribeH264Sets(const std::string& path, const std::vector<std::string>& sequenceSets,
                      const std::vector<std::string>& pictureSets)
{
    // The avcC record counts its sequence sets in five bits and its picture sets in one byte, so
    // 31 and 255 are the most it can state. Each return of false in this function comes before the
    // first write and leaves the file unchanged.
    if (sequenceSets.empty() || sequenceSets.size() > kMaxSequenceId || pictureSets.empty() ||
        pictureSets.size() > kMaxPictureId)
        return false;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "r+b"));
    if (!file)
        QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "Can't open " + path + " to describe its pictures", errno, path);
    // The movie box: the last of the file, as the muxer leaves it.
    int64_t at = 0, moov = -1, moovSize = 0;
    for (;;) {
        unsigned char head[16];
        // The walk over the top-level boxes ends where no further 8-byte header can be read,
        // normally at the end of the file.
        if (fseeko(file.get(), at, SEEK_SET) != 0 || std::fread(head, 1, 8, file.get()) != 8)
            break;
        int64_t size = (int64_t(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
        if (size == 1) {
            if (std::fread(head + 8, 1, 8, file.get()) != 8)
                return false;
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | head[i];
        }
        if (size < 8)
            return false;
        if (std::memcmp(head + 4, "moov", 4) == 0) {
            moov = at;
            moovSize = size;
        }
        at += size;
    }
    // With the movie box last, it can change its size without moving any media data, so the chunk
    // offsets inside it stay right.
    if (fseeko(file.get(), 0, SEEK_END) != 0 || moov < 0 || moov + moovSize != ftello(file.get()) ||
        moovSize > (int64_t(1) << 31))
        return false;
    std::string box(static_cast<size_t>(moovSize), '\0');
    // The 32-bit size is compared too, because it is patched below; a movie box with a 64-bit size
    // would have 1 there.
    if (fseeko(file.get(), moov, SEEK_SET) != 0 || std::fread(&box[0], 1, box.size(), file.get()) != box.size() ||
        Be32(box, 0) != static_cast<uint32_t>(moovSize))
        QB_FAIL_STEP(QB_ERR_FILE_IO, MediaStep::FinishOutput, path, "the movie box can't be read back");
    // moov > trak > mdia > minf > stbl > stsd > avc1 > avcC; the boxes on
    // the way grow with the description.
    for (size_t trak = FindBox(box, 8, box.size(), "trak"); trak != std::string::npos;
         trak = FindBox(box, trak + Be32(box, trak), box.size(), "trak")) {
        // The chain collects the boxes around avcC, whose sizes must change with it. They all
        // start before avcC, so their positions still hold after the replacement.
        std::vector<size_t> chain = {0, trak};
        size_t parent = trak;
        bool found = true;
        for (const char* type : {"mdia", "minf", "stbl", "stsd"}) {
            const size_t next = FindBox(box, parent + 8, parent + Be32(box, parent), type);
            if (next == std::string::npos) {
                found = false;
                break;
            }
            chain.push_back(next);
            parent = next;
        }
        if (!found)
            continue;
        // The entries of stsd start after 16 bytes: its 8-byte header, version and flags, and the
        // entry count. Tracks without an avc1 entry, such as audio, are passed over.
        const size_t entry = FindBox(box, parent + 16, parent + Be32(box, parent), "avc1");
        if (entry == std::string::npos)
            continue;
        chain.push_back(entry);
        // A video sample entry has 78 bytes of fixed fields after its header, before its inner
        // boxes.
        const size_t avcC = FindBox(box, entry + 8 + 78, entry + Be32(box, entry), "avcC");
        if (avcC == std::string::npos)
            return false;
        const size_t size = Be32(box, avcC);
        // The record's head (version, profile, level, length size) and what
        // follows its picture sets stay as they are.
        const std::string record = box.substr(avcC + 8, size - 8);
        if (record.size() < 7 || record[0] != 1)
            return false;
        // Byte 5 holds the number of sequence sets in its low five bits. Each set is a two-byte
        // length and its bytes, so the loops step over the old sets to find where the rest of the
        // record begins.
        size_t tail = 5;
        const int sequences = static_cast<uint8_t>(record[tail++]) & 0x1f;
        for (int i = 0; i < sequences && tail + 2 <= record.size(); ++i)
            tail += 2 + ((static_cast<uint8_t>(record[tail]) << 8) | static_cast<uint8_t>(record[tail + 1]));
        if (tail >= record.size())
            return false;
        const int pictures = static_cast<uint8_t>(record[tail++]);
        for (int i = 0; i < pictures && tail + 2 <= record.size(); ++i)
            tail += 2 + ((static_cast<uint8_t>(record[tail]) << 8) | static_cast<uint8_t>(record[tail + 1]));
        if (tail > record.size())
            return false;
        std::string made = record.substr(0, 5);
        // The three upper bits are reserved and set to one: two sets give 0xe2.
        made += static_cast<char>(0xe0 | sequenceSets.size());
        for (const std::string& s : sequenceSets) {
            made += static_cast<char>((s.size() >> 8) & 0xff);
            made += static_cast<char>(s.size() & 0xff);
            made += s;
        }
        made += static_cast<char>(pictureSets.size());
        for (const std::string& p : pictureSets) {
            made += static_cast<char>((p.size() >> 8) & 0xff);
            made += static_cast<char>(p.size() & 0xff);
            made += p;
        }
        made += record.substr(tail);
        std::string avcBox(8, '\0');
        PutBe32(avcBox, 0, static_cast<uint32_t>(made.size() + 8));
        avcBox.replace(4, 4, "avcC");
        avcBox += made;
        // The difference is signed, since the new sets may take less room than the old ones.
        const int64_t grows = static_cast<int64_t>(avcBox.size()) - static_cast<int64_t>(size);
        box.replace(avcC, size, avcBox);
        for (size_t ancestor : chain)
            PutBe32(box, ancestor, static_cast<uint32_t>(Be32(box, ancestor) + grows));
        // Clearing errno first tells a write that failed with a system error from one that merely
        // came up short.
        errno = 0;
        // The flush comes before the truncation, which works on the descriptor beneath the buffer.
        // The truncation cuts off what is left of the old box when the new one is smaller.
        if (fseeko(file.get(), moov, SEEK_SET) != 0 ||
            std::fwrite(box.data(), 1, box.size(), file.get()) != box.size() || std::fflush(file.get()) != 0 ||
            ftruncate(fileno(file.get()), moov + static_cast<int64_t>(box.size())) != 0) {
            if (errno != 0)
                QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "write the movie box", errno, path);
            QB_FAIL_STEP(QB_ERR_FILE_IO, MediaStep::FinishOutput, path, "the movie box was written short");
        }
        return true;
    }
    return false;
}

} // namespace Solvane
