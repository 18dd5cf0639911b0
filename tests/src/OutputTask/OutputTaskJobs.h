#pragma once

// Conversions through the output task and the real engine, as the output
// page starts them: a library filled by the import, a timeline handed to the
// engine by an output task, and every handed-over job run to its end. Each
// wait lasts as long as a busy machine takes: only ctest's TIMEOUT ends a
// hang.

#include "ShippedProfiles.h"

#include "Basilvo/Basilvo.h"
#include "ConvertTaskInfo2.h"
#include "IAVConverter.h"
#include "IAVManager.h"
#include "IProfile.h"
#include "OutputTask/cmmoutputtask.h"
#include "ProjectData/cdcmediasrcmgr.h"
#include "ProjectData/ctimelineitem.h"

#include <QSignalSpy>
#include <QStringList>

#include <chrono>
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

// One timeline handed to the engine through an output task.
struct TaskJob
{
    std::unique_ptr<CTimelineItem> timeline;
    std::unique_ptr<CMMOutputTask> task;
    Moorland::ConvertTaskInfo2* record = nullptr;
};

// Hands the job's timeline to `engine` through an output task with
// `profile`, its output named `name` in `folder`; the job's record, or null
// with the task's failure in GetQuentaException().
inline Moorland::ConvertTaskInfo2* HandOver(TaskJob& job, Moorland::IAVManager* manager, Moorland::IAVConverter* engine,
                                            IProfile* profile, const std::string& folder, const QString& name)
{
    job.task.reset(new CMMOutputTask(manager, nullptr, nullptr));
    job.task->SetSrcTimelineItem(job.timeline.get());
    job.task->SetProfile(profile);
    job.task->SetOutputDstFloder(QString::fromStdString(folder));
    job.task->SetOutputDstName(name);
    GetQuentaException()->Clear();
    job.record = job.task->GenerateConverterTask(engine);
    return job.record;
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
