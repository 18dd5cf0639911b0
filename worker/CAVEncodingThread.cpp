/*
 * Writes queued pictures and sound blocks to a muxer on a thread of its own. Execute repeats
 * PopWait and the writer's Write until the queue ends, a cancel is seen or a write throws. After a
 * write the writer copies the muxer's figures into atomics, so other threads can read them without
 * calling the muxer. Complete, Cancel and the destructor wait for the thread, so the queue and the
 * muxer must outlive this object.
 */
#include "CAVEncodingThread.h"

#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "CheckedCalls.h"
#include "Failure.h"
#include "IAVExporter.h"

namespace Moorland {

namespace {
const unsigned kInfinite = 0xFFFFFFFFu;
const char* const kSource = "CAVEncodingThread";
} // namespace

CEncodingMuxerWriter::CEncodingMuxerWriter(int videoId, int audioId, IEncodingMuxer* muxer)
    : m_videoId(videoId), m_audioId(audioId), m_muxer(muxer)
{}

void CEncodingMuxerWriter::Write(const CQueuedFrames& frames)
{
    if (frames.video && m_videoId != -1)
        CheckedCall([&] { return m_muxer->WriteVideo(m_videoId, frames.video.get()); }, "Can't write video", __LINE__,
                    kSource);
    if (frames.audio && m_audioId != -1)
        CheckedCall([&] { return m_muxer->WriteAudio(m_audioId, frames.audio.get()); }, "Can't write audio", __LINE__,
                    kSource);
    uint64_t videoBytes = 0, audioBytes = 0;
    uint32_t position = 0;
    if (m_videoId != -1)
        m_muxer->GetDataRateStats(m_videoId, &videoBytes, &position);
    // Asks for the sound's time just where there is no picture stream, so that the picture's time
    // read above is kept.
    if (m_audioId != -1)
        m_muxer->GetDataRateStats(m_audioId, &audioBytes, m_videoId == -1 ? &position : nullptr);
    m_videoBytes.store(videoBytes, std::memory_order_relaxed);
    m_audioBytes.store(audioBytes, std::memory_order_relaxed);
    m_position.store(position, std::memory_order_relaxed);
}

void CEncodingMuxerWriter::GetStatistics(uint64_t* videoBytes, uint64_t* audioBytes, uint32_t* position) const
{
    *videoBytes = m_videoBytes.load(std::memory_order_relaxed);
    *audioBytes = m_audioBytes.load(std::memory_order_relaxed);
    *position = m_position.load(std::memory_order_relaxed);
}

// Atomics can't be copied or moved, so the array gets its full size here; a count of -1 gives no
// elements instead of a huge cast size.
CMultiMuxerWriter::CMultiMuxerWriter(SMItemInfo* items, int count, IMultiMuxer2* muxer)
    : m_items(items), m_count(count), m_muxer(muxer),
      m_figures(new StreamFigures[static_cast<size_t>(count > 0 ? count : 0)])
{}

void CMultiMuxerWriter::Write(const CQueuedFrames& frames)
{
    if (frames.video)
        CheckedCall([&] { return m_muxer->WriteFrame(frames.streamIndex, false, StreamTypeVideo, frames.video.get()); },
                    "Can't write video", __LINE__, kSource);
    else if (frames.audio)
        CheckedCall([&] { return m_muxer->WriteFrame(frames.streamIndex, false, StreamTypeAudio, frames.audio.get()); },
                    "Can't write audio", __LINE__, kSource);
    // An entry left at the default index -1 has no slot in m_figures; with m_count 3 the slots are
    // 0 to 2.
    if ((frames.video || frames.audio) && frames.streamIndex >= 0 && frames.streamIndex < m_count) {
        uint64_t bytes = 0;
        uint32_t ms = 0;
        m_muxer->GetDataRateStats(frames.streamIndex, &bytes, &ms);
        StreamFigures& figures = m_figures[static_cast<size_t>(frames.streamIndex)];
        figures.bytes.store(bytes, std::memory_order_relaxed);
        figures.ms.store(ms, std::memory_order_relaxed);
    }
}

void CMultiMuxerWriter::GetStatistics(int index, uint64_t* bytes, uint32_t* ms) const
{
    const bool known = index >= 0 && index < m_count;
    if (bytes)
        *bytes = known ? m_figures[static_cast<size_t>(index)].bytes.load(std::memory_order_relaxed) : 0;
    if (ms)
        *ms = known ? m_figures[static_cast<size_t>(index)].ms.load(std::memory_order_relaxed) : 0;
}

template <class Writer> CEncodingThread<Writer>::~CEncodingThread()
{
    // A thread still running is cancelled; one that ended leaves the queue
    // as it is.
    unsigned code = 0;
    if (!GetExitCode(code)) {
        m_cancel = true;
        m_queue->Close();
    }
    // A running thread uses m_writer and m_begin, which are destroyed after this body, so it must
    // have ended by then.
    Wait(kInfinite);
}

template <class Writer> void CEncodingThread<Writer>::Complete()
{
    m_complete = true;
    // Entries still queued get written first: PopWait hands them out and gives false once none are
    // left.
    m_queue->Finish();
    Wait(kInfinite);
}

template <class Writer> void CEncodingThread<Writer>::Cancel()
{
    // The flag goes up before the queue closes: in the other order the thread could leave its
    // loop, still read false and return 0.
    m_cancel = true;
    m_queue->Close();
    Wait(kInfinite);
}

// Gives 1 after a cancel or a failed write, whose record stays, and closes
// the queue then, so that the producer stops at its next push; else 0 with
// a clear record.
template <class Writer> int CEncodingThread<Writer>::Execute()
{
    bool failed = false;
    try {
        if (m_begin)
            m_begin();
        for (;;) {
            CQueuedFrames frames;
            if (!m_queue->PopWait(&frames))
                break;
            // Whatever happens below, the popped frames go with `frames`.
            m_writer.Write(frames);
            if (m_cancel)
                QB_CANCELLED();
        }
        // PopWait gives false for a finished queue and a closed one alike; the flag tells a cancel
        // from a normal end.
        if (m_cancel)
            QB_CANCELLED();
    } catch (...) {
        QuentaBased::RecordCurrentException(__LINE__, kSource);
        failed = true;
    }
    if (failed || m_cancel) {
        // Wakes a producer blocked on a full queue, since this thread will pop nothing more.
        m_queue->Close();
        return 1;
    }
    GetQuentaException()->Clear();
    return 0;
}

template class CEncodingThread<CEncodingMuxerWriter>;
template class CEncodingThread<CMultiMuxerWriter>;

} // namespace Moorland
