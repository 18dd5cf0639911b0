#include "SourceInput.h"

#include "CBaseException.h"
#include "CFFDemuxer.h"
#include "FFErrors.h"
#include "Failure.h"

#include <climits>
#include <cstring>
#include <new>

namespace Solvane {

namespace {

// A clip's source that does not open: the system's reason for the file (gone,
// not allowed, a folder), else FFmpeg's word on its data.
[[noreturn]] void RaiseOpenFailure(const std::string& path, int err)
{
    if (FF::RefusedBySystem(err))
        QB_FAIL_AV(QB_ERR_FILE_IO, MediaStep::OpenSource, err, path);
    QB_FAIL(QB_ERR_FILE_IO, FailureKind::SourceUnreadable, {"file", path}, {"error", AVErrorText(err)});
}

} // namespace

FF::InputFormatPtr OpenSourceInput(const std::string& path, AVIOContext* io)
{
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx)
        throw std::bad_alloc();
    if (io) {
        ctx->pb = io;
        ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // A failed opening frees the context.
    const int err = avformat_open_input(&ctx, path.c_str(), nullptr, nullptr);
    if (err < 0)
        RaiseOpenFailure(path, err);
    AskEveryPictureATime(ctx);
    return FF::InputFormatPtr(ctx);
}

bool SeekToFileStart(AVFormatContext* ctx)
{
    // Matroska takes neither seek to its start: a byte seek resyncs at the
    // next cluster it finds past the header, and a seek by time goes no
    // earlier than the first key picture its cues know and skips the sound
    // stored before it (sound ahead of late pictures). It is read again from
    // its start instead.
    if (std::strncmp(ctx->iformat->name, "matroska", 8) == 0)
        return false;
    // A byte seek is the one a transport stream takes exactly. A file with
    // a header must not be read from byte 0 as if it were data: AVI resyncs
    // somewhere inside and counts its times from wherever that is.
    const bool byteSeek = !(ctx->iformat->flags & AVFMT_NO_BYTE_SEEK);
    if (byteSeek && (ctx->iformat->flags & AVFMT_TS_DISCONT) && av_seek_frame(ctx, -1, 0, AVSEEK_FLAG_BYTE) >= 0)
        return true;
    // Else by the stream that starts first: a demuxer puts the others where
    // that one lands, so sound that starts before late pictures is read
    // from its own start, not from the first picture.
    int first = -1;
    int64_t firstAt = INT64_MAX;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        if (st->start_time == AV_NOPTS_VALUE)
            continue;
        const int64_t at = av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q);
        if (at < firstAt) {
            firstAt = at;
            first = static_cast<int>(i);
        }
    }
    if (first >= 0 && av_seek_frame(ctx, first, ctx->streams[first]->start_time, AVSEEK_FLAG_BACKWARD) >= 0)
        return true;
    // Streams without times (a raw stream) have nothing to seek by.
    if (byteSeek && av_seek_frame(ctx, -1, 0, AVSEEK_FLAG_BYTE) >= 0)
        return true;
    av_seek_frame(ctx, -1, 0, AVSEEK_FLAG_BACKWARD);
    return true;
}

} // namespace Solvane
