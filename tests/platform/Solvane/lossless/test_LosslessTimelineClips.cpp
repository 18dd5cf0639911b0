// A lossless output of a timeline holds every clip of it, or the output
// task refuses it before the job starts, naming each clip a copy would
// leave out and why. Each row cuts a long-GOP source (H.264 from the ffmpeg
// program, MPEG-4 Part 2 from mencoder, key pictures 10 s apart) into one,
// three or nine clips on the timeline, cut at key pictures or at the exact
// picture, hands it to the real engine through an output task and checks
// the outcome against the source's key pictures: refused with exactly the
// clips whose range holds none (where nothing encodes the pictures at a
// cut), or finished with each stream spanning what the clips' ranges keep,
// the job's record stating that length, and every picture of the ranges
// decoded by the ffmpeg program.

#include "../../../FixtureCache.h"
#include "../../../MediaTestFolder.h"
#include "../../../ProbeOutput.h"
#include "../../../src/OutputTask/OutputTaskJobs.h"
#include "../../../src/OutputTask/ShippedProfiles.h"
#include "../../../worker/StreamSpans.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "Basilvo/Basilvo.h"
#include "ConvertTaskInfo2.h"
#include "Failure.h"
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

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Fablecut;
using namespace OutputTaskTest;

namespace {

const std::string kBin = FABLECUT_BIN_DIR;
const int kRate = 25;       // every source's pictures a second
const long kPictures = 500; // 20 s

QCoreApplication* App(const std::string& home)
{
    static int argc = 1;
    static char name[] = "test_LosslessTimelineClips";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [&] {
        setenv("HOME", home.c_str(), 1);
        return QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    }();
    return app;
}

// A file's pictures in decoding order: each one's place in showing order
// (the picture time its time lies in) and whether it is a key picture.
struct Picture
{
    long at;
    bool key;
};

std::vector<Picture> DecodingOrder(const std::string& path)
{
    std::istringstream lines(MediaTest::PacketRows(path, "v:0", {"pts_time", "dts_time", "flags"}));
    std::vector<Picture> pictures;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string item; std::getline(fields, item, ',');)
            f.push_back(item);
        if (f.size() < 3)
            continue;
        const std::string& t = f[0] != "N/A" ? f[0] : f[1];
        // A stream may start a little late (Matroska's after AAC's priming):
        // a picture's place is the picture time its own time lies in.
        const long at = static_cast<long>(std::floor(std::atof(t.c_str()) * kRate + 0.001));
        pictures.push_back({at, f[2].find('K') != std::string::npos});
    }
    return pictures;
}

std::vector<long> KeyPictures(const std::vector<Picture>& pictures)
{
    std::vector<long> keys;
    for (const Picture& p : pictures)
        if (p.key)
            keys.push_back(p.at);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The pictures of [in, out) a copy cut at key pictures holds: every one
// from the first key picture at or after `in` to `out` (those decoded after
// a picture past `out` encoded again); 0 when the range holds no key picture.
long CopiedAtKeys(const std::vector<Picture>& pictures, long in, long out)
{
    size_t i = 0;
    while (i < pictures.size() && !(pictures[i].key && pictures[i].at >= in))
        ++i;
    if (i == pictures.size() || pictures[i].at >= out)
        return 0;
    const long first = pictures[i].at;
    long held = 0;
    for (const Picture& p : pictures)
        held += p.at >= first && p.at < out ? 1 : 0;
    return held;
}

// Copies an MP4 whose first track's edit list plays its pictures from
// 0.08 s of their media, making it play them from 3 s: its 6 s then run
// past the track's media.
bool EditListPastItsMedia(const std::string& from, const std::string& to)
{
    std::string bytes = MediaTest::ReadBytes(from);
    const size_t elst = bytes.find("elst");
    // Version 0, one entry: its segment's length, then its media time.
    if (elst == std::string::npos || bytes[elst + 4] != 0 || elst + 20 > bytes.size())
        return false;
    const uint32_t later = 3 * 12800; // the picture track's time base
    for (int i = 0; i < 4; ++i)
        bytes[elst + 16 + static_cast<size_t>(i)] = static_cast<char>(later >> (24 - 8 * i));
    return MediaTest::WriteBytes(to, bytes);
}

long DecodedPictures(const std::string& path)
{
    return MediaTest::CountFrames(path, "v:0");
}

struct Source
{
    const char* file;
    int profile;       // the lossless profile it is written with
    const char* codec; // its pictures' codec, as a refusal names it
    // No encoder may be here for its pictures at an exact cut: such a cut
    // then starts at the next key picture, and a clip without one is
    // refused.
    bool mayLackSeamEncoder;
};

const Source kH264{"h264.mp4", 3201, "h264", false};
const Source kMencoder{"mencoder.avi", 3101, "mpeg4", true};
// A key picture every 2 s: every clip of three or nine holds one, most
// after their in-point.
const Source kShortGroups{"h264-2s.mkv", 3101, "h264", false};

struct Row
{
    const Source* source;
    int clips; // equal parts of the whole source, in pictures
    bool exact;
};

std::string RowName(const Row& row)
{
    return std::string(row.source->file) + ", " + std::to_string(row.clips) + " clip(s), " +
           (row.exact ? "exact cut" : "cut at key pictures");
}

// The clips of a row: [in, out) in pictures.
std::vector<std::pair<long, long>> Ranges(int clips)
{
    std::vector<std::pair<long, long>> ranges;
    for (int k = 0; k < clips; ++k)
        ranges.emplace_back(std::lround(double(kPictures) * k / clips),
                            std::lround(double(kPictures) * (k + 1) / clips));
    return ranges;
}

// The clips (from 1) a ClipsNotKept failure names, each with its reason
// and codec, in order.
struct Named
{
    std::string clip, why, codec;
    bool operator==(const Named& o) const { return clip == o.clip && why == o.why && codec == o.codec; }
};

std::vector<Named> NamedClips(const QuentaBased::Failure& failure)
{
    std::vector<Named> named;
    for (const QuentaBased::FailureFigure& f : failure.figures) {
        if (f.name == "clip")
            named.push_back({f.value, "", ""});
        else if (!named.empty() && f.name == "why")
            named.back().why = f.value;
        else if (!named.empty() && f.name == "codec")
            named.back().codec = f.value;
    }
    return named;
}

std::string Text(const std::vector<Named>& named)
{
    std::string text;
    for (const Named& n : named)
        text += "clip " + n.clip + " " + n.why + (n.codec.empty() ? "" : " " + n.codec) + "; ";
    return text;
}

class LosslessTimelineClips : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder.reset(new MediaTest::Folder("lossless-timeline-clips"));
        const std::string dir = "cd '" + s_folder->Dir() + "' && ";
        const std::string ff = s_folder->FFmpeg();
        const std::string av = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=20 -f lavfi -i "
                               "sine=frequency=440:sample_rate=48000:duration=20 ";
        s_ok =
            !s_folder->Dir().empty() &&
            MediaTest::MakeSharedSources("lossless-timeline-clips", s_folder->Dir(), [&](const std::string&) {
                return
                    // H.264 with B-pictures and AAC, a key picture every 10 s.
                    MediaTest::Run(ff + av +
                                   "-c:v libx264 -preset ultrafast -g 250 -keyint_min 250 -sc_threshold 0 -bf 2 "
                                   "-pix_fmt yuv420p -c:a aac -b:a 64k h264.mp4") &&
                    MediaTest::Run(ff + av +
                                   "-c:v libx264 -preset ultrafast -g 50 -keyint_min 50 -sc_threshold 0 -bf 2 "
                                   "-pix_fmt yuv420p -c:a aac -b:a 64k h264-2s.mkv") &&
                    // An MP4 whose edit list runs past its pictures' media.
                    MediaTest::Run(ff +
                                   "-f lavfi -i testsrc2=size=320x240:rate=25:duration=6 -f lavfi -i "
                                   "sine=frequency=440:sample_rate=48000:duration=6 -c:v libx264 -preset ultrafast "
                                   "-g 25 -bf 2 -pix_fmt yuv420p -c:a aac -b:a 64k editlist.mp4") &&
                    EditListPastItsMedia(s_folder->Path("editlist.mp4"), s_folder->Path("editlist-past.mp4")) &&
                    // MPEG-4 Part 2 as mencoder writes it into AVI, Xvid-tagged,
                    // with MP3 sound and a key picture every 10 s.
                    MediaTest::Run(ff + av + "-c:v mpeg4 -q:v 2 -g 25 -c:a pcm_s16le mencoder-source.avi") &&
                    MediaTest::Run(dir + "mencoder -really-quiet mencoder-source.avi -noskip -mc 0 -ovc lavc -lavcopts "
                                         "vcodec=mpeg4:vqscale=3:keyint=250:vmax_b_frames=0 -ffourcc XVID -oac "
                                         "mp3lame -lameopts cbr:br=128 -o mencoder.avi >/dev/null 2>&1");
            });
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    void SetUp() override { ASSERT_TRUE(s_ok) << "the test's sources could not be made"; }

    void RunRows(const std::vector<Row>& rows);

    static std::unique_ptr<MediaTest::Folder> s_folder;
    static bool s_ok;
};

std::unique_ptr<MediaTest::Folder> LosslessTimelineClips::s_folder;
bool LosslessTimelineClips::s_ok = false;

struct Job : TaskJob
{
    Row row;
    std::string name;
    std::string refusal; // the task's failure when it refused the timeline
};

void LosslessTimelineClips::RunRows(const std::vector<Row>& rows)
{
    if (access((kBin + "/convworker").c_str(), X_OK) != 0)
        GTEST_SKIP() << "convworker is not built";
    MediaTest::Folder& folder = *s_folder;
    const std::string home = folder.Path("home");
    MediaTest::Run("mkdir -p '" + home + "' '" + folder.Path("out") + "'");
    App(home);
    MediaTest::ManagerHolder media;
    ASSERT_NE(media.manager, nullptr);
    CSourceData list;
    CDCMediaSrcMgr importer(nullptr, media.manager);
    importer.SetSourceStructure(&list);
    importer.SetDefaultLibraryFile(QString::fromStdString(folder.Path("library.fml")));
    ASSERT_TRUE(ImportFiles(importer, {QString::fromStdString(folder.Path(kH264.file)),
                                       QString::fromStdString(folder.Path(kMencoder.file)),
                                       QString::fromStdString(folder.Path(kShortGroups.file))}));
    std::map<std::string, CMediaSourceItem*> library;
    for (ISourceDataItem* item : list.GetSourceDataItems()) {
        auto* clip = dynamic_cast<CMediaSourceItem*>(item);
        ASSERT_NE(clip, nullptr);
        library[clip->GetSrcFileFullPath().section('/', -1).toStdString()] = clip;
    }
    std::map<std::string, std::vector<Picture>> order;
    std::map<std::string, double> late;
    for (const Source* s : {&kH264, &kMencoder, &kShortGroups}) {
        late[s->file] = MediaTest::PicturesLateMs(folder.Path(s->file));
        order[s->file] = DecodingOrder(folder.Path(s->file));
        const std::vector<long> every10s = {0, 250}, every2s = {0, 50, 100, 150, 200, 250, 300, 350, 400, 450};
        ASSERT_EQ(KeyPictures(order[s->file]), s == &kShortGroups ? every2s : every10s) << s->file;
        ASSERT_EQ(DecodedPictures(folder.Path(s->file)), kPictures) << s->file;
    }

    EnginePtr engine(CreateAVConverter(nullptr));
    ASSERT_TRUE(engine);
    engine->SetMaxRunProgressCount(2);
    engine->SetUseCPUCore(1);
    std::vector<std::unique_ptr<Job>> jobs;
    int n = 0;
    for (const Row& row : rows) {
        auto job = std::make_unique<Job>();
        job->row = row;
        job->name = RowName(row);
        CMediaSourceItem* clip = library[row.source->file];
        ASSERT_NE(clip, nullptr) << job->name;
        job->timeline.reset(new CTimelineItem());
        job->timeline->SetAVManager(media.manager);
        const std::vector<std::pair<long, long>> ranges = Ranges(row.clips);
        for (size_t k = 0; k < ranges.size(); ++k) {
            ASSERT_TRUE(job->timeline->AppendItem(clip)) << job->name;
            if (row.clips == 1)
                continue; // the whole clip as the library gives it
            // The range's pictures as a paused player shows them on the
            // movie's clock, where Matroska's pictures start after AAC's
            // priming: each end in its picture's span.
            ISourceDataItem* item = job->timeline->getItemByIndex(static_cast<int>(k));
            const double pictureLate = late[row.source->file];
            const int inMs = MediaTest::InPictureMs(ranges[k].first * 1000.0 / kRate, pictureLate);
            const int outMs = MediaTest::InPictureMs(ranges[k].second * 1000.0 / kRate, pictureLate);
            ASSERT_TRUE(job->timeline->SetItemTrimEndPos(item, CBaseTime((outMs + 0.5) / 1000))) << job->name;
            ASSERT_TRUE(job->timeline->SetItemTrimStartPos(item, CBaseTime((inMs + 0.5) / 1000))) << job->name;
        }
        // The preference of the lossless page: 0 the exact cut, 1 at key pictures.
        CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", row.exact ? 0 : 1);
        ProfilePtr profile = ShippedProfile(row.source->profile);
        ASSERT_TRUE(profile) << row.source->profile;
        if (!HandOver(*job, media.manager, engine.get(), profile.get(), folder.Path("out"),
                      QString("clips") + QString::number(n++))) {
            job->refusal = GetQuentaException()->GetExceptionMsg() ? GetQuentaException()->GetExceptionMsg() : "";
            EXPECT_FALSE(job->refusal.empty()) << job->name;
        }
        jobs.push_back(std::move(job));
    }
    CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", 0);
    std::vector<const Moorland::ConvertTaskInfo2*> records;
    for (const auto& job : jobs)
        if (job->record)
            records.push_back(job->record);
    ASSERT_TRUE(ConvertAll(engine.get(), records));

    for (const auto& job : jobs) {
        SCOPED_TRACE(job->name);
        const Row& row = job->row;
        const std::vector<Picture>& pictures = order[row.source->file];
        const std::vector<std::pair<long, long>> ranges = Ranges(row.clips);
        // What each clip keeps where its copy is cut at key pictures.
        std::vector<Named> keyless;
        long atKeys = 0, exact = 0;
        for (size_t k = 0; k < ranges.size(); ++k) {
            const long held = CopiedAtKeys(pictures, ranges[k].first, ranges[k].second);
            exact += ranges[k].second - ranges[k].first;
            if (held == 0)
                keyless.push_back({std::to_string(k + 1), row.exact ? "NoSeamEncoder" : "NoKeyPicture",
                                   row.exact ? row.source->codec : ""});
            atKeys += held;
        }
        // The outcome the source's key pictures and the cut leave: refused
        // with the clips nothing of would be copied, else finished.
        const bool encoderHere = !row.exact || !row.source->mayLackSeamEncoder || job->refusal.empty();
        const bool refused = !keyless.empty() && (!row.exact || !encoderHere);
        if (refused) {
            ASSERT_EQ(job->record, nullptr) << "refused before the job starts";
            QuentaBased::Failure failure;
            ASSERT_TRUE(QuentaBased::ReadFailure(job->refusal, &failure)) << job->refusal;
            EXPECT_EQ(failure.kind, FailureKind::ClipsNotKept) << job->refusal;
            EXPECT_EQ(Text(NamedClips(failure)), Text(keyless)) << job->refusal;
            const std::string out = job->task->GetTaskDstFilePath().toStdString();
            if (!out.empty()) {
                EXPECT_NE(access(out.c_str(), F_OK), 0) << "nothing is written";
            }
            continue;
        }
        ASSERT_NE(job->record, nullptr) << job->refusal;
        ASSERT_EQ(job->record->GetState(), 5) << JobErrorText(job->record);
        const long kept = row.exact && encoderHere ? exact : atKeys;
        const double plan = double(kept) / kRate;
        const std::string out = job->task->GetTaskDstFilePath().toStdString();
        const WorkerTest::Spans spans = WorkerTest::ReadSpans(out);
        ASSERT_TRUE(spans.video.present);
        ASSERT_TRUE(spans.audio.present);
        const double picture = 1.0 / kRate;
        EXPECT_NEAR(spans.video.length(), plan, 1.5 * picture) << "the pictures span the clips' kept ranges";
        // Sound frames over a cut are kept whole, one at most at each end of a clip.
        EXPECT_GE(spans.audio.length(), plan - 2 * picture) << "the sound spans the clips' kept ranges";
        EXPECT_LE(spans.audio.length(), plan + 0.06 * row.clips + 2 * picture);
        // The length the percent counts against: a copy cut at key pictures
        // where no encoder is here counts on no picture held back for
        // reordering (two at most) before each out-point.
        const double uncounted = row.source->mayLackSeamEncoder ? 2 * picture * row.clips : 0.0;
        EXPECT_LE(job->record->GetDuration(), plan + 1.5 * picture) << "the length the percent counts against";
        EXPECT_GE(job->record->GetDuration(), plan - uncounted - 1.5 * picture);
        EXPECT_EQ(DecodedPictures(out), kept) << "every picture of the kept ranges";
    }
}

} // namespace

// One, three and nine clips of each source; the rows run as two ctests, one
// per cut, side by side.
TEST_F(LosslessTimelineClips, CutAtKeyPicturesHoldsEveryClipOrIsRefused)
{
    RunRows({{&kShortGroups, 3, false},
             {&kShortGroups, 9, false},
             {&kH264, 1, false},
             {&kH264, 3, false},
             {&kH264, 9, false},
             {&kMencoder, 1, false},
             {&kMencoder, 3, false},
             {&kMencoder, 9, false}});
}

TEST_F(LosslessTimelineClips, ExactCutHoldsEveryClipOrIsRefused)
{
    RunRows({{&kShortGroups, 3, true},
             {&kShortGroups, 9, true},
             {&kH264, 1, true},
             {&kH264, 3, true},
             {&kH264, 9, true},
             {&kMencoder, 1, true},
             {&kMencoder, 3, true},
             {&kMencoder, 9, true}});
}
