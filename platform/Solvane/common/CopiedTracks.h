#pragma once

// What the lossless copy tells and does about one copied track: its names
// in the texts, whether a container keeps it, its description's bytes and
// its timecode.

#include "SolvaneFF.h"

#include <cstdint>
#include <string>

namespace Solvane {
namespace CopiedTracks {

// FFmpeg's name of the codec ("h264"); "unknown" when it has none.
std::string CodecName(AVCodecID id);
// The track's language tag, "" when unstated.
std::string Language(const AVStream* st);
// A data track's kind as its container names it ("tmcd", "gpmd").
std::string DataTrackKind(const AVStream* st);
bool IsTimecodeTrack(const AVStream* st);
// A QuickTime text track that holds the file's chapters: the chapters
// stand for it, which a QuickTime muxer writes as a text track again.
bool IsChapterTrack(const AVFormatContext* in, const AVStream* st);
// A camcorder's timecode names the first picture written: a clip cut later
// starts that many pictures on.
void AdvanceTimecode(AVStream* st, AVRational rate, int64_t startMs);
// The stream's description bytes (extradata), and new ones in their place.
std::string Header(const AVCodecParameters* par);
void SetExtradata(AVCodecParameters* par, const std::string& data);

} // namespace CopiedTracks
} // namespace Solvane
