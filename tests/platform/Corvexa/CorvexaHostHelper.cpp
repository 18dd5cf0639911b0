// A program that hosts a conversion engine for the tests that kill the
// engine's process: it starts one task, writes its worker's process id to a
// file and then waits to be killed.
//   CorvexaHostHelper WORKER SOURCE DEST PROFILE_TEXT PID_FILE [OPTIONS]
// OPTIONS, separated by commas: "pause" holds the task once its worker
// runs, "two-pass" makes it a two-pass job, "remux" a remux. "gated": WORKER
// is a script that waits for the file WORKER.open before it becomes the real
// worker; the task is paused while it waits, then the gate is opened, so the
// job is held at its first step however fast it would run. "standby": the
// engine keeps a worker on standby and the task is added once it waits; the
// task must run in that worker (exit 5 otherwise).

#include "CAVConverter.h"
#include "ConvertTaskInfo2.h"
#include "../../WaitPatience.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 6 && argc != 7)
        return 2;
    const std::string sWorker = argv[1];
    const std::string sProfile = argv[4];
    const std::string sOptions = argc == 7 ? argv[6] : "";
    const bool bPause = sOptions.find("pause") != std::string::npos;
    const bool bTwoPass = sOptions.find("two-pass") != std::string::npos;
    const bool bGated = sOptions.find("gated") != std::string::npos;
    Moorland::JobPlan plan;
    plan.kind =
        sOptions.find("remux") != std::string::npos ? Moorland::JobKind::PacketRemux : Moorland::JobKind::Transcode;
    plan.passes = bTwoPass ? 2 : 1;
    auto* pEngine = new Moorland::CAVConverter(nullptr, sWorker);
    int nStandby = 0;
    if (sOptions.find("standby") != std::string::npos) {
        pEngine->KeepWorkerOnStandby();
        TestWait::Until([&] { return (nStandby = pEngine->GetStandbyWorkerPid()) != 0; }, 20000);
    }
    int nId = pEngine->AddTask(
        argv[2], argv[3],
        [&sProfile](const std::string& sPath) {
            std::ofstream out(sPath);
            out << sProfile << "\n";
        },
        "", plan);
    if (nId < 0)
        return 3;
    pEngine->StartConvert();
    if (bGated) {
        // The worker's process is there, waiting at its gate.
        TestWait::Until([&] { return pEngine->GetWorkerPid(nId) > 0; }, 20000);
        if (bPause)
            pEngine->PauseConvertTask(nId);
        std::ofstream(sWorker + ".open").close();
    }
    // However long a busy machine takes; the test's time-out ends a hang.
    TestWait::Patience patience(20000, __FILE__, __LINE__);
    for (;;) {
        patience.Check();
        int nPid = pEngine->GetWorkerPid(nId);
        Moorland::ConvertTaskInfo2* pRecord = pEngine->GetConvertTaskInfo(nId);
        const int32_t nTaken = bGated && bPause ? Moorland::CONVERT_TASK_PAUSED : Moorland::CONVERT_TASK_RUNNING;
        if (nPid > 0 && pRecord && pRecord->GetState() == nTaken) {
            if (nStandby != 0 && nPid != nStandby)
                return 5;
            if (bPause && !bGated)
                pEngine->PauseConvertTask(nId);
            std::string sTmp = std::string(argv[5]) + ".tmp";
            {
                std::ofstream out(sTmp);
                out << nPid << "\n";
            }
            std::rename(sTmp.c_str(), argv[5]);
            for (;;)
                ::pause();
        }
        if (pRecord && pRecord->GetState() >= Moorland::CONVERT_TASK_CANCEL)
            return 4; // ended before it was taken
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
