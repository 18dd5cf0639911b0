#pragma once

// Where the streams of a file written by a job lie, read from its packets
// (FFmpeg's demuxer in the test's process, the times as ffprobe gives
// them), for the tables that check a job's output against its source.

#include "../FilePackets.h"
#include "../ProbeOutput.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace WorkerTest {

// The file's size in bytes, -1 when there is none.
inline int64_t FileSize(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Where a stream of a file lies: its first time and its end (seconds), and
// each packet's time and duration.
struct Span
{
    bool present = false;
    double first = 0;
    double end = 0;
    std::vector<std::pair<double, double>> packets; // time, duration
    double length() const { return end - first; }
};

// The picture, sound and subtitle streams of a file, from their packets.
struct Spans
{
    Span video, audio, subtitle;
};

inline Spans ReadSpans(const std::string& path)
{
    Spans spans;
    for (const MediaTest::FilePacket& p : MediaTest::ReadPackets(path).packets) {
        Span& s = p.kind == "video" ? spans.video : p.kind == "audio" ? spans.audio : spans.subtitle;
        if (!p.hasPts && !p.hasDts)
            continue;
        const double at = p.hasPts ? p.pts : p.dts;
        s.packets.emplace_back(at, p.duration);
        s.first = s.present ? std::min(s.first, at) : at;
        s.end = s.present ? std::max(s.end, at + p.duration) : at + p.duration;
        s.present = true;
    }
    return spans;
}

} // namespace WorkerTest
