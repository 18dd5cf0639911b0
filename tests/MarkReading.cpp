/*
 * Turns decoded pictures and sound into two lists of start times, so that flashes and beeps can be
 * compared. Both routes, one over samples already decoded and one that runs GStreamer itself,
 * share the same beep search, whose quiet count the caller owns and passes on between buffers. In
 * the GStreamer route the earliest buffer time of either stream is found first, as every mark is
 * counted from it.
 */
#include "MarkReading.h"

#include "GstRead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace MediaTest {

namespace {

const int kLoud = 6000;         // a sixth of full scale
const long kQuietBefore = 9600; // 0.2 s at 48 kHz
const double kRate = 48000.0;

} // namespace

void FindBeeps(const char* samples, size_t count, double at, long* quiet, std::vector<double>* beeps)
{
    for (size_t i = 0; i < count; ++i) {
        int16_t v;
        std::memcpy(&v, samples + 2 * i, 2);
        if (std::abs(static_cast<int>(v)) <= kLoud) {
            ++*quiet;
            continue;
        }
        // Short dips, as where a tone's wave crosses zero, stay under 9600 samples and so start no
        // new beep. With `at` 1.0, a beep at i = 4800 is marked at 1.1 s.
        if (*quiet >= kQuietBefore)
            beeps->push_back(at + static_cast<double>(i) / kRate);
        *quiet = 0;
    }
}

void FindMarks(const std::vector<std::pair<double, double>>& levels, const std::string& raw, MarkTimes* m)
{
    bool bright = false;
    for (const auto& [at, level] : levels) {
        const bool now = level > 128.0;
        if (now && !bright)
            m->pictures.push_back(at);
        bright = now;
    }
    // A full second of quiet to begin with lets a beep on the very first sample count.
    long quiet = 48000;
    FindBeeps(raw.data(), raw.size() / 2, 0.0, &quiet, &m->sounds);
}

MarkTimes MarksByGStreamer(const std::string& path, bool pictures)
{
    GstRequest request;
    request.path = path;
    request.branches = {{"audio", "audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=48000"}};
    if (pictures)
        request.branches.push_back({"video", "videoconvert ! videoscale ! video/x-raw,format=GRAY8,width=8,height=8"});
    const GstReading read = GstRead(request);
    EXPECT_TRUE(read.ok) << path << ": " << read.error;
    MarkTimes m;
    if (read.streams.empty())
        return m;
    const GstStream& sound = read.streams[0];
    // Streams come in the order of the branches, so the sound, asked for first, is 0 and the
    // pictures are 1.
    const GstStream shown = pictures ? read.streams[1] : GstStream();
    // (A buffer without a time, -1, marks nothing.)
    double zero = 1e9;
    for (const std::vector<double>* times : {&shown.times, &sound.times}) {
        const auto first = std::find_if(times->begin(), times->end(), [](double t) { return t >= 0; });
        if (first != times->end())
            zero = std::min(zero, *first);
    }
    for (double t : BrightStarts(shown, 128))
        m.pictures.push_back(t - zero);
    // Each buffer's samples from its own time; a stretch between two buffers
    // that their times skip is quiet.
    size_t offset = 0;
    long quiet = 48000;
    double next = -1;
    for (size_t i = 0; i < sound.times.size(); ++i) {
        const size_t count = sound.bytes[i] / 2;
        if (sound.times[i] >= 0) {
            const double at = sound.times[i] - zero;
            // With `next` 1.00 and `at` 1.25, 12000 quiet samples are added, enough for a beep to
            // follow; overlapping buffers add none.
            if (next >= 0 && at > next)
                quiet += std::lround((at - next) * kRate);
            FindBeeps(sound.data.data() + offset, count, at, &quiet, &m.sounds);
            next = at + static_cast<double>(count) / kRate;
        }
        // Buffers without a time are passed over too, since their bytes are in `data` all the
        // same.
        offset += sound.bytes[i];
    }
    return m;
}

std::string List(const std::vector<double>& times)
{
    std::ostringstream out;
    for (double t : times)
        out << t << " ";
    return out.str();
}

} // namespace MediaTest
