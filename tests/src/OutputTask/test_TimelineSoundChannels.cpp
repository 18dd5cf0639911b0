// Every clip's sound is mixed into the output's channels on its own: on a
// timeline of mono, stereo and 5.1 clips in any order, each clip's stretch
// of an output holds the tones of each channel at the level the same clip
// converted alone holds them, and a stereo clip keeps its two channels
// apart whatever clip comes before it. Timelines go through the output
// task, the real engine and convworker with shipped profiles of each kind;
// the outputs are decoded by the ffmpeg program and measured tone by tone.

#include "../../MediaTestFolder.h"
#include "OutputTaskJobs.h"
#include "ShippedProfiles.h"
#include "../../ProbeOutput.h"

#include "Basilvo/Basilvo.h"
#include "ConvertTaskInfo2.h"
#include "IAVConverter.h"
#include "IProfile.h"
#include "OutputTask/cmmoutputtask.h"
#include "ProjectData/cdcmediasrcmgr.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/csourcedata.h"
#include "ProjectData/ctimelineitem.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Fablecut;
using namespace OutputTaskTest;

namespace {

const std::string kBin = FABLECUT_BIN_DIR;
const int kRate = 48000;       // the rate the outputs are decoded at
const double kClipSeconds = 1; // every clip's length

// The tones of the clips, by channel: mono 440 Hz; stereo 700 Hz left and
// 1000 Hz right; 5.1 300, 500, 1500, 60 (the low-frequency channel), 2000
// and 2500 Hz. The Goertzel window of half a second at 48 kHz falls on
// whole cycles of each.
const double kTones[] = {300, 440, 500, 700, 1000, 1500, 2000, 2500};
// Quieter than this a tone is not in a channel (the sources' tones lie
// near -18 dB).
const double kAbsentDb = -45;

bool MakeClips(const std::string& dir)
{
    const std::string ff = "cd '" + dir + "' && ffmpeg -nostdin -v error -y ";
    const std::string pictures = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 ";
    auto tone = [](int f) { return "sine=frequency=" + std::to_string(f) + ":sample_rate=48000:duration=1"; };
    return MediaTest::Run(ff + pictures + "-f lavfi -i " + tone(440) +
                          " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a pcm_s16le mono.mkv") &&
           MediaTest::Run(ff + pictures + "-filter_complex \"" + tone(700) + "[l];" + tone(1000) +
                          "[r];[l][r]join=inputs=2:channel_layout=stereo[a]\" -map 0:v -map \"[a]\" "
                          "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a pcm_s16le stereo.mkv") &&
           MediaTest::Run(ff + pictures + "-filter_complex \"" + tone(300) + "[a0];" + tone(500) + "[a1];" +
                          tone(1500) + "[a2];" + tone(60) + "[a3];" + tone(2000) + "[a4];" + tone(2500) +
                          "[a5];[a0][a1][a2][a3][a4][a5]join=inputs=6:channel_layout=5.1[a]\" -map 0:v -map \"[a]\" "
                          "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a pcm_s16le surround.mkv");
}

// Decoded sound, interleaved floats.
struct Pcm
{
    int channels = 0;
    std::vector<float> samples;
};

Pcm Decode(const std::string& path, const std::string& raw)
{
    Pcm pcm;
    pcm.channels = std::atoi(MediaTest::Probe(path, "a", "stream=channels")["channels"].c_str());
    if (pcm.channels <= 0 || !MediaTest::Run("ffmpeg -nostdin -v error -y -i '" + path + "' -vn -ar " +
                                             std::to_string(kRate) + " -f f32le '" + raw + "'"))
        return pcm;
    const std::string bytes = MediaTest::ReadBytes(raw);
    pcm.samples.resize(bytes.size() / sizeof(float));
    std::memcpy(pcm.samples.data(), bytes.data(), pcm.samples.size() * sizeof(float));
    return pcm;
}

// The level of a tone in one channel over [from, from + 0.5 s), in dB of
// full scale by its amplitude (Goertzel).
double ToneDb(const Pcm& pcm, int channel, double from, double frequency)
{
    const size_t first = static_cast<size_t>(from * kRate), count = kRate / 2;
    const size_t frames = pcm.channels > 0 ? pcm.samples.size() / static_cast<size_t>(pcm.channels) : 0;
    if (first + count > frames)
        return -200;
    const double coeff = 2 * std::cos(2 * M_PI * frequency / kRate);
    double s1 = 0, s2 = 0;
    for (size_t n = first; n < first + count; ++n) {
        const double s =
            pcm.samples[n * static_cast<size_t>(pcm.channels) + static_cast<size_t>(channel)] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2);
    return 20 * std::log10(std::max(2 * std::sqrt(power) / static_cast<double>(count), 1e-10));
}

struct Job : TaskJob
{
    std::string name;
    std::vector<std::string> clips;
    int profile = 0;
};

class TimelineSoundChannels : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_folder.reset(new MediaTest::Folder("timeline-channels", MakeClips)); }
    static void TearDownTestSuite() { s_folder.reset(); }
    static std::unique_ptr<MediaTest::Folder> s_folder;
};

std::unique_ptr<MediaTest::Folder> TimelineSoundChannels::s_folder;

} // namespace

// Profiles: 101 MP4 (H.264, AAC), 118 DV, 2101 MOV from the QuickTime
// writer, 301 MP3 (sound only), 1304 DVD (PAL); each stereo.
TEST_F(TimelineSoundChannels, EachClipKeepsItsChannelsWhateverClipComesBefore)
{
    ASSERT_TRUE(s_folder->Ok());
    if (access((kBin + "/convworker").c_str(), X_OK) != 0)
        GTEST_SKIP() << "convworker is not built";
    MediaTest::Folder& folder = *s_folder;
    ClipLibrary library(folder, "test_TimelineSoundChannels");
    ASSERT_TRUE(library.Import({"mono.mkv", "stereo.mkv", "surround.mkv"}));
    std::map<std::string, CMediaSourceItem*>& clips = library.clips;

    const std::vector<std::vector<std::string>> timelines = {
        {"mono.mkv", "stereo.mkv"},
        {"stereo.mkv", "mono.mkv"},
        {"mono.mkv", "surround.mkv"},
        {"surround.mkv", "mono.mkv", "stereo.mkv"},
        // Each clip alone: what its stretch of a timeline must hold.
        {"mono.mkv"},
        {"stereo.mkv"},
        {"surround.mkv"},
    };
    const int profiles[] = {101, 118, 2101, 301, 1304};

    EnginePtr engine(CreateAVConverter(nullptr));
    ASSERT_TRUE(engine);
    engine->SetMaxRunProgressCount(2);
    engine->SetUseCPUCore(1);
    std::vector<std::unique_ptr<Job>> jobs;
    for (int profileId : profiles) {
        for (const auto& timeline : timelines) {
            auto job = std::make_unique<Job>();
            job->clips = timeline;
            job->profile = profileId;
            for (const std::string& c : timeline)
                job->name += (job->name.empty() ? "" : " + ") + c;
            job->name += " with " + std::to_string(profileId);
            job->timeline.reset(new CTimelineItem());
            job->timeline->SetAVManager(library.Manager());
            for (const std::string& c : timeline)
                ASSERT_TRUE(job->timeline->AppendItem(clips[c])) << job->name;
            ProfilePtr profile = ShippedProfile(profileId);
            ASSERT_TRUE(profile) << profileId;
            ASSERT_NE(HandOver(*job, library.Manager(), engine.get(), profile.get(), folder.Path("out"),
                               QString("channels%1").arg(jobs.size())),
                      nullptr)
                << job->name << ": " << GetQuentaException()->GetExceptionMsg();
            jobs.push_back(std::move(job));
        }
    }
    std::vector<const Moorland::ConvertTaskInfo2*> records;
    for (const auto& job : jobs)
        records.push_back(job->record);
    ASSERT_TRUE(ConvertAll(engine.get(), records));

    std::map<std::string, Pcm> decoded;
    for (const auto& job : jobs) {
        ASSERT_EQ(job->record->GetState(), 5) << job->name << ": " << JobErrorText(job->record);
        decoded[job->name] = Decode(job->task->GetTaskDstFilePath().toStdString(),
                                    folder.Path("pcm" + std::to_string(decoded.size()) + ".f32"));
        ASSERT_EQ(decoded[job->name].channels, 2) << job->name << ": the profile's stereo";
    }
    const Pcm stereoSource = Decode(folder.Path("stereo.mkv"), folder.Path("stereo.f32"));
    for (const auto& job : jobs) {
        if (job->clips.size() < 2)
            continue;
        const Pcm& out = decoded[job->name];
        for (size_t i = 0; i < job->clips.size(); ++i) {
            const std::string& clip = job->clips[i];
            const Pcm& alone = decoded[clip + " with " + std::to_string(job->profile)];
            const double from = static_cast<double>(i) * kClipSeconds + 0.25;
            for (int channel = 0; channel < 2; ++channel) {
                for (double tone : kTones) {
                    SCOPED_TRACE(job->name + ": " + clip + (channel ? ", right" : ", left") + ", " +
                                 std::to_string(static_cast<int>(tone)) + " Hz");
                    const double want = ToneDb(alone, channel, 0.25, tone);
                    const double got = ToneDb(out, channel, from, tone);
                    if (want < kAbsentDb)
                        EXPECT_LT(got, kAbsentDb) << "a tone the clip alone does not have in this channel";
                    else
                        EXPECT_NEAR(got, want, 1.0) << "the level of the clip converted alone";
                }
            }
            if (clip == "stereo.mkv") {
                // Against the source too: its left tone left and its right
                // tone right, each at its own level.
                EXPECT_NEAR(ToneDb(out, 0, from, 700), ToneDb(stereoSource, 0, 0.25, 700), 1.0) << job->name;
                EXPECT_NEAR(ToneDb(out, 1, from, 1000), ToneDb(stereoSource, 1, 0.25, 1000), 1.0) << job->name;
                EXPECT_LT(ToneDb(out, 0, from, 1000), kAbsentDb) << job->name;
                EXPECT_LT(ToneDb(out, 1, from, 700), kAbsentDb) << job->name;
            }
        }
    }
}
