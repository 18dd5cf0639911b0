/*
 * Reads from H.264 parameter sets the few values that the layout of a slice header depends on.
 * Both readers walk the unescaped unit in coding order and drop the fields they don't need, since
 * no field can be found without decoding those before it. The structure is filled along the way,
 * so it counts only when true comes back.
 */
#include "FFH264Sets.h"

#include "FFH264Bits.h"

#include <vector>

namespace Solvane {
namespace H264Sets {

namespace {

using namespace H264Bits;

// A list doesn't state its length, so its deltas are decoded to find the end: from the starting
// value 8, a delta of -8 makes next 0, and no more codes are read for that list.
void SkipScalingLists(Reader& r, int count)
{
    for (int i = 0; i < count && r.Ok(); ++i) {
        if (!r.Bit())
            continue;
        int last = 8, next = 8;
        for (int j = 0; j < (i < 6 ? 16 : 64); ++j) {
            if (next != 0)
                next = (last + r.Se() + 256) % 256;
            last = next == 0 ? last : next;
        }
    }
}

bool HighProfile(uint32_t profile)
{
    for (uint32_t p : {100u, 110u, 122u, 244u, 44u, 83u, 86u, 118u, 128u, 138u, 139u, 134u, 135u}) {
        if (profile == p)
            return true;
    }
    return false;
}

} // namespace

bool ReadSequence(const std::string& unit, int& id, Sequence& s)
{
    if (UnitType(unit) != kSequenceSet)
        return false;
    const std::vector<uint8_t> bytes = Unescape(unit);
    Reader r(bytes);
    r.Bits(8);
    s = Sequence();
    const uint32_t profile = r.Bits(8);
    r.Bits(16);
    const uint32_t read = r.Ue();
    if (HighProfile(profile)) {
        const uint32_t chroma = r.Ue();
        if (chroma == 3)
            s.separateColourPlane = r.Bit() != 0;
        r.Ue();
        r.Ue();
        r.Bit();
        if (r.Bit())
            SkipScalingLists(r, chroma == 3 ? 12 : 8);
    }
    s.log2MaxFrameNum = static_cast<int>(r.Ue()) + 4;
    s.pocType = static_cast<int>(r.Ue());
    if (s.pocType == 0) {
        s.log2MaxPocLsb = static_cast<int>(r.Ue()) + 4;
    } else if (s.pocType == 1) {
        s.deltaAlwaysZero = r.Bit() != 0;
        r.Se();
        r.Se();
        const uint32_t n = r.Ue();
        for (uint32_t i = 0; i < n && r.Ok(); ++i)
            r.Se();
    }
    r.Ue();
    // Noted before the flag is read, as its position in the unescaped bytes, header byte included.
    s.gapsAt = r.At();
    r.Bit();
    r.Ue();
    r.Ue();
    s.frameMbsOnly = r.Bit() != 0;
    // Frame numbers have at most 16 bits and sequence set ids end at 31.
    if (!r.Ok() || read >= 32 || s.log2MaxFrameNum > 16)
        return false;
    id = static_cast<int>(read);
    return true;
}

bool ReadPicture(const std::string& unit, int& id, Picture& p)
{
    if (UnitType(unit) != kPictureSet)
        return false;
    const std::vector<uint8_t> bytes = Unescape(unit);
    Reader r(bytes);
    r.Bits(8);
    p = Picture();
    const uint32_t read = r.Ue();
    p.sequence = static_cast<int>(r.Ue());
    p.cabac = r.Bit() != 0;
    p.bottomFieldPoc = r.Bit() != 0;
    const uint32_t sliceGroups = r.Ue();
    r.Ue();
    r.Ue();
    r.Bits(3);
    r.Se();
    r.Se();
    r.Se();
    p.deblockingControl = r.Bit() != 0;
    r.Bit();
    p.redundantCount = r.Bit() != 0;
    // 0 means a single slice group. With more, further fields would stand before those read above,
    // so their values wouldn't hold.
    if (!r.Ok() || read >= 256 || sliceGroups != 0)
        return false;
    id = static_cast<int>(read);
    return true;
}

} // namespace H264Sets
} // namespace Solvane
