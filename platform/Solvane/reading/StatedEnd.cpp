#include "StatedEnd.h"

#include "CFFDemuxer.h"

#include <algorithm>

namespace Solvane {

namespace {

StatedEnd At(int64_t at, bool filesLength = false)
{
    StatedEnd end;
    end.at = at;
    end.filesLength = filesLength;
    return end;
}

StatedEnd LibraryLength(const AVFormatContext* ctx, const AVStream* st, int64_t last, const MovieSpan& movie)
{
    const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    if (last != AV_NOPTS_VALUE && last <= start)
        last = AV_NOPTS_VALUE;
    // ASF gives each stream the file's one play length: where the stream
    // ends on the file's clock.
    int64_t duration = st->duration;
    if (duration != AV_NOPTS_VALUE && duration > start && StatedLengthIsEnd(ctx, st))
        duration -= start;
    const int64_t promised = PromisedDuration(ctx, st);
    if (promised != AV_NOPTS_VALUE) {
        // ASF's play length and the ffmpeg program's Matroska length tag
        // are where the stream ends on the file's clock.
        return At(StatedLengthIsEnd(ctx, st) && promised > start ? promised : SafeAdd(start, promised));
    }
    const bool stated = duration != AV_NOPTS_VALUE && duration > 0;
    // What FFmpeg measured from the times it met ends with the latest of
    // them, one stray time too: the last packets tell the end then.
    if (ctx->duration_estimation_method == AVFMT_DURATION_FROM_PTS && last != AV_NOPTS_VALUE && stated)
        return At(std::min(SafeAdd(start, duration), last));
    // A guess from the bit rate yields to the end the last packets tell.
    if (ctx->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE && last != AV_NOPTS_VALUE)
        return At(last);
    // A guessed length still beats none, unless the data runs longer.
    if (stated)
        return At(last != AV_NOPTS_VALUE ? std::max(SafeAdd(start, duration), last) : SafeAdd(start, duration));
    // Stated for no stream but the whole file: the stream ends where its own
    // last packets do (a muxer that keeps no track lengths writes sound on
    // after the last picture, or stops it early).
    if (last != AV_NOPTS_VALUE || movie.end == AV_NOPTS_VALUE || movie.end <= movie.origin)
        return At(last);
    // Unknown on its own: the stream lasts to its movie's end.
    return At(av_rescale_q(movie.end, AV_TIME_BASE_Q, st->time_base), true);
}

} // namespace

StatedEnd StreamStatedEnd(const AVFormatContext* ctx, const AVStream* st, EndAsked asked,
                          const std::function<int64_t()>& measured, const MovieSpan& movie)
{
    if (asked == EndAsked::LibraryLength || asked == EndAsked::LibraryLengthRead) {
        const int64_t last = measured();
        if (asked == EndAsked::LibraryLengthRead && last != AV_NOPTS_VALUE)
            return At(last);
        return LibraryLength(ctx, st, last, movie);
    }
    const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    if (asked != EndAsked::ClipEnds) {
        // ASF's play length and the ffmpeg program's Matroska length tag
        // are where the stream ends, not how long it lasts.
        const int64_t promised = PromisedDuration(ctx, st);
        int64_t at = AV_NOPTS_VALUE;
        if (promised != AV_NOPTS_VALUE)
            at = StatedLengthIsEnd(ctx, st) ? promised : SafeAdd(start, promised);
        if (asked == EndAsked::HeaderPromises)
            return At(at);
        const int64_t last = measured();
        if (last != AV_NOPTS_VALUE && (at == AV_NOPTS_VALUE || last > at))
            at = last;
        return At(at);
    }
    // The clip's end: its stream's own length, as FFmpeg gives it, before
    // anything the container promises.
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        return At(start + st->duration);
    // A length tag is where the stream ends as the ffmpeg program writes
    // it, and how long it lasts as mkvmerge does: from a late start, the
    // latter ends that much later.
    const int64_t tagged = PromisedDuration(ctx, st);
    if (tagged != AV_NOPTS_VALUE)
        return At(StatedLengthIsEnd(ctx, st) ? tagged : SafeAdd(start, tagged));
    const int64_t last = measured();
    if (last != AV_NOPTS_VALUE)
        return At(last);
    if (ctx->duration <= 0 || ctx->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        return StatedEnd();
    const int64_t origin = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    return At(av_rescale_q(ctx->duration / 1000, AVRational{1, 1000}, st->time_base) +
                  av_rescale_q(origin, AV_TIME_BASE_Q, st->time_base),
              true);
}

double StreamLengthSeconds(const AVFormatContext* ctx, const AVStream* st, bool read,
                           const std::function<int64_t()>& measured, const MovieSpan& movie)
{
    const StatedEnd end =
        StreamStatedEnd(ctx, st, read ? EndAsked::LibraryLengthRead : EndAsked::LibraryLength, measured, movie);
    if (end.at == AV_NOPTS_VALUE)
        return 0.0;
    const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    if (!end.filesLength)
        return (end.at - start) * av_q2d(st->time_base);
    double late = 0.0;
    if (st->start_time != AV_NOPTS_VALUE)
        late = st->start_time * av_q2d(st->time_base) - static_cast<double>(movie.origin) / AV_TIME_BASE;
    const double whole = static_cast<double>(movie.end - movie.origin) / AV_TIME_BASE;
    const double seconds = whole - (late > 0 ? late : 0.0);
    return seconds > 0 ? seconds : whole;
}

} // namespace Solvane
