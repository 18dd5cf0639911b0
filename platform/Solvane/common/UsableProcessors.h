#pragma once

#include <sched.h>

#include <algorithm>
#include <thread>

namespace Solvane {

// The processors the process may run on (a worker kept to two of them gains
// nothing from eight threads taking turns on two); all the machine's when
// that cannot be asked.
inline unsigned UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace Solvane
