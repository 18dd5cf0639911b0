/*
 * Wraps a reference-counted FFmpeg sound frame together with a sample format number and a time
 * stamp that the caller supplies. Assigning shares the samples, taking moves them into a new
 * object, and cloning copies them. The new objects own themselves and go away through Free, while
 * one made as not owned ignores that call and stays with its holder. Sizes and duration are worked
 * out from the frame on each call.
 */
#include "CFFAudioFrame.h"

#include "CBaseException.h"
#include "MoorlanTypes.h"
#include "SolvaneFF.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace Solvane {

CFFAudioFrame::CFFAudioFrame(bool owned) : m_owned(owned) {}

void CFFAudioFrame::Assign(const AVFrame* frame, int sampleFormat, int64_t timeStamp100ns, bool writable)
{
    // av_frame_ref expects an empty destination and would leak the block held before. The old
    // block is therefore gone even when the new reference fails.
    av_frame_unref(m_frame.get());
    int err = av_frame_ref(m_frame.get(), frame);
    // Samples still shared with another reference are copied here, so that writing to them leaves
    // the other holder's sound alone.
    if (err >= 0 && writable)
        err = av_frame_make_writable(m_frame.get());
    if (err < 0)
        QB_FAIL_AV_STREAM(QB_ERR_NO_MEMORY, MediaStep::DecodeSound, err, "", "audio");
    m_sampleFormat = sampleFormat;
    m_timeStamp = timeStamp100ns;
}

void CFFAudioFrame::Reset()
{
    av_frame_unref(m_frame.get());
}

void CFFAudioFrame::Free()
{
    if (m_owned)
        delete this;
}

Moorland::IRawAudioFrame* CFFAudioFrame::Take()
{
    auto* taken = new CFFAudioFrame(true);
    // The decoder's reference moves over: no sample is copied.
    av_frame_move_ref(taken->m_frame.get(), m_frame.get());
    taken->m_sampleFormat = m_sampleFormat;
    taken->m_timeStamp = m_timeStamp;
    return taken;
}

Moorland::IRawAudioFrame* CFFAudioFrame::Clone()
{
    auto* copy = new CFFAudioFrame(true);
    AVFrame* dst = copy->m_frame.get();
    // av_frame_get_buffer sizes its allocation from the format, sample count and channel layout,
    // so these are set before it.
    dst->format = m_frame->format;
    dst->nb_samples = m_frame->nb_samples;
    dst->sample_rate = m_frame->sample_rate;
    int err = av_channel_layout_copy(&dst->ch_layout, &m_frame->ch_layout);
    if (err >= 0)
        err = av_frame_get_buffer(dst, 0);
    if (err >= 0)
        err = av_frame_copy(dst, m_frame.get());
    if (err >= 0)
        err = av_frame_copy_props(dst, m_frame.get());
    if (err < 0) {
        // Nothing else holds the copy yet, and the failure below throws.
        delete copy;
        QB_FAIL_AV_STREAM(QB_ERR_NO_MEMORY, MediaStep::ConvertSound, err, "", "audio");
    }
    copy->m_sampleFormat = m_sampleFormat;
    copy->m_timeStamp = m_timeStamp;
    return copy;
}

int CFFAudioFrame::GetSampleRate()
{
    return m_frame->sample_rate;
}
int CFFAudioFrame::GetChannels()
{
    return m_frame->ch_layout.nb_channels;
}
unsigned CFFAudioFrame::GetSampleCount()
{
    return m_frame->nb_samples > 0 ? static_cast<unsigned>(m_frame->nb_samples) : 0;
}

unsigned CFFAudioFrame::GetBufferCount()
{
    if (!m_frame->extended_data)
        return 0;
    return av_sample_fmt_is_planar(static_cast<AVSampleFormat>(m_frame->format))
               ? static_cast<unsigned>(m_frame->ch_layout.nb_channels)
               : 1u;
}

unsigned char* CFFAudioFrame::GetBuffer(unsigned index, unsigned* size)
{
    if (index >= GetBufferCount())
        return nullptr;
    const AVSampleFormat fmt = static_cast<AVSampleFormat>(m_frame->format);
    // For 1024 stereo samples, packed 16-bit sound gives 2 * 1024 * 2 = 4096 bytes in its one
    // buffer, and planar float gives 4 * 1024 = 4096 in each of two.
    unsigned bytes = static_cast<unsigned>(av_get_bytes_per_sample(fmt)) * GetSampleCount();
    if (!av_sample_fmt_is_planar(fmt))
        bytes *= static_cast<unsigned>(m_frame->ch_layout.nb_channels);
    if (size)
        *size = bytes;
    // Planar sound with more channels than data[] has entries is reachable only through
    // extended_data.
    return m_frame->extended_data[index];
}

int64_t CFFAudioFrame::GetDuration()
{
    if (m_frame->sample_rate <= 0)
        return 0;
    // Widened before multiplying so the product doesn't overflow an int; 24000 samples at 48000 Hz
    // give half of kTicksPerSecond.
    return static_cast<int64_t>(m_frame->nb_samples) * Moorland::kTicksPerSecond / m_frame->sample_rate;
}

} // namespace Solvane
