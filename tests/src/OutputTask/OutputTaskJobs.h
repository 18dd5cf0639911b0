#pragma once

// Conversions through the output task and the real engine, as the output
// page starts them: a library filled by the import, a timeline handed to the
// engine by an output task, and every handed-over job run to its end. Each
// wait lasts as long as a busy machine takes: only ctest's TIMEOUT ends a
// hang.

#include "ShippedProfiles.h"
#include "../../MediaTestFolder.h"

#include "Basilvo/Basilvo.h"
#include "ConvertTaskInfo2.h"
#include "IAVConverter.h"
#include "IAVManager.h"
#include "IProfile.h"
#include "OutputTask/cmmoutputtask.h"
#include "ProjectData/cdcmediasrcmgr.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/csourcedata.h"
#include "ProjectData/ctimelineitem.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace OutputTaskTest {

// Imports `paths` with `importer` as the import dialog does and waits for
// its end; the files it refused (file, text) go to `failures` when given.
// False when the import did not start.
inline bool ImportFiles(CDCMediaSrcMgr& importer, const QStringList& paths,
                        std::vector<std::pair<std::string, std::string>>* failures = nullptr)
{
    QSignalSpy done(&importer, &CDCMediaSrcMgr::signal_OnAllFilesImportFinished);
    QSignalSpy failed(&importer, &CDCMediaSrcMgr::signal_OnSingleFileImportFailed);
    if (!importer.ImportMediaFiles(paths))
        return false;
    while (done.isEmpty())
        done.wait(50);
    for (const QList<QVariant>& f : failed)
        if (failures)
            failures->emplace_back(f.value(0).toString().toStdString(), f.value(1).toString().toStdString());
    return true;
}

// The application, started once a process as `name` with its home (HOME)
// in `home`, where it keeps its settings.
inline QCoreApplication* StartApp(const std::string& home, const char* name)
{
    static std::string program = name;
    static int argc = 1;
    static char* argv[] = {&program[0], nullptr};
    static QCoreApplication* app = [&] {
        setenv("HOME", home.c_str(), 1);
        return QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    }();
    return app;
}

// A media library as the import dialog fills it, in a test's folder: the
// application started with its home in the folder's "home", outputs to be
// written into its "out", a media manager, and the clips imported, by their
// file names.
class ClipLibrary
{
public:
    ClipLibrary(MediaTest::Folder& folder, const char* app) : m_folder(folder), m_started(Start(folder, app)) {}

    // Imports the folder's files `names`; whether each became a clip.
    ::testing::AssertionResult Import(const std::vector<std::string>& names)
    {
        if (!m_started)
            return ::testing::AssertionFailure() << "the folder's home and out could not be made";
        if (!media.manager)
            return ::testing::AssertionFailure() << "no media manager";
        importer.reset(new CDCMediaSrcMgr(nullptr, media.manager));
        importer->SetSourceStructure(&list);
        importer->SetDefaultLibraryFile(QString::fromStdString(m_folder.Path("library.fml")));
        QStringList paths;
        for (const std::string& name : names)
            paths << QString::fromStdString(m_folder.Path(name));
        if (!ImportFiles(*importer, paths))
            return ::testing::AssertionFailure() << "the import did not start";
        for (Fablecut::ISourceDataItem* item : list.GetSourceDataItems()) {
            auto* clip = dynamic_cast<Fablecut::CMediaSourceItem*>(item);
            if (!clip)
                return ::testing::AssertionFailure() << "a library item is no clip";
            clips[clip->GetSrcFileFullPath().section('/', -1).toStdString()] = clip;
        }
        if (clips.size() != names.size())
            return ::testing::AssertionFailure() << clips.size() << " of " << names.size() << " files became clips";
        return ::testing::AssertionSuccess();
    }

    Moorland::IAVManager* Manager() const { return media.manager; }

private:
    static bool Start(MediaTest::Folder& folder, const char* app)
    {
        const std::string home = folder.Path("home");
        if (!MediaTest::Run("mkdir -p '" + home + "' '" + folder.Path("out") + "'"))
            return false;
        StartApp(home, app);
        return true;
    }

    MediaTest::Folder& m_folder;
    bool m_started; // before the manager: the application comes first

public:
    MediaTest::ManagerHolder media;
    Fablecut::CSourceData list;
    std::unique_ptr<CDCMediaSrcMgr> importer;
    std::map<std::string, Fablecut::CMediaSourceItem*> clips;
};

// One timeline handed to the engine through an output task.
struct TaskJob
{
    std::unique_ptr<CTimelineItem> timeline;
    std::unique_ptr<CMMOutputTask> task;
    Moorland::ConvertTaskInfo2* record = nullptr;
};

// A lossless task's check, made as the task list makes it (away from the
// window) before it hands the task over; nothing for any other task.
inline void CheckAsTheTaskListDoes(CMMOutputTask& task)
{
    QString key;
    if (std::unique_ptr<LosslessCheck> check = task.LosslessCheckToRun(&key))
        task.TakeLosslessCheckResult(key, check->Run());
}

// Hands the job's timeline to `engine` through an output task with
// `profile`, its output named `name` in `folder`, encoded in two passes when
// `twoPass` asks; the job's record, or null with the task's failure in
// GetQuentaException().
inline Moorland::ConvertTaskInfo2* HandOver(TaskJob& job, Moorland::IAVManager* manager, Moorland::IAVConverter* engine,
                                            IProfile* profile, const std::string& folder, const QString& name,
                                            bool twoPass = false)
{
    job.task.reset(new CMMOutputTask(manager, nullptr, nullptr));
    job.task->SetSrcTimelineItem(job.timeline.get());
    job.task->SetProfile(profile);
    job.task->SetTwoPass(twoPass);
    job.task->SetOutputDstFloder(QString::fromStdString(folder));
    job.task->SetOutputDstName(name);
    CheckAsTheTaskListDoes(*job.task);
    GetQuentaException()->Clear();
    job.record = job.task->GenerateConverterTask(engine);
    return job.record;
}

// Hands a timeline of the one clip `clip` from `library` to `engine` through
// an output task with the shipped profile `profile`, as HandOver does.
inline ::testing::AssertionResult HandOverClip(TaskJob& job, ClipLibrary& library, Fablecut::CMediaSourceItem* clip,
                                               Moorland::IAVConverter* engine, int profile, const std::string& folder,
                                               const QString& name)
{
    job.timeline.reset(new CTimelineItem());
    job.timeline->SetAVManager(library.Manager());
    if (!clip || !job.timeline->AppendItem(clip))
        return ::testing::AssertionFailure() << "the clip did not go on the timeline";
    ProfilePtr shipped = ShippedProfile(profile);
    if (!shipped)
        return ::testing::AssertionFailure() << "no shipped profile " << profile;
    if (!HandOver(job, library.Manager(), engine, shipped.get(), folder, name))
        return ::testing::AssertionFailure() << "into " << profile << ": " << GetQuentaException()->GetExceptionMsg();
    return ::testing::AssertionSuccess();
}

// Starts the engine's conversions and waits until each of `records` has
// ended, failed or finished. False when the engine does not start.
inline bool ConvertAll(Moorland::IAVConverter* engine, const std::vector<const Moorland::ConvertTaskInfo2*>& records)
{
    if (!engine->StartConvert())
        return false;
    auto ended = [](const Moorland::ConvertTaskInfo2* r) { return r->GetState() == 4 || r->GetState() == 5; };
    for (const Moorland::ConvertTaskInfo2* record : records)
        while (!ended(record))
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return true;
}

} // namespace OutputTaskTest
