// Lossless jobs end to end: the test plays the conversion engine, hands
// convworker a lossless job ("remux" 3) on a timeline's edit description or
// a file, and checks what the output holds against the ffmpeg program's
// stream copy of the same source: the packets, the pictures after a cut,
// the times of joined clips, the turn of a phone's clip, the failure of a
// source cut short, and what every copy kind keeps of each stream's facts.

#include "MemFileMapping.h"
#include "WorkNames.h"
#include "../../../worker/WorkerTestSources.h"
#include "../../../DamagedTimes.h"
#include "../../../FixtureCache.h"
#include "../../../GstRead.h"
#include "../../../MediaTestFolder.h"
#include "../../../ProbeOutput.h"

#include "Basilvo/Basilvo.h"
#include "Failure.h"
#include "IAVImporter.h"
#include "IAVManager.h"
#include "IProfile.h"
#include "ITixmlNode.h"
#include "OutputTask/LosslessCheck.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

using Moorland::ConvertTaskInfo2;

namespace {

using WorkerTest::kJobFileSize;
using WorkerTest::kWorkNamesBytes;

using MediaTest::Capture;

// The hash and size columns of a framemd5 listing: what the packets (or
// decoded pictures) hold, whatever their times.
std::vector<std::string> Hashes(const std::string& listing)
{
    std::vector<std::string> rows;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cells;
        std::istringstream row(line);
        std::string cell;
        while (std::getline(row, cell, ','))
            cells.push_back(cell.substr(cell.find_first_not_of(' ')));
        if (cells.size() >= 6)
            rows.push_back(cells[4] + " " + cells[5]);
    }
    return rows;
}

std::vector<std::string> PacketHashes(const std::string& path)
{
    return Hashes(Capture("ffmpeg -nostdin -v error -i '" + path + "' -map 0:v:0 -c copy -f framemd5 - 2>/dev/null"));
}

std::vector<std::string> PictureHashes(const std::string& path, const std::string& filter = "")
{
    return Hashes(Capture("ffmpeg -nostdin -v error -i '" + path + "' -map 0:v:0 " + filter +
                          " -pix_fmt yuv420p -f framemd5 - 2>/dev/null"));
}

// The decoded pictures, one after the other, as 8-bit 4:2:0.
std::string RawPictures(const std::string& path, const std::string& filter)
{
    return Capture("ffmpeg -nostdin -v error -i '" + path + "' -map 0:v:0 " + filter +
                   " -pix_fmt yuv420p -f rawvideo - 2>/dev/null");
}

// Peak signal to noise of two pictures in dB; 1000 for equal ones.
double Psnr(const std::string& a, const std::string& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        sum += d * d;
    }
    if (sum == 0)
        return 1000;
    return 10 * std::log10(255.0 * 255.0 * a.size() / sum);
}

std::string Probe(const std::string& path, const std::string& what)
{
    return Capture("ffprobe -v error " + what + " -of default=nw=1:nk=1 '" + path + "' 2>/dev/null");
}

// How a job copies its source's packets.
enum class CopyKind {
    Lossless,    // "remux" 3: a timeline's clips, cut at key pictures or exactly
    Remux,       // "remux" 1: a file's packets, trimmed by the record
    MultiStream, // every stream chosen in the address and copied
};

struct Job
{
    const char* muxer = "";
    const char* ext = ".*";
    bool exact = false;
    CopyKind kind = CopyKind::Lossless;
    // The record's range (a file's job): from, and how long (-1 to the end).
    int32_t trimStartMs = 0;
    int32_t trimLengthMs = -1;
    // The source's streams a multi-stream job copies (-1 none).
    int videoIndex = 0;
    int audioIndex = 1;
    // The language the multi-stream profile names for its sound, "" none.
    const char* audioLanguage = "";
    // Further sound and subtitle streams a multi-stream job copies.
    std::vector<int> moreAudio = {};
    std::vector<int> subtitles = {};
};

struct Outcome
{
    int state = 0;
    double percent = 0;
    std::string error;
};

class LosslessJob : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // LOSSLESS_KEEP_FIXTURES keeps the sources and outputs for a look afterwards.
        s_folder = new MediaTest::Folder(
            "lossless-job",
            [](const std::string& dir) {
                const std::string ff = "cd '" + dir + "' && ffmpeg -nostdin -v error -y ";
                const std::string src = "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=f=440:r=44100 ";
                return
                    // H.264 with B-frames, a key picture every 50.
                    MediaTest::Run(ff + src +
                                   "-t 8 -c:v libx264 -bf 2 -g 50 -keyint_min 50 -sc_threshold 0 "
                                   "-pix_fmt yuv420p -c:a aac -shortest h264.mp4") &&
                    MediaTest::Run(ff + "-i h264.mp4 -c copy h264.mkv") &&
                    MediaTest::Run(ff + "-i h264.mp4 -c copy h264.ts") &&
                    // A phone's HEVC clip, stored on its side with a display matrix.
                    MediaTest::Run(ff + src +
                                   "-t 8 -c:v libx265 -x265-params log-level=error:keyint=50:min-keyint=50:"
                                   "scenecut=0:open-gop=0:bframes=2 -tag:v hvc1 -pix_fmt yuv420p -c:a aac "
                                   "-shortest phone.mp4") &&
                    MediaTest::TurnMp4(dir + "/phone.mp4", 270) &&
                    MediaTest::Run(ff + "-f lavfi -i testsrc2=size=160x120:rate=25 -t 1 -c:v libaom-av1 -cpu-used 8 "
                                        "-g 10 av1.mkv") &&
                    MediaTest::Run(ff + "-f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=r=48000 -t 2 "
                                        "-c:v libvpx-vp9 -deadline realtime -g 25 -c:a libopus -shortest vp9.webm") &&
                    MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=r=48000 -t 2 "
                                        "-c:v mpeg2video -g 12 -bf 2 -c:a mp2 -shortest mpeg2.ts") &&
                    MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=r=48000 -t 2 "
                                        "-c:v libx264 -bf 2 -g 25 -c:a ac3 -shortest avchd.m2ts");
            },
            "LOSSLESS_KEEP_FIXTURES");
        s_ok = s_folder->Ok();
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_ok) << "ffmpeg could not make the test sources"; }
    void TearDown() override { CMemFileMapping::FreeInstance(); }

    static std::string Path(const std::string& name) { return s_folder->Dir() + "/" + name; }

    // A timeline's edit description of `clips` (file, in ms, out ms or -1).
    std::string Timeline(const std::vector<std::tuple<std::string, int, int>>& clips)
    {
        const std::string path = Path("timeline-" + std::to_string(++m_count) + ".seix");
        std::ofstream out(path);
        out << "<SimpleEditTimeLine version=\"1\">\n<Output streams=\"0\"/>\n";
        for (const auto& c : clips)
            out << "<Clip source=\"" << Path(std::get<0>(c)) << "\" trimStart=\"" << std::get<1>(c) << "\" trimEnd=\""
                << std::get<2>(c) << "\"/>\n";
        out << "</SimpleEditTimeLine>\n";
        return path;
    }

    // `during` acts on the record while the worker runs; `workerEnded` turns
    // true once the worker has ended, which ends its waits too.
    using During = std::function<void(ConvertTaskInfo2* record, const std::atomic<bool>& workerEnded)>;
    void CheckLateStart(Moorland::IAVManager* manager, const char* clip, const char* muxer, const char* ext,
                        CopyKind kind, const std::string& out, const char* named, double soundLate);

    // `setup` acts on the fresh record before the worker starts (a job
    // paused before it is taken starts paused, held before its first step).
    Outcome Run(const std::string& src, const std::string& dst, const Job& job, const During& during = nullptr,
                const std::function<void(ConvertTaskInfo2* record)>& setup = nullptr)
    {
        struct Release
        {
            void operator()(IProfile* p) const { p->Release(); }
        };
        std::unique_ptr<IProfile, Release> p(CreateProfile());
        p->GetFileProfile()->SetMuxerName(job.muxer);
        p->GetFileProfile()->SetFileExt(job.ext);
        p->GetFileProfile()->SetRemux(1);
        p->GetVideoProfile()->SetCodecName("");
        p->GetAudioProfile()->SetCodecName("");
        std::string address = src;
        if (job.kind == CopyKind::MultiStream) {
            p->GetParams()->SetInt("MultiStream", 1);
            auto* root = static_cast<ITixmlNode*>(p->GetRootObject()->QueryInterface("ITixmlNode"));
            ITixmlNode* list = root->InsertChild(nullptr, "StreamParams");
            address += "?movieid=0";
            if (job.videoIndex >= 0) {
                list->InsertChild(nullptr, "VideoParam")->SetIntAttribute("Remux", 1);
                address += "&vstreamid=" + std::to_string(job.videoIndex) + "&compress=1";
            }
            if (job.audioIndex >= 0) {
                ITixmlNode* sound = list->InsertChild(nullptr, "AudioParam");
                sound->SetIntAttribute("Remux", 1);
                if (*job.audioLanguage)
                    sound->SetAttribute("Language", job.audioLanguage);
                address += "&astreamid=" + std::to_string(job.audioIndex) + "&compress=1";
            }
            for (int a : job.moreAudio) {
                list->InsertChild(nullptr, "AudioParam")->SetIntAttribute("Remux", 1);
                address += "&astreamid=" + std::to_string(a) + "&compress=1";
            }
            for (int t : job.subtitles) {
                list->InsertChild(nullptr, "SubtitleParam")->SetIntAttribute("Remux", 1);
                address += "&subtitleid=" + std::to_string(t) + "&compress=1";
            }
        } else {
            p->GetParams()->SetInt("remux", job.kind == CopyKind::Remux ? 1 : 3);
        }
        if (job.exact && job.kind == CopyKind::Lossless) {
            p->GetParams()->SetInt("AccurateTrimMode", 1);
            p->GetParams()->SetInt("DecodeTimeBeforeTrimStart", 10000);
        }
        WorkerTest::Job run;
        run.source = address;
        run.destination = dst;
        run.profile = Path("profile-" + std::to_string(++m_count) + ".xml");
        EXPECT_TRUE(p->SaveFile(run.profile.c_str()));
        run.trimStartMs = job.trimStartMs;
        run.trimLengthMs = job.trimLengthMs;
        run.log = Path("worker.log");
        run.beside = during;
        run.setup = setup;
        const WorkerTest::JobOutcome ran = WorkerTest::RunJob(run, *s_folder, m_count);
        Outcome o;
        o.state = ran.state;
        o.percent = ran.percent;
        o.error = ran.error;
        return o;
    }

    static MediaTest::Folder* s_folder;
    static bool s_ok;
    int m_count = 0;
};

MediaTest::Folder* LosslessJob::s_folder = nullptr;
bool LosslessJob::s_ok = false;

// A whole clip's pictures are the packets a stream copy writes, byte for
// byte, in every container the lossless profiles offer.
TEST_F(LosslessJob, WholeClipsCopyThePacketsAStreamCopyWrites)
{
    struct Case
    {
        const char* source;
        const char* muxer; // "" the source's own container
        const char* out;
    };
    const Case cases[] = {
        {"h264.mp4", "mp4", "h264-out.mp4"},        {"h264.mp4", "matroska", "h264-out.mkv"},
        {"h264.ts", "mpegts", "h264-out.ts"},       {"h264.mp4", "mpegts", "h264-annexb.m2ts"},
        {"phone.mp4", "", "phone-out.mp4"},         {"av1.mkv", "", "av1-out.mkv"},
        {"vp9.webm", "", "vp9-out.webm"},           {"mpeg2.ts", "", "mpeg2-out.ts"},
        {"avchd.m2ts", "mpegts", "avchd-out.m2ts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        // The ffmpeg program's copy, against each cut's output.
        const std::string copy = Path(std::string("ffcopy-") + c.out);
        ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -i '" + Path(c.source) + "' -map 0:v:0 -c copy " +
                                   (*c.muxer ? std::string("-f ") + c.muxer : "") + " '" + copy + "'"));
        const std::vector<std::string> copied = PacketHashes(copy);
        // Both cuts copy a whole clip as it is; the exact one is the default.
        for (bool exact : {true, false}) {
            if (!exact && c.out != cases[0].out)
                continue;
            Job job;
            job.muxer = c.muxer;
            job.exact = exact;
            const std::string out = Path(c.out);
            const Outcome o = Run(Timeline({{c.source, 0, -1}}), out, job);
            ASSERT_EQ(o.state, 5) << o.error;
            EXPECT_EQ(o.percent, 100.0);
            const std::vector<std::string> ours = PacketHashes(out);
            EXPECT_GT(ours.size(), 20u);
            EXPECT_EQ(ours, copied);
        }
    }
    // The sound goes along, copied.
    EXPECT_EQ(Probe(Path("avchd-out.m2ts"), "-select_streams a:0 -show_entries stream=codec_name").substr(0, 4),
              "ac3\n");
    // The timeline gives a whole clip as the range out to the length the
    // source states: its last group is copied whole too, cut or not.
    for (const char* source : {"h264.mp4", "h264.mkv"}) {
        SCOPED_TRACE(source);
        const double seconds = std::atof(Probe(Path(source), "-show_entries format=duration").c_str());
        ASSERT_GT(seconds, 7.0);
        const std::vector<std::string> whole = PacketHashes(Path(source));
        for (bool exact : {true, false}) {
            Job job;
            job.exact = exact;
            const std::string out = Path(std::string("stated-end-") + (exact ? "exact-" : "") + source);
            const Outcome o = Run(Timeline({{source, 0, static_cast<int>(std::lround(seconds * 1000))}}), out, job);
            ASSERT_EQ(o.state, 5) << o.error;
            EXPECT_EQ(PacketHashes(out), whole);
        }
    }
}

// A copy never filters a picture: the worker starts without the filter
// library and the thirty-odd libraries it would bring, whose loading would
// cost every task's start more than the copy of a short clip. The loader's
// own record of the worker's files says what it loaded.
TEST_F(LosslessJob, ACopyLoadsNoFilterLibrary)
{
    const std::string record = Path("loaded");
    ASSERT_EQ(setenv("LD_DEBUG", "files", 1), 0);
    ASSERT_EQ(setenv("LD_DEBUG_OUTPUT", record.c_str(), 1), 0);
    Job job;
    const Outcome o = Run(Timeline({{"h264.mkv", 0, -1}}), Path("unfiltered.mkv"), job);
    unsetenv("LD_DEBUG");
    unsetenv("LD_DEBUG_OUTPUT");
    ASSERT_EQ(o.state, 5) << o.error;
    // One record a process (the shell that starts the worker, the worker).
    bool worker = false;
    for (const auto& entry : std::filesystem::directory_iterator(s_folder->Dir())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("loaded.", 0) != 0)
            continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        worker = worker || text.find("libSolvane.so") != std::string::npos;
        EXPECT_EQ(text.find("libavfilter"), std::string::npos) << name << " names the filter library";
    }
    EXPECT_TRUE(worker) << "no loader record shows the worker loading the media manager";
}

// Cut at the exact picture: the output holds the source's pictures 37 to
// 162, each once; those copied are the source's own, those encoded again at
// the cuts are within 45 dB of them. The sound starts with the pictures.
TEST_F(LosslessJob, ExactCutsGiveTheRangesPicturesEachOnce)
{
    struct Case
    {
        const char* source;
        const char* muxer;
        const char* out;
    };
    const Case cases[] = {
        {"h264.mp4", "mp4", "exact.mp4"},
        {"h264.mp4", "matroska", "exact.mkv"},
        {"phone.mp4", "", "exact-phone.mp4"},
    };
    // The source's pictures of the range, hashed and as they are, decoded
    // once a source.
    std::map<std::string, std::pair<std::vector<std::string>, std::string>> ranges;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        Job job;
        job.muxer = c.muxer;
        job.exact = true;
        const std::string out = Path(c.out);
        const Outcome o = Run(Timeline({{c.source, 37 * 40, 163 * 40}}), out, job);
        ASSERT_EQ(o.state, 5) << o.error;
        const std::vector<std::string> got = PictureHashes(out);
        const std::string range = "-vf select='between(n\\,37\\,162)' -vsync passthrough";
        if (!ranges.count(c.source))
            ranges[c.source] = {PictureHashes(Path(c.source), range), RawPictures(Path(c.source), range)};
        const std::vector<std::string>& want = ranges[c.source].first;
        ASSERT_EQ(got.size(), 126u);
        ASSERT_EQ(want.size(), 126u);
        // Key pictures every 50: 50 to 149 are copied.
        for (size_t i = 50 - 37; i < 150 - 37; ++i)
            EXPECT_EQ(got[i], want[i]) << "picture " << 37 + i;
        const std::string gotRaw = RawPictures(out, "");
        const std::string& wantRaw = ranges[c.source].second;
        const size_t frame = 320 * 240 * 3 / 2;
        ASSERT_EQ(gotRaw.size(), 126 * frame);
        ASSERT_EQ(wantRaw.size(), 126 * frame);
        for (size_t i = 0; i < 126; ++i)
            EXPECT_GE(Psnr(gotRaw.substr(i * frame, frame), wantRaw.substr(i * frame, frame)), 45.0)
                << "picture " << 37 + i;
        // The sound starts with the first picture, within one sound frame.
        const double videoStart = std::atof(Probe(out, "-select_streams v:0 -show_entries stream=start_time").c_str());
        const double audioStart = std::atof(Probe(out, "-select_streams a:0 -show_entries stream=start_time").c_str());
        EXPECT_NEAR(audioStart, videoStart, 1024.0 / 44100 + 0.001);
    }
}

// MPEG-2 and VP9 clips cut inside their groups hold the range's pictures
// each once, within 45 dB of the source's.
TEST_F(LosslessJob, ExactCutsInOtherCodecs)
{
    struct Case
    {
        const char* source;
        const char* out;
        int width, height;
    };
    const Case cases[] = {{"mpeg2.ts", "exact-mpeg2.ts", 320, 240}, {"vp9.webm", "exact-vp9.webm", 160, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        Job job;
        job.exact = true;
        const std::string out = Path(c.out);
        // Pictures 7 to 42 as a paused player shows them on the movie's
        // clock, where the pictures start after the sound.
        const double late = MediaTest::PicturesLateMs(Path(c.source));
        const Outcome o =
            Run(Timeline({{c.source, MediaTest::InPictureMs(7 * 40, late), MediaTest::InPictureMs(43 * 40, late)}}),
                out, job);
        ASSERT_EQ(o.state, 5) << o.error;
        const std::string got = RawPictures(out, "");
        const std::string want = RawPictures(Path(c.source), "-vf select='between(n\\,7\\,42)' -vsync passthrough");
        const size_t frame = static_cast<size_t>(c.width) * c.height * 3 / 2;
        ASSERT_EQ(got.size(), 36 * frame);
        ASSERT_EQ(want.size(), 36 * frame);
        for (size_t i = 0; i < 36; ++i)
            EXPECT_GE(Psnr(got.substr(i * frame, frame), want.substr(i * frame, frame)), 45.0) << "picture " << 7 + i;
    }
}

// An HEVC clip of open groups (their first pictures after a key picture
// in decode order are shown before it) cut inside a group: the pictures up
// to the next key picture, those shown before it included, are there once.
TEST_F(LosslessJob, ExactCutsOfOpenGroupsMissNoPicture)
{
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-f lavfi -i testsrc2=size=320x240:rate=25 -t 4 -c:v libx265 "
                                                    "-x265-params log-level=error:keyint=25:min-keyint=25:scenecut=0:"
                                                    "open-gop=1:bframes=3 -pix_fmt yuv420p open.mp4"));
    Job job;
    job.exact = true;
    const std::string out = Path("open-out.mkv");
    job.muxer = "matroska";
    ASSERT_EQ(Run(Timeline({{"open.mp4", 10 * 40, 90 * 40}}), out, job).state, 5);
    const std::string got = RawPictures(out, "");
    const std::string want = RawPictures(Path("open.mp4"), "-vf select='between(n\\,10\\,89)' -vsync passthrough");
    const size_t frame = 320 * 240 * 3 / 2;
    ASSERT_EQ(got.size(), 80 * frame);
    ASSERT_EQ(want.size(), 80 * frame);
    for (size_t i = 0; i < 80; ++i)
        EXPECT_GE(Psnr(got.substr(i * frame, frame), want.substr(i * frame, frame)), 45.0) << "picture " << 10 + i;
}

// From the next key picture: the output starts at the key picture after the
// in-point, and every picture is a packet of the source as it was.
TEST_F(LosslessJob, NextKeyPictureCutsCopyEveryPacket)
{
    const std::string out = Path("gop.mp4");
    Job job;
    job.muxer = "mp4";
    const Outcome o = Run(Timeline({{"h264.mp4", 37 * 40, 163 * 40}}), out, job);
    ASSERT_EQ(o.state, 5) << o.error;
    const std::vector<std::string> source = PacketHashes(Path("h264.mp4"));
    const std::vector<std::string> got = PacketHashes(out);
    ASSERT_GE(got.size(), 100u);
    ASSERT_LE(got.size(), 113u);
    EXPECT_EQ(got.front(), source[50]) << "the output starts at the key picture 50";
    for (const std::string& packet : got)
        EXPECT_NE(std::find(source.begin(), source.end(), packet), source.end());
    const std::vector<std::string> pictures = PictureHashes(out);
    const std::vector<std::string> want =
        PictureHashes(Path("h264.mp4"), "-vf select='gte(n\\,50)' -vsync passthrough");
    ASSERT_LE(pictures.size(), want.size());
    for (size_t i = 0; i < pictures.size(); ++i)
        EXPECT_EQ(pictures[i], want[i]) << "picture " << 50 + i;
}

// Two ranges of one source play as one file: their pictures follow one
// another without a gap or a repeat, and the sound lasts as long. Ranges
// from key picture to key picture are copied whole; ranges cut inside
// groups are as long, with the pictures at the cuts encoded again.
TEST_F(LosslessJob, TwoClipsOfOneSourceMakeOneFileWithContinuousTimes)
{
    struct Case
    {
        const char* out;
        bool exact;
        int secondEndMs;
        int pictures;
    };
    const Case cases[] = {
        {"two.mp4", false, 6000, 100},      {"two.mkv", false, 6000, 100},      {"two.ts", false, 6000, 100},
        {"two-exact.mp4", true, 7000, 125}, {"two-exact.mkv", true, 7000, 125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const std::string out = Path(c.out);
        Job job;
        job.exact = c.exact;
        const Outcome o = Run(Timeline({{"h264.mp4", 0, 2000}, {"h264.mp4", 4000, c.secondEndMs}}), out, job);
        ASSERT_EQ(o.state, 5) << o.error;
        const std::vector<std::string> pictures = PictureHashes(out);
        const std::vector<std::string> want =
            PictureHashes(Path("h264.mp4"), "-vf select='lt(n\\,50)+between(n\\,100\\," +
                                                std::to_string(c.pictures + 49) + ")' -vsync passthrough");
        ASSERT_EQ(pictures.size(), want.size());
        for (size_t i = 0; i < pictures.size() && !c.exact; ++i)
            EXPECT_EQ(pictures[i], want[i]) << "picture " << i;
        const std::string times = Capture(
            "ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of default=nw=1:nk=1 '" + out + "'");
        std::istringstream in(times);
        double t, last = -1;
        int n = 0;
        while (in >> t) {
            if (last >= 0) {
                EXPECT_NEAR(t - last, 0.04, 0.002) << "picture " << n;
            }
            last = t;
            ++n;
        }
        EXPECT_EQ(n, c.pictures);
        const double audio = std::atof(Probe(out, "-select_streams a:0 -show_entries stream=duration").c_str());
        if (std::string(c.out).find(".mp4") != std::string::npos) {
            EXPECT_NEAR(audio, c.pictures / 25.0, 0.1);
        }
    }
}

// Clips of two files whose streams match, each with parameter sets of its
// own: the second clip's go with its first key picture, and every picture
// decodes as in its own file.
TEST_F(LosslessJob, ClipsOfTwoSourcesWithMatchingStreamsDecodeAsTheirOwn)
{
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
                                                    "sine=f=880:r=44100 -t 2 -c:v libx264 -profile:v main -bf 0 -g 25 "
                                                    "-pix_fmt yuv420p -c:a aac -shortest other.mp4"));
    for (const char* name : {"joined.mp4", "joined.mkv", "joined.ts"}) {
        SCOPED_TRACE(name);
        const std::string out = Path(name);
        Job job;
        job.exact = true;
        ASSERT_EQ(Run(Timeline({{"h264.mp4", 0, 2000}, {"other.mp4", 0, -1}}), out, job).state, 5);
        std::vector<std::string> want = PictureHashes(Path("h264.mp4"), "-vf select='lt(n\\,50)' -vsync passthrough");
        const std::vector<std::string> second = PictureHashes(Path("other.mp4"));
        want.insert(want.end(), second.begin(), second.end());
        EXPECT_EQ(PictureHashes(out), want);
    }
}

// A phone's clip keeps its turn in the containers that hold one.
TEST_F(LosslessJob, APhonesClipKeepsItsTurn)
{
    for (const char* name : {"turn.mp4", "turn.mov"}) {
        const std::string out = Path(name);
        const Outcome o = Run(Timeline({{"phone.mp4", 0, -1}}), out, Job{});
        ASSERT_EQ(o.state, 5) << o.error;
        EXPECT_EQ(Probe(out, "-select_streams v:0 -show_entries stream_side_data=rotation"), "90\n") << name;
        EXPECT_EQ(Probe(out, "-select_streams v:0 -show_entries stream=width,height"), "320\n240\n") << name;
    }
    const std::string mkv = Path("turn.mkv");
    Job job;
    job.muxer = "matroska";
    ASSERT_EQ(Run(Timeline({{"phone.mp4", 0, -1}}), mkv, job).state, 5);
    EXPECT_EQ(Probe(mkv, "-select_streams v:0 -show_entries stream_tags=rotate"), "270\n");
    // The program reads that turn back, and a lossless copy of the Matroska
    // file into MP4 has its matrix again.
    MediaTest::ManagerHolder media;
    ASSERT_NE(media.manager, nullptr);
    Moorland::IAVImporter* importer = media->CreateImporterByName("FFImporter");
    ASSERT_NE(importer, nullptr);
    ASSERT_TRUE(importer->Open(mkv.c_str()));
    const Moorland::MovieInfo* movie = importer->GetMovieInfoAt(0);
    ASSERT_NE(movie, nullptr);
    std::string turn;
    for (uint32_t i = 0; i < movie->metaDataCount; ++i) {
        if (movie->metaData[i].name && std::string(movie->metaData[i].name) == "rotate")
            turn = movie->metaData[i].value;
    }
    EXPECT_EQ(turn, "270");
    importer->Release();
    const std::string back = Path("turn-back.mp4");
    Job mp4;
    mp4.muxer = "mp4";
    ASSERT_EQ(Run(Timeline({{"turn.mkv", 0, -1}}), back, mp4).state, 5);
    EXPECT_EQ(Probe(back, "-select_streams v:0 -show_entries stream_side_data=rotation"), "90\n");
}

// A camcorder clip keeps its sound's language and its timecode, which then
// names the first picture written.
TEST_F(LosslessJob, LanguageAndTimecodeAreKept)
{
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-i h264.mp4 -c copy -timecode 10:00:00:00 "
                                                    "-metadata:s:a:0 language=jpn tc.mov"));
    const std::string out = Path("tc-out.mov");
    ASSERT_EQ(Run(Timeline({{"tc.mov", 1000, -1}}), out, Job{}).state, 5);
    EXPECT_EQ(Probe(out, "-select_streams a:0 -show_entries stream_tags=language"), "jpn\n");
    // From the next key picture, two seconds in.
    EXPECT_NE(Probe(out, "-show_entries stream_tags=timecode").find("10:00:02:00"), std::string::npos);
}

// A source whose data ends before its stated length fails the job with the
// reason, naming the file, and leaves no output.
TEST_F(LosslessJob, ASourceCutShortFailsWithItsReason)
{
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-i h264.mp4 -c copy -movflags +faststart front.mp4"));
    const std::string whole = MediaTest::ReadBytes(Path("front.mp4"));
    ASSERT_TRUE(MediaTest::WriteBytes(Path("cut.mp4"), whole.substr(0, whole.size() / 2)));
    const std::string out = Path("cut-out.mp4");
    const Outcome o = Run(Timeline({{"cut.mp4", 0, -1}}), out, Job{});
    EXPECT_EQ(o.state, 4);
    EXPECT_NE(o.error.find(Path("cut.mp4")), std::string::npos) << o.error;
    EXPECT_NE(o.error.find("failure:SourceCut;"), std::string::npos) << o.error;
    EXPECT_NE(access(out.c_str(), F_OK), 0);

    // Cut while the job reads it: the job, paused before the worker takes
    // it, opens its source whole and holds before it copies anything; it
    // finds the rest of its source gone when it goes on.
    ASSERT_TRUE(MediaTest::Run("cp '" + Path("h264.mp4") + "' '" + Path("shrinking.mp4") + "'"));
    const std::string shrunk = Path("shrinking-out.mkv");
    Job job;
    job.muxer = "matroska";
    const Outcome cut = Run(
        Timeline({{"shrinking.mp4", 0, -1}}), shrunk, job,
        [&](ConvertTaskInfo2* r, const std::atomic<bool>& workerEnded) {
            // Until the job has opened its source and written its length,
            // which it does just before its first step (or the worker has
            // ended): a state, not a time.
            while (r->GetDuration() <= 0 && !workerEnded)
                std::this_thread::yield();
            EXPECT_EQ(r->GetState(), Moorland::CONVERT_TASK_PAUSED);
            // (Resumed whatever the cut gave: a job left paused never ends.)
            EXPECT_EQ(truncate(Path("shrinking.mp4").c_str(), 60000), 0);
            r->SetState(Moorland::CONVERT_TASK_RUNNING);
        },
        [](ConvertTaskInfo2* r) { r->SetState(Moorland::CONVERT_TASK_PAUSED); });
    EXPECT_EQ(cut.state, 4);
    EXPECT_NE(cut.error.find(Path("shrinking.mp4")), std::string::npos) << cut.error;
    EXPECT_NE(access(shrunk.c_str(), F_OK), 0);
}

// A lossless job measures what it wrote against what its copy planned from
// its clips: whole files and cuts of H.264 and MPEG-4 Part 2 sources, exact
// and at key pictures, finish whole. A later clip's file put in place of a
// shorter one of the same shape while the job waits paused (a clip rendered
// again meanwhile) leaves the output without the pictures the job counted
// on: the job fails saying how much the output holds, and leaves no file,
// where it finished at 100 % with the clip's end missing.
TEST_F(LosslessJob, TheOutputHoldsWhatTheCopyPlannedOrTheJobFails)
{
    const std::string ff = s_folder->FFmpeg();
    const std::string src = "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=f=440:r=44100 ";
    const std::string part2 = "-c:v mpeg4 -vtag XVID -g 50 -bf 2 -q:v 4 -c:a mp3 -shortest ";
    ASSERT_TRUE(MediaTest::Run(ff + src + "-t 8 " + part2 + "part2.avi"));
    ASSERT_TRUE(MediaTest::Run(ff + src + "-t 4 " + part2 + "part2-short.avi"));
    ASSERT_TRUE(MediaTest::Run(ff + src +
                               "-t 4 -c:v libx264 -bf 2 -g 50 -keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p "
                               "-c:a aac -shortest h264-short.mp4"));

    struct Row
    {
        const char* what;
        std::vector<std::tuple<std::string, int, int>> clips;
        const char* muxer;
        const char* ext;
        bool exact;
        // The clip file put in place of the last clip's while the job is
        // paused ("" none), and the pictures the output holds when whole.
        const char* swapIn;
        size_t pictures;
    };
    const Row rows[] = {
        {"one whole H.264 clip", {{"h264.mp4", 0, -1}}, "mp4", ".mp4", false, "", 200},
        {"one whole H.264 clip, exact", {{"h264.mp4", 0, -1}}, "matroska", ".mkv", true, "", 200},
        {"H.264 cuts, exact", {{"h264.mp4", 1000, 3000}, {"h264.mp4", 4500, -1}}, "mp4", ".mp4", true, "", 50 + 88},
        {"H.264 cuts at key pictures", {{"h264.mp4", 0, 3000}, {"h264.mp4", 4000, -1}}, "mp4", ".mp4", false, "", 0},
        {"MPEG-4 Part 2 cuts, exact",
         {{"part2.avi", 1000, 3000}, {"part2.avi", 4500, -1}},
         "avi",
         ".avi",
         true,
         "",
         50 + 88},
        {"MPEG-4 Part 2 cuts at key pictures",
         {{"part2.avi", 0, 3000}, {"part2.avi", 4000, -1}},
         "avi",
         ".avi",
         false,
         "",
         0},
        {"H.264, a later clip's file swapped for a shorter one",
         {{"h264.mp4", 0, -1}, {"h264.mp4", 0, -1}, {"h264.mp4", 0, -1}, {"late.mp4", 0, -1}},
         "mp4",
         ".mp4",
         false,
         "h264-short.mp4",
         0},
        {"H.264 exact, a later clip's file swapped for a shorter one",
         {{"h264.mp4", 500, -1}, {"h264.mp4", 0, -1}, {"h264.mp4", 0, -1}, {"late.mp4", 0, -1}},
         "matroska",
         ".mkv",
         true,
         "h264-short.mp4",
         0},
        {"MPEG-4 Part 2, a later clip's file swapped for a shorter one",
         {{"part2.avi", 0, -1}, {"part2.avi", 0, -1}, {"part2.avi", 0, -1}, {"late.avi", 0, -1}},
         "avi",
         ".avi",
         false,
         "part2-short.avi",
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string swapped = std::get<0>(row.clips.back());
        const bool swap = *row.swapIn;
        if (swap) {
            const std::string whole = swapped.substr(swapped.size() - 3) == "avi" ? "part2.avi" : "h264.mp4";
            ASSERT_TRUE(MediaTest::Run("cp '" + Path(whole) + "' '" + Path(swapped) + "'"));
        }
        Job job;
        job.muxer = row.muxer;
        job.ext = row.ext;
        job.exact = row.exact;
        const std::string out = Path(std::string("planned-") + std::to_string(m_count) + row.ext);
        const Outcome o =
            Run(Timeline(row.clips), out, job, [&](ConvertTaskInfo2* r, const std::atomic<bool>& workerEnded) {
                if (!swap)
                    return;
                // Until the copy has begun, its plan made from every clip
                // (or the worker has ended): a state, not a time.
                while (r->GetPercent() <= 0 && !workerEnded)
                    std::this_thread::yield();
                r->SetState(Moorland::CONVERT_TASK_PAUSED);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                const std::string staged = Path(swapped + ".new");
                ASSERT_TRUE(MediaTest::Run("cp '" + Path(row.swapIn) + "' '" + staged + "'"));
                ASSERT_EQ(std::rename(staged.c_str(), Path(swapped).c_str()), 0);
                r->SetState(Moorland::CONVERT_TASK_RUNNING);
            });
        if (!swap) {
            ASSERT_EQ(o.state, 5) << o.error;
            EXPECT_EQ(o.percent, 100.0);
            if (row.pictures) {
                EXPECT_EQ(PictureHashes(out).size(), row.pictures);
            }
            continue;
        }
        EXPECT_EQ(o.state, 4) << "the output lacks the swapped clip's last 4 s";
        EXPECT_NE(o.error.find("failure:OutputShort;"), std::string::npos) << o.error;
        EXPECT_NE(o.error.find("stream=video;"), std::string::npos) << o.error;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << "no output is left";
    }
}

// One stray time in the middle of an FLV (a picture stamped 24.8 days), or
// a damaged run of an MP4's composition offsets (pictures shown 82 s late
// or early): every copy kind fails at the damage naming it, and leaves no
// file, where a lossless copy finished with a length of days. Damage in a
// file's structure is refused when the file is opened, before any kind has
// written or counted anything: transport streams joined with their times
// jumping forward or back (copies of 1006 s and 26 hours), an MP4 edit list
// that starts past the media or holds only an empty edit (copies of 14
// pictures, or none), an AVI index that lists the pictures reversed (126
// of 200 pictures copied). The same files undamaged copy whole.
TEST_F(LosslessJob, DamagedTimesFailEveryCopyKindNamingThem)
{
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-i h264.mp4 -c copy h264.flv"));
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-i h264.ts -c copy -output_ts_offset 1000 later.ts"));
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-i h264.mp4 -c:v mpeg4 -q:v 4 -g 25 -c:a copy h264.avi"));
    const std::string flv = MediaTest::ReadBytes(Path("h264.flv"));
    const std::string mp4 = MediaTest::ReadBytes(Path("h264.mp4"));
    const std::string ts = MediaTest::ReadBytes(Path("h264.ts"));
    const std::string later = MediaTest::ReadBytes(Path("later.ts"));
    const std::string avi = MediaTest::ReadBytes(Path("h264.avi"));
    struct Damage
    {
        const char* name;
        std::string bytes;
        bool made;
        bool atOpen = false; // refused before the job starts
        bool whole = false;  // no damage: copied whole
    };
    std::vector<Damage> damages;
    {
        Damage d{"stray.flv", flv, false};
        d.made = DamagedTimes::StrayFlvTime(d.bytes, 100, 0x7FFFFFFFu);
        damages.push_back(d);
    }
    for (const uint32_t offset : {0x00100000u, 0xFFF00000u}) {
        Damage d{offset == 0x00100000u ? "late-offsets.mp4" : "early-offsets.mp4", mp4, false};
        d.made = DamagedTimes::DamagedCompositionOffset(d.bytes, 10, offset);
        damages.push_back(d);
    }
    damages.push_back({"joined-forward.ts", ts + later, true, true});
    damages.push_back({"joined-back.ts", later + ts, true, true});
    for (const int32_t start : {20 * 12800, -1}) {
        Damage d{start < 0 ? "empty-edit.mp4" : "edit-past-media.mp4", mp4, false, true};
        d.made = DamagedTimes::EditListStart(d.bytes, 0, start);
        damages.push_back(d);
    }
    {
        Damage d{"reversed-index.avi", avi, false, true};
        d.made = DamagedTimes::ReversedAviIndex(d.bytes);
        damages.push_back(d);
    }
    damages.push_back({"later-whole.ts", later, true, false, true});
    damages.push_back({"whole.avi", avi, true, false, true});
    damages.push_back({"whole.mp4", mp4, true, false, true});
    struct Kind
    {
        const char* name;
        Job job;
    };
    std::vector<Kind> kinds(5);
    kinds[0].name = "lossless at key pictures into MKV";
    kinds[0].job.muxer = "matroska";
    kinds[1].name = "lossless at key pictures into MP4";
    kinds[1].job.muxer = "mp4";
    kinds[2].name = "lossless, cut exactly, into MKV";
    kinds[2].job.muxer = "matroska";
    kinds[2].job.exact = true;
    kinds[3].name = "remux into MKV";
    kinds[3].job.muxer = "matroska";
    kinds[3].job.kind = CopyKind::Remux;
    kinds[4].name = "multi-stream into MKV";
    kinds[4].job.muxer = "matroska";
    kinds[4].job.kind = CopyKind::MultiStream;
    for (const Damage& d : damages) {
        ASSERT_TRUE(d.made) << d.name << ": the damage could not be made";
        const std::string source = Path(d.name);
        ASSERT_TRUE(MediaTest::WriteBytes(source, d.bytes));
        for (size_t i = 0; i < kinds.size(); ++i) {
            const Kind& k = kinds[i];
            SCOPED_TRACE(std::string(d.name) + ", " + k.name);
            const std::string out = Path("damaged-out-" + std::to_string(i) + "-" + d.name +
                                         (k.job.muxer == std::string("mp4") ? ".mp4" : ".mkv"));
            // A timeline for the lossless kinds, the file itself for the others.
            const std::string address = k.job.kind == CopyKind::Lossless ? Timeline({{d.name, 0, -1}}) : source;
            const Outcome o = Run(address, out, k.job);
            if (d.whole) {
                // As long as the ffmpeg program's copy of it.
                ASSERT_EQ(o.state, 5) << o.error;
                const std::string copy = out + "-ffmpeg" + (k.job.muxer == std::string("mp4") ? ".mp4" : ".mkv");
                ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-i '" + source + "' -map 0:v -map 0:a -c copy '" +
                                           copy + "'"));
                const double seconds = std::atof(Probe(out, "-show_entries format=duration").c_str());
                EXPECT_NEAR(seconds, std::atof(Probe(copy, "-show_entries format=duration").c_str()), 0.15);
                EXPECT_EQ(Probe(out, "-count_packets -select_streams v:0 -show_entries stream=nb_read_packets"),
                          Probe(copy, "-count_packets -select_streams v:0 -show_entries stream=nb_read_packets"));
                std::remove(out.c_str());
                std::remove(copy.c_str());
                continue;
            }
            EXPECT_EQ(o.state, 4) << o.error;
            EXPECT_NE(o.error.find("failure:SourceTimesDamaged;"), std::string::npos) << o.error;
            EXPECT_NE(o.error.find("file=" + source + ";"), std::string::npos) << o.error;
            EXPECT_NE(access(out.c_str(), F_OK), 0);
            if (d.atOpen) {
                EXPECT_EQ(o.percent, 0.0) << "the damage was found only after the job had run";
            }
        }
        std::remove(source.c_str());
    }
    for (const char* made : {"h264.flv", "later.ts", "h264.avi"})
        std::remove(Path(made).c_str());
}

// The engine gives a lossless job a timeline whose clips carry their own
// trims, and no range in the record. A record that asks for a range of the
// timeline as well is refused with its reason and nothing is written, where
// the whole timeline was written and the job said to be done.
TEST_F(LosslessJob, ARangeOfTheWholeTimelineIsRefused)
{
    for (const char* source : {"h264.mp4", "h264.ts"}) {
        for (bool exact : {true, false}) {
            SCOPED_TRACE(std::string(source) + (exact ? ", cut exactly" : ", cut at key pictures"));
            Job job;
            job.exact = exact;
            job.trimStartMs = 2000;
            job.trimLengthMs = 3000;
            const std::string out =
                Path(std::string("ranged-") + source + (exact ? "-exact" : "-key") + std::string(".mkv"));
            job.muxer = "matroska";
            const Outcome o = Run(Timeline({{source, 0, -1}}), out, job);
            EXPECT_EQ(o.state, 4);
            EXPECT_NE(o.error.find("failure:TimelineNotCopied;"), std::string::npos) << o.error;
            EXPECT_NE(o.error.find("why=TaskTrim; from=2.00; length=3.00"), std::string::npos) << o.error;
            EXPECT_NE(access(out.c_str(), F_OK), 0);
        }
    }
}

// A lossless job pauses, resumes and is cancelled through its record as
// any job is: paused, its figures stand still; cancelled, it leaves nothing.
TEST_F(LosslessJob, PauseResumeAndCancelWorkThroughTheRecord)
{
    using namespace std::chrono;
    auto waitRunning = [](ConvertTaskInfo2* r, const std::atomic<bool>& workerEnded) {
        // Until the worker has taken the job (or ended): a state, not a time.
        while (r->GetState() == 0 && !workerEnded)
            std::this_thread::yield();
    };
    // Long enough that the job is still running when the record is changed.
    const std::vector<std::tuple<std::string, int, int>> clips(12, std::make_tuple("h264.mp4", 0, -1));
    double pausedAt = -1, later = -1;
    const std::string paused = Path("paused.mkv");
    Job job;
    job.muxer = "matroska";
    Outcome o = Run(Timeline(clips), paused, job, [&](ConvertTaskInfo2* r, const std::atomic<bool>& workerEnded) {
        waitRunning(r, workerEnded);
        r->SetState(Moorland::CONVERT_TASK_PAUSED);
        std::this_thread::sleep_for(milliseconds(300));
        pausedAt = r->GetPercent();
        std::this_thread::sleep_for(milliseconds(500));
        later = r->GetPercent();
        r->SetState(Moorland::CONVERT_TASK_RUNNING);
    });
    EXPECT_EQ(o.state, 5) << o.error;
    EXPECT_LT(pausedAt, 100.0);
    EXPECT_EQ(pausedAt, later) << "a paused job writes nothing";
    EXPECT_EQ(o.percent, 100.0);
    EXPECT_EQ(PictureHashes(paused).size(), 12 * 200u);

    const std::string cancelled = Path("cancelled.mkv");
    o = Run(Timeline(clips), cancelled, job, [&](ConvertTaskInfo2* r, const std::atomic<bool>& workerEnded) {
        waitRunning(r, workerEnded);
        r->SetState(Moorland::CONVERT_TASK_CANCEL);
    });
    EXPECT_EQ(o.state, Moorland::CONVERT_TASK_CANCEL);
    EXPECT_NE(access(cancelled.c_str(), F_OK), 0);
}

// A clip whose edit list hides its first pictures keeps them hidden.
TEST_F(LosslessJob, WhatAnEditListHidesStaysHidden)
{
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-ss 0.6 -i h264.mp4 -c copy -t 3 hidden.mp4"));
    const std::vector<std::string> shown = PictureHashes(Path("hidden.mp4"));
    for (bool exact : {false, true}) {
        Job job;
        job.exact = exact;
        const std::string out = Path(exact ? "hidden-exact.mp4" : "hidden-gop.mp4");
        const Outcome ran = Run(Timeline({{"hidden.mp4", 0, -1}}), out, job);
        ASSERT_EQ(ran.state, 5) << ran.error;
        const std::vector<std::string> got = PictureHashes(out);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), shown.back());
        EXPECT_LE(got.size(), shown.size());
        if (exact) {
            EXPECT_EQ(got.size(), shown.size());
        }
    }
}

// One packet's times as ffprobe lists them: NaN where the container stores none.
struct PacketTimes
{
    double pts = NAN;
    double dts = NAN;
    bool key = false;
};

// Every stream's time base and packets of a file, from one ffprobe run (a
// stream copy is compared with each output made of its source).
MediaTest::ProbedFile Packets(const std::string& path)
{
    return MediaTest::ProbeFileOnce(path, "time_base", "packet=stream_index,pts_time,dts_time,flags");
}

// The first picture ("v:0"), sound ("a:0") or subtitle ("s:0") stream's
// index in the file, -1 when it has none.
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

// One tick of a stream's time base in seconds.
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
    if (slash == std::string::npos)
        return 0.001;
    return std::atof(tb.substr(0, slash).c_str()) / std::atof(tb.substr(slash + 1).c_str());
}

// Packets `got` against `want`, each counted from its first packet's time,
// within `tick`; the first difference, or "".
std::string CompareTimes(const std::vector<PacketTimes>& got, const std::vector<PacketTimes>& want, double tick)
{
    if (got.size() != want.size())
        return std::to_string(got.size()) + " packets, the stream copy has " + std::to_string(want.size());
    if (got.empty())
        return "";
    const double g0 = std::isnan(got[0].pts) ? got[0].dts : got[0].pts;
    const double w0 = std::isnan(want[0].pts) ? want[0].dts : want[0].pts;
    auto differ = [&](double g, double w) {
        if (std::isnan(g) || std::isnan(w))
            return std::isnan(g) != std::isnan(w);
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

// The packets of the groups from key picture `from` to key picture `to`
// (counted from 0; -1 the end), in the order written.
std::vector<PacketTimes> Groups(const std::vector<PacketTimes>& all, int from, int to)
{
    std::vector<PacketTimes> range;
    int key = -1;
    for (const PacketTimes& t : all) {
        if (t.key)
            ++key;
        if (key >= from && (to < 0 || key < to))
            range.push_back(t);
    }
    return range;
}

// Whether GStreamer plays `path` to its end.
bool GStreamerPlays(const std::string& path)
{
    return MediaTest::GstPlays(path);
}

// What a player finds decoding the output: the ffmpeg program warns of no
// time, its pictures' times increase, and GStreamer plays it to the end.
std::string DecodeProblem(const std::string& path, bool gstreamer = true)
{
    const std::string warnings =
        Capture("ffmpeg -nostdin -v warning -i '" + path + "' -map 0:v:0 -f null - 2>&1 >/dev/null");
    if (warnings.find("dts") != std::string::npos || warnings.find("timestamp") != std::string::npos)
        return "the ffmpeg program warns: " + warnings;
    std::istringstream times(Capture("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of "
                                     "csv=p=0 '" +
                                     path + "' 2>/dev/null"));
    std::string line;
    double last = -1e9;
    int n = 0;
    while (std::getline(times, line)) {
        if (line.empty() || line == "N/A")
            continue;
        const double t = std::atof(line.c_str());
        if (t <= last)
            return "picture " + std::to_string(n) + " at " + line + " s is not after " + std::to_string(last);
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

// The times of the pictures the ffmpeg program decodes from `path`, in ms
// from the first, in the order decoded.
std::vector<long> DecodedTimes(const std::string& path)
{
    std::istringstream times(Capture("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of "
                                     "csv=p=0 '" +
                                     path + "' 2>/dev/null"));
    std::vector<long> list;
    double first = NAN;
    for (std::string line; std::getline(times, line);) {
        if (line.empty() || line == "N/A")
            continue;
        const double t = std::atof(line.c_str());
        if (std::isnan(first))
            first = t;
        list.push_back(std::lround((t - first) * 1000));
    }
    return list;
}

// The pictures a file decodes to, and their times.
struct DecodedPictures
{
    std::vector<long> times;
    std::vector<std::string> hashes;
};

DecodedPictures DecodePictures(const std::string& path)
{
    return {DecodedTimes(path), PictureHashes(path, "-vsync passthrough")};
}

// Where `out` decodes otherwise than `copy`, the ffmpeg program's copy of
// the same source decoded: its pictures and their times, and whether
// GStreamer plays it; "" where it does not.
std::string DecodedLike(const std::string& out, const DecodedPictures& copy, bool gstreamer)
{
    const std::vector<long> got = DecodedTimes(out);
    const std::vector<long>& want = copy.times;
    if (got.empty())
        return "no picture decoded";
    if (got != want)
        return std::to_string(got.size()) + " pictures decoded, the stream copy's " + std::to_string(want.size()) +
               (got.size() == want.size() ? " at other times" : "");
    if (PictureHashes(out, "-vsync passthrough") != copy.hashes)
        return "the pictures differ from the stream copy's";
    std::string why;
    return !gstreamer || MediaTest::GstPlays(out, &why) ? "" : "GStreamer can't play it: " + why;
}

// The same against the file `copy`.
std::string DecodedLike(const std::string& out, const std::string& copy, bool gstreamer)
{
    return DecodedLike(out, DecodePictures(copy), gstreamer);
}

// How far into a group of a key picture every 2 s a range starts (cuts 4
// and 5 of the packet times table), in ms; 0 for the other cuts.
int InGroupMs(int cut)
{
    return cut == 4 ? 1000 : cut == 5 ? 40 : 0;
}

// A record's range from the key picture `from` of a source, `intoMs` into its
// group, to the key picture `to`; the range counts from the movie's start,
// which may lie before its pictures'. None (0 s) when the source has too few
// key pictures.
struct KeyRange
{
    int32_t startMs = 0, lengthMs = -1;
    double keyFrom = 0; // the key picture `from`, from the movie's start
    double seconds = 0; // from the key picture `from` to the range's end
};

KeyRange RecordRange(const std::string& source, int from, int to, int intoMs)
{
    // A source's start, read once a run: the sources stay as they were made.
    static std::map<std::string, double> starts;
    const double start = WorkerTest::ReadOnce(starts, source, [](const std::string& path) {
        return std::atof(Probe(path, "-show_entries format=start_time").c_str());
    });
    std::vector<double> keys;
    for (const PacketTimes& t : PacketList(source, "v:0"))
        if (t.key)
            keys.push_back(t.pts - start);
    KeyRange range;
    if (keys.size() <= static_cast<size_t>(to))
        return range;
    range.startMs = static_cast<int32_t>(std::ceil(keys[from] * 1000)) + intoMs;
    range.lengthMs = static_cast<int32_t>(std::floor(keys[to] * 1000)) - range.startMs;
    range.keyFrom = keys[from];
    range.seconds = keys[to] - keys[from];
    return range;
}

// The packets of `stream` of the ffmpeg program's stream copy of `source`
// from the key picture at `keyFrom` s on, written to `path`.
std::vector<PacketTimes> CopyFromKey(const std::string& source, double keyFrom, const std::string& muxer,
                                     const std::string& path, const std::string& stream)
{
    std::ostringstream seek;
    seek << std::fixed << std::setprecision(3) << keyFrom + 0.001;
    EXPECT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -ss " + seek.str() + " -i '" + source +
                               "' -map 0:v:0 -map 0:a:0? -c copy -f " + muxer + " '" + path + "'"));
    std::vector<PacketTimes> list = PacketList(path, stream);
    if (muxer == "matroska") {
        for (PacketTimes& t : list)
            t.dts = NAN;
    }
    return list;
}

// A copy from a key picture before a range's start: its sound starts with
// its first picture (a sound packet over that picture's start kept whole) and
// ends with the range, `rangeSeconds` after that picture; "" when it does.
std::string SoundWithPictures(const std::string& path, double rangeSeconds)
{
    double pictures = INFINITY;
    for (const PacketTimes& t : PacketList(path, "v:0"))
        if (!std::isnan(t.pts))
            pictures = std::min(pictures, t.pts);
    std::istringstream in(Capture("ffprobe -v error -select_streams a:0 -show_entries packet=pts_time,duration_time "
                                  "-of csv=p=0 '" +
                                  path + "' 2>/dev/null"));
    double first = NAN, end = NAN, frame = 0;
    std::string line;
    while (std::getline(in, line)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos || line.compare(0, 3, "N/A") == 0)
            continue;
        const double at = std::atof(line.c_str()), duration = std::atof(line.c_str() + comma + 1);
        if (std::isnan(first)) {
            first = at;
            frame = duration;
        }
        end = std::isnan(end) ? at + duration : std::max(end, at + duration);
    }
    std::ostringstream text;
    if (std::isnan(first) || std::isinf(pictures))
        text << "no sound or no pictures";
    else if (first > pictures + 0.002 || first + frame < pictures - 0.002)
        text << "the sound starts at " << first - pictures << " s from the first picture";
    else if (std::fabs(end - pictures - rangeSeconds) > 2 * frame + 0.002)
        text << "the sound ends at " << end - pictures << " s from the first picture, the range at " << rangeSeconds;
    return text.str();
}

// What a player shows of a copy whose lead-in before the in-point an edit
// list hides (MP4, MOV): its first picture and its sound from the in-point
// (within a picture, and within a sound frame), the sound to the range's
// end, `rangeSeconds` after the in-point; "" when it does. The packets'
// own times there are the demuxer's guesses for what it hides.
std::string ShownFromInPoint(const std::string& path, double rangeSeconds)
{
    // The decoded frames' times (and the sound's sample counts) as the
    // ffmpeg program's showinfo filters print them.
    auto frames = [&path](const std::string& selection) {
        return Capture("ffmpeg -nostdin -i '" + path + "' " + selection +
                       " -f null - 2>&1 >/dev/null | grep -o 'pts_time:[^ ]*\\|rate:[0-9]*\\|nb_samples:[0-9]*'");
    };
    double picture = NAN, sound = NAN, soundEnd = NAN, at = NAN;
    int rate = 0;
    std::istringstream pictures(frames("-map 0:v:0 -vf showinfo"));
    for (std::string line; std::getline(pictures, line);) {
        if (line.rfind("pts_time:", 0) == 0) {
            picture = std::atof(line.c_str() + 9);
            break;
        }
    }
    std::istringstream sounds(frames("-map 0:a:0 -af ashowinfo"));
    for (std::string line; std::getline(sounds, line);) {
        if (line.rfind("pts_time:", 0) == 0) {
            at = std::atof(line.c_str() + 9);
            sound = std::isnan(sound) ? at : std::min(sound, at);
        } else if (line.rfind("rate:", 0) == 0) {
            rate = std::atoi(line.c_str() + 5);
        } else if (line.rfind("nb_samples:", 0) == 0 && rate > 0 && !std::isnan(at)) {
            const double end = at + std::atof(line.c_str() + 11) / rate;
            soundEnd = std::isnan(soundEnd) ? end : std::max(soundEnd, end);
        }
    }
    std::ostringstream text;
    if (std::isnan(picture) || std::isnan(sound) || std::isnan(soundEnd))
        text << "no sound or no pictures shown";
    else if (std::fabs(picture) > 0.04 + 0.002)
        text << "the first picture is shown at " << picture << " s";
    else if (sound < -0.002 || sound > 1024.0 / std::max(rate, 1) + 0.002)
        text << "the sound is heard from " << sound << " s";
    else if (std::fabs(soundEnd - rangeSeconds) > 2 * 1024.0 / std::max(rate, 1) + 0.002)
        text << "the sound ends at " << soundEnd << " s, the range at " << rangeSeconds;
    return text.str();
}

// A source of the packet times table: how the test makes it (in the test
// folder, "" for one the suite made) and its key pictures every second.
struct TimesSource
{
    const char* label;
    const char* name;
    const char* make;
    int keysPerSecond;
    // A raw stream, which holds no times: copied whole only, and checked by
    // RawStreamTimes.
    bool untimed = false;
    // What edits the made file in the test folder, null none.
    bool (*edit)(const std::string& dir) = nullptr;
    // The ffmpeg program's options for reading the source of its stream
    // copy: where the source leaves pictures without a showing time, the
    // copy asks for them.
    const char* copyInput = "";
};

// VLC's recording of a broadcast: its first two pictures share a showing
// time and the second is decoded before the first.
bool MakeRecorderTs(const std::string& dir)
{
    return MediaTest::RecorderTimes(dir + "/recorder-made.ts", dir + "/recorder.ts");
}

// The copy `out` of a raw stream `source` with B-pictures, which holds no
// times at all: its pictures keep their decoding order, one picture apart,
// as the ffmpeg program's stream copy `copy` into MP4 has them ("" where the
// ffmpeg program writes none: it can't place such pictures in Matroska or
// TS), and are shown where their order in the stream puts them: one picture
// apart, none before it is decoded, every picture once, in the source's
// order. (The ffmpeg program's copy shows each picture when it is decoded.)
// Gives the first difference, or "".
std::string RawStreamTimes(const std::string& out, const std::string& copy, const std::string& source)
{
    const std::vector<PacketTimes> got = PacketList(out, "v:0");
    const double tick = Tick(out, "v:0");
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
    std::sort(shown.begin(), shown.end());
    const double frame = (shown.back() - shown.front()) / static_cast<double>(shown.size() - 1);
    for (size_t i = 0; i < shown.size(); ++i) {
        if (std::fabs(shown[i] - shown[0] - static_cast<double>(i) * frame) > tick + 1e-6)
            return "picture " + std::to_string(i) + " in the order shown is at " + std::to_string(shown[i] - shown[0]) +
                   " s";
    }
    if (!copy.empty()) {
        std::vector<PacketTimes> decoding = got, want = PacketList(copy, "v:0");
        for (PacketTimes& t : decoding)
            t.pts = t.dts;
        for (PacketTimes& t : want)
            t.pts = t.dts;
        const std::string diff = CompareTimes(decoding, want, std::max(tick, Tick(copy, "v:0")));
        if (!diff.empty())
            return "decoding times: " + diff;
    }
    if (PictureHashes(out, "-vsync passthrough") != PictureHashes(source, "-vsync passthrough"))
        return "the pictures differ from the source's";
    // Shown in order: the decoded pictures' times increase.
    return DecodeProblem(out, false);
}

const TimesSource kTimesSources[] = {
    // ffmpeg's Matroska: B-pictures, 5.1 Opus.
    {"FFmpegMkv", "ffb.mkv",
     "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=30 -f lavfi -i sine=r=48000 -t 5 "
     "-c:v libx264 -bf 2 -g 30 -keyint_min 30 -sc_threshold 0 -pix_fmt yuv420p -c:a libopus -ac 6 -shortest ffb.mkv",
     1},
    // A live Matroska stream: no length, no index.
    {"StreamedMkv", "streamed.mkv",
     "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=r=44100 -t 5 "
     "-c:v libx264 -bf 3 -g 25 -keyint_min 25 -sc_threshold 0 -pix_fmt yuv420p -c:a aac -shortest -f matroska - "
     "> streamed.mkv",
     1},
    {"GStreamerMkv", "gst.mkv",
     "gst-launch-1.0 -q videotestsrc num-buffers=125 ! video/x-raw,width=320,height=240,framerate=25/1 ! "
     "x264enc bframes=2 key-int-max=25 b-adapt=false ! h264parse ! matroskamux ! filesink location=gst.mkv",
     1},
    {"MkvmergeMkv", "mkvmerge.mkv",
     "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 5 -pix_fmt yuv420p -f yuv4mpegpipe "
     "x264.y4m && x264 --quiet --bframes 2 --b-adapt 0 --keyint 25 --min-keyint 25 --no-scenecut -o x264.264 "
     "x264.y4m && mkvmerge -q -o mkvmerge.mkv --default-duration 0:25fps x264.264",
     1},
    {"X265Mkv", "hevc.mkv",
     "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 5 -pix_fmt yuv420p -f yuv4mpegpipe "
     "x265.y4m && x265 --log-level error --y4m --input x265.y4m --bframes 3 --keyint 25 --min-keyint 25 "
     "--no-scenecut --no-open-gop -o x265.hevc && mkvmerge -q -o hevc.mkv --default-duration 0:25fps x265.hevc",
     1},
    // B-pictures behind an edit list, AAC with its priming frame.
    {"EditListMp4", "h264.mp4", "", 0},
    {"TransportStream", "h264.ts", "", 0},
    {"RecorderTs", "recorder.ts",
     "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=r=48000 -t 5 "
     "-c:v libx264 -bf 2 -g 25 -keyint_min 25 -sc_threshold 0 -pix_fmt yuv420p -c:a aac -shortest recorder-made.ts",
     1, false, MakeRecorderTs},
    {"M2ts", "h264.m2ts", "ffmpeg -nostdin -v error -y -i h264.mp4 -c copy -f mpegts -mpegts_m2ts_mode 1 h264.m2ts", 0},
    // AVI files from mencoder, MPEG-4 pictures and MP3 sound, whose stream
    // header starts the pictures (or the sound) late: its -audio-delay. The
    // pictures start a whole second late, so that their key pictures stay
    // on whole seconds.
    {"MencoderLatePicturesAvi", "late_pictures_mencoder.avi",
     "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=r=48000 -t 5 "
     "-c:v mpeg4 -q:v 4 -g 25 -c:a libmp3lame -b:a 128k -shortest -avoid_negative_ts disabled mencoder-pictures.avi && "
     "mencoder -really-quiet "
     "-ovc copy -oac copy -audio-delay -1 -o late_pictures_mencoder.avi mencoder-pictures.avi",
     1},
    {"MencoderLateSoundAvi", "late_sound_mencoder.avi",
     "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=r=48000 -t 5 "
     "-c:v mpeg4 -q:v 4 -g 25 -c:a libmp3lame -b:a 128k -shortest -avoid_negative_ts disabled mencoder-sound.avi && "
     "mencoder -really-quiet "
     "-ovc copy -oac copy -audio-delay 0.504 -o late_sound_mencoder.avi mencoder-sound.avi",
     1},
    // A raw HEVC stream from x265 with open groups and B-pictures.
    {"RawHevc", "x265.265",
     "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 5 -pix_fmt yuv420p -f yuv4mpegpipe "
     "x265r.y4m && x265 --log-level error --no-progress --y4m --input x265r.y4m --bframes 3 --keyint 25 --min-keyint "
     "25 "
     "--no-scenecut -o x265.265",
     1, true},
    // A DVD's VOB from mplex: MPEG-2 pictures with B-pictures, AC-3 sound,
    // DVD navigation packets first; the reference pictures carry no showing
    // time, and the sound is stored a third of a second ahead of the
    // pictures shown with it.
    {"MplexVob", "mplex.vob",
     "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -t 5 -c:v mpeg2video -g 25 -bf 2 "
     "-force_key_frames 'expr:gte(t,n_forced)' -pix_fmt yuv420p -f mpeg2video dvd.m2v && ffmpeg -nostdin -v error -y "
     "-f lavfi -i sine=r=48000 -t 5 -c:a ac3 "
     "-f ac3 dvd.ac3 && mplex -v 0 -f 8 -o mplex.vob dvd.m2v dvd.ac3",
     1, false, nullptr, "-fflags +genpts"},
};

class LosslessTimes : public LosslessJob, public ::testing::WithParamInterface<TimesSource>
{
};

// Every copied packet keeps the times the ffmpeg program's stream copy into
// the same container writes, counted from each stream's first packet:
// Matroska sources (which store no decoding time) with B-pictures from
// ffmpeg, a live stream, GStreamer, mkvmerge and x265, MP4 with an edit list
// and AAC priming, TS, M2TS and a recorder's TS whose first times repeat and
// run back; copied by a lossless job (whole into MP4,
// MKV, MOV and M2TS in both modes, and cut at key pictures in both modes),
// by a remux job and by a multi-stream copy (whole into each container, and
// trimmed from the second to the fourth second, and from inside a group: from
// the key picture before the range's start, as the ffmpeg program's copy
// from that key picture, with the sound starting there too, even where the
// seek goes back to the file's start). A raw HEVC stream, which holds no
// times, is copied whole by each kind into each container (RawStreamTimes).
// Each output decodes with its pictures' times increasing.
TEST_P(LosslessTimes, CopiedPacketsKeepTheTimesAStreamCopyWrites)
{
    const TimesSource& src = GetParam();
    if (*src.make) {
        ASSERT_TRUE(MediaTest::Run("cd '" + s_folder->Dir() + "' && " + src.make));
    }
    if (src.edit) {
        ASSERT_TRUE(src.edit(s_folder->Dir()));
    }
    // Key pictures every second, or every two (the suite's own sources):
    // the range from 2 s to 4 s is whole groups either way.
    const int from = src.keysPerSecond == 1 ? 2 : 1, to = src.keysPerSecond == 1 ? 4 : 2;
    struct Container
    {
        const char* muxer;
        const char* ext;
    };
    const Container containers[] = {{"mp4", "mp4"}, {"matroska", "mkv"}, {"mov", "mov"}, {"mpegts", "m2ts"}};
    const CopyKind kinds[] = {CopyKind::Lossless, CopyKind::Remux, CopyKind::MultiStream};
    const char* const kindNames[] = {"lossless", "remux", "multi"};
    const size_t si = static_cast<size_t>(&src - kTimesSources);
    // The source's streams a multi-stream job names.
    const std::string audioIndex = Probe(Path(src.name), "-select_streams a:0 -show_entries stream=index");
    const std::string videoIndex = Probe(Path(src.name), "-select_streams v:0 -show_entries stream=index");
    // How late the source's pictures start on the movie's clock.
    const double late = MediaTest::PicturesLateMs(Path(src.name));
    // The ffmpeg program's stream copy into each container, made once for
    // every copy kind, and the streams it holds.
    bool copiedInto[std::size(containers)] = {};
    std::vector<std::string> streamsOf[std::size(containers)];
    for (size_t ci = 0; ci < std::size(containers); ++ci) {
        const Container& c = containers[ci];
        const std::string copy = Path("ffcopy-" + std::string(src.name) + "-" + c.ext + "." + c.ext);
        copiedInto[ci] =
            MediaTest::Run("ffmpeg -nostdin -v error -y " + std::string(src.copyInput) + " -i '" + Path(src.name) +
                           "' -map 0:v:0 -map 0:a:0? -c copy -f " + c.muxer + " '" + copy + "' 2>/dev/null");
        if (copiedInto[ci] || src.untimed)
            streamsOf[ci] = Probe(copy, "-select_streams a:0 -show_entries stream=index").empty()
                                ? std::vector<std::string>{"v:0"}
                                : std::vector<std::string>{"v:0", "a:0"};
    }
    // Each copy decoded once, for the outputs decoded against it.
    std::map<std::string, DecodedPictures> decodedCopies;
    int failures = 0;
    for (size_t ki = 0; ki < std::size(kinds); ++ki) {
        for (size_t ci = 0; ci < std::size(containers); ++ci) {
            const Container& c = containers[ci];
            const std::string base = std::string(src.name) + "-" + c.ext;
            const std::string copy = Path("ffcopy-" + base + "." + c.ext);
            const bool copied = copiedInto[ci];
            if (!copied && !src.untimed)
                continue; // the container can't hold the source's sound
            const std::vector<std::string>& streams = streamsOf[ci];
            for (int cut = 0; cut < 6; ++cut) {
                // Whole into every container; a lossless job whole from the
                // next key picture, and cut from the second to the fourth
                // second in both modes (the others trimmed so once), into one
                // container each, a different one per source and kind.
                // A transport stream's clock starts late and its streams
                // apart: its multi-stream copy is trimmed into each container.
                // The suite's own sources, with a key picture every 2 s, are
                // also trimmed by a remux and a multi-stream copy from inside
                // a group (cuts 4 and 5): 1 s and one picture after its key
                // picture.
                const bool lossless = kinds[ki] == CopyKind::Lossless;
                const std::string name = src.name;
                const bool transport =
                    name.size() > 3 && (name.rfind(".ts") == name.size() - 3 || name.rfind(".m2ts") == name.size() - 5);
                const bool everyContainer = transport && kinds[ki] == CopyKind::MultiStream;
                const bool inGroup = cut >= 4;
                if ((cut == 1 && (ci != si % 4 || !lossless)) ||
                    (cut >= 2 && !inGroup && ci != (si + 1 + ki) % 4 && !everyContainer) || (cut == 3 && !lossless))
                    continue;
                if ((inGroup && (lossless || src.keysPerSecond != 0 || ci != (si + ki + cut) % 4)) ||
                    (src.untimed && cut >= 2))
                    continue;
                const bool whole = cut < 2;
                Job job;
                job.muxer = c.muxer;
                job.exact = cut % 2 == 0;
                job.kind = kinds[ki];
                job.videoIndex = std::atoi(videoIndex.c_str());
                job.audioIndex = audioIndex.empty() ? -1 : std::atoi(audioIndex.c_str());
                const std::string out =
                    Path("times-" + base + "-" + kindNames[ki] + "-" + std::to_string(cut) + "." + c.ext);
                SCOPED_TRACE(out);
                std::string input = Path(src.name);
                KeyRange range;
                if (lossless) {
                    // From the picture at 2 s to the one at 4 s as a paused
                    // player shows them on the movie's clock, where the
                    // pictures may start after the sound.
                    input = Timeline({{src.name, whole ? 0 : MediaTest::InPictureMs(2000, late),
                                       whole ? -1 : MediaTest::InPictureMs(4000, late)}});
                } else if (!whole) {
                    range = RecordRange(Path(src.name), from, to, InGroupMs(cut));
                    ASSERT_GT(range.seconds, 0.0);
                    job.trimStartMs = range.startMs;
                    job.trimLengthMs = range.lengthMs;
                }
                const Outcome o = Run(input, out, job);
                EXPECT_EQ(o.state, 5) << o.error;
                if (o.state != 5) {
                    ++failures;
                    continue;
                }
                if (src.untimed) {
                    const std::string raw = RawStreamTimes(out, copied ? copy : "", Path(src.name));
                    EXPECT_EQ(raw, "");
                    failures += !raw.empty();
                }
                for (const std::string& stream : streams) {
                    if (src.untimed)
                        break;
                    if (!whole && stream != "v:0")
                        continue; // the sound at a cut keeps its frame over the cut whole
                    SCOPED_TRACE(stream);
                    // The source's own times are no finer than its time base;
                    // sound keeps whole frames however coarse the source's
                    // clock (Matroska's milliseconds), as the stream copy
                    // writes them into a finer one. (A transport stream's
                    // reader times the frames of one PES packet itself.)
                    const double tick =
                        stream == "a:0" && std::string(c.muxer) != "mpegts"
                            ? std::max(Tick(out, stream), Tick(copy, stream))
                            : std::max({Tick(out, stream), Tick(copy, stream), Tick(Path(src.name), stream)});
                    std::vector<PacketTimes> want = PacketList(copy, stream);
                    std::vector<PacketTimes> got = PacketList(out, stream);
                    if (std::string(c.muxer) == "matroska") {
                        // Matroska stores no decoding time: what a reader guesses is no one's.
                        for (PacketTimes& t : want)
                            t.dts = NAN;
                        for (PacketTimes& t : got)
                            t.dts = NAN;
                    }
                    if (inGroup) {
                        // The ffmpeg program's copy from the key picture
                        // before the range's start: its groups up to `to`.
                        const std::string fromKey = Path("ffss-" + base + "-" + std::to_string(cut) + "." + c.ext);
                        want =
                            Groups(CopyFromKey(Path(src.name), range.keyFrom, c.muxer, fromKey, stream), 0, to - from);
                    } else if (!whole) {
                        want = Groups(want, from, to);
                    }
                    const std::string diff = CompareTimes(got, want, tick);
                    EXPECT_EQ(diff, "");
                    failures += !diff.empty();
                }
                if (inGroup && streams.size() > 1) {
                    // MP4 and MOV hide the lead-in from the key picture, in
                    // a remux and a multi-stream copy alike: a player starts
                    // both streams at the in-point.
                    const bool hidden = kinds[ki] != CopyKind::Lossless &&
                                        (std::string(c.muxer) == "mp4" || std::string(c.muxer) == "mov");
                    const std::string sound =
                        hidden ? ShownFromInPoint(out, range.lengthMs / 1000.0) : SoundWithPictures(out, range.seconds);
                    EXPECT_EQ(sound, "");
                    failures += !sound.empty();
                }
                // GStreamer plays one output of each source and kind. A
                // source whose first pictures share a time decodes whole as
                // the ffmpeg program's copy of it does, and plays.
                // (Where GStreamer can't play even the ffmpeg program's copy,
                // as MPEG-4 pictures in a transport stream, it isn't asked.)
                const bool gstreamer = cut == 0 && ci == (si + ki) % 4 && GStreamerPlays(copy);
                if (src.edit && whole && !decodedCopies.count(copy))
                    decodedCopies[copy] = DecodePictures(copy);
                const std::string problem = src.edit && whole ? DecodedLike(out, decodedCopies[copy], gstreamer)
                                                              : DecodeProblem(out, gstreamer);
                EXPECT_EQ(problem, "");
                failures += !problem.empty();
                if (failures > 12)
                    FAIL() << "too many differences to go on";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, LosslessTimes, ::testing::ValuesIn(kTimesSources),
                         [](const ::testing::TestParamInfo<TimesSource>& info) { return info.param.label; });

// An exact cut of open groups from x264 (every group after the first starts
// at an I picture with a recovery point) decodes its seam from the key
// picture before the in-point; the pictures shown before that key picture,
// which the cut leaves out, refer to pictures before it. The job's log says
// nothing of them.
TEST_F(LosslessJob, AnOpenGroupsExactCutLogsNothingOfThePicturesItLeavesOut)
{
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() +
                               "-f lavfi -i testsrc2=size=320x240:rate=25 -t 4 -pix_fmt yuv420p -f yuv4mpegpipe - | "
                               "x264 --quiet --open-gop --keyint 25 --bframes 2 --demuxer y4m -o '" +
                               Path("open-x264.264") + "' - 2>/dev/null && cd '" + s_folder->Dir() +
                               "' && mkvmerge -q -o open-x264.mkv --default-duration 0:25fps open-x264.264"));
    auto logged = [this] {
        std::ifstream in(Path("worker.log"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const bool exact : {true, false}) {
        SCOPED_TRACE(exact ? "exact" : "at key pictures");
        Job job;
        job.exact = exact;
        job.muxer = "matroska";
        const std::string out = Path(std::string("open-x264-") + (exact ? "exact" : "keys") + ".mkv");
        ASSERT_EQ(Run(Timeline({{"open-x264.mkv", 1300, 3500}}), out, job).state, 5);
        // Each job writes its log anew.
        const std::string said = logged();
        EXPECT_NE(said.find(out), std::string::npos) << said;
        EXPECT_EQ(said.find("FFmpeg"), std::string::npos) << said;
        EXPECT_EQ(DecodeProblem(out), "");
    }
}

// One picture of a cut range stamped 20 s on, shown and decoded, as a
// damaged broadcast has one (in decoding order between the last key picture
// before the out-point and it). A transport stream states no length to tell
// the damage by: it is cut, exactly and at key pictures, to the pictures its
// undamaged twin's cut holds, at their times, where it ended at the stray
// picture and was said to be done. An FLV's header states its length: the
// copy fails at the damage naming the file and leaves nothing.
TEST_F(LosslessJob, OneStrayTimeInACutRangeNeitherEndsItEarlyNorPassesUnnamed)
{
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-i h264.mp4 -c copy stray-twin.flv"));
    ASSERT_TRUE(MediaTest::Run("cd '" + s_folder->Dir() +
                               "' && gst-launch-1.0 -q videotestsrc num-buffers=200 pattern=ball ! "
                               "video/x-raw,format=I420,width=320,height=240,framerate=25/1 ! x264enc key-int-max=50 "
                               "bframes=2 speed-preset=ultrafast ! h264parse ! mpegtsmux ! "
                               "filesink location=stray-twin-gst.ts > /dev/null"));
    struct Case
    {
        const char* twin;
        const char* damaged;
        bool fails;
    };
    const Case cases[] = {
        {"h264.ts", "stray.ts", false},
        {"stray-twin-gst.ts", "stray-gst.ts", false},
        {"stray-twin.flv", "stray.flv", true},
    };
    for (const Case& c : cases) {
        std::string bytes = MediaTest::ReadBytes(Path(c.twin));
        const bool flv = std::string(c.twin).find(".flv") != std::string::npos;
        ASSERT_TRUE(flv ? DamagedTimes::StrayFlvTime(bytes, 156, 156 * 40 + 20000)
                        : DamagedTimes::StrayTsTime(bytes, 156, 20, true))
            << c.damaged;
        ASSERT_TRUE(MediaTest::WriteBytes(Path(c.damaged), bytes));
        // Pictures 37 to 162 as a paused player shows them on the movie's clock.
        const double late = MediaTest::PicturesLateMs(Path(c.twin));
        const int inMs = MediaTest::InPictureMs(37 * 40, late), outMs = MediaTest::InPictureMs(163 * 40, late);
        for (const bool exact : {true, false}) {
            SCOPED_TRACE(std::string(c.damaged) + (exact ? ", cut exactly" : ", cut at key pictures"));
            Job job;
            job.muxer = "matroska";
            job.exact = exact;
            const std::string tag = exact ? "-exact.mkv" : "-key.mkv";
            const std::string twinOut = Path(std::string(c.twin) + tag), out = Path(std::string(c.damaged) + tag);
            const Outcome twin = Run(Timeline({{c.twin, inMs, outMs}}), twinOut, job);
            ASSERT_EQ(twin.state, 5) << twin.error;
            if (exact) {
                EXPECT_EQ(DecodedTimes(twinOut).size(), 126u) << "the undamaged twin's pictures 37 to 162";
            }
            const Outcome o = Run(Timeline({{c.damaged, inMs, outMs}}), out, job);
            if (c.fails) {
                EXPECT_EQ(o.state, 4) << o.error;
                EXPECT_NE(o.error.find("failure:SourceTimesDamaged;"), std::string::npos) << o.error;
                EXPECT_NE(o.error.find("file=" + Path(c.damaged) + ";"), std::string::npos) << o.error;
                EXPECT_NE(access(out.c_str(), F_OK), 0);
            } else {
                ASSERT_EQ(o.state, 5) << o.error;
                EXPECT_EQ(DecodedLike(out, twinOut, true), "");
            }
            std::remove(out.c_str());
            std::remove(twinOut.c_str());
        }
        std::remove(Path(c.damaged).c_str());
    }
    std::remove(Path("stray-twin.flv").c_str());
    std::remove(Path("stray-twin-gst.ts").c_str());
}

// Remux jobs of awkward shapes, each against the ffmpeg program's stream
// copy of the same range into the same container: a raw HEVC stream (no
// times, no length) is copied whole, its pictures shown in order; a range whose in-point lies inside a
// group starts at the key picture before it and ends where the range ends
// on the source's clock; a range before a clip's late pictures holds the
// pictures it has.
TEST_F(LosslessJob, RemuxOfRawStreamsAndRangesTakesWhatTheRangeHolds)
{
    const std::string ff = s_folder->FFmpeg();
    ASSERT_TRUE(MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25 -t 4 -c:v libx265 -x265-params "
                                    "log-level=error:keyint=25:min-keyint=25:scenecut=0:bframes=2 -f hevc raw.hevc"));
    // Pictures from 0.6 s, the sound from 0 s.
    ASSERT_TRUE(MediaTest::Run(ff + "-itsoffset 0.6 -f lavfi -i testsrc2=size=320x240:rate=25:duration=4.4 -f lavfi "
                                    "-i sine=r=44100:duration=5 -c:v libx264 -bf 2 -g 25 -pix_fmt yuv420p -c:a aac "
                                    "late.mkv"));
    struct Case
    {
        const char* source;
        const char* muxer;
        const char* ext;
        int32_t startMs, lengthMs;
    };
    const Case cases[] = {
        {"raw.hevc", "mp4", "mp4", 0, -1},
        // h264.mp4 has key pictures every 2 s: the one at 0 s leads in.
        {"h264.mp4", "matroska", "mkv", 1000, 2000},
        {"h264.mp4", "mp4", "mp4", 1000, 2000},
        {"late.mkv", "mp4", "mp4", 0, 3000},
    };
    for (const Case& c : cases) {
        const std::string out = Path(std::string("remux-") + c.source + "-" + std::to_string(c.startMs) + "." + c.ext);
        SCOPED_TRACE(out);
        Job job;
        job.muxer = c.muxer;
        job.kind = CopyKind::Remux;
        job.trimStartMs = c.startMs;
        job.trimLengthMs = c.lengthMs;
        const Outcome o = Run(Path(c.source), out, job);
        EXPECT_EQ(o.state, 5) << o.error;
        if (o.state != 5)
            continue;
        std::ostringstream range;
        if (c.lengthMs != -1)
            range << "-ss " << c.startMs / 1000.0 << " -to " << (c.startMs + c.lengthMs) / 1000.0 << " ";
        const std::string copy = Path(std::string("ffcopy-remux-") + c.source + "." + c.ext);
        ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y " + range.str() + "-i '" + Path(c.source) +
                                   "' -map 0:v:0 -c copy -f " + c.muxer + " '" + copy + "'"));
        // A raw stream states no time to show its pictures by: its copy
        // decodes as the ffmpeg program's, and shows its pictures in order.
        if (std::string(c.source) == "raw.hevc") {
            EXPECT_EQ(RawStreamTimes(out, copy, Path(c.source)), "");
            EXPECT_EQ(PictureHashes(out, "-vsync passthrough").size(), 100u);
            continue;
        }
        std::vector<PacketTimes> want = PacketList(copy, "v:0");
        std::vector<PacketTimes> got = PacketList(out, "v:0");
        if (std::string(c.muxer) == "matroska") {
            for (PacketTimes& t : want)
                t.dts = NAN;
            for (PacketTimes& t : got)
                t.dts = NAN;
        }
        EXPECT_EQ(CompareTimes(got, want, std::max(Tick(out, "v:0"), Tick(copy, "v:0"))), "");
        EXPECT_EQ(DecodeProblem(out, false), "");
    }
}

// Subtitle cues seconds apart keep their own times, whole and cut: a cue
// far after the one before is no stray time. A cue on screen at the
// in-point starts with the clip and keeps its end; the pictures and the
// sound start at 0 all the same.
TEST_F(LosslessJob, SubtitleCuesKeepTheirTimes)
{
    {
        std::ofstream srt(Path("cues.srt"));
        srt << "1\n00:00:01,000 --> 00:00:02,500\nFirst\n\n2\n00:00:06,000 --> 00:00:08,000\nSecond\n";
    }
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-i h264.mkv -i cues.srt -map 0 -map 1 -c copy cued.mkv"));
    // The source's key pictures: a clip starts at the first one in its range.
    std::vector<double> keys;
    const std::vector<PacketTimes> sourcePictures = PacketList(Path("cued.mkv"), "v:0");
    for (const PacketTimes& t : sourcePictures)
        if (t.key)
            keys.push_back(t.pts);
    ASSERT_GE(keys.size(), 3u);
    const double origin = std::atof(Probe(Path("cued.mkv"), "-show_entries format=start_time").c_str());
    struct Case
    {
        int startMs, endMs;
        std::vector<double> cues; // in the source
    };
    // The first cue (1.0-2.5 s) is on screen at 1.5 s, and at 2 s, the key
    // picture a cut at the next key picture starts at.
    const Case cases[] = {{0, -1, {1.0, 6.0}}, {0, 7000, {1.0, 6.0}}, {4000, -1, {6.0}}, {1500, -1, {1.0, 6.0}}};
    for (const Case& c : cases) {
        for (bool exact : {false, true}) {
            SCOPED_TRACE(std::to_string(c.startMs) + "-" + std::to_string(c.endMs) + (exact ? " exact" : ""));
            Job job;
            job.muxer = "matroska";
            job.exact = exact;
            const std::string out = Path("cued-out.mkv");
            ASSERT_EQ(Run(Timeline({{"cued.mkv", c.startMs, c.endMs}}), out, job).state, 5);
            const std::vector<PacketTimes> pictures = PacketList(out, "v:0");
            ASSERT_FALSE(pictures.empty());
            // An exact cut starts at the picture a paused player shows at
            // its in-point (the last one that starts by it on the movie's
            // clock, in whole milliseconds; the first one when none does),
            // else at the first key picture from that one.
            double shown = -INFINITY, earliest = INFINITY;
            for (const PacketTimes& t : sourcePictures) {
                earliest = std::min(earliest, t.pts);
                if (std::lround((t.pts - origin) * 1000) <= c.startMs)
                    shown = std::max(shown, t.pts);
            }
            if (shown == -INFINITY)
                shown = earliest;
            double first = INFINITY;
            for (const PacketTimes& t : sourcePictures)
                if ((exact || t.key) && t.pts >= shown)
                    first = std::min(first, t.pts);
            std::vector<long> got, want;
            for (const PacketTimes& t : PacketList(out, "s:0"))
                got.push_back(std::lround((t.pts - pictures[0].pts) * 1000));
            for (double cue : c.cues)
                want.push_back(std::lround((std::max(cue, first) - first) * 1000));
            EXPECT_EQ(got, want);
            // A cue on screen at the in-point keeps its end; the pictures
            // and the sound start at 0 whatever cue is on screen there.
            if (c.startMs == 1500) {
                const std::string cue = Probe(out, "-select_streams s:0 -show_entries packet=duration_time "
                                                   "-read_intervals %+#1");
                EXPECT_EQ(std::lround(std::atof(cue.c_str()) * 1000), std::lround((2.5 - first) * 1000));
                EXPECT_EQ(Probe(out, "-select_streams v:0 -show_entries stream=start_time"), "0.000000\n");
                EXPECT_LT(std::atof(Probe(out, "-select_streams a:0 -show_entries stream=start_time").c_str()), 0.03);
            }
        }
    }
}

// Opus keeps its pre-skip: a remux and a multi-stream copy into Matroska
// and MP4 start the sound where the ffmpeg program's stream copy does,
// before the pictures, and the pictures where it does; their VP9 reads as
// the copy's.
TEST_F(LosslessJob, OpusKeepsItsPreSkip)
{
    for (const char* muxer : {"matroska", "mp4"}) {
        const std::string copy = Path(std::string("ffcopy-opus.") + muxer);
        ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -i '" + Path("vp9.webm") + "' -c copy -f " + muxer +
                                   " '" + copy + "'"));
        const std::string sound = Probe(copy, "-select_streams a:0 -show_entries stream=start_time");
        const std::string pictures = Probe(copy, "-select_streams v:0 -show_entries stream=start_time");
        ASSERT_LT(std::atof(sound.c_str()), std::atof(pictures.c_str()));
        for (CopyKind kind : {CopyKind::Remux, CopyKind::MultiStream}) {
            const std::string out =
                Path(std::string("opus-") + (kind == CopyKind::Remux ? "remux." : "multi.") + muxer);
            SCOPED_TRACE(out);
            Job job;
            job.muxer = muxer;
            job.kind = kind;
            const Outcome o = Run(Path("vp9.webm"), out, job);
            ASSERT_EQ(o.state, 5) << o.error;
            EXPECT_EQ(Probe(out, "-select_streams a:0 -show_entries stream=start_time"), sound);
            EXPECT_EQ(Probe(out, "-select_streams v:0 -show_entries stream=start_time"), pictures);
            // The stream's description (MP4's vpcC) reads as the copy's.
            const std::string described = "-select_streams v:0 -show_entries stream=codec_name,profile,pix_fmt";
            EXPECT_EQ(Capture("ffprobe -v error " + described + " -of csv=p=0 '" + out + "' 2>&1"),
                      Capture("ffprobe -v error " + described + " -of csv=p=0 '" + copy + "' 2>&1"));
        }
    }
}

// A multi-stream copy keeps each stream's language and its default and
// forced flags as the ffmpeg program's stream copy into the same container
// does; a language the profile names for a stream comes first.
TEST_F(LosslessJob, MultiStreamKeepsLanguagesAndFlags)
{
    struct Row
    {
        const char* marks; // the ffmpeg program's options that mark the source's streams
        const char* muxer;
        const char* language; // the profile's for the sound
    };
    const Row rows[] = {
        {"-metadata:s:v:0 language=eng -metadata:s:a:0 language=ger -disposition:a:0 default+forced", "matroska", ""},
        {"-metadata:s:v:0 language=eng -metadata:s:a:0 language=ger -disposition:a:0 default+forced", "mp4", ""},
        {"-metadata:s:v:0 language=jpn -metadata:s:a:0 language=fre -disposition:v:0 0 -disposition:a:0 0", "matroska",
         ""},
        {"-metadata:s:a:0 language=ger -disposition:a:0 default", "matroska", "spa"},
        {"-metadata:s:a:0 language=ger -disposition:a:0 default", "mp4", "spa"},
    };
    const std::string facts = "-show_entries stream=index:stream_tags=language:stream_disposition=default,forced";
    int n = 0;
    for (const Row& row : rows) {
        const std::string name = "facts-" + std::to_string(n++);
        SCOPED_TRACE(std::string(row.marks) + " into " + row.muxer + (*row.language ? " as " : "") + row.language);
        const std::string source = Path(name + ".mkv");
        ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -i '" + Path("h264.mp4") + "' -t 2 -c copy " +
                                   row.marks + " '" + source + "'"));
        const std::string copy = Path(name + "-ffcopy." + row.muxer);
        ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -i '" + source + "' -c copy " +
                                   (*row.language ? std::string("-metadata:s:a:0 language=") + row.language : "") +
                                   " -f " + row.muxer + " '" + copy + "'"));
        Job job;
        job.muxer = row.muxer;
        job.kind = CopyKind::MultiStream;
        job.audioLanguage = row.language;
        const std::string out = Path(name + "-multi." + row.muxer);
        const Outcome o = Run(source, out, job);
        ASSERT_EQ(o.state, 5) << o.error;
        EXPECT_EQ(Probe(out, facts), Probe(copy, facts));
    }
}

// The fonts attached to a Matroska file for its styled subtitles (an
// mkvmerge file) go along into a Matroska output of every copy kind, with
// their file name, mime type and bytes, as the ffmpeg program's stream copy
// keeps them; MP4 holds none and the copy is made without them.
TEST_F(LosslessJob, AttachedFontsGoAlongWhereTheContainerHoldsThem)
{
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    if (!MediaTest::Run("command -v mkvmerge >/dev/null 2>&1") || access(font.c_str(), R_OK) != 0)
        GTEST_SKIP() << "mkvmerge or the DejaVu fonts are not installed";
    std::ofstream(Path("styled.ass"))
        << "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n[V4+ Styles]\n"
           "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
           "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
           "MarginL, MarginR, MarginV, Encoding\nStyle: Mono,DejaVu Sans Mono,20,&H00FFFFFF,&H000000FF,&H00000000,"
           "&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, "
           "MarginL, MarginR, MarginV, Effect, Text\nDialogue: 0,0:00:00.50,0:00:02.00,Mono,,0,0,0,,One\n"
           "Dialogue: 0,0:00:03.00,0:00:04.00,Mono,,0,0,0,,Two\n";
    const std::string source = Path("styled.mkv");
    ASSERT_TRUE(MediaTest::Run("mkvmerge -q -o '" + source + "' '" + Path("h264.mp4") + "' '" + Path("styled.ass") +
                               "' --attachment-mime-type font/ttf --attach-file '" + font + "' >/dev/null"));
    const std::string copy = Path("styled-ffcopy.mkv");
    ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -i '" + source + "' -map 0 -c copy '" + copy + "'"));
    const std::string attached = "-select_streams t -show_entries stream=codec_type:stream_tags=filename,mimetype";
    const std::string expected = Probe(copy, attached);
    ASSERT_EQ(expected, "attachment\nDejaVuSansMono.ttf\nfont/ttf\n");
    struct Row
    {
        CopyKind kind;
        const char* muxer;
        bool keeps;
    };
    const Row rows[] = {
        {CopyKind::Lossless, "matroska", true},    {CopyKind::Remux, "matroska", true},
        {CopyKind::MultiStream, "matroska", true}, {CopyKind::Lossless, "mp4", false},
        {CopyKind::Remux, "mp4", false},           {CopyKind::MultiStream, "mp4", false},
    };
    int n = 0;
    for (const Row& row : rows) {
        const std::string out = Path("styled-" + std::to_string(n++) + "." + row.muxer);
        SCOPED_TRACE(out);
        Job job;
        job.muxer = row.muxer;
        job.kind = row.kind;
        const Outcome o = Run(source, out, job);
        ASSERT_EQ(o.state, 5) << o.error;
        EXPECT_EQ(Probe(out, attached), row.keeps ? expected : "");
        EXPECT_EQ(Probe(out, "-select_streams v:0 -count_packets -show_entries stream=nb_read_packets"),
                  Probe(copy, "-select_streams v:0 -count_packets -show_entries stream=nb_read_packets"));
        if (!row.keeps)
            continue;
        // The font's bytes, as the file holds them.
        const std::string dumped = Path("dumped.ttf");
        MediaTest::Run("rm -f '" + dumped + "'");
        MediaTest::Run("ffmpeg -nostdin -v quiet -dump_attachment:t:0 '" + dumped + "' -i '" + out + "' 2>/dev/null");
        EXPECT_TRUE(MediaTest::ReadBytes(dumped) == MediaTest::ReadBytes(font));
    }
}

} // namespace

namespace {

// What a player reads of each stream of a file besides its packets: kind,
// codec, stated size, sample-entry tag, language, title, default and forced
// flags, turn and (when asked) timecode, one line a stream in the file's
// order.
std::vector<std::string> StreamFacts(const std::string& path, bool timecode)
{
    std::vector<std::string> streams;
    std::istringstream lines(
        Capture(std::string("ffprobe -v error -show_entries stream=index,codec_type,") +
                "codec_name,width,height,codec_tag_string:stream_tags=language,title" + (timecode ? ",timecode" : "") +
                ":stream_disposition=default,forced:stream_side_data=rotation -of compact '" + path + "' 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("stream|", 0) == 0)
            streams.push_back(line);
    }
    return streams;
}

// Each stream's packets: their bytes, and their shown and decoding times
// in ms (INT64_MIN where a packet has none).
struct StreamPacketList
{
    std::string hash;
    std::vector<std::pair<int64_t, int64_t>> times;
};

// Asks for all streams at once: the ffmpeg tools take longer to start than
// to read these clips. A stream the hash of all of them leaves out (one the
// ffmpeg program can't copy beside the others) is hashed alone.
std::vector<StreamPacketList> StreamPackets(const std::string& path, size_t streams)
{
    std::vector<StreamPacketList> listed(streams);
    std::vector<bool> hashed(streams, false);
    // "<index>,<type>,MD5=<hash>" a stream.
    std::istringstream hashes(
        Capture("ffmpeg -nostdin -v error -i '" + path + "' -map 0 -c copy -f streamhash -hash md5 - 2>/dev/null"));
    for (std::string line; std::getline(hashes, line);) {
        const size_t comma = line.find(',');
        const size_t index = static_cast<size_t>(std::atol(line.c_str()));
        if (comma == std::string::npos || comma == 0 || index >= streams)
            continue;
        listed[index].hash = "0" + line.substr(comma) + "\n";
        hashed[index] = true;
    }
    for (size_t i = 0; i < streams; ++i) {
        if (!hashed[i])
            listed[i].hash = Capture("ffmpeg -nostdin -v error -i '" + path + "' -map 0:" + std::to_string(i) +
                                     " -c copy -f streamhash -hash md5 - 2>/dev/null");
    }
    std::istringstream lines(Capture(
        "ffprobe -v error -show_entries packet=stream_index,pts_time,dts_time -of csv=p=0 '" + path + "' 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string index, pts, dts;
        std::getline(fields, index, ',');
        std::getline(fields, pts, ',');
        std::getline(fields, dts, ',');
        auto ms = [](const std::string& t) {
            return t.empty() || t == "N/A" ? INT64_MIN
                                           : static_cast<int64_t>(std::llround(std::atof(t.c_str()) * 1000));
        };
        const size_t i = static_cast<size_t>(std::atol(index.c_str()));
        if (!index.empty() && i < streams)
            listed[i].times.emplace_back(ms(pts), ms(dts));
    }
    return listed;
}

// Where two files' streams' packets differ: bytes, count, or a time by more
// than the 1 ms the containers' clocks round to; "" when they don't.
std::string PacketDifference(const std::vector<StreamPacketList>& got, const std::vector<StreamPacketList>& want)
{
    for (size_t s = 0; s < want.size(); ++s) {
        const std::string stream = "stream " + std::to_string(s) + ": ";
        if (s >= got.size())
            return stream + "missing";
        if (got[s].hash != want[s].hash)
            return stream + "bytes " + got[s].hash + " where the copy's are " + want[s].hash;
        if (got[s].times.size() != want[s].times.size())
            return stream + std::to_string(got[s].times.size()) + " packets where the copy has " +
                   std::to_string(want[s].times.size());
        auto apart = [](int64_t a, int64_t b) {
            return (a == INT64_MIN) != (b == INT64_MIN) || (a != INT64_MIN && std::llabs(a - b) > 1);
        };
        for (size_t p = 0; p < want[s].times.size(); ++p) {
            const auto& g = got[s].times[p];
            const auto& w = want[s].times[p];
            if (apart(g.first, w.first) || apart(g.second, w.second))
                return stream + "packet " + std::to_string(p) + " at " + std::to_string(g.first) + "/" +
                       std::to_string(g.second) + " ms where the copy's is at " + std::to_string(w.first) + "/" +
                       std::to_string(w.second);
        }
    }
    return "";
}

} // namespace

// Every copy kind keeps what a player reads of each stream it copies as the
// ffmpeg program's stream copy into the same container keeps it (language,
// title, flags, the sample entry's form, a phone's turn), keeps a camera's
// data tracks where the container holds them, and the row of a lossless or
// a remux task names what its output leaves out before the job starts: the
// container's limits, and the tracks beyond the one picture and one sound
// track a remux copies.
TEST_F(LosslessJob, CopiesKeepEachStreamsFactsAndNameWhatTheyLeaveOut)
{
    const std::string ff = s_folder->FFmpeg();
    // A phone's HEVC clip in QuickTime: "hvc1", a quarter turn, a timecode
    // track and a camera's telemetry track.
    ASSERT_TRUE(MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                                    "sine=duration=2 -c:v libx265 -x265-params log-level=error:keyint=25 -tag:v hvc1 "
                                    "-pix_fmt yuv420p -c:a aac -timecode 01:00:00:00 facts-phone-0.mov"));
    ASSERT_TRUE(MediaTest::Run("head -c 3000 /dev/urandom > '" + Path("facts-telemetry.bin") + "'"));
    ASSERT_TRUE(MediaTest::Run(ff + "-i facts-phone-0.mov -f data -i facts-telemetry.bin -map 0 -map 1 -c copy "
                                    "-tag:d:1 gpmd facts-phone.mov"));
    ASSERT_TRUE(MediaTest::TurnMp4(Path("facts-phone.mov"), 90));
    // A recorder's Matroska: three sound tracks with languages, titles and
    // one default, a default subtitle track of lines and a forced styled one.
    ASSERT_TRUE(MediaTest::Run(
        "printf '1\\n00:00:00,100 --> 00:00:00,900\\nOne\\n\\n2\\n00:00:01,000 --> 00:00:01,500\\nTwo\\n' > '" +
        Path("facts-lines.srt") + "'"));
    ASSERT_TRUE(MediaTest::Run(ff + "-i facts-lines.srt facts-lines.ass"));
    ASSERT_TRUE(MediaTest::Run(
        ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=f=440:duration=2 "
             "-f lavfi -i sine=f=660:duration=2 -f lavfi -i sine=f=880:duration=2 -i facts-lines.srt "
             "-i facts-lines.ass -map 0 -map 1 -map 2 -map 3 -map 4 -map 5 -c:v libx264 -preset ultrafast -g 25 "
             "-pix_fmt yuv420p -c:a aac -c:s:0 srt -c:s:1 ass "
             "-metadata:s:a:0 language=eng -metadata:s:a:0 title=Desktop "
             "-metadata:s:a:1 language=deu -metadata:s:a:1 title=Commentary "
             "-metadata:s:a:2 language=jpn -metadata:s:a:2 title=Music "
             "-metadata:s:s:0 language=eng -metadata:s:s:0 title=Lines "
             "-metadata:s:s:1 language=fra -metadata:s:s:1 title=Styled "
             "-disposition:a:0 default -disposition:a:1 0 -disposition:a:2 0 -disposition:s:0 default "
             "-disposition:s:1 forced facts-recorder.mkv"));
    // A camera's MP4 with a timecode track.
    ASSERT_TRUE(MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                                    "sine=duration=2 -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac "
                                    "-timecode 10:00:00:00 facts-camera.mp4"));
    // A QuickTime movie whose three chapters are a text track, with a
    // timecode track and English sound.
    ASSERT_TRUE(MediaTest::Run("printf ';FFMETADATA1\\n[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=0\\nEND=700\\ntitle=One\\n"
                               "[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=700\\nEND=1400\\ntitle=Two\\n[CHAPTER]\\n"
                               "TIMEBASE=1/1000\\nSTART=1400\\nEND=2000\\ntitle=Three\\n' > '" +
                               Path("facts-chapters.txt") + "'"));
    ASSERT_TRUE(MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                                    "sine=duration=2 -i facts-chapters.txt -map 0 -map 1 -map_chapters 2 -c:v libx264 "
                                    "-preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -metadata:s:a:0 language=eng "
                                    "-timecode 01:00:00:00 facts-chapters.mov"));
    // Matroska whose sound repeats a time (a join's seam, 1138 and 1138 ms)
    // and runs on from there; and MP4 of the same packets at 44.1 kHz.
    ASSERT_TRUE(MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -f lavfi -i "
                                    "sine=duration=4 -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac "
                                    "facts-plain.mp4"));
    ASSERT_TRUE(MediaTest::Run(ff + "-i facts-plain.mp4 -c copy -bsf:a \"setts=ts=if(gte(N\\,50)\\,TS-23\\,TS)\" "
                                    "facts-repeat.mkv"));
    ASSERT_EQ(Capture("ffprobe -v error -select_streams a -show_entries packet=pts -of csv=p=0 '" +
                      Path("facts-repeat.mkv") + "' | sed -n 50,51p"),
              "1138\n1138\n");

    struct Row
    {
        const char* source;
        CopyKind kind;
        const char* muxer;
        const char* ext;
        // What the copy keeps, as the ffmpeg program's -map arguments.
        const char* kept;
        // The multi-stream job's further sound and subtitle streams.
        std::vector<int> moreAudio;
        std::vector<int> subtitles;
        // The job refuses the output with this kind of failure ("" none).
        const char* refusal;
        // A lossless or a remux task's row names these, one a line.
        const char* named;
        // The lossless copy's clips: the file split into this many parts
        // of a second, named once in the row all the same.
        int parts = 1;
    };
    // What a remux of the recorder's Matroska leaves out, whatever the container.
    const char* const recorderLeftOut = "The remux leaves out the sound track AAC (German)\n"
                                        "The remux leaves out the sound track AAC (Japanese)\n"
                                        "The remux leaves out the SRT (English) subtitles\n"
                                        "The remux leaves out the ASS (French) subtitles";
    const Row rows[] = {
        {"facts-phone.mov",
         CopyKind::Remux,
         "mp4",
         ".mp4",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "The remux leaves out the data track timecode\n"
         "The remux leaves out the data track gpmd"},
        {"facts-phone.mov",
         CopyKind::Remux,
         "mov",
         ".mov",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "The remux leaves out the data track timecode\n"
         "The remux leaves out the data track gpmd"},
        {"facts-phone.mov",
         CopyKind::Remux,
         "matroska",
         ".mkv",
         "",
         {},
         {},
         QuentaBased::FailureKindName(FailureKind::TurnNotHeld),
         ""},
        {"facts-phone.mov", CopyKind::MultiStream, "mp4", ".mp4", "-map 0:v -map 0:a", {}, {}, "", ""},
        {"facts-phone.mov", CopyKind::MultiStream, "mov", ".mov", "-map 0:v -map 0:a", {}, {}, "", ""},
        {"facts-phone.mov",
         CopyKind::MultiStream,
         "matroska",
         ".mkv",
         "",
         {},
         {},
         QuentaBased::FailureKindName(FailureKind::TurnNotHeld),
         ""},
        {"facts-phone.mov", CopyKind::Lossless, "mp4", ".mp4", "-map 0:v -map 0:a -map 0:d:1", {}, {}, "", ""},
        {"facts-phone.mov", CopyKind::Lossless, "mov", ".mov", "-map 0:v -map 0:a -map 0:d:1", {}, {}, "", ""},
        {"facts-phone.mov",
         CopyKind::Lossless,
         "matroska",
         ".mkv",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "MKV keeps the clip's turn only as a \"rotate\" tag, which other players don't read\n"
         "MKV can't hold the data track timecode: it is left out\n"
         "MKV can't hold the data track gpmd: it is left out"},
        {"facts-recorder.mkv", CopyKind::Remux, "mp4", ".mp4", "-map 0:v -map 0:a:0", {}, {}, "", recorderLeftOut},
        {"facts-recorder.mkv", CopyKind::Remux, "mov", ".mov", "-map 0:v -map 0:a:0", {}, {}, "", recorderLeftOut},
        {"facts-recorder.mkv", CopyKind::Remux, "matroska", ".mkv", "-map 0:v -map 0:a:0", {}, {}, "", recorderLeftOut},
        {"facts-recorder.mkv", CopyKind::MultiStream, "mp4", ".mp4", "-map 0:v -map 0:a", {2, 3}, {}, "", ""},
        {"facts-recorder.mkv", CopyKind::MultiStream, "matroska", ".mkv", "-map 0", {2, 3}, {4, 5}, "", ""},
        {"facts-recorder.mkv",
         CopyKind::Lossless,
         "mp4",
         ".mp4",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "MP4 can't hold the SRT (English) subtitles: they are left out\n"
         "MP4 can't hold the ASS (French) subtitles: they are left out"},
        {"facts-recorder.mkv", CopyKind::Lossless, "matroska", ".mkv", "-map 0", {}, {}, "", ""},
        {"facts-camera.mp4",
         CopyKind::Remux,
         "mov",
         ".mov",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "The remux leaves out the data track timecode"},
        {"facts-camera.mp4", CopyKind::MultiStream, "mov", ".mov", "-map 0:v -map 0:a", {}, {}, "", ""},
        {"facts-camera.mp4", CopyKind::Lossless, "mov", ".mov", "-map 0:v -map 0:a", {}, {}, "", ""},
        {"facts-camera.mp4",
         CopyKind::Lossless,
         "matroska",
         ".mkv",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "MKV can't hold the data track timecode: it is left out"},
        // A chapter track is the chapters: kept with them, or named as them.
        {"facts-chapters.mov", CopyKind::Lossless, "mov", ".mov", "-map 0:v -map 0:a", {}, {}, "", ""},
        {"facts-chapters.mov", CopyKind::Lossless, "mp4", ".mp4", "-map 0:v -map 0:a", {}, {}, "", ""},
        {"facts-chapters.mov",
         CopyKind::Lossless,
         "matroska",
         ".mkv",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "MKV can't hold the data track timecode: it is left out"},
        {"facts-chapters.mov",
         CopyKind::Remux,
         "mov",
         ".mov",
         "-map 0:v -map 0:a -map_chapters -1",
         {},
         {},
         "",
         "The remux leaves out the data track timecode\n"
         "The remux leaves out the chapters"},
        {"facts-chapters.mov",
         CopyKind::Lossless,
         "matroska",
         ".mkv",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "MKV can't hold the data track timecode: it is left out",
         2},
        {"facts-phone.mov",
         CopyKind::Lossless,
         "matroska",
         ".mkv",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "MKV keeps the clip's turn only as a \"rotate\" tag, which other players don't read\n"
         "MKV can't hold the data track timecode: it is left out\n"
         "MKV can't hold the data track gpmd: it is left out",
         2},
        // Sound times that repeat stay as the source has them.
        {"facts-repeat.mkv", CopyKind::Lossless, "matroska", ".mkv", "-map 0", {}, {}, "", ""},
        {"facts-repeat.mkv", CopyKind::Remux, "matroska", ".mkv", "-map 0", {}, {}, "", ""},
        {"facts-repeat.mkv", CopyKind::MultiStream, "matroska", ".mkv", "-map 0", {}, {}, "", ""},
    };
    struct Release
    {
        void operator()(Moorland::IAVManager* p) const { p->Release(); }
    };
    const std::unique_ptr<Moorland::IAVManager, Release> manager(CreateAVManager("/tmp/", nullptr));
    ASSERT_NE(manager, nullptr);
    // The ffmpeg program's stream copies, each made and read once for the
    // rows that ask for the same one: its facts and its streams' packets.
    struct Reference
    {
        std::vector<std::string> facts;
        std::vector<StreamPacketList> packets;
    };
    std::map<std::string, Reference> references;
    int n = 0;
    for (const Row& row : rows) {
        const std::string out = Path("facts-out-" + std::to_string(n++) + row.ext);
        SCOPED_TRACE(std::string(row.source) + " into " + row.muxer + " by " +
                     (row.kind == CopyKind::Remux         ? "the remux"
                      : row.kind == CopyKind::MultiStream ? "the multi-stream copy"
                                                          : "the lossless copy") +
                     " (" + out + ")");
        Job job;
        job.muxer = row.muxer;
        job.ext = row.ext;
        job.kind = row.kind;
        job.moreAudio = row.moreAudio;
        job.subtitles = row.subtitles;
        std::string source = Path(row.source);
        if (row.kind == CopyKind::Lossless && row.parts > 1) {
            std::vector<std::tuple<std::string, int, int>> parts;
            for (int p = 0; p < row.parts; ++p)
                parts.emplace_back(row.source, p * 1000, p + 1 == row.parts ? -1 : (p + 1) * 1000);
            source = Timeline(parts);
        } else if (row.kind == CopyKind::Lossless) {
            source = Timeline({{row.source, 0, -1}});
        }
        if (row.kind != CopyKind::MultiStream) {
            // What the task's row says before its job starts, or why it
            // refuses to start it.
            IProfile* profile = CreateProfile();
            profile->GetFileProfile()->SetMuxerName(row.muxer);
            profile->GetFileProfile()->SetFileExt(row.ext);
            profile->GetFileProfile()->SetRemux(1);
            profile->GetParams()->SetInt("remux", row.kind == CopyKind::Remux ? 1 : 3);
            const LosslessCheck check(manager.get(), QString::fromStdString(source), QString::fromStdString(out),
                                      profile, QStringList{QString::fromStdString(Path(row.source))});
            const LosslessCheckResult checked = check.Run();
            EXPECT_TRUE(checked.checked);
            if (*row.refusal) {
                EXPECT_FALSE(checked.ok);
                EXPECT_NE(checked.failure.find(std::string("failure:") + row.refusal), std::string::npos)
                    << checked.failure;
            } else {
                EXPECT_TRUE(checked.ok) << checked.failure;
                EXPECT_EQ(LosslessVerdictWords(checked.verdict).toStdString(), row.named);
            }
        }
        const Outcome o = Run(source, out, job);
        // Every row is judged, whatever the rows before it gave.
        if (*row.refusal) {
            EXPECT_EQ(o.state, 4);
            EXPECT_NE(o.error.find(std::string("failure:") + row.refusal), std::string::npos) << o.error;
            continue;
        }
        if (o.state != 5) {
            ADD_FAILURE() << "state " << o.state << ": " << o.error;
            continue;
        }
        if (row.parts > 1)
            continue; // its packets are the parts' own, from each cut
        // The lossless copy keeps a clip's timecode, moved on to where the
        // clip starts; the remux and the multi-stream copy keep none.
        const bool timecode = row.kind == CopyKind::Lossless;
        const bool quickTime = std::string(row.muxer) == "mp4" || std::string(row.muxer) == "mov";
        const std::string copying = "-i '" + Path(row.source) + "' " + row.kept + " -c copy " +
                                    (!timecode && quickTime ? "-write_tmcd 0 " : "") + "-f " + row.muxer;
        const std::string key = copying + (timecode ? " with its timecode" : "");
        if (!references.count(key)) {
            const std::string copy = Path("facts-ffcopy-" + std::to_string(n) + row.ext);
            ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y " + copying + " '" + copy + "'"));
            Reference made;
            made.facts = StreamFacts(copy, timecode);
            ASSERT_FALSE(made.facts.empty());
            made.packets = StreamPackets(copy, made.facts.size());
            references[key] = made;
        }
        const Reference& want = references[key];
        EXPECT_EQ(StreamFacts(out, timecode), want.facts);
        EXPECT_EQ(PacketDifference(StreamPackets(out, want.facts.size()), want.packets), "");
    }
}

// An AVI states no stream's start: a lossless copy into one of a clip whose
// sound (or pictures) start late plays them that much early, as the ffmpeg
// program's copy does, and the task's row says so before the job starts.
// Into Matroska the late start is kept and nothing is said; an AVI whose
// streams start together is copied into AVI without a word.
TEST_F(LosslessJob, ALateStartAnAviCantStateIsNamedBeforeTheCopy)
{
    const std::string made = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                             "sine=r=48000 -t 4 -c:v mpeg4 -q:v 4 -g 25 -c:a libmp3lame -b:a 128k -shortest ";
    ASSERT_TRUE(MediaTest::Run("cd '" + s_folder->Dir() + "' && " + made + "late-together.avi && " +
                               "mencoder -really-quiet -ovc copy -oac copy -audio-delay 0.504 -o late-sound.avi "
                               "late-together.avi && mencoder -really-quiet -ovc copy -oac copy -audio-delay -1 -o "
                               "late-pictures.avi late-together.avi"));
    struct Release
    {
        void operator()(Moorland::IAVManager* p) const { p->Release(); }
    };
    const std::unique_ptr<Moorland::IAVManager, Release> manager(CreateAVManager("/tmp/", nullptr));
    ASSERT_NE(manager, nullptr);
    struct Row
    {
        const char* source;
        const char* muxer;
        const char* ext;
        // What the row says, with %1 for the clip's path; "" nothing.
        const char* named;
        // How much later the copy's sound starts than its pictures, in s.
        double soundLate;
    };
    const char* const soundEarly =
        "AVI can't state that the sound of the clip %1 starts 0.50 s after its pictures: it plays that much early";
    const char* const picturesEarly =
        "AVI can't state that the pictures of the clip %1 start 1.00 s after its sound: they show that much early";
    const Row rows[] = {
        {"late-sound.avi", "avi", ".avi", soundEarly, 0},
        {"late-pictures.avi", "avi", ".avi", picturesEarly, 0},
        {"late-sound.avi", "matroska", ".mkv", "", 0.504},
        {"late-together.avi", "avi", ".avi", "", 0},
    };
    // Each copy kind names it: the lossless copy of a timeline, the remux
    // and the multi-stream copy of the file.
    const CopyKind kinds[] = {CopyKind::Lossless, CopyKind::Remux, CopyKind::MultiStream};
    const char* const kindNames[] = {"lossless", "remux", "multi-stream"};
    int n = 0;
    for (size_t ki = 0; ki < std::size(kinds); ++ki) {
        for (const Row& row : rows) {
            const std::string out = Path("late-out-" + std::to_string(n++) + row.ext);
            SCOPED_TRACE(std::string(row.source) + " into " + row.muxer + " by the " + kindNames[ki] + " copy (" + out +
                         ")");
            CheckLateStart(manager.get(), row.source, row.muxer, row.ext, kinds[ki], out, row.named, row.soundLate);
        }
    }
}

// What the task's row says before the job starts of `source` copied by `kind`
// into `muxer`, `named` with %1 for the clip's path ("" nothing); then the
// job's copy, whose sound starts `soundLate` s after its pictures.
void LosslessJob::CheckLateStart(Moorland::IAVManager* manager, const char* clip, const char* muxer, const char* ext,
                                 CopyKind kind, const std::string& out, const char* named, double soundLate)
{
    const std::string copied = kind == CopyKind::Lossless ? Timeline({{clip, 0, -1}}) : Path(clip);
    {
        std::string source = copied;
        IProfile* profile = CreateProfile();
        profile->GetFileProfile()->SetMuxerName(muxer);
        profile->GetFileProfile()->SetFileExt(ext);
        profile->GetFileProfile()->SetRemux(1);
        if (kind == CopyKind::MultiStream) {
            profile->GetParams()->SetInt("MultiStream", 1);
            source += "?movieid=0&vstreamid=0&compress=1&astreamid=1&compress=1";
        } else {
            profile->GetParams()->SetInt("remux", kind == CopyKind::Remux ? 1 : 3);
        }
        const LosslessCheck check(manager, QString::fromStdString(source), QString::fromStdString(out), profile,
                                  QStringList{QString::fromStdString(Path(clip))});
        const LosslessCheckResult checked = check.Run();
        EXPECT_TRUE(checked.checked && checked.ok) << checked.failure;
        const QString words = QString::fromUtf8(named);
        EXPECT_EQ(LosslessVerdictWords(checked.verdict).toStdString(),
                  (words.isEmpty() ? words : words.arg(QString::fromStdString(Path(clip)))).toStdString());
    }
    Job job;
    job.muxer = muxer;
    job.ext = ext;
    job.kind = kind;
    job.videoIndex = 0;
    job.audioIndex = 1;
    const Outcome o = Run(copied, out, job);
    ASSERT_EQ(o.state, 5) << o.error;
    // Where each stream of the copy starts, as a player reads it.
    const double video = std::atof(Probe(out, "-select_streams v:0 -show_entries stream=start_time").c_str());
    const double audio = std::atof(Probe(out, "-select_streams a:0 -show_entries stream=start_time").c_str());
    EXPECT_NEAR(audio - video, soundLate, 0.03);
}

// A lossless join keeps every clip's tracks: a later clip's second sound
// track, which the first clip has none for, gets a track of its own in the
// output, empty before that clip, with its language and title where the
// container holds them, and its packets as the clip's file has them. The
// row names nothing: nothing is left out.
TEST_F(LosslessJob, AJoinKeepsALaterClipsSecondSoundTrack)
{
    const std::string ff = s_folder->FFmpeg();
    // A phone's MP4, a camera's transport stream of the same pictures and
    // sound, and a Matroska with a German commentary beside its sound.
    ASSERT_TRUE(MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                                    "sine=duration=2 -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac "
                                    "join-phone.mp4"));
    ASSERT_TRUE(MediaTest::Run(ff + "-i join-phone.mp4 -c copy join-camera.ts"));
    ASSERT_TRUE(MediaTest::Run(ff + "-i join-phone.mp4 -f lavfi -i sine=f=660:duration=2 -map 0:v -map 0:a -map 1 "
                                    "-c:v copy -c:a:0 copy -c:a:1 aac -metadata:s:a:1 language=deu "
                                    "-metadata:s:a:1 title=Commentary join-commentary.mkv"));
    struct Release
    {
        void operator()(Moorland::IAVManager* p) const { p->Release(); }
    };
    const std::unique_ptr<Moorland::IAVManager, Release> manager(CreateAVManager("/tmp/", nullptr));
    ASSERT_NE(manager, nullptr);
    const std::string commentary = Path("join-commentary.mkv");
    // The commentary's packets as the clip's file holds them.
    const std::string want = Capture("ffmpeg -nostdin -v error -i '" + commentary +
                                     "' -map 0:a:1 -c copy -f streamhash -hash md5 - 2>/dev/null");
    ASSERT_FALSE(want.empty());
    struct Row
    {
        const char* muxer;
        const char* ext;
        bool title; // the container keeps a track's title
    };
    const Row rows[] = {{"mp4", ".mp4", false}, {"mpegts", ".m2ts", false}, {"matroska", ".mkv", true}};
    // Each stream's index and `entries`, one line a stream of the file (a
    // transport stream's programs list theirs again: listed once, by index).
    auto streams = [](const std::string& path, const std::string& select, const std::string& entries) {
        std::istringstream lines(Capture("ffprobe -v error " + select + " -show_entries stream=index," + entries +
                                         " -of compact '" + path + "' 2>/dev/null"));
        std::vector<std::string> listed;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("stream|", 0) == 0 && std::find(listed.begin(), listed.end(), line) == listed.end())
                listed.push_back(line);
        }
        std::sort(listed.begin(), listed.end());
        std::string text;
        for (const std::string& line : listed)
            text += line + "\n";
        return text;
    };
    int n = 0;
    for (const Row& row : rows) {
        const std::string out = Path("join-out-" + std::to_string(n++) + row.ext);
        SCOPED_TRACE(std::string("join into ") + row.muxer + " (" + out + ")");
        const std::string timeline =
            Timeline({{"join-phone.mp4", 0, -1}, {"join-camera.ts", 0, -1}, {"join-commentary.mkv", 0, -1}});
        IProfile* profile = CreateProfile();
        profile->GetFileProfile()->SetMuxerName(row.muxer);
        profile->GetFileProfile()->SetFileExt(row.ext);
        profile->GetFileProfile()->SetRemux(1);
        profile->GetParams()->SetInt("remux", 3);
        const LosslessCheck check(manager.get(), QString::fromStdString(timeline), QString::fromStdString(out), profile,
                                  QStringList{QString::fromStdString(Path("join-phone.mp4")),
                                              QString::fromStdString(Path("join-camera.ts")),
                                              QString::fromStdString(commentary)});
        const LosslessCheckResult checked = check.Run();
        EXPECT_TRUE(checked.checked && checked.ok) << checked.failure;
        EXPECT_EQ(LosslessVerdictWords(checked.verdict).toStdString(), "");
        Job job;
        job.muxer = row.muxer;
        job.ext = row.ext;
        const Outcome o = Run(timeline, out, job);
        ASSERT_EQ(o.state, 5) << o.error;
        // Two sound tracks: the clips' sound, and the commentary.
        EXPECT_EQ(streams(out, "-select_streams a", "codec_name"),
                  "stream|index=1|codec_name=aac\nstream|index=2|codec_name=aac\n");
        EXPECT_EQ(Probe(out, "-select_streams a:1 -show_entries stream_tags=language"), "deu\n");
        if (row.title) {
            EXPECT_EQ(Probe(out, "-select_streams a:1 -show_entries stream_tags=title"), "Commentary\n");
        }
        // The commentary's packets, whole, from the third clip's start (4 s
        // after the pictures start) on: its stretch of the first two clips
        // is empty.
        const std::string got = Capture("ffmpeg -nostdin -v error -i '" + out +
                                        "' -map 0:a:1 -c copy -f streamhash -hash md5 - 2>/dev/null");
        if (std::string(row.muxer) != "mpegts") {
            EXPECT_EQ(got, want);
        }
        const double video = std::atof(Probe(out, "-select_streams v:0 -show_entries stream=start_time").c_str());
        const double second = std::atof(Probe(out, "-select_streams a:1 -show_entries stream=start_time").c_str());
        EXPECT_NEAR(second - video, 4.0, 0.05);
        const std::string count = "-select_streams a:1 -count_packets";
        EXPECT_EQ(streams(out, count, "nb_read_packets"), streams(commentary, count, "nb_read_packets"));
        // GStreamer reads it to its end, the commentary among its streams.
        std::string why;
        EXPECT_TRUE(MediaTest::GstPlays(out, &why)) << why;
    }
}
