// One rule decides whether clips join without converting: pairs of clips
// that differ in one fact each are judged by the timeline, by the output
// page as it submits the task, and by convworker copying them when the
// engine is handed the timeline's description directly, and again by the
// timeline and the output page over the same clips from the media library
// saved and loaded again. All give the same verdict, with the same fact and
// values; a pair the rule joins is written whole by the worker.

#include "../../MediaTestFolder.h"
#include "../../ProbeOutput.h"
#include "ShippedProfiles.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "Basilvo/Basilvo.h"
#include "ConvertTaskInfo2.h"
#include "Failure.h"
#include "IAVConverter.h"
#include "IProfile.h"
#include "JoinDifference.h"
#include "OutputTask/cmmoutputtask.h"
#include "ProjectData/cdcmediasrcmgr.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/cmediasrcserializer.h"
#include "ProjectData/csourcedata.h"
#include "ProjectData/ctimelineitem.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Fablecut;
using namespace OutputTaskTest;
using Moorland::JoinFact;

namespace {

// The lambda runs on the first call alone, so a later call returns the same application and its
// `home` is ignored. The application is left to live until the process ends, and one that already
// exists is taken over instead of making a second.
QCoreApplication* App(const std::string& home)
{
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // have to be static, not locals.
    static int argc = 1;
    static char name[] = "test_JoinRule";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [&] {
        // HOME is set before the application is made, so that whatever looks up the home directory
        // from then on lands in the test's folder.
        setenv("HOME", home.c_str(), 1);
        return QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    }();
    return app;
}

// What one of the three judges said: the fact that keeps the clips apart
// (None: they join) and both values.
struct Verdict
{
    // The JoinFact as a number, since the worker reports it as one. A default Verdict means "they
    // join": the test leaves it untouched for a joining pair and compares it whole.
    int32_t fact = 0;
    std::string value;
    std::string firstValue;
    std::string clip;
    std::string firstClip;
};

// GoogleTest finds this through the argument's namespace and prints both verdicts readably when an
// EXPECT_EQ fails.
std::ostream& operator<<(std::ostream& out, const Verdict& v)
{
    return out << "fact " << v.fact << " value '" << v.value << "' first '" << v.firstValue << "' clip " << v.clip
               << " first " << v.firstClip;
}

// The timeline's and the output page's answers both come through here. Without a refusal the
// default Verdict is returned and the other members are not read, so it equals the expected value
// of a joining pair.
Verdict FromRefusal(const LosslessJoinRefusal& refusal)
{
    Verdict v;
    if (!refusal.IsRefused())
        return v;
    v.fact = static_cast<int32_t>(refusal.parameter);
    v.value = refusal.value.toStdString();
    v.firstValue = refusal.firstValue.toStdString();
    v.clip = refusal.clip.toStdString();
    v.firstClip = refusal.firstClip.toStdString();
    return v;
}

// The two paths count as well: a judge that finds the right fact but swaps the clips, or names
// another one, does not match.
bool operator==(const Verdict& a, const Verdict& b)
{
    return a.fact == b.fact && a.value == b.value && a.firstValue == b.firstValue && a.clip == b.clip &&
           a.firstClip == b.firstClip;
}

// The clips are encoded once for the suite, while each test gets its own engine, media list and
// importer. Members are destroyed in reverse order, so the importer goes before the list it was
// pointed at, and the manager goes last.
class JoinRule : public ::testing::Test
{
protected:
    // Makes one-second clips, most of them base.mkv with a single fact changed. The FFV1 trio and
    // the two .mov files are separate groups with their own first clip, because their differences
    // need another codec or sound format.
    static void SetUpTestSuite()
    {
        s_folder.reset(new MediaTest::Folder("join-rule"));
        const std::string dir = s_folder->Dir();
        MediaTest::Run("mkdir -p '" + s_folder->Path("home") + "' '" + s_folder->Path("out") + "'");
        App(s_folder->Path("home"));
        // Each command starts in the test's folder, so outputs are bare names. The picture source
        // has to come before the tone: `layout` addresses the tone as input 1.
        const std::string ff = "cd '" + dir + "' && ffmpeg -nostdin -v error -y ";
        auto v = [](const char* size, int rate) {
            return std::string("-f lavfi -i testsrc2=size=") + size + ":rate=" + std::to_string(rate) + ":duration=1 ";
        };
        auto a = [](int rate) {
            return "-f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=1 ";
        };
        // A key picture every 25 pictures gives a 25 fps clip one at its start. The profile is
        // left out so that main.mkv can name its own; `high` adds what the other H.264 clips
        // share.
        const std::string h264 = "-c:v libx264 -preset veryfast -g 25 -bf 2 -pix_fmt yuv420p ";
        const std::string high = h264 + "-profile:v high -level 3.0 ";
        const std::string aac = "-c:a aac -ac 2 ";
        // A layout of three channels from the tone.
        auto layout = [](const char* name) {
            // Copies the mono tone into three channels, so 3.0 and 2.1 agree in channel count and
            // differ in layout alone. Once a filter graph is mapped, ffmpeg stops choosing streams
            // itself, so the picture has to be mapped too.
            return std::string("-filter_complex \"[1:a]pan=") + name +
                   "|c0=c0|c1=c0|c2=c0[a]\" -map 0:v -map \"[a]\" -c:a pcm_s16le ";
        };
        // The chain stops at the first command that fails. level41 and level22 lie on either side
        // of the base clip's level 3.0, so a level is tried both above and below the first clip's.
        s_ok =
            MediaTest::Run(ff + v("320x240", 25) + a(48000) + high + aac + "base.mkv") &&
            MediaTest::Run(ff + v("320x240", 25) + a(48000) + "-c:v mpeg4 -g 25 " + aac + "mpeg4.mkv") &&
            MediaTest::Run(ff + v("320x240", 25) + a(48000) + h264 + "-profile:v main -level 3.0 " + aac +
                           "main.mkv") &&
            MediaTest::Run(ff + v("320x240", 25) + a(48000) + h264 + "-profile:v high -level 4.1 " + aac +
                           "level41.mkv") &&
            MediaTest::Run(ff + v("320x240", 25) + a(48000) + h264 + "-profile:v high -level 2.2 " + aac +
                           "level22.mkv") &&
            MediaTest::Run(ff + v("352x288", 25) + a(48000) + high + aac + "size.mkv") &&
            MediaTest::Run(ff + v("320x240", 30) + a(48000) + high + aac + "rate30.mkv") &&
            MediaTest::Run(ff + v("320x240", 25) + a(48000) + high + "-flags +ildct+ilme -top 1 " + aac + "tff.mkv") &&
            MediaTest::Run(ff + v("320x240", 25) + a(48000) + high + "-vf setsar=4/3 " + aac + "sar.mkv") &&
            MediaTest::Run(ff + v("320x240", 25) + a(48000) + high + "-c:a ac3 -ac 2 ac3.mkv") &&
            MediaTest::Run(ff + v("320x240", 25) + a(44100) + high + aac + "rate44.mkv") &&
            MediaTest::Run(ff + v("320x240", 25) + a(48000) + high + "-c:a aac -ac 1 mono.mkv") &&
            MediaTest::Run(ff + v("320x240", 25) + a(48000) + "-c:v ffv1 -pix_fmt yuv420p " + aac + "ffv1.mkv") &&
            MediaTest::Run(ff + v("320x240", 25) + a(48000) + "-c:v ffv1 -pix_fmt yuv444p " + aac + "ffv1-444.mkv") &&
            MediaTest::Run(ff + v("320x240", 25) + a(48000) + "-c:v ffv1 -pix_fmt yuv420p10le " + aac +
                           "ffv1-10.mkv") &&
            MediaTest::Run(ff + v("320x240", 25) + a(48000) + layout("3.0") + high + "l30.mov") &&
            MediaTest::Run(ff + v("320x240", 25) + a(48000) + layout("2.1") + high + "l21.mov");
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    void SetUp() override
    {
        // A failed encode is reported here, in each test, since SetUpTestSuite only records the
        // result.
        ASSERT_TRUE(s_ok) << "the ffmpeg program could not make the test's media";
        // This setting belongs to the whole process, so it is put to a known value before each
        // test.
        CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", 0);
        m_engine.reset(CreateAVConverter(nullptr));
        ASSERT_TRUE(m_engine);
        m_engine->SetMaxRunProgressCount(2);
        m_engine->SetUseCPUCore(1);
    }

    // Imports the files into m_list and fills m_clips by bare file name. A failed ASSERT here
    // returns from this helper but not from the test, which therefore checks each clip it takes
    // from the map.
    void Import(const std::vector<std::string>& names)
    {
        m_importer.reset(new CDCMediaSrcMgr(nullptr, m_media.manager));
        m_importer->SetSourceStructure(&m_list);
        m_importer->SetDefaultLibraryFile(QString::fromStdString(s_folder->Path("library.fml")));
        QStringList paths;
        for (const std::string& n : names)
            paths << QString::fromStdString(s_folder->Path(n.c_str()));
        // The spy is connected before the import starts, so a signal sent early is still counted.
        QSignalSpy done(m_importer.get(), &CDCMediaSrcMgr::signal_OnAllFilesImportFinished);
        ASSERT_TRUE(m_importer->ImportMediaFiles(paths));
        // wait() runs the event loop, which lets queued signals arrive; the loop ends once the
        // finish signal has been recorded.
        while (done.isEmpty())
            done.wait(50);
        for (ISourceDataItem* item : m_list.GetSourceDataItems()) {
            auto* clip = dynamic_cast<CMediaSourceItem*>(item);
            ASSERT_NE(clip, nullptr);
            // The last part of the path is the key: ".../base.mkv" becomes "base.mkv", the name
            // used in the case table.
            m_clips[clip->GetSrcFileFullPath().section('/', -1).toStdString()] = clip;
        }
    }

    // Waits for the engine to end the job: its state, 4 or 5.
    int Finish(Moorland::ConvertTaskInfo2* record)
    {
        // The two end states are the only way out, so callers start the engine first. Polling
        // needs no event loop.
        while (record->GetState() != Moorland::CONVERT_TASK_FAILED &&
               record->GetState() != Moorland::CONVERT_TASK_FINISHED)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return record->GetState();
    }

    static std::unique_ptr<MediaTest::Folder> s_folder;
    static bool s_ok;
    MediaTest::ManagerHolder m_media;
    EnginePtr m_engine;
    CSourceData m_list;
    std::unique_ptr<CDCMediaSrcMgr> m_importer;
    std::map<std::string, CMediaSourceItem*> m_clips;
};

std::unique_ptr<MediaTest::Folder> JoinRule::s_folder;
bool JoinRule::s_ok = false;

} // namespace

TEST_F(JoinRule, TimelineOutputPageAndWorkerGiveOneVerdict)
{
    // A missing worker fails the test instead of skipping it, because the worker is one of the
    // judges compared.
    ASSERT_EQ(access(FABLECUT_BIN_DIR "/convworker", X_OK), 0);
    struct Case
    {
        // `first` goes onto the timeline first and is what `clip` is measured against; `value`
        // belongs to `clip` and `firstValue` to `first`.
        const char* first;
        const char* clip;
        JoinFact fact;
        const char* value;
        const char* firstValue;
    };
    // In the size row, 352x288 is size.mkv's and 320x240 base.mkv's. ffv1-10 differs from ffv1 in
    // its pixel format's name as well (yuv420p10le), yet the fact expected is the bit depth, 10
    // against 8.
    const Case cases[] = {
        {"base.mkv", "mpeg4.mkv", JoinFact::PictureCodec, "mpeg4", "h264"},
        // Every clip's parameter sets go along: another profile or level
        // decodes as its own.
        {"base.mkv", "main.mkv", JoinFact::None, "", ""},
        {"base.mkv", "level41.mkv", JoinFact::None, "", ""},
        {"base.mkv", "level22.mkv", JoinFact::None, "", ""},
        {"base.mkv", "size.mkv", JoinFact::PictureSize, "352x288", "320x240"},
        {"ffv1.mkv", "ffv1-444.mkv", JoinFact::PixelFormat, "yuv444p", "yuv420p"},
        {"ffv1.mkv", "ffv1-10.mkv", JoinFact::BitDepth, "10", "8"},
        // Each picture keeps its own time.
        {"base.mkv", "rate30.mkv", JoinFact::None, "", ""},
        {"base.mkv", "tff.mkv", JoinFact::FieldOrder, "2", "1"},
        {"base.mkv", "sar.mkv", JoinFact::SampleAspect, "4:3", "1:1"},
        {"base.mkv", "ac3.mkv", JoinFact::SoundCodec, "ac3", "aac"},
        {"base.mkv", "rate44.mkv", JoinFact::SoundSampleRate, "44100 Hz", "48000 Hz"},
        {"base.mkv", "mono.mkv", JoinFact::SoundChannelCount, "1", "2"},
        {"l30.mov", "l21.mov", JoinFact::SoundLayout, "2.1", "3.0"},
    };
    Import({"base.mkv", "mpeg4.mkv", "main.mkv", "level41.mkv", "level22.mkv", "size.mkv", "ffv1.mkv", "ffv1-444.mkv",
            "ffv1-10.mkv", "rate30.mkv", "tff.mkv", "sar.mkv", "ac3.mkv", "rate44.mkv", "mono.mkv", "l30.mov",
            "l21.mov"});
    // The library saved and loaded again, as the program does between runs.
    const QString signature = "0123456789abcdef0123456789abcdef";
    // A file apart from the importer's own library.fml, so that the two don't overwrite each
    // other.
    const QString library = QString::fromStdString(s_folder->Path("reloaded.fml"));
    QMutex mutex;
    ASSERT_TRUE(CMediaSrcSerializer::WriteLibraryFile(library, signature, &m_list, &mutex));
    QList<CMediaSourceItem*> loaded;
    QStringList failed;
    // Builds new clip items from the file; they are separate from those in m_list and have to be
    // freed by this test.
    ASSERT_TRUE(CMediaSrcSerializer::ReadLibraryFile(library, signature, m_media.manager, loaded, failed));
    EXPECT_TRUE(failed.isEmpty()) << failed.join('\n').toStdString();
    // A failed ASSERT returns from the middle of the test, so a destructor frees the loaded items.
    // The guard stands outside the loop: the timelines and tasks that use the items are gone
    // before it runs.
    struct Free
    {
        QList<CMediaSourceItem*>& items;
        ~Free()
        {
            for (CMediaSourceItem* item : items)
                item->Free();
        }
    } freeLoaded{loaded};
    std::map<std::string, CMediaSourceItem*> reloaded;
    for (CMediaSourceItem* item : loaded)
        reloaded[item->GetSrcFileFullPath().section('/', -1).toStdString()] = item;
    ProfilePtr profile = ShippedProfile(3101); // Lossless MKV
    ASSERT_TRUE(profile);
    // Numbers the output and description files, so that no case writes over another's.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " + " + c.clip);
        // operator[] gives a null pointer for a name that was not imported, which is caught here
        // before it is used.
        ASSERT_TRUE(m_clips[c.first] && m_clips[c.clip]);
        // Stays at its default for a pair that joins. For base.mkv + mono.mkv it becomes
        // SoundChannelCount, "1", "2", then the paths of mono.mkv and base.mkv.
        Verdict expected;
        if (c.fact != JoinFact::None)
            expected = {static_cast<int32_t>(c.fact), c.value, c.firstValue, s_folder->Path(c.clip),
                        s_folder->Path(c.first)};

        CTimelineItem timeline;
        timeline.SetAVManager(m_media.manager);
        // The order matters: the clip appended first supplies the first value and first path of
        // the verdict.
        ASSERT_TRUE(timeline.AppendItem(m_clips[c.first]));
        ASSERT_TRUE(timeline.AppendItem(m_clips[c.clip]));
        EXPECT_EQ(FromRefusal(timeline.LosslessJoinRefusalOf()), expected) << "the timeline";
        EXPECT_EQ(timeline.EnableLosslessOutput(), c.fact == JoinFact::None);
        ASSERT_TRUE(reloaded[c.first] && reloaded[c.clip]);
        // The same pair from the reloaded items: a fact lost or altered by saving and loading
        // would change this verdict.
        CTimelineItem reloadedTimeline;
        reloadedTimeline.SetAVManager(m_media.manager);
        ASSERT_TRUE(reloadedTimeline.AppendItem(reloaded[c.first]));
        ASSERT_TRUE(reloadedTimeline.AppendItem(reloaded[c.clip]));
        EXPECT_EQ(FromRefusal(reloadedTimeline.LosslessJoinRefusalOf()), expected) << "the reloaded timeline";
        EXPECT_EQ(reloadedTimeline.EnableLosslessOutput(), c.fact == JoinFact::None);

        // The output page hands the task on, or refuses it with the fact.
        CMMOutputTask task(m_media.manager, nullptr, nullptr);
        // The task is handed a pointer to the timeline, which is declared before it and so
        // outlives it.
        task.SetSrcTimelineItem(&timeline);
        task.SetProfile(profile.get());
        task.SetOutputDstFloder(QString::fromStdString(s_folder->Path("out")));
        task.SetOutputDstName(QString("page%1").arg(n));
        // Checked as the task list checks it, away from the window.
        if (QString key; std::unique_ptr<LosslessCheck> check = task.LosslessCheckToRun(&key))
            task.TakeLosslessCheckResult(key, check->Run());
        // Drops the message of an earlier case, so that the text printed by the check below
        // belongs to this one.
        GetQuentaException()->Clear();
        // A null record means the page refused the task. Otherwise the job waits in the engine
        // until StartConvert.
        Moorland::ConvertTaskInfo2* record = task.GenerateConverterTask(m_engine.get());
        EXPECT_EQ(record != nullptr, c.fact == JoinFact::None) << GetQuentaException()->GetExceptionMsg();
        EXPECT_EQ(FromRefusal(task.GetLosslessJoinRefusal()), expected) << "the output page";

        // The worker, handed the timeline's description past the page.
        Verdict worker;
        // After a refusal there is no job from the page, so the timeline's description is written
        // out and queued directly, which makes the worker judge the pair itself.
        if (!record) {
            const std::string seix = s_folder->Path(("pair" + std::to_string(n) + ".seix").c_str());
            ASSERT_TRUE(timeline.WriteSeixFile(QString::fromStdString(seix), true));
            const std::string out = s_folder->Path(("out/worker" + std::to_string(n) + ".mkv").c_str());
            const int id = m_engine->AddConvertTask(seix.c_str(), out.c_str(), profile.get(), false, "");
            ASSERT_GE(id, 0);
            record = m_engine->GetConvertTaskInfo(id);
            ASSERT_TRUE(m_engine->StartConvert());
            ASSERT_EQ(Finish(record), Moorland::CONVERT_TASK_FAILED);
            QuentaBased::Failure failure;
            const std::string reason = m_engine->GetConvertTaskFailure(id);
            ASSERT_TRUE(QuentaBased::ReadFailure(reason, &failure)) << reason;
            // The kind is checked before the figures are read: a worker that failed for some other
            // reason has given no verdict on the join.
            ASSERT_EQ(failure.kind, FailureKind::JoinRefused) << reason;
            // Figures are text, so the fact's number is converted back. The order follows
            // Verdict's members.
            worker = {std::atoi(failure.Figure("parameter").c_str()), failure.Figure("value"),
                      failure.Figure("firstValue"), failure.Figure("clip"), failure.Figure("firstClip")};
            EXPECT_NE(access(out.c_str(), F_OK), 0) << "a refused join leaves no output";
        } else {
            ASSERT_TRUE(m_engine->StartConvert());
            ASSERT_EQ(Finish(record), Moorland::CONVERT_TASK_FINISHED) << JobErrorText(record);
            // Both clips' pictures, each once.
            const std::string out = task.GetTaskDstFilePath().toStdString();
            const long pictures = MediaTest::CountPackets(out, "v:0");
            // One second of each clip: 25 + 25 pictures, or 25 + 30 with rate30.mkv. A copy that
            // dropped or repeated a picture would change the count.
            const int expectedPictures = std::string(c.clip) == "rate30.mkv" ? 55 : 50;
            EXPECT_EQ(pictures, expectedPictures) << out;
        }
        EXPECT_EQ(worker, expected) << "the worker";

        // The output page over the reloaded library's clips.
        CMMOutputTask reloadedTask(m_media.manager, nullptr, nullptr);
        reloadedTask.SetSrcTimelineItem(&reloadedTimeline);
        reloadedTask.SetProfile(profile.get());
        reloadedTask.SetOutputDstFloder(QString::fromStdString(s_folder->Path("out")));
        // Another name than the first page's, since both write to the same folder.
        reloadedTask.SetOutputDstName(QString("reloaded%1").arg(n));
        // Checked as the task list checks it, away from the window.
        if (QString key; std::unique_ptr<LosslessCheck> check = reloadedTask.LosslessCheckToRun(&key))
            reloadedTask.TakeLosslessCheckResult(key, check->Run());
        GetQuentaException()->Clear();
        Moorland::ConvertTaskInfo2* reloadedRecord = reloadedTask.GenerateConverterTask(m_engine.get());
        EXPECT_EQ(reloadedRecord != nullptr, c.fact == JoinFact::None) << GetQuentaException()->GetExceptionMsg();
        EXPECT_EQ(FromRefusal(reloadedTask.GetLosslessJoinRefusal()), expected) << "the reloaded output page";
        // Only a joining pair is converted again here; for a refused one the page's verdict is the
        // whole check.
        if (reloadedRecord) {
            ASSERT_TRUE(m_engine->StartConvert());
            EXPECT_EQ(Finish(reloadedRecord), Moorland::CONVERT_TASK_FINISHED) << JobErrorText(reloadedRecord);
        }
        ++n;
    }
}
