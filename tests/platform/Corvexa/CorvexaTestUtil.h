#pragma once

// What the engine's tests share: waiting for a condition, reading a file and
// telling whether a process still runs.

#include "../../ProcState.h"
#include "../../WaitPatience.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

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

// Gone, or a zombie nobody but init will collect: in both cases not running.
inline bool ProcessStopped(int nPid)
{
    const char state = MediaTest::ProcState(nPid);
    return state == 0 || state == 'Z';
}

} // namespace CorvexaTest
