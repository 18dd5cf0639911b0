#pragma once

// A deep-colour picture (planar YUV, 9 to 16 bits a sample) averaged down in
// whole boxes of pixels to an 8-bit 4:4:4 picture, for a scaler that then
// has a small picture to finish: on the player's picture of a 4K phone clip,
// shown a few hundred pixels wide, the scaler's filters would otherwise run
// over every one of its eight million pixels. Private to this library.

extern "C" {
#include <libavutil/frame.h>
}

namespace Moorland {

// The side of the boxes `deep` can be averaged in on its way to a picture of
// `dstW` x `dstH`: the most whole pixels that still leave at least the
// destination's size in each direction, made even for a layout whose colour
// planes are halved; 1 when no box of four or more fits (a picture shown at
// more than a quarter of its size goes to the scaler whole), or the layout
// is none BoxReduce takes.
int BoxSide(const AVFrame* deep, int dstW, int dstH);

// Writes into `out` (unreferenced or a picture of its own from an earlier
// call) the 8-bit 4:4:4 picture of ceil(w / side) x ceil(h / side) whose
// every sample is the rounded mean of the box of samples it covers; the
// boxes of the last column and row hold what is left. The colour planes'
// boxes are `side` shrunk by their subsampling. False, `out` unreferenced,
// for a side of less than two, or an odd one where colour is halved.
bool BoxReduce(const AVFrame* deep, int side, AVFrame* out);

} // namespace Moorland
