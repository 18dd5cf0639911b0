// What a lossless copy changes in each codec's packets, on small streams of
// bytes built here: parameter sets in band and out of band, start codes and
// length fields, ADTS headers and raw AAC, an open group's I picture made an
// IDR one, and an MPEG-2 group given its sequence header and end code.

#include "BitstreamEdit.h"

#include "CBaseException.h"
#include "Failure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

using namespace Solvane;

namespace {

// Writes the bits of a NAL unit's payload, with its trailing bits.
class Bits
{
public:
    Bits& U(uint32_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            Bit((v >> i) & 1);
        return *this;
    }
    Bits& Ue(uint32_t v)
    {
        const uint64_t x = static_cast<uint64_t>(v) + 1;
        int n = 0;
        while ((x >> (n + 1)) != 0)
            ++n;
        U(0, n);
        for (int i = n; i >= 0; --i)
            Bit(static_cast<uint32_t>((x >> i) & 1));
        return *this;
    }
    // The unit: its header byte(s), the bits and the stop bit.
    std::string Unit(const std::string& header)
    {
        Bit(1);
        while (m_used != 0)
            Bit(0);
        return header + m_bytes;
    }

private:
    void Bit(uint32_t b)
    {
        if (m_used == 0)
            m_bytes += '\0';
        if (b)
            m_bytes.back() = static_cast<char>(static_cast<uint8_t>(m_bytes.back()) | (0x80 >> m_used));
        m_used = (m_used + 1) % 8;
    }
    std::string m_bytes;
    int m_used = 0;
};

std::string Byte(int b)
{
    return std::string(1, static_cast<char>(b));
}

// A baseline H.264 stream of one macroblock: 4-bit frame numbers and picture
// order counts, gaps in the frame numbers `gaps` allowed or not.
std::string H264Sps(bool gaps)
{
    return Bits()
        .U(66, 8)
        .U(0, 8)
        .U(10, 8)
        .Ue(0)        // seq_parameter_set_id
        .Ue(0)        // log2_max_frame_num_minus4
        .Ue(0)        // pic_order_cnt_type
        .Ue(0)        // log2_max_pic_order_cnt_lsb_minus4
        .Ue(1)        // max_num_ref_frames
        .U(gaps, 1)   // gaps_in_frame_num_value_allowed_flag
        .Ue(0)        // pic_width_in_mbs_minus1
        .Ue(0)        // pic_height_in_map_units_minus1
        .U(0b1100, 4) // frame_mbs_only, direct_8x8_inference, no cropping, no VUI
        .Unit(Byte(0x67));
}
std::string H264Pps()
{
    return Bits().Ue(0).Ue(0).U(0, 1).U(0, 1).Ue(0).Ue(0).Ue(0).U(0, 3).Ue(0).Ue(0).Ue(0).U(0, 3).Unit(Byte(0x68));
}
// A slice of an I picture (`idr`, or of an open group's I picture) or of a
// P picture, with some macroblock bits after its header.
std::string H264Slice(int type, uint32_t frameNum, uint32_t pocLsb)
{
    const bool idr = type == 5;
    const bool intra = type != 0;
    Bits b;
    b.Ue(0).Ue(intra ? 7 : 5).Ue(0).U(frameNum, 4);
    if (idr)
        b.Ue(0); // idr_pic_id
    b.U(pocLsb, 4);
    if (!intra)
        b.U(0, 1).U(0, 1); // num_ref_idx_active_override, ref_pic_list_modification
    if (idr)
        b.U(0, 2); // no_output_of_prior_pics, long_term_reference
    else
        b.U(0, 1); // adaptive_ref_pic_marking_mode
    b.Ue(2);       // slice_qp_delta
    b.U(0xB6D5, 16);
    return b.Unit(Byte(idr ? 0x65 : (intra ? 0x61 : 0x41)));
}

// HEVC units that only their headers tell apart; the edits don't read
// their payloads.
std::string HevcUnit(int type, const std::string& payload)
{
    return Byte(type << 1) + Byte(1) + payload;
}
const std::string kVps = HevcUnit(32, "\x0c\x01\xff\xff");
const std::string kHevcSps = HevcUnit(33, "\x01\x01\x60\x90");
const std::string kHevcPps = HevcUnit(34, "\xc1\x73\xd0\x89");
const std::string kHevcIdr = HevcUnit(19, "\xaf\x0e\x2b\x55");
const std::string kHevcTrail = HevcUnit(1, "\xd0\x41\x9a\x0c");
// A clean random access picture in two slice segments, and the same as
// broken link ones (BLA_W_LP): only the unit type differs.
const std::string kHevcCra = HevcUnit(21, "\xaf\x0e\x2b\x55");
const std::string kHevcCra2 = HevcUnit(21, "\x2f\x0e\x2b\x55");
const std::string kHevcBla = HevcUnit(16, "\xaf\x0e\x2b\x55");
const std::string kHevcBla2 = HevcUnit(16, "\x2f\x0e\x2b\x55");
const std::string kHevcSei = HevcUnit(39, "\x05\x02\x15\x80");
// Sets of another encoder under the same ids.
const std::string kEncodedVps = HevcUnit(32, "\x0c\x01\xff\xfe");
const std::string kEncodedHevcSps = HevcUnit(33, "\x01\x01\x60\x91");
const std::string kEncodedHevcPps = HevcUnit(34, "\xc1\x72\xb4\x62");

// Units joined with start codes (`lengthSize` 0) or length fields.
std::string Joined(const std::vector<std::string>& units, int lengthSize)
{
    std::string out;
    for (const std::string& unit : units) {
        if (lengthSize == 0)
            out += std::string("\0\0\0\1", 4);
        for (int b = lengthSize - 1; b >= 0; --b)
            out += Byte(static_cast<int>((unit.size() >> (8 * b)) & 0xff));
        out += unit;
    }
    return out;
}

// The units of start-code data, whatever the length of the start codes.
std::vector<std::string> StartCodeUnits(const std::string& data)
{
    std::vector<std::string> units;
    size_t at = data.find(std::string("\0\0\1", 3));
    while (at != std::string::npos) {
        const size_t begin = at + 3;
        size_t next = data.find(std::string("\0\0\1", 3), begin);
        size_t stop = next == std::string::npos ? data.size() : next;
        while (stop > begin && data[stop - 1] == '\0')
            --stop;
        units.push_back(data.substr(begin, stop - begin));
        at = next;
    }
    return units;
}

// The extradata of a stream whose parameter sets are `sets`: with start
// codes, or an avcC / hvcC record of 4-byte length fields.
std::string Extradata(AVCodecID codec, const std::vector<std::string>& sets, bool lengthFields)
{
    if (!lengthFields)
        return Joined(sets, 0);
    std::string x;
    auto put16 = [&x](size_t v) { x += Byte(static_cast<int>(v >> 8)) + Byte(static_cast<int>(v & 0xff)); };
    if (codec == AV_CODEC_ID_H264) {
        x = Byte(1) + Byte(66) + Byte(0) + Byte(10) + Byte(0xFF) + Byte(0xE1);
        put16(sets[0].size());
        x += sets[0] + Byte(1);
        put16(sets[1].size());
        x += sets[1];
        return x;
    }
    x = Byte(1) + std::string(20, '\0') + Byte(0xF3) + Byte(static_cast<int>(sets.size()));
    for (const std::string& set : sets) {
        x += Byte((static_cast<uint8_t>(set[0]) >> 1) & 0x3f);
        put16(1);
        put16(set.size());
        x += set;
    }
    return x;
}

// Built by its constructor rather than as an aggregate: GCC's optimiser takes
// the string of an aggregate in a table of rows for read before it is written.
struct Stream
{
    Stream(AVCodecID codec, std::string extradata, int sampleRate = 0, int channels = 0, int profile = -1)
        : codec(codec), extradata(std::move(extradata)), sampleRate(sampleRate), channels(channels), profile(profile)
    {}
    AVCodecID codec;
    std::string extradata;
    int sampleRate;
    int channels;
    int profile;
};

struct ParDeleter
{
    void operator()(AVCodecParameters* par) const { avcodec_parameters_free(&par); }
};
using ParPtr = std::unique_ptr<AVCodecParameters, ParDeleter>;

ParPtr Describe(const Stream& s)
{
    ParPtr par(avcodec_parameters_alloc());
    par->codec_type = s.sampleRate ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
    par->codec_id = s.codec;
    par->sample_rate = s.sampleRate;
    par->profile = s.profile;
    if (s.channels)
        av_channel_layout_default(&par->ch_layout, s.channels);
    if (!s.extradata.empty()) {
        par->extradata = static_cast<uint8_t*>(av_mallocz(s.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(par->extradata, s.extradata.data(), s.extradata.size());
        par->extradata_size = static_cast<int>(s.extradata.size());
    }
    return par;
}

FF::PacketPtr Packet(const std::string& bytes, bool key, int64_t pts = 3600)
{
    FF::PacketPtr p = FF::MakePacket();
    EXPECT_EQ(av_new_packet(p.get(), static_cast<int>(bytes.size())), 0);
    std::memcpy(p->data, bytes.data(), bytes.size());
    p->flags = key ? AV_PKT_FLAG_KEY : 0;
    p->pts = pts;
    p->dts = pts - 1800;
    p->duration = 1800;
    p->stream_index = 2;
    uint8_t* side = av_packet_new_side_data(p.get(), AV_PKT_DATA_SKIP_SAMPLES, 10);
    if (side)
        std::memset(side, 7, 10);
    return p;
}

std::string Bytes(const AVPacket& p)
{
    return std::string(reinterpret_cast<const char*>(p.data), static_cast<size_t>(p.size));
}

// An edited packet keeps the packet's times, flags, stream and side data.
void ExpectSameProps(const AVPacket& edited, const AVPacket& source)
{
    EXPECT_EQ(edited.pts, source.pts);
    EXPECT_EQ(edited.dts, source.dts);
    EXPECT_EQ(edited.duration, source.duration);
    EXPECT_EQ(edited.flags, source.flags);
    EXPECT_EQ(edited.stream_index, source.stream_index);
    size_t size = 0;
    EXPECT_NE(av_packet_get_side_data(&edited, AV_PKT_DATA_SKIP_SAMPLES, &size), nullptr);
    EXPECT_EQ(size, 10u);
}

const std::string kSps = H264Sps(false);
const std::string kSpsGaps = H264Sps(true);
const std::string kPps = H264Pps();

// ---- Copied pictures: a run of packets through one stream's edit ----

struct CopiedPacket
{
    std::string bytes;
    bool key;
    bool restart;
    bool setsInBand;
    std::string expected; // the bytes the copy writes
};

struct CopiedCase
{
    const char* name;
    Stream stream;
    std::vector<CopiedPacket> packets;
};

std::vector<CopiedCase> CopiedCases()
{
    const std::string sets = Joined({kSps, kPps}, 0);
    const std::string open = H264Slice(1, 5, 6); // an open group's I picture, frame 5
    const std::string p6 = H264Slice(0, 6, 8);   // the P picture after it
    const std::string idr = H264Slice(5, 0, 6);  // `open` made an IDR picture
    const std::string p1 = H264Slice(0, 1, 8);   // `p6` numbered from it
    const std::string hevcSets = Joined({kVps, kHevcSps, kHevcPps}, 0);
    const std::string seq = std::string("\0\0\1\xB3\x02\x00\x20\x13\xFF\xFF\xE0\x18", 12) +
                            std::string("\0\0\1\xB5\x14\x8A\x00\x01\x00\x00", 10);
    const std::string seq2 = std::string("\0\0\1\xB3\x05\x00\x20\x13\xFF\xFF\xE0\x18", 12);
    const std::string gop = std::string("\0\0\1\xB8\x00\x08\x00\x00", 8);
    const std::string picture = std::string("\0\0\1\x00\x00\x0F\xFF\xF8\x42", 9);
    const std::string bPicture = std::string("\0\0\1\x00\x00\x57\xFF\xFB\x80", 9);
    const std::string end("\0\0\1\xB7", 4);
    auto h264 = [&](bool lengthFields) {
        return Stream{AV_CODEC_ID_H264, Extradata(AV_CODEC_ID_H264, {kSps, kPps}, lengthFields)};
    };
    auto hevc = [&](bool lengthFields) {
        return Stream{AV_CODEC_ID_HEVC, Extradata(AV_CODEC_ID_HEVC, {kVps, kHevcSps, kHevcPps}, lengthFields)};
    };
    return {
        // H.264, sets out of band: an open group's I picture a copy starts
        // at becomes an IDR picture with sets that allow the gaps its
        // left-out leading pictures leave; the pictures after it count
        // their frames from it.
        {"H264OpenGroupStartAnnexB",
         h264(false),
         {{Joined({open}, 0), true, true, false, Joined({kSpsGaps, kPps, idr}, 0)},
          {Joined({p6}, 0), false, false, false, Joined({p1}, 0)}}},
        {"H264OpenGroupStartLengthFields",
         h264(true),
         {{Joined({open}, 4), true, true, false, Joined({kSpsGaps, kPps, idr}, 4)},
          {Joined({p6}, 4), false, false, false, Joined({p1}, 4)}}},
        // Sets in band: they are rewritten in place, none added.
        {"H264OpenGroupStartSetsInBand",
         h264(false),
         {{Joined({kSps, kPps, open}, 0), true, true, false, Joined({kSpsGaps, kPps, idr}, 0)}}},
        // An IDR picture after pictures encoded again gets the stream's sets
        // as they are; the frame numbers after it stay the source's.
        {"H264IdrAfterEncodedPictures",
         h264(false),
         {{Joined({H264Slice(5, 0, 0)}, 0), true, true, true, sets + Joined({H264Slice(5, 0, 0)}, 0)},
          {Joined({p6}, 0), false, false, false, Joined({p6}, 0)}}},
        {"H264IdrAfterEncodedPicturesLengthFields",
         h264(true),
         {{Joined({H264Slice(5, 0, 0)}, 4), true, true, true, Joined({kSps, kPps, H264Slice(5, 0, 0)}, 4)}}},
        // A clip's first IDR picture keeps its form where no sets are asked
        // for, or where it holds its own.
        {"H264IdrAtClipStart",
         h264(true),
         {{Joined({H264Slice(5, 0, 0)}, 4), true, true, false, Joined({H264Slice(5, 0, 0)}, 4)}}},
        {"H264IdrHoldingItsSets",
         h264(false),
         {{Joined({kSps, kPps, H264Slice(5, 0, 0)}, 0), true, true, true,
           Joined({kSps, kPps, H264Slice(5, 0, 0)}, 0)}}},
        // The restart ends once pictures of another encoder come between.
        {"H264RestartEndsAtTheNextRun",
         h264(false),
         {{Joined({open}, 0), true, true, false, Joined({kSpsGaps, kPps, idr}, 0)},
          {Joined({H264Slice(5, 0, 0)}, 0), true, true, true, sets + Joined({H264Slice(5, 0, 0)}, 0)},
          {Joined({p6}, 0), false, false, false, Joined({p6}, 0)}}},
        {"HevcSetsOutOfBandAnnexB",
         hevc(false),
         {{Joined({kHevcIdr}, 0), true, true, true, hevcSets + Joined({kHevcIdr}, 0)},
          {Joined({kHevcTrail}, 0), false, false, true, Joined({kHevcTrail}, 0)}}},
        {"HevcSetsOutOfBandLengthFields",
         hevc(true),
         {{Joined({kHevcIdr}, 4), true, true, true, Joined({kVps, kHevcSps, kHevcPps, kHevcIdr}, 4)}}},
        {"HevcSetsInBand",
         hevc(true),
         {{Joined({kVps, kHevcSps, kHevcPps, kHevcIdr}, 4), true, true, true,
           Joined({kVps, kHevcSps, kHevcPps, kHevcIdr}, 4)}}},
        {"HevcNoSetsAsked", hevc(false), {{Joined({kHevcIdr}, 0), true, true, false, Joined({kHevcIdr}, 0)}}},
        // A clean random access picture a copy starts at (after pictures
        // encoded again, or as a clip's first) starts a sequence of its own:
        // every slice of it becomes a broken link one, other units and the
        // pictures after it stay as they are.
        {"HevcCleanRandomAccessStartAnnexB",
         hevc(false),
         {{Joined({kHevcCra}, 0), true, true, true, hevcSets + Joined({kHevcBla}, 0)},
          {Joined({kHevcTrail}, 0), false, false, true, Joined({kHevcTrail}, 0)}}},
        {"HevcCleanRandomAccessStartLengthFields",
         hevc(true),
         {{Joined({kHevcSei, kHevcCra, kHevcCra2}, 4), true, true, false, Joined({kHevcSei, kHevcBla, kHevcBla2}, 4)},
          {Joined({kHevcTrail}, 4), false, false, false, Joined({kHevcTrail}, 4)}}},
        {"HevcCleanRandomAccessStartSetsInBand",
         hevc(false),
         {{Joined({kVps, kHevcSps, kHevcPps, kHevcCra}, 0), true, true, true,
           Joined({kVps, kHevcSps, kHevcPps, kHevcBla}, 0)}}},
        // Inside a run of copied pictures it stays a clean random access
        // picture: the pictures before it are the same stream's.
        {"HevcCleanRandomAccessInsideACopiedRun",
         hevc(true),
         {{Joined({kHevcIdr}, 4), true, true, false, Joined({kHevcIdr}, 4)},
          {Joined({kHevcCra}, 4), true, false, false, Joined({kHevcCra}, 4)}}},
        // MPEG-2: a group copied first gets the last sequence header read
        // before it, or the description's where none was read.
        {"Mpeg2GroupAfterAReadHeader",
         Stream{AV_CODEC_ID_MPEG2VIDEO, seq},
         {{seq2 + gop + picture, true, false, false, seq2 + gop + picture},
          {gop + picture, true, true, false, seq2 + gop + picture},
          {bPicture, false, false, false, bPicture}}},
        {"Mpeg2GroupWithTheDescriptionsHeader",
         Stream{AV_CODEC_ID_MPEG2VIDEO, seq},
         {{gop + picture, true, true, true, seq + gop + picture}}},
        {"Mpeg2GroupWithItsOwnHeader",
         Stream{AV_CODEC_ID_MPEG1VIDEO, seq},
         {{seq2 + gop + picture + end, true, true, false, seq2 + gop + picture + end}}},
        {"Mpeg2GroupWithoutAnyHeader",
         Stream{AV_CODEC_ID_MPEG2VIDEO, ""},
         {{gop + picture, true, true, false, gop + picture}}},
        // Other codecs are copied as they are.
        {"PlainVp9", Stream{AV_CODEC_ID_VP9, ""}, {{"\x82\x49\x83\x42", true, true, true, "\x82\x49\x83\x42"}}},
    };
}

class BitstreamEditCopied : public ::testing::TestWithParam<CopiedCase>
{
};

TEST_P(BitstreamEditCopied, WritesWhatADecoderStartingThereNeeds)
{
    const CopiedCase& c = GetParam();
    const ParPtr par = Describe(c.stream);
    std::unique_ptr<CBitstreamEdit> edit = CBitstreamEdit::For(par.get());
    for (size_t i = 0; i < c.packets.size(); ++i) {
        SCOPED_TRACE("packet " + std::to_string(i));
        const CopiedPacket& in = c.packets[i];
        FF::PacketPtr source = Packet(in.bytes, in.key);
        edit->Read(*source);
        FF::PacketPtr copy(av_packet_clone(source.get()));
        FF::PacketPtr written = edit->Copied(std::move(copy), in.restart, in.setsInBand);
        ASSERT_TRUE(written);
        EXPECT_EQ(Bytes(*written), in.expected);
        ExpectSameProps(*written, *source);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, BitstreamEditCopied, ::testing::ValuesIn(CopiedCases()),
                         [](const ::testing::TestParamInfo<CopiedCase>& info) { return info.param.name; });

// ---- Pictures encoded at a cut, in the stream's own form ----

TEST(BitstreamEdit, EncodedPicturesTakeTheStreamsForm)
{
    // The encoder writes start codes, of three or four bytes.
    auto encoded = [](const std::vector<std::string>& units) {
        std::string out = std::string("\0\0\0\1", 4) + units[0];
        for (size_t i = 1; i < units.size(); ++i)
            out += std::string("\0\0\1", 3) + units[i];
        return out;
    };
    const std::vector<std::string> h264 = {kSps, kPps, H264Slice(5, 0, 0)};
    const std::vector<std::string> hevc = {kVps, kHevcSps, kHevcPps, kHevcIdr};
    const std::string mpeg2 = std::string("\0\0\1\xB8\x00\x08\x00\x00\0\0\1\x00\x00\x0F\xFF\xF8\x42", 17);
    struct Row
    {
        const char* name;
        Stream stream;
        std::string input;
        std::string expected;
    };
    const Row rows[] = {
        {"H.264 with length fields",
         {AV_CODEC_ID_H264, Extradata(AV_CODEC_ID_H264, {kSps, kPps}, true)},
         encoded(h264),
         Joined(h264, 4)},
        {"H.264 with start codes",
         {AV_CODEC_ID_H264, Extradata(AV_CODEC_ID_H264, {kSps, kPps}, false)},
         encoded(h264),
         encoded(h264)},
        {"HEVC with length fields",
         {AV_CODEC_ID_HEVC, Extradata(AV_CODEC_ID_HEVC, {kVps, kHevcSps, kHevcPps}, true)},
         encoded(hevc),
         Joined(hevc, 4)},
        {"HEVC with start codes",
         {AV_CODEC_ID_HEVC, Extradata(AV_CODEC_ID_HEVC, {kVps, kHevcSps, kHevcPps}, false)},
         encoded(hevc),
         encoded(hevc)},
        {"MPEG-2", {AV_CODEC_ID_MPEG2VIDEO, ""}, mpeg2, mpeg2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ParPtr par = Describe(row.stream);
        FF::PacketPtr source = Packet(row.input, true);
        FF::PacketPtr written = CBitstreamEdit::For(par.get())->Encoded(FF::PacketPtr(av_packet_clone(source.get())));
        EXPECT_EQ(Bytes(*written), row.expected);
        ExpectSameProps(*written, *source);
    }
}

// ---- The end of a run of pictures ----

TEST(BitstreamEdit, OnlyMpeg2RunsEndTheirSequence)
{
    const std::string picture("\0\0\1\x00\x00\x0F\xFF\xF8\x42", 9);
    const std::string end("\0\0\1\xB7", 4);
    for (AVCodecID codec : {AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG1VIDEO}) {
        const ParPtr par = Describe({codec, ""});
        std::unique_ptr<CBitstreamEdit> edit = CBitstreamEdit::For(par.get());
        EXPECT_TRUE(edit->EndsRuns());
        FF::PacketPtr last = Packet(picture, false);
        FF::PacketPtr ended = edit->EndOfRun(*last);
        ASSERT_TRUE(ended);
        EXPECT_EQ(Bytes(*ended), picture + end);
        ExpectSameProps(*ended, *last);
        // A run that ends its sequence already stays as it is.
        EXPECT_FALSE(edit->EndOfRun(*ended));
    }
    for (AVCodecID codec : {AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_VP9, AV_CODEC_ID_AAC}) {
        const ParPtr par = Describe({codec, ""});
        std::unique_ptr<CBitstreamEdit> edit = CBitstreamEdit::For(par.get());
        EXPECT_FALSE(edit->EndsRuns()) << avcodec_get_name(codec);
        EXPECT_FALSE(edit->EndOfRun(*Packet(picture, false))) << avcodec_get_name(codec);
    }
}

// ---- The output container's form ----

struct FormCase
{
    const char* name;
    Stream stream;
    OutputForm form;
    std::string bytes;
    bool key;
    // Start codes: the units the packet holds in the end, whatever the
    // start codes' length; else the bytes exactly.
    bool startCodes;
    std::vector<std::string> units;
    std::string expected;
};

std::string Adts(int object, int rateIndex, int channels, int payload, bool crc)
{
    const int length = payload + (crc ? 9 : 7);
    std::string h = Byte(0xFF) + Byte(crc ? 0xF0 : 0xF1) +
                    Byte(((object - 1) << 6) | (rateIndex << 2) | ((channels >> 2) & 1)) +
                    Byte(((channels & 3) << 6) | (length >> 11)) + Byte((length >> 3) & 0xFF) +
                    Byte(((length & 7) << 5) | 0x1F) + Byte(0xFC);
    return crc ? h + Byte(0x12) + Byte(0x34) : h;
}

std::vector<FormCase> FormCases()
{
    const std::string idr = H264Slice(5, 0, 0);
    const std::string p = H264Slice(0, 1, 2);
    const std::string aac = "\x21\x10\x05\x01\xa0\x19\x33\x87";
    const std::string lc441 = "\x12\x10"; // AAC LC, 44.1 kHz, stereo
    const Stream h264Avcc{AV_CODEC_ID_H264, Extradata(AV_CODEC_ID_H264, {kSps, kPps}, true)};
    const Stream h264AnnexB{AV_CODEC_ID_H264, Extradata(AV_CODEC_ID_H264, {kSps, kPps}, false)};
    const Stream hevcHvcc{AV_CODEC_ID_HEVC, Extradata(AV_CODEC_ID_HEVC, {kVps, kHevcSps, kHevcPps}, true)};
    const OutputForm ts{true, true};
    const OutputForm mp4{false, false};
    return {
        // Into a transport stream: start codes, each key picture with the
        // stream's sets, once.
        {"H264LengthFieldsIntoStartCodes", h264Avcc, ts, Joined({idr}, 4), true, true, {kSps, kPps, idr}, ""},
        {"H264LengthFieldsSetsInBand", h264Avcc, ts, Joined({kSps, kPps, idr}, 4), true, true, {kSps, kPps, idr}, ""},
        {"H264LengthFieldsNonKey", h264Avcc, ts, Joined({p}, 4), false, true, {p}, ""},
        {"H264StartCodesKeyWithoutSets", h264AnnexB, ts, Joined({idr}, 0), true, true, {kSps, kPps, idr}, ""},
        {"H264StartCodesKeyWithSets", h264AnnexB, ts, Joined({kSps, kPps, idr}, 0), true, true, {kSps, kPps, idr}, ""},
        {"HevcLengthFieldsIntoStartCodes",
         hevcHvcc,
         ts,
         Joined({kHevcIdr}, 4),
         true,
         true,
         {kVps, kHevcSps, kHevcPps, kHevcIdr},
         ""},
        {"HevcLengthFieldsNonKey", hevcHvcc, ts, Joined({kHevcTrail}, 4), false, true, {kHevcTrail}, ""},
        // A picture encoded at a cut holds its encoder's own sets: none of
        // the stream's come between them and the picture.
        {"HevcLengthFieldsOwnSetsIntoStartCodes",
         hevcHvcc,
         ts,
         Joined({kEncodedVps, kEncodedHevcSps, kEncodedHevcPps, kHevcIdr}, 4),
         true,
         true,
         {kEncodedVps, kEncodedHevcSps, kEncodedHevcPps, kHevcIdr},
         ""},
        // Into MP4 or Matroska: pictures as they come.
        {"H264LengthFieldsIntoMp4", h264Avcc, mp4, Joined({idr}, 4), true, false, {}, Joined({idr}, 4)},
        {"H264StartCodesIntoMp4", h264AnnexB, mp4, Joined({idr}, 0), true, false, {}, Joined({idr}, 0)},
        // AAC: raw gets an ADTS header, ADTS loses it, either kept where
        // the form is already the output's.
        {"AacRawIntoAdts",
         Stream{AV_CODEC_ID_AAC, lc441, 44100, 2},
         ts,
         aac,
         true,
         false,
         {},
         Adts(2, 4, 2, 8, false) + aac},
        {"AacAdtsIntoAdts",
         Stream{AV_CODEC_ID_AAC, "", 44100, 2},
         ts,
         Adts(2, 4, 2, 8, false) + aac,
         true,
         false,
         {},
         Adts(2, 4, 2, 8, false) + aac},
        {"AacAdtsIntoRaw",
         Stream{AV_CODEC_ID_AAC, "", 48000, 6},
         mp4,
         Adts(2, 3, 6, 8, false) + aac,
         true,
         false,
         {},
         aac},
        {"AacAdtsWithCrcIntoRaw",
         Stream{AV_CODEC_ID_AAC, "", 48000, 2},
         mp4,
         Adts(2, 3, 2, 8, true) + aac,
         true,
         false,
         {},
         aac},
        {"AacRawIntoRaw", Stream{AV_CODEC_ID_AAC, lc441, 44100, 2}, mp4, aac, true, false, {}, aac},
        // A stream with no description of its own: its rate and channels.
        {"AacRawDescribedIntoAdts",
         Stream{AV_CODEC_ID_AAC, "", 48000, 1, FF_PROFILE_AAC_LOW},
         ts,
         aac,
         true,
         false,
         {},
         Adts(2, 3, 1, 8, false) + aac},
        {"PlainMp3",
         Stream{AV_CODEC_ID_MP3, "", 44100, 2},
         ts,
         "\xff\xfb\x90\x64",
         true,
         false,
         {},
         "\xff\xfb\x90\x64"},
    };
}

class BitstreamEditForm : public ::testing::TestWithParam<FormCase>
{
};

TEST_P(BitstreamEditForm, WritesTheContainersForm)
{
    const FormCase& c = GetParam();
    const ParPtr par = Describe(c.stream);
    std::unique_ptr<CBitstreamEdit> edit = CBitstreamEdit::For(par.get(), c.form);
    FF::PacketPtr source = Packet(c.bytes, c.key);
    FF::PacketPtr packet(av_packet_clone(source.get()));
    edit->ToOutputForm(packet.get());
    if (c.startCodes) {
        EXPECT_TRUE(Bytes(*packet).compare(0, 3, std::string("\0\0\1", 3)) == 0 ||
                    Bytes(*packet).compare(0, 4, std::string("\0\0\0\1", 4)) == 0);
        EXPECT_EQ(StartCodeUnits(Bytes(*packet)), c.units);
    } else {
        EXPECT_EQ(Bytes(*packet), c.expected);
    }
    EXPECT_EQ(packet->pts, source->pts);
    EXPECT_EQ(packet->dts, source->dts);
    EXPECT_EQ(packet->flags, source->flags);
}

INSTANTIATE_TEST_SUITE_P(Containers, BitstreamEditForm, ::testing::ValuesIn(FormCases()),
                         [](const ::testing::TestParamInfo<FormCase>& info) { return info.param.name; });

// The failure `edit` raises turning `packet` into the output's form.
QuentaBased::Failure RefusalOf(CBitstreamEdit& edit, AVPacket* packet)
{
    QuentaBased::Failure failure;
    try {
        edit.ToOutputForm(packet);
        ADD_FAILURE() << "not refused";
    } catch (const CBaseException& e) {
        EXPECT_TRUE(QuentaBased::ReadFailure(e.GetMsg(), &failure)) << e.GetMsg();
    }
    return failure;
}

TEST(BitstreamEdit, AacWithoutAnAdtsKindIsRefusedWhole)
{
    // HE-AAC (object type 5) has no ADTS header: the whole packet is
    // refused, none written half.
    const ParPtr he = Describe({AV_CODEC_ID_AAC, "\x2b\x92\x08", 24000, 2});
    std::unique_ptr<CBitstreamEdit> edit = CBitstreamEdit::For(he.get(), OutputForm{true, true});
    FF::PacketPtr packet = Packet("\x21\x10\x05\x01", true);
    const QuentaBased::Failure kind = RefusalOf(*edit, packet.get());
    EXPECT_EQ(kind.kind, FailureKind::AacNotInAdts);
    EXPECT_EQ(kind.Figure("object"), "5");
    EXPECT_EQ(kind.Figure("rate"), "24000");
    EXPECT_EQ(Bytes(*packet), std::string("\x21\x10\x05\x01"));
    // A frame too long for the header's length field.
    const ParPtr lc = Describe({AV_CODEC_ID_AAC, "\x12\x10", 44100, 2});
    edit = CBitstreamEdit::For(lc.get(), OutputForm{true, true});
    FF::PacketPtr huge = Packet(std::string(0x1FFF, '\x21'), true);
    const QuentaBased::Failure length = RefusalOf(*edit, huge.get());
    EXPECT_EQ(length.kind, FailureKind::AacNotInAdts);
    EXPECT_EQ(length.Figure("frameBytes"), std::to_string(0x1FFF));
    EXPECT_EQ(huge->size, 0x1FFF);
    // The longest frame the header holds is written.
    FF::PacketPtr longest = Packet(std::string(0x1FFF - 7, '\x21'), true);
    edit->ToOutputForm(longest.get());
    EXPECT_EQ(Bytes(*longest), Adts(2, 4, 2, 0x1FFF - 7, false) + std::string(0x1FFF - 7, '\x21'));
}

TEST(BitstreamEdit, AacConfigComesFromTheDescription)
{
    struct Row
    {
        Stream stream;
        std::string config;
    };
    const Row rows[] = {
        {{AV_CODEC_ID_AAC, "", 48000, 2, FF_PROFILE_AAC_LOW}, "\x11\x90"},
        {{AV_CODEC_ID_AAC, "", 44100, 1, FF_PROFILE_AAC_LOW}, "\x12\x08"},
        {{AV_CODEC_ID_AAC, "\x13\x10", 0, 0}, "\x13\x10"},
        // A rate no AAC index names has none.
        {{AV_CODEC_ID_AAC, "", 44000, 2, FF_PROFILE_AAC_LOW}, ""},
    };
    for (const Row& row : rows) {
        const ParPtr par = Describe(row.stream);
        EXPECT_EQ(AacConfig(par.get()), row.config) << row.stream.sampleRate;
    }
}

TEST(BitstreamEdit, StartCodesAreTheTransportStreamsAndRawStreamsForm)
{
    for (const char* name : {"mpegts", "h264", "hevc", "adts"})
        EXPECT_TRUE(StartCodesIn(av_guess_format(name, nullptr, nullptr))) << name;
    for (const char* name : {"mp4", "matroska", "mov", "avi"})
        EXPECT_FALSE(StartCodesIn(av_guess_format(name, nullptr, nullptr))) << name;
    EXPECT_FALSE(StartCodesIn(nullptr));
}

TEST(BitstreamEdit, BytesAroundAPacketKeepItsProps)
{
    FF::PacketPtr source = Packet("body", true);
    FF::PacketPtr before = WithBytesBefore(*source, "head-");
    EXPECT_EQ(Bytes(*before), "head-body");
    ExpectSameProps(*before, *source);
    FF::PacketPtr around = WithBytesAround(*source, "<", ">");
    EXPECT_EQ(Bytes(*around), "<body>");
    ExpectSameProps(*around, *source);
    FF::PacketPtr instead = WithBytesInstead(*source, "other");
    EXPECT_EQ(Bytes(*instead), "other");
    ExpectSameProps(*instead, *source);
    EXPECT_EQ(Bytes(*source), "body");
    FF::PacketPtr empty = FF::MakePacket();
    EXPECT_EQ(Bytes(*WithBytesBefore(*empty, "only")), "only");
}

} // namespace
