#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Moorland {

// How busy each processor of the machine has been, by everything running on
// it, from the kernel's count of each processor's time (/proc/stat). The
// engine puts a worker it pins on the processors other programs leave free:
// pinned to a processor that another program keeps busy, a conversion gets
// a fraction of the time it was given.
class CProcessorLoad
{
public:
    explicit CProcessorLoad(const std::string& sTimesFile = "/proc/stat");

    // The share of its time (0 to 1) each processor spent working since the
    // previous look that was at least kMinTicks of its time before; until
    // then the figures of that look stand. A processor the file does not
    // list, or a file that can't be read, counts as idle.
    std::map<int, double> Busy();

    // 0.1 s at the kernel's usual 100 ticks a second: a shorter span says
    // little about a processor shared by time slices.
    static const uint64_t kMinTicks = 10;

private:
    struct Times
    {
        uint64_t nBusy = 0;
        uint64_t nAll = 0;
    };
    std::map<int, Times> Read() const;

    std::string m_sTimesFile;
    std::map<int, Times> m_last;
    std::map<int, double> m_busy;
};

} // namespace Moorland
