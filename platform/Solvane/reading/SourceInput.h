#pragma once

// A source file opened for reading its packets, and put back at its start.

#include "FFOwners.h"
#include "SolvaneFF.h"

#include <string>
#include <vector>

namespace Solvane {

// The source opened by its demuxer, read from the file or, with `io`,
// through it (the context then reads `io` and never frees it). Throws the
// system's reason for a file that can't be opened (gone, not allowed, a
// folder), else FFmpeg's word on its data.
FF::InputFormatPtr OpenSourceInput(const std::string& path, AVIOContext* io);

// What a reader of a file asks of the seek to the file's start.
struct FileStartReading
{
    // The streams read (one entry a stream; streams past its end are not
    // read): the seek goes by the one stored first in the file.
    std::vector<bool> used;
    // The stream the reader goes by where no other is stored before it.
    int lead = 0;
    // Every packet of every stream read must come, from the very first: a
    // copy of the packets loses a frame of sound or a picture otherwise.
    // A player may start with its first picture and lose a frame or two of
    // sound stored ahead of it, so without this Matroska is read again
    // only where more than that lies ahead of the first cue.
    bool everyPacket = false;
};

// Where the seek to a file's start left its reader.
struct FileStartLanding
{
    // The file must be opened again and read from there: Matroska, whose
    // seeks go no earlier than its first cue (and with everyPacket, a file
    // that takes no seek at all).
    bool readAgain = false;
    // FFmpeg's error where no seek took (without everyPacket); else 0.
    int err = 0;
};

// Puts an opened source at its file's start, every stream read from its
// own start, or answers that only opening the file again does that.
FileStartLanding SeekToFileStart(AVFormatContext* ctx, const FileStartReading& reading);

// Puts an opened source at the key frame of stream `index` at or before
// `ts` (its time base). `used` as in FileStartReading.
FileStartLanding SeekAtOrBefore(AVFormatContext* ctx, int index, int64_t ts, const std::vector<bool>& used);

} // namespace Solvane
