/*
 * Copies a source's bytes to the job's destination inside the job loop, one block per pass. The
 * media source is opened first, for its stream ids and duration as well as for the byte stream
 * that is read. The running byte count links the steps: it feeds the progress figures, becomes the
 * record's written size and finally shows whether the copy is whole.
 */
#include "CCopyJob.h"

#include "CJobContext.h"
#include "CProgressReporter.h"
#include "Failure.h"
#include "IQuentaStream.h"
#include "JobRules.h"
#include "moorlan_srcutils/moorlan_url.h"
#include "quenta_base_streams.h"
#include "sysutils.h"

#include <memory>
#include <vector>

namespace Moorland {

namespace {
const char* const kSource = "CCopyJob";
} // namespace

CCopyJob::CCopyJob(CJobContext& job) : m_job(job) {}

void CCopyJob::DoCopy()
{
    ConvertTaskInfo2* record = m_job.Record();
    const ConvertTaskLocal& local = m_job.Job();
    CSourceURL address(m_job.SourcePath());
    ChooseStreams(address, m_job.Plan().streams);
    int movieId = -1, videoId = -1, audioId = -1;
    MovieInfo* movie = nullptr;
    Released<IAVSource> source = m_job.OpenSource(address.GetURL(), &movieId, &videoId, &audioId, &movie);

    auto* in = static_cast<IQuentaStream*>(source->GetInterface("IQuentaStream"));
    if (!in)
        QB_FAULT(QB_ERR_UNEXPECTED, "the source gives no byte stream to copy");
    // A stream supplied by the job is only borrowed; otherwise the file made here owns the output,
    // and `out` must not be used once it is reset.
    IQuentaStream* out = local.DstStream;
    std::unique_ptr<QuentaBased::CFileStream> file;
    if (!out) {
        if (!local.DstPath)
            QB_FAULT(QB_ERR_BAD_POINTER, "a job without a destination");
        file.reset(new QuentaBased::CFileStream(m_job.WorkingPath(), 0xFFFF));
        out = file.get();
    }
    // Opening may have moved the read position, so the copy goes back to byte 0 unless the source
    // says it is a stream, which is read from where it stands.
    if (!in->IsStream())
        in->Seek(0, soFromBeginning);
    const int64_t size = in->GetSize();
    // A size of 0 becomes 1 to keep the progress division defined.
    const int64_t total = size == 0 ? 1 : size;
    std::vector<unsigned char> buffer(65536);
    const double duration = source->GetDuration() / 1000.0;
    record->SetDuration(duration == 0.0 ? 1.0 : duration);
    CProgressReporter progress(record, m_job.Clock());
    int64_t bytes = 0;
    // The copy has no trim range: the source's bytes go whole.
    m_job.RunLoop(
        &progress,
        [&] {
            CJobContext::LoopUnit unit;
            if (in->Eof()) {
                unit.more = false;
                return unit;
            }
            // Read returns unsigned, so its failure arrives as -1 cast to the largest value; 0
            // ends the copy just as Eof does.
            const unsigned n =
                CheckedCallIf([&] { return in->Read(buffer.data(), static_cast<unsigned>(buffer.size())); },
                              [](unsigned got) { return got == static_cast<unsigned>(-1); },
                              "Can't read the source " + m_job.SourcePath(), __LINE__, kSource, QB_ERR_FILE_IO);
            if (n == 0) {
                unit.more = false;
                return unit;
            }
            CheckedCallIf([&] { return out->Write(buffer.data(), n); }, [n](unsigned put) { return put != n; },
                          std::string("Can't write to ") + (local.DstPath ? local.DstPath : "the output stream"),
                          __LINE__, kSource, QB_ERR_FILE_IO);
            // Counted only after the whole block was written, since a short write throws above.
            bytes += n;
            return unit;
        },
        [&] {
            // With a size of 4 MiB, the first full block reports 65536 / 4194304, about 0.016.
            progress.Report(static_cast<double>(bytes) / total, static_cast<uint64_t>(bytes));
            return true;
        });
    record->SetBytesWritten(bytes);
    file.reset();
    // A cancelled copy is expected to be short, so it skips the size test and the output check but
    // still reaches Finish.
    if (!m_job.Cancelled()) {
        // A source cut while it was read (a download stopped, a disk pulled)
        // would give a file as broken as it: the copy is whole or fails.
        if (size > 0 && bytes < size)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceCut, {"file", m_job.SourceName()},
                    {"reachedBytes", std::to_string(bytes)}, {"statedBytes", std::to_string(size)}, {"whileRead", "1"});
        record->SetPercent(100.0);
        m_job.CheckOutput(CJobContext::PromisedSeconds(movie, videoId, videoId),
                          CJobContext::PromisedSeconds(movie, audioId, audioId));
    }
    source.reset();
    m_job.Finish();
}

} // namespace Moorland
