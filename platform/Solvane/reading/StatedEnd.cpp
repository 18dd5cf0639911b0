#include "StatedEnd.h"

#include "CFFDemuxer.h"

namespace Solvane {

namespace {

StatedEnd At(int64_t at, bool filesLength = false)
{
    StatedEnd end;
    end.at = at;
    end.filesLength = filesLength;
    return end;
}

} // namespace

StatedEnd StreamStatedEnd(const AVFormatContext* ctx, const AVStream* st, EndAsked asked,
                          const std::function<int64_t()>& measured)
{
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

} // namespace Solvane
