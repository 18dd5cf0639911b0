// Parameter set ids of H.264 pictures of several encoders in one stream.
// Streams the x264 program, the ffmpeg program and GStreamer write here are
// joined, passed through the ids in both packet forms, and decoded as the
// ffmpeg program decodes them from the sets met alone, at the stream's
// start, against the joined stream as it was. Sets and slices built bit by bit show the
// slice's escapes and the sets no id can be given.

#include "CH264SetIds.h"
#include "FFH264Bits.h"

#include "../../../PictureHashes.h"
#include "../../../TestFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

using namespace Solvane;

namespace {

using Units = std::vector<std::string>;

std::string Byte(int b)
{
    return std::string(1, static_cast<char>(b));
}

// The units of start-code data, whatever the length of the start codes.
Units StartCodeUnits(const std::string& data)
{
    Units units;
    const std::string start("\0\0\1", 3);
    size_t at = data.find(start);
    while (at != std::string::npos) {
        const size_t begin = at + 3;
        const size_t next = data.find(start, begin);
        size_t stop = next == std::string::npos ? data.size() : next;
        while (stop > begin && data[stop - 1] == '\0')
            --stop;
        units.push_back(data.substr(begin, stop - begin));
        at = next;
    }
    return units;
}

// Units joined with start codes (`lengthSize` 0) or length fields.
std::string Joined(const Units& units, int lengthSize)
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

// The units of a packet in either form.
Units Split(const std::string& packet, int lengthSize)
{
    if (lengthSize == 0)
        return StartCodeUnits(packet);
    Units units;
    for (size_t at = 0; at + lengthSize <= packet.size();) {
        size_t len = 0;
        for (int b = 0; b < lengthSize; ++b)
            len = (len << 8) | static_cast<uint8_t>(packet[at + b]);
        at += lengthSize;
        units.push_back(packet.substr(at, len));
        at += len;
    }
    return units;
}

// A stream's units as a demuxer's packets: each ends with a picture's slice
// (the encoders here write one slice a picture).
std::vector<Units> Packets(const std::string& stream)
{
    std::vector<Units> packets(1);
    for (const std::string& unit : StartCodeUnits(stream)) {
        packets.back().push_back(unit);
        const int type = H264Bits::UnitType(unit);
        if (type == H264Bits::kNonIdrSlice || type == H264Bits::kIdrSlice)
            packets.emplace_back();
    }
    packets.pop_back();
    return packets;
}

// The id a set is known by, and the picture set a slice refers to.
uint32_t SetId(const std::string& unit)
{
    const std::vector<uint8_t> bytes = H264Bits::Unescape(unit);
    H264Bits::Reader r(bytes);
    r.Bits(H264Bits::UnitType(unit) == H264Bits::kSequenceSet ? 32 : 8);
    return r.Ue();
}
uint32_t SliceSet(const std::string& unit)
{
    const std::vector<uint8_t> bytes = H264Bits::Unescape(unit);
    H264Bits::Reader r(bytes);
    r.Bits(8);
    r.Ue();
    r.Ue();
    return r.Ue();
}
std::vector<uint32_t> Ids(const Units& sets)
{
    std::vector<uint32_t> ids;
    for (const std::string& set : sets)
        ids.push_back(SetId(set));
    return ids;
}

bool IsSet(const std::string& unit)
{
    const int type = H264Bits::UnitType(unit);
    return type == H264Bits::kSequenceSet || type == H264Bits::kPictureSet;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sources: six pictures of 96x64 from each writer, every stream's sets
// under id 0 but for the x264 program's main profile (id 3); "baseline" and
// "baseline2" have the same sets and other pictures.
bool MakeSources(const std::string& dir)
{
    const std::string cd = "cd '" + dir + "' && ";
    const std::string frames = "ffmpeg -nostdin -v error -f lavfi -i testsrc=size=96x64:rate=25 -frames:v 6 "
                               "-pix_fmt yuv420p ";
    const std::string x264 = " -f yuv4mpegpipe - | x264 --quiet --demuxer y4m ";
    return MediaTest::Run(cd + frames + x264 + "--profile baseline -o baseline.264 - 2>/dev/null") &&
           MediaTest::Run(cd + frames + "-vf hflip" + x264 + "--profile baseline -o baseline2.264 - 2>/dev/null") &&
           MediaTest::Run(cd + frames + x264 + "--profile main --sps-id 3 -o main3.264 - 2>/dev/null") &&
           MediaTest::Run(cd + frames + "-c:v libx264 -profile:v high -bf 2 -f h264 high.264") &&
           MediaTest::Run(cd + "gst-launch-1.0 -q videotestsrc num-buffers=6 pattern=ball ! "
                               "video/x-raw,width=96,height=64,framerate=25/1 ! x264enc ! "
                               "video/x-h264,stream-format=byte-stream ! filesink location=gst.264");
}

const MediaTest::Folder& Sources()
{
    static const MediaTest::Folder folder("fablecut-setids", MakeSources);
    return folder;
}

// The hashes of the pictures the ffmpeg program decodes from a start-code
// stream with its raw H.264 demuxer, in their order (PictureHashes.h): the
// stream decodes to its end with not a word at the error level.
std::vector<std::string> Decoded(const std::string& stream, const std::string& name)
{
    const MediaTest::Folder& f = Sources();
    {
        std::ofstream out(f.Path(name), std::ios::binary | std::ios::trunc);
        out << stream;
    }
    MediaTest::PictureHashRequest request;
    request.path = f.Path(name);
    request.format = "h264";
    const MediaTest::HashedPictures decoded = MediaTest::HashPictures(request);
    EXPECT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.words, "") << name;
    std::vector<std::string> hashes;
    for (const MediaTest::HashedPicture& picture : decoded.pictures)
        hashes.push_back(picture.hash);
    return hashes;
}

struct JoinCase
{
    const char* name;
    std::vector<std::string> parts; // the sources joined, in order
    // The ids of the sets met, sequence sets then picture sets.
    std::vector<uint32_t> sequenceIds;
    std::vector<uint32_t> pictureIds;
    bool grown; // sets beyond those the first part describes
};

std::vector<JoinCase> JoinCases()
{
    return {
        // The second encoder's sets hold ids taken: the sequence set takes
        // the first free id, a picture set the first whose code is a whole
        // byte longer, and its slices say so. The picture set of the first
        // encoder is taken up on the new sequence set as well (15), for a
        // stream that sends a new sequence set and keeps its picture set;
        // the second encoder's own follows (16).
        {"OtherEncoderTakesFreeIds", {"baseline.264", "high.264"}, {0, 1}, {0, 15, 16}, true},
        {"GStreamerAfterTheFFmpegProgram", {"high.264", "gst.264"}, {0, 1}, {0, 15, 16}, true},
        // Ids no other set holds stay.
        {"FreeIdsAreKept", {"baseline.264", "main3.264"}, {0, 3}, {0, 3}, true},
        {"ThreeEncoders", {"baseline.264", "main3.264", "high.264"}, {0, 1, 3}, {0, 3, 15, 16}, true},
        // Sets met again take their ids again (the second encoder's picture
        // set is taken up on the first sequence set as 17).
        {"FirstSetsComeBack", {"baseline.264", "high.264", "baseline2.264"}, {0, 1}, {0, 15, 16, 17}, true},
        // The same sets from another clip change nothing.
        {"SameSetsChangeNothing", {"baseline.264", "baseline2.264"}, {0}, {0}, false},
    };
}

void PrintTo(const JoinCase& c, std::ostream* os)
{
    *os << c.name;
}

class H264SetIdsJoin : public ::testing::TestWithParam<JoinCase>
{
};

// Every packet through the ids in the form `lengthSize`; the packets as they
// come out, in start-code form.
std::vector<Units> Renumbered(CH264SetIds& ids, const std::vector<Units>& packets, int lengthSize)
{
    std::vector<Units> out;
    for (const Units& packet : packets) {
        const std::string bytes = Joined(packet, lengthSize);
        const std::string written =
            ids.Rewrite(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
        out.push_back(written.empty() ? packet : Split(written, lengthSize));
        EXPECT_EQ(out.back().size(), packet.size()) << "units of a packet";
    }
    return out;
}

TEST_P(H264SetIdsJoin, DecodesFromTheSetsMetAloneToTheSamePictures)
{
    const JoinCase& c = GetParam();
    ASSERT_TRUE(Sources().Ok());
    std::string joined;
    std::vector<Units> packets;
    Units described;
    for (const std::string& part : c.parts) {
        const std::string stream = ReadFile(Sources().Path(part));
        ASSERT_FALSE(stream.empty()) << part;
        for (const Units& packet : Packets(stream))
            packets.push_back(packet);
        joined += stream;
    }
    for (const std::string& unit : packets.front())
        if (IsSet(unit))
            described.push_back(unit);
    const std::vector<std::string> pictures = Decoded(joined, std::string(c.name) + ".264");
    ASSERT_EQ(pictures.size(), 6 * c.parts.size());

    for (const int lengthSize : {0, 4, 2}) {
        SCOPED_TRACE("length field of " + std::to_string(lengthSize));
        CH264SetIds ids(lengthSize);
        ids.Describe(described);
        const std::vector<Units> out = Renumbered(ids, packets, lengthSize);
        EXPECT_EQ(Ids(ids.SequenceSets()), c.sequenceIds);
        EXPECT_EQ(Ids(ids.PictureSets()), c.pictureIds);
        EXPECT_EQ(ids.Grown(), c.grown);

        // What a player that takes the sets from the description alone
        // decodes, and what one that takes them from the stream decodes.
        Units alone = ids.SequenceSets(), inBand;
        for (const std::string& set : ids.PictureSets())
            alone.push_back(set);
        for (size_t p = 0; p < out.size(); ++p) {
            for (size_t u = 0; u < out[p].size(); ++u) {
                const std::string& unit = out[p][u];
                inBand.push_back(unit);
                if (!IsSet(unit))
                    alone.push_back(unit);
                // Units other than sets and slices pass as they are.
                const int type = H264Bits::UnitType(unit);
                if (!IsSet(unit) && type != H264Bits::kNonIdrSlice && type != H264Bits::kIdrSlice) {
                    EXPECT_EQ(unit, packets[p][u]) << "packet " << p << " unit " << u;
                }
            }
        }
        const std::string tag = std::string(c.name) + "-" + std::to_string(lengthSize);
        EXPECT_EQ(Decoded(Joined(alone, 0), tag + "-alone.264"), pictures);
        EXPECT_EQ(Decoded(Joined(inBand, 0), tag + "-inband.264"), pictures);
        if (c.sequenceIds.size() == 1 && c.pictureIds.size() == 1) {
            EXPECT_EQ(out, packets) << "a stream whose sets are all alike passes as it is";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Joins, H264SetIdsJoin, ::testing::ValuesIn(JoinCases()),
                         [](const ::testing::TestParamInfo<JoinCase>& info) { return info.param.name; });

// ---- Sets and slices built bit by bit ----

// Writes the bits of a NAL unit's payload, with its trailing bits.
class Bits
{
public:
    Bits& U(uint32_t v, int n)
    {
        m_writer.Bits(v, n);
        return *this;
    }
    Bits& Ue(uint32_t v)
    {
        m_writer.Ue(v);
        return *this;
    }
    std::string Unit(int header)
    {
        m_writer.Bit(1);
        while (!m_writer.Aligned())
            m_writer.Bit(0);
        return Byte(header) + H264Bits::Escape(m_writer.Bytes());
    }

private:
    H264Bits::Writer m_writer;
};

// A baseline sequence set of one macroblock under `id`, of level `level`.
std::string Sps(uint32_t id, int level = 10)
{
    return Bits()
        .U(66, 8)
        .U(0, 8)
        .U(static_cast<uint32_t>(level), 8)
        .Ue(id)
        .Ue(0)        // log2_max_frame_num_minus4
        .Ue(0)        // pic_order_cnt_type
        .Ue(0)        // log2_max_pic_order_cnt_lsb_minus4
        .Ue(1)        // max_num_ref_frames
        .U(0, 1)      // gaps_in_frame_num_value_allowed_flag
        .Ue(0)        // pic_width_in_mbs_minus1
        .Ue(0)        // pic_height_in_map_units_minus1
        .U(0b1100, 4) // frame_mbs_only, direct_8x8_inference, no cropping, no VUI
        .Unit(0x67);
}
// A picture set under `id` on sequence set `sps`; `qp` tells sets apart.
std::string Pps(uint32_t id, uint32_t sps = 0, uint32_t qp = 0)
{
    return Bits().Ue(id).Ue(sps).U(0, 1).U(0, 1).Ue(0).Ue(0).Ue(0).U(0, 3).Ue(qp).Ue(0).Ue(0).U(0, 3).Unit(0x68);
}

std::string Rewrite(CH264SetIds& ids, const Units& packet, int lengthSize = 4)
{
    const std::string bytes = Joined(packet, lengthSize);
    return ids.Rewrite(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
}

// A P slice of picture set 0 whose header's last byte takes only the set's
// id and zeros, and whose data begins with 00 03: written with id 15 (a
// byte longer), its header ends in a zero byte and the seam needs an escape
// the source did not have; the escapes within its data stay.
TEST(H264SetIds, ARenumberedSliceIsEscapedAnew)
{
    const std::string slice("\x41\x88\x80\x00\x03\x00\x00\x03\x01\x00\x00\x03\x02\x07", 14);
    const std::string expected("\x41\x88\x08\x00\x00\x03\x03\x00\x00\x03\x01\x00\x00\x03\x02\x07", 16);
    ASSERT_EQ(SliceSet(slice), 0u);
    for (const int lengthSize : {0, 4}) {
        SCOPED_TRACE("length field of " + std::to_string(lengthSize));
        CH264SetIds ids(lengthSize);
        EXPECT_EQ(Rewrite(ids, {Sps(0), Pps(0), slice}, lengthSize), "") << "the first sets keep their ids";
        const std::string written = Rewrite(ids, {Pps(0, 0, 4), slice}, lengthSize);
        EXPECT_EQ(written, Joined({Pps(15, 0, 4), expected}, lengthSize));
        EXPECT_EQ(Ids(ids.PictureSets()), (std::vector<uint32_t>{0, 15}));
        // The first set again: its slices are told its id again.
        EXPECT_EQ(Rewrite(ids, {Pps(0), slice}, lengthSize), "");
    }
}

// A packet as encoders write it: 3- and 4-byte start codes, zero bytes
// before a start code and at the packet's end (none of them a unit's), an
// SEI whose payload ends in a zero byte before its stop bit, and a slice
// ending in a cabac_zero_word. Each unit comes back with its own bytes, the
// renumbered ones as written, in a packet of 4-byte start codes or in the
// length fields given; a length field's zero bytes are its unit's and stay.
TEST(H264SetIds, UnitsKeepTheirBytesWhateverTheirPrefixes)
{
    const std::string sei = std::string("\x06\x05\x11", 3) + std::string(16, '\x5a') + std::string("\x00\x80", 2);
    const std::string zeroWord("\x00\x00\x03", 3);
    const std::string slice = std::string("\x41\x88\x80\x00\x03\x00\x00\x03\x01\x00\x00\x03\x02\x07", 14) + zeroWord;
    const std::string renumbered =
        std::string("\x41\x88\x08\x00\x00\x03\x03\x00\x00\x03\x01\x00\x00\x03\x02\x07", 16) + zeroWord;
    const std::string z3("\x00\x00\x01", 3), z4("\x00\x00\x00\x01", 4);
    {
        SCOPED_TRACE("start codes");
        CH264SetIds ids(0);
        ids.Describe({Sps(0), Pps(0)});
        const std::string zero(1, '\0');
        const std::string packet = z3 + Pps(0, 0, 4) + zero + z4 + sei + zero + z3 + slice + zero + zero;
        const std::string written =
            ids.Rewrite(reinterpret_cast<const uint8_t*>(packet.data()), static_cast<int>(packet.size()));
        EXPECT_EQ(written, Joined({Pps(15, 0, 4), sei, renumbered}, 0));
    }
    for (const int lengthSize : {4, 2}) {
        SCOPED_TRACE("length field of " + std::to_string(lengthSize));
        CH264SetIds ids(lengthSize);
        ids.Describe({Sps(0), Pps(0)});
        const std::string padded = sei + std::string(1, '\0');
        EXPECT_EQ(Rewrite(ids, {Pps(0, 0, 4), padded, slice}, lengthSize),
                  Joined({Pps(15, 0, 4), padded, renumbered}, lengthSize));
    }
}

// Slices the ids can't or needn't rewrite pass as they are.
TEST(H264SetIds, SlicesOfKeptOrUnknownSetsPassAsTheyAre)
{
    CH264SetIds ids(4);
    ids.Describe({Sps(0), Pps(0), Pps(1, 0, 2)});
    EXPECT_EQ(Rewrite(ids, {Pps(0, 0, 4)}), Joined({Pps(15, 0, 4)}, 4));
    const std::string ofSet1("\x41\x88\x40\x07", 4); // picture set 1, kept
    const std::string ofSet7("\x41\x88\x10\x07", 4); // no set 7 was met
    const std::string cutShort("\x41\x88", 2);       // ends before its set's id
    const std::string sei("\x06\x05\x00\x00\x03\x01\x80", 7);
    ASSERT_EQ(SliceSet(ofSet1), 1u);
    ASSERT_EQ(SliceSet(ofSet7), 7u);
    EXPECT_EQ(Rewrite(ids, {sei, ofSet1, ofSet7, cutShort}), "");
    // Beside a slice that changes, the others keep their bytes.
    const std::string ofSet0("\x41\x88\x80\x07", 4);
    EXPECT_EQ(Rewrite(ids, {sei, ofSet1, ofSet0, cutShort}),
              Joined({sei, ofSet1, std::string("\x41\x88\x08\x00\x07", 5), cutShort}, 4));
    EXPECT_TRUE(ids.Grown());
    EXPECT_EQ(Ids(ids.PictureSets()), (std::vector<uint32_t>{0, 1, 15}));
}

struct RefusedCase
{
    const char* name;
    Units met;                  // sets met first, each in a packet of its own
    std::string refused;        // then this one, which stays as it is
    size_t sequences, pictures; // the sets held in the end
    Units after;                // units after it, which name it and pass as they are
};

std::vector<RefusedCase> RefusedCases()
{
    std::vector<RefusedCase> cases;
    // Every sequence id holds another set.
    Units sequences;
    for (int level = 10; level < 42; ++level)
        sequences.push_back(Sps(0, level));
    cases.push_back({"NoSequenceIdIsFree", sequences, Sps(0, 50), 32, 0, {Pps(0)}});
    // Every picture id whose code is a whole number of bytes longer than
    // the source's (0, 15 to 30, then 255 for a source's 0) holds another.
    Units pictures{Sps(0)};
    for (uint32_t qp = 0; qp < 18; ++qp)
        pictures.push_back(Pps(0, 0, qp));
    cases.push_back(
        {"NoPictureIdOfWholeBytesIsFree", pictures, Pps(0, 0, 40), 1, 18, {std::string("\x41\x88\x80\x07", 4)}});
    // Sets that can't be read or can't be given their ids.
    cases.push_back({"SequenceSetEndingBeforeItsId", {Sps(0)}, std::string("\x67\x42\x00", 3), 1, 0, {}});
    cases.push_back({"SequenceIdBeyond31", {Sps(0)}, Sps(40), 1, 0, {}});
    cases.push_back({"PictureIdBeyond255", {Sps(0), Pps(0)}, Pps(300), 1, 1, {}});
    cases.push_back({"PictureSetOnASequenceIdBeyond31", {Sps(0), Pps(0)}, Pps(1, 40), 1, 1, {}});
    cases.push_back(
        {"PictureSetEndingBeforeItsSequenceId", {Sps(0), Pps(0)}, std::string("\x68\x80\x00", 3), 1, 1, {}});
    return cases;
}

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class H264SetIdsRefused : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P(H264SetIdsRefused, StaysInTheStreamOnly)
{
    const RefusedCase& c = GetParam();
    CH264SetIds ids(4);
    for (const std::string& set : c.met)
        Rewrite(ids, {set});
    const std::vector<std::string> sequences = ids.SequenceSets(), pictures = ids.PictureSets();
    ASSERT_EQ(sequences.size(), c.sequences);
    ASSERT_EQ(pictures.size(), c.pictures);
    EXPECT_EQ(Rewrite(ids, {c.refused}), "");
    EXPECT_EQ(ids.SequenceSets(), sequences);
    EXPECT_EQ(ids.PictureSets(), pictures);
    for (const std::string& unit : c.after)
        EXPECT_EQ(Rewrite(ids, {unit}), "") << "a unit after the set is pointed at another";
}

INSTANTIATE_TEST_SUITE_P(Sets, H264SetIdsRefused, ::testing::ValuesIn(RefusedCases()),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

} // namespace
