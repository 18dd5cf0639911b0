/*
 * Reads finished media files back and judges them against a reference file, for tests of jobs that
 * must keep pictures and packets intact. PacketList and Tick turn probed values into packet times
 * and a tolerance, which CompareTimes and RawStreamTimes use; DecodedTimes and PictureHashes do
 * the same job for decoded pictures in DecodedLike. The judging functions that return a string
 * give an empty one when they find nothing wrong, and otherwise words a test can print. The two
 * AsTheRowSays helpers instead record GoogleTest failures themselves and return whether the caller
 * should go on comparing.
 */
#include "LosslessJobFixture.h"

namespace LosslessJobTest {

std::vector<std::string> PacketHashes(const std::string& path)
{
    return MediaTest::PacketHashes(path, ":v:0");
}

// The filter text goes into the command unquoted, so it can hold several ffmpeg options. The
// pictures come back as one run of yuv420p bytes with no header or picture boundaries, and
// ffmpeg's messages are dropped so that they can't mix with them.
std::string RawPictures(const std::string& path, const std::string& filter)
{
    return Capture("ffmpeg -nostdin -v error -i '" + path + "' -map 0:v:0 " + filter +
                   " -pix_fmt yuv420p -f rawvideo - 2>/dev/null");
}

double Psnr(const std::string& a, const std::string& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // Bytes are read as unsigned, since a plain char may be signed and would make 200 count as
        // -56.
        const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        sum += d * d;
    }
    // Without any difference the formula would divide by zero, so 1000 stands for identical
    // pictures. For comparison, bytes that are all off by one give 10 * log10(65025), about 48.1
    // dB.
    if (sum == 0)
        return 1000;
    return 10 * std::log10(255.0 * 255.0 * a.size() / sum);
}

std::string Probe(const std::string& path, const MediaTest::FactsAsked& asked, const std::string& entries)
{
    return MediaTest::ValueLines(MediaTest::ReadFacts(path, asked), entries);
}

// Derives from the entries which lists have to be read: packets and frames are asked for only if
// the entries name them.
std::string Probe(const std::string& path, const std::string& streams, const std::string& entries)
{
    MediaTest::FactsAsked asked;
    asked.streams = streams;
    asked.packets = MediaTest::EntriesAsk(entries, "packet");
    asked.frames = MediaTest::EntriesAsk(entries, "frame");
    return Probe(path, asked, entries);
}

// Static, so one folder and one result are shared by all the tests of the class; null and false
// hold until something sets them.
MediaTest::Folder* LosslessJob::s_folder = nullptr;

bool LosslessJob::s_ok = false;

// One request covers both what Tick needs, the time base, and what PacketList needs, the packet
// values, so the two ask for the same thing.
MediaTest::ProbedFile Packets(const std::string& path)
{
    return MediaTest::ProbeFileOnce(path, "time_base", "packet=stream_index,pts_time,dts_time,flags");
}

// Knows just these three stream names; any other gives -1, which Tick takes as a stream without
// values.
int StreamIndex(const MediaTest::ProbedFile& file, const std::string& stream)
{
    return stream == "v:0"   ? file.videoIndex
           : stream == "a:0" ? file.audioIndex
           : stream == "s:0" ? file.subtitleIndex
                             : -1;
}

std::vector<PacketTimes> PacketList(const std::string& path, const std::string& stream)
{
    std::vector<PacketTimes> list;
    const MediaTest::ProbedFile file = Packets(path);
    for (const MediaTest::ProbedFile::Values& packet : file.PacketsOf(StreamIndex(file, stream))) {
        auto value = [&](const char* key) {
            auto it = packet.find(key);
            return it == packet.end() ? std::string() : it->second;
        };
        // A packet lacking one of these keys is left out altogether, whereas one whose time is
        // given as "N/A" stays in the list with NAN, so that it still counts and CompareTimes can
        // see the missing time.
        if (!packet.count("pts_time") || !packet.count("dts_time") || !packet.count("flags"))
            continue;
        PacketTimes t;
        t.pts = value("pts_time") == "N/A" ? NAN : std::atof(value("pts_time").c_str());
        t.dts = value("dts_time") == "N/A" ? NAN : std::atof(value("dts_time").c_str());
        t.key = value("flags").find('K') != std::string::npos;
        list.push_back(t);
    }
    return list;
}

// The length in seconds of one unit of the stream's time base, used as the tolerance when times
// are compared: "1/90000" gives about 0.0000111.
double Tick(const std::string& path, const std::string& stream)
{
    const MediaTest::ProbedFile file = Packets(path);
    const int index = StreamIndex(file, stream);
    const MediaTest::ProbedFile::Values none;
    const MediaTest::ProbedFile::Values& values = index < 0                  ? none
                                                  : index == file.videoIndex ? file.video
                                                  : index == file.audioIndex ? file.audio
                                                                             : file.subtitle;
    auto it = values.find("time_base");
    const std::string tb = it == values.end() ? "" : it->second;
    const size_t slash = tb.find('/');
    // No time base in the form of a fraction: a millisecond is assumed.
    if (slash == std::string::npos)
        return 0.001;
    return std::atof(tb.substr(0, slash).c_str()) / std::atof(tb.substr(slash + 1).c_str());
}

// Compares times relative to each list's first packet, so a constant shift is no difference:
// packets at 1.00 and 1.04 s match ones at 0.00 and 0.04 s. The counts must be equal before the
// packets are compared pair by pair.
std::string CompareTimes(const std::vector<PacketTimes>& got, const std::vector<PacketTimes>& want, double tick)
{
    if (got.size() != want.size())
        return std::to_string(got.size()) + " packets, the stream copy has " + std::to_string(want.size());
    if (got.empty())
        return "";
    // One origin serves both pts and dts, so a change in the distance between them is still found.
    // The first dts steps in when the first pts is missing.
    const double g0 = std::isnan(got[0].pts) ? got[0].dts : got[0].pts;
    const double w0 = std::isnan(want[0].pts) ? want[0].dts : want[0].pts;
    auto differ = [&](double g, double w) {
        // A time missing on both sides matches; missing on one side only, it differs. This must
        // come first, as any comparison with NAN is false and would pass for a match.
        if (std::isnan(g) || std::isnan(w))
            return std::isnan(g) != std::isnan(w);
        // One tick allows for rounding to the file's time base, and the extra microsecond for the
        // decimals of the printed times.
        return std::fabs((g - g0) - (w - w0)) > tick + 1e-6;
    };
    for (size_t i = 0; i < got.size(); ++i) {
        if (differ(got[i].pts, want[i].pts) || differ(got[i].dts, want[i].dts)) {
            std::ostringstream text;
            text << "packet " << i << ": pts " << got[i].pts - g0 << " dts " << got[i].dts - g0
                 << ", the stream copy's pts " << want[i].pts - w0 << " dts " << want[i].dts - w0;
            return text.str();
        }
    }
    return "";
}

// Picks whole groups of packets, each starting at a key packet and counted from 0, with the end
// left out: from 1 to 3 gives the second and third groups. A negative end means up to the last
// packet.
std::vector<PacketTimes> Groups(const std::vector<PacketTimes>& all, int from, int to)
{
    std::vector<PacketTimes> range;
    // Starts at -1 so that the first key packet opens group 0; packets ahead of it belong to no
    // group and are left out when from is 0 or more.
    int key = -1;
    for (const PacketTimes& t : all) {
        if (t.key)
            ++key;
        if (key >= from && (to < 0 || key < to))
            range.push_back(t);
    }
    return range;
}

bool GStreamerPlays(const std::string& path)
{
    return MediaTest::GstPlays(path);
}

namespace {

// The frames of the first picture stream as its decoder gives them.
std::vector<MediaTest::FactValues> DecodedFrames(const std::string& path)
{
    MediaTest::FactsAsked asked;
    asked.streams = "v:0";
    asked.frames = true;
    return MediaTest::ReadFacts(path, asked).frames;
}

} // namespace

std::string DecodeProblem(const std::string& path, bool gstreamer)
{
    const std::string warnings =
        Capture("ffmpeg -nostdin -v warning -i '" + path + "' -map 0:v:0 -f null - 2>&1 >/dev/null");
    if (warnings.find("dts") != std::string::npos || warnings.find("timestamp") != std::string::npos)
        return "the ffmpeg program warns: " + warnings;
    // Lower than any real time, so the first picture passes even if it starts below zero. After
    // that each time must be strictly greater, so two pictures at the same time are reported too.
    double last = -1e9;
    int n = 0;
    for (const MediaTest::FactValues& frame : DecodedFrames(path)) {
        const std::string shown = frame.Get("pts_time");
        if (shown.empty() || shown == "N/A")
            continue;
        const double t = std::atof(shown.c_str());
        if (t <= last)
            return "picture " + std::to_string(n) + " at " + shown + " s is not after " + std::to_string(last);
        last = t;
        ++n;
    }
    if (n == 0)
        return "no picture decoded";
    std::string why;
    if (gstreamer && !MediaTest::GstPlays(path, &why))
        return "GStreamer can't play it: " + why;
    return "";
}

// Times in whole milliseconds from the first timed picture, so files that start at different times
// can be compared exactly: 1.000, 1.040 and 1.080 s become 0, 40 and 80. Pictures without a time
// are skipped.
std::vector<long> DecodedTimes(const std::string& path)
{
    std::vector<long> list;
    double first = NAN;
    for (const MediaTest::FactValues& frame : DecodedFrames(path)) {
        const std::string shown = frame.Get("pts_time");
        if (shown.empty() || shown == "N/A")
            continue;
        const double t = std::atof(shown.c_str());
        if (std::isnan(first))
            first = t;
        list.push_back(std::lround((t - first) * 1000));
    }
    return list;
}

// Decodes the reference once, so that a test can hold several outputs against the same result.
DecodedPictures DecodePictures(const std::string& path)
{
    return {DecodedTimes(path), PictureHashes(path)};
}

std::string DecodedLike(const std::string& out, const DecodedPictures& copy, bool gstreamer)
{
    const std::vector<long> got = DecodedTimes(out);
    const std::vector<long>& want = copy.times;
    if (got.empty())
        return "no picture decoded";
    // The list comparison covers both count and times; the words about other times are added only
    // when the counts agree.
    if (got != want)
        return std::to_string(got.size()) + " pictures decoded, the stream copy's " + std::to_string(want.size()) +
               (got.size() == want.size() ? " at other times" : "");
    if (PictureHashes(out) != copy.hashes)
        return "the pictures differ from the stream copy's";
    std::string why;
    // The condition runs before the message is built, so why is already filled in when it is read.
    return !gstreamer || MediaTest::GstPlays(out, &why) ? "" : "GStreamer can't play it: " + why;
}

std::string DecodedLike(const std::string& out, const std::string& copy, bool gstreamer)
{
    return DecodedLike(out, DecodePictures(copy), gstreamer);
}

// Checks a stream whose pictures should be evenly spaced: no picture is shown before it is
// decoded, the spacing is even, the decoding times match the copy's if one is named, and the
// pictures equal the source's.
std::string RawStreamTimes(const std::string& out, const std::string& copy, const std::string& source)
{
    const std::vector<PacketTimes> got = PacketList(out, "v:0");
    const double tick = Tick(out, "v:0");
    // Two pictures are the least that give a spacing; with one, the division below would be by
    // zero.
    if (got.size() < 2)
        return "no pictures";
    std::vector<double> shown;
    for (const PacketTimes& t : got) {
        if (std::isnan(t.pts))
            return "a picture without a time";
        if (!std::isnan(t.dts) && t.pts < t.dts - tick - 1e-6)
            return "a picture shown at " + std::to_string(t.pts) + " s before it is decoded at " +
                   std::to_string(t.dts);
        shown.push_back(t.pts);
    }
    // Packets arrive in decoding order, which differs from the order shown when pictures are
    // reordered, so the times are sorted before the spacing is measured.
    std::sort(shown.begin(), shown.end());
    // The average spacing: five pictures from 0 to 0.16 s give 0.04 s, and picture 3 must then be
    // at 0.12 s, within a tick.
    const double frame = (shown.back() - shown.front()) / static_cast<double>(shown.size() - 1);
    for (size_t i = 0; i < shown.size(); ++i) {
        if (std::fabs(shown[i] - shown[0] - static_cast<double>(i) * frame) > tick + 1e-6)
            return "picture " + std::to_string(i) + " in the order shown is at " + std::to_string(shown[i] - shown[0]) +
                   " s";
    }
    if (!copy.empty()) {
        std::vector<PacketTimes> decoding = got, want = PacketList(copy, "v:0");
        // Overwriting pts with dts on both sides makes CompareTimes judge decoding times alone,
        // measured from the first dts.
        for (PacketTimes& t : decoding)
            t.pts = t.dts;
        for (PacketTimes& t : want)
            t.pts = t.dts;
        // The coarser of the two time bases sets the tolerance, since either file may have rounded
        // its times.
        const std::string diff = CompareTimes(decoding, want, std::max(tick, Tick(copy, "v:0")));
        if (!diff.empty())
            return "decoding times: " + diff;
    }
    if (PictureHashes(out) != PictureHashes(source))
        return "the pictures differ from the source's";
    // Shown in order: the decoded pictures' times increase.
    return DecodeProblem(out, false);
}

// Whether the job ended as its row says: a row with a refusal failed naming
// it (and is judged no further); any other finished.
bool EndedAsTheRowSays(const Outcome& o, const char* refusal)
{
    // The refusal must not be null; an empty string means that none is expected.
    if (*refusal) {
        EXPECT_EQ(o.state, 4);
        EXPECT_NE(o.error.find(std::string("failure:") + refusal), std::string::npos) << o.error;
        return false;
    }
    if (o.state != 5) {
        ADD_FAILURE() << "state " << o.state << ": " << o.error;
        return false;
    }
    return true;
}

// Whether the check before the job judged as its row says: a row with a
// refusal refused naming it; any other passed, its words then to compare.
bool CheckedAsTheRowSays(const LosslessCheckResult& checked, const char* refusal)
{
    EXPECT_TRUE(checked.checked);
    if (*refusal) {
        EXPECT_FALSE(checked.ok);
        EXPECT_NE(checked.failure.find(std::string("failure:") + refusal), std::string::npos) << checked.failure;
        return false;
    }
    EXPECT_TRUE(checked.ok) << checked.failure;
    // False after an unexpected refusal, so the caller doesn't go on to compare words that belong
    // to a failure.
    return checked.ok;
}

// What a player reads of each stream of a file besides its packets: kind,
// codec, stated size, sample-entry tag, language, title, default and forced
// flags, turn and (when asked) timecode, one line a stream in the file's
// order.
std::vector<std::string> StreamFacts(const std::string& path, bool timecode)
{
    std::vector<std::string> streams;
    const MediaTest::FileFacts facts = MediaTest::ReadFacts(path);
    // The timecode is asked for only on request, so that files differing in it alone can still
    // give equal lines.
    const std::string entries = std::string("stream=index,codec_type,codec_name,width,height,codec_tag_string:") +
                                "stream_tags=language,title" + (timecode ? ",timecode" : "") +
                                ":stream_disposition=default,forced:stream_side_data=rotation";
    for (const MediaTest::StreamFacts& stream : facts.streams) {
        std::string line = "stream";
        for (const auto& [key, value] : MediaTest::SelectedValues(facts, &stream, entries))
            line += "|" + key + "=" + value;
        streams.push_back(line);
    }
    return streams;
}

// A file's chapters as players list them: each one's start and end to the
// millisecond and its title, one line a chapter.
std::string Chapters(const std::string& path)
{
    std::string listed;
    // Rounded to whole milliseconds, so a chapter from 1.5 to 3 s titled "A" is listed as
    // "1500-3000 A".
    for (const MediaTest::ChapterFacts& chapter : MediaTest::ReadFacts(path).chapters)
        listed += std::to_string(std::llround(chapter.values.Number("start_time") * 1000)) + "-" +
                  std::to_string(std::llround(chapter.values.Number("end_time") * 1000)) + " " +
                  chapter.tags.Get("title") + "\n";
    return listed;
}

// Asks for all streams at once: the ffmpeg tools take longer to start than
// to read these clips. A stream the hash of all of them leaves out (one the
// ffmpeg program can't copy beside the others) is hashed alone.
std::vector<StreamPacketList> StreamPackets(const std::string& path, size_t streams)
{
    std::vector<StreamPacketList> listed(streams);
    std::vector<bool> hashed(streams, false);
    // "<index>,<type>,MD5=<hash>" a stream.
    std::istringstream hashes(MediaTest::HashStreams({path, {""}}));
    for (std::string line; std::getline(hashes, line);) {
        const size_t comma = line.find(',');
        const size_t index = static_cast<size_t>(std::atol(line.c_str()));
        if (comma == std::string::npos || comma == 0 || index >= streams)
            continue;
        // The index is replaced by 0 so that the line reads like that of a stream hashed alone:
        // "2,v,MD5=ab" becomes "0,v,MD5=ab". Hashes can then be compared between files that hold
        // the stream at different places.
        listed[index].hash = "0" + line.substr(comma) + "\n";
        hashed[index] = true;
    }
    for (size_t i = 0; i < streams; ++i) {
        if (!hashed[i])
            listed[i].hash = MediaTest::HashStreams({path, {":" + std::to_string(i)}});
    }
    MediaTest::FactsAsked asked;
    asked.packets = true;
    for (const MediaTest::FactValues& packet : MediaTest::ReadFacts(path, asked).packets) {
        // Whole microseconds can be compared exactly: "1.5" becomes 1500000. INT64_MIN marks a
        // missing time, which keeps it apart from a real time of 0.
        auto us = [&packet](const char* key) {
            const std::string t = packet.Get(key);
            return t.empty() || t == "N/A" ? INT64_MIN
                                           : static_cast<int64_t>(std::llround(std::atof(t.c_str()) * 1000000));
        };
        const std::string index = packet.Get("stream_index");
        const size_t i = static_cast<size_t>(std::atol(index.c_str()));
        // An empty index would be read as 0 and credit the packet to the first stream, hence the
        // check.
        if (!index.empty() && i < streams) {
            listed[i].times.emplace_back(us("pts_time"), us("dts_time"));
            listed[i].flags.push_back(packet.Get("flags"));
        }
    }
    return listed;
}

} // namespace LosslessJobTest
