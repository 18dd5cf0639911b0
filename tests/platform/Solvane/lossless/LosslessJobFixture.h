#pragma once

// What the lossless job tests share: the sources the suite makes once a run,
// a job handed to convworker as the conversion engine hands it over, and what
// the tests read of an output (its packets' hashes and times, its decoded
// pictures) against the ffmpeg program's stream copy of the same source.

#include "ConvertTaskInfo2.h"
#include "MemFileMapping.h"
#include "WorkNames.h"
#include "../../../worker/WorkerTestSources.h"
#include "../../../DamagedTimes.h"
#include "../../../FixtureCache.h"
#include "../../../GstRead.h"
#include "../../../WaitPatience.h"
#include "../../../MediaTestFolder.h"
#include "../../../PictureHashes.h"
#include "../../../ProbeOutput.h"

#include "Basilvo/Basilvo.h"
#include "Failure.h"
#include "IAVImporter.h"
#include "IAVManager.h"
#include "IProfile.h"
#include "ITixmlNode.h"
#include "LosslessCheckPlan.h"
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

namespace LosslessJobTest {

using Moorland::ConvertTaskInfo2;

using WorkerTest::kJobFileSize;

using WorkerTest::kWorkNamesBytes;

using MediaTest::Capture;

std::vector<std::string> PacketHashes(const std::string& path);

// Every picture the ffmpeg program decodes of a file, hashed (PictureHashes.h).
using MediaTest::PictureHashes;
using MediaTest::PicturesBetween;

// The decoded pictures, one after the other, as 8-bit 4:2:0.
std::string RawPictures(const std::string& path, const std::string& filter);

// Peak signal to noise of two pictures in dB; 1000 for equal ones.
double Psnr(const std::string& a, const std::string& b);

// The values `entries` name (as -show_entries names them) of the streams a
// stream specifier picks ("" every one) and of the file, a line each
// (MediaTest::ValueLines); packets and frames are read where entries name
// theirs.
std::string Probe(const std::string& path, const std::string& streams, const std::string& entries);
// The same with what is read beyond the streams' own values set out.
std::string Probe(const std::string& path, const MediaTest::FactsAsked& asked, const std::string& entries);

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
    // The plan the task's check made, carried in the job's profile as the
    // output task hands it over; "" none (the worker plans the copy itself).
    std::string plan = {};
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

    // The job's profile as Run hands it to the worker (without its plan),
    // and in `address` the source's address the job names.
    static IProfile* JobProfile(const std::string& src, const Job& job, std::string& address)
    {
        IProfile* p = CreateProfile();
        p->GetFileProfile()->SetMuxerName(job.muxer);
        p->GetFileProfile()->SetFileExt(job.ext);
        p->GetFileProfile()->SetRemux(1);
        p->GetVideoProfile()->SetCodecName("");
        p->GetAudioProfile()->SetCodecName("");
        address = src;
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
        return p;
    }

    // `setup` acts on the fresh record before the worker starts (a job
    // paused before it is taken starts paused, held before its first step).
    Outcome Run(const std::string& src, const std::string& dst, const Job& job, const During& during = nullptr,
                const std::function<void(ConvertTaskInfo2* record)>& setup = nullptr)
    {
        struct Release
        {
            void operator()(IProfile* p) const { p->Release(); }
        };
        std::string address;
        std::unique_ptr<IProfile, Release> p(JobProfile(src, job, address));
        if (!job.plan.empty())
            p->GetParams()->SetString(Moorland::kLosslessCheckParam, job.plan.c_str());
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

// One packet's times as ffprobe lists them: NaN where the container stores none.
struct PacketTimes
{
    double pts = NAN;
    double dts = NAN;
    bool key = false;
};

// Every stream's time base and packets of a file, from one ffprobe run (a
// stream copy is compared with each output made of its source).
MediaTest::ProbedFile Packets(const std::string& path);

// The first picture ("v:0"), sound ("a:0") or subtitle ("s:0") stream's
// index in the file, -1 when it has none.
int StreamIndex(const MediaTest::ProbedFile& file, const std::string& stream);

std::vector<PacketTimes> PacketList(const std::string& path, const std::string& stream);

// One tick of a stream's time base in seconds.
double Tick(const std::string& path, const std::string& stream);

// Packets `got` against `want`, each counted from its first packet's time,
// within `tick`; the first difference, or "".
std::string CompareTimes(const std::vector<PacketTimes>& got, const std::vector<PacketTimes>& want, double tick);

// The packets of the groups from key picture `from` to key picture `to`
// (counted from 0; -1 the end), in the order written.
std::vector<PacketTimes> Groups(const std::vector<PacketTimes>& all, int from, int to);

// Whether GStreamer plays `path` to its end.
bool GStreamerPlays(const std::string& path);

// What a player finds decoding the output: the ffmpeg program warns of no
// time, its pictures' times increase, and GStreamer plays it to the end.
std::string DecodeProblem(const std::string& path, bool gstreamer = true);

// The times of the pictures the ffmpeg program decodes from `path`, in ms
// from the first, in the order decoded.
std::vector<long> DecodedTimes(const std::string& path);

// The pictures a file decodes to, and their times.
struct DecodedPictures
{
    std::vector<long> times;
    std::vector<std::string> hashes;
};

DecodedPictures DecodePictures(const std::string& path);

// Where `out` decodes otherwise than `copy`, the ffmpeg program's copy of
// the same source decoded: its pictures and their times, and whether
// GStreamer plays it; "" where it does not.
std::string DecodedLike(const std::string& out, const DecodedPictures& copy, bool gstreamer);

// The same against the file `copy`.
std::string DecodedLike(const std::string& out, const std::string& copy, bool gstreamer);

// The copy `out` of a raw stream `source` with B-pictures, which holds no
// times at all: its pictures keep their decoding order, one picture apart,
// as the ffmpeg program's stream copy `copy` into MP4 has them ("" where the
// ffmpeg program writes none: it can't place such pictures in Matroska or
// TS), and are shown where their order in the stream puts them: one picture
// apart, none before it is decoded, every picture once, in the source's
// order. (The ffmpeg program's copy shows each picture when it is decoded.)
// Gives the first difference, or "".
std::string RawStreamTimes(const std::string& out, const std::string& copy, const std::string& source);

// Whether the job ended as its row says: a row with a refusal failed naming
// it (and is judged no further); any other finished.
bool EndedAsTheRowSays(const Outcome& o, const char* refusal);

// Whether the check before the job judged as its row says: a row with a
// refusal refused naming it; any other passed, its words then to compare.
bool CheckedAsTheRowSays(const LosslessCheckResult& checked, const char* refusal);

// What a player reads of each stream of a file besides its packets: kind,
// codec, stated size, sample-entry tag, language, title, default and forced
// flags, turn and (when asked) timecode, one line a stream in the file's
// order.
std::vector<std::string> StreamFacts(const std::string& path, bool timecode);

// A file's chapters as players list them: each one's start and end to the
// millisecond and its title, one line a chapter.
std::string Chapters(const std::string& path);

// Each stream's packets: their bytes, and their shown and decoding times
// in microseconds (INT64_MIN where a packet has none).
struct StreamPacketList
{
    std::string hash;
    std::vector<std::pair<int64_t, int64_t>> times;
    std::vector<std::string> flags;
};

// Asks for all streams at once: the ffmpeg tools take longer to start than
// to read these clips. A stream the hash of all of them leaves out (one the
// ffmpeg program can't copy beside the others) is hashed alone.
std::vector<StreamPacketList> StreamPackets(const std::string& path, size_t streams);

} // namespace LosslessJobTest
