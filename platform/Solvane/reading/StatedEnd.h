#pragma once

// Where a stream ends as its file states it: the one rule of the readers
// that measure a stream against its file (the demuxer's check of the end
// of the data, the lossless copy's end of a clip's pictures).

#include "SolvaneFF.h"

#include <cstdint>
#include <functional>

namespace Solvane {

// What a reader asks of where a stream ends.
enum class EndAsked {
    // The end the container promises for it (PromisedDuration): where its
    // header says its data ends, against which a packet's time is judged.
    HeaderPromises,
    // The end a read to the end of the data must reach: the later of the
    // header's promise and where the stream's last packets ended when the
    // file was opened. Data that stops short of either was cut.
    ReadMustReach,
    // Where the pictures of a clip that runs to its source's end stop: the
    // stream's own length first, as the library measures the clip by it;
    // else Matroska's length tag, where the pictures end on the file's
    // clock before sound that outlasts them; else where the last packets
    // ended; else the file's length, which sound may outlast them by.
    ClipEnds,
    // The length the library gives the stream at import: the container's
    // promise where it makes one; else FFmpeg's figure, which yields to
    // where the last packets ended when FFmpeg only guessed it (from the
    // times it met, one stray time too, or from the bit rate); else where
    // the last packets ended; else the end of the stream's movie, with
    // `filesLength` set.
    LibraryLength,
    // The length the library gives a stream whose every packet was read
    // when its file was opened: where that reading found its last packet
    // to end (`measured`), whatever a header promises; else LibraryLength.
    LibraryLengthRead,
};

// The span of the movie a stream belongs to (a program of a transport
// stream, else the whole file), on AV_TIME_BASE: where the library's
// length of a stream that states none and whose last packets were not
// found ends.
struct MovieSpan
{
    int64_t origin = AV_NOPTS_VALUE;
    int64_t end = AV_NOPTS_VALUE;
};

struct StatedEnd
{
    // The stream's time base, on the file's clock; AV_NOPTS_VALUE where the
    // file states nothing.
    int64_t at = AV_NOPTS_VALUE;
    // `at` is the file's (or its movie's) length, not the stream's own.
    bool filesLength = false;
};

// Where stream `st` of `ctx` ends, as `asked`. `measured` gives where its
// last packets ended when the file was opened (AV_NOPTS_VALUE unknown);
// it is called only where the answer needs it, since measuring may read
// the file's end, and may be empty for HeaderPromises. `movie` is asked
// only for LibraryLength and LibraryLengthRead.
StatedEnd StreamStatedEnd(const AVFormatContext* ctx, const AVStream* st, EndAsked asked,
                          const std::function<int64_t()>& measured, const MovieSpan& movie = MovieSpan());

// How long the library says stream `st` lasts at import, in seconds: from
// its own first time to where LibraryLength (LibraryLengthRead where every
// packet was `read` at the open) ends it; one that ends only with its movie
// lasts from its start, or the movie's where that is later. 0 where nothing
// tells.
double StreamLengthSeconds(const AVFormatContext* ctx, const AVStream* st, bool read,
                           const std::function<int64_t()>& measured, const MovieSpan& movie);

} // namespace Solvane
