#pragma once

// The check of a packet remux of one clip's file: its streams chosen as the
// remux chooses them (-2 the movie's first of a kind).

#include "CCopyTarget.h"

#include <vector>

namespace Solvane {

// Notes every track, the chapters and the attached files the remux leaves
// out; throws when the container can't hold the turn of the pictures.
// Gives the container the remux writes.
CCopyTarget CheckRemuxTracks(const CopyClipRange& range, const LosslessTarget& target,
                             std::vector<Moorland::LosslessNotice>& notices);

} // namespace Solvane
