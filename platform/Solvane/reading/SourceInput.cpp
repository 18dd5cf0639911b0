#include "SourceInput.h"

#include "CBaseException.h"
#include "CFFDemuxer.h"
#include "ContainerRules.h"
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

namespace {

// The start of a stream that states none: a seek by time to it goes by the
// file's first packet.
const int64_t kNoStart = INT64_MIN + 1;

bool SeeksFromItsCues(const AVFormatContext* ctx)
{
    return Moorland::ContainerRules::SeeksFromItsCues(DemuxerName(ctx));
}

// The stream read whose start lies first in the file, and its start:
// `index` and its start unless another starts strictly before it. Muxers
// may write one stream well ahead of another (sound before the pictures it
// goes with, FLV's first picture before its first sound): a seek by the
// stream that starts first by time would land past that.
int FirstInFile(const AVFormatContext* ctx, int index, const std::vector<bool>& used, int64_t* ts)
{
    // Where a seek to a stream's start lands, as far as the demuxer's index
    // knows it (reading the file's start fills it for the streams there).
    auto landing = [](const AVStream* s, int64_t start) -> int64_t {
        if (avformat_index_get_entries_count(s) <= 0)
            return -1;
        const AVIndexEntry* entry =
            avformat_index_get_entry_from_timestamp(const_cast<AVStream*>(s), start, AVSEEK_FLAG_BACKWARD);
        if (!entry)
            entry = avformat_index_get_entry(const_cast<AVStream*>(s), 0);
        return entry ? entry->pos : -1;
    };
    int64_t first = landing(ctx->streams[index], *ts);
    if (first < 0)
        return index;
    int best = index;
    for (unsigned i = 0; i < ctx->nb_streams && i < used.size(); ++i) {
        const AVStream* s = ctx->streams[i];
        if (!used[i] || static_cast<int>(i) == index || s->start_time == AV_NOPTS_VALUE)
            continue;
        const int64_t pos = landing(s, s->start_time);
        if (pos >= 0 && pos < first) {
            first = pos;
            best = static_cast<int>(i);
            *ts = s->start_time;
        }
    }
    return best;
}

// Whether a seek of stream `index` to `ts` lands at the first cue when a
// stream read starts well before it (more than a sound frame or two).
bool SoundAheadOfFirstCue(AVFormatContext* ctx, int index, int64_t ts, const std::vector<bool>& used)
{
    AVStream* cued = ctx->streams[index];
    for (unsigned i = 0; avformat_index_get_entries_count(cued) <= 0 && i < ctx->nb_streams; ++i) {
        if (avformat_index_get_entries_count(ctx->streams[i]) > 0) {
            ts = av_rescale_q(ts, cued->time_base, ctx->streams[i]->time_base);
            cued = ctx->streams[i];
        }
    }
    const AVIndexEntry* first = avformat_index_get_entry(cued, 0);
    if (!first || ts > first->timestamp)
        return false;
    const int64_t cueUs = av_rescale_q(first->timestamp, cued->time_base, AV_TIME_BASE_Q);
    const int64_t aheadUs = 50000;
    for (unsigned i = 0; i < ctx->nb_streams && i < used.size(); ++i) {
        const AVStream* s = ctx->streams[i];
        if (used[i] && s->start_time != AV_NOPTS_VALUE &&
            av_rescale_q(s->start_time, s->time_base, AV_TIME_BASE_Q) < cueUs - aheadUs)
            return true;
    }
    return false;
}

// Seeks stream `index` to its key frame at or before `ts`: by the
// demuxer's index, else by its search.
int SeekByTime(AVFormatContext* ctx, int index, int64_t ts)
{
    int err = av_seek_frame(ctx, index, ts, AVSEEK_FLAG_BACKWARD);
    if (err < 0)
        err = avformat_seek_file(ctx, index, INT64_MIN, ts, ts, 0);
    // A stream the file's index leaves out (GStreamer's Matroska indexes
    // only the pictures, which a sound-only job does not read) is found by
    // a stream the index has: what is read from there starts at or before
    // the time.
    for (unsigned i = 0; err < 0 && ts != kNoStart && i < ctx->nb_streams; ++i) {
        if (static_cast<int>(i) != index && avformat_index_get_entries_count(ctx->streams[i]) > 0)
            err = av_seek_frame(ctx, static_cast<int>(i),
                                av_rescale_q(ts, ctx->streams[index]->time_base, ctx->streams[i]->time_base),
                                AVSEEK_FLAG_BACKWARD);
    }
    return err;
}

// Matroska's cues name the pictures' key frames (mkvmerge, GStreamer): a
// seek goes no earlier than the first of them and skips the other streams'
// blocks before it in the cluster it lands in. Sound stored ahead of late
// pictures would be lost: a seek to before the first cue of such a file
// reads it again from its start.
FileStartLanding Landed(AVFormatContext* ctx, int index, int64_t ts, const std::vector<bool>& used)
{
    FileStartLanding landing;
    landing.readAgain = SeeksFromItsCues(ctx) && SoundAheadOfFirstCue(ctx, index, ts, used);
    return landing;
}

} // namespace

FileStartLanding SeekToFileStart(AVFormatContext* ctx, const FileStartReading& reading)
{
    FileStartLanding again;
    again.readAgain = true;
    // Matroska takes neither seek to its very start: a byte seek resyncs at
    // the next cluster it finds past the header, and a seek by time goes no
    // earlier than the first key picture its cues know.
    if (reading.everyPacket && SeeksFromItsCues(ctx))
        return again;
    const AVStream* st = ctx->streams[reading.lead];
    int64_t ts = st->start_time != AV_NOPTS_VALUE ? st->start_time : kNoStart;
    const int index = FirstInFile(ctx, reading.lead, reading.used, &ts);
    // An AVI seek puts every stream where the one sought lands by time:
    // sought at a late stream's own start, the others would be read from
    // there too. From the file's start, all of them are.
    if (Moorland::ContainerRules::SeeksEveryStreamTogether(DemuxerName(ctx)))
        ts = av_rescale_q(ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0, AV_TIME_BASE_Q,
                          ctx->streams[index]->time_base);
    const bool byteSeek = !(ctx->iformat->flags & AVFMT_NO_BYTE_SEEK);
    int err = -1;
    // Stream-like files without a header or an index (transport and program
    // streams) find times by searching and may land late: their start is
    // reached by its bytes. Files with a header must not be read from byte 0
    // as if it were data (AVI and ASF would resync somewhere inside).
    if (byteSeek && (ctx->iformat->flags & AVFMT_TS_DISCONT))
        err = av_seek_frame(ctx, -1, 0, AVSEEK_FLAG_BYTE);
    if (err < 0)
        err = SeekByTime(ctx, index, ts);
    // Streams without times (a raw stream) have nothing to seek by.
    if (err < 0 && byteSeek)
        err = av_seek_frame(ctx, -1, 0, AVSEEK_FLAG_BYTE);
    if (err < 0) {
        // A reader of every packet is sure of the start only from a file
        // opened again; a player is told the file can't seek.
        if (reading.everyPacket)
            return again;
        FileStartLanding failed;
        failed.err = err;
        return failed;
    }
    return Landed(ctx, index, ts, reading.used);
}

FileStartLanding SeekAtOrBefore(AVFormatContext* ctx, int index, int64_t ts, const std::vector<bool>& used)
{
    const int err = SeekByTime(ctx, index, ts);
    if (err < 0) {
        FileStartLanding failed;
        failed.err = err;
        return failed;
    }
    return Landed(ctx, index, ts, used);
}

} // namespace Solvane
