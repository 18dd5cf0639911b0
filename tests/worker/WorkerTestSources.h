#pragma once

// What the tests that hand convworker real jobs share: the sizes of the job
// file they write, profiles released with their holder, and the sources the
// ffmpeg program makes once per process in a folder of their own, and the
// plan the conversion engine writes into every job record it adds.

#include "CJobProfile.h"
#include "ConvertTaskInfo2.h"
#include "IProfile.h"
#include "JobPlan.h"

#include "../FixtureCache.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace WorkerTest {

const uint32_t kJobFileSize = 64 * 1024;
// The block the engine reserves for a job's working names, smaller here.
const uint32_t kWorkNamesBytes = 8 * 1024;

inline bool Shell(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// How a worker started by RunWorker ended, and what it printed on its
// standard error meanwhile: a failing test shows the worker's own words (a
// sanitizer's report, an exception's text), not only a code.
struct WorkerExit
{
    int status = -1; // as std::system gives it
    std::string said;

    // A job that ran ends the worker with 0, whatever its outcome.
    bool Clean() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
    int Code() const { return WIFEXITED(status) ? static_cast<int8_t>(WEXITSTATUS(status)) : -100; }
    std::string Text() const
    {
        const std::string how = status == -1          ? "could not be started"
                                : WIFEXITED(status)   ? "exited with " + std::to_string(Code())
                                : WIFSIGNALED(status) ? "was ended by signal " + std::to_string(WTERMSIG(status))
                                                      : "ended with status " + std::to_string(status);
        return "the worker " + how + (said.empty() ? std::string(", printing nothing") : ", printing:\n" + said);
    }
};

// Runs `command` (a worker's command line, without redirections) with its
// standard error appended to `stderrFile`, which keeps every run's words.
inline WorkerExit RunWorker(const std::string& command, const std::string& stderrFile)
{
    struct stat before
    {
    };
    const off_t from = ::stat(stderrFile.c_str(), &before) == 0 ? before.st_size : 0;
    WorkerExit e;
    e.status = std::system((command + " 2>>'" + stderrFile + "'").c_str());
    std::ifstream in(stderrFile, std::ios::binary);
    in.seekg(from);
    std::string line;
    while (std::getline(in, line))
        e.said += line + "\n";
    // A report's end tells most; a long one is cut at its start.
    const size_t most = 16 * 1024;
    if (e.said.size() > most)
        e.said = "...\n" + e.said.substr(e.said.size() - most);
    return e;
}

struct ProfileRelease
{
    void operator()(IProfile* p) const
    {
        if (p)
            p->Release();
    }
};

// Plans the job in `record` as the conversion engine does when it adds a
// task: from the profile file and the source, with the passes and the range
// the record's fields ask (the engine's caller's two-pass choice and trim).
// A pass count no engine writes stays, for the worker's value check to
// refuse; a record that carries a plan already keeps it. False when the
// profile can't be read.
inline bool PlanLikeTheEngine(Moorland::ConvertTaskInfo2* record, const std::string& profileFile,
                              const std::string& source, const std::string& importer = "")
{
    Moorland::JobPlan plan;
    if (!record || Moorland::ReadJobPlan(record, &plan))
        return record != nullptr;
    IProfile* profile = Moorland::CJobProfile::Create();
    const bool loaded = profile && Moorland::CJobProfile::Load(profile, profileFile);
    Moorland::JobSource asked;
    asked.path = source.c_str();
    asked.importerName = importer.c_str();
    asked.trimStartMs = record->TrimStart;
    asked.trimLengthMs = record->TrimLength;
    asked.twoPass = record->Pass == 2;
    if (loaded)
        plan = Moorland::PlanJob(profile, asked);
    if (profile)
        Moorland::CJobProfile::Release(profile);
    if (record->Pass != 1 && record->Pass != 2)
        plan.passes = record->Pass;
    Moorland::WriteJobPlan(record, plan);
    return loaded;
}

// A temporary folder named after `prefix` whose sources `make` writes (given
// the folder, true when all were made; the processes of one test run share
// them, see MakeSharedSources); removed with the object unless the
// environment holds `keepVariable`, which keeps the sources and outputs for
// a look afterwards.
class SourceFolder
{
public:
    SourceFolder(const std::string& prefix, const std::function<bool(const std::string& dir)>& make,
                 const char* keepVariable = nullptr)
        : m_keepVariable(keepVariable)
    {
        std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
        if (!mkdtemp(&tmpl[0]))
            return;
        m_dir = tmpl;
        m_ok = MediaTest::MakeSharedSources(prefix, m_dir, make);
    }
    ~SourceFolder()
    {
        if (!m_dir.empty() && !(m_keepVariable && std::getenv(m_keepVariable)))
            Shell("rm -rf '" + m_dir + "'");
    }
    SourceFolder(const SourceFolder&) = delete;
    SourceFolder& operator=(const SourceFolder&) = delete;

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    bool Ok() const { return m_ok; }

private:
    const char* m_keepVariable;
    std::string m_dir;
    bool m_ok = false;
};

} // namespace WorkerTest
