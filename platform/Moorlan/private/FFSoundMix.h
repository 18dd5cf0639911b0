#pragma once
// How every sound converter of the media layers mixes channels.

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace FF {

// A downmix keeps the sound's level whatever the sample format it writes.
// Left to itself, swresample scales a mix into integer samples so that no
// sum can clip: a 5.1 source mixed to stereo 16-bit loses 1/2.41 (7.7 dB),
// while the same mix into float keeps its level. The mix is made in float
// and clipped only when written, as the float paths and the players do.
// Call before swr_init.
inline void KeepMixLevel(SwrContext* swr)
{
    av_opt_set_sample_fmt(swr, "internal_sample_fmt", AV_SAMPLE_FMT_FLTP, 0);
    av_opt_set_double(swr, "rematrix_maxval", 1000.0, 0);
}

} // namespace FF
