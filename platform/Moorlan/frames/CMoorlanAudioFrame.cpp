/*
 * Holds a block of raw audio, with one buffer for interleaved samples or one per channel for
 * planar ones. SetFormat comes first, since it sets the sample layout and drops earlier buffers;
 * then SetExternal points at a caller's bytes or Allocate provides room in m_storage. m_buffers is
 * the view that GetBuffer hands out in both cases. CopySamples runs the format and allocation
 * steps itself, and Clone builds an independent copy.
 */
#include "CMoorlanAudioFrame.h"

#include "CBaseException.h"
#include "Failure.h"
#include "Moorlan.h"
#include "MoorlanTypes.h"

#include <algorithm>
#include <cstring>

namespace Moorland {

void CMoorlanAudioFrame::SetFormat(int sampleFormat, int sampleRate, int channels)
{
    if (GetSampleBytes(sampleFormat) == 0 || sampleRate <= 0 || channels < 1 || channels > 64)
        QB_FAULT(QB_ERR_BAD_PARAM, "Bad param");
    m_format = sampleFormat;
    m_rate = sampleRate;
    m_channels = channels;
    m_samples = 0;
    // Only the view is dropped. m_storage stays, so Allocate can reuse it and CopySamples can
    // still read from this same frame.
    m_buffers.clear();
}

unsigned CMoorlanAudioFrame::BytesPerSampleFrame() const
{
    const unsigned bytes = GetSampleBytes(m_format);
    // For 16-bit stereo this is 2 bytes planar and 4 interleaved.
    return IsPlanarSampleFormat(m_format) ? bytes : bytes * static_cast<unsigned>(m_channels);
}

void CMoorlanAudioFrame::SetExternal(unsigned char* data, unsigned size)
{
    if (IsPlanarSampleFormat(m_format))
        QB_FAULT(QB_ERR_BAD_PARAM, "Bad param");
    const unsigned frameBytes = BytesPerSampleFrame();
    // A trailing partial sample frame is cut off: 1003 bytes at 4 a frame give 250 samples and a
    // buffer size of 1000.
    m_samples = frameBytes ? size / frameBytes : 0;
    m_buffers.assign(1, Buffer{data, m_samples * frameBytes});
}

void CMoorlanAudioFrame::Allocate(unsigned samples)
{
    const unsigned count = IsPlanarSampleFormat(m_format) ? static_cast<unsigned>(m_channels) : 1;
    const size_t bytes = size_t(samples) * BytesPerSampleFrame();
    if (bytes > 0x7FFFFFFF)
        QB_FAULT(QB_ERR_BAD_PARAM, "Bad param");
    m_storage.resize(count);
    m_buffers.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        // Storage grows but is not shrunk to a smaller block, so pointers into it survive when the
        // new size fits.
        if (m_storage[i].size() < bytes)
            m_storage[i].resize(bytes);
        m_buffers[i] = Buffer{m_storage[i].data(), static_cast<unsigned>(bytes)};
    }
    m_samples = samples;
}

void CMoorlanAudioFrame::SetSampleCount(unsigned samples)
{
    // Can only shorten the block; the buffers keep their start and lose samples at the end.
    if (samples > m_samples)
        QB_FAULT(QB_ERR_BAD_PARAM, "Bad param");
    m_samples = samples;
    for (Buffer& b : m_buffers)
        b.size = samples * BytesPerSampleFrame();
}

void CMoorlanAudioFrame::CopySamples(IRawAudioFrame& frame, unsigned first, unsigned end)
{
    const unsigned count = frame.GetSampleCount();
    end = std::min(end, count);
    first = std::min(first, end);
    int64_t timeStamp = frame.GetTimeStamp();
    const int rate = frame.GetSampleRate();
    // Moves the time on by the samples skipped, rounded to the nearest tick by adding half the
    // rate. INT64_MIN is left as it is.
    if (timeStamp != INT64_MIN && rate > 0)
        timeStamp += (int64_t(first) * kTicksPerSecond + rate / 2) / rate;
    // The source's buffers are taken before this frame changes, so that a
    // frame may copy part of itself.
    std::vector<Buffer> from(frame.GetBufferCount());
    for (unsigned i = 0; i < from.size(); ++i) {
        from[i].data = frame.GetBuffer(i, &from[i].size);
        if (!from[i].data && count > 0)
            QB_FAULT(QB_ERR_BAD_POINTER, "Bad pointer");
    }
    SetFormat(frame.GetSampleFormat(), rate, frame.GetChannels());
    const unsigned expected = IsPlanarSampleFormat(m_format) ? static_cast<unsigned>(m_channels) : 1;
    const size_t step = BytesPerSampleFrame();
    if (from.size() != expected)
        QB_FAULT(QB_ERR_BAD_PARAM, "Bad param");
    for (const Buffer& b : from)
        if (b.size < count * step)
            QB_FAULT(QB_ERR_BAD_PARAM, "Bad param");
    // When a frame copies part of itself, the new size fits the old storage, so the pointers in
    // from stay valid. Source and destination may then overlap, hence memmove.
    Allocate(end - first);
    for (unsigned i = 0; i < expected && end > first; ++i)
        std::memmove(m_buffers[i].data, from[i].data + first * step, (end - first) * step);
    m_timeStamp = timeStamp;
}

void CMoorlanAudioFrame::Free()
{
    if (m_selfFreeing)
        delete this;
}

IRawAudioFrame* CMoorlanAudioFrame::Clone()
{
    // The copy is self-freeing, so its receiver ends it with Free. Bytes set by SetExternal are
    // copied as well, and the clone does not depend on the caller's memory.
    return QB_GUARDED(static_cast<IRawAudioFrame*>(nullptr), {
        auto* copy = new CMoorlanAudioFrame(true);
        copy->m_format = m_format;
        copy->m_rate = m_rate;
        copy->m_channels = m_channels;
        copy->m_timeStamp = m_timeStamp;
        copy->m_storage.resize(m_buffers.size());
        copy->m_buffers.resize(m_buffers.size());
        for (size_t i = 0; i < m_buffers.size(); ++i) {
            const Buffer& b = m_buffers[i];
            copy->m_storage[i].assign(b.data, b.data + b.size);
            copy->m_buffers[i] = Buffer{copy->m_storage[i].data(), b.size};
        }
        copy->m_samples = m_samples;
        return static_cast<IRawAudioFrame*>(copy);
    });
}

unsigned char* CMoorlanAudioFrame::GetBuffer(unsigned index, unsigned* size)
{
    if (index >= m_buffers.size())
        return nullptr;
    if (size)
        *size = m_buffers[index].size;
    return m_buffers[index].data;
}

int64_t CMoorlanAudioFrame::GetDuration()
{
    return m_rate > 0 ? int64_t(m_samples) * kTicksPerSecond / m_rate : 0;
}

} // namespace Moorland
