#pragma once

// The benches' wait for a task handed to the engine, looking at its record
// as the program's task list does, so that a bench's end is the moment the
// user would see the task finished.

#include "ConvertTaskInfo2.h"
#include "OutputTask/COutputTaskQueue.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace BenchWait {

inline double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Waits for the task's end: the wall time since `started` (from Now()), or a
// negative value when it failed or was cancelled. The task list's beat:
// often in the first second after the hand-over, sooner as the pictures
// near their end, and often once they are done.
inline double WaitAsTheTaskList(Moorland::ConvertTaskInfo2* record, double started)
{
    double previous = -1;
    int interval = COutputTaskQueue::kFirstPollInterval;
    for (;;) {
        const int state = record->GetState();
        if (state == Moorland::CONVERT_TASK_FINISHED)
            return Now() - started;
        if (state == Moorland::CONVERT_TASK_FAILED || state == Moorland::CONVERT_TASK_CANCEL)
            return -1;
        const double percent = record->GetPercent();
        interval = COutputTaskQueue::nextPollInterval(percent, previous, interval);
        if (Now() - started < COutputTaskQueue::kFirstLooksMs / 1000.0)
            interval = std::min(interval, COutputTaskQueue::kFirstPollInterval);
        previous = percent;
        std::this_thread::sleep_for(std::chrono::milliseconds(interval));
    }
}

// The running program made its conversion engine when its window opened, and
// the engine keeps a worker on standby, loaded, for the user's first task:
// a bench that has just made its engine waits as the user would, until that
// worker (a child of this process) sleeps on its input with its processor
// time standing still. Gives up after 10 s: the task then starts a worker
// of its own, as the program does.
inline void WaitForWorkerOnStandby()
{
    // "state processor-ticks" of this process's live convworker child;
    // empty when there is none.
    auto look = [] {
        std::string found;
        DIR* dir = ::opendir("/proc");
        if (!dir)
            return found;
        while (const dirent* entry = ::readdir(dir)) {
            if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
                continue;
            std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const size_t close = text.rfind(')');
            if (close == std::string::npos || text.find("(convworker)") == std::string::npos)
                continue;
            std::istringstream fields(text.substr(close + 2));
            std::string state;
            long ppid = 0;
            fields >> state >> ppid;
            std::string skip;
            for (int i = 0; i < 9; ++i)
                fields >> skip;
            long utime = 0, stime = 0;
            fields >> utime >> stime;
            if (ppid == static_cast<long>(::getpid()) && state != "Z") {
                found = state + " " + std::to_string(utime + stime);
                break;
            }
        }
        ::closedir(dir);
        return found;
    };
    const double until = Now() + 10;
    std::string before;
    while (Now() < until) {
        const std::string now = look();
        if (!now.empty() && now[0] == 'S' && now == before)
            return;
        before = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace BenchWait
