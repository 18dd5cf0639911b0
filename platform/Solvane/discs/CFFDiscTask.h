#pragma once

// What the disc creators share: the project file, the task thread, the
// status the worker polls, the cancel flag and running the authoring tools.
// A creator supplies Run, which writes the disc and throws on any failure
// (a cancel included); the task then ends with state 3 once it was
// cancelled, else with state 4 and the reason in the status, or with state
// 5 and percent 100 when Run returns.

#include "DiscProject.h"
#include "IAVManager.h"
#include "IDiscCreator.h"
#include "sysutils_file.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Solvane {

class CFFDiscTask : public Moorland::IDiscCreator
{
public:
    bool LoadProjectFile(const char* path) override;
    bool StartTask() override;
    bool CancelTask() override;
    const Moorland::DiscCreatorStatus* GetTaskStatus() override;
    void Release() override;
    uint64_t GetTitlesLengthMs() override;
    void SetWorkNotes(Moorland::IDiscWorkNotes* notes) override { m_notes = notes; }

protected:
    explicit CFFDiscTask(Moorland::IAVManager* manager);
    // The most derived destructor calls Stop first, so Run never outlives
    // the members it uses.
    ~CFFDiscTask() override;
    void Stop();

    virtual void Run() = 0;

    Moorland::IAVManager* Manager() const { return m_manager; }
    const DiscProject& Project() const { return m_project; }
    // The file the project was loaded from.
    const std::string& ProjectPath() const { return m_projectPath; }
    bool Cancelled() const { return m_cancel; }
    // Throws a Cancelled failure once the task is cancelled.
    void CheckCancel() const;
    // The point of no return: throws a Cancelled failure when the task is cancelled,
    // and otherwise turns every later cancel down, so what is put in place
    // after it is never reported as cancelled.
    void BeginPuttingInPlace();
    void Set(uint8_t phase, uint8_t step, double percent);
    // Before title `index` is encoded: throws a SourceCut naming its file
    // when the file states less than when the task measured the titles
    // (GetTitlesLengthMs), as one replaced since by a shorter one does.
    void CheckTitle(size_t index) const;
    // Runs a program found on PATH, with `env` ("NAME=value") over the
    // inherited environment, and waits for it; throws with its last words on
    // stderr when it fails or crashes, and kills it (with whatever it has
    // started) when the task is cancelled.
    void RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

    // Throws, with the reason, unless `folder` may be replaced by a new
    // disc: it is not there, or it is an empty real folder, or a real folder
    // holding a disc (`discFile` inside it: "index.bdmv", "VIDEO_TS.IFO").
    // A link is never followed and a folder holding anything else is the
    // user's: both are refused. Empty `discFile`: only an empty folder.
    // A folder of the task's own made beside `path` (see
    // create_working_folder), noted where the worker's notes keep it.
    struct WorkingFolder
    {
        QuentaBased::made_entry made;
        uint32_t handle = 0; // its note, 0 when none
    };
    WorkingFolder MakeWorkingFolder(const std::string& path);
    // Removes the folder while it is the one made, and its note.
    void RemoveWorkingFolder(const WorkingFolder& folder);

    // A file of the task's own made beside `path` (see
    // create_working_file), noted where the worker's notes keep it.
    struct WorkingFile
    {
        QuentaBased::made_entry made;
        uint32_t handle = 0; // its note, 0 when none
    };
    WorkingFile MakeWorkingFile(const std::string& path);
    // Removes the file while it is the one made, and its note.
    void RemoveWorkingFile(const WorkingFile& file);
    // Renames the finished file to `path`; its note goes. Throws when it
    // can't, the file left as it was.
    void PutFileInPlace(const WorkingFile& file, const std::string& path);

    static void CheckReplaceable(const std::string& folder, const std::string& discFile);
    // Puts the finished folder `part` (made by this task) in the place of
    // `folder`: an earlier disc there goes, so the folder holds this disc
    // alone; what `folder` is, is judged again first (see
    // CheckReplaceable). When the move fails the earlier folder stays as it
    // was.
    void ReplaceFolder(const WorkingFolder& part, const std::string& folder, const std::string& discFile);

private:
    void Body();

    Moorland::IAVManager* m_manager;
    Moorland::IDiscWorkNotes* m_notes = nullptr;
    DiscProject m_project;
    std::string m_projectPath;
    bool m_loaded = false;
    std::vector<uint32_t> m_titleMs; // each title's length as measured, 0 unknown
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    bool m_puttingInPlace = false; // under m_lock
    std::mutex m_lock;
    Moorland::DiscCreatorStatus m_status{};
    Moorland::DiscCreatorStatus m_public{};
};

} // namespace Solvane
