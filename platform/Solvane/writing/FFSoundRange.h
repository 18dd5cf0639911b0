#pragma once

// Which samples of a sound frame lie in a range of source time: the writers
// keep only those, so that a frame the source gives from just before a
// range's start, or one that reaches past its end, gives only its part in it.

#include <cstdint>

namespace Solvane {

// Samples [skip, end) of a frame; end <= the frame's count, skip <= end.
struct SampleSpan
{
    unsigned skip = 0;
    unsigned end = 0;
};

// The samples of a frame of `count` samples at `rate` from `start100ns` on
// that lie from `from100ns` (INT64_MIN: no start) up to `to100ns`
// (INT64_MAX: no end). Each end cuts on the sample boundary nearest it (a
// frame's time is exact only to 100 ns). A frame without a time
// (INT64_MIN) or a rate lies wholly in the range.
SampleSpan SamplesInRange(int64_t start100ns, unsigned count, int rate, int64_t from100ns, int64_t to100ns);

} // namespace Solvane
