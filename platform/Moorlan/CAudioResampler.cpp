/*
 * Converts raw sound frames to one fixed sample format, rate and channel count through
 * libswresample. Convert takes frames in playing order and rebuilds the converter context whenever
 * the input layout changes; Flush fetches the samples the converter still holds after the last
 * frame. Both fill the same member frame m_out and return its address, so each result must be used
 * before the next call. m_nextTime carries the end time of the last output, which places flushed
 * samples and those drained at a layout change.
 */
#include "CAudioResampler.h"

#include "CBaseException.h"
#include "FFErrors.h"
#include "Moorlan.h"
#include "MoorlanPixelMap.h"
#include "FFSoundMix.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace Moorland {

CAudioResampler::CAudioResampler(int sampleFormat, int sampleRate, int channels, int quality)
    : m_format(sampleFormat), m_rate(sampleRate), m_channels(channels), m_quality(quality)
{
    // The limit of 64 channels matches the 64-entry pointer arrays in Run and DoConvert, which
    // hold one pointer per channel for planar sound.
    if (ToAVSampleFormat(sampleFormat) == AV_SAMPLE_FMT_NONE || sampleRate <= 0 || sampleRate > 768000 ||
        channels < 1 || channels > 64)
        QB_FAULT(QB_ERR_BAD_PARAM, "a resampler to sound format " + std::to_string(sampleFormat) + ", " +
                                       std::to_string(sampleRate) + " Hz, " + std::to_string(channels) + " channels");
}

// Either pointer may be null when the caller doesn't need that value.
int CAudioResampler::GetDestFormat(int* sampleRate, int* channels)
{
    if (sampleRate)
        *sampleRate = m_rate;
    if (channels)
        *channels = m_channels;
    return m_format;
}

IRawAudioFrame* CAudioResampler::Convert(IRawAudioFrame* frame)
{
    return QB_GUARDED(static_cast<IRawAudioFrame*>(nullptr), { return DoConvert(frame); });
}

IRawAudioFrame* CAudioResampler::Flush()
{
    return QB_GUARDED(static_cast<IRawAudioFrame*>(nullptr), { return DoFlush(); });
}

// Deletes the object itself, so it must come from new, as in CreateAudioResampler. The frame
// returned by Convert or Flush goes with it.
void CAudioResampler::Release()
{
    delete this;
}

// Returns an initialised context from the given input layout to the fixed output. It leaves the
// members alone, so DoConvert can build a new context while the old one is still in place.
FF::SwrPtr CAudioResampler::MakeContext(int format, int rate, int channels) const
{
    const AVSampleFormat inFormat = ToAVSampleFormat(format);
    if (inFormat == AV_SAMPLE_FMT_NONE || rate <= 0 || rate > 768000 || channels < 1 || channels > 64)
        QB_FAIL_STEP(QB_ERR_MEDIA, MediaStep::ConvertSound, "",
                     "sound format " + std::to_string(format) + ", " + std::to_string(rate) + " Hz, " +
                         std::to_string(channels) + " channels not supported");
    AVChannelLayout inLayout, outLayout;
    // Only channel counts are known, so both sides get FFmpeg's default layout for their count,
    // such as stereo for 2.
    av_channel_layout_default(&inLayout, channels);
    av_channel_layout_default(&outLayout, m_channels);
    SwrContext* raw = nullptr;
    const int ret = swr_alloc_set_opts2(&raw, &outLayout, ToAVSampleFormat(m_format), m_rate, &inLayout, inFormat, rate,
                                        0, nullptr);
    // Takes ownership before the checks below, so a failure there still frees the context.
    FF::SwrPtr swr(raw);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (ret < 0)
        QB_FAIL_AV(QB_ERR_MEDIA, MediaStep::ConvertSound, ret, "");
    if (!swr)
        QB_FAIL(QB_ERR_NO_MEMORY, FailureKind::NoMemory);
    // The mix level and filter options have to be set before swr_init, which builds the converter
    // from them.
    FF::KeepMixLevel(swr.get());
    // A longer filter and finer phase steps give cleaner rate conversion for more work; lower
    // qualities keep the library's defaults.
    if (m_quality >= 2) {
        av_opt_set_int(swr.get(), "filter_size", 64, 0);
        av_opt_set_int(swr.get(), "phase_shift", 12, 0);
    }
    if (const int err = swr_init(swr.get()); err < 0)
        QB_FAIL_AV(QB_ERR_MEDIA, MediaStep::ConvertSound, err, "");
    return swr;
}

// Writes into m_out after the first offset samples and returns how many samples per channel were
// added. A null input with 0 samples drains what the context holds. m_out must already be
// allocated for capacity samples.
unsigned CAudioResampler::Run(SwrContext* swr, const unsigned char** input, int samples, unsigned offset,
                              unsigned capacity)
{
    if (capacity <= offset)
        return 0;
    // Despite its name this is the number of channels interleaved in one buffer. An offset of 100
    // in 16-bit stereo skips 100 * 2 * 2 = 400 bytes when packed, but 200 in each planar buffer.
    const unsigned planar = IsPlanarSampleFormat(m_format) ? 1u : static_cast<unsigned>(m_channels);
    const size_t skip = size_t(offset) * GetSampleBytes(m_format) * planar;
    uint8_t* out[64] = {nullptr};
    for (unsigned i = 0; i < m_out.GetBufferCount() && i < 64; ++i)
        out[i] = m_out.GetBuffer(i, nullptr) + skip;
    const int got = swr_convert(swr, out, static_cast<int>(capacity - offset), input, samples);
    if (got < 0)
        QB_FAIL_AV(QB_ERR_MEDIA, MediaStep::ConvertSound, got, "");
    return static_cast<unsigned>(got);
}

IRawAudioFrame* CAudioResampler::DoConvert(IRawAudioFrame* frame)
{
    if (!frame)
        QB_FAULT(QB_ERR_BAD_POINTER, "Bad pointer");
    const int format = frame->GetSampleFormat();
    const int channels = frame->GetChannels();
    const int rate = frame->GetSampleRate();
    const unsigned samples = frame->GetSampleCount();
    const unsigned buffers = IsPlanarSampleFormat(format) ? static_cast<unsigned>(channels) : 1;
    // Bytes each buffer must hold: 1024 samples of 16-bit stereo take 4096 bytes packed, or 2048
    // per planar buffer.
    const size_t needed =
        size_t(samples) * GetSampleBytes(format) * (IsPlanarSampleFormat(format) ? 1 : static_cast<unsigned>(channels));
    const unsigned char* in[64] = {nullptr};
    for (unsigned i = 0; i < buffers && i < 64; ++i) {
        unsigned size = 0;
        in[i] = frame->GetBuffer(i, &size);
        // A frame that claims more samples than its buffers hold is refused
        // rather than read past its end.
        if (samples != 0 && (!in[i] || size < needed))
            QB_FAULT(QB_ERR_MEDIA, "a sound frame's buffer holds fewer than its samples");
    }

    // A new input layout: the old context's held-back samples come out
    // first, then the new context takes over.
    FF::SwrPtr old;
    // Also true for the first frame, when there is no context yet and old stays empty.
    if (!m_swr || format != m_inFormat || rate != m_inRate || channels != m_inChannels) {
        // Built before the old context is moved out, so a failure here leaves the old context and
        // its input values in step.
        FF::SwrPtr fresh = MakeContext(format, rate, channels);
        old = std::move(m_swr);
        m_swr = std::move(fresh);
        m_inFormat = format;
        m_inRate = rate;
        m_inChannels = channels;
    }
    // swr_get_out_samples gives an upper bound, so the sum has room for the old tail and the new
    // frame together.
    const int drain = old ? swr_get_out_samples(old.get(), 0) : 0;
    const int fresh = swr_get_out_samples(m_swr.get(), static_cast<int>(samples));
    if (drain < 0 || fresh < 0)
        QB_FAIL_AV(QB_ERR_MEDIA, MediaStep::ConvertSound, drain < 0 ? drain : fresh, "");
    const unsigned capacity = static_cast<unsigned>(drain) + static_cast<unsigned>(fresh);
    m_out.SetFormat(m_format, m_rate, m_channels);
    m_out.Allocate(capacity);
    unsigned got = old ? Run(old.get(), nullptr, 0, 0, capacity) : 0;
    // The samples still held back start before this frame.
    const int64_t held = swr_get_delay(m_swr.get(), 10000000);
    // A drained tail continues where the last output ended. Otherwise the start is moved back by
    // the delay, read before this frame is fed in and counted in units of 100 ns: 480 held samples
    // at 48000 Hz are 100000 units.
    const int64_t start = old && got > 0 ? m_nextTime : frame->GetTimeStamp() - held;
    // Appends after the drained samples, so got is both the offset and the running total.
    got += Run(m_swr.get(), in, static_cast<int>(samples), got, capacity);
    m_out.SetSampleCount(got);
    m_out.SetTimeStamp(start);
    m_nextTime = start + m_out.GetDuration();
    return &m_out;
}

IRawAudioFrame* CAudioResampler::DoFlush()
{
    m_out.SetFormat(m_format, m_rate, m_channels);
    // No frame has been converted yet, so the result is an empty frame.
    if (!m_swr) {
        m_out.Allocate(0);
        m_out.SetTimeStamp(m_nextTime);
        return &m_out;
    }
    const int capacity = swr_get_out_samples(m_swr.get(), 0);
    if (capacity < 0)
        QB_FAIL_AV(QB_ERR_MEDIA, MediaStep::ConvertSound, capacity, "");
    m_out.Allocate(static_cast<unsigned>(capacity));
    // The bound may exceed what really comes out, so the count is set from Run's result.
    m_out.SetSampleCount(Run(m_swr.get(), nullptr, 0, 0, static_cast<unsigned>(capacity)));
    m_out.SetTimeStamp(m_nextTime);
    m_nextTime += m_out.GetDuration();
    return &m_out;
}

} // namespace Moorland

// The reserved arguments are ignored. The caller owns the object and ends it with Release.
extern "C" Moorland::IAudioResampler* CreateAudioResampler(int sampleFormat, int sampleRate, int channels,
                                                           int reserved1, int reserved2, int quality, int reserved3,
                                                           int reserved4)
{
    return QB_GUARDED(static_cast<Moorland::IAudioResampler*>(nullptr), {
        return static_cast<Moorland::IAudioResampler*>(
            new Moorland::CAudioResampler(sampleFormat, sampleRate, channels, quality));
    });
}
