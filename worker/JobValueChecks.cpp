/*
 * Refuses a job whose record or plan holds values outside their ranges, by throwing before the job
 * starts. CheckJobValues drives it: first the error text block, compared with the byte ranges
 * already in use, then the pass count and the trim range. Opening the source to measure it comes
 * last, and only when a trim start is set and the job does not check it while reading.
 * CheckTrimStartWithin takes the measured length, so code that has opened the source itself can
 * use the same test.
 */
#include "JobValueChecks.h"

#include "CheckedCalls.h"

#include "Basilvo/Basilvo.h"
#include "Basilvo/QuentaLogger.h"
#include "CBaseException.h"
#include "Failure.h"
#include "MemFileMapping.h"
#include "jobs/JobRules.h"
#include "moorlan_srcutils/moorlan_url.h"
#include "sysutils_string.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Moorland {

namespace {

const char* const kSource = "JobValueChecks";

// A value of the job's record the engine never writes: the job can't start.
[[noreturn]] void OutOfRange(const std::string& what)
{
    QuentaBased::RaiseFault(QB_ERR_BAD_PARAM, "the job cannot start: " + what, __LINE__, kSource);
}

bool Overlap(uint64_t a, uint64_t aEnd, uint64_t b, uint64_t bEnd)
{
    // The ends are exclusive, so ranges that only touch do not overlap: 0 to 100 and 100 to 200
    // give false.
    return a < bEnd && b < aEnd;
}

// The job table and every record it links, as byte ranges of the data area.
// The table comes first in the file and ends where the lowest record starts.
std::vector<std::pair<uint64_t, uint64_t>> UsedRanges(CMemFileMapping* file, const ConvertTaskInfo2* record)
{
    const uint64_t size = file->GetCapacity();
    std::vector<std::pair<uint64_t, uint64_t>> used;
    // The table's length is not stored, so the end starts at the file size and drops to the lowest
    // valid link met. With a first link of 400, at most 100 entries of 4 bytes are read; a later
    // link of 200 cuts that to 50.
    uint64_t tableEnd = size;
    for (uint64_t entry = 0; entry + 4 <= tableEnd; entry += 4) {
        void* p = nullptr;
        if (!file->ReadData(static_cast<uint32_t>(entry), 4, &p))
            break;
        uint32_t link = 0;
        std::memcpy(&link, p, 4);
        // An unused entry, or one whose record would not fit in the file, adds no range and must
        // not move the table's end.
        if (link == 0 || uint64_t(link) + sizeof(ConvertTaskInfo2) > size)
            continue;
        used.emplace_back(link, uint64_t(link) + sizeof(ConvertTaskInfo2));
        if (link < tableEnd)
            tableEnd = link;
    }
    used.emplace_back(0, tableEnd);
    // The extra byte covers the text's terminating zero. A text that GetText does not find adds no
    // range.
    for (uint32_t text : {record->SrcPathText, record->DstPathText})
        if (const char* s = file->GetText(text))
            used.emplace_back(text, uint64_t(text) + std::strlen(s) + 1);
    return used;
}

void CheckErrorTextBlock(CMemFileMapping* file, ConvertTaskInfo2* record)
{
    // Held in 64 bits so that two values that fit 32 bits cannot wrap when added and slip past the
    // capacity test.
    const uint64_t link = record->ErrorText;
    const uint64_t capacity = record->ErrorTextCapacity;
    std::string bad;
    if (link == 0 || capacity == 0) {
        bad = "the job record reserves no error text (link " + std::to_string(link) + ", capacity " +
              std::to_string(capacity) + ")";
    } else if (link + capacity > file->GetCapacity()) {
        bad = "the error text link " + std::to_string(link) + " with capacity " + std::to_string(capacity) +
              " leaves the job file's " + std::to_string(file->GetCapacity()) + " bytes";
    } else {
        for (const auto& range : UsedRanges(file, record))
            if (Overlap(link, link + capacity, range.first, range.second)) {
                bad = "the error text link " + std::to_string(link) + " with capacity " + std::to_string(capacity) +
                      " overlaps the job table, a job record or the job's texts";
                break;
            }
    }
    if (bad.empty())
        return;
    // Nothing may be written through it: the report then fails with no text.
    record->ErrorText = 0;
    record->ErrorTextCapacity = 0;
    if (IQuentaLogger* logger = GetQuentaLogger())
        logger->Log(LOG_ERROR, kSource, ("The job cannot start: " + bad).c_str(), nullptr, 0);
    OutOfRange(bad);
}

} // namespace

void CheckJobValues(IAVManager* manager, const ConvertTaskLocal& job, CMemFileMapping* file, const JobPlan& plan)
{
    ConvertTaskInfo2* record = job.pRecord;
    if (!record || !file || !manager)
        QuentaBased::RaiseFault(QB_ERR_BAD_POINTER, "no job record, job file or media manager", __LINE__, kSource);
    // This comes before the other range checks because the report of their failures is written
    // through this block.
    CheckErrorTextBlock(file, record);
    if (plan.passes < kMinJobPasses || plan.passes > kMaxJobPasses)
        OutOfRange("the pass count " + std::to_string(plan.passes) + " is outside " + std::to_string(kMinJobPasses) +
                   " to " + std::to_string(kMaxJobPasses));
    if (plan.kind == JobKind::DiscCreation)
        return; // a disc job: its source is a disc project without a trim range
    if (plan.trimStartMs < 0)
        OutOfRange("the trim start " + std::to_string(plan.trimStartMs) + " ms is below 0");
    if (plan.trimLengthMs != -1 && plan.trimLengthMs <= 0)
        OutOfRange("the trim length " + std::to_string(plan.trimLengthMs) + " ms is neither -1 nor above 0");
    // A start of 0 needs no measuring, so the source is not opened for it.
    if (plan.trimStartMs == 0 || TrimStartCheckedWhereRead(plan, job))
        return;
    // The source is held only to read its duration and is released on leaving, also when the check
    // below throws.
    Released<IAVSource> source(CheckedCall(
        [&] {
            return manager->CreateSourceFromAddress(job.SrcPath ? job.SrcPath : "", job.ImporterName, nullptr, nullptr,
                                                    nullptr, nullptr);
        },
        std::string("No movie found in the source ") + (job.SrcPath ? job.SrcPath : ""), __LINE__, kSource,
        QB_ERR_MEDIA));
    CheckTrimStartWithin(plan, job.SrcPath ? job.SrcPath : "", source->GetDuration());
}

bool TrimStartCheckedWhereRead(const JobPlan& plan, const ConvertTaskLocal& job)
{
    if (plan.kind == JobKind::MultiStream)
        return true;
    // A packet remux of an edit description gives false, so CheckJobValues opens that source to
    // measure it.
    return plan.kind == JobKind::PacketRemux && !IsEditDescription(job.ImporterName, job.SrcPath ? job.SrcPath : "");
}

void CheckTrimStartWithin(const JobPlan& plan, const std::string& address, uint32_t sourceMs)
{
    // The cast is reached only with a positive start, so it keeps the value. For a source of 5000
    // ms, a start of 4999 passes and 5000 fails, reported as "5.00".
    if (plan.trimStartMs <= 0 || sourceMs == 0 || static_cast<uint32_t>(plan.trimStartMs) < sourceMs)
        return;
    QuentaBased::RaiseFailure(QB_ERR_BAD_PARAM, FailureKind::TrimStartPastEnd,
                              {{"file", CSourceURL(address).GetFilePath()},
                               {"start", QuentaBased::Format("%.2f", plan.trimStartMs / 1000.0)},
                               {"end", QuentaBased::Format("%.2f", sourceMs / 1000.0)}},
                              __LINE__, kSource);
}

} // namespace Moorland
