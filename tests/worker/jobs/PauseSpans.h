#pragma once

// Bounds what a job's clock may count across a pause, by the test's own
// clock: a clock made after `start`, paused at once by a loop entered at
// Entered(), and going again no sooner than Lifted(), counts at most the
// time before the loop was entered and the time since the pause was lifted
// (and the few steps between entering the loop and stopping the clock).
// Counted, the pause (kPause) would come on top, whatever the machine's
// load: nothing here bounds how fast anything runs.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace JobTest {

class PauseSpans
{
public:
    static constexpr std::chrono::milliseconds kPause{400};

    void Entered() { m_entered = Now(); }
    void Lifted() { m_lifted = Now(); }
    // The most the clock may show once the loop has ended.
    uint32_t MostUnpausedMs() const
    {
        const int64_t now = Now();
        // The steps between entering the loop and stopping the clock: far
        // less than the pause, which a counting clock would add whole.
        const int64_t steps = kPause.count() / 2;
        return static_cast<uint32_t>((m_entered.load() - m_start) + (now - m_lifted.load()) + steps);
    }

private:
    static int64_t Now()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    const int64_t m_start = Now();
    std::atomic<int64_t> m_entered{0};
    std::atomic<int64_t> m_lifted{0};
};

} // namespace JobTest
