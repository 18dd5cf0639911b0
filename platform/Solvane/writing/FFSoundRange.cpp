#include "FFSoundRange.h"

#include "MoorlanTypes.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>

namespace Solvane {

SampleSpan SamplesInRange(int64_t start100ns, unsigned count, int rate, int64_t from100ns, int64_t to100ns)
{
    SampleSpan span;
    span.end = count;
    if (start100ns == INT64_MIN || rate <= 0)
        return span;
    if (to100ns != INT64_MAX) {
        // Sample i lies at start + i / rate: the cut falls on the sample
        // boundary nearest the end, as a frame's time is exact only to
        // 100 ns.
        span.end = start100ns >= to100ns
                       ? 0u
                       : static_cast<unsigned>(std::min<int64_t>(
                             av_rescale(to100ns - start100ns, rate, Moorland::kTicksPerSecond), count));
    }
    if (from100ns != INT64_MIN && start100ns < from100ns)
        span.skip = static_cast<unsigned>(
            std::min<int64_t>(av_rescale(from100ns - start100ns, rate, Moorland::kTicksPerSecond), span.end));
    return span;
}

} // namespace Solvane
