// The output task over a timeline of hand-described clips, with a media
// manager whose simple-edit timeline records its calls, a conversion engine
// that records its tasks and a device database that records what it is told.

#include "OutputTask/cmmoutputtask.h"

#include "Basilvo/Basilvo.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "CBaseException.h"
#include "CLockedFolder.h"
#include "ConvertTaskInfo2.h"
#include "Failure.h"
#include "IAVConverter.h"
#include "IAVManager.h"
#include "IMirendo.h"
#include "IProfile.h"
#include "ISimpleEditTimeLine.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/ctimelineitem.h"
#include "ProjectData/seixwriting.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The initialiser runs before main, so the home and XDG folders already point into a temporary
// directory when the first test starts. The statics inside the lambda live until the process
// exits: QCoreApplication keeps a reference to argc, and the directory must outlast each test. A
// copy of this program started by exec runs this again and gets a new XDG_DATA_HOME, which is why
// the kill tests hand the home folder over under a name of their own.
const bool kSandboxed = [] {
    static int argc = 1;
    static char name[] = "test_cmmoutputtask";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    setenv("HOME", dir.path().toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", (dir.path() + "/data").toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit().constData(), 1);
    return true;
}();

// Ends each entry with a newline, the last one too, and gives an empty string for no entries.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// ------------------------------------------------------------ recording fakes

class RecordingTimeLine : public Moorland::ISimpleEditTimeLine
{
public:
    // The calls in the order they came. The list is also what a saved description file holds, so a
    // test can tell from a file's text which clips went into the timeline.
    std::vector<std::string> calls;
    // Copied from the manager's bFailSaves when the timeline is created; setting the manager's
    // flag later leaves this one as it was.
    bool failSave = false;
    void Log(const std::string& s) { calls.push_back(s); }
    // Serves both save methods; sWhat tells them apart in the log. The call is logged even when it
    // is told to fail, and a failing save leaves the file at path untouched, so a description
    // written earlier keeps its old text.
    bool Save(const char* sWhat, const char* path)
    {
        Log(std::string(sWhat) + " " + path);
        if (failSave) {
            GetQuentaException()->SetException(QB_ERR_FILE_IO, "disk full", __LINE__, "test");
            return false;
        }
        // The call's own line was logged above, so the file ends with the save that wrote it. For
        // one clip it holds a line such as "InsertClip /media/clip.mp4" before that.
        std::ofstream out(path);
        out << Joined(calls);
        return bool(out);
    }

    bool LoadTimeLine(const char*) override { return false; }
    bool SaveTimeLine(const char* path) override { return Save("SaveTimeLine", path); }
    void DisableStreamType(int) override {}
    void RegisterItemChangedCallBack(Moorland::IOnItemChangedCallBack*) override {}
    int GetClipCount() override { return 0; }
    bool RemoveClip(int) override { return false; }
    bool MoveClip(int, int) override { return false; }
    bool GetClip(int, Moorland::SimpleEditClipEntry*) override { return false; }
    bool SetClipAudioSource(int, const char*, int, int) override { return true; }
    bool SetReplaceAudio(const char*, int, int) override { return true; }
    uint32_t GetDuration() override { return 0; }
    int GetClipEffectCount(int) override { return 0; }
    // Records just the source address, which is enough for the tests that search a description for
    // its clips.
    bool InsertClip(int, const Moorland::SimpleEditClipEntry* e) override
    {
        Log(std::string("InsertClip ") + e->sourceAddress);
        return true;
    }
    bool RemoveClipFilter(int, void*, int) override { return false; }
    int GetClipFilterCount(int) override { return 0; }
    bool SetClipTrim(int, int32_t, int32_t) override { return true; }
    bool SetClipCrop(int, uint32_t, uint32_t, uint32_t, uint32_t) override { return true; }
    int GetClipIndexAt(uint32_t) override { return 0; }
    void ClearTimeLine() override {}
    bool SetClipVolume(int, double) override { return true; }
    bool SetClipMute(int, int) override { return true; }
    bool SetClipInterlaced(int, int) override { return true; }
    bool SetClipSpeed(int, double) override { return true; }
    // The pointer only has to be non-null: the filter methods of this fake ignore the handle they
    // are given.
    void* GetClipHandle(int) override { return this; }
    bool AddClipFilter(int, void*, const char*, const char**, const char**) override { return true; }
    bool AddClipEffect(int, int, const char*, const char**, const char**) override { return true; }
    bool AddTransition(int, const char*, uint32_t) override { return false; }
    bool RemoveTransition(int) override { return false; }
    bool AddSubtitle(const char*) override { return false; }
    bool RemoveSubtitle() override { return false; }
    bool AddBackgroundAudio(const char*, int) override { return false; }
    bool RemoveBackgroundAudio() override { return false; }
    bool SetBackgroundAudioVolume(double) override { return false; }
    bool SetOutputSize(int, int) override { return true; }
    bool SetOutputFrameRate(uint32_t, uint32_t) override { return true; }
    bool SetOutputFormat(int, const Moorland::SimpleEditOutputFormat*) override { return true; }
    bool InsertSource(int index, const char* path, const char* importer, int32_t start, int32_t end, int movie,
                      int reserved) override
    {
        std::ostringstream line;
        line << "InsertSource " << index << " " << path << " " << importer << " " << start << " " << end << " " << movie
             << " " << reserved;
        Log(line.str());
        return true;
    }
    bool SetOutputStreams(int streams) override
    {
        Log("SetOutputStreams " + std::to_string(streams));
        return true;
    }
    bool SetFrameRate(double rate) override
    {
        std::ostringstream line;
        line << "SetFrameRate " << rate;
        Log(line.str());
        return true;
    }
    bool SaveToFile(const char* path) override { return Save("SaveToFile", path); }
};

// Lends out a timeline that the manager owns. Releasing the importer therefore leaves the timeline
// and its log in place for the test to read.
class RecordingImporter : public Moorland::IAVImporter
{
public:
    RecordingImporter(RecordingTimeLine* pTimeline, int& nReleases) : m_pTimeline(pTimeline), m_nReleases(nReleases) {}
    const Moorland::ImporterInfo* GetInfo() override { return nullptr; }
    // The pointer goes out as void* and is cast back to the interface by the caller. That holds
    // because RecordingTimeLine has the interface as its single base, at the same address; another
    // base put before it would break the cast.
    void* GetInterface(const char* name) override
    {
        return std::strcmp(name, "ISimpleEditTimeLine") == 0 ? m_pTimeline : nullptr;
    }
    bool Open(const char*) override { return false; }
    const char* GetFilePath() override { return ""; }
    uint32_t GetMovieCount() override { return 0; }
    Moorland::MovieInfo* GetMovieInfoAt(uint32_t) override { return nullptr; }
    Moorland::IAVCompressedSource* CreatePacketSource(int, int, const int*) override { return nullptr; }
    Moorland::IAVSource* CreateSource(int, int, int) override { return nullptr; }
    uint32_t GetMovieDuration(int) override { return 0; }
    bool SetOption(const char*, const char*) override { return false; }
    // The object deletes itself, so it must come from new, as in CreateImporterByName, and must
    // not be touched after this call.
    void Release() override
    {
        ++m_nReleases;
        delete this;
    }
    Moorland::IAVSource2* CreateMultiSource(int, Moorland::SMItemInfo*, int) override { return nullptr; }

private:
    RecordingTimeLine* m_pTimeline;
    // Refers to the manager's counter, so the manager has to outlive the importers it hands out.
    int& m_nReleases;
};

// Hands out a new recording timeline for each simple-edit importer asked for and keeps them all
// until it is destroyed. The vector holds owning pointers, so its growth does not move the
// timelines and the raw pointers given to importers stay valid.
class RecordingManager : public Moorland::IAVManager
{
public:
    std::vector<std::unique_ptr<RecordingTimeLine>> timelines;
    // Counts the simple-edit importers handed out. Tests compare it before and after a step to
    // show that the step wrote no description of its own.
    int nCreated = 0;
    int nReleases = 0;
    // Read when an importer is created, so it must be set before the save that is meant to fail
    // gets its timeline.
    bool bFailSaves = false;
    RecordingTimeLine* Last() { return timelines.empty() ? nullptr : timelines.back().get(); }

    void Release() override {}
    // Any other importer name gives null, so code that asks for a different one fails in the test
    // rather than being recorded as a timeline.
    Moorland::IAVImporter* CreateImporterByName(const char* name) override
    {
        if (std::strcmp(name, "SimpleEditImporter") != 0)
            return nullptr;
        timelines.emplace_back(new RecordingTimeLine);
        timelines.back()->failSave = bFailSaves;
        ++nCreated;
        return new RecordingImporter(timelines.back().get(), nReleases);
    }
    Moorland::IAVImporter* CreateImporter(const char*) override { return nullptr; }
    Moorland::IAVExporter* CreateExporterByName(const char*) override { return nullptr; }
    Moorland::IAVSource* CreateSourceFromAddress(const char*, const char*, int*, int*, int*,
                                                 Moorland::MovieInfo**) override
    {
        return nullptr;
    }
    Moorland::IVideoProcessor* CreateVideoProcessor(const char*) override { return nullptr; }
    Moorland::IAudioEffect* CreateAudioEffect(const char*) override { return nullptr; }
    bool ApplyConfigString(const char*) override { return true; }
    uint32_t GetImporterCount() override { return 0; }
    const Moorland::ImporterInfo* GetImporterInfoAt(uint32_t) override { return nullptr; }
    uint32_t GetExporterCount() override { return 0; }
    const char* GetExporterNameAt(uint32_t) override { return nullptr; }
    const char* GetOption(const char*) override { return nullptr; }
    const char* GetVersion() override { return "test"; }
    bool CanImportFile(const char*) override { return false; }
    void SetMessageHandler(QuentaBased::IMessageHandler*) override {}
    Moorland::IAVSource* CreateSourceFromFile(const char*, int, int) override { return nullptr; }
    void SetOption(const char*, const char*) override {}
    bool GetProperty(const char*, char*, int*) override { return false; }
    Moorland::IAccurateTrimManager* CreateAccurateTrimManager(const char*) override { return nullptr; }
    Moorland::IDiscCreator* CreateDiscCreator(const char*) override { return nullptr; }
};

// Stands in for the conversion engine: it stores what a task submits and converts nothing. Task
// ids are the indexes into the added list, and each id below 8 has a record.
class RecordingConverter : public Moorland::IAVConverter
{
public:
    // A snapshot taken at submission. The text and numbers are copied out because the task may
    // change or delete its profile and description file afterwards.
    struct Added
    {
        std::string sSrc, sDst, sImporter, sSrcText;
        bool bTwoPass;
        int nVideoBitrate;
        int nAVInclude;
        double dFrameRate;
    };
    std::vector<Added> added;
    bool bRefuse = false;
    // Zeroed records at fixed addresses, so a test can compare the pointer a task returns with
    // &records[n]. The eight slots limit how many tasks one converter can serve: for id 8
    // GetConvertTaskInfo gives null.
    Moorland::ConvertTaskInfo2 records[8] = {};

    // Returns the new task's index, starting at 0. With bRefuse set it leaves an error in the
    // shared exception object, returns -1 and records nothing, which lets a test check that the
    // engine's reason reaches the caller.
    int AddConvertTask(const char* src, const char* dst, IProfile* profile, bool twoPass, const char* importer) override
    {
        if (bRefuse) {
            GetQuentaException()->SetException(QB_ERR_DEST_SMALL, "no room", __LINE__, "test");
            return -1;
        }
        // The description is read now, while the task's copy is still there. A source that cannot
        // be opened leaves the text empty, and a test looking for an InsertClip line in it then
        // fails.
        std::ifstream in(src);
        std::ostringstream text;
        text << in.rdbuf();
        IVideoProfile* pVideo = profile->GetVideoProfile();
        IFileProfile* pFile = profile->GetFileProfile();
        // The fallbacks mark a missing part of the profile: bitrate 0 and frame rate -1 without a
        // video profile, stream choice -1 without a file profile.
        added.push_back({src, dst, importer, text.str(), twoPass, pVideo ? pVideo->GetBitrate() : 0,
                         pFile ? pFile->GetAVInclude() : -1, pVideo ? pVideo->GetFrameRate() : -1.0});
        return static_cast<int>(added.size()) - 1;
    }
    bool StartConvert() override { return true; }
    bool StopConvert(int) override { return true; }
    bool ResumeConvertTask(int) override { return true; }
    bool PauseConvertTask(int) override { return true; }
    bool RemoveConvertTask(int) override { return true; }
    bool StopAllConvertTasks() override { return true; }
    Moorland::ConvertTaskInfo2* GetConvertTaskInfo(int id) override
    {
        return id >= 0 && id < 8 ? &records[id] : nullptr;
    }
    void SetMaxRunProgressCount(int) override {}
    void SetUseCPUCore(int) override {}
    void Release() override {}
};

// Records the source facts a task passes on and leaves the profile as it is, so a changed bitrate
// or frame rate seen by the converter comes from somewhere else.
struct RecordingMirendo : IMirendo
{
    int nCalls = 0;
    TaskSourceInfo seen;
    std::string sVideoCodec;
    bool AdjustProfile(const TaskSourceInfo* pSource, IProfile*) override
    {
        ++nCalls;
        // This copies the struct with its pointers, not the text behind them. The codec name is
        // therefore copied into a string of its own, which stays readable after the call; a null
        // name becomes an empty string.
        seen = *pSource;
        sVideoCodec = pSource->pszVideoCodec ? pSource->pszVideoCodec : "";
        return true;
    }
    const char* GetAudioBitrateList(const char*, int, int, const char* sList) override { return sList; }
    void Release() override {}
};

// -------------------------------------------------------------- clips, profiles

// One movie with the asked streams, freed as the media manager frees its own.
struct Movie
{
    // Owns its strings and stream array through strdup and calloc, to match the free calls in the
    // destructor. An object must not be copied, since both copies would free the same memory.
    Moorland::MovieInfo info{};
    Movie(bool bVideo, bool bAudio, int nWidth)
    {
        info.name = strdup("movie");
        info.format = strdup("mov,mp4");
        // Room for three zeroed streams, of which at most two are filled. The zeroes leave the
        // fields that are not set below at 0 or null.
        info.streams = static_cast<Moorland::StreamInfo*>(calloc(3, sizeof(Moorland::StreamInfo)));
        if (bVideo) {
            // The count is both the index of the next free slot and the number of streams so far:
            // with both streams asked for, video takes slot 0 and audio slot 1. The ids are fixed
            // and do not follow the slots.
            Moorland::StreamInfo& s = info.streams[info.streamCount++];
            s.type = Moorland::StreamTypeVideo;
            s.id = 0;
            s.codecName = strdup("h264");
            s.width = nWidth;
            s.height = 240;
            // 30000/1001 is about 29.97003, which the tests compare with 29.97 to within 0.001.
            s.frameRate = Moorland::PackFrameRate(30000, 1001);
            s.aspect = 1u << 16 | 1u;
            // Chosen so that rounding shows: divided by 1000 and cut off it gives 4999, while
            // rounding to the nearest would give 5000. The lossless test expects 4999.
            s.bitRate = 4999999;
            s.duration = 10.0;
        }
        if (bAudio) {
            Moorland::StreamInfo& s = info.streams[info.streamCount++];
            s.type = Moorland::StreamTypeAudio;
            s.id = 1;
            s.codecName = strdup("aac");
            s.sampleRate = 48000;
            s.channels = 6;
            s.bitRate = 192000;
            s.duration = 10.0;
        }
    }
    ~Movie()
    {
        // The names go before the array that holds their pointers.
        for (uint32_t i = 0; i < info.streamCount; ++i)
            free(info.streams[i].codecName);
        free(info.streams);
        free(info.name);
        free(info.format);
    }
};

// Builds a clip with one video and one audio stream, trimmed from 0 to dSeconds. The path serves
// as the name too, so a test can recognise a clip by its path in either place. A width other than
// 320 makes its pictures unlike those of the other clips.
std::unique_ptr<Fablecut::CMediaSourceItem> Clip(const QString& sPath, double dSeconds, int nFrameValue,
                                                 int nWidth = 320)
{
    // The movie and the list of pointers to it are gone when this function returns, so nothing may
    // look into them through the clip later.
    Movie movie(true, true, nWidth);
    auto clip = std::make_unique<Fablecut::CMediaSourceItem>();
    clip->SetSrcFileFullPath(sPath);
    clip->setName(sPath);
    clip->SetImporterName("FFImporter");
    Moorland::MovieInfo* list[] = {&movie.info};
    clip->SetMovieInfos(list, 1);
    clip->SetTrimEndPoint(dSeconds, false);
    clip->SetTrimStartPoint(0.0, false);
    clip->SetFrameValue(nFrameValue);
    return clip;
}

// Lets unique_ptr give a profile back through its Release method instead of delete.
struct ProfileReleaser
{
    void operator()(IProfile* p) const { p->Release(); }
};
using ProfilePtr = std::unique_ptr<IProfile, ProfileReleaser>;

// The values are starting points that the tests look for: frame rate 0 means the profile sets
// none, so the source's 29.97 is expected at the engine, and the bitrate of 1000 shows whether a
// task has adjusted it.
ProfilePtr Profile(const char* sFormat, const char* sExt, int nAVInclude = 0)
{
    ProfilePtr p(CreateProfile());
    p->GetDesc()->SetFormatName(sFormat);
    p->GetFileProfile()->SetFileExt(sExt);
    p->GetFileProfile()->SetAVInclude(nAVInclude);
    p->GetVideoProfile()->SetCodecName("h264");
    p->GetVideoProfile()->SetFrameRate(0.0);
    p->GetVideoProfile()->SetWidth(640);
    p->GetVideoProfile()->SetHeight(480);
    p->GetVideoProfile()->SetBitrate(1000);
    p->GetAudioProfile()->SetCodecName("mp3");
    p->GetAudioProfile()->SetChannels(2);
    return p;
}

// Reads the shared exception object. Attaching a timeline returns nothing, so the tests learn from
// this code, where 0 is success, whether it worked.
int LastCode()
{
    return GetQuentaException()->GetExceptionCode();
}

// Gives each test a temporary folder, a timeline and one task wired to the fakes. The member order
// matters: members are destroyed from last to first, so the timeline goes before the manager it
// uses, and the folder goes after all of them.
class OutputTaskTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        // The task's own descriptions are made in the temporary folder.
        m_sOldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        // Has to come before the task is made, so that the description files of the test land in
        // m_tmp, where TaskFiles looks for them. Child programs started by the tests inherit it
        // and share the folder.
        setenv("TMPDIR", m_tmp.path().toLocal8Bit().constData(), 1);
        m_timeline.SetAVManager(&m_manager);
        m_task.reset(new CMMOutputTask(&m_manager, &m_mirendo, nullptr));
    }
    void TearDown() override
    {
        // The task goes while TMPDIR still names the test's folder and the folder still exists, so
        // its tidying up happens there.
        m_task.reset();
        if (m_sOldTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", m_sOldTmp.c_str(), 1);
    }
    // Appends clips of 2 seconds each, so two names make a timeline of 4 seconds. The frame values
    // run 0, 25, 50 and so on. A clip object lasts for one pass of the loop, so tests refer to
    // clips by path, not by pointer.
    void Fill(std::initializer_list<const char*> names)
    {
        int n = 0;
        for (const char* sName : names) {
            auto clip = Clip(QString("/media/") + sName, 2.0, 25 * n++);
            ASSERT_TRUE(m_timeline.AppendItem(clip.get()));
        }
    }
    // The descriptions in the temporary folder and in the program's own
    // folder there, by their paths from the temporary folder.
    QStringList TaskFiles() const
    {
        // Folders are listed along with files, so a folder standing in a description's place still
        // shows up.
        QStringList files = QDir(m_tmp.path()).entryList({"*.seix"}, QDir::Files | QDir::Dirs);
        for (const QString& sFolder : QDir(m_tmp.path()).entryList({"fablecut-edit-*"}, QDir::Dirs)) {
            for (const QString& sName :
                 QDir(m_tmp.path() + "/" + sFolder).entryList({"*.seix"}, QDir::Files | QDir::Dirs))
                files << sFolder + "/" + sName;
        }
        // The two kinds can be told apart by form: a file directly in the temporary folder is a
        // bare name such as "tmpfUSER.seix", one in a program's folder is
        // "fablecut-edit-…/name.seix".
        return files;
    }

    QTemporaryDir m_tmp;
    std::string m_sOldTmp;
    RecordingManager m_manager;
    RecordingMirendo m_mirendo;
    RecordingConverter m_converter;
    CTimelineItem m_timeline;
    std::unique_ptr<CMMOutputTask> m_task;
};

TEST_F(OutputTaskTest, NewTaskReservesNamesOnlyAndHasNoJobYet)
{
    EXPECT_TRUE(TaskFiles().isEmpty()) << "no description file before a timeline is attached";
    EXPECT_EQ(m_task->GetConvertTaskID(), -1);
    EXPECT_EQ(m_task->GetBaseConvertTaskInfo(), nullptr);
    EXPECT_TRUE(m_task->GetTaskDstFilePath().isEmpty());
    EXPECT_EQ(m_task->GetProfile(true), nullptr);
    // The two answers differ on a new task: the upload flag starts as true, but without a profile
    // the task does not count as a YouTube task.
    EXPECT_FALSE(m_task->IsYoutubeTask());
    EXPECT_TRUE(m_task->GetUploadtoYoutube());
    EXPECT_EQ(m_task->GetYoutubeInfo()->GetTitle(), "Title");
    m_task.reset(); // deletes two files that were never made, quietly
}

TEST_F(OutputTaskTest, DescriptionsLieInTheProgramsOwnFolderAndAKilledProgramsAreRemovedByTheNext)
{
    // A program killed while its task's description was in place: a child
    // that makes the folder the way the task does and dies without tidying.
    const pid_t child = fork();
    if (child == 0) {
        // The object is deliberately not deleted, so its folder stays behind as after a kill.
        auto* folder = new QuentaBased::CLockedFolder("fablecut-edit-");
        std::ofstream(folder->Path() + "/tmpfLEFT.seix") << "left";
        // An ordinary exit would run the destructors of the statics this child got from fork,
        // among them the temporary directory of the sandbox, and so remove the folder the parent
        // is still using. The file is already written, since the temporary stream closed at the
        // end of its statement.
        _exit(0);
    }
    int status = 0;
    // Waiting until the child has ended matters: the next task must meet the folder of a dead
    // program, not of a running one.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(TaskFiles().size(), 1);
    // A user's file of that shape beside it is not the program's.
    std::ofstream((m_tmp.path() + "/tmpfUSER.seix").toStdString()) << "the user's";

    m_task.reset(new CMMOutputTask(&m_manager, &m_mirendo, nullptr));
    Fill({"a.mp4"});
    m_task->SetSrcTimelineItem(&m_timeline);
    ASSERT_EQ(LastCode(), 0);
    QStringList files = TaskFiles();
    const QString sTimelines = QFileInfo(m_timeline.GetSeixFile()).fileName();
    // The timeline's own description lies in a program folder, so it is matched by its end, with
    // the slash before it. What remains is the user's file and the task's copy.
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const QString& sFile) { return sFile.endsWith("/" + sTimelines); }),
                files.end());
    ASSERT_EQ(files.size(), 2) << files.join(" ").toStdString();
    EXPECT_TRUE(files.contains("tmpfUSER.seix"));
    files.removeAll("tmpfUSER.seix");
    EXPECT_TRUE(files[0].startsWith("fablecut-edit-")) << "the task's copy, in the program's own folder";
    EXPECT_FALSE(files[0].endsWith("tmpfLEFT.seix")) << "the killed program's is gone";
    // The killed program's folder itself is gone, not just the file in it: the one folder left
    // belongs to this program.
    EXPECT_EQ(QDir(m_tmp.path()).entryList({"fablecut-edit-*"}, QDir::Dirs).size(), 1);
}

// Runs only inside the child of the next test: a program holding a task
// with its timeline attached, which says it is ready and then waits to be
// killed, or ends as a program does.
TEST(OutputTaskKillHelper, HoldATask)
{
    // Selects the mode as well as switching the helper on: "kill" waits for the signal, any other
    // value returns and tidies up. In an ordinary run of the tests it is not set, and the helper
    // skips itself.
    const char* sMode = getenv("FC_HOLD_TASK");
    if (!sMode)
        GTEST_SKIP() << "helper of AKilledProgramsDescriptionsAreRemovedAtTheNextStartAndNoOneElses";
    // The program runs for the home folder it is given.
    if (const char* sHome = getenv("FC_HOLD_HOME"))
        setenv("XDG_DATA_HOME", sHome, 1);
    // The helper has no fixture. Its objects are locals in the TMPDIR inherited from the parent,
    // and when the function returns they go in reverse order: the task first, then the timeline
    // and the fakes.
    RecordingManager manager;
    RecordingMirendo mirendo;
    CTimelineItem timeline;
    timeline.SetAVManager(&manager);
    auto clip = Clip("/media/held.mp4", 2.0, 0);
    ASSERT_TRUE(timeline.AppendItem(clip.get()));
    CMMOutputTask task(&manager, &mirendo, nullptr);
    task.SetOutputDstName("held movie");
    task.SetSrcTimelineItem(&timeline);
    ASSERT_EQ(LastCode(), 0);
    // The parent looks for a file ending in ".seix.running" once the helper is ready, so this has
    // to come before the ready file.
    task.RecordRunning(true);
    // The ready file is written under another name and then renamed, so it appears complete and in
    // one step. The parent polls for its name and takes it as the sign that the task, its
    // description and its record are all in place.
    const std::string sReady = std::string(getenv("TMPDIR")) + "/held-ready";
    std::ofstream(sReady + ".new") << "ready";
    ASSERT_EQ(std::rename((sReady + ".new").c_str(), sReady.c_str()), 0);
    // pause returns when a signal handler has run, hence the endless loop around it: the program
    // must still hold its task when SIGKILL arrives.
    if (std::strcmp(sMode, "kill") == 0)
        for (;;)
            pause();
}

// Runs the helper as a real second program, once killed and once ending normally, then does what a
// fresh start does. Files the user made with the same name patterns must survive both rounds, and
// a cut-off task is reported for the killed program alone.
TEST_F(OutputTaskTest, AKilledProgramsDescriptionsAreRemovedAtTheNextStartAndNoOneElses)
{
    // readlink does not end its result with a zero byte; the zeroed buffer and the length one
    // short of its size do that.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // This process has a description folder of its own with the same name prefix. Its name is
    // needed to tell that folder from the helper's.
    const QString sOwn = QFileInfo(QString::fromStdString(Fablecut::EditDescriptionFolder())).fileName();
    const QString sReady = m_tmp.path() + "/held-ready";
    for (const char* sMode : {"kill", "exit"}) {
        SCOPED_TRACE(sMode);
        // A user's files of the shapes the program uses.
        const QString sUserFile = m_tmp.path() + "/tmpfUSER.seix";
        // The prefix alone must not be enough to get a folder removed: this one matches
        // "fablecut-edit-*" but no program made it.
        const QString sUserFolder = m_tmp.path() + "/fablecut-edit-mine";
        std::ofstream(sUserFile.toStdString()) << "the user's";
        ASSERT_TRUE(QDir().mkpath(sUserFolder));
        std::ofstream((sUserFolder + "/tmpfMINE.seix").toStdString()) << "the user's";

        // The exec'd program sets XDG_DATA_HOME to a new folder before main. The value goes over
        // as FC_HOLD_HOME and the helper puts it back, so both programs work for the same home
        // folder.
        const QByteArray sHome = qgetenv("XDG_DATA_HOME");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("FC_HOLD_TASK", sMode, 1);
            setenv("FC_HOLD_HOME", sHome.constData(), 1);
            // exec gives a program with no objects left over from this test, and the filter makes
            // it run just the helper. The next line is reached if exec fails; the parent then sees
            // the child end without a ready file.
            execl(self, self, "--gtest_filter=OutputTaskKillHelper.HoldATask", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        pid_t ended = 0;
        // Waits for the ready file or the child's end, whichever comes first, so a helper that
        // fails early does not hang the test. In the "exit" mode the child may end between two
        // looks; waitpid then collects it here and ended holds its id.
        while (!QFileInfo::exists(sReady) && (ended = waitpid(child, &status, WNOHANG)) == 0)
            usleep(2000);
        ASSERT_TRUE(QFileInfo::exists(sReady)) << "the program holding the task ended early, status " << status;
        // Must go before the next round, which would otherwise take the old file for its own
        // helper being ready.
        ASSERT_TRUE(QFile::remove(sReady));
        QStringList theirs;
        // The helper's files are looked at in the "kill" mode, where it is sure to be still
        // holding them. In the "exit" mode it may be deleting them at this moment.
        if (std::strcmp(sMode, "kill") == 0) {
            for (const QString& sFile : TaskFiles())
                if (sFile.startsWith("fablecut-edit-") && !sFile.startsWith(sOwn + "/") &&
                    !sFile.startsWith("fablecut-edit-mine/"))
                    theirs << sFile;
            // The timeline's description and the task's copy of it.
            EXPECT_EQ(theirs.size(), 2) << TaskFiles().join(" ").toStdString();
            ASSERT_FALSE(theirs.isEmpty());
            // Takes the folder from the "folder/name" form that TaskFiles gives.
            const QDir theirFolder(m_tmp.path() + "/" + theirs[0].section('/', 0, 0));
            EXPECT_EQ(theirFolder.entryList({"*.seix.running"}, QDir::Files).size(), 1) << "the running task's record";
            ASSERT_EQ(kill(child, SIGKILL), 0);
        }
        // A child that the polling loop has already collected cannot be waited for again; status
        // then holds its result from there.
        if (ended == 0) {
            ASSERT_EQ(waitpid(child, &status, 0), child);
        }
        // Compares two truths: the "kill" round must have ended by SIGKILL and the "exit" round
        // must not.
        EXPECT_EQ(std::strcmp(sMode, "kill") == 0, WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        // What the next program's start and its first task do; only a
        // killed program's task is named as cut off.
        const QStringList cutOff = Fablecut::RemoveAbandonedEditFolders();
        // "held movie" is the output name the helper gave its task. The helper that ended normally
        // leaves nothing to report.
        EXPECT_EQ(cutOff, std::strcmp(sMode, "kill") == 0 ? QStringList{"held movie"} : QStringList{});
        m_task.reset(new CMMOutputTask(&m_manager, &m_mirendo, nullptr));
        // The list is empty in the "exit" round; there the check of the remaining folders below
        // covers the helper's files.
        for (const QString& sFile : theirs)
            EXPECT_FALSE(QFileInfo::exists(m_tmp.path() + "/" + sFile)) << sFile.toStdString();
        QStringList left = QDir(m_tmp.path()).entryList({"fablecut-edit-*"}, QDir::Dirs);
        left.removeAll(sOwn);
        EXPECT_EQ(left, QStringList{"fablecut-edit-mine"}) << "only the user's folder beside the program's own";
        QStringList rootFiles = QDir(m_tmp.path()).entryList({"*.seix"}, QDir::Files);
        EXPECT_EQ(rootFiles, QStringList{"tmpfUSER.seix"}) << "no description outside the program's folder";
        EXPECT_TRUE(QFileInfo::exists(sUserFolder + "/tmpfMINE.seix"));
        // The user's files are taken away for the next round, which makes them anew. The file
        // inside goes before its folder, as rmdir removes empty folders only.
        ASSERT_TRUE(QFile::remove(sUserFile));
        ASSERT_TRUE(QFile::remove(sUserFolder + "/tmpfMINE.seix"));
        ASSERT_TRUE(QDir().rmdir(sUserFolder));
    }
}

// Two programs of one user with different home folders share the temporary
// folder. The one killed while converting is told of its task at its own
// next start; the other's start and its new tasks leave the record alone.
TEST_F(OutputTaskTest, AKilledProgramsTaskIsToldToItsOwnHomeFolderOnly)
{
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const QString sReady = m_tmp.path() + "/held-ready";
    // Both home folders lie inside the test's folder and go with it. The programs differ in these
    // alone and share TMPDIR.
    const QString sKilledHome = m_tmp.path() + "/home-killed/share";
    const QString sOtherHome = m_tmp.path() + "/home-other/share";
    ASSERT_TRUE(QDir().mkpath(sKilledHome) && QDir().mkpath(sOtherHome));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("FC_HOLD_TASK", "kill", 1);
        // The helper gets the killed program's home, not the one this process runs with, so its
        // record belongs to a home that the later calls can choose or avoid.
        setenv("FC_HOLD_HOME", sKilledHome.toLocal8Bit().constData(), 1);
        execl(self, self, "--gtest_filter=OutputTaskKillHelper.HoldATask", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    pid_t ended = 0;
    while (!QFileInfo::exists(sReady) && (ended = waitpid(child, &status, WNOHANG)) == 0)
        usleep(2000);
    ASSERT_TRUE(QFileInfo::exists(sReady)) << "the program holding the task ended early, status " << status;
    ASSERT_TRUE(QFile::remove(sReady));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Looks at the disk afresh on each call, so the same lambda shows the record before the kill
    // is reported, after the other program's start and after its own.
    auto records = [&] {
        QStringList found;
        for (const QString& sFolder : QDir(m_tmp.path()).entryList({"fablecut-edit-*"}, QDir::Dirs))
            found << QDir(m_tmp.path() + "/" + sFolder).entryList({"*.seix.running"}, QDir::Files);
        return found;
    };
    ASSERT_EQ(records().size(), 1);

    // The variable belongs to the whole process. It is put back below, since the later tests would
    // otherwise run with a home folder that goes away with this test.
    const QByteArray sOwnHome = qgetenv("XDG_DATA_HOME");
    // The other program starts and makes a task: not a word, nothing taken.
    setenv("XDG_DATA_HOME", sOtherHome.toLocal8Bit().constData(), 1);
    const QStringList otherStart = Fablecut::RemoveAbandonedEditFolders();
    m_task.reset(new CMMOutputTask(&m_manager, &m_mirendo, nullptr));
    EXPECT_TRUE(otherStart.isEmpty()) << otherStart.join(", ").toStdString();
    EXPECT_EQ(records().size(), 1) << "the record waits for its own home folder";
    // The killed program starts again: its task is named, once.
    setenv("XDG_DATA_HOME", sKilledHome.toLocal8Bit().constData(), 1);
    const QStringList cutOff = Fablecut::RemoveAbandonedEditFolders();
    // The second call shows that reporting a task uses up its record: the first gives "held
    // movie", this one an empty list.
    const QStringList again = Fablecut::RemoveAbandonedEditFolders();
    setenv("XDG_DATA_HOME", sOwnHome.constData(), 1);
    EXPECT_EQ(cutOff, QStringList{"held movie"});
    EXPECT_TRUE(again.isEmpty());
    EXPECT_TRUE(records().isEmpty());
}

// A program killed while converting: its worker may still finish the output
// and put it in place. The next start names the task as cut off only when
// its output is not there, or is an older file of the same name.
TEST_F(OutputTaskTest, AKilledProgramsTaskIsToldCutOffOnlyWhenItsOutputWasNotFinished)
{
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const QString sReady = m_tmp.path() + "/held-ready";
    enum class Output {
        None,
        Finished, // put in place after the kill, as its worker does
        Older,    // a file of the same name from before the task
    };
    // For each row the output is put into its state between the kill and the next start; told says
    // whether that start should name the task.
    const struct
    {
        const char* what;
        Output output;
        bool told;
    } rows[] = {
        {"finished by its worker after the kill", Output::Finished, false},
        {"an older file of the same name", Output::Older, true},
        {"no output", Output::None, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QByteArray sHome = qgetenv("XDG_DATA_HOME");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("FC_HOLD_TASK", "kill", 1);
            setenv("FC_HOLD_HOME", sHome.constData(), 1);
            execl(self, self, "--gtest_filter=OutputTaskKillHelper.HoldATask", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        pid_t ended = 0;
        while (!QFileInfo::exists(sReady) && (ended = waitpid(child, &status, WNOHANG)) == 0)
            usleep(2000);
        ASSERT_TRUE(QFileInfo::exists(sReady)) << "the program holding the task ended early, status " << status;
        ASSERT_TRUE(QFile::remove(sReady));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        QString output;
        for (const QString& sFolder : QDir(m_tmp.path()).entryList({"fablecut-edit-*"}, QDir::Dirs))
            for (const QString& sRecord :
                 QDir(m_tmp.path() + "/" + sFolder).entryList({"*.seix.running"}, QDir::Files)) {
                QFile record(m_tmp.path() + "/" + sFolder + "/" + sRecord);
                ASSERT_TRUE(record.open(QIODevice::ReadOnly));
                // The second line of the record is the path of the output; section counts from 0,
                // so index 1 picks it. With no record found the string stays empty and the check
                // below stops the test.
                output = QString::fromUtf8(record.readAll()).section('\n', 1, 1);
            }
        ASSERT_FALSE(output.isEmpty()) << "the record names the task's output";
        // Clears the path so that each row starts without an output. It may well not exist, so the
        // result is not checked.
        QFile::remove(output);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(output).path()));
        if (row.output != Output::None) {
            QFile file(output);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(5, file.write("whole"));
            // The data must reach the file before its time is set. A write left for the closing of
            // the file would give it the present time again, and the "older" row would look
            // finished.
            ASSERT_TRUE(file.flush());
            if (row.output == Output::Older) {
                // Two hours back puts the file clearly before the helper's task began. The
                // "finished" row keeps the time of writing, which is after the kill.
                ASSERT_TRUE(
                    file.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
            }
        }
        const QStringList cutOff = Fablecut::RemoveAbandonedEditFolders();
        EXPECT_EQ(cutOff, row.told ? QStringList{"held movie"} : QStringList{});
        QFile::remove(output);
    }
}

// Takes the task through the attachments that must fail: a null timeline, an empty one, and one
// whose description cannot be written. After the last one the task must refuse to start, although
// an earlier attachment had worked.
TEST_F(OutputTaskTest, AttachingRefusesWhatCannotBeConvertedAndSuchATaskDoesNotStart)
{
    ProfilePtr p = Profile("MP4", ".mp4");
    m_task->SetProfile(p.get());
    m_task->SetSrcTimelineItem(nullptr);
    EXPECT_EQ(LastCode(), QB_ERR_BAD_POINTER);
    m_task->SetSrcTimelineItem(&m_timeline);
    EXPECT_EQ(LastCode(), QB_ERR_MEDIA);
    EXPECT_STREQ(GetQuentaException()->GetExceptionMsg(), "empty timeline item");

    // The timeline's description cannot be rewritten: converting the one it
    // wrote before (or none) would give a wrong output.
    Fill({"a.mp4"});
    // This attachment succeeds on purpose. It leaves a description of one clip behind, so the
    // failure below shows that the old text is not used for the changed timeline.
    m_task->SetSrcTimelineItem(&m_timeline);
    ASSERT_EQ(LastCode(), 0);
    // The added clip makes the written description out of date, so the next attachment has to save
    // it again and meets the failing save.
    auto more = Clip("/media/more.mp4", 2.0, 50);
    ASSERT_TRUE(m_timeline.AppendItem(more.get()));
    m_manager.bFailSaves = true;
    m_task->SetSrcTimelineItem(&m_timeline);
    EXPECT_NE(LastCode(), 0);
    // The reason must be that of the failed save, not the "empty timeline item" error from above.
    EXPECT_NE(LastCode(), QB_ERR_MEDIA);

    EXPECT_EQ(m_task->GenerateConverterTask(&m_converter), nullptr);
    EXPECT_EQ(LastCode(), QB_ERR_MEDIA);
    EXPECT_TRUE(m_converter.added.empty()) << "no job without a timeline";
    // The missing engine is reported ahead of the missing timeline: the code is the pointer error,
    // though this task still has no source.
    EXPECT_EQ(m_task->GenerateConverterTask(nullptr), nullptr);
    EXPECT_EQ(LastCode(), QB_ERR_BAD_POINTER);
}

TEST_F(OutputTaskTest, FailedCopyOfTheDescriptionKeepsTheTaskFromStarting)
{
    Fill({"a.mp4"});
    m_task->SetSrcTimelineItem(&m_timeline);
    QStringList files = TaskFiles();
    files.removeAll(QFileInfo(m_timeline.GetSeixFile()).fileName());
    ASSERT_EQ(files.size(), 1) << "the task's copy";
    // The copy's place is taken by a folder: it cannot be replaced.
    const QString sCopy = m_tmp.path() + "/" + files[0];
    // A folder at the copy's path stops a file from being written there, and does so for any user,
    // which taking away write permission would not do for root.
    ASSERT_TRUE(QFile::remove(sCopy));
    ASSERT_TRUE(QDir().mkdir(sCopy));
    m_task->SetSrcTimelineItem(&m_timeline);
    EXPECT_EQ(LastCode(), QB_ERR_FILE_IO);
    ProfilePtr p = Profile("MP4", ".mp4");
    m_task->SetProfile(p.get());
    // The first attachment made a good copy, but the failed second one counts: the task has no
    // source to submit and the engine sees nothing.
    EXPECT_EQ(m_task->GenerateConverterTask(&m_converter), nullptr);
    EXPECT_TRUE(m_converter.added.empty());
    QDir().rmdir(sCopy);
}

TEST_F(OutputTaskTest, AttachedTimelineGivesExtensionDurationAndSourceFacts)
{
    struct Case
    {
        const char* sFirst;
        const char* sExt;
    };
    // The extension comes from the first clip, from its last dot on: "a.b.c.mov" gives ".mov". A
    // name without a dot gives a lone ".", and the second clip's ".avi" has no say.
    const Case cases[] = {{"clip.mp4", ".mp4"}, {"a.b.c.mov", ".mov"}, {"noext", "."}};
    for (const Case& c : cases) {
        m_timeline.clearAllItems();
        Fill({c.sFirst, "second.avi"});
        m_task->SetSrcTimelineItem(&m_timeline);
        EXPECT_EQ(m_task->GetDstFileExt(), c.sExt) << c.sFirst;
    }
    // The timeline still holds the two clips of the last case, 2 seconds each.
    EXPECT_EQ(m_task->GetTaskDuration(), CBaseTime(4.0));

    // A ".*" profile keeps the source's extension, or Matroska's.
    ProfilePtr keep = Profile("MP4", ".*");
    m_task->SetProfile(keep.get());
    // The first clip is still "noext", so keeping the source's extension gives the lone dot again.
    EXPECT_EQ(m_task->GetDstFileExt(), ".");
    ProfilePtr mkv = Profile("mkv", ".*");
    m_task->SetProfile(mkv.get());
    EXPECT_EQ(m_task->GetDstFileExt(), ".mkv");
    // Attaching again keeps the profile's say on the extension.
    m_timeline.clearAllItems();
    Fill({"clip.mp4"});
    m_task->SetSrcTimelineItem(&m_timeline);
    // The source is now an MP4 file, yet the ".mkv" of the Matroska profile stays: attaching a
    // timeline does not override the profile set before it.
    EXPECT_EQ(m_task->GetDstFileExt(), ".mkv");
    ProfilePtr mp4 = Profile("MP4", ".mp4");
    m_task->SetProfile(mp4.get());
    EXPECT_EQ(m_task->GetDstFileExt(), ".mp4");

    m_task->SetOutputDstFloder("/out");
    m_task->SetOutputDstName("clip_1");
    ASSERT_NE(m_task->GenerateConverterTask(&m_converter), nullptr);
    // One submission asks for one adjustment. The figures below are those of the first clip's
    // streams as the Movie helper made them.
    ASSERT_EQ(m_mirendo.nCalls, 1);
    EXPECT_EQ(m_mirendo.seen.nWidth, 320);
    EXPECT_EQ(m_mirendo.seen.nHeight, 240);
    EXPECT_NEAR(m_mirendo.seen.dFrameRate, 29.97, 0.001);
    EXPECT_EQ(m_mirendo.seen.nVideoBitrate, 4999999);
    EXPECT_EQ(m_mirendo.seen.nChannels, 6);
    EXPECT_EQ(m_mirendo.seen.nSampleRate, 48000);
    EXPECT_EQ(m_mirendo.seen.nAudioBitrate, 192000);
    EXPECT_EQ(m_mirendo.sVideoCodec, "h264");
}

TEST_F(OutputTaskTest, TranscodingJobSubmitsTheTimelinesDescriptionWithTheSimpleEditImporter)
{
    Fill({"clip.mp4"});
    m_task->SetSrcTimelineItem(&m_timeline);
    // The profile's streams and frame rate go with the job; the worker's
    // source applies them to the timeline's one description.
    const int includes[] = {0, 2, 1};
    int n = 0;
    for (int nAVInclude : includes) {
        // A new task for each stream choice, all on the same timeline. Its copy of the description
        // goes with it at the end of the pass, which the file count after the loop relies on.
        CMMOutputTask task(&m_manager, &m_mirendo, nullptr);
        task.SetSrcTimelineItem(&m_timeline);
        ProfilePtr p = Profile("MP4", ".mp4", nAVInclude);
        task.SetProfile(p.get());
        // Taken after the attachment, which may itself create an importer, so the comparison below
        // covers the submission alone.
        const int nCreated = m_manager.nCreated;
        task.SetOutputDstFloder("/Users/a/Movies");
        task.SetOutputDstName("clip_" + QString::number(n));
        // The destination path stays empty, though folder and name are set, until the task is
        // submitted.
        EXPECT_TRUE(task.GetTaskDstFilePath().isEmpty());
        Moorland::ConvertTaskInfo2* pRecord = task.GenerateConverterTask(&m_converter);
        // The converter numbers its tasks from 0 as n does, so pass n must get the address of slot
        // n.
        ASSERT_EQ(pRecord, &m_converter.records[n]);
        EXPECT_EQ(m_manager.nCreated, nCreated) << "no second description wraps the timeline's";
        EXPECT_EQ(task.GetConvertTaskID(), n);
        EXPECT_EQ(task.GetBaseConvertTaskInfo(), pRecord);
        const QString sDst = "/Users/a/Movies/clip_" + QString::number(n) + ".mp4";
        EXPECT_EQ(task.GetTaskDstFilePath(), sDst);

        const RecordingConverter::Added& added = m_converter.added.back();
        EXPECT_EQ(added.sDst, sDst.toStdString());
        EXPECT_EQ(added.sImporter, "SimpleEditImporter");
        EXPECT_FALSE(added.bTwoPass);
        EXPECT_NE(added.sSrcText.find("InsertClip /media/clip.mp4"), std::string::npos)
            << "the copy of the timeline's own description is the source: " << added.sSrcText;
        EXPECT_NE(added.sSrc, m_timeline.GetSeixFile().toStdString()) << "a copy the timeline cannot change";
        EXPECT_EQ(added.nAVInclude, nAVInclude);
        EXPECT_NEAR(added.dFrameRate, 29.97, 0.001) << "the source's rate when the profile has none";
        ++n;
    }
    // The tasks of the loop are gone with their copies; the copy left is that of m_task, attached
    // before the loop.
    QStringList files = TaskFiles();
    files.removeAll(QFileInfo(m_timeline.GetSeixFile()).fileName());
    EXPECT_EQ(files.size(), 1) << "the task's copy and no description of its own";
}

TEST_F(OutputTaskTest, LosslessJobSubmitsTheTimelinesDescriptionOrRefusesJoiningUnlikeClips)
{
    // Clips with the same streams can be copied into one file.
    Fill({"a.mp4", "b.mp4"});
    ProfilePtr p = Profile("MP4", ".mp4");
    p->GetParams()->SetInt("remux", 3);
    // The order matters: the like clips go first, then a wide one is appended to the same timeline
    // and makes it unfit for joining.
    for (bool bLike : {true, false}) {
        if (!bLike) {
            // At 640 pixels the width is the one stream parameter that differs from the other
            // clips' 320, so the refusal must name the picture size.
            auto wide = Clip("/media/wide.mp4", 1.0, 0, 640);
            ASSERT_TRUE(m_timeline.AppendItem(wide.get()));
        }
        CMMOutputTask task(&m_manager, &m_mirendo, nullptr);
        task.SetSrcTimelineItem(&m_timeline);
        task.SetProfile(p.get());
        task.SetOutputDstFloder("/out");
        task.SetOutputDstName("joined");
        const int nTimelines = static_cast<int>(m_manager.timelines.size());
        if (!bLike) {
            // Refused with its reason before the engine sees it.
            const size_t nAdded = m_converter.added.size();
            EXPECT_EQ(task.GenerateConverterTask(&m_converter), nullptr);
            EXPECT_EQ(m_converter.added.size(), nAdded) << "nothing reaches the engine";
            // The reason travels as text in the exception message. ReadFailure turns it back into
            // a kind and named figures, so the test does not depend on any wording.
            QuentaBased::Failure failure;
            ASSERT_TRUE(QuentaBased::ReadFailure(GetQuentaException()->GetExceptionMsg(), &failure))
                << GetQuentaException()->GetExceptionMsg();
            EXPECT_EQ(failure.kind, FailureKind::JoinRefused);
            EXPECT_EQ(failure.Figure("clip"), "/media/wide.mp4");
            EXPECT_EQ(task.GetBaseConvertTaskInfo(), nullptr);
            // The row words the refusal from its figures.
            const LosslessJoinRefusal refusal = task.GetLosslessJoinRefusal();
            EXPECT_EQ(refusal.kind, LosslessJoinRefusal::ParameterDiffers);
            EXPECT_EQ(refusal.parameter, Moorland::JoinFact::PictureSize);
            EXPECT_EQ(refusal.clip.toStdString(), "/media/wide.mp4");
            EXPECT_EQ(refusal.firstClip.toStdString(), "/media/a.mp4");
            // The value is that of the refused clip, 640 by 240, not that of the first clip it is
            // compared with.
            EXPECT_EQ(refusal.value.toStdString(), "640x240");
            continue;
        }
        ASSERT_NE(task.GenerateConverterTask(&m_converter), nullptr);
        EXPECT_FALSE(task.GetLosslessJoinRefusal().IsRefused());
        const RecordingConverter::Added& added = m_converter.added.back();
        EXPECT_EQ(added.sDst, "/out/joined.mp4");
        // An empty importer name, where a converting job names "SimpleEditImporter"; the file
        // handed over is the timeline's description in both.
        EXPECT_EQ(added.sImporter, "");
        EXPECT_NE(added.sSrcText.find("InsertClip /media/a.mp4"), std::string::npos)
            << "the timeline's own description goes to the engine";
        EXPECT_EQ(static_cast<int>(m_manager.timelines.size()), nTimelines) << "no description of its own";
        // Both clips have 4999999 bit/s, so the average is the same and gives 4999 after the
        // division by 1000. The profile's own 1000 does not reach the engine.
        EXPECT_EQ(added.nVideoBitrate, 4999) << "the clips' average video bitrate, kbit/s";
    }
}

TEST_F(OutputTaskTest, FailedSubmissionKeepsNoJobAndARetryAdjustsAFreshCopy)
{
    Fill({"clip.mp4"});
    m_task->SetSrcTimelineItem(&m_timeline);
    ProfilePtr p = Profile("iPod", ".mp4");
    m_task->SetProfile(p.get());
    m_task->SetOutputDstFloder("/out");
    m_task->SetOutputDstName("pod");

    // The engine refuses twice. After each try the task must be back without an id or record, and
    // its working profile must read 800 both times: the second try starts again from the chosen
    // 1000, not from the 800 left by the first.
    m_converter.bRefuse = true;
    for (int nTry = 0; nTry < 2; ++nTry) {
        EXPECT_EQ(m_task->GenerateConverterTask(&m_converter), nullptr);
        EXPECT_EQ(LastCode(), QB_ERR_DEST_SMALL) << "the engine's own reason";
        EXPECT_EQ(m_task->GetConvertTaskID(), -1);
        EXPECT_EQ(m_task->GetBaseConvertTaskInfo(), nullptr);
        EXPECT_EQ(m_task->GetProfile(false)->GetVideoProfile()->GetBitrate(), 800);
    }

    m_converter.bRefuse = false;
    // The third try is the first to be accepted, and its bitrate shows that the two refused ones
    // left no trace.
    ASSERT_NE(m_task->GenerateConverterTask(&m_converter), nullptr);
    EXPECT_EQ(m_converter.added.back().nVideoBitrate, 800) << "adjusted once, not once per attempt";
    EXPECT_EQ(m_task->GetProfile(true)->GetVideoProfile()->GetBitrate(), 1000) << "the chosen copy stays";
}

TEST_F(OutputTaskTest, ProfileIsClonedTwiceAndItsParametersMarkTheTask)
{
    ProfilePtr p = Profile("MP4", ".mp4");
    m_task->SetProfile(p.get());
    // The argument picks the copy: false gives the working one, which submitting may adjust, true
    // the one that stays as the user chose it.
    IProfile* pWork = m_task->GetProfile(false);
    IProfile* pChosen = m_task->GetProfile(true);
    ASSERT_NE(pWork, nullptr);
    EXPECT_NE(pWork, p.get());
    EXPECT_NE(pChosen, p.get());
    EXPECT_NE(pWork, pChosen);
    // Passing in the working copy must be caught before anything is replaced, since replacing it
    // would free the very profile being copied. Both pointers therefore stay the same.
    m_task->SetProfile(pWork); // its own working copy: nothing happens
    EXPECT_EQ(m_task->GetProfile(false), pWork);
    EXPECT_EQ(m_task->GetProfile(true), pChosen);

    struct Case
    {
        int nRemux;
        int nUpload;
        bool bYoutube;
    };
    // An upload value of 1 marks the task; 0 and 2 do not. Each case replaces the profile of the
    // one before, so the mark must also go away again after the first.
    const Case cases[] = {{3, 1, true}, {1, 0, false}, {4, 2, false}, {0, 0, false}};
    for (const Case& c : cases) {
        ProfilePtr q = Profile("MP4", ".mp4");
        q->GetParams()->SetInt("remux", c.nRemux);
        q->GetParams()->SetInt("YoutubeUpload", c.nUpload);
        m_task->SetProfile(q.get());
        EXPECT_EQ(m_task->IsYoutubeTask(), c.bYoutube) << c.nRemux << c.nUpload;
    }
    // Null is a valid argument: it drops both copies and the YouTube mark with them.
    m_task->SetProfile(nullptr);
    EXPECT_EQ(m_task->GetProfile(false), nullptr);
    EXPECT_EQ(m_task->GetProfile(true), nullptr);
    EXPECT_FALSE(m_task->IsYoutubeTask());
}

} // namespace
