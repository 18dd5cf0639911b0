#include "FFH264Restart.h"

#include "FFH264Bits.h"
#include "FFH264Sets.h"
#include "FFNalUnits.h"

#include <vector>

namespace Solvane {

namespace {

using namespace H264Bits;

// The NAL units of a packet, without their prefixes.
std::vector<std::string> Units(const AVPacket* packet, int lengthSize)
{
    std::vector<std::string> units;
    if (lengthSize == 0) {
        const std::string prefixed = NalForm::ToLengthPrefixed(packet->data, packet->size, 4);
        lengthSize = 4;
        for (size_t at = 0; at + 4 <= prefixed.size();) {
            size_t len = 0;
            for (int b = 0; b < 4; ++b)
                len = (len << 8) | static_cast<uint8_t>(prefixed[at + b]);
            units.push_back(prefixed.substr(at + 4, len));
            at += 4 + len;
        }
        return units;
    }
    for (int at = 0; at + lengthSize <= packet->size;) {
        size_t len = 0;
        for (int b = 0; b < lengthSize; ++b)
            len = (len << 8) | packet->data[at + b];
        at += lengthSize;
        if (len > static_cast<size_t>(packet->size - at))
            break;
        units.emplace_back(reinterpret_cast<const char*>(packet->data + at), len);
        at += static_cast<int>(len);
    }
    return units;
}

int RefIdc(const std::string& unit)
{
    // nal_ref_idc: a header byte of 0x65 gives 3, while 0 means that no other picture refers to
    // this one.
    return unit.empty() ? 0 : (static_cast<uint8_t>(unit[0]) >> 5) & 3;
}

} // namespace

CH264Restart::CH264Restart(const AVCodecParameters* par, int lengthSize) : m_lengthSize(lengthSize)
{
    for (const std::string& set : NalForm::ParameterSets(par))
        Learn(set);
}

std::string CH264Restart::AllowingGaps(const std::string& unit) const
{
    if (UnitType(unit) != kSequenceSet)
        return unit;
    // A copy: the sets this one knows stay as they are.
    CH264Restart reader(*this);
    // Emptied so that the map then holds this unit's set alone, or nothing where it can't be read.
    reader.m_sequences.clear();
    reader.Learn(unit);
    if (reader.m_sequences.size() != 1)
        return unit;
    std::vector<uint8_t> bytes = Unescape(unit);
    const size_t at = reader.m_sequences.begin()->second.gapsAt;
    // Bits count from the top of a byte: position 43 is byte 5 with the mask 0x80 >> 3 = 0x10.
    bytes[at / 8] |= static_cast<uint8_t>(0x80 >> (at % 8));
    return Escape(bytes);
}

void CH264Restart::Learn(const std::string& unit)
{
    int id = 0;
    Sequence s;
    Picture p;
    if (H264Sets::ReadSequence(unit, id, s))
        m_sequences[id] = s;
    else if (H264Sets::ReadPicture(unit, id, p))
        m_pictures[id] = p;
}

bool CH264Restart::NeedsIdr(const AVPacket* packet)
{
    bool nonIdr = false;
    for (const std::string& unit : Units(packet, m_lengthSize)) {
        if (UnitType(unit) == kSequenceSet || UnitType(unit) == kPictureSet)
            Learn(unit);
        if (UnitType(unit) == kIdrSlice)
            return false;
        nonIdr = nonIdr || UnitType(unit) == kNonIdrSlice;
    }
    return nonIdr;
}

std::string CH264Restart::MakeIdr(const AVPacket* packet)
{
    return Rewrite(packet, true);
}

std::string CH264Restart::Renumber(const AVPacket* packet)
{
    if (!m_active)
        return std::string();
    for (const std::string& unit : Units(packet, m_lengthSize)) {
        if (UnitType(unit) == kIdrSlice) {
            m_active = false; // the source's own numbers start over here
            return std::string();
        }
    }
    return Rewrite(packet, false);
}

// Reads the header just up to the frame number. The width of that field stands in the sequence
// set, reached through the picture set, so -1 comes back while either is unknown.
int CH264Restart::SliceFrameNum(const std::string& unit)
{
    const std::vector<uint8_t> bytes = Unescape(unit);
    Reader r(bytes);
    r.Bits(8);
    r.Ue();
    r.Ue();
    const auto pps = m_pictures.find(static_cast<int>(r.Ue()));
    if (pps == m_pictures.end() || !m_sequences.count(pps->second.sequence))
        return -1;
    const Sequence& sps = m_sequences[pps->second.sequence];
    if (sps.separateColourPlane)
        r.Bits(2);
    const int frameNum = static_cast<int>(r.Bits(sps.log2MaxFrameNum));
    return r.Ok() ? frameNum : -1;
}

// One slice that can't be re-coded drops the result for the whole packet, so no half-changed
// picture goes out.
std::string CH264Restart::Rewrite(const AVPacket* packet, bool toIdr)
{
    std::string out;
    bool changed = false;
    if (toIdr) {
        // The frame numbers after the restart count from its own.
        for (const std::string& unit : Units(packet, m_lengthSize)) {
            if (UnitType(unit) == kSequenceSet || UnitType(unit) == kPictureSet)
                Learn(unit);
            if (UnitType(unit) == kNonIdrSlice) {
                const int frameNum = SliceFrameNum(unit);
                if (frameNum < 0)
                    return std::string();
                m_shift = static_cast<uint32_t>(frameNum);
                break;
            }
        }
    }
    for (const std::string& unit : Units(packet, m_lengthSize)) {
        std::string written = unit;
        if (UnitType(unit) == kSequenceSet || UnitType(unit) == kPictureSet)
            Learn(unit);
        if (UnitType(unit) == kSequenceSet) {
            // A set inside the packet would replace the one that allows gaps, so it is changed the
            // same way.
            written = AllowingGaps(unit);
            changed = changed || written != unit;
        }
        if (UnitType(unit) == kNonIdrSlice) {
            if (!RewriteSlice(unit, toIdr, written))
                return std::string();
            changed = true;
        }
        if (m_lengthSize == 0) {
            out.append("\0\0\0\1", 4);
        } else {
            for (int b = m_lengthSize - 1; b >= 0; --b)
                out += static_cast<char>((written.size() >> (8 * b)) & 0xff);
        }
        out += written;
    }
    // Stands past the early returns, so a failed MakeIdr doesn't switch Renumber on.
    if (toIdr && changed)
        m_active = true;
    return changed ? out : std::string();
}

bool CH264Restart::RewriteSlice(const std::string& unit, bool toIdr, std::string& written)
{
    const std::vector<uint8_t> bytes = Unescape(unit);
    Reader r(bytes);
    Writer w;
    const uint32_t header = r.Bits(8);
    // The top three bits stay and the type changes: 0x41 becomes 0x45.
    w.Bits(toIdr ? ((header & 0xe0) | kIdrSlice) : header, 8);
    w.Ue(r.Ue()); // first macroblock
    const uint32_t sliceType = r.Ue();
    w.Ue(sliceType);
    const uint32_t ppsId = r.Ue();
    w.Ue(ppsId);
    const auto pps = m_pictures.find(static_cast<int>(ppsId));
    if (pps == m_pictures.end() || !m_sequences.count(pps->second.sequence))
        return false;
    const Picture& p = pps->second;
    const Sequence& s = m_sequences[p.sequence];
    if (s.separateColourPlane)
        w.Bits(r.Bits(2), 2);
    const uint32_t frameNum = r.Bits(s.log2MaxFrameNum);
    const uint32_t mask = (1u << s.log2MaxFrameNum) - 1;
    // The mask wraps the difference as the numbers themselves wrap: with 4 bits and a shift of 14,
    // a source number of 1 becomes (1 - 14) & 15 = 3.
    w.Bits(toIdr ? 0 : (frameNum - m_shift) & mask, s.log2MaxFrameNum);
    // The frame number keeps its width, so the later bits, padding included, still fall on their
    // old places.
    if (!toIdr) {
        // The rest stays bit for bit.
        while (r.Ok() && r.At() < bytes.size() * 8)
            w.Bit(r.Bit());
        written = Escape(w.Bytes());
        return r.Ok();
    }
    if (sliceType % 5 != 2 || RefIdc(unit) == 0)
        return false; // only a reference picture of I slices is made an IDR one
    // Interlaced material: whether the slice codes a field (and which) or a
    // frame (of frame or field macroblock pairs) stays as it is.
    bool field = false;
    if (!s.frameMbsOnly) {
        field = r.Bit() != 0;
        w.Bit(field ? 1 : 0);
        if (field)
            w.Bit(r.Bit());
    }
    // Only IDR slices have this field, so nothing is read for it, and from here on the reading and
    // writing positions can differ.
    w.Ue(0); // idr_pic_id
    if (s.pocType == 0) {
        w.Bits(r.Bits(s.log2MaxPocLsb), s.log2MaxPocLsb);
        if (p.bottomFieldPoc && !field)
            w.Ue(r.Ue());
    } else if (s.pocType == 1 && !s.deltaAlwaysZero) {
        w.Ue(r.Ue());
        if (p.bottomFieldPoc && !field)
            w.Ue(r.Ue());
    }
    if (p.redundantCount)
        w.Ue(r.Ue());
    // The reference marking of an IDR picture: prior pictures are output,
    // this one is a short-term reference.
    if (r.Bit()) {
        // The source's marking commands are read and dropped. 1, 2, 4 and 6 carry one value, 3
        // carries two, 5 none, and 0 ends the list.
        for (uint32_t op = r.Ue(); r.Ok() && op != 0; op = r.Ue()) {
            if (op == 1 || op == 3)
                r.Ue();
            if (op == 2 || op == 3 || op == 4 || op == 6)
                r.Ue();
        }
    }
    w.Bits(0, 2);
    w.Ue(r.Ue()); // slice_qp_delta, signed but of one code
    if (p.deblockingControl) {
        const uint32_t disable = r.Ue();
        w.Ue(disable);
        if (disable != 1) {
            w.Ue(r.Ue());
            w.Ue(r.Ue());
        }
    }
    // Walks back over the trailing zeros to the stop bit: for ten bytes ending in 0x80, last goes
    // from 80 to 73, and the step below makes it 72, the stop bit's own position.
    size_t last = bytes.size() * 8;
    while (last > r.At() && ((bytes[(last - 1) / 8] >> (7 - (last - 1) % 8)) & 1) == 0)
        --last;
    if (!r.Ok() || last <= r.At())
        return false;
    --last; // the stop bit
    // The old and new headers can end at different bits, so each side is padded on its own; CAVLC
    // data follows without padding.
    if (p.cabac) {
        // The slice data starts on a byte: ones pad up to it.
        while (r.At() % 8 != 0)
            r.Bit();
        while (!w.Aligned())
            w.Bit(1);
    }
    while (r.At() < last)
        w.Bit(r.Bit());
    // The source's trailing bits fitted its own alignment, so new ones are written.
    w.Bit(1);
    while (!w.Aligned())
        w.Bit(0);
    written = Escape(w.Bytes());
    return r.Ok();
}

} // namespace Solvane
