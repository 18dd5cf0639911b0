// Split by size: the parts together hold every stream of the job's range,
// picture for picture and sample for sample, at any sample rate, in any
// number of parts, across a pause in the pictures and over a trimmed range;
// each part starts where the one before it ended in every stream, in step.
//
// A row is a source, a number of parts aimed at (the part size is the
// one-part output's size divided by it), a trim range and the sound codec of
// the output. The job runs through convworker from a job record as the
// engine writes it. Each part is decoded by the ffmpeg tools and by
// GStreamer; what the parts hold is laid end to end on the source's clock
// and compared with what the source gives over the range.
//
// One ctest per source (tests/worker/CMakeLists.txt), so that sources run
// side by side.

#include "MemFileMapping.h"
#include "WorkNames.h"
#include "StreamSpans.h"
#include "WorkerTestSources.h"
#include "../GstRead.h"
#include "../ProbeOutput.h"

#include "Basilvo/Basilvo.h"
#include "IProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using MediaTest::Capture;
using Moorland::ConvertTaskInfo2;

namespace {

using namespace WorkerTest;

// Small pictures and few of them: what sets the number of parts is how many
// frames a source has (a part's size is looked at every so many frames).
bool MakeSources(const std::string& dir)
{
    const std::string ff = "cd '" + dir + "' && ffmpeg -nostdin -v error -y ";
    const std::string x264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 ";
    auto tone = [&](int rate, const std::string& name) {
        return Shell(ff +
                     "-f lavfi -i testsrc2=size=96x64:rate=25:duration=30 -f lavfi -i sine=frequency=440:"
                     "sample_rate=" +
                     std::to_string(rate) + ":duration=30 " + x264 + "-c:a aac -b:a 64k " + name);
    };
    // A screen recording: 30 pictures a second that stop for 4 s (6 s to
    // 10 s) while the sound goes on.
    return tone(44100, "tone44.mkv") && tone(48000, "tone48.mkv") &&
           Shell(ff +
                 "-f lavfi -i testsrc2=size=96x64:rate=30:duration=16 -f lavfi -i "
                 "sine=frequency=440:sample_rate=48000:duration=16 "
                 "-vf \"select='not(between(n\\,180\\,299))'\" -fps_mode passthrough " +
                 x264 + "-c:a libvorbis pause.mkv");
}

class Fixtures
{
public:
    // SPLIT_TABLE_KEEP keeps the sources and outputs for a look afterwards.
    static SourceFolder& Get()
    {
        static SourceFolder f("convworker-split", MakeSources, "SPLIT_TABLE_KEEP");
        return f;
    }
};

struct Row
{
    const char* source;
    // The part size is the size of the range's output in one part divided
    // by this; 1: no limit. The parts come out larger (the worker looks at
    // a part's size every so many frames): kSmallest gives a part at each
    // look, 12 or more of the tone sources.
    int share;
    int32_t trimStartMs = 0;
    int32_t trimLengthMs = -1;
    const char* sound = "aac"; // the output's sound codec
};

const int kSmallest = 100000;

std::string Name(const Row& r)
{
    std::string n =
        std::string(r.source) +
        (r.share == kSmallest ? std::string(" in the smallest parts") : " in parts of 1/" + std::to_string(r.share)) +
        ", " + r.sound;
    if (r.trimLengthMs != -1)
        n += ", range " + std::to_string(r.trimStartMs) + "+" + std::to_string(r.trimLengthMs) + " ms";
    return n;
}

// A source's one-part row comes before its other rows: its size gives
// theirs.
const Row kRows[] = {
    // The whole source in one part, and in 2, 4 and 13 or 14.
    {"tone44.mkv", 1},
    {"tone44.mkv", 2},
    {"tone44.mkv", 5},
    {"tone44.mkv", kSmallest},
    {"tone44.mkv", kSmallest, 0, -1, "flac"},
    {"tone48.mkv", 1},
    {"tone48.mkv", 2},
    {"tone48.mkv", 5},
    {"tone48.mkv", kSmallest},
    {"tone48.mkv", kSmallest, 0, -1, "flac"},
    // A trimmed range, in one part and in several.
    {"tone44.mkv", 1, 1000, 20000},
    {"tone44.mkv", 5, 1000, 20000},
    {"tone48.mkv", 5, 1000, 20000, "flac"},
    // Pictures that pause 4 s while the sound goes on.
    {"pause.mkv", 1},
    {"pause.mkv", 3},
    {"pause.mkv", 4},
    {"pause.mkv", 6},
    {"pause.mkv", 4, 0, -1, "flac"},
    {"pause.mkv", 3, 1000, 13000},
};

// What one file gives when decoded: each picture's time, and each block of
// sound's time and samples.
struct Decoded
{
    std::vector<double> pictures;
    std::vector<std::pair<double, int64_t>> sound;
    int rate = 0;
    std::string pictureRate; // as ffprobe states it, "25/1"
    int64_t Samples() const
    {
        int64_t n = 0;
        for (const auto& s : sound)
            n += s.second;
        return n;
    }
};

// One ffprobe run a file: its frames, its sound's rate and its pictures'.
Decoded Decode(const std::string& path)
{
    Decoded d;
    const MediaTest::ProbedFile probed = MediaTest::ProbeFile(path, "sample_rate,r_frame_rate",
                                                              "frame=media_type,best_effort_timestamp_time,nb_samples");
    for (const MediaTest::ProbedFile::Values& frame : probed.frames) {
        auto value = [&frame](const char* key) {
            auto it = frame.find(key);
            return it == frame.end() ? std::string() : it->second;
        };
        const std::string type = value("media_type");
        const std::string time = value("best_effort_timestamp_time");
        if (type == "video" && !time.empty()) {
            d.pictures.push_back(std::atof(time.c_str()));
        } else if (type == "audio" && !time.empty() && frame.count("nb_samples")) {
            d.sound.emplace_back(std::atof(time.c_str()), std::atoll(value("nb_samples").c_str()));
        }
    }
    auto sampleRate = probed.audio.find("sample_rate");
    d.rate = sampleRate == probed.audio.end() ? 0 : std::atoi(sampleRate->second.c_str());
    auto pictureRate = probed.video.find("r_frame_rate");
    d.pictureRate = pictureRate == probed.video.end() ? "" : pictureRate->second;
    return d;
}

// The same of a source: the sources stay as they were made, and each is
// decoded once a run.
const Decoded& DecodeSource(const std::string& path)
{
    static std::map<std::string, Decoded> decoded;
    return WorkerTest::ReadOnce(decoded, path, Decode);
}

// GStreamer's decoding of a file with pictures and sound, both at once:
// the number of pictures (scaled to 8x8 gray) and of sound samples (mono,
// 16 bits, at the file's rate); -1 each when the decode failed.
struct GstDecoded
{
    int64_t pictures = -1;
    int64_t samples = -1;
};

GstDecoded GstDecode(const std::string& path)
{
    MediaTest::GstRequest request;
    request.path = path;
    request.branches = {{"video", "videoconvert ! videoscale ! video/x-raw,format=GRAY8,width=8,height=8"},
                        {"audio", "audioconvert ! audio/x-raw,format=S16LE,channels=1"}};
    const MediaTest::GstReading read = MediaTest::GstRead(request);
    GstDecoded d;
    if (read.ok) {
        d.pictures = static_cast<int64_t>(read.streams[0].data.size()) / 64;
        d.samples = static_cast<int64_t>(read.streams[1].data.size()) / 2;
    }
    return d;
}

class SplitBySizeTable : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override { ASSERT_TRUE(Fixtures::Get().Ok()) << "the test sources could not be made"; }
    void TearDown() override { CMemFileMapping::FreeInstance(); }

    std::string Out(const std::string& name) const { return Fixtures::Get().Path(name); }

    std::string WriteProfile(const Row& row, int64_t partBytes)
    {
        const std::string path = Out("profile-" + std::to_string(++m_count) + ".xml");
        JobProfile profile;
        profile.muxer = "matroska";
        profile.ext = ".mkv";
        profile.width = 96;
        profile.height = 64;
        profile.audio = row.sound;
        // The worker keeps 5 MiB of each part in reserve; a setting within
        // it gives one part of any size.
        profile.params = MediaTest::JobKind::SplitInParts(static_cast<double>(std::max<int64_t>(partBytes, 0)));
        EXPECT_TRUE(WriteJobProfile(profile, path));
        return path;
    }

    // Runs the split of `src` into parts of about `partBytes` (0: one part)
    // as the engine hands it to the worker.
    JobOutcome Run(const Row& row, int64_t partBytes, const std::string& src, const std::string& dst)
    {
        Job job;
        job.source = src;
        job.destination = dst;
        job.profile = WriteProfile(row, partBytes);
        job.trimStartMs = row.trimStartMs;
        job.trimLengthMs = row.trimLengthMs;
        job.workerVariable = "SPLIT_TABLE_WORKER";
        return RunJob(job, Fixtures::Get(), m_count);
    }

    // The range's output in one part, for the part sizes of the rows with
    // more and the pictures they must add up to (its own row's, else a run
    // of its own); no bytes when that job failed (its own row says why).
    struct Whole
    {
        int64_t bytes = 0;
        size_t pictures = 0;
    };
    static std::string WholeKey(const Row& row)
    {
        return std::string(row.source) + "/" + std::to_string(row.trimStartMs) + "+" + std::to_string(row.trimLengthMs);
    }
    Whole WholeOutput(const Row& row)
    {
        auto at = m_whole.find(WholeKey(row));
        if (at != m_whole.end())
            return at->second;
        Row one = row;
        one.share = 1;
        const std::string stem = Out("whole-" + std::to_string(++m_count));
        const JobOutcome o = Run(one, 0, Out(row.source), stem + ".mkv");
        Whole whole;
        if (o.state == 5) {
            whole.bytes = FileSize(stem + "(0).mkv");
            whole.pictures = Decode(stem + "(0).mkv").pictures.size();
        }
        return m_whole[WholeKey(row)] = whole;
    }

    void Check(const Row& row);

    int m_count = 0;
    std::map<std::string, Whole> m_whole;
};

// How far apart two stretches may meet: a block of sound of the source (a
// Vorbis block is 2048 samples) and a little.
const double kSeam = 0.05;

void SplitBySizeTable::Check(const Row& row)
{
    const bool flac = std::string(row.sound) == "flac";
    int64_t partBytes = 0;
    Whole whole;
    if (row.share > 1) {
        whole = WholeOutput(row);
        ASSERT_GT(whole.bytes, 0) << "the range's output in one part failed";
        partBytes = std::max<int64_t>(whole.bytes / row.share, 1);
    }
    const std::string src = Out(row.source);
    const std::string stem = Out("split-" + std::to_string(++m_count));
    const JobOutcome o = Run(row, partBytes, src, stem + ".mkv");
    std::vector<std::string> parts;
    for (int n = 0;; ++n) {
        const std::string part = stem + "(" + std::to_string(n) + ").mkv";
        if (FileSize(part) < 0)
            break;
        parts.push_back(part);
    }
    ASSERT_EQ(o.state, 5) << o.error;
    ASSERT_FALSE(parts.empty());
    if (row.share == 1 && std::string(row.sound) == "aac")
        m_whole[WholeKey(row)] = Whole{FileSize(parts.front()), Decode(parts.front()).pictures.size()};
    std::printf("%s: %zu part(s) of about %lld bytes\n", Name(row).c_str(), parts.size(),
                static_cast<long long>(partBytes));
    if (row.share > 1) {
        EXPECT_GE(parts.size(), 2u) << "the source was not split";
    } else {
        EXPECT_EQ(parts.size(), 1u);
    }
    int64_t bytes = 0;
    for (const std::string& part : parts)
        bytes += FileSize(part);
    EXPECT_EQ(o.bytes, bytes);
    EXPECT_DOUBLE_EQ(o.percent, 100.0);

    // What the source gives over the job's range.
    const Decoded& source = DecodeSource(src);
    ASSERT_FALSE(source.pictures.empty());
    ASSERT_GT(source.rate, 0);
    const double soundStart = source.sound.empty() ? 0.0 : source.sound.front().first;
    const double from = row.trimStartMs / 1000.0;
    const double to = row.trimLengthMs == -1 ? 1e9 : from + row.trimLengthMs / 1000.0;
    // The range's pictures as the output's steady rate gives them (a pause
    // in the source's pictures is filled with the picture before it): from
    // the one shown at the range's start (the last starting at or before
    // it) at the source's frame rate until the range or the last picture
    // ends.
    int rateNum = 0, rateDen = 0;
    std::sscanf(source.pictureRate.c_str(), "%d/%d", &rateNum, &rateDen);
    ASSERT_TRUE(rateNum > 0 && rateDen > 0);
    const double frameRate = static_cast<double>(rateNum) / rateDen;
    const auto shown = std::upper_bound(source.pictures.begin(), source.pictures.end(), from + 1e-6);
    const double picturesFrom = shown == source.pictures.begin() ? *shown : *(shown - 1);
    const double picturesTo = std::min(to, source.pictures.back() + 1.0 / frameRate);
    std::vector<double> pictures;
    for (int i = 0; picturesFrom + i / frameRate < picturesTo - 1e-3; ++i)
        pictures.push_back(picturesFrom + i / frameRate);
    const double soundEnd = soundStart + static_cast<double>(source.Samples()) / source.rate;
    const double rangeFrom = std::max(from, soundStart), rangeTo = std::min(to, soundEnd);
    const int64_t samples = std::llround((rangeTo - rangeFrom) * source.rate);

    // Each part decoded and laid end to end on the source's clock. Where a
    // part starts there is told by its own times: its first picture is a
    // picture of the source, and its sound starts as far before it as the
    // part shows. The sound of the parts before it ends there too. An AAC
    // encoder leads each part with a block of its own and fills its last
    // block up; FLAC keeps the samples as given.
    const int64_t lead = flac ? 0 : 1024;
    const int64_t fill = flac ? 0 : 1023;
    const double block = static_cast<double>(lead + fill) / source.rate;
    int64_t soundAt = 0;
    size_t pictureAt = 0;
    double expectedSeam = rangeFrom;
    for (size_t k = 0; k < parts.size(); ++k) {
        SCOPED_TRACE(parts[k]);
        const Decoded part = Decode(parts[k]);
        ASSERT_FALSE(part.pictures.empty()) << "a part without pictures";
        ASSERT_FALSE(part.sound.empty()) << "a part without sound";
        EXPECT_EQ(part.rate, source.rate);
        // GStreamer decodes as many pictures and about as much sound.
        const GstDecoded gst = GstDecode(parts[k]);
        EXPECT_EQ(gst.pictures, static_cast<int64_t>(part.pictures.size())) << "GStreamer's pictures";
        EXPECT_NEAR(static_cast<double>(gst.samples), static_cast<double>(part.Samples()),
                    static_cast<double>(lead + fill) + 1)
            << "GStreamer's sound";
        const int64_t held = part.Samples() - lead;
        ASSERT_GT(held, 0);
        ASSERT_LT(pictureAt, pictures.size()) << "more pictures in the parts than the range holds";
        const double firstPicture = pictures[pictureAt];
        const double soundFirst = part.sound.front().first + static_cast<double>(lead) / source.rate;
        const double seam = firstPicture - (part.pictures.front() - soundFirst);
        EXPECT_GE(part.pictures.front(), soundFirst - kSeam) << "the part's pictures start before its sound";
        // The part starts where the one before it ended, in every stream.
        EXPECT_NEAR(seam, expectedSeam, kSeam + (k > 0 ? block : 0.0))
            << "the part's sound does not go on from the part before";
        if (flac) {
            EXPECT_NEAR(seam, rangeFrom + static_cast<double>(soundAt) / source.rate, kSeam)
                << "the part's sound does not go on from the part before";
        }
        if (k > 0) {
            EXPECT_LT(pictures[pictureAt - 1], seam + kSeam) << "the part before holds pictures of this one";
        }
        expectedSeam = seam + static_cast<double>(held) / source.rate;
        soundAt += held;
        pictureAt += part.pictures.size();
    }
    // Together, the range's pictures one by one and its sound to the sample
    // (an AAC part may fill its last block up).
    // A range that starts between two pictures: the steady rate may keep
    // the one shown at its start or begin with the next.
    if (std::fabs(picturesFrom - from) > 1e-3 && row.trimLengthMs != -1) {
        EXPECT_NEAR(static_cast<double>(pictureAt), static_cast<double>(pictures.size()), 1.0)
            << "pictures lost or doubled";
    } else {
        EXPECT_EQ(pictureAt, pictures.size()) << "pictures lost or doubled";
    }
    if (row.share > 1) {
        EXPECT_EQ(pictureAt, whole.pictures) << "the parts hold other pictures than the range in one part";
    }
    // A range's ends are cut by the source's times, which Matroska keeps to
    // the millisecond: a millisecond's samples either way at each end.
    const int64_t n = static_cast<int64_t>(parts.size());
    const int64_t edges = row.trimLengthMs != -1 ? 2 * source.rate / 1000 : 0;
    EXPECT_GE(soundAt, samples - 2 * n - edges) << "sound lost at the seams";
    EXPECT_LE(soundAt, samples + n * fill + 2 * n + edges) << "sound doubled at the seams";
}

TEST_P(SplitBySizeTable, PartsTogetherHoldTheRangeInStep)
{
    // SPLIT_TABLE_ROW runs only the rows whose name holds it.
    const char* only = std::getenv("SPLIT_TABLE_ROW");
    for (const Row& row : kRows) {
        if (std::strcmp(row.source, GetParam()) != 0 || (only && Name(row).find(only) == std::string::npos))
            continue;
        SCOPED_TRACE(Name(row));
        Check(row);
    }
}

std::string Param(const ::testing::TestParamInfo<const char*>& info)
{
    std::string n = info.param;
    std::replace(n.begin(), n.end(), '.', '_');
    return n;
}

INSTANTIATE_TEST_SUITE_P(Sources, SplitBySizeTable, ::testing::Values("tone44.mkv", "tone48.mkv", "pause.mkv"), Param);

} // namespace
