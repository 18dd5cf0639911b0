#pragma once

// What the tests that hand convworker real jobs share: the sizes of the job
// file they write, profiles released with their holder, the sources the
// ffmpeg program makes once per process in a folder of their own, the plan
// the conversion engine writes into every job record it adds, a job kind's
// profile (JobProfile) and one job run through the worker as the engine
// hands it over (RunJob).

#include "CJobProfile.h"
#include "ConvertTaskInfo2.h"
#include "IProfile.h"
#include "JobPlan.h"
#include "MemFileMapping.h"
#include "WorkNames.h"

#include "../FixtureCache.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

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

// A job kind's profile made in code: the container, the encoders and the
// parameters that choose the kind (remux, splitting, multi-stream...).
struct JobProfile
{
    std::string muxer = "mp4";
    std::string ext = ".mp4";
    std::string video = "libx264";
    std::string audio = "aac";
    int width = 160, height = 120;
    int videoKbps = 300;
    int audioBps = 96000;
    // The profile's parameters; "ExportPerFileSize" is a size in bytes, the
    // others whole numbers.
    std::map<std::string, double> params;
};

// Writes the profile to `path`; `more` adds what a kind needs beyond the
// fields (stream lists). False when it could not be saved.
inline bool WriteJobProfile(const JobProfile& k, const std::string& path,
                            const std::function<void(IProfile*)>& more = nullptr)
{
    std::unique_ptr<IProfile, ProfileRelease> p(CreateProfile());
    p->GetFileProfile()->SetMuxerName(k.muxer.c_str());
    p->GetFileProfile()->SetFileExt(k.ext.c_str());
    p->GetFileProfile()->SetAVInclude(0);
    p->GetVideoProfile()->SetCodecName(k.video.c_str());
    p->GetVideoProfile()->SetWidth(k.width);
    p->GetVideoProfile()->SetHeight(k.height);
    p->GetVideoProfile()->SetBitrate(k.videoKbps);
    p->GetAudioProfile()->SetCodecName(k.audio.c_str());
    p->GetAudioProfile()->SetBitrate(k.audioBps);
    for (const auto& kv : k.params) {
        if (kv.first == "ExportPerFileSize")
            p->GetParams()->SetDouble(kv.first.c_str(), kv.second);
        else
            p->GetParams()->SetInt(kv.first.c_str(), static_cast<int>(kv.second));
    }
    if (more)
        more(p.get());
    return p->SaveFile(path.c_str());
}

// One job as the engine hands it to the worker.
struct Job
{
    std::string source; // the record's source address
    std::string destination;
    std::string profile; // the profile file
    int passes = 1;
    int32_t trimStartMs = 0;
    int32_t trimLengthMs = -1;
    // An environment variable that names another worker to run (an earlier
    // build's), or the worker under a tool (valgrind over a build without
    // sanitizers).
    const char* workerVariable = nullptr;
    // Runs on a thread of its own beside the worker, with the job's record;
    // `workerEnded` turns true once the worker has ended, which ends its
    // waits too.
    std::function<void(Moorland::ConvertTaskInfo2* record, const std::atomic<bool>& workerEnded)> beside;
};

// What the record says once the worker has ended.
struct JobOutcome
{
    int state = 0;
    double percent = 0;
    std::string error;
    int64_t bytes = 0;
};

// Runs `job` through convworker: writes the job file and the record as the
// engine does, in `folder` (its files named with `count`, which it
// advances), and reads the record back. A worker that does not end cleanly
// fails the test with its own words.
inline JobOutcome RunJob(const Job& job, const SourceFolder& folder, int& count)
{
    const std::string jobFile = folder.Path("jobs-" + std::to_string(++count) + ".map");
    CMemFileMapping* file = CMemFileMapping::CreateInstance(kJobFileSize, jobFile);
    EXPECT_TRUE(file->ReserveJobTable(1));
    Moorland::ConvertTaskInfo2* record = file->AddJob(0, job.source.c_str(), job.destination.c_str());
    EXPECT_NE(record, nullptr);
    const uint32_t names = file->MallcMemory(kWorkNamesBytes + 4);
    EXPECT_TRUE(Moorland::CWorkNames::Reserve(file, record, (names + 3u) & ~3u, kWorkNamesBytes));
    record->Pass = job.passes;
    record->TrimStart = job.trimStartMs;
    record->TrimLength = job.trimLengthMs;
    record->SetDuration(0.0);
    EXPECT_TRUE(PlanLikeTheEngine(record, job.profile, job.source));
    const std::string config = "SELECTED_DECODER=NO_SELECTED_DECODER";
    const std::string log = folder.Path("worker-" + std::to_string(count) + ".log");
    const char* worker = job.workerVariable ? std::getenv(job.workerVariable) : nullptr;
    const std::string command = std::string(worker ? worker : FABLECUT_BIN_DIR "/convworker") + " 0 1 1 1 " +
                                std::to_string(jobFile.size()) + " '" + jobFile + "' " +
                                std::to_string(job.profile.size()) + " '" + job.profile + "' " +
                                std::to_string(config.size()) + " '" + config + "' 0 " + std::to_string(kJobFileSize) +
                                " " + std::to_string(log.size()) + " '" + log + "'";
    std::atomic<bool> workerEnded{false};
    std::thread beside;
    if (job.beside)
        beside = std::thread([&job, record, &workerEnded] { job.beside(record, workerEnded); });
    const WorkerExit ended = RunWorker(command, folder.Path("worker-stderr.txt"));
    workerEnded = true;
    if (beside.joinable())
        beside.join();
    EXPECT_TRUE(ended.Clean()) << ended.Text();
    JobOutcome o;
    o.state = record->GetState();
    o.percent = record->GetPercent();
    o.bytes = record->GetBytesWritten();
    const char* text = file->GetText(record->ErrorText);
    o.error = text ? text : "";
    CMemFileMapping::FreeInstance();
    return o;
}

} // namespace WorkerTest
