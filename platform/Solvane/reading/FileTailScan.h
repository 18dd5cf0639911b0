#pragma once

// Where the data of a file ends, read from its last bytes without FFmpeg's
// demuxers: its Matroska reader, entered by bytes, goes back to the last
// place it knew and reads on from there, and they walk a tail of zeros a
// few bytes at a time.
//
// Every scan here reads a bounded number of bytes (at most its window, or
// the zeros at the file's end) and looks at each byte a bounded number of
// times, so a crafted file costs no more time than a real one of its size.

#include "SolvaneFF.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Solvane {

// Whether a stream's packets may be all zeros (sound or pictures stored
// uncompressed: silence, black): zeros in its place are no proof that
// nothing was written there. A compressed packet always holds a header.
bool ZerosMayBeData(const AVStream* st);
// Whether pictures of the file may be all zeros: black uncompressed
// pictures hold zeros from one block header to the next, and where they
// end is not found by looking for zeros.
bool VideoZerosMayBeData(const AVFormatContext* ctx);

// Where the file's data ends: just past its last byte that is not zero,
// when at least its whole last block is zeros (a download or copy that took
// its room at full size and stopped filling it), else `size`. Zeros inside
// the data never count: only zeros that run unbroken to the end of the
// file. Reads the zeros of that tail, except where the file system keeps a
// hole at the end of the file at `path` (a file made longer without
// writing), which it skips; a file that ends in data costs one block. Moves
// the read position.
int64_t DataEndOffset(AVIOContext* pb, int64_t size, const std::string& path);

// Matroska: the times (the streams' shared time base) of the latest blocks
// in the last clusters that start in [end - window, end), read from the
// last cluster back until `tracks` tracks have one or the stretch ends.
struct MatroskaEnds
{
    int64_t latest = kNoTime;           // of every cluster and block read
    std::map<uint64_t, int64_t> tracks; // by track number
    // How many bytes past `end` the last cluster, or a block in it, states
    // that it runs: the data stops inside it when any.
    int64_t overrun = 0;
    // The frames laced into the block of the latest time: sound a block
    // holds several frames of lasts as long as all of them.
    int latestFrames = 1;
    // The laced block that starts latest and its frames: it can end after
    // a later block of another track (eight frames of sound in one block
    // outlast the pictures beside them).
    int64_t lacedLatest = kNoTime;
    int lacedFrames = 1;
};
MatroskaEnds MatroskaBlockEnds(AVIOContext* pb, int64_t end, int64_t window, size_t tracks);

// Matroska: the tracks its header lists, in their order (the order of
// FFmpeg's streams of each kind); empty when they can't be read from the
// first MiB of the file.
struct MatroskaTrack
{
    uint64_t number = 0;
    int type = 0; // 1 pictures, 2 sound
};
std::vector<MatroskaTrack> MatroskaTracks(AVIOContext* pb);

// Matroska: the byte where its segment states that it ends; -1 where its
// size is not stated (a live writer's) or its header can't be read.
int64_t MatroskaSegmentEnd(AVIOContext* pb);

// The latest block time of the last cluster that starts in
// [end - window, end) (kNoTime when none does), with how many bytes that
// cluster or a block in it states past `end`.
MatroskaEnds MatroskaDataEnd(AVIOContext* pb, int64_t end, int64_t window);

// Where a file's times step back: the latest time before the step and the
// time stepped back to, in the file's own time base, and whether it was a
// picture's (else sound's, or a Matroska cluster's).
struct TimesBack
{
    bool found = false;
    bool video = true;
    int64_t from = 0;
    int64_t to = 0;
};

// Matroska: the first cluster in [0, end) whose time lies more than `back`
// before an earlier cluster's, stepping from one element of the segment to
// the next by their sizes: a few bytes read for each (a cluster of no
// stated size ends the walk).
TimesBack MatroskaClustersBack(AVIOContext* pb, int64_t end, int64_t back);

// FLV: the time (ms) of its first sound or picture tag, when it is decoded;
// kNoTime where none is found among its first tags.
int64_t FlvFirstTagMs(AVIOContext* pb);

// FLV: the first sound or picture tag in [0, end) stamped more than
// `backMs` before an earlier tag of its kind, walking the tags by the sizes
// their headers state: eleven bytes read for each.
TimesBack FlvTimesBack(AVIOContext* pb, int64_t end, int64_t backMs);

// FLV: the latest time (ms) of the sound or picture tags that lie whole in
// [end - window, end), where each is shown (a picture's tag is stamped with
// when it is decoded, and states how much later it is shown); kNoTime when
// none does. `*overrun` is set to how
// many bytes the tag after the last whole one there (one the data stops
// inside) still lacks; 0 when the data ends with a whole tag.
int64_t FlvDataEndMs(AVIOContext* pb, int64_t end, int64_t window, int64_t* overrun);

// AVI: where the file's RIFF parts state that it ends: the end of its last
// part (a file larger than 1 GiB goes on in "AVIX" parts after the first),
// past `size` when the file holds less than they state. -1 when the bytes
// are no AVI or a part states no size (a writer that streams leaves 0 or
// all ones there). Bytes after the last part (zeros a copy added) count
// for nothing.
int64_t AviStatedEnd(AVIOContext* pb, int64_t size);

// AVI: the share (0 to 1) of the file's movie data, from the start of its
// "movi" list to where its RIFF parts state that it ends, that lies before
// `end`; a negative number when its header can't be read.
double AviDataShare(AVIOContext* pb, int64_t end, int64_t size);

// AVI of OpenDML (a file larger than 1 GiB, in several RIFF parts): what
// the super index of each of its streams states, in the order of the
// streams, counted in units of scale / rate seconds: how long the stream
// lasts in all of its parts, and in the parts before the first whose index
// is not in the file's first `size` bytes. Empty when the header list
// can't be read; a stream without a super index has `indexed` false.
struct AviPartSpan
{
    uint32_t scale = 0;
    uint32_t rate = 0;
    bool indexed = false;
    uint64_t stated = 0;
    uint64_t held = 0;
    bool partMissing = false;
};
std::vector<AviPartSpan> AviPartSpans(AVIOContext* pb, int64_t size);

// AVI: whether the index FFmpeg read of the file lies whole in it: the
// "idx1" chunk of its first RIFF part, or, in a file of OpenDML parts, the
// index of every part its super indexes list. Where the file holds none
// (a file cut before its index was written), FFmpeg builds one from the
// data that is left, which tells nothing of what the file was. Moves the
// read position.
bool AviIndexHeld(AVIOContext* pb, int64_t size);

// AVI: what the stream header of each of its streams states, in the order
// of the streams (FFmpeg's). Times count in units of scale / rate seconds;
// all 0 for a stream list without a stream header. Empty when the header
// list can't be read.
struct AviStreamHeader
{
    uint32_t scale = 0;
    uint32_t rate = 0;
    uint32_t start = 0;  // where the stream starts
    uint32_t length = 0; // how long it lasts
    // Sound: the bytes of one unit of scale / rate where the stream is
    // counted by its bytes (PCM); 0 where each chunk is a unit.
    uint32_t sampleSize = 0;
};
std::vector<AviStreamHeader> AviStreamHeaders(AVIOContext* pb);

// MP4 and MOV: what each track's media header and edit list state, in the
// order of the tracks (FFmpeg's order of the streams). An edit's media time
// counts in the track's own time scale, -1 for an empty edit. Empty when the
// movie header can't be read (or lies past a bound no movie header reaches).
struct Mp4TrackEdits
{
    uint32_t timescale = 0;
    uint64_t mediaDuration = 0;  // in the track's time scale; 0 unknown
    std::vector<int64_t> starts; // each edit's media time
    // When its samples are shown is stated apart from when they are decoded:
    // a composition offset table, or fragments (each carries its own).
    bool showingTimesStated = false;
};
std::vector<Mp4TrackEdits> Mp4Edits(AVIOContext* pb);

// Transport stream (188-byte packets, or 192 with a time code before each):
// the time (90 kHz, as stamped: 33 bits) of the stream with packet id `pid`
// at byte `at`, the middle of the decoding times of its first few packets
// from there, so that one stray time says nothing; -1 where none is found.
// Reads the bytes alone: what the demuxer knows of the file stays as it is.
int64_t TsTimeAtByte(AVIOContext* pb, int pid, int64_t at);

} // namespace Solvane
