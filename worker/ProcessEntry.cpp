// convworker: runs one conversion job of the job file the conversion engine
// names on its command line, and reports the outcome only through the job's
// record. Exit code 0 after a job ran (whatever its outcome), -1 when none
// could be started.

#include "AVConverterSubProcess.h"
#include "Basilvo/Basilvo.h"
#include "Basilvo/QuentaLogger.h"
#include "CBaseException.h"
#include "Failure.h"
#include "CJobProfile.h"
#include "MemFileMapping.h"
#include "ConvWorkerCommandLine.h"
#include "WorkerStandby.h"
#include "sysutils.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void* sp_dllHandle = nullptr;

std::string LoaderText()
{
    const char* text = ::dlerror();
    return text ? text : "";
}

[[noreturn]] void LoadFailure(const char* format, const std::string& reason)
{
    char message[256];
    std::snprintf(message, sizeof(message), format, reason.c_str());
    QuentaBased::RaiseFault(QB_ERR_UNEXPECTED, message, __LINE__, "ProcessEntry");
}

std::string ProgramFolder()
{
    return QuentaBased::include_path_backslash(
        QuentaBased::extract_file_path(QuentaBased::get_executable_path()).c_str());
}

} // namespace

Moorland::IAVManager* GetAVManager(const char* folder, QuentaBased::IMessageHandler* handler)
{
    const std::string library = ProgramFolder() + "libSolvane.so";
    if (!sp_dllHandle)
        sp_dllHandle = QuentaBased::load_dll(library.c_str());
    if (!sp_dllHandle)
        LoadFailure("cannot load Solvane,%s", LoaderText());
    using CreateFn = Moorland::IAVManager* (*)(const char*, QuentaBased::IMessageHandler*);
    auto create = reinterpret_cast<CreateFn>(QuentaBased::get_proc_addr(sp_dllHandle, "CreateAVManager"));
    if (!create)
        LoadFailure("can not find function address(CreateAVManager),%s", LoaderText());
    return create(folder, handler);
}

namespace {

// What main makes, released on every way out of it.
struct WorkerObjects
{
    Moorland::IAVManager* manager = nullptr;
    IProfile* profile = nullptr;
    ~WorkerObjects()
    {
        if (profile)
            Moorland::CJobProfile::Release(profile);
        if (manager)
            manager->Release();
        if (sp_dllHandle)
            QuentaBased::free_dll(sp_dllHandle);
        sp_dllHandle = nullptr;
    }
};

// The media manager a worker on standby made before its job came.
Moorland::IAVManager* sp_readyManager = nullptr;

// Threads a conversion's decoder gets: a third of the processors this
// worker may run on, at least two.
int ConversionDecoderThreads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int processors = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::max(2, (processors + 2) / 3);
}

// The heap's first megabytes written once while the worker waits. A job's
// first pictures (the decoding that learns a stream's format) then take pages
// the process has already written; on a virtual machine a page's first write
// costs far more than the writing itself, even when the kernel mapped it
// ahead. Freed, they stay at the heap's top, which the media manager keeps.
// A job that arrives meanwhile is not kept waiting for the rest: the warming
// stops at the next block.
void WarmHeap(int nWordsFd)
{
    constexpr size_t kBlock = 2u << 20;
    constexpr size_t kBlocks = 16;
    void* blocks[kBlocks] = {};
    for (void*& block : blocks) {
        struct pollfd words = {nWordsFd, POLLIN, 0};
        if (::poll(&words, 1, 0) != 0)
            break;
        block = std::malloc(kBlock);
        if (block)
            std::memset(block, 0, kBlock);
    }
    for (void* block : blocks)
        std::free(block);
}

// A worker on standby loads the media layer and makes its media manager
// while the engine plans its job, then takes the job's words from its input:
// 1 with them, 0 when the engine let it go, -1 when they could not be read.
int TakeJobOnStandby(const char* program, std::vector<std::string>& words, std::vector<const char*>& args)
{
    // A library that cannot be loaded now is reported by the job, as always.
    try {
        sp_readyManager = GetAVManager(ProgramFolder().c_str(), nullptr);
    } catch (...) {
        sp_readyManager = nullptr;
    }
    WarmHeap(STDIN_FILENO);
    if (!Moorland::ReadStandbyWords(STDIN_FILENO, words))
        return -1;
    if (words.empty())
        return 0;
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing >= 0) {
        ::dup2(nothing, STDIN_FILENO);
        ::close(nothing);
    }
    args.push_back(program);
    for (const std::string& word : words)
        args.push_back(word.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> standbyWords;
    std::vector<const char*> standbyArgs;
    const bool standby = argc == 2 && std::strcmp(argv[1], Moorland::kWorkerStandbyWord) == 0;
    if (standby) {
        const int taken = TakeJobOnStandby(argv[0], standbyWords, standbyArgs);
        if (taken <= 0) {
            if (sp_readyManager)
                sp_readyManager->Release();
            return taken;
        }
    }
    Moorland::WorkerCommandLine line;
    if (!Moorland::ParseWorkerCommandLine(standby ? static_cast<int>(standbyArgs.size()) : argc,
                                          standby ? standbyArgs.data() : argv, line)) {
        if (sp_readyManager)
            sp_readyManager->Release();
        return -1;
    }
    GetQuentaLogger()->SetLogFile(line.logFile.c_str(), false);
    try {
        const std::string folder = ProgramFolder();
        WorkerObjects made;
        // A missing library or symbol ends the worker before the record is touched.
        made.manager = sp_readyManager ? sp_readyManager : GetAVManager(folder.c_str(), nullptr);
        made.profile = Moorland::CJobProfile::Create();
        Moorland::IAVManager* manager = made.manager;
        IProfile* profile = made.profile;
        if (!manager || !profile)
            return -1;
        const std::string profileFile = QuentaBased::utf8_to_local(line.profileFile.c_str());
        manager->ApplyConfigString(line.config.c_str());
        // A conversion's encoder takes most of the processors' time; its
        // decoder keeps ahead on a third of them, and each decoding thread
        // it leaves out spares a picture's memory and its first touch.
        if (!manager->GetOption("DecoderThreads"))
            manager->SetOption("DecoderThreads", std::to_string(ConversionDecoderThreads()).c_str());
        if (!Moorland::CJobProfile::Load(profile, profileFile)) {
            std::fprintf(stderr, "convworker: %s\n", GetQuentaException()->GetExceptionMsg());
            return -1;
        }
        CMemFileMapping* file = CMemFileMapping::GetInstance(line.mappingSize, line.jobFile.c_str());
        if (!file)
            return -1;
        Moorland::ConvertTaskLocal job;
        if (line.jobIndex < 0 || !file->GetJob(static_cast<uint32_t>(line.jobIndex), job))
            return -1;
        job.Profile = profile;
        job.ImporterName = line.importerName.empty() ? nullptr : line.importerName.c_str();
        GetQuentaLogger()->Log(LOG_INFO, "SourcePath", job.SrcPath, nullptr, 0);
        GetQuentaLogger()->Log(LOG_INFO, "DestationPath", job.DstPath, nullptr, 0);
        Moorland::CAVConverterSubProcess task(manager, line.allProcessors, line.twoThreads, line.dataRateStatistics,
                                              job, file);
        task.Execute();
        return 0;
    } catch (...) {
        QuentaBased::RecordCurrentException(__LINE__, "ProcessEntry");
        std::fprintf(stderr, "convworker: %s\n", GetQuentaException()->GetExceptionMsg());
        return -1;
    }
}
