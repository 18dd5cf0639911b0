/*
 * Splits H.264 and HEVC data into NAL units, joins them in either packet form, and reads parameter
 * sets and their ids. The length size ties the functions together: LengthSize takes it from the
 * extradata, and Prefixed and HasSequenceSet accept its 0 for start codes, while ToLengthPrefixed
 * and ToStartCodes need a size of at least 1. StartCodeUnits returns pointers into the caller's
 * data, which has to outlive them; the strings handed out are copies.
 */
#include "FFNalUnits.h"

#include <utility>

namespace Solvane {

namespace NalForm {

// A first byte of 1 is the version of avcC or hvcC, while start codes begin with 0. The low two
// bits hold the size less one, so 0xff gives 3 + 1 = 4.
int LengthSize(const AVCodecParameters* par)
{
    const uint8_t* x = par->extradata;
    const int n = par->extradata_size;
    if (!x || n < 7 || x[0] != 1)
        return 0;
    if (par->codec_id == AV_CODEC_ID_H264)
        return (x[4] & 3) + 1;
    if (par->codec_id == AV_CODEC_ID_HEVC && n >= 23)
        return (x[21] & 3) + 1;
    return 0;
}

namespace {
uint32_t ReadBE(const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Start-code units of `data`, without their prefixes.
std::vector<std::pair<const uint8_t*, int>> StartCodeUnits(const uint8_t* data, int size)
{
    std::vector<std::pair<const uint8_t*, int>> units;
    int i = 0;
    auto nextStart = [&](int from) {
        for (int k = from; k + 2 < size; ++k) {
            if (data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1)
                return k;
        }
        return size;
    };
    i = nextStart(0);
    while (i < size) {
        const int begin = i + 3;
        int next = nextStart(begin);
        int stop = next;
        // A NAL unit doesn't end in a zero byte, so zeros here are padding or belong to a longer
        // start code: 00 00 01 65 88 00 00 00 01 gives the unit 65 88.
        while (stop > begin && data[stop - 1] == 0)
            --stop;
        if (stop > begin)
            units.emplace_back(data + begin, stop - begin);
        i = next;
    }
    return units;
}
} // namespace

std::vector<std::string> ParameterSets(const AVCodecParameters* par)
{
    std::vector<std::string> sets;
    const uint8_t* x = par->extradata;
    const int n = par->extradata_size;
    if (!x || n < 4)
        return sets;
    if (x[0] != 1) {
        for (const auto& unit : StartCodeUnits(x, n))
            sets.emplace_back(reinterpret_cast<const char*>(unit.first), unit.second);
        return sets;
    }
    int at = 0;
    // Takes one unit and moves `at` past it. An empty unit or one running past the extradata gives
    // false, which ends the caller's loop and keeps the units already found.
    auto unit = [&](int lengthBytes) {
        if (at + lengthBytes > n)
            return false;
        const int len = static_cast<int>(ReadBE(x + at, lengthBytes));
        at += lengthBytes;
        if (len <= 0 || at + len > n)
            return false;
        sets.emplace_back(reinterpret_cast<const char*>(x + at), len);
        at += len;
        return true;
    };
    if (par->codec_id == AV_CODEC_ID_H264 && n >= 7) {
        // The low five bits of byte 5 count the sequence sets, so 0xe1 means one; the picture sets
        // have a full byte for their count.
        at = 5;
        const int sps = x[at++] & 0x1f;
        for (int i = 0; i < sps && unit(2); ++i) {
        }
        if (at < n) {
            const int pps = x[at++];
            for (int i = 0; i < pps && unit(2); ++i) {
            }
        }
    } else if (par->codec_id == AV_CODEC_ID_HEVC && n >= 23) {
        at = 22;
        const int arrays = x[at++];
        for (int a = 0; a < arrays && at + 3 <= n; ++a) {
            // The array's kind is skipped, as each unit's own header tells it.
            at += 1;
            const int count = static_cast<int>(ReadBE(x + at, 2));
            at += 2;
            for (int i = 0; i < count && unit(2); ++i) {
            }
        }
    }
    return sets;
}

std::string ToLengthPrefixed(const uint8_t* data, int size, int lengthSize)
{
    std::string out;
    for (const auto& unit : StartCodeUnits(data, size)) {
        for (int b = lengthSize - 1; b >= 0; --b)
            out += static_cast<char>((static_cast<uint32_t>(unit.second) >> (8 * b)) & 0xff);
        out.append(reinterpret_cast<const char*>(unit.first), unit.second);
    }
    return out;
}

std::string ToStartCodes(const uint8_t* data, int size, int lengthSize)
{
    std::string out;
    for (int at = 0; at + lengthSize <= size;) {
        const int len = static_cast<int>(ReadBE(data + at, lengthSize));
        at += lengthSize;
        // Comparing with what is left avoids a sum that could overflow. A four-byte length with
        // its top bit set has turned negative and ends the data too.
        if (len <= 0 || len > size - at)
            break;
        out.append("\0\0\0\1", 4);
        out.append(reinterpret_cast<const char*>(data + at), static_cast<size_t>(len));
        at += len;
    }
    return out;
}

std::string Prefixed(const std::vector<std::string>& units, int lengthSize)
{
    std::string out;
    for (const std::string& unit : units) {
        if (lengthSize == 0) {
            out.append("\0\0\0\1", 4);
        } else {
            for (int b = lengthSize - 1; b >= 0; --b)
                out += static_cast<char>((static_cast<uint32_t>(unit.size()) >> (8 * b)) & 0xff);
        }
        out += unit;
    }
    return out;
}

bool HasSequenceSet(const AVCodecParameters* par, const uint8_t* data, int size, int lengthSize)
{
    // H.264 has the kind in the low five bits, HEVC in the six above the lowest: 0x67 & 0x1f = 7,
    // and (0x42 >> 1) & 0x3f = 33.
    auto isSps = [par](uint8_t header) {
        return par->codec_id == AV_CODEC_ID_H264 ? (header & 0x1f) == 7 : ((header >> 1) & 0x3f) == 33;
    };
    if (lengthSize == 0) {
        for (const auto& unit : StartCodeUnits(data, size)) {
            if (isSps(unit.first[0]))
                return true;
        }
        return false;
    }
    for (int at = 0; at + lengthSize < size;) {
        const int len = static_cast<int>(ReadBE(data + at, lengthSize));
        at += lengthSize;
        if (len <= 0 || at + len > size)
            return false;
        if (isSps(data[at]))
            return true;
        at += len;
    }
    return false;
}

namespace {
// Reads the bits of a NAL unit's payload, emulation prevention bytes left out.
class BitReader
{
public:
    // Unescapes once, from byte `from` on, so that bit positions need no correction later: 00 00
    // 03 01 becomes 00 00 01.
    BitReader(const std::string& unit, size_t from)
    {
        int zeros = 0;
        for (size_t i = from; i < unit.size(); ++i) {
            const uint8_t b = static_cast<uint8_t>(unit[i]);
            if (zeros >= 2 && b == 3) {
                zeros = 0;
                continue;
            }
            zeros = b == 0 ? zeros + 1 : 0;
            m_bytes.push_back(b);
        }
    }
    bool Ok() const { return m_ok; }
    // Reading past the end gives 0 and clears m_ok for good, so a caller can read a run of fields
    // and ask Ok() once. Counts above 32 serve to skip, as just the last 32 bits remain.
    uint32_t Bits(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (m_at >= m_bytes.size() * 8) {
                m_ok = false;
                return 0;
            }
            v = (v << 1) | ((m_bytes[m_at / 8] >> (7 - m_at % 8)) & 1);
            ++m_at;
        }
        return v;
    }
    // Exp-Golomb: 00101 has two zeros, then the 1 that ends the loop, then 01, which makes 3 + 1 =
    // 4. From 32 zeros on the shift would be undefined, so the read fails.
    uint32_t Golomb()
    {
        int zeros = 0;
        while (m_ok && Bits(1) == 0 && zeros < 32)
            ++zeros;
        return zeros >= 32 ? (m_ok = false, 0) : (1u << zeros) - 1 + Bits(zeros);
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
    bool m_ok = true;
};

// The id follows the profile and level fields, whose length depends on the sub-layers. With two of
// them, 4 flag bits and 12 filling bits come first, then up to 96 bits for each.
int64_t HevcSequenceSetId(BitReader& r)
{
    r.Bits(4); // video parameter set id
    const int subLayers = static_cast<int>(r.Bits(3));
    r.Bits(1);
    r.Bits(96); // the general profile, tier and level
    std::vector<std::pair<bool, bool>> present;
    for (int i = 0; i < subLayers; ++i) {
        const bool profile = r.Bits(1) != 0;
        present.emplace_back(profile, r.Bits(1) != 0);
    }
    if (subLayers > 0) {
        for (int i = subLayers; i < 8; ++i)
            r.Bits(2);
    }
    for (const auto& p : present) {
        if (p.first)
            r.Bits(88);
        if (p.second)
            r.Bits(8);
    }
    return r.Golomb();
}
} // namespace

int64_t SetKey(AVCodecID codec, const std::string& unit)
{
    if (unit.size() < 2)
        return -1;
    const uint8_t header = static_cast<uint8_t>(unit[0]);
    int type = -1;
    int64_t id = -1;
    if (codec == AV_CODEC_ID_H264) {
        type = header & 0x1f;
        BitReader r(unit, 1);
        if (type == 7) {
            // The profile, constraint flags and level, a byte each, stand before the id.
            r.Bits(24);
            id = r.Golomb();
        } else if (type == 8) {
            id = r.Golomb();
        }
        if (!r.Ok())
            return -1;
    } else if (codec == AV_CODEC_ID_HEVC) {
        type = (header >> 1) & 0x3f;
        BitReader r(unit, 2);
        if (type == 32)
            id = r.Bits(4);
        else if (type == 33)
            id = HevcSequenceSetId(r);
        else if (type == 34)
            id = r.Golomb();
        if (!r.Ok())
            return -1;
    }
    // The kind goes above the 32 bits of the id, so sequence set 3 and picture set 3 of one stream
    // get different keys.
    return id < 0 ? -1 : (static_cast<int64_t>(type) << 32) | id;
}

} // namespace NalForm

} // namespace Solvane
