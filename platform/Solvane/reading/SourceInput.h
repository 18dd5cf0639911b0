#pragma once

// A source file opened for reading its packets, and put back at its start.

#include "FFOwners.h"
#include "SolvaneFF.h"

#include <string>

namespace Solvane {

// The source opened by its demuxer, read from the file or, with `io`,
// through it (the context then reads `io` and never frees it). Throws the
// system's reason for a file that can't be opened (gone, not allowed, a
// folder), else FFmpeg's word on its data.
FF::InputFormatPtr OpenSourceInput(const std::string& path, AVIOContext* io);

// Puts an opened source at its file's start, every stream read from its
// own start; false where only opening the file again does that (Matroska).
bool SeekToFileStart(AVFormatContext* ctx);

} // namespace Solvane
