#pragma once

// Reading what a file the test wrote holds, as the ffmpeg tools read it.

#include "DecodeChecks.h"
#include "FileFacts.h"
#include "RunProgram.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace MediaTest {

// What a shell command prints on its standard output, byte for byte (raw
// pictures included); empty when it cannot be started. What it says on its
// standard error goes where the test's does. Files are read through
// FileFacts.h and DecodeChecks.h: a command here runs a program for what
// only the program can tell (a filter graph's, a disc's reading).
inline std::string Capture(const std::string& command)
{
    const ProgramExit ran = RunProgram(ShellCommand(command));
    std::fputs(ran.err.c_str(), stderr);
    return ran.out;
}

// What a shell command holding one gst-launch-1.0 run prints; `ok` tells
// whether the command ended with 0. The run waits however long GStreamer
// takes: its words, not its time, decide. Its pipeline names every stream
// it links (a source made by GStreamer's muxers): a `decodebin !` that
// links one stream of a file with several can wait for ever. Outputs are
// read with GstRead (GstRead.h).
inline std::string GstCapture(const std::string& command, bool* ok = nullptr)
{
    const ProgramExit ran = RunProgram(ShellCommand(command));
    std::fputs(ran.err.c_str(), stderr);
    if (ok)
        *ok = WIFEXITED(ran.status) && WEXITSTATUS(ran.status) == 0;
    return ran.out;
}

// The values named in `entries` ("stream=width,height:stream_tags=language:
// format=duration", as -show_entries names them) of the first stream of a
// kind ("v", "a", "s") and of the file, under the names ffprobe's default
// writer gives them ("width", "TAG:language", "DISPOSITION:default"); where
// the stream and the file both have one, the stream's. `countFrames`
// decodes the stream to count its frames ("nb_read_frames").
inline std::map<std::string, std::string> Probe(const std::string& path, const char* kind, const std::string& entries,
                                                bool countFrames = false)
{
    FactsAsked asked;
    asked.streams = std::string(kind) + ":0";
    asked.frames = countFrames;
    const FileFacts facts = ReadFacts(path, asked);
    return SelectedValues(facts, facts.streams.empty() ? nullptr : &facts.streams.front(), entries);
}

// How far a file's first picture starts after its movie's start (ms): sound
// that starts first (an AAC priming frame in Matroska, a camcorder's sound)
// puts every picture that much later on the clock players and trims count
// by, from the movie's start.
inline double PicturesLateMs(const std::string& path)
{
    FactsAsked asked;
    asked.streams = "v:0";
    const FileFacts facts = ReadFacts(path, asked);
    if (facts.streams.empty() || facts.streams.front().values.Get("start_time") == "N/A" ||
        facts.format.Get("start_time") == "N/A")
        return 0;
    return (facts.streams.front().values.Number("start_time") - facts.format.Number("start_time")) * 1000;
}

// The whole millisecond on the movie's clock that lies in the span of the
// picture starting `pictureMs` after the first one, `lateMs` after the
// movie's start: the time a paused player shows that picture at.
inline int InPictureMs(double pictureMs, double lateMs)
{
    return static_cast<int>(std::ceil(pictureMs + lateMs - 1e-6));
}

// The bright part of one picture of a movie: a white source picture among
// the black bars a fixed frame adds. As wide as the middle row shows it, as
// tall as the middle column does, and the first bright line of that column
// (-1: none). The sixth picture is decoded to gray in the process
// (GrayPicture), or by ffmpeg into `scratch`; a movie of another size than
// width x height measures nothing.
struct BrightArea
{
    int width = 0;
    int height = 0;
    int top = -1;
};

inline BrightArea MeasureBrightArea(const std::string& movie, const std::string& scratch, int width, int height)
{
    BrightArea area;
    if (width <= 0 || height <= 0)
        return area;
    std::string pixels;
    static const bool outside = std::getenv("FABLECUT_PROBE_OUTSIDE") != nullptr;
    static const bool compare = std::getenv("FABLECUT_PROBE_COMPARE") != nullptr;
    const bool here = !outside && GrayPicture(movie, 5, &pixels);
    if (!here || compare) {
        std::remove(scratch.c_str());
        Run("ffmpeg -nostdin -v error -y -i '" + movie +
            "' -vf \"select='eq(n\\,5)'\" -frames:v 1 -f rawvideo -pix_fmt gray '" + scratch + "'");
        std::ifstream in(scratch, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (here && written != pixels) {
            std::fprintf(stderr, "ffmpeg wrote %zu bytes of the sixth picture of '%s', the process read %zu%s\n",
                         written.size(), movie.c_str(), pixels.size(),
                         written.size() == pixels.size() ? " unlike" : "");
            std::abort();
        }
        pixels = written;
    }
    if (pixels.size() != static_cast<size_t>(width) * height)
        return area;
    auto bright = [&](int x, int y) {
        return static_cast<unsigned char>(pixels[static_cast<size_t>(y) * width + x]) > 128;
    };
    for (int x = 0; x < width; ++x)
        area.width += bright(x, height / 2) ? 1 : 0;
    for (int y = 0; y < height; ++y) {
        if (bright(width / 2, y)) {
            ++area.height;
            if (area.top < 0)
                area.top = y;
        }
    }
    return area;
}

// "16:15" as 16/15; 0 for anything else ("N/A", "0:1").
inline double Ratio(const std::string& text)
{
    int num = 0, den = 0;
    if (std::sscanf(text.c_str(), "%d:%d", &num, &den) == 2 && num > 0 && den > 0)
        return static_cast<double>(num) / den;
    return 0.0;
}

} // namespace MediaTest

namespace MediaTest {

// What a test asks of a file at once (FileFacts.h): the first picture,
// sound and subtitle streams, each with the file's own values
// (`streamEntries` and `otherEntries` naming them as -show_entries does,
// "format=duration", "packet=size" ...), and every packet or frame asked
// for, in the file's order. `countFrames` decodes the streams to count
// their frames ("nb_read_frames").
struct ProbedFile
{
    using Values = std::map<std::string, std::string>;
    Values video, audio, subtitle; // empty when the file has no such stream
    Values format;
    int videoIndex = -1, audioIndex = -1, subtitleIndex = -1;
    std::vector<Values> packets; // each with its "stream_index" when asked
    std::vector<Values> frames;  // the same, decoded ("frame=stream_index,...")

    // The packets of one stream, for a stream index of -1 none.
    std::vector<Values> PacketsOf(int index) const { return Of(packets, index); }
    // The frames of one stream, for a stream index of -1 none.
    std::vector<Values> FramesOf(int index) const { return Of(frames, index); }

private:
    static std::vector<Values> Of(const std::vector<Values>& all, int index)
    {
        std::vector<Values> out;
        for (const Values& p : all) {
            auto it = p.find("stream_index");
            if (index >= 0 && it != p.end() && std::atoi(it->second.c_str()) == index)
                out.push_back(p);
        }
        return out;
    }
};

inline ProbedFile ProbeFile(const std::string& path, const std::string& streamEntries,
                            const std::string& otherEntries = "", bool countFrames = false)
{
    const std::string entries =
        "stream=index,codec_type," + streamEntries + (otherEntries.empty() ? "" : ":" + otherEntries);
    FactsAsked asked;
    asked.packets = EntriesAsk(entries, "packet");
    asked.frames = countFrames || EntriesAsk(entries, "frame");
    const FileFacts facts = ReadFacts(path, asked);
    ProbedFile file;
    file.format = SelectedValues(facts, nullptr, entries);
    for (const FactValues& p : facts.packets)
        file.packets.push_back(SelectedOf(p, entries, "packet"));
    for (const FactValues& f : facts.frames)
        file.frames.push_back(SelectedOf(f, entries, "frame"));
    for (const StreamFacts& s : facts.streams) {
        const std::string kind = s.Kind();
        int* wantedIndex = kind == "video"      ? &file.videoIndex
                           : kind == "audio"    ? &file.audioIndex
                           : kind == "subtitle" ? &file.subtitleIndex
                                                : nullptr;
        if (!wantedIndex || *wantedIndex >= 0)
            continue;
        ProbedFile::Values* wanted = kind == "video" ? &file.video : kind == "audio" ? &file.audio : &file.subtitle;
        // The file's values beside the stream's, the stream's first.
        *wanted = SelectedValues(facts, &s, entries);
        *wantedIndex = s.Index();
    }
    return file;
}

// ProbeFile of a file that is asked the same again and again (the reference
// every output of a table is compared with, each of its streams): one
// ffprobe run for as long as the file keeps its size and time.
inline ProbedFile ProbeFileOnce(const std::string& path, const std::string& streamEntries,
                                const std::string& otherEntries = "", bool countFrames = false)
{
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) != 0)
        return ProbeFile(path, streamEntries, otherEntries, countFrames);
    static std::mutex lock;
    static std::map<std::string, ProbedFile> probed;
    const std::string key = path + "\n" + streamEntries + "\n" + otherEntries + "\n" + (countFrames ? "counted" : "") +
                            "\n" + std::to_string(st.st_size) + "." + std::to_string(st.st_mtim.tv_sec) + "." +
                            std::to_string(st.st_mtim.tv_nsec);
    {
        std::lock_guard<std::mutex> hold(lock);
        auto it = probed.find(key);
        if (it != probed.end())
            return it->second;
    }
    ProbedFile file = ProbeFile(path, streamEntries, otherEntries, countFrames);
    std::lock_guard<std::mutex> hold(lock);
    return probed.emplace(key, std::move(file)).first->second;
}

// Where a file's pictures and sound end on its movie's clock (seconds from
// the first start of its streams, -1 for a stream it lacks), and how many
// pictures it holds, as ffprobe reads its packets.
struct StreamEnds
{
    double video = -1;
    double audio = -1;
    long pictures = 0;
};

inline StreamEnds ProbeStreamEnds(const std::string& path)
{
    const ProbedFile file =
        ProbeFile(path, "start_time", "format=start_time:packet=stream_index,pts_time,duration_time");
    StreamEnds ends;
    const double origin = std::atof(file.format.count("start_time") ? file.format.at("start_time").c_str() : "0");
    auto end = [&](int index, long* count) {
        double last = -1;
        for (const ProbedFile::Values& p : file.PacketsOf(index)) {
            const auto pts = p.find("pts_time"), duration = p.find("duration_time");
            if (pts == p.end() || pts->second == "N/A")
                continue;
            const double d = duration != p.end() && duration->second != "N/A" ? std::atof(duration->second.c_str()) : 0;
            last = std::max(last, std::atof(pts->second.c_str()) + d - origin);
            if (count)
                ++*count;
        }
        return last;
    };
    ends.video = end(file.videoIndex, &ends.pictures);
    ends.audio = end(file.audioIndex, nullptr);
    return ends;
}

} // namespace MediaTest
