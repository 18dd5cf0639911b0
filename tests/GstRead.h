#pragma once

// GStreamer's reading of a file, in the test's own process: the second
// decoder every output is decoded with besides FFmpeg. Every stream the file
// gives goes somewhere: the first stream of each kind a branch asks for
// through the branch's elements to a sink that keeps its buffers, every other
// stream to a sink that drops them. So a reading ends, at the file's end or
// with GStreamer's error, whatever streams the file holds; a pipeline that
// left a stream unlinked could wait for it for ever. The reading waits for
// that end however long it takes: the bus's end-of-stream or error message
// decides, not a time.

#include <string>
#include <vector>

namespace MediaTest {

// What becomes of the first stream of one kind.
struct GstBranch
{
    // The stream's kind as its caps name it: "video", "audio", "text" ...
    std::string kind;
    // The elements the stream goes through before its buffers are kept, as
    // gst-launch-1.0 writes them ("videoconvert ! video/x-raw,format=I420"):
    // after decodebin, what converts the decoded stream; after a demuxer,
    // its parser and decoder too.
    std::string elements;
    // Whether the buffers' bytes are kept, or only their times and sizes.
    bool keepData = true;
};

// What reached a branch's end.
struct GstStream
{
    bool found = false; // the file gave a stream of the branch's kind
    // Each buffer's time on the stream's clock (s), as a player's position
    // shows it (its segment's start taken off, its time added); -1 for a
    // buffer without one.
    std::vector<double> times;
    std::vector<size_t> bytes; // each buffer's size
    std::string data;          // the buffers one after the other
};

struct GstRequest
{
    std::string path;
    std::vector<GstBranch> branches;
    // The element that splits the file ("qtdemux", "matroskademux" ...), its
    // streams handed to the branches undecoded; empty: decodebin decodes
    // them, choosing their decoders.
    std::string demuxer;
    // Factories decodebin must not choose ("avdec_h264": FFmpeg's decoder,
    // for another one to be tried), and those it chooses first where they
    // fit, for this reading (as GST_PLUGIN_FEATURE_RANK ranks them NONE
    // and MAX for a gst-launch-1.0 run).
    std::vector<std::string> avoid;
    std::vector<std::string> prefer;
};

struct GstReading
{
    bool ok = false;                  // the file was read to its end
    std::string error;                // GStreamer's words when it was not
    std::vector<GstStream> streams;   // one a branch, in the request's order
    std::vector<std::string> plugged; // the factories of every element decodebin chose
};

GstReading GstRead(const GstRequest& request);

// Whether GStreamer reads `path` to its end as a player does, decoding its
// pictures and its sound; GStreamer's words in `why` when it does not.
inline bool GstPlays(const std::string& path, std::string* why = nullptr)
{
    GstRequest request;
    request.path = path;
    request.branches = {{"video", "", false}, {"audio", "", false}};
    const GstReading read = GstRead(request);
    if (why)
        *why = read.error;
    return read.ok;
}

// Where the pictures of a stream read as 8x8 GRAY8 buffers turn bright:
// the time (s) of each buffer whose mean level is above `level` after one
// that was not. Buffers without a time mark nothing.
inline std::vector<double> BrightStarts(const GstStream& pictures, long level)
{
    std::vector<double> starts;
    bool bright = false;
    for (size_t i = 0; i < pictures.times.size() && (i + 1) * 64 <= pictures.data.size(); ++i) {
        if (pictures.times[i] < 0)
            continue;
        long sum = 0;
        for (size_t k = 0; k < 64; ++k)
            sum += static_cast<unsigned char>(pictures.data[i * 64 + k]);
        const bool now = sum / 64 > level;
        if (now && !bright)
            starts.push_back(pictures.times[i]);
        bright = now;
    }
    return starts;
}

} // namespace MediaTest
