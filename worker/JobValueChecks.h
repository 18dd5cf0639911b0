#pragma once

// The values of a job record that convworker takes from the engine, checked
// against their ranges before anything of the job is done, so a damaged or
// hostile record fails the job with a text naming the value instead of
// running forever, finishing with a wrong file or writing over a record.

#include "moorlan_srcutils/moorlan_job_kinds.h"
#include "ConvertTaskInfo2.h"
#include "IAVManager.h"
#include "JobPlan.h"

#include <cstdint>
#include <string>

class CMemFileMapping;

namespace Moorland {

// Encoding passes a job may ask for.
constexpr int32_t kMinJobPasses = 1;
constexpr int32_t kMaxJobPasses = 2;

// Throws CBaseException (10021010) naming the first value out of range:
// - the error-text block (link and capacity) must lie inside the data area
//   and outside the job table, every job record and the job's own texts; a
//   bad block is cleared from the record first, so the failure report that
//   follows cannot write into a record (it then has nowhere to put its
//   text: the reason goes to the worker's log);
// - the pass count must be 1 or 2;
// - the trim start must be 0 or more and, when not 0, before the end of the
//   source (disc jobs have no trim range): opened here to measure it, unless
//   the job measures it where it reads it (TrimStartCheckedWhereRead);
// - the trim length must be -1 (to the end) or more than 0.
// The passes, the kind and the range are the job's plan's.
void CheckJobValues(IAVManager* manager, const ConvertTaskLocal& job, CMemFileMapping* file, const JobPlan& plan);

// Whether the job checks its trim start against the source it reads itself,
// before it writes anything: a file's packet remux and a multi-stream copy
// read their file through one opening, and a second one only to measure it
// would open it twice.
bool TrimStartCheckedWhereRead(const JobPlan& plan, const ConvertTaskLocal& job);

// Fails the job (TrimStartPastEnd) where its trim start lies at or past
// `sourceMs`, the end of the source at `address` (0: not known).
void CheckTrimStartWithin(const JobPlan& plan, const std::string& address, uint32_t sourceMs);

} // namespace Moorland
