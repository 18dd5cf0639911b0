#pragma once

// What a finished output holds, read back with the project's own importer:
// the jobs' end checks compare it with what they planned.

#include "MoorlandMediaInfo.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Moorland {

class IAVManager;

// A track the finished file holds: its kind, codec and facts as read back.
struct HeldTrack
{
    int type = StreamTypeUnknown;
    std::string codec;
    std::string language;
    std::string title;
    std::string timecode;
};

struct HeldFile
{
    std::vector<HeldTrack> tracks;       // pictures, sound and subtitles, in order
    std::vector<std::string> dataTracks; // by their four-character kind
    bool timecodeTrack = false;
    std::vector<MovieChapter> chapters;
    std::vector<std::string> chapterTitles;
};

// A track a job planned to write: its kind, the codec a copy keeps ("" where
// encoded: the encoder names it), and the language and title it was given.
struct PlannedTrack
{
    int type = StreamTypeUnknown;
    std::string codec;
    std::string language;
    std::string title;
};

// Fails where the file's tracks are not the planned ones in order, kind and
// copied codec (as the muxer's container names it when read back): a
// planned track absent or another in its place OutputShort (missing=Track),
// a track not planned OutputLong (extra=Track).
void CheckPlannedTracks(const std::vector<PlannedTrack>& planned, const HeldFile& held, const std::string& muxer,
                        const std::string& file);

// Reads the output at `written` (named `file` in failures); `quickTime`: a
// text track without chapters is a data track of its own (one with
// chapters stands for them). Fails OutputUnreadable where it can't be read.
HeldFile ReadHeldFile(IAVManager* manager, const std::string& written, const std::string& file, bool quickTime);

// A fixed text field of a record, up to its first NUL.
std::string FieldText(const char* field, size_t size);

// A track's kind as the failure texts name it.
const char* TrackKindName(int type);

} // namespace Moorland
