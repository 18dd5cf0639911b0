#pragma once

// The facts a lossless copy judges its clips by: what the join rule
// compares, and every track of a clip's file.

#include "JoinDifference.h"
#include "SolvaneFF.h"

#include <string>

namespace Solvane {

// Whether stream `video` of a clip (-1: none) is a picture stream a copy
// can take, by the rule the timeline judges by (Moorland::HasPictureStream).
bool LosslessHasPictures(const AVFormatContext* clip, int video);

// What keeps the index-th clip from being joined to the first one by
// copying its packets, by the rule the timeline judges by
// (Moorland::JudgeJoinedClip).
Moorland::JoinJudgement LosslessJudgeJoin(size_t index, const AVFormatContext* first, int firstVideo, int firstAudio,
                                          const AVFormatContext* clip, int clipVideo, int clipAudio);

// The facts of a clip's chosen streams the join rule compares, as one text
// (Moorland::JoinFactsText).
std::string LosslessJoinFacts(const AVFormatContext* clip, int video, int audio);
// The facts a check judged a clip on: those of its chosen streams, and every
// track of its file (kind, codec, language, flags, an attached file's name).
std::string LosslessClipFacts(const AVFormatContext* clip, int video, int audio);

} // namespace Solvane
