#include "CQTEncodingMuxer.h"

#include "CBaseException.h"
#include "CQTExporter.h"
#include "FFSoundRange.h"
#include "IProfile.h"
#include "IRawAudioFrame.h"
#include "IRawVideoFrame.h"
#include "orlendar/IOrlendar.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Solvane {

CQTEncodingMuxer::~CQTEncodingMuxer()
{
    Abandon();
}

void CQTEncodingMuxer::Abandon()
{
    m_last.reset();
    m_held.reset();
    delete m_writer;
    m_writer = nullptr;
}

IOrlendar& CQTEncodingMuxer::Writer() const
{
    if (!m_writer)
        QB_FAULT(QB_ERR_UNEXPECTED, "the QuickTime movie is not being written: BeginWriting failed or was not called");
    return *m_writer;
}

bool CQTEncodingMuxer::SetEncodingPass(int passCount)
{
    return QB_GUARDED(false, {
        // Every pass writes the whole movie again; the codecs have no first pass.
        if (passCount < 0)
            QB_FAULT(QB_ERR_BAD_PARAM, "a pass count below 0");
        return true;
    });
}

void CQTEncodingMuxer::SetEncodingThreads(int threads)
{
    m_threads = threads > 0 ? unsigned(threads) : 0u;
}

bool CQTEncodingMuxer::BeginWriting()
{
    return QB_GUARDED(false, {
        m_owner.RequireOpen();
        Abandon();
        const CQTPlugin& plugin = m_owner.Plugin();
        IProfile* profile = m_owner.Profile();
        const Moorland::AVInclude include = QTStreamsOf(profile);
        m_path = m_owner.Path();
        m_owner.ForgetWritten();
        m_writer = plugin.Create();
        IOrlendar& w = *m_writer;
        w.SetProfile(profile);
        if (include != Moorland::AVInclude::AudioOnly && !w.SetCodecByName())
            plugin.ThrowError(MediaStep::OpenOutput, m_path, "the QuickTime plug-in refused the profile's FourCC");
        w.SetFrameRate();
        w.SetFileName(m_path.c_str());
        w.SetCodecQuality();
        w.SetVideoDimension();
        w.SetAudioCodec();
        w.SetSampleRate();
        w.SetAudioChannel();
        if (m_threads)
            w.SetEncodingThreads(m_threads);
        if (!w.BeginWriting() || plugin.HasError())
            plugin.ThrowError(MediaStep::OpenOutput, m_path, "the QuickTime plug-in could not start the movie");
        IVideoProfile* vp = include != Moorland::AVInclude::AudioOnly ? profile->GetVideoProfile() : nullptr;
        m_frameRate = vp ? vp->GetFrameRate() : 0.0;
        m_pictures = 0;
        m_soundEndMs = -1;
        m_soundRunAt = INT64_MIN;
        m_soundRunSamples = 0;
        m_soundRunRate = 0;
        return true;
    });
}

bool CQTEncodingMuxer::WriteVideo(int streamId, Moorland::IRawVideoFrame* frame)
{
    return QB_GUARDED(false, {
        if (!frame)
            QB_FAULT(QB_ERR_BAD_POINTER, "no frame");
        Writer();
        // The frame this picture falls on; the pictures before it fill the
        // frames up to there (a slower source), and a picture whose frame
        // already has one is left out (a faster source).
        int64_t ms = frame->GetTimeStamp();
        // The picture shown at the range's start may start before it: it
        // opens the movie at the start, where the sound does, and the
        // plug-in meets it there.
        PicturePtr opening;
        if (m_pictures == 0 && !m_held && m_givenOrigin != INT64_MIN && ms * 10000 < m_givenOrigin) {
            ms = m_givenOrigin / 10000;
            opening.reset(Moorland::ShareOrClone(frame));
            if (!opening)
                QB_FAIL(QB_ERR_NO_MEMORY, FailureKind::NoMemory);
            opening->SetTimeStamp(static_cast<int>(ms));
            frame = opening.get();
        }
        // Pictures that start after the range's start (a source whose
        // pictures start late) are led in by the plug-in from the sound's
        // start, which is the range's: the first one is placed on the
        // movie's frames counted from there, so that the lead-in and the
        // pictures after it fill whole frames and the movie ends with the
        // range (a first picture half a frame off them ended it one frame late).
        if (m_pictures == 0 && !m_held && m_givenOrigin != INT64_MIN && m_frameRate > 0.0 &&
            ms * 10000 > m_givenOrigin) {
            const int64_t originMs = m_givenOrigin / 10000;
            const double frames = std::ceil(static_cast<double>(ms - originMs) * m_frameRate / 1000.0 - 0.5 - 1e-9);
            const int64_t onFrame = originMs + std::llround(frames * 1000.0 / m_frameRate);
            if (onFrame != ms) {
                ms = onFrame;
                opening.reset(Moorland::ShareOrClone(frame));
                if (!opening)
                    QB_FAIL(QB_ERR_NO_MEMORY, FailureKind::NoMemory);
                opening->SetTimeStamp(static_cast<int>(ms));
                frame = opening.get();
            }
        }
        if (m_pictures == 0 && !m_held)
            m_firstMs = ms;
        // A picture half a frame off the movie's frames goes to the earlier
        // one: the picture shown at the start fills the first frame, and the
        // last picture before the range's end stays inside it (rounded to
        // the later frame, it ended the movie one frame late).
        int64_t slot = m_pictures;
        if (m_frameRate > 0.0)
            slot = static_cast<int64_t>(
                std::ceil(static_cast<double>(ms - m_firstMs) * m_frameRate / 1000.0 - 0.5 - 1e-9));
        // A picture held for being far ahead goes where the next one tells:
        // at its own time after a pause in the source, else into the next
        // free frame (one stray time must not stretch the movie).
        if (m_held) {
            PicturePtr held = std::move(m_held);
            Emit(streamId, held.get(), slot > m_heldSlot ? m_heldSlot : m_pictures);
        }
        if (slot < m_pictures)
            return true;
        if (m_pictures > 0 && m_frameRate > 0.0 && slot - m_pictures > std::llround(m_frameRate)) {
            m_held.reset(Moorland::ShareOrClone(frame));
            m_heldSlot = slot;
            return true;
        }
        Emit(streamId, frame, slot);
        return true;
    });
}

void CQTEncodingMuxer::Emit(int streamId, Moorland::IRawVideoFrame* frame, int64_t slot)
{
    IOrlendar& w = Writer();
    while (m_pictures <= slot) {
        if (!w.WriteVideo(unsigned(std::max(streamId, 0)), frame))
            m_owner.Plugin().ThrowError(MediaStep::EncodePictures, m_path, "the QuickTime plug-in refused a picture");
        ++m_pictures;
    }
    m_videoStream = streamId;
    if (frame != m_last.get())
        m_last.reset(Moorland::ShareOrClone(frame));
}

bool CQTEncodingMuxer::WriteAudio(int streamId, Moorland::IRawAudioFrame* frame)
{
    return QB_GUARDED(false, {
        if (!frame)
            QB_FAULT(QB_ERR_BAD_POINTER, "no frame");
        Writer();
        // Only the samples in the range: a frame the source gives from just
        // before its start gives its part from the start on, so that the
        // sound does not start early at the movie's 0; one that reaches past
        // its end, its part before the end.
        const unsigned count = frame->GetSampleCount();
        const SampleSpan span =
            SamplesInRange(frame->GetTimeStamp(), count, frame->GetSampleRate(), m_givenOrigin, m_givenEnd);
        if (count > 0 && span.end == span.skip)
            return true;
        Moorland::IRawAudioFrame* kept = frame;
        if (span.skip > 0 || span.end < count) {
            m_soundPart.CopySamples(*frame, span.skip, span.end);
            kept = &m_soundPart;
        }
        const int64_t t = kept->GetTimeStamp();
        if (t != INT64_MIN && kept->GetSampleRate() > 0) {
            m_soundEndMs =
                std::max(m_soundEndMs, t / 10000 + int64_t(kept->GetSampleCount()) * 1000 / kept->GetSampleRate());
            FillSoundGap(streamId, *kept);
            if (m_soundRunAt == INT64_MIN || kept->GetSampleRate() != m_soundRunRate) {
                m_soundRunAt = t;
                m_soundRunSamples = 0;
                m_soundRunRate = kept->GetSampleRate();
            }
            m_soundRunSamples += kept->GetSampleCount();
        }
        if (!Writer().WriteAudio(unsigned(std::max(streamId, 0)), kept))
            m_owner.Plugin().ThrowError(MediaStep::EncodeSound, m_path, "the QuickTime plug-in refused the sound");
        return true;
    });
}

void CQTEncodingMuxer::FillSoundGap(int streamId, Moorland::IRawAudioFrame& next)
{
    // The plug-in lays the sound's samples one after another: a stretch the
    // source's sound skips (a recording paused, its times moved on) is kept
    // as silence, as the pictures hold their last one over it, so that the
    // sound after it stays with its pictures. Up to ten seconds; the jitter
    // of a container's rounded times is none. The stretch is measured from
    // where the samples laid so far end, not from the last frame's time: a
    // container that keeps its times to the millisecond states them up to
    // one early, and a gap measured from there ran the sound on past its
    // source's end.
    const int rate = next.GetSampleRate();
    if (m_soundRunAt == INT64_MIN || rate != m_soundRunRate)
        return;
    const int64_t laidEnd = m_soundRunAt + m_soundRunSamples * 10000000 / rate;
    const int64_t gap = next.GetTimeStamp() - laidEnd;
    if (gap <= 100 * 10000 || gap > int64_t(10) * 10000000)
        return;
    const unsigned samples = static_cast<unsigned>((gap * rate + 5000000) / 10000000);
    m_silence.SetFormat(next.GetSampleFormat(), rate, next.GetChannels());
    m_silence.Allocate(samples);
    const int format = next.GetSampleFormat();
    const int zero = format == Moorland::QUENTA_SAMPLE_U8 || format == Moorland::QUENTA_SAMPLE_U8P ? 0x80 : 0;
    for (unsigned i = 0; i < m_silence.GetBufferCount(); ++i) {
        unsigned size = 0;
        if (unsigned char* b = m_silence.GetBuffer(i, &size))
            std::memset(b, zero, size);
    }
    m_silence.SetTimeStamp(laidEnd);
    if (!Writer().WriteAudio(unsigned(std::max(streamId, 0)), &m_silence))
        m_owner.Plugin().ThrowError(MediaStep::EncodeSound, m_path, "the QuickTime plug-in refused the sound");
    // The run goes on from the frame after the stretch, at its own time.
    m_soundRunAt = next.GetTimeStamp();
    m_soundRunSamples = 0;
}

void CQTEncodingMuxer::GetDataRateStats(int streamId, uint64_t* bytes, uint32_t* ms)
{
    QB_GUARDED_VOID({
        // The plug-in writes both places on every call, so it gets its own.
        uint64_t size = 0;
        uint32_t duration = 0;
        if (m_writer)
            m_writer->GetDataRateStats(unsigned(std::max(streamId, 0)), &size, &duration);
        if (bytes)
            *bytes = size;
        if (ms)
            *ms = duration;
    });
}

void CQTEncodingMuxer::EndWriting()
{
    QB_GUARDED_VOID({
        IOrlendar& w = Writer();
        const CQTPlugin& plugin = m_owner.Plugin();
        // The writer goes whatever happens, once its reason has been copied.
        struct Drop
        {
            CQTEncodingMuxer& muxer;
            ~Drop() { muxer.Abandon(); }
        } drop{*this};
        if (m_held) {
            PicturePtr held = std::move(m_held);
            Emit(m_videoStream, held.get(), m_heldSlot);
        }
        // Sound that outlasts the pictures is shown with the last one.
        if (m_last && m_frameRate > 0.0 && m_soundEndMs > m_firstMs) {
            const int64_t frames =
                static_cast<int64_t>(std::ceil(static_cast<double>(m_soundEndMs - m_firstMs) * m_frameRate / 1000.0));
            PicturePtr last = std::move(m_last);
            Emit(m_videoStream, last.get(), frames - 1);
        }
        if (!w.EndWriting() || plugin.HasError())
            plugin.ThrowError(MediaStep::FinishOutput, m_path, "the QuickTime plug-in could not finish the movie");
        m_owner.NoteWritten();
    });
}

} // namespace Solvane
