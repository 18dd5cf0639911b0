#pragma once

// Every packet of a file as FFmpeg's demuxer gives it, read in the test's
// own process with FFmpeg's libraries, not with the project's reader, so
// that the check stays independent of the code it checks. The times are
// those ffprobe prints (seconds, to the microsecond): a question ffprobe
// answered in a process of its own per file is answered here without one.

#include <string>
#include <vector>

namespace MediaTest {

struct FilePacket
{
    int stream = -1;
    std::string kind; // the stream's kind as ffprobe names it: "video", "audio", "subtitle", "data" ...
    bool hasPts = false, hasDts = false;
    double pts = 0, dts = 0; // seconds
    double duration = 0;     // seconds; 0 when the packet states none
    bool key = false;
    int size = 0;
};

struct FilePackets
{
    bool ok = false;   // the file was opened and read to its end
    std::string error; // FFmpeg's words when it was not
    bool hasStart = false;
    double start = 0;                // the file's start time (s), as ffprobe's format=start_time
    std::vector<std::string> kinds;  // each stream's kind, by index
    std::vector<FilePacket> packets; // in the file's order
};

FilePackets ReadPackets(const std::string& path);

} // namespace MediaTest
