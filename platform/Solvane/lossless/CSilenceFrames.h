#pragma once

// Silence in a copied sound stream's own codec: whole frames that the
// stream's description decodes as quiet, made by FFmpeg's encoder of the
// codec with the stream's sample rate, channels and profile. A lossless
// output fills with them where one clip's sound ends before the next clip's
// starts, so that readers who count the sound frame after frame (AVI) and
// players who play it so (MP4 without an empty edit) keep each clip's sound
// with its own pictures.

#include "FFOwners.h"

#include <cstdint>
#include <string>
#include <vector>

struct AVCodecParameters;

namespace Solvane {

class CSilenceFrames
{
public:
    // The samples one frame of silence holds (1 for PCM, which is silent
    // sample by sample), or 0 where none can be made for the stream: no
    // encoder of its codec whose frames its description decodes (AAC other
    // than LC, codecs whose description holds their tables), or frames of
    // another size than `frameSamples`, the stream's own.
    static int FrameSamples(const AVCodecParameters* par, int64_t frameSamples);

    // `par`: the stream's description; `path` names the output in failures.
    CSilenceFrames(const AVCodecParameters* par, std::string path);

    // `samples` of silence (whole frames of FrameSamples) in packets, in
    // the order they play, each with its duration in samples (their times
    // and stream are left to the caller): one frame a packet, PCM's up to
    // 1024 samples a packet. Throws when the encoder fails.
    std::vector<FF::PacketPtr> Frames(int64_t samples) const;

private:
    const AVCodecParameters* m_par;
    std::string m_path;
};

} // namespace Solvane
