#include "CTranscodePass.h"

#include "CAVEncodingThread.h"
#include "CFramesQueue.h"
#include "CJobContext.h"
#include "CProgressReporter.h"
#include "EncoderHandOff.h"
#include "JobRules.h"
#include "MoorlanTypes.h"
#include "SteadyTime.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>

namespace Moorland {

namespace {
const char* const kSource = "CTranscodePass";
const unsigned kQueueCapacity = 12;

// Where a part of a split may end once it is full: when each stream has been
// handed on up to where the other's last frame starts, or has ended. The
// next part then starts where this one ends in every stream, also where the
// pictures pause for seconds while the sound goes on.
class CPartSeam
{
public:
    CPartSeam(bool video, bool audio) : m_both(video && audio) {}

    // A read in `mode` that gave these frames (source times).
    void Read(int mode, IRawVideoFrame* video, IRawAudioFrame* audio)
    {
        if (video) {
            m_videoStart = static_cast<int64_t>(video->GetTimeStamp()) * kTicksPerMs;
            m_videoEnd = m_videoStart + std::max<int64_t>(video->GetDuration(), 1) * kTicksPerMs;
        }
        if (audio && audio->GetTimeStamp() != INT64_MIN) {
            m_audioStart = audio->GetTimeStamp();
            const int rate = audio->GetSampleRate();
            m_audioEnd =
                m_audioStart + (rate > 0 ? static_cast<int64_t>(audio->GetSampleCount()) * kTicksPerSecond / rate
                                         : std::max<int64_t>(audio->GetDuration(), 1));
        }
        // A source asked for one kind gives the other only when the asked
        // one has ended.
        if (mode == AVReadAudioOnly && !audio && video)
            m_audioEnded = true;
        if (mode == AVReadVideoOnly && !video && audio)
            m_videoEnded = true;
    }
    bool Level() const
    {
        if (!m_both)
            return true;
        const bool soundCovers = m_audioEnded || m_videoStart == kNone || m_audioEnd > m_videoStart;
        const bool picturesCover = m_videoEnded || m_audioStart == kNone || m_videoEnd > m_audioStart;
        return soundCovers && picturesCover;
    }

private:
    static constexpr int64_t kNone = INT64_MIN;
    bool m_both;
    bool m_videoEnded = false, m_audioEnded = false;
    int64_t m_videoStart = kNone, m_videoEnd = kNone;
    int64_t m_audioStart = kNone, m_audioEnd = kNone;
};
} // namespace

CTranscodePass::CTranscodePass(CJobContext& job, IAVSource* source, int videoId, int audioId, IEncodingMuxer* muxer)
    : m_job(job), m_source(source), m_videoId(videoId), m_audioId(audioId), m_muxer(muxer)
{}

void CTranscodePass::DoExport(int pass, int passCount, uint64_t byteLimit, Carried* carried)
{
    ConvertTaskInfo2* record = m_job.Record();
    const JobPlan& plan = m_job.Plan();
    record->SetDuration(JobDuration(m_source->GetDuration(), plan.trimStartMs, plan.trimLengthMs));
    m_readFrames = false;
    m_rangeEnded = false;
    std::unique_ptr<CFramesQueue> queue;
    std::unique_ptr<CAVEncodingThread> thread;
    IEncodingMuxer* muxer = m_muxer;
    // The output's 0 is where the job's range starts, so that a stream that
    // starts later than another stays as late. A later part of a split
    // starts with its earliest frame, where the part before it ended.
    // Its end is where the range ends, in every part: sound that reaches
    // past it is cut there.
    if (!carried || carried->rangeFirstMs == kUnknownMs)
        muxer->SetTimeOrigin(static_cast<int64_t>(plan.trimStartMs) * Moorland::kTicksPerMs);
    if (plan.trimLengthMs != -1)
        muxer->SetTimeEnd((static_cast<int64_t>(plan.trimStartMs) + plan.trimLengthMs) * Moorland::kTicksPerMs);
    auto begin = [muxer] {
        CheckedCall([&] { return muxer->BeginWriting(); }, "Can't BeginWriting", __LINE__, kSource);
    };
    if (m_job.TwoThreads()) {
        // The encoders open on their thread while this one opens the source
        // and reads its first frames.
        queue.reset(new CFramesQueue(kQueueCapacity));
        thread.reset(new CAVEncodingThread(m_videoId, m_audioId, queue.get(), m_muxer, begin));
    } else {
        begin();
    }
    RunBesideEncoder(m_job, thread.get(),
                     [&] { Loop(pass, passCount, byteLimit, carried, queue.get(), thread.get()); });
}

void CTranscodePass::HandOver(IRawVideoFrame* video, IRawAudioFrame* audio, CFramesQueue* queue,
                              CAVEncodingThread* thread)
{
    if (m_videoId == -1)
        video = nullptr;
    if (m_audioId == -1)
        audio = nullptr;
    if (!video && !audio)
        return;
    m_readFrames = true;
    const bool soundFirst = video && audio && audio->GetTimeStamp() != INT64_MIN &&
                            audio->GetTimeStamp() < static_cast<int64_t>(video->GetTimeStamp()) * kTicksPerMs;
    if (thread) {
        // The source keeps its frames until its next read: the queue gets
        // its own, a picture sharing the source's pixels where it can and
        // the sound moved out of the source's frame. A closed queue (the
        // encoder failed or was cancelled) frees them.
        auto push = [&](IRawVideoFrame* v, IRawAudioFrame* a) {
            CQueuedFrames frames;
            if (v)
                frames.video.reset(ShareOrClone(v));
            if (a)
                frames.audio.reset(a->Take());
            if (!queue->PushWait(std::move(frames)))
                ThrowEncodingThreadEnd(thread);
        };
        if (soundFirst) {
            push(nullptr, audio);
            push(video, nullptr);
        } else {
            push(video, audio);
        }
        return;
    }
    auto writeVideo = [&] {
        if (video)
            CheckedCall([&] { return m_muxer->WriteVideo(m_videoId, video); }, "Can't write video", __LINE__, kSource);
    };
    auto writeAudio = [&] {
        if (audio)
            CheckedCall([&] { return m_muxer->WriteAudio(m_audioId, audio); }, "Can't write audio", __LINE__, kSource);
    };
    if (soundFirst) {
        writeAudio();
        writeVideo();
    } else {
        writeVideo();
        writeAudio();
    }
}

void CTranscodePass::Loop(int pass, int passCount, uint64_t byteLimit, Carried* carried, CFramesQueue* queue,
                          CAVEncodingThread* thread)
{
    const uint32_t sourceMs = m_source->GetDuration();
    const int videoId = m_videoId, audioId = m_audioId;
    int mode = videoId == -1 ? AVReadAudioOnly : (audioId == -1 ? AVReadVideoOnly : AVReadBoth);
    const bool limited = byteLimit != kNoLimit;
    Carried none;
    Carried& before = carried ? *carried : none;
    const Carried earlier = before;
    CProgressReporter progress(m_job.Record(), m_job.Clock(), pass, passCount, m_job.DataRateStatistics());
    if (!limited)
        progress.LookByTheClockToo();
    if (pass + 1 < passCount)
        progress.WritesNoBytes();
    int lastVideo = 0, lastAudio = 0;
    // One stray time moves neither the interleaving, the trim end nor where
    // the source got to (a second ahead may be a pause).
    CSteadyTime steadyVideo(1000), steadyAudio(1000);
    // The range starts at the trim start, also where the first frame lies
    // later (pictures that start late) or earlier (the picture shown at the
    // start began before it): the trim length counts from there, in every
    // part of a split.
    int first = before.rangeFirstMs;
    const int32_t trimStart = m_job.Record()->TrimStart;
    const int rangeStart = std::max<int32_t>(trimStart, 0);
    auto rangeFirst = [&](int frameMs) { return trimStart > 0 ? rangeStart : std::min(frameMs, rangeStart); };
    int reached = -1; // ms of the range handed over so far
    // A full part ends only once its streams are level (see CPartSeam).
    CPartSeam seam(videoId != -1, audioId != -1);
    bool full = false;
    // The output's figures so far: its bytes and how far it reaches (ms).
    auto statistics = [&](uint64_t* written, uint32_t* position) {
        uint64_t videoBytes = 0, audioBytes = 0;
        // Beside an encoding thread only that thread asks the muxer.
        if (thread) {
            thread->GetStatistics(&videoBytes, &audioBytes, position);
        } else {
            if (videoId != -1)
                m_muxer->GetDataRateStats(videoId, &videoBytes, position);
            if (audioId != -1)
                m_muxer->GetDataRateStats(audioId, &audioBytes, videoId == -1 ? position : nullptr);
        }
        *written = videoBytes + audioBytes;
    };
    // The part is complete: what it wrote counts into the later parts' figures.
    auto endPart = [&] {
        uint64_t written = 0;
        uint32_t position = 0;
        statistics(&written, &position);
        before.bytes = earlier.bytes + written;
        before.ms = earlier.ms + position;
        m_job.Reached(std::max(lastVideo, lastAudio));
    };
    m_job.RunLoop(
        &progress,
        [&] {
            CJobContext::LoopUnit unit;
            IRawAudioFrame* audio = nullptr;
            IRawVideoFrame* video = nullptr;
            void* other = nullptr;
            const int asked = mode;
            // False is the end of the source or a failure: only the end goes
            // on to finish the output.
            if (!CheckedEnd([&] { return m_source->ReadFrames(&audio, &video, &other, asked); })) {
                if (first != kUnknownMs)
                    m_job.Reached(std::max(lastVideo, lastAudio));
                // Judged by where the source got to, also in an earlier part.
                m_job.CheckSourceEnd(sourceMs, std::max<int64_t>(m_job.ReachedMs(), 0));
                std::fputs("sub process avsource end\n", stderr);
                progress.EndPass();
                unit.more = false;
                return unit;
            }
            m_job.Gave(videoId != -1 ? video : nullptr, audioId != -1 ? audio : nullptr);
            if (video) {
                lastVideo = static_cast<int>(steadyVideo.Add(video->GetTimeStamp()));
                if (first == kUnknownMs)
                    first = rangeFirst(lastVideo);
            }
            if (audio) {
                lastAudio = static_cast<int>(steadyAudio.Add(audio->GetTimeStamp() / Moorland::kTicksPerMs));
                if (first == kUnknownMs)
                    first = rangeFirst(lastAudio);
            }
            before.rangeFirstMs = first;
            if (videoId != -1 && audioId != -1)
                mode = lastVideo > lastAudio ? AVReadAudioOnly : AVReadVideoOnly;
            // The range holds what starts before its end: a frame at the end
            // or past it stays out (the loop ends on it).
            const int32_t trimLength = m_job.Plan().trimLengthMs;
            if (trimLength != -1 && first != kUnknownMs) {
                if (video && video->GetTimeStamp() - first >= trimLength)
                    video = nullptr;
                if (audio && audio->GetTimeStamp() / Moorland::kTicksPerMs - first >= trimLength)
                    audio = nullptr;
            }
            seam.Read(asked, videoId != -1 ? video : nullptr, audioId != -1 ? audio : nullptr);
            // Hand-off: the frames of this cycle go into this output, also
            // when this cycle fills a part.
            HandOver(video, audio, queue, thread);
            if (first != kUnknownMs)
                unit.reachedMs = reached = std::max(videoId != -1 ? lastVideo - first : lastAudio - first, 0);
            if (trimLength != -1 && unit.reachedMs >= trimLength)
                m_rangeEnded = true;
            if (full && seam.Level()) {
                endPart();
                unit.more = false;
            }
            return unit;
        },
        [&] {
            // The muxer's statistics are needed for the figures and for a byte limit.
            if (!progress.WritesFigures() && !limited)
                return true;
            uint64_t written = 0;
            uint32_t position = 0;
            statistics(&written, &position);
            // The bar follows the source handed over: beside an encoding
            // thread the encoder holds a second or more of pictures back
            // (x264's look-ahead), which the output's position shows late.
            const double writtenMs = earlier.ms + static_cast<double>(position);
            const double handedMs = thread && reached >= 0 ? reached : -1.0;
            if (handedMs > writtenMs)
                progress.ReportPosition(handedMs, written + earlier.bytes, writtenMs);
            else
                progress.ReportPosition(writtenMs, written + earlier.bytes);
            if (limited && written >= byteLimit) {
                full = true;
                if (seam.Level()) {
                    endPart();
                    return false;
                }
            }
            return true;
        });
}

} // namespace Moorland
