/*
 * Copies the chosen samples' bytes at construction, so the part no longer depends on the frame it
 * came from. The getters then answer from these copies.
 */
#include "CSoundPart.h"

#include "CBaseException.h"
#include "MoorlanTypes.h"

#include <algorithm>

namespace Solvane {

CSoundPart::CSoundPart(Moorland::IRawAudioFrame& frame, unsigned first, unsigned end, bool owned)
    : m_owned(owned), m_format(frame.GetSampleFormat()), m_rate(frame.GetSampleRate()), m_channels(frame.GetChannels()),
      m_timeStamp(frame.GetTimeStamp())
{
    const unsigned count = frame.GetSampleCount();
    end = std::min(end, count);
    // Clamped after end, so first never exceeds it and the unsigned difference can't wrap; a span
    // past the frame gives an empty part.
    first = std::min(first, end);
    m_samples = end - first;
    // Half the rate is added to round to the nearest tick: first 441 at 44100 Hz moves the time on
    // by 10 ms. INT64_MIN, no time, stays as it is.
    if (m_timeStamp != INT64_MIN && m_rate > 0)
        m_timeStamp += (static_cast<int64_t>(first) * Moorland::kTicksPerSecond + m_rate / 2) / m_rate;
    // Each buffer holds the same number of bytes for every sample, whatever
    // the layout: one buffer interleaved, one per channel planar.
    const unsigned buffers = frame.GetBufferCount();
    m_buffers.resize(buffers);
    for (unsigned i = 0; i < buffers && count > 0; ++i) {
        unsigned size = 0;
        const unsigned char* data = frame.GetBuffer(i, &size);
        if (!data)
            QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
        // 4096 bytes for 1024 samples make a step of 4, so samples [100, 300) are bytes 400 to
        // 1200.
        const size_t step = size / count;
        m_buffers[i].assign(data + first * step, data + end * step);
    }
}

void CSoundPart::Free()
{
    if (m_owned)
        delete this;
}

Moorland::IRawAudioFrame* CSoundPart::Clone()
{
    return new CSoundPart(*this, 0, m_samples, true);
}

unsigned char* CSoundPart::GetBuffer(unsigned index, unsigned* size)
{
    if (index >= m_buffers.size())
        return nullptr;
    if (size)
        *size = static_cast<unsigned>(m_buffers[index].size());
    return m_buffers[index].data();
}

int64_t CSoundPart::GetDuration()
{
    return m_rate > 0 ? static_cast<int64_t>(m_samples) * Moorland::kTicksPerSecond / m_rate : 0;
}

} // namespace Solvane
