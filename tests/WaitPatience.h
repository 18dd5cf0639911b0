#pragma once

// What a test's wait does once it has waited long: it keeps waiting, since
// only the ctest TIMEOUT decides that a run hangs, but it says once on stderr
// where it waits and since when, so the output of a timed-out test shows the
// wait it hung in.

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>

namespace TestWait {

class Patience
{
public:
    // `file` and `line` name the wait, normally its caller's call site.
    Patience(int patienceMs, const char* file, int line)
        : m_patience(std::chrono::milliseconds(patienceMs < 0 ? 0 : patienceMs)), m_file(file), m_line(line)
    {}

    // Call on every turn of the wait; writes the one line when due.
    void Check()
    {
        if (Clock::now() - m_start >= m_patience)
            Tell();
    }

    // Writes the one line now, unless it was written; `what`, when given,
    // names what is awaited after it.
    void Tell(const char* what = nullptr)
    {
        if (m_told)
            return;
        m_told = true;
        char since[16] = "?";
        std::tm local{};
        if (localtime_r(&m_wallStart, &local))
            std::strftime(since, sizeof(since), "%H:%M:%S", &local);
        std::fprintf(stderr, "%s:%d: still waiting after %.1f s (since %s)%s%s\n", m_file, m_line,
                     std::chrono::duration<double>(m_patience).count(), since, what ? ": " : "", what ? what : "");
        std::fflush(stderr);
    }

private:
    using Clock = std::chrono::steady_clock;
    const Clock::time_point m_start = Clock::now();
    const std::time_t m_wallStart = std::time(nullptr);
    const Clock::duration m_patience;
    const char* const m_file;
    const int m_line;
    bool m_told = false;
};

// Polls `done` every few milliseconds until it holds, however long that
// takes; for waits with no event loop to run. Always true, so that callers
// may assert on it.
inline bool Until(const std::function<bool()>& done, int patienceMs, const char* file = __builtin_FILE(),
                  int line = __builtin_LINE())
{
    Patience patience(patienceMs, file, line);
    while (!done()) {
        patience.Check();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace TestWait
