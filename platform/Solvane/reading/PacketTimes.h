#pragma once

// The times of every packet of a file, read once when the file is opened:
// damage anywhere in them (a stretch of times far off between two places a
// look at some places would see, times that step back, two recordings
// joined end to end) is found before anything reads the file for a job.
//
// MP4, MOV and AVI hold every packet's time in their index, which FFmpeg
// read at the open: it is gone through without reading a packet. Transport
// and program streams, Matroska and FLV are read from end to end, their
// packets' data unlooked at. Other formats (MP3, WAV, raw streams) count
// their times themselves: nothing is read.

#include "SolvaneFF.h"

#include <optional>
#include <string>
#include <vector>

namespace Solvane {

// A stream whose packets have times to read: pictures or sound, not a
// cover picture stored as a stream.
bool IsPictureOrSound(const AVStream* st);

// The times of one stream of pictures or sound, in ms on one clock, in the
// order its packets are stored.
struct StreamTimes
{
    bool video = false;
    std::vector<int64_t> ms;
    // MPEG-1 and MPEG-2 pictures stamped in the order they are stored, not
    // in the order they are shown (GStreamer's mpeg2enc through mpegtsmux or
    // mpegpsmux): most B-pictures are stamped after the picture stored
    // before them that their own header says they are shown before.
    bool stampedAsStored = false;
    // The stream as its container knows it (AVStream::id), and how long
    // each packet lasts in ms where the container states it (0 where not).
    int id = 0;
    std::vector<int64_t> lengthsMs = {};
};

// Where a stream's times do what its data can't: step back more than a few
// pictures' reordering, or jump forward more than ten seconds over a stretch
// that no other stream fills. A single time out of line among its
// neighbours is none (a picture shown out of its place, which a copy puts
// back among them): only a step the times after it keep.
struct TimesJump
{
    size_t stream = 0;
    int64_t fromMs = 0;
    int64_t toMs = 0;
};
std::optional<TimesJump> FindTimesJump(const std::vector<StreamTimes>& streams);

// Where pictures stamped with when each is decoded, in order, step back:
// however little, it is damage a player shows, unless it is one picture's
// time alone out of line (the times on either side of it in line), which a
// copy puts back among its neighbours. Pictures whose times step back at
// every reordering (stamped only with when they are shown) are not judged.
std::optional<TimesJump> FindStepBackInOrder(const std::vector<StreamTimes>& streams);

// Times of a clock that runs over after `wrapBits` bits (a transport
// stream's 33), in ms on the stream's clock, each counted on from the one before
// by the shorter way round; 0 bits: as they are.
std::vector<int64_t> UnwrappedMs(const std::vector<int64_t>& ticks, AVRational tb, int wrapBits);

// Throws a FailureKind::SourceTimesDamaged failure naming `path`, the
// stream and the times where its times jump, step back or stray, when the
// packets of the file `probed` was opened on show such damage. What the
// file holds is read once in a process while it stays the same (its size
// and when it was last written): files still being written are read again.
// A stop asked of `probed` (its interrupt callback) stops the reading too.
void RefuseDamagedPacketTimes(const AVFormatContext* probed, const std::string& path);

// Whether the file's MPEG-1 or MPEG-2 pictures are stamped in the order they
// are stored, not shown (StreamTimes::stampedAsStored): the readers then
// time them again from their headers (CStoredOrderTimes). Read once as
// RefuseDamagedPacketTimes reads the file.
bool PicturesStampedAsStored(const AVFormatContext* probed, const std::string& path);

// The places where the clock of the file restarts, flagged by its packets,
// that the reading of every packet followed into one clock (CTimeRestarts):
// empty where it restarts nowhere. Read once as RefuseDamagedPacketTimes
// reads the file; every reader of the file moves its times as they say.
std::vector<int64_t> FollowedRestarts(const AVFormatContext* probed, const std::string& path);

// How long a stream of pictures or sound lasts as the reading of every
// packet of its file found it: from its earliest time to the end of its
// latest, each a time that lies among its neighbours (one stray time
// stretches no stream), on the clock its times were read on.
struct ReadSpan
{
    int id = 0; // AVStream::id
    bool video = false;
    int64_t spanMs = 0;
    // Whether the file states how long the latest packet lasts (spanMs
    // then counts it in): elsewhere the reader adds a frame of its own.
    bool lastLengthStated = false;
    // The step between its times the stream takes most often (the median).
    int64_t usualStepMs = 0;
};

// The spans the reading found of the file at `path` when it read every
// packet of it to its end, or of an MP4 or MOV as its index states every
// sample's time, and the file is as it was then; empty where it read
// only part (a stop, a read error, a stretch without packets), where it
// reads no packets (an AVI, formats without an index), or where it has not read
// the file.
std::vector<ReadSpan> ReadSpans(const std::string& path);

// The spans of `streams` (FindTimesJump's input): from each stream's
// earliest time among its neighbours to the end of its latest.
std::vector<ReadSpan> SpansOf(const std::vector<StreamTimes>& streams);

} // namespace Solvane
