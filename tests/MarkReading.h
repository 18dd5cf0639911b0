#pragma once

// Where an output's marks lie, as the sync and job-kind tables read them:
// the sources flash their pictures white and beep their sound together, and
// an output keeps them in step when each beep begins where its flash does.
// FFmpeg's decode is each table's own; the search for the marks in what was
// decoded, and GStreamer's reading of a file, are shared here.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace MediaTest {

// Where the marks begin on an output's time line (s): the first bright
// picture of each run, and each beep after a quiet stretch.
struct MarkTimes
{
    std::vector<double> pictures, sounds;
};

// The beeps in `count` mono 16-bit samples at 48 kHz, the first of them at
// `at` (s): a sample louder than a sixth of full scale after at least 0.2 s
// of quieter ones. `quiet` counts the quiet samples so far and goes on from
// one call to the next.
void FindBeeps(const char* samples, size_t count, double at, long* quiet, std::vector<double>* beeps);

// The marks in decoded pictures, each (time, mean level in 8-bit gray), and
// in mono 16-bit samples at 48 kHz from the output's start (`raw`).
void FindMarks(const std::vector<std::pair<double, double>>& levels, const std::string& raw, MarkTimes* m);

// The marks as GStreamer decodes `path`: a second decoder and demuxer,
// reading the pictures (when `pictures`) and the sound in one run, each
// buffer at its stream time (as a player's position shows it). The time line
// starts with the earliest stream; a sound-only reading's with its sound. A
// stretch the sound's buffer times skip is quiet, as a player plays it.
MarkTimes MarksByGStreamer(const std::string& path, bool pictures = true);

// The times, for a failure's message: "0.32 1.36 ".
std::string List(const std::vector<double>& times);

} // namespace MediaTest
