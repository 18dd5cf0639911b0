#include "CFFDemuxer.h"
#include "FailureFigures.h"

#include "ContainerRules.h"
#include "FileTailScan.h"
#include "PacketTimes.h"
#include "ProbedBytes.h"
#include "SourceInput.h"
#include "StatedEnd.h"
#include "SolvaneFFLog.h"

extern "C" {
#include <libavutil/parseutils.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <pthread.h>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Solvane {

namespace {

// A read error the demuxer may get over (one damaged packet): it is tried
// again this many times before the rest of the file counts as unreadable.
const int kReadRetries = 32;
const int kMaxSeekTries = 4;

// Where only the times of the last packets read tell where the data ends
// (no bytes of the file show it stopped inside a packet), it ends short of
// its header when it stops more than the longest frame of its streams (a
// last packet's length) and this much (headers round) before.
const int64_t kRoundingMs = 20;
// A frame of sound whose length its stream doesn't state.
const int64_t kSoundFrameMs = 100;
// The last bytes of a whole file's data may be zeros themselves (the end of
// a frame of sound, a size): where zeros follow it, data that lacks no more
// than this may be whole.
const int64_t kZerosEndingDataBytes = 4096;
// Where even that is guessed (from the packets FFmpeg reads of the file's
// last stretch), it must stop this far and this share of the length before.
const int64_t kShortfallMs = 500;
const int kShortfallPercent = 3;
// How far back from its end a Matroska file is looked at for the start of
// its last cluster: five seconds of pictures at 100 Mbit/s.
const int64_t kMaxClusterLook = 64 << 20;
// A packet's time this far (or half the stated length, when more) past
// where its stream was stated to end, or before its start, is a stray.
const int64_t kStrayTimeMs = 10000;
// How far a stream read to its end may fall short of what its file stated
// when it was opened: the end of one picture or block of sound either way.
const int64_t kEndToleranceMs = 100;

using Moorland::ContainerRules;
using Structure = ContainerRules::FileStructure;

Structure StructureOf(const AVFormatContext* ctx)
{
    return ContainerRules::StructureOf(DemuxerName(ctx));
}

} // namespace

bool HeaderLengthIsGuess(const AVFormatContext* ctx)
{
    // A length stated before the data is what the writer planned.
    return ContainerRules::StatesLengthBeforeData(DemuxerName(ctx));
}

namespace {

// A stream may start this much after the data its file's headers count has
// ended (their lengths round) before its start is taken for damage.
const int64_t kStartPastDataMs = 1000;

// An AVI stream header whose start lies past all the data the headers count
// (a damaged field that starts the pictures of a 4 s file at 1,044 s) gives
// no late stream: it would stretch the file to that length with nothing in
// it, as the ffmpeg program's copy does. Such a file is refused.
void RefuseStartsPastTheData(AVFormatContext* ctx)
{
    if (!ctx->pb || !(ctx->pb->seekable & AVIO_SEEKABLE_NORMAL))
        return;
    const int64_t position = avio_tell(ctx->pb);
    const std::vector<AviStreamHeader> headers = AviStreamHeaders(ctx->pb);
    avio_seek(ctx->pb, position, SEEK_SET);
    if (headers.size() != ctx->nb_streams)
        return;
    auto ms = [](const AviStreamHeader& h, uint32_t ticks) {
        const double value = static_cast<double>(ticks) * h.scale * 1000.0 / h.rate;
        return static_cast<int64_t>(std::min(value, 1e15));
    };
    // The data lasts as long as its longest stream from the file's start,
    // as the headers count it (and as FFmpeg reckons it, which leaves the
    // starts out).
    int64_t dataMs = ctx->duration > 0 ? ctx->duration / 1000 : 0;
    for (const AviStreamHeader& h : headers) {
        if (h.scale > 0 && h.rate > 0)
            dataMs = std::max(dataMs, ms(h, h.length));
    }
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        const AviStreamHeader& h = headers[i];
        if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) || h.scale == 0 || h.rate == 0)
            continue;
        const int64_t startMs = ms(h, h.start);
        if (startMs - dataMs > kStartPastDataMs)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceTimesDamaged, {"file", ctx->url ? ctx->url : ""},
                    {"stream", type == AVMEDIA_TYPE_VIDEO ? "video" : "audio"}, {"stamped", SecondsFigure(startMs)},
                    {"stated", SecondsFigure(dataMs)});
    }
}

// A picture stream FFmpeg gives no length (its header counts no pictures,
// or states a RIFF size of all ones, which throws FFmpeg's reckoning) lasts
// as far as its index reaches, as in the ffmpeg program's copy of it: a
// picture a tick. Sound given the length 0 lasts as many frames as its
// header counts. (Sound stored by its bytes has no length from FFmpeg at
// all, and its index counts bytes.)
void MendZeroLength(AVStream* st)
{
    if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && st->duration == 0 && st->nb_frames > 0)
        st->duration = st->nb_frames;
    const int entries = avformat_index_get_entries_count(st);
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (st->duration != AV_NOPTS_VALUE && st->duration > 0) ||
        entries <= 0)
        return;
    const AVIndexEntry* first = avformat_index_get_entry(st, 0);
    const AVIndexEntry* last = avformat_index_get_entry(st, entries - 1);
    if (first && last && last->timestamp >= first->timestamp) {
        st->duration = SafeAdd(SafeSub(last->timestamp, first->timestamp), 1);
        if (st->nb_frames <= 0)
            st->nb_frames = st->duration;
    }
}

const char* StreamWord(const AVStream* st)
{
    return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? "video" : "audio";
}

// An MP4 track whose edit list shows nothing of its media (an edit that
// starts at or past the media's end, or only empty edits) has no sound
// reading: FFmpeg shows a handful of pictures from somewhere, or stamps the
// whole track past its end, and the ffmpeg program's copy is as short. Such
// a file is refused.
void RefuseEditsOutsideTheMedia(AVFormatContext* ctx, const std::vector<Mp4TrackEdits>& tracks)
{
    if (tracks.size() != ctx->nb_streams)
        return;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        const Mp4TrackEdits& t = tracks[i];
        if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) || t.starts.empty() || t.timescale == 0 ||
            t.mediaDuration == 0)
            continue;
        bool shown = false;
        int64_t past = -1;
        for (const int64_t at : t.starts) {
            if (at >= 0 && static_cast<uint64_t>(at) >= t.mediaDuration)
                past = std::max(past, at);
            else if (at >= 0)
                shown = true;
        }
        if (shown && past < 0)
            continue;
        const int64_t mediaMs = av_rescale(static_cast<int64_t>(t.mediaDuration), 1000, t.timescale);
        const int64_t stampedMs = past >= 0 ? av_rescale(past, 1000, t.timescale) : mediaMs;
        QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceTimesDamaged, {"file", ctx->url ? ctx->url : ""},
                {"stream", StreamWord(st)}, {"stamped", SecondsFigure(stampedMs)}, {"stated", SecondsFigure(mediaMs)},
                {"edits", "OutsideTheMedia"});
    }
}

// An AVI index lists each stream's chunks in the order they are shown, which
// is the order they are stored. One that lists them against their order (a
// damaged or reversed index) gives pictures the times of others: FFmpeg
// reads by it and loses or repeats pictures, as the ffmpeg program's copy
// does. Such a file is refused.
void RefuseIndexOutOfOrder(const AVFormatContext* ctx)
{
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
            continue;
        const int entries = avformat_index_get_entries_count(st);
        for (int k = 1; k < entries; ++k) {
            const AVIndexEntry* before = avformat_index_get_entry(st, k - 1);
            const AVIndexEntry* entry = avformat_index_get_entry(st, k);
            if (!before || !entry || entry->pos >= before->pos)
                continue;
            QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceTimesDamaged, {"file", ctx->url ? ctx->url : ""},
                    {"stream", StreamWord(st)}, {"index", "OutOfOrder"});
        }
    }
}

// Pictures of a codec that may decode them before it shows them are looked
// at this far into the stream to learn whether it does; and one of more
// bytes than this is no picture to look at.
const int kReorderLookPictures = 16;
const int kReorderLookBytes = 16 << 20;

bool MayShowOutOfOrder(const AVCodecParameters* par)
{
    const AVCodecDescriptor* codec = avcodec_descriptor_get(par->codec_id);
    if (!codec || !(codec->props & AV_CODEC_PROP_REORDER))
        return false;
    // H.264's baseline profiles have no B-pictures, and an HEVC stream
    // states how many pictures it holds back.
    if (par->codec_id == AV_CODEC_ID_H264)
        return par->profile != FF_PROFILE_H264_BASELINE && par->profile != FF_PROFILE_H264_CONSTRAINED_BASELINE;
    if (par->codec_id == AV_CODEC_ID_HEVC)
        return par->video_delay > 0;
    return true;
}

// Whether the first pictures of `st` are shown in another order than they
// are stored: they are decoded, each stamped with its place in the file.
bool FirstPicturesShowOutOfOrder(AVFormatContext* ctx, AVStream* st)
{
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return false;
    FF::CodecContextPtr decoder = FF::MakeCodecContext(codec);
    if (avcodec_parameters_to_context(decoder.get(), st->codecpar) < 0)
        return false;
    decoder->thread_count = 1;
    decoder->skip_loop_filter = AVDISCARD_ALL;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return false;
    FF::PacketPtr packet = FF::MakePacket();
    FF::FramePtr frame = FF::MakeFrame();
    int64_t last = AV_NOPTS_VALUE;
    bool outOfOrder = false;
    auto takePictures = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            if (frame->pts != AV_NOPTS_VALUE) {
                outOfOrder = outOfOrder || (last != AV_NOPTS_VALUE && frame->pts < last);
                last = frame->pts;
            }
            av_frame_unref(frame.get());
        }
    };
    const int entries = std::min(avformat_index_get_entries_count(st), kReorderLookPictures);
    for (int k = 0; k < entries && !outOfOrder; ++k) {
        const AVIndexEntry* entry = avformat_index_get_entry(st, k);
        if (!entry || entry->pos < 0 || entry->size <= 0 || entry->size > kReorderLookBytes)
            continue;
        if (av_new_packet(packet.get(), entry->size) < 0)
            break;
        const bool read = avio_seek(ctx->pb, entry->pos, SEEK_SET) >= 0 &&
                          avio_read(ctx->pb, packet->data, entry->size) == entry->size;
        packet->pts = packet->dts = k;
        if (entry->flags & AVINDEX_KEYFRAME)
            packet->flags |= AV_PKT_FLAG_KEY;
        // A picture that fails to decode says nothing of the order.
        if (read)
            avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        if (!read)
            break;
        takePictures();
    }
    avcodec_send_packet(decoder.get(), nullptr);
    takePictures();
    return outOfOrder;
}

// An MP4 track states when each of its pictures is shown only in a table of
// composition offsets: without one, each is shown when it is decoded. A
// stream of B-pictures (decoded before pictures shown earlier) muxed
// without the table shows them out of order; the ffmpeg program's copy
// keeps them so, and a cut between them loses pictures. Such a file is
// refused.
void RefusePicturesWithoutShowingTimes(AVFormatContext* ctx, const std::vector<Mp4TrackEdits>& tracks)
{
    if (tracks.size() != ctx->nb_streams)
        return;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || tracks[i].showingTimesStated ||
            (st->disposition & AV_DISPOSITION_ATTACHED_PIC) || !MayShowOutOfOrder(st->codecpar))
            continue;
        if (FirstPicturesShowOutOfOrder(ctx, st))
            QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceTimesDamaged, {"file", ctx->url ? ctx->url : ""},
                    {"stream", StreamWord(st)}, {"index", "NoShowingTimes"});
    }
}

// Each byte of an MP4's data belongs to one sample: its writer lays the
// samples of a chunk one after another from the chunk's offset. A sample
// table that places samples over one another (chunks said to hold more or
// fewer samples than were written there) gives most pictures the bytes of
// others: FFmpeg reads by it and the ffmpeg program's copy keeps the packets
// none of which decode. Such a file is refused; so is one whose pictures or
// sound are all of no bytes (a sample table that lost its sizes).
void RefuseSamplesOverOneAnother(const AVFormatContext* ctx)
{
    struct Sample
    {
        int64_t pos;
        int64_t size;
        const AVStream* st;
    };
    std::vector<Sample> samples;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        if (!IsPictureOrSound(st))
            continue;
        const int entries = avformat_index_get_entries_count(st);
        bool sized = entries == 0;
        for (int k = 0; k < entries; ++k) {
            const AVIndexEntry* entry = avformat_index_get_entry(st, k);
            if (!entry || entry->pos < 0)
                continue;
            sized = sized || entry->size > 0;
            if (entry->size > 0)
                samples.push_back({entry->pos, entry->size, st});
        }
        if (!sized)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceTimesDamaged, {"file", ctx->url ? ctx->url : ""},
                    {"stream", StreamWord(st)}, {"index", "NoSizes"});
    }
    std::sort(samples.begin(), samples.end(),
              [](const Sample& a, const Sample& b) { return a.pos < b.pos || (a.pos == b.pos && a.size < b.size); });
    for (size_t k = 1; k < samples.size(); ++k) {
        const Sample& before = samples[k - 1];
        const Sample& sample = samples[k];
        // An edit list that shows a stretch twice lists its samples twice.
        if (sample.pos == before.pos && sample.size == before.size && sample.st == before.st)
            continue;
        if (sample.pos < before.pos + before.size)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceTimesDamaged, {"file", ctx->url ? ctx->url : ""},
                    {"stream", StreamWord(sample.st)}, {"index", "Overlapping"});
    }
}

} // namespace

namespace {

// A file whose clock restarts lasts as long as its streams on the one clock
// the readers follow (the spans the reading of every packet found), not
// from its first time to the latest of any part, as FFmpeg reckons it.
void TakeLengthsOnOneClock(AVFormatContext* ctx)
{
    const std::vector<ReadSpan> spans = ReadSpans(ctx->url ? ctx->url : "");
    const int64_t origin = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    int64_t endUs = AV_NOPTS_VALUE;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        const auto span = std::find_if(spans.begin(), spans.end(), [st](const ReadSpan& s) { return s.id == st->id; });
        if (span == spans.end() || !IsPictureOrSound(st))
            continue;
        st->duration = av_rescale_q(span->spanMs, AVRational{1, 1000}, st->time_base);
        const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        const int64_t end = av_rescale_q(SafeAdd(start, st->duration), st->time_base, AV_TIME_BASE_Q);
        endUs = endUs == AV_NOPTS_VALUE ? end : std::max(endUs, end);
    }
    if (endUs != AV_NOPTS_VALUE && endUs > origin)
        ctx->duration = endUs - origin;
}

} // namespace

void AskEveryPictureATime(AVFormatContext* ctx)
{
    // A reference picture without a time is shown where the next one is
    // decoded: the reader holds it until that one is read.
    if (ContainerRules::LeavesReferencePicturesUntimed(DemuxerName(ctx)))
        ctx->flags |= AVFMT_FLAG_GENPTS;
}

void TakeHeaderStarts(AVFormatContext* ctx)
{
    if (StructureOf(ctx) == Structure::QuickTimeBoxes) {
        if (ctx->pb && (ctx->pb->seekable & AVIO_SEEKABLE_NORMAL)) {
            const int64_t position = avio_tell(ctx->pb);
            const std::vector<Mp4TrackEdits> tracks = Mp4Edits(ctx->pb);
            avio_seek(ctx->pb, position, SEEK_SET);
            RefuseEditsOutsideTheMedia(ctx, tracks);
            RefusePicturesWithoutShowingTimes(ctx, tracks);
            avio_seek(ctx->pb, position, SEEK_SET);
        }
        RefuseSamplesOverOneAnother(ctx);
    }
    RefuseDamagedPacketTimes(ctx, ctx->url ? ctx->url : "");
    if (!FollowedRestarts(ctx, ctx->url ? ctx->url : "").empty())
        TakeLengthsOnOneClock(ctx);
    if (StructureOf(ctx) != Structure::AviRiff)
        return;
    RefuseStartsPastTheData(ctx);
    RefuseIndexOutOfOrder(ctx);
    int64_t endUs = AV_NOPTS_VALUE;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        MendZeroLength(st);
        // The index holds the packets in time order, from the header's start.
        const AVIndexEntry* first = avformat_index_get_entry(st, 0);
        if (first && first->timestamp > 0 && (st->start_time == AV_NOPTS_VALUE || st->start_time == 0))
            st->start_time = first->timestamp;
        if (st->start_time != AV_NOPTS_VALUE && st->duration != AV_NOPTS_VALUE && st->duration > 0) {
            const int64_t end = av_rescale_q(SafeAdd(st->start_time, st->duration), st->time_base, AV_TIME_BASE_Q);
            endUs = endUs == AV_NOPTS_VALUE ? end : std::max(endUs, end);
        }
    }
    // The file keeps its start (as the ffmpeg program's copy does): a late
    // stream lies later on the same clock, and the file lasts to its end.
    const int64_t startUs = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    if (endUs != AV_NOPTS_VALUE && (ctx->duration == AV_NOPTS_VALUE || endUs - startUs > ctx->duration))
        ctx->duration = endUs - startUs;
}

bool TimesSurviveByteSeek(const AVFormatContext* ctx)
{
    // Their packets carry their own times: read from any byte, the times
    // are where the data really is. Elsewhere (MP3, WAV, raw streams) FFmpeg
    // counts from wherever reading began.
    return ContainerRules::PacketsCarryTheirTimes(DemuxerName(ctx));
}

int64_t PromisedDuration(const AVFormatContext* ctx, const AVStream* st)
{
    // A subtitle stream ends with its last line, wherever the film ends: a
    // length its container gives it is the film's.
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO && st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return AV_NOPTS_VALUE;
    if (HeaderLengthIsGuess(ctx))
        return AV_NOPTS_VALUE;
    // A length FFmpeg guessed from the bit rate is no promise (VBR sound
    // without a header would seem cut short), nor one it measured from the
    // times it met (MPEG streams have no header: one stray time would
    // seem a promise).
    const bool guessed = ctx->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE ||
                         ctx->duration_estimation_method == AVFMT_DURATION_FROM_PTS;
    int64_t duration = !guessed && st->duration != AV_NOPTS_VALUE && st->duration > 0 ? st->duration : AV_NOPTS_VALUE;
    // An AVI header's picture count holds even when the rest of the file,
    // and with it the length FFmpeg finds, is missing. (Other containers
    // count samples an edit list may leave out.)
    const AVRational rate = StreamFrameRate(st);
    if (ContainerRules::HeaderPictureCountHolds(DemuxerName(ctx)) && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
        st->nb_frames > 0 && rate.num > 0) {
        const int64_t counted = av_rescale_q(st->nb_frames, av_inv_q(rate), st->time_base);
        if (duration == AV_NOPTS_VALUE || counted > duration)
            duration = counted;
    }
    if (duration != AV_NOPTS_VALUE)
        return duration;
    // Matroska keeps a stream's length as a tag.
    const AVDictionaryEntry* tag = av_dict_get(st->metadata, "DURATION", nullptr, 0);
    int64_t us = 0;
    if (tag && av_parse_time(&us, tag->value, 1) >= 0 && us > 0)
        return av_rescale_q(us, AV_TIME_BASE_Q, st->time_base);
    return AV_NOPTS_VALUE;
}

bool StatedLengthIsEnd(const AVFormatContext* ctx, const AVStream* st)
{
    // ASF states one play length for the whole file, which FFmpeg gives
    // each stream: where every stream ends on the file's clock.
    const std::string demuxer = DemuxerName(ctx);
    if (ContainerRules::StatesOneLengthForEveryStream(demuxer))
        return true;
    if (st->duration != AV_NOPTS_VALUE || !ContainerRules::KeepsStreamLengthAsTag(demuxer) ||
        !av_dict_get(st->metadata, "DURATION", nullptr, 0))
        return false;
    // The ffmpeg program copies a source's statistics tags along but writes
    // its own length tag: the tags are mkvmerge's only in a file it wrote.
    const AVDictionaryEntry* statistics = av_dict_get(st->metadata, "_STATISTICS_TAGS", nullptr, 0);
    const AVDictionaryEntry* writer = av_dict_get(ctx->metadata, "encoder", nullptr, 0);
    const bool ownLength = statistics && statistics->value && std::strstr(statistics->value, "DURATION") &&
                           !(writer && writer->value && std::strncmp(writer->value, "Lavf", 4) == 0);
    return !ownLength;
}

namespace {

// Where a stream's promised length ends (StreamStatedEnd), in ms from the
// stream's start, for a stream with a promised length.
int64_t PromisedEndMs(const AVFormatContext* ctx, const AVStream* st, int64_t start)
{
    return ToMs(StreamStatedEnd(ctx, st, EndAsked::HeaderPromises, nullptr).at, st->time_base, start);
}

bool IsShortfall(int64_t promisedMs, int64_t reachedMs)
{
    const int64_t shortMs = promisedMs - reachedMs;
    return shortMs > kShortfallMs && shortMs * 100 > promisedMs * kShortfallPercent;
}

// How long one frame of the file's longest-framed picture or sound stream
// lasts: where a whole file's last packet may start before its stated end.
// Pictures count with those a decoder holds back to put them in order
// (times read from decoding order, FLV's, lag the showing end by as many).
int64_t LongestFrameMs(const AVFormatContext* ctx)
{
    int64_t longest = 0;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        const AVCodecParameters* par = st->codecpar;
        int64_t frameMs = 0;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            const AVRational rate = StreamFrameRate(st);
            if (rate.num > 0 && rate.den > 0)
                frameMs = av_rescale(1000, rate.den, rate.num) * (1 + std::max(0, par->video_delay));
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            frameMs = par->frame_size > 0 && par->sample_rate > 0 ? av_rescale(1000, par->frame_size, par->sample_rate)
                                                                  : kSoundFrameMs;
        }
        longest = std::max(longest, frameMs);
    }
    return longest;
}

// How long one frame of the file's longest-framed sound stream lasts.
int64_t LongestSoundFrameMs(const AVFormatContext* ctx)
{
    int64_t longest = 0;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVCodecParameters* par = ctx->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO)
            longest = std::max(longest, par->frame_size > 0 && par->sample_rate > 0
                                            ? av_rescale(1000, par->frame_size, par->sample_rate)
                                            : kSoundFrameMs);
    }
    return longest;
}

// Whether data that reaches `reachedMs` of the `promisedMs` its header
// states ends short of it: by anything at all where the bytes show the data
// stopped inside a packet or before packets the file lists, else by more
// than a last packet's length.
bool EndsShort(const AVFormatContext* ctx, int64_t promisedMs, int64_t reachedMs, bool stoppedInside)
{
    const int64_t shortMs = promisedMs - reachedMs;
    return stoppedInside ? shortMs > 0 : shortMs > LongestFrameMs(ctx) + kRoundingMs;
}

// Where the file's bytes end and where its data does: a file of the full
// size whose second part was never written holds zeros there.
struct FileEnds
{
    int64_t size;
    int64_t data;
};

// The cut as a FailureKind::SourceCut of the file `ctx` reads.
QuentaBased::Failure Shortfall(const AVFormatContext* ctx, int64_t reachedMs, int64_t promisedMs, const FileEnds& ends,
                               bool estimated = false)
{
    QuentaBased::Failure cut{FailureKind::SourceCut,
                             {{"file", ctx->url ? ctx->url : ""},
                              {"reached", SecondsFigure(reachedMs)},
                              {"stated", SecondsFigure(promisedMs)}}};
    if (estimated)
        cut.figures.push_back({"estimated", "1"});
    if (ends.data < ends.size) {
        cut.figures.push_back({"zerosFrom", std::to_string(ends.data)});
        cut.figures.push_back({"size", std::to_string(ends.size)});
    }
    return cut;
}

// A stream's promised length, in ms from `start` (its time base).
struct Promise
{
    unsigned index; // ctx->nb_streams: the whole file's
    int64_t start;
    int64_t promisedMs;
};

// Times that step back this far are damaged: a file that seems to end
// early because its times went back is no cut.
const int64_t kTimesBackMs = 1000;

// Times found to step back, as a FailureKind::SourceTimesDamaged of the file
// `ctx` reads: from where and to where, in seconds from its start (`tb`
// the times' base).
QuentaBased::Failure TimesBackFailure(const AVFormatContext* ctx, const TimesBack& back, AVRational tb)
{
    const int64_t start = av_rescale_q(ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0, AV_TIME_BASE_Q, tb);
    return {FailureKind::SourceTimesDamaged,
            {{"file", ctx->url ? ctx->url : ""},
             {"stream", back.video ? "video" : "audio"},
             {"jumpsFrom", SecondsFigure(ToMs(back.from, tb, start))},
             {"jumpsTo", SecondsFigure(ToMs(back.to, tb, start))}}};
}

// The promises of the file's streams that the demuxer's index or an AVI
// header's reckoning can check. Answers a shortfall found, else adds the
// promises they can't check to `unsure`.
CutFound IndexShortfall(AVFormatContext* ctx, const FileEnds& ends, std::vector<Promise>& unsure)
{
    const bool avi = StructureOf(ctx) == Structure::AviRiff;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        if (!IsPictureOrSound(st))
            continue;
        const int64_t promised = PromisedDuration(ctx, st);
        if (promised == AV_NOPTS_VALUE)
            continue;
        const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        const int64_t promisedMs = PromisedEndMs(ctx, st, start);
        // An index that points past the end of the data proves the cut;
        // its first such entry is about where the data stops. A packet
        // whose last bytes lie in a tail of zeros may be whole (stuffing
        // ends a constant-rate picture); one that starts there, or runs
        // past the end of the file, is not.
        const int64_t dataEnd = ZerosMayBeData(st) ? ends.size : ends.data;
        const int entries = avformat_index_get_entries_count(st);
        int64_t reachedMs = kNoTime;
        bool stoppedInside = false;
        for (int e = 0; e < entries; ++e) {
            const AVIndexEntry* entry = avformat_index_get_entry(st, e);
            if (!entry || entry->pos + entry->size <= dataEnd)
                continue;
            if (reachedMs == kNoTime)
                reachedMs = ToMs(entry->timestamp, st->time_base, start);
            if (entry->pos >= dataEnd || entry->pos + entry->size > ends.size) {
                stoppedInside = true;
                break;
            }
        }
        bool estimated = false;
        // Without its index (at the end of the file, where the zeros stand)
        // an AVI's data ends as far into its length as its bytes go; the
        // index FFmpeg built from what it read so far covers less.
        const AVIndexEntry* last = entries > 0 ? avformat_index_get_entry(st, entries - 1) : nullptr;
        const bool indexCovers = last && !IsShortfall(promisedMs, ToMs(last->timestamp, st->time_base, start));
        if (reachedMs == kNoTime && avi && !indexCovers && ends.data < ends.size) {
            const double share = AviDataShare(ctx->pb, ends.data, ends.size);
            estimated = share >= 0;
            // Zeros from inside the list of movie data on: its chunks stop there.
            if (estimated) {
                reachedMs = static_cast<int64_t>(share * static_cast<double>(promisedMs));
                stoppedInside = share < 1;
            }
        }
        // AVI reckons a stream without index from the size of the file.
        if (reachedMs == kNoTime && avi && st->duration != AV_NOPTS_VALUE && st->duration > 0)
            reachedMs = ToMs(SafeAdd(start, st->duration), st->time_base, start);
        if (reachedMs != kNoTime) {
            if (EndsShort(ctx, promisedMs, reachedMs, stoppedInside))
                return Shortfall(ctx, reachedMs, promisedMs, ends, estimated);
            continue;
        }
        unsure.push_back({i, start, promisedMs});
    }
    return std::nullopt;
}

// An AVI whose RIFF parts state more bytes than the file holds is cut,
// however little it lacks: FFmpeg reckons the length of the bytes it has
// from their share of the file, within a picture or two of the header's.
// The time named is where the index points past the end, else as far into
// the stated length as the bytes reach into the movie data; where all of
// that is there (the index after it is cut), the bytes.
CutFound AviRiffShortfall(AVFormatContext* ctx, const FileEnds& ends)
{
    const int64_t statedEnd = AviStatedEnd(ctx->pb, ends.size);
    if (statedEnd <= ends.size)
        return std::nullopt;
    const double share = AviDataShare(ctx->pb, ends.data, ends.size);
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        const int64_t promised = PromisedDuration(ctx, st);
        if (!IsPictureOrSound(st) || promised == AV_NOPTS_VALUE)
            continue;
        const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        const int64_t promisedMs = PromisedEndMs(ctx, st, start);
        int64_t reachedMs = kNoTime;
        for (int e = 0; e < avformat_index_get_entries_count(st) && reachedMs == kNoTime; ++e) {
            const AVIndexEntry* entry = avformat_index_get_entry(st, e);
            if (entry && entry->pos + entry->size > ends.size)
                reachedMs = ToMs(entry->timestamp, st->time_base, start);
        }
        const bool estimated = reachedMs == kNoTime && share >= 0 && share < 1;
        if (estimated)
            reachedMs = static_cast<int64_t>(share * static_cast<double>(promisedMs));
        if (reachedMs != kNoTime && reachedMs < promisedMs)
            return Shortfall(ctx, reachedMs, promisedMs, ends, estimated);
    }
    return QuentaBased::Failure{FailureKind::SourceCut,
                                {{"file", ctx->url ? ctx->url : ""},
                                 {"reachedBytes", std::to_string(ends.size)},
                                 {"statedBytes", std::to_string(statedEnd)}}};
}

// An OpenDML AVI goes on in further RIFF parts, each with its own index,
// which the super index of each stream lists with how long the stream lasts
// in it. A part whose index is not in the file (a copy that stopped at the
// end of the first part) is missing: the file is cut there, however whole
// the parts before it are.
CutFound OpenDmlShortfall(AVFormatContext* ctx, const FileEnds& ends)
{
    const std::vector<AviPartSpan> spans = AviPartSpans(ctx->pb, ends.size);
    if (spans.size() != ctx->nb_streams)
        return std::nullopt;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AviPartSpan& span = spans[i];
        const AVMediaType type = ctx->streams[i]->codecpar->codec_type;
        if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) || !span.partMissing || span.scale == 0 ||
            span.rate == 0)
            continue;
        auto ms = [&span](uint64_t ticks) {
            return static_cast<int64_t>(
                std::min(1e15, static_cast<double>(ticks) * span.scale * 1000.0 / static_cast<double>(span.rate)));
        };
        return Shortfall(ctx, ms(span.held), ms(span.stated), ends);
    }
    return std::nullopt;
}

// The promises checked against where the bytes at the end of the data say
// it ends (Matroska and FLV, read here without the demuxer). `end` is the
// time read there, in `tb` from the file's clock's zero; the file's length
// counts from `clockStart` (kNoTime: where its first stream starts).
CutFound TailShortfall(const AVFormatContext* ctx, const std::vector<Promise>& unsure, int64_t end, AVRational tb,
                       bool stoppedInside, const FileEnds& ends, int64_t lacedMs = 0, int64_t clockStart = kNoTime)
{
    if (end == kNoTime)
        return std::nullopt;
    const int64_t fileStart =
        clockStart != kNoTime
            ? clockStart
            : av_rescale_q(ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0, AV_TIME_BASE_Q, tb);
    for (const Promise& p : unsure) {
        const int64_t start =
            p.index < ctx->nb_streams ? av_rescale_q(p.start, ctx->streams[p.index]->time_base, tb) : fileStart;
        const int64_t reachedMs = ToMs(end, tb, start);
        // A block of several frames of sound ends after all of them.
        if (EndsShort(ctx, p.promisedMs, stoppedInside ? reachedMs : reachedMs + lacedMs, stoppedInside))
            return Shortfall(ctx, reachedMs, p.promisedMs, ends);
    }
    return std::nullopt;
}

// The promises checked against the packets FFmpeg reads in the file's last
// stretch.
CutFound PacketShortfall(AVFormatContext* ctx, const std::vector<Promise>& unsure, int64_t window, const FileEnds& ends)
{
    if (av_seek_frame(ctx, -1, std::max<int64_t>(0, ends.size - window), AVSEEK_FLAG_BYTE) < 0)
        return std::nullopt;
    std::vector<int64_t> reached(ctx->nb_streams + 1, kNoTime);
    int64_t firstMs = kNoTime;
    const int64_t fileStart = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    FF::PacketPtr packet = FF::MakePacket();
    for (int n = 0; n < 50000 && av_read_frame(ctx, packet.get()) >= 0; ++n) {
        const unsigned index = static_cast<unsigned>(packet->stream_index);
        const int64_t t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        // Streams found by this read are not among those measured.
        if (index + 1 < reached.size() && t != AV_NOPTS_VALUE) {
            const AVStream* st = ctx->streams[index];
            const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
            const int64_t endMs = ToMs(SafeAdd(t, std::max<int64_t>(0, packet->duration)), st->time_base, start);
            reached[index] = reached[index] == kNoTime ? endMs : std::max(reached[index], endMs);
            const int64_t atMs = ToMs(t, st->time_base, start);
            firstMs = firstMs == kNoTime ? atMs : std::min(firstMs, atMs);
            const AVMediaType type = st->codecpar->codec_type;
            if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) {
                const int64_t fileMs = ToMs(SafeAdd(t, std::max<int64_t>(0, packet->duration)), st->time_base,
                                            av_rescale_q(fileStart, AV_TIME_BASE_Q, st->time_base));
                int64_t& latest = reached.back();
                latest = latest == kNoTime ? fileMs : std::max(latest, fileMs);
            }
        }
        av_packet_unref(packet.get());
    }
    if (firstMs == kNoTime)
        return std::nullopt;
    for (const Promise& p : unsure) {
        // A stream promised to end before the stretch read has no packets there.
        const int64_t reachedMs = reached[p.index] != kNoTime ? reached[p.index] : firstMs;
        if (IsShortfall(p.promisedMs, reachedMs))
            return Shortfall(ctx, reachedMs, p.promisedMs, ends);
    }
    return std::nullopt;
}

} // namespace

CutFound DataCutShort(AVFormatContext* ctx, bool* moved)
{
    if (!ctx || !ctx->pb || !(ctx->pb->seekable & AVIO_SEEKABLE_NORMAL))
        return std::nullopt;
    FileEnds ends{avio_size(ctx->pb), 0};
    if (ends.size <= 0)
        return std::nullopt;
    // A look at the last bytes, from which the demuxer is put back where it was.
    const int64_t position = avio_tell(ctx->pb);
    ends.data = DataEndOffset(ctx->pb, ends.size, ctx->url ? ctx->url : "");
    std::vector<Promise> unsure;
    const Structure structure = StructureOf(ctx);
    CutFound cut = structure == Structure::AviRiff ? AviRiffShortfall(ctx, ends) : std::nullopt;
    if (!cut && structure == Structure::AviRiff)
        cut = OpenDmlShortfall(ctx, ends);
    if (!cut)
        cut = IndexShortfall(ctx, ends, unsure);
    if (avio_seek(ctx->pb, position, SEEK_SET) < 0 && moved)
        *moved = true;
    if (cut)
        return cut;
    // FLV states only the whole file's length (its script data, written when
    // the file is finished), and so does Matroska without lengths of its
    // streams (its segment's, written when the file is finished): the
    // latest stream must get there.
    const bool matroska = structure == Structure::MatroskaElements;
    const bool flv = structure == Structure::FlvTags;
    const bool fileWide = unsure.empty() && ContainerRules::StatesFileLengthWhenFinished(DemuxerName(ctx)) &&
                          ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0 &&
                          ctx->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE &&
                          ctx->duration_estimation_method != AVFMT_DURATION_FROM_PTS;
    if (fileWide)
        unsure.push_back({ctx->nb_streams, 0, ctx->duration / 1000});
    // Other containers: the packets of the last stretch of the file. MP4
    // and the like can't be entered by bytes, but their index covers every
    // packet and was looked at above.
    if (unsure.empty() || (ctx->iformat->flags & AVFMT_NO_BYTE_SEEK) || !TimesSurviveByteSeek(ctx))
        return std::nullopt;
    const int64_t rate = ctx->bit_rate > 0 ? ctx->bit_rate / 8 : 0;
    const int64_t window = std::min<int64_t>(std::max<int64_t>(rate * 4, 256 << 10), 16 << 20);
    // The last stretch is read as bytes, or by a reader of its own, through
    // the probe's bytes: the probe's reader reads on from where it was.
    CProbedBytes bytes(ctx);
    if (ends.data < ends.size && VideoZerosMayBeData(ctx))
        ends.data = ends.size;
    // Every stream of a Matroska file shares one time base. Its writers
    // start a cluster every few seconds, but the file's rate tells their
    // size badly (a cut file's is of the bytes it kept, or only its sound's
    // is known): the look goes back from the end to the start of the last
    // cluster, as far as five seconds at a high rate.
    const int64_t zerosEndingData = ends.data < ends.size ? kZerosEndingDataBytes : 0;
    int64_t overrun = 0;
    if (matroska && ctx->nb_streams > 0) {
        const MatroskaEnds last = MatroskaDataEnd(ctx->pb, ends.data, kMaxClusterLook);
        const AVRational tb = ctx->streams[0]->time_base;
        const int64_t frameMs = LongestSoundFrameMs(ctx);
        // The data ends where its last block does: the latest to start, or
        // a block of laced sound that started before it and lasts longer.
        auto blockEnd = [&](int64_t start, int frames) {
            return SafeAdd(start, av_rescale_q((frames - 1) * frameMs, AVRational{1, 1000}, tb));
        };
        int64_t end = last.latest;
        int frames = last.latestFrames;
        if (last.lacedLatest != kNoTime && blockEnd(last.lacedLatest, last.lacedFrames) > blockEnd(end, frames)) {
            end = last.lacedLatest;
            frames = last.lacedFrames;
        }
        const CutFound cutShort =
            TailShortfall(ctx, unsure, end, tb, last.overrun > zerosEndingData, ends, (frames - 1) * frameMs);
        if (!cutShort)
            return cutShort;
        TimesBack back = MatroskaClustersBack(ctx->pb, ends.data, av_rescale_q(kTimesBackMs, AVRational{1, 1000}, tb));
        back.video = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) >= 0;
        if (back.found)
            return TimesBackFailure(ctx, back, tb);
        // The segment's length is a header field, written when the file is
        // finished, never an index of its clusters: where the last cluster is
        // whole, and the segment ends within the file's bytes, the clusters
        // are the whole file.
        const int64_t segmentEnd = MatroskaSegmentEnd(ctx->pb);
        const bool wholeClusters =
            end != kNoTime && last.overrun == 0 && ends.data == ends.size && segmentEnd > 0 && segmentEnd <= ends.size;
        return wholeClusters ? std::nullopt : cutShort;
    }
    // FLV's tags are looked for here, each checked whole by the size written
    // after it: FFmpeg would read a tail of zeros a few bytes at a time, and
    // entered by bytes it may take the inside of a picture for a tag (one at
    // 0 s, which made a whole file look cut). A tag is stamped with when it
    // is decoded, and a picture shown later (after the B-pictures decoded
    // before it), which the end read here counts. The writers state the
    // length from the first tag, or from the first picture shown, which is
    // later: counted from the first tag, a whole file is whole.
    if (flv) {
        const int64_t end = FlvDataEndMs(ctx->pb, ends.data, window, &overrun);
        const CutFound cutShort = TailShortfall(ctx, unsure, end, AVRational{1, 1000}, overrun > zerosEndingData, ends,
                                                0, FlvFirstTagMs(ctx->pb));
        if (!cutShort)
            return cutShort;
        const TimesBack back = FlvTimesBack(ctx->pb, ends.data, kTimesBackMs);
        if (back.found)
            return TimesBackFailure(ctx, back, AVRational{1, 1000});
        // The length an FLV states is a note of its script data, written by
        // a recorder that meant to record that long or copied from another
        // file, never an index of its tags: tags whole to the file's last
        // byte are the whole file. Only a tag the data stops inside, or
        // zeros after the last one, tell a cut.
        const bool wholeTags = end != kNoTime && overrun == 0 && ends.data == ends.size;
        return wholeTags ? std::nullopt : cutShort;
    }
    if (ends.data < ends.size)
        return std::nullopt;
    const FF::InputFormatPtr second = OpenLikeProbe(ctx, bytes);
    if (moved && !second)
        *moved = true;
    return PacketShortfall(second ? second.get() : ctx, unsure, window, ends);
}

namespace {

// Memory a reading may well take at once, asked for when FFmpeg said it
// had none.
const size_t kMemoryLookBytes = size_t(64) << 20;

// FFmpeg answers a file that states more than it reads (more streams than
// it takes, a table larger than it allocates at once) as it answers memory
// not had: the file is damaged then, unless memory really is short.
bool MemoryIsShort()
{
    void* room = av_malloc(kMemoryLookBytes);
    av_free(room);
    return room == nullptr;
}

// Fails an opening whose FFmpeg step answered `err`: a file too large to
// read as damaged, else as the step's failure.
[[noreturn]] void FailOpening(int err, const std::string& path)
{
    if (err == AVERROR(ENOMEM) && !MemoryIsShort())
        QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceUnreadable, {"file", path});
    QB_FAIL_AV(QB_ERR_MEDIA, MediaStep::OpenSource, err, path);
}

// A picture stream a decoder here could read, whose size it did not find:
// the headers its pictures need (their parameter sets) are damaged.
bool PictureHeadersDamaged(const AVFormatContext* ctx)
{
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVCodecParameters* par = ctx->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && par->width <= 0 && par->codec_id != AV_CODEC_ID_NONE &&
            avcodec_find_decoder(par->codec_id))
            return true;
    }
    return false;
}

} // namespace

CFFDemuxer::CFFDemuxer(const std::string& path, AVIOContext* io) : m_path(path), m_io(io)
{
    InstallFFLog();
    struct stat info;
    if (path.empty())
        QB_FAULT(QB_ERR_BAD_PARAM, "a source without a path");
    if (stat(path.c_str(), &info) != 0)
        QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "open " + path + " error", errno, path);
    if (S_ISDIR(info.st_mode))
        QB_FAIL(QB_ERR_MEDIA, FailureKind::NotMedia, {"file", path}, {"why", "Folder"});
    if (info.st_size == 0)
        QB_FAIL(QB_ERR_MEDIA, FailureKind::NotMedia, {"file", path}, {"why", "Empty"});

    m_ctx = OpenContext();
    AVFormatContext* raw = m_ctx.get();
    m_origin = raw->start_time != AV_NOPTS_VALUE ? raw->start_time : 0;
    m_used.assign(raw->nb_streams, true);
    m_reached.assign(raw->nb_streams, AV_NOPTS_VALUE);
    FindStoredOrderTimes();
    FindSoundCountedByBytes();
    std::vector<int64_t> restarts = FollowedRestarts(raw, m_path);
    if (!restarts.empty())
        m_restarts = std::make_unique<CTimeRestarts>(std::move(restarts));
}

void CFFDemuxer::FindSoundCountedByBytes()
{
    AVFormatContext* raw = m_ctx.get();
    m_countedByBytes.assign(raw->nb_streams, false);
    if (StructureOf(raw) != Structure::AviRiff || !raw->pb || !(raw->pb->seekable & AVIO_SEEKABLE_NORMAL))
        return;
    const int64_t position = avio_tell(raw->pb);
    const std::vector<AviStreamHeader> headers = AviStreamHeaders(raw->pb);
    avio_seek(raw->pb, position, SEEK_SET);
    if (headers.size() != raw->nb_streams)
        return;
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        m_countedByBytes[i] = raw->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && headers[i].sampleSize > 0;
}

void CFFDemuxer::FindStoredOrderTimes()
{
    AVFormatContext* raw = m_ctx.get();
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVStream* st = raw->streams[i];
        const AVCodecID codec = st->codecpar->codec_id;
        const AVRational rate = StreamFrameRate(st);
        if ((codec != AV_CODEC_ID_MPEG2VIDEO && codec != AV_CODEC_ID_MPEG1VIDEO) || st->start_time == AV_NOPTS_VALUE ||
            rate.num <= 0 || rate.den <= 0)
            continue;
        if (!PicturesStampedAsStored(raw, m_path))
            return;
        const int64_t ticks = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), st->time_base));
        m_storedOrder = std::make_unique<CStoredOrderTimes>(st->start_time, ticks);
        m_storedOrderStream = static_cast<int>(i);
        return;
    }
}

FF::InputFormatPtr CFFDemuxer::OpenContext()
{
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        throw std::bad_alloc();
    raw->interrupt_callback.callback = &CFFDemuxer::Interrupt;
    raw->interrupt_callback.opaque = this;
    try {
        NameFFLogOwner(raw, m_path);
    } catch (...) {
        avformat_free_context(raw);
        throw;
    }
    // A file already open is read from its start through the caller's bytes.
    if (m_io) {
        const int64_t start = avio_seek(m_io, 0, SEEK_SET);
        if (start < 0) {
            ForgetFFLogOwner(raw);
            avformat_free_context(raw);
            FailOpening(static_cast<int>(start), m_path);
        }
        raw->pb = m_io;
        raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // avformat_open_input frees the context itself when it fails.
    int err = avformat_open_input(&raw, m_path.c_str(), nullptr, nullptr);
    if (err < 0) {
        ForgetFFLogOwner(raw);
        if (err == AVERROR_INVALIDDATA)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::NotMedia, {"file", m_path}, {"why", "Unreadable"},
                    {"error", AVErrorText(err)});
        // The system's refusal of the file (gone, not allowed, a folder),
        // else FFmpeg's word on its data.
        if (FF::RefusedBySystem(err))
            FailOpening(err, m_path);
        QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceUnreadable, {"file", m_path}, {"error", AVErrorText(err)});
    }
    FF::InputFormatPtr opened(raw);
    AskEveryPictureATime(raw);
    try {
        err = avformat_find_stream_info(raw, nullptr);
        if (err < 0)
            FailOpening(err, m_path);
        bool known = false;
        for (unsigned i = 0; i < raw->nb_streams; ++i) {
            const AVCodecParameters* par = raw->streams[i]->codecpar;
            if ((par->codec_type == AVMEDIA_TYPE_VIDEO && par->width > 0) || par->codec_type == AVMEDIA_TYPE_AUDIO ||
                par->codec_type == AVMEDIA_TYPE_SUBTITLE)
                known = true;
        }
        if (!known && PictureHeadersDamaged(raw))
            QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceUnreadable, {"file", m_path});
        if (!known)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::NotMedia, {"file", m_path}, {"why", "NoStreams"});
        TakeHeaderStarts(raw);
    } catch (...) {
        ForgetFFLogOwner(raw);
        throw;
    }
    return opened;
}

CFFDemuxer::~CFFDemuxer()
{
    ForgetFFLogOwner(m_ctx.get());
    for (const FF::InputFormatPtr& old : m_retired)
        ForgetFFLogOwner(old.get());
}

void CFFDemuxer::ReadFromStart()
{
    FF::InputFormatPtr fresh = OpenContext();
    if (fresh->nb_streams < m_used.size())
        QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceChanged, {"file", m_path});
    for (unsigned i = 0; i < fresh->nb_streams; ++i) {
        if (i < m_used.size() && fresh->streams[i]->codecpar->codec_type != m_ctx->streams[i]->codecpar->codec_type)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceChanged, {"file", m_path});
        fresh->streams[i]->discard = i < m_used.size() && m_used[i] ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    // What the readers took from the streams (their headers) stays valid:
    // the first context is kept until the demuxer goes.
    m_retired.push_back(std::move(m_ctx));
    m_ctx = std::move(fresh);
    FollowStreams();
    if (m_storedOrder)
        m_storedOrder->Restart();
    if (m_restarts)
        m_restarts->Restart();
}

namespace {

int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t ClockNs(clockid_t clock)
{
    timespec ts{};
    if (::clock_gettime(clock, &ts) != 0)
        return 0;
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

int CFFDemuxer::Interrupt(void* opaque)
{
    const CFFDemuxer* self = static_cast<CFFDemuxer*>(opaque);
    if (self->m_stop.load())
        return 1;
    const int64_t giveUpAt = self->m_giveUpAt.load();
    if (giveUpAt == 0)
        return 0;
    return ClockNs(self->m_giveUpClock.load()) >= giveUpAt || SteadyNs() >= self->m_giveUpWallAt.load() ? 1 : 0;
}

void CFFDemuxer::GiveUpAfter(double seconds)
{
    if (seconds <= 0) {
        m_giveUpAt.store(0);
        return;
    }
    clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
    if (::pthread_getcpuclockid(::pthread_self(), &clock) != 0)
        clock = CLOCK_THREAD_CPUTIME_ID;
    const int64_t limit = static_cast<int64_t>(seconds * 1e9);
    m_giveUpClock.store(clock);
    m_giveUpWallAt.store(SteadyNs() + 10 * limit);
    m_giveUpAt.store(ClockNs(clock) + limit);
}

AVStream* CFFDemuxer::Stream(int index) const
{
    if (index < 0 || static_cast<unsigned>(index) >= m_ctx->nb_streams)
        QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceChanged, {"file", m_path});
    return m_ctx->streams[index];
}

void CFFDemuxer::FollowStreams()
{
    const unsigned known = static_cast<unsigned>(m_used.size());
    if (m_ctx->nb_streams <= known)
        return;
    m_used.resize(m_ctx->nb_streams, false);
    m_reached.resize(m_ctx->nb_streams, AV_NOPTS_VALUE);
    for (unsigned i = known; i < m_ctx->nb_streams; ++i)
        m_ctx->streams[i]->discard = AVDISCARD_ALL;
}

void CFFDemuxer::Use(const std::vector<int>& indexes)
{
    FollowStreams();
    for (unsigned i = 0; i < m_ctx->nb_streams; ++i) {
        bool used = false;
        for (int index : indexes)
            used = used || index == static_cast<int>(i);
        m_used[i] = used;
        m_ctx->streams[i]->discard = used ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
}

void CFFDemuxer::Fail(const std::string& what, int err)
{
    Fail(QuentaBased::Failure{FailureKind::SourceUnreadable, {{"reading", what}}}, err);
}

void CFFDemuxer::Fail(QuentaBased::Failure failure, int err)
{
    m_failed = true;
    FollowStreams();
    // The time reached, counted from the movie start, tells the user where the damage is.
    int64_t reachedMs = -1;
    for (unsigned i = 0; i < m_ctx->nb_streams; ++i) {
        if (m_reached[i] != AV_NOPTS_VALUE) {
            const AVStream* st = m_ctx->streams[i];
            const int64_t origin = av_rescale_q(m_origin, AV_TIME_BASE_Q, st->time_base);
            reachedMs = std::max(reachedMs, ToMs(m_reached[i], st->time_base, origin));
        }
    }
    failure.figures.insert(failure.figures.begin(), {"file", m_path});
    if (reachedMs >= 0)
        failure.figures.push_back({"reached", SecondsFigure(reachedMs)});
    if (err < 0)
        failure.figures.push_back({"error", AVErrorText(err)});
    m_error.reset(new CBaseException(QB_ERR_MEDIA, QuentaBased::FailureMessage(failure), __LINE__, __FILE__));
}

void CFFDemuxer::ThrowIfFailed() const
{
    if (m_failed && m_error)
        throw CBaseException(*m_error);
}

bool CFFDemuxer::EndIsReal()
{
    if (m_ctx->pb && m_ctx->pb->error < 0) {
        Fail("NotToTheEnd", m_ctx->pb->error);
        return false;
    }
    FollowStreams();
    for (unsigned i = 0; i < m_ctx->nb_streams; ++i) {
        if (!m_used[i] || m_reached[i] == AV_NOPTS_VALUE)
            continue;
        const AVStream* st = m_ctx->streams[i];
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
            continue;
        const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        const int64_t promisedMs = StatedEndMs(i);
        if (promisedMs < 0)
            continue;
        const int64_t reachedMs = ToMs(m_reached[i], st->time_base, start);
        // Containers round a stream's end by a picture or a block of sound.
        const AVRational rate = StreamFrameRate(st);
        const int64_t pictureMs =
            st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && rate.num > 0 ? av_rescale(1000, rate.den, rate.num) : 0;
        if (promisedMs - reachedMs > std::max<int64_t>(kEndToleranceMs, 2 * pictureMs)) {
            m_failed = true;
            const QuentaBased::Failure cut{FailureKind::SourceCut,
                                           {{"file", m_path},
                                            {"reached", SecondsFigure(reachedMs)},
                                            {"stated", SecondsFigure(promisedMs)},
                                            {"whileRead", "1"}}};
            m_error.reset(new CBaseException(QB_ERR_MEDIA, QuentaBased::FailureMessage(cut), __LINE__, __FILE__));
            return false;
        }
    }
    return true;
}

int64_t CFFDemuxer::StatedEndMs(unsigned i) const
{
    // Each stream is measured against what its file stated for it when it
    // was opened: where the reading of every packet found it ends, else the
    // length its header gives, else where its last packets ended then (a
    // transport stream, Matroska written as a stream or by a muxer that
    // keeps no track lengths, an AVI without its index).
    const AVStream* st = m_ctx->streams[i];
    const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    if (i < m_statedEnds.size() && m_statedEnds[i] != AV_NOPTS_VALUE)
        return ToMs(m_statedEnds[i], st->time_base, start);
    const StatedEnd end = StreamStatedEnd(m_ctx.get(), st, EndAsked::ReadMustReach,
                                          [&] { return i < m_statedEnds.size() ? m_statedEnds[i] : AV_NOPTS_VALUE; });
    if (end.at == AV_NOPTS_VALUE)
        return -1;
    return ToMs(end.at, st->time_base, start);
}

int64_t HeaderEndMs(const AVFormatContext* ctx, unsigned i)
{
    // Only a header that states the length of data whose packets carry their
    // own times: elsewhere the demuxer counts the times itself (MP3, AVI), or
    // nothing but the data says where it ends (transport streams, which may
    // be recordings joined end to end).
    if (!ContainerRules::StatesLengthOfStampedData(DemuxerName(ctx)))
        return -1;
    const bool mov = StructureOf(ctx) == Structure::QuickTimeBoxes;
    const AVStream* st = ctx->streams[i];
    const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    if (PromisedDuration(ctx, st) != AV_NOPTS_VALUE)
        return PromisedEndMs(ctx, st, start);
    // Matroska without lengths of its streams and FLV state the file's.
    if (ctx->duration <= 0 || ctx->duration_estimation_method != AVFMT_DURATION_FROM_STREAM || mov)
        return -1;
    return ToMs(SafeAdd(ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0, ctx->duration), AV_TIME_BASE_Q,
                av_rescale_q(start, st->time_base, AV_TIME_BASE_Q));
}

std::optional<QuentaBased::Failure> StrayTimeFailure(const AVFormatContext* ctx, const AVPacket* packet,
                                                     int64_t reached)
{
    if (packet->stream_index < 0 || static_cast<unsigned>(packet->stream_index) >= ctx->nb_streams)
        return std::nullopt;
    const unsigned index = static_cast<unsigned>(packet->stream_index);
    const AVStream* st = ctx->streams[index];
    if (!IsPictureOrSound(st))
        return std::nullopt;
    const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    // Times no further than the least far distance from the file's start
    // and from the last read are never stray, whatever the header states:
    // the stated length, worked out anew at each packet, is left alone for
    // the packets of whole files.
    auto near = [&](int64_t t) {
        if (t == AV_NOPTS_VALUE)
            return true;
        const int64_t ms = ToMs(t, st->time_base, start);
        return SafeSub(0, ms) <= kStrayTimeMs &&
               (reached == AV_NOPTS_VALUE || SafeSub(ms, ToMs(reached, st->time_base, start)) <= kStrayTimeMs);
    };
    if (near(packet->pts) && near(packet->dts))
        return std::nullopt;
    const int64_t endMs = HeaderEndMs(ctx, index);
    if (endMs <= 0)
        return std::nullopt;
    // Far: half the stated length, ten seconds at least. Muxers differ from
    // their headers by a picture or a block of sound, edit lists by a group.
    const int64_t far = std::max(kStrayTimeMs, endMs / 2);
    for (const int64_t t : {packet->pts, packet->dts}) {
        if (t == AV_NOPTS_VALUE)
            continue;
        const int64_t ms = ToMs(t, st->time_base, start);
        // A header that says too little (times that run on evenly past it)
        // is no damage of the times: a stray one leaps from the last read.
        const bool leap = reached != AV_NOPTS_VALUE && SafeSub(ms, ToMs(reached, st->time_base, start)) > far;
        const bool past = SafeSub(ms, endMs) > far && leap;
        if (!past && SafeSub(0, ms) <= far)
            continue;
        QuentaBased::Failure stray{FailureKind::SourceTimesDamaged,
                                   {{"stream", st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? "video" : "audio"},
                                    {"stamped", SecondsFigure(ms)}}};
        if (past)
            stray.figures.push_back({"stated", SecondsFigure(endMs)});
        return stray;
    }
    return std::nullopt;
}

void NotePacketEnd(const AVPacket* packet, int64_t& reached)
{
    int64_t t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (t == AV_NOPTS_VALUE)
        return;
    if (packet->dts != AV_NOPTS_VALUE && packet->dts > t)
        t = packet->dts;
    t = SafeAdd(t, packet->duration > 0 ? packet->duration : 0);
    if (reached == AV_NOPTS_VALUE || t > reached)
        reached = t;
}

bool CFFDemuxer::StrayTime(const AVPacket* packet)
{
    std::optional<QuentaBased::Failure> stray =
        StrayTimeFailure(m_ctx.get(), packet, m_reached[static_cast<size_t>(packet->stream_index)]);
    if (!stray)
        return false;
    Fail(*stray, 0);
    return true;
}

CFFDemuxer::ReadResult CFFDemuxer::Read(AVPacket* packet)
{
    if (m_failed)
        return ReadResult::Failed;
    int firstError = 0;
    int errors = 0;
    for (;;) {
        const int err = av_read_frame(m_ctx.get(), packet);
        if (err == AVERROR(EAGAIN))
            continue;
        if (m_stop.load()) {
            av_packet_unref(packet);
            Fail("Stopped", AVERROR_EXIT);
            return ReadResult::Failed;
        }
        if (err == AVERROR_EOF) {
            // An error just before the end means the remainder was unreadable.
            if (firstError < 0) {
                Fail("RestDamaged", firstError);
                return ReadResult::Failed;
            }
            return EndIsReal() ? ReadResult::End : ReadResult::Failed;
        }
        if (err < 0) {
            if (firstError == 0)
                firstError = err;
            if (++errors > kReadRetries || err == AVERROR_EXIT || (m_ctx->pb && m_ctx->pb->error < 0)) {
                Fail("RestDamaged", firstError);
                return ReadResult::Failed;
            }
            continue;
        }
        if (errors > 0) {
            av_log(m_ctx.get(), AV_LOG_WARNING, "skipped damaged data (%s)\n", AVErrorText(firstError).c_str());
            firstError = 0;
            errors = 0;
        }
        FollowStreams();
        const int index = packet->stream_index;
        if (index < 0 || static_cast<unsigned>(index) >= m_ctx->nb_streams || !m_used[static_cast<size_t>(index)]) {
            av_packet_unref(packet);
            continue;
        }
        if (m_restarts)
            m_restarts->Retime(m_ctx.get(), packet);
        if (m_storedOrder && index == m_storedOrderStream)
            m_storedOrder->Retime(packet);
        if (StrayTime(packet)) {
            av_packet_unref(packet);
            return ReadResult::Failed;
        }
        NotePacketEnd(packet, m_reached[static_cast<size_t>(index)]);
        return ReadResult::Packet;
    }
}

void CFFDemuxer::Seek(int index, int64_t ts, bool fromFileStart, uint32_t ms)
{
    m_failed = false;
    m_error.reset();
    std::fill(m_reached.begin(), m_reached.end(), AV_NOPTS_VALUE);
    Stream(index);
    FileStartLanding landing;
    // Pictures timed again as read, and times that follow a restarted
    // clock, are timed from the file's start.
    if (fromFileStart || m_storedOrder || m_restarts) {
        FileStartReading reading;
        reading.used = m_used;
        reading.lead = index;
        landing = SeekToFileStart(m_ctx.get(), reading);
    } else {
        landing = SeekAtOrBefore(m_ctx.get(), index, ts, m_used);
    }
    if (landing.err < 0)
        QB_FAIL_AV(QB_ERR_MEDIA, MediaStep::ReadSource, landing.err, m_path);
    if (landing.readAgain)
        ReadFromStart();
    if (m_storedOrder)
        m_storedOrder->Restart();
    if (m_restarts)
        m_restarts->Restart();
}

void CFFDemuxer::SeekWithBackoff(uint32_t ms, const std::function<bool(int64_t, bool)>& tryOnce)
{
    int64_t backoff = 0;
    for (int i = 0; i < kMaxSeekTries; ++i) {
        const bool fromStart = static_cast<int64_t>(ms) - backoff <= 0 || i == kMaxSeekTries - 1;
        if (tryOnce(backoff, fromStart) || fromStart)
            return;
        backoff = backoff == 0 ? 1000 : backoff * 4;
    }
}

} // namespace Solvane
