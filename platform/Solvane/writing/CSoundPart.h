#pragma once

// A copy of some of a sound frame's samples, for a writer that hands whole
// frames on but keeps only part of one (the samples in a range).

#include "IRawAudioFrame.h"

#include <cstdint>
#include <vector>

namespace Solvane {

class CSoundPart final : public Moorland::IRawAudioFrame
{
public:
    // Samples [first, end) of `frame`, in its format; the copy's time is
    // that of its first sample. `owned`: Free deletes it.
    CSoundPart(Moorland::IRawAudioFrame& frame, unsigned first, unsigned end, bool owned = false);
    CSoundPart(const CSoundPart&) = delete;
    CSoundPart& operator=(const CSoundPart&) = delete;

    void Free() override;
    Moorland::IRawAudioFrame* Clone() override;
    int GetSampleFormat() override { return m_format; }
    int GetSampleRate() override { return m_rate; }
    int GetChannels() override { return m_channels; }
    unsigned GetSampleCount() override { return m_samples; }
    unsigned GetBufferCount() override { return static_cast<unsigned>(m_buffers.size()); }
    unsigned char* GetBuffer(unsigned index, unsigned* size) override;
    int64_t GetTimeStamp() override { return m_timeStamp; }
    void SetTimeStamp(int64_t timeStamp) override { m_timeStamp = timeStamp; }
    int64_t GetDuration() override;

private:
    bool m_owned;
    int m_format = 0;
    int m_rate = 0;
    int m_channels = 0;
    unsigned m_samples = 0;
    int64_t m_timeStamp = 0;
    std::vector<std::vector<unsigned char>> m_buffers;
};

} // namespace Solvane
