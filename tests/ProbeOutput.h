#pragma once

// Reading what the ffmpeg tools say about a file the test wrote.

#include "ProbeText.h"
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

// The parts of an ffprobe command as the tests write it, `ffprobe -v error
// <arguments> -of <writer> '<path>'`, its errors going to the test's
// standard error or to /dev/null; false for any other command, or
// arguments the shell would change.
inline bool SplitProbeCommand(std::string command, std::string* arguments, std::string* writer, std::string* path)
{
    const std::string start = "ffprobe -v error ", quiet = " 2>/dev/null";
    if (command.rfind(start, 0) != 0)
        return false;
    if (command.size() > quiet.size() && command.compare(command.size() - quiet.size(), quiet.size(), quiet) == 0)
        command.resize(command.size() - quiet.size());
    const size_t open = command.rfind(" '");
    const size_t of = command.rfind(" -of ", open);
    if (command.empty() || command.back() != '\'' || open == std::string::npos || of == std::string::npos ||
        of < start.size() - 1)
        return false;
    *path = command.substr(open + 2, command.size() - open - 3);
    *writer = command.substr(of + 5, open - of - 5);
    *arguments = command.substr(start.size(), of > start.size() ? of - start.size() : 0);
    const std::string plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_=:,.%+#";
    return path->find('\'') == std::string::npos && arguments->find_first_not_of(plain) == std::string::npos &&
           writer->find_first_not_of(plain) == std::string::npos && writer->find(' ') == std::string::npos &&
           arguments->find(" #") == std::string::npos;
}

// A decode to nothing by the ffmpeg program (ProbeText.h) answered in this
// process: what it prints, its standard error and the line of its status
// where the command echoes it.
inline bool NullDecodeText(const std::string& command, std::string* text)
{
    NullDecodeRequest request;
    NullDecodeSaid said;
    bool echoStatus = false;
    if (!SplitNullDecodeCommand(command, &request, &echoStatus) || !NullDecode(request, &said))
        return false;
    *text = said.words + (echoStatus ? "rc=" + std::to_string(said.status) + "\n" : "");
    return true;
}

// A copy into stream hashes by the ffmpeg program (ProbeText.h) answered in
// this process: what it prints, the hashes after its words where the
// command keeps its standard error.
inline bool StreamHashText(const std::string& command, std::string* text)
{
    StreamHashRequest request;
    NullDecodeSaid said;
    std::string hashes;
    bool wordsToo = false;
    if (!SplitStreamHashCommand(command, &request, &wordsToo) || !StreamHash(request, &said, &hashes))
        return false;
    *text = (wordsToo ? said.words : std::string()) + hashes;
    return true;
}

// The program's words without the addresses its log names objects by
// ("[h264 @ 0x55d0…]"), which differ from process to process.
inline std::string WithoutAddresses(std::string text)
{
    for (size_t at = text.find(" @ 0x"); at != std::string::npos; at = text.find(" @ 0x", at + 5)) {
        size_t end = at + 5;
        while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end])))
            ++end;
        text.erase(at + 5, end - at - 5);
    }
    return text;
}

// What a shell command prints, byte for byte (raw pictures included); empty
// when it cannot be started. An ffprobe command of the tests' form
// (SplitProbeCommand) is answered in this process where ProbeText.h can:
// loading ffprobe and its libraries takes far longer than any question put
// to it. With FABLECUT_PROBE_COMPARE set in the environment both answer and
// a difference ends the test program, showing both: how the reading in the
// process is held to ffprobe's. With FABLECUT_PROBE_OUTSIDE set, ffprobe
// alone answers (what the suite's cost is measured against).
inline std::string Capture(const std::string& command)
{
    static const bool outside = std::getenv("FABLECUT_PROBE_OUTSIDE") != nullptr;
    static const bool compare = std::getenv("FABLECUT_PROBE_COMPARE") != nullptr;
    std::string arguments, writer, path, read;
    const bool here =
        !outside && SplitProbeCommand(command, &arguments, &writer, &path) && ProbeText(path, arguments, writer, &read);
    if (here && !compare)
        return read;
    const ProgramExit ran = RunProgram(ShellCommand(command));
    // What it says on its standard error goes where the test's does.
    std::fputs(ran.err.c_str(), stderr);
    if (here && ran.out != read) {
        std::fprintf(stderr, "%s printed:\n%s\nread in the process:\n%s\n", command.c_str(), ran.out.c_str(),
                     read.c_str());
        std::abort();
    }
    return ran.out;
}

// What an ffmpeg command prints, answered by `answer` in this process where
// it can (true), else by the program. FABLECUT_PROBE_OUTSIDE and
// FABLECUT_PROBE_COMPARE as for Capture; the words are compared without the
// addresses the log names objects by.
inline std::string CaptureAnswered(const std::string& command, bool (*answer)(const std::string&, std::string*))
{
    static const bool outside = std::getenv("FABLECUT_PROBE_OUTSIDE") != nullptr;
    static const bool compare = std::getenv("FABLECUT_PROBE_COMPARE") != nullptr;
    std::string read;
    const bool here = !outside && answer(command, &read);
    if (here && !compare)
        return read;
    const ProgramExit ran = RunProgram(ShellCommand(command));
    std::fputs(ran.err.c_str(), stderr);
    if (here && WithoutAddresses(ran.out) != WithoutAddresses(read)) {
        std::fprintf(stderr, "%s printed:\n%s\nread in the process:\n%s\n", command.c_str(), ran.out.c_str(),
                     read.c_str());
        std::abort();
    }
    return ran.out;
}

// What an ffmpeg decode to nothing of the form NullDecode reads
// (ProbeText.h) prints, answered in this process where it can: a table's
// clean-decode check of every output, without an ffmpeg process for each.
inline std::string CaptureDecode(const std::string& command)
{
    return CaptureAnswered(command, NullDecodeText);
}

// What an ffmpeg copy into stream hashes of the form StreamHash reads
// (ProbeText.h) prints, answered in this process where it can: a table's
// hash of the streams of every output, without an ffmpeg process for each.
inline std::string CaptureStreamHash(const std::string& command)
{
    return CaptureAnswered(command, StreamHashText);
}

// The size and hash of each packet of one stream the ffmpeg program copies
// into a framemd5 listing ("<size> <hash>" a packet, its last two columns),
//
//     ffmpeg -nostdin -v error -i '<path>' -map 0<map> -c copy -f framemd5 - 2>/dev/null
//
// read in this process where it can (CopiedPacketHashes, ProbeText.h);
// FABLECUT_PROBE_OUTSIDE and FABLECUT_PROBE_COMPARE as for Capture.
inline std::vector<std::string> CapturePacketHashes(const std::string& path, const std::string& map)
{
    static const bool outside = std::getenv("FABLECUT_PROBE_OUTSIDE") != nullptr;
    static const bool compare = std::getenv("FABLECUT_PROBE_COMPARE") != nullptr;
    std::vector<std::string> read;
    const bool here = !outside && path.find('\'') == std::string::npos && CopiedPacketHashes(path, map, &read);
    if (here && !compare)
        return read;
    const std::string command =
        "ffmpeg -nostdin -v error -i '" + path + "' -map 0" + map + " -c copy -f framemd5 - 2>/dev/null";
    std::vector<std::string> listed;
    for (const std::vector<std::string>& cells : ListingRows(RunProgram(ShellCommand(command)).out))
        if (cells.size() >= 6)
            listed.push_back(cells[4] + " " + cells[5]);
    if (here && listed != read) {
        std::fprintf(stderr, "%s listed %zu packets, the process %zu%s\n", command.c_str(), listed.size(), read.size(),
                     listed.size() == read.size() ? " unlike" : "");
        std::abort();
    }
    return listed;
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

// ffprobe's "key=value" lines for the first stream of a kind ("v", "a") and
// the file, asking with `entries` (the text after -show_entries); the first
// value of a key wins.
inline std::map<std::string, std::string> Probe(const std::string& path, const char* kind, const std::string& entries)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(Capture(std::string("ffprobe -v error -select_streams ") + kind + ":0 " + entries +
                                     " -of default=nw=1 '" + path + "'"));
    std::string line;
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos && !values.count(line.substr(0, eq)))
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// How far a file's first picture starts after its movie's start (ms): sound
// that starts first (an AAC priming frame in Matroska, a camcorder's sound)
// puts every picture that much later on the clock players and trims count
// by, from the movie's start.
inline double PicturesLateMs(const std::string& path)
{
    std::istringstream lines(Capture("ffprobe -v error -select_streams v:0 -show_entries "
                                     "stream=start_time:format=start_time -of default=nw=1 '" +
                                     path + "' 2>/dev/null"));
    std::vector<double> starts;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("start_time=", 0) == 0 && line != "start_time=N/A")
            starts.push_back(std::atof(line.c_str() + 11));
    // The stream's (listed again under its program), then the file's.
    return starts.size() >= 2 ? (starts.front() - starts.back()) * 1000 : 0;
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

// Everything one ffprobe run says of a file: the first picture, sound and
// subtitle streams, each with the file's own values (`streamEntries` and
// `otherEntries` as -show_entries takes them, "format=duration",
// "packet=size" ...), and every packet asked for, in the file's order. The
// tools take most of a second to start, far longer than any question put to
// them: a file is asked once (and read in the test's process where
// Capture can). `options` go before the file ("-count_frames").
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
                            const std::string& otherEntries = "", const std::string& options = "")
{
    ProbedFile file;
    std::istringstream lines(Capture("ffprobe -v error -show_entries stream=index,codec_type," + streamEntries +
                                     (otherEntries.empty() ? "" : ":" + otherEntries) + " " + options +
                                     " -of default '" + path + "'"));
    std::vector<ProbedFile::Values> streams;
    ProbedFile::Values& format = file.format;
    ProbedFile::Values* section = nullptr;
    std::string line;
    while (std::getline(lines, line)) {
        if (line == "[STREAM]") {
            streams.emplace_back();
            section = &streams.back();
        } else if (line == "[PACKET]") {
            file.packets.emplace_back();
            section = &file.packets.back();
        } else if (line == "[FRAME]") {
            file.frames.emplace_back();
            section = &file.frames.back();
        } else if (line == "[FORMAT]") {
            section = &format;
        } else if (!line.empty() && line[0] == '[') {
            section = nullptr;
        } else if (section) {
            auto eq = line.find('=');
            if (eq != std::string::npos && !section->count(line.substr(0, eq)))
                (*section)[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    for (const ProbedFile::Values& s : streams) {
        auto type = s.find("codec_type");
        auto index = s.find("index");
        if (type == s.end() || index == s.end())
            continue;
        const std::string& kind = type->second;
        int* wantedIndex = kind == "video"      ? &file.videoIndex
                           : kind == "audio"    ? &file.audioIndex
                           : kind == "subtitle" ? &file.subtitleIndex
                                                : nullptr;
        if (!wantedIndex || *wantedIndex >= 0)
            continue;
        ProbedFile::Values* wanted = kind == "video" ? &file.video : kind == "audio" ? &file.audio : &file.subtitle;
        *wanted = s;
        *wantedIndex = std::atoi(index->second.c_str());
        // The file's values beside the stream's, the stream's first.
        for (const auto& kv : format)
            wanted->insert(kv);
    }
    return file;
}

// ProbeFile of a file that is asked the same again and again (the reference
// every output of a table is compared with, each of its streams): one
// ffprobe run for as long as the file keeps its size and time.
inline ProbedFile ProbeFileOnce(const std::string& path, const std::string& streamEntries,
                                const std::string& otherEntries = "", const std::string& options = "")
{
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) != 0)
        return ProbeFile(path, streamEntries, otherEntries, options);
    static std::mutex lock;
    static std::map<std::string, ProbedFile> probed;
    const std::string key = path + "\n" + streamEntries + "\n" + otherEntries + "\n" + options + "\n" +
                            std::to_string(st.st_size) + "." + std::to_string(st.st_mtim.tv_sec) + "." +
                            std::to_string(st.st_mtim.tv_nsec);
    {
        std::lock_guard<std::mutex> hold(lock);
        auto it = probed.find(key);
        if (it != probed.end())
            return it->second;
    }
    ProbedFile file = ProbeFile(path, streamEntries, otherEntries, options);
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
