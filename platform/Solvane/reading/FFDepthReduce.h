#pragma once

// Deep-colour pictures (9 to 16 bits a sample) brought to 8 bits in the same
// planar YUV layout, as the scaler's unscaled path does it (each sample
// shifted down after an ordered dither is added, the top clamped), but in
// wide steps and with the rows shared among the picture threads: on a 4K
// picture of a phone's 10-bit clip this is most of the scaler's time saved.
// This header is private to platform/.

extern "C" {
#include <libavutil/frame.h>
}

namespace Solvane {

// Whether `from` can be brought to the 8-bit layout `to` here: both planar
// YUV (or gray) with the same planes and colour subsampling, `from` little
// endian with every sample 9 to 16 bits deep, `to` 8 bits deep.
bool DepthReducible(AVPixelFormat from, AVPixelFormat to);

// Writes `from`'s pixels into `to` (format, size and pixels set, the same
// size as `from`), 8 bits a sample. False, writing nothing, when the
// layouts are not DepthReducible or the sizes differ.
bool ReduceDepth(const AVFrame* from, AVFrame* to);

// Whether `from` can be brought to the 8-bit layout `to` with its colour
// planes halved across, down or both on the way (a 10-bit 4:4:4 or 4:2:2
// clip made 4:2:0 for the encoder): as DepthReducible, but `to`'s colour
// planes are half the size of `from`'s, or the same, in each direction.
bool ColourHalvable(AVPixelFormat from, AVPixelFormat to);

// Writes `from`'s pixels into `to` as ReduceDepth does, each colour sample
// of `to` the mean of the two or four it covers (a lone last column or row
// counts twice), rounded by the same dither. False, writing nothing, when
// the layouts are not ColourHalvable or the sizes differ.
bool ReduceDepthHalvingColour(const AVFrame* from, AVFrame* to);

} // namespace Solvane
