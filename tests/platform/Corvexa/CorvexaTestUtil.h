#pragma once

// What the engine's tests share: waiting for a condition, reading a file and
// telling whether a process still runs.

#include "../../ProcState.h"
#include "../../WaitPatience.h"

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace CorvexaTest {

// The program that hosts an engine for the tests that kill it.
inline const std::string kHostHelper = std::string(FABLECUT_TEST_BIN_DIR) + "/CorvexaHostHelper";

// Polls until `done`, however long that takes: a hang is the ctest TIMEOUT's
// to end. After `nPatienceMs` one line on stderr names the waiting call site.
// Always true, so that callers may assert on it.
inline bool WaitFor(const std::function<bool()>& done, int nPatienceMs, const char* file = __builtin_FILE(),
                    int line = __builtin_LINE())
{
    return TestWait::Until(done, nPatienceMs, file, line);
}

inline std::string ReadFile(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The process ids of this process's children, every thread's: what
// /proc/<pid>/task/*/children lists. Read here rather than by a shell, which
// the waits that ask every few milliseconds would start each time.
inline std::vector<int> ChildPids()
{
    std::vector<int> pids;
    DIR* pTasks = opendir("/proc/self/task");
    if (!pTasks)
        return pids;
    while (const dirent* pEntry = readdir(pTasks)) {
        if (pEntry->d_name[0] == '.')
            continue;
        std::ifstream in(std::string("/proc/self/task/") + pEntry->d_name + "/children");
        for (int nChild; in >> nChild;)
            pids.push_back(nChild);
    }
    closedir(pTasks);
    return pids;
}

// Gone, or a zombie nobody but init will collect: in both cases not running.
inline bool ProcessStopped(int nPid)
{
    const char state = MediaTest::ProcState(nPid);
    return state == 0 || state == 'Z';
}

} // namespace CorvexaTest
