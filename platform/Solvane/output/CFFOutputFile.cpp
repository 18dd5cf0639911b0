#include "CFFOutputFile.h"

#include "CBaseException.h"
#include "ContainerRules.h"
#include "FFErrors.h"
#include "FFStepFailure.h"
#include "Failure.h"
#include "IQuentaStream.h"
#include "SolvaneOptions.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>

namespace Solvane {

namespace {

// A copied VP9 stream that came without its picture format (a remux of
// WebM) takes it from its first key picture's header: MP4's description
// of the stream (vpcC) is written from it when the file is finished.
void DescribeVp9(AVCodecParameters* par, const uint8_t* data, int size)
{
    uint64_t bits = 0;
    int have = 0, at = 0;
    auto bit = [&]() -> int {
        if (have == 0) {
            if (at >= size)
                return -1;
            bits = data[at++];
            have = 8;
        }
        --have;
        return static_cast<int>((bits >> have) & 1);
    };
    auto read = [&](int n) {
        int v = 0;
        for (int i = 0; i < n; ++i) {
            const int b = bit();
            if (b < 0)
                return -1;
            v = (v << 1) | b;
        }
        return v;
    };
    if (!data || size < 10 || read(2) != 2)
        return;
    const int low = read(1);
    const int profile = (read(1) << 1) | low;
    if (profile == 3 && read(1) != 0)
        return;
    if (read(1) != 0 || read(1) != 0) // a shown earlier frame, or no key frame
        return;
    read(2); // show_frame, error_resilient_mode
    if (read(24) != 0x498342)
        return;
    int depth = 8;
    if (profile >= 2)
        depth = read(1) ? 12 : 10;
    const int space = read(3);
    int xs = 1, ys = 1, full = 1;
    if (space != 7) {
        full = read(1);
        if (profile == 1 || profile == 3) {
            xs = read(1);
            ys = read(1);
        }
    } else {
        xs = ys = 0;
    }
    if (xs < 0 || ys < 0 || full < 0)
        return;
    static const AVPixelFormat kYuv[3][3] = {
        {AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV420P},
        {AV_PIX_FMT_YUV444P10, AV_PIX_FMT_YUV422P10, AV_PIX_FMT_YUV420P10},
        {AV_PIX_FMT_YUV444P12, AV_PIX_FMT_YUV422P12, AV_PIX_FMT_YUV420P12},
    };
    static const AVPixelFormat kRgb[3] = {AV_PIX_FMT_GBRP, AV_PIX_FMT_GBRP10, AV_PIX_FMT_GBRP12};
    const int d = depth == 8 ? 0 : depth == 10 ? 1 : 2;
    if (space == 7)
        par->format = kRgb[d];
    else if (xs == 1 && ys == 0)
        par->format = kYuv[d][1];
    else if (xs == 1 && ys == 1)
        par->format = kYuv[d][2];
    else if (xs == 0 && ys == 0)
        par->format = kYuv[d][0];
    else
        return; // 4:4:0 has no place in the description
    if (par->profile == FF_PROFILE_UNKNOWN)
        par->profile = profile;
    if (par->color_range == AVCOL_RANGE_UNSPECIFIED)
        par->color_range = full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
}

int WritePacketToStream(void* opaque, uint8_t* buf, int size)
{
    auto* stream = static_cast<IQuentaStream*>(opaque);
    unsigned int n = stream->Write(buf, static_cast<unsigned int>(size));
    if (n == static_cast<unsigned int>(-1) || n != static_cast<unsigned int>(size))
        return AVERROR(EIO);
    return size;
}

int64_t SeekStream(void* opaque, int64_t offset, int whence)
{
    auto* stream = static_cast<IQuentaStream*>(opaque);
    if (whence == AVSEEK_SIZE)
        return stream->GetSize();
    SeekOrigin origin = soFromBeginning;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_CUR: origin = soFromCurrent; break;
    case SEEK_END: origin = soFromEnd; break;
    default: break;
    }
    long long r = stream->Seek(offset, origin);
    return r < 0 ? AVERROR(EIO) : r;
}

} // namespace

CFFOutputFile::CFFOutputFile(const std::string& path, IQuentaStream* stream, const std::string& format,
                             const std::string& extension)
    : m_path(path), m_stream(stream)
{
    // The name is matched whatever its case.
    const std::string muxer = Moorland::ContainerRules::MuxerFor(format, path, extension);
    const AVOutputFormat* of = muxer.empty() ? nullptr : av_guess_format(muxer.c_str(), nullptr, nullptr);
    if (!of)
        QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputContainerUnknown, {"file", path});
    AVFormatContext* ctx = nullptr;
    int err = avformat_alloc_output_context2(&ctx, of, nullptr, path.empty() ? nullptr : path.c_str());
    if (err < 0 || !ctx)
        QB_FAIL_AV(QB_ERR_MEDIA, MediaStep::OpenOutput, err, path);
    m_ctx.reset(ctx);
    // A transport stream leaves its readers the ffmpeg program's 0.7 s to
    // buffer in: its times start that far twice in, and the sound frames
    // gathered into one packet span what the program's do, so a copy's
    // times are the program's stream copy's to the tick.
    if (const int64_t delay = Moorland::ContainerRules::ReaderDelayUs(of->name))
        ctx->max_delay = static_cast<int>(delay);
    // A disc's player reads packs of its own size at the disc's rate.
    if (const int pack = Moorland::ContainerRules::PackBytes(of->name)) {
        ctx->packet_size = static_cast<unsigned>(pack);
        av_opt_set_int(ctx->priv_data, "muxrate", Moorland::ContainerRules::PackRate(of->name), 0);
    }
}

void CFFOutputFile::SetOptions(const FFOptions& options)
{
    if (m_begun)
        QB_FAULT(QB_ERR_UNEXPECTED, "the muxer's options were set after writing began");
    ApplyOptions(m_ctx.get(), options, std::string("muxer ") + m_ctx->oformat->name);
}

CFFOutputFile::~CFFOutputFile()
{
    // The caller's stream is closed by the caller, never by the muxer.
    if ((m_customIO || m_callerIO) && m_ctx)
        m_ctx->pb = nullptr;
}

bool CFFOutputFile::NeedsGlobalHeader() const
{
    return (m_ctx->oformat->flags & AVFMT_GLOBALHEADER) != 0;
}

bool CFFOutputFile::CarriesStreamsTogether() const
{
    return Moorland::ContainerRules::CarriesStreamsTogether(m_ctx->oformat->name);
}

void CFFOutputFile::TurnCopiedStream(AVStream* st, int clockwiseDegrees)
{
    if (clockwiseDegrees != 90 && clockwiseDegrees != 180 && clockwiseDegrees != 270)
        return;
    using Moorland::ContainerRules;
    const ContainerRules::TurnKept kept = ContainerRules::KeepsTurn(m_ctx->oformat->name);
    if (kept == ContainerRules::TurnKept::Not)
        QB_FAIL(QB_ERR_MEDIA, FailureKind::TurnNotHeld, {"degrees", std::to_string(clockwiseDegrees)},
                {"container", m_ctx->oformat->name});
    AVCodecParameters* par = st->codecpar;
    if (clockwiseDegrees != 180)
        std::swap(par->width, par->height);
    KeepCopiedTurn(st, m_ctx->oformat, clockwiseDegrees);
}

void CFFOutputFile::KeepCopiedTurn(AVStream* st, const AVOutputFormat* muxer, int clockwiseDegrees)
{
    using Moorland::ContainerRules;
    const ContainerRules::TurnKept kept = ContainerRules::KeepsTurn(muxer->name);
    if (kept == ContainerRules::TurnKept::AsTag) {
        if (av_dict_set_int(&st->metadata, "rotate", clockwiseDegrees, 0) < 0)
            QB_FAIL(QB_ERR_NO_MEMORY, FailureKind::NoMemory);
        return;
    }
    av_dict_set(&st->metadata, "rotate", nullptr, 0);
    if (kept == ContainerRules::TurnKept::Not)
        return;
    auto* matrix =
        reinterpret_cast<int32_t*>(av_stream_new_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
    if (!matrix)
        QB_FAIL(QB_ERR_NO_MEMORY, FailureKind::NoMemory);
    // FFmpeg sets the matrix that turns by the angle clockwise (read back,
    // the same matrix is a turn counterclockwise).
    av_display_rotation_set(matrix, clockwiseDegrees);
}

AVStream* CFFOutputFile::AddStream()
{
    if (m_ctx->nb_streams >= static_cast<unsigned>(kMaxStreams))
        QB_FAIL_SETTINGS(QB_ERR_BAD_PARAM, MediaStep::OpenOutput, m_path, "",
                         "more than " + std::to_string(kMaxStreams) + " output streams");
    AVStream* st = avformat_new_stream(m_ctx.get(), nullptr);
    if (!st)
        throw std::bad_alloc();
    return st;
}

void CFFOutputFile::WriteThrough(AVIOContext* io)
{
    if (m_begun || m_stream || m_ctx->pb)
        QB_FAULT(QB_ERR_UNEXPECTED, "the output " + m_path + " was given a second way to be written");
    m_callerIO = io;
}

void CFFOutputFile::Begin()
{
    AVFormatContext* ctx = m_ctx.get();
    if (m_callerIO) {
        ctx->pb = m_callerIO;
        ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    } else if (m_stream) {
        const int size = 64 * 1024;
        auto* buffer = static_cast<unsigned char*>(av_malloc(size));
        if (!buffer)
            throw std::bad_alloc();
        AVIOContext* io = avio_alloc_context(buffer, size, 1, m_stream, nullptr, WritePacketToStream, SeekStream);
        if (!io) {
            av_free(buffer);
            throw std::bad_alloc();
        }
        m_customIO.reset(io);
        ctx->pb = io;
        ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    } else {
        Create();
    }
    int err = avformat_write_header(ctx, nullptr);
    if (err < 0)
        QB_FAIL_AV(QB_ERR_MEDIA, MediaStep::OpenOutput, err, m_path);
    m_begun = true;
}

void CFFOutputFile::Create()
{
    AVFormatContext* ctx = m_ctx.get();
    if (m_stream || ctx->pb || (ctx->oformat->flags & AVFMT_NOFILE))
        return;
    // A file that is there and empty (the working name a job made for its
    // output) is written as it is. Truncating it, though nothing is cut,
    // makes ext4 take it for a file rewritten in place and write all of it
    // out to the disk when it is closed: seconds on a long output.
    struct stat st
    {
    };
    const bool empty = ::stat(m_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
    AVDictionary* options = nullptr;
    if (empty)
        av_dict_set(&options, "truncate", "0", 0);
    int err = avio_open2(&ctx->pb, m_path.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    // Something written to it meanwhile is cut off after all.
    if (err >= 0 && empty && avio_size(ctx->pb) != 0) {
        avio_closep(&ctx->pb);
        err = avio_open(&ctx->pb, m_path.c_str(), AVIO_FLAG_WRITE);
    }
    if (err < 0)
        QB_FAIL_AV(QB_ERR_FILE_IO, MediaStep::OpenOutput, err, m_path);
}

void CFFOutputFile::KeepDecodingOrder(AVPacket* packet, const AVStream* st, int64_t& lastDts) const
{
    // Times that repeat or run back (a recorder's first pictures share a
    // time, the second decoded before the first) are written as the ffmpeg
    // program's stream copy writes them, in the stream's own time base:
    // what two times rounded to one tick would otherwise be, the muxer
    // refuses. A packet decoded after it is shown goes where the two times
    // and the one after the packet before agree; one decoded no later than
    // the packet before goes just after it (or at it, where the container
    // takes equal times), shown no earlier.
    if (m_ctx->oformat->flags & AVFMT_NOTIMESTAMPS)
        return;
    if (packet->dts != AV_NOPTS_VALUE && packet->pts != AV_NOPTS_VALUE && packet->dts > packet->pts) {
        // The first packet of a stream is shown at once.
        const int64_t next = lastDts != AV_NOPTS_VALUE ? lastDts + 1 : packet->pts;
        const int64_t middle = packet->pts + packet->dts + next - std::min({packet->pts, packet->dts, next}) -
                               std::max({packet->pts, packet->dts, next});
        packet->pts = packet->dts = middle;
    }
    const AVMediaType type = st->codecpar->codec_type;
    const bool timed = type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_SUBTITLE;
    if (timed && packet->dts != AV_NOPTS_VALUE && lastDts != AV_NOPTS_VALUE) {
        const int64_t least = lastDts + ((m_ctx->oformat->flags & AVFMT_TS_NONSTRICT) ? 0 : 1);
        if (packet->dts < least) {
            if (packet->pts != AV_NOPTS_VALUE && packet->pts >= packet->dts)
                packet->pts = std::max(packet->pts, least);
            packet->dts = least;
        }
    }
    lastDts = packet->dts;
}

void CFFOutputFile::KeepSoundFrames(int index, AVRational sourceTimeBase)
{
    if (index < 0 || index >= static_cast<int>(m_ctx->nb_streams) || index >= kMaxStreams)
        QB_FAULT(QB_ERR_BAD_PARAM, "no output stream " + std::to_string(index));
    if (sourceTimeBase.num > 0 && sourceTimeBase.den > 0)
        m_stats[index].soundSource = sourceTimeBase;
}

int64_t CFFOutputFile::SoundFrameShift(const AVPacket* packet, AVRational from, AVStream* st, StreamStats& stats) const
{
    AVCodecParameters* par = st->codecpar;
    if (stats.soundSource.num <= 0 || packet->dts == AV_NOPTS_VALUE || par->sample_rate <= 0)
        return 0;
    int frame = av_get_audio_frame_duration2(par, packet->size);
    if (frame <= 0)
        frame = par->frame_size;
    if (frame <= 0)
        return 0;
    // The packet's time on the source's own clock (exact: the source gave
    // it in those steps), then on the stream's, kept on the frame grid
    // where the source's step allows.
    const int64_t inSource = av_rescale_q(packet->dts, from, stats.soundSource);
    const int64_t kept = av_rescale_delta(stats.soundSource, inSource, AVRational{1, par->sample_rate}, frame,
                                          &stats.soundEnd, st->time_base);
    return kept - av_rescale_q(packet->dts, from, st->time_base);
}

void CFFOutputFile::Write(AVPacket* packet, AVRational from)
{
    if (!m_begun || m_ended)
        QB_FAULT(QB_ERR_UNEXPECTED, "the output " + m_path + " was written to before it was begun or after its end");
    const int index = packet->stream_index;
    if (index < 0 || index >= static_cast<int>(m_ctx->nb_streams))
        QB_FAULT(QB_ERR_BAD_PARAM, "no output stream " + std::to_string(index));
    AVStream* st = m_ctx->streams[index];
    if (st->codecpar->codec_id == AV_CODEC_ID_VP9 && st->codecpar->format < 0 && (packet->flags & AV_PKT_FLAG_KEY))
        DescribeVp9(st->codecpar, packet->data, packet->size);
    StreamStats& stats = m_stats[index];
    const int64_t shift = SoundFrameShift(packet, from, st, stats);
    av_packet_rescale_ts(packet, from, st->time_base);
    if (shift != 0) {
        packet->dts += shift;
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts += shift;
    }
    KeepDecodingOrder(packet, st, stats.lastDts);
    stats.bytes.fetch_add(static_cast<uint64_t>(std::max(packet->size, 0)), std::memory_order_relaxed);
    int64_t end = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (end != AV_NOPTS_VALUE) {
        if (packet->duration > 0)
            end += packet->duration;
        int64_t ms = av_rescale_q(end, st->time_base, AVRational{1, 1000});
        if (ms > 0 && ms <= UINT32_MAX && static_cast<uint32_t>(ms) > stats.ms.load(std::memory_order_relaxed))
            stats.ms.store(static_cast<uint32_t>(ms), std::memory_order_relaxed);
        const int64_t start = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        stats.firstMs = std::min(stats.firstMs, av_rescale_q(start, st->time_base, AVRational{1, 1000}));
        stats.endMs = std::max(stats.endMs, av_rescale_q(end, st->time_base, AVRational{1, 1000}));
    }
    ++stats.packets;
    const int64_t at = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    int err = av_interleaved_write_frame(m_ctx.get(), packet);
    // A packet the container refuses is named, not only the file: which
    // stream, and where.
    if (err == AVERROR(EINVAL)) {
        const AVMediaType type = st->codecpar->codec_type;
        const char* stream = type == AVMEDIA_TYPE_VIDEO      ? "video"
                             : type == AVMEDIA_TYPE_AUDIO    ? "audio"
                             : type == AVMEDIA_TYPE_SUBTITLE ? "subtitle"
                                                             : "";
        const std::string when =
            at != AV_NOPTS_VALUE ? "at " + std::to_string(av_rescale_q(at, st->time_base, AVRational{1, 1000})) + " ms"
                                 : std::string("without a time");
        QB_FAIL_AV_DETAIL(QB_ERR_MEDIA, MediaStep::WriteOutput, err, m_path, stream,
                          std::string("the ") + m_ctx->oformat->name + " container refused a packet " + when);
    }
    if (err < 0)
        QB_FAIL_AV(QB_ERR_FILE_IO, MediaStep::WriteOutput, err, m_path);
}

void CFFOutputFile::End(bool success)
{
    if (!m_begun || m_ended)
        return;
    m_ended = true;
    AVFormatContext* ctx = m_ctx.get();
    int err = 0;
    if (success) {
        err = av_write_trailer(ctx);
        if (err >= 0 && ctx->pb) {
            avio_flush(ctx->pb);
            err = ctx->pb->error;
        }
    }
    if (!m_customIO && !m_callerIO && ctx->pb && !(ctx->oformat->flags & AVFMT_NOFILE)) {
        int closeErr = avio_closep(&ctx->pb);
        if (err >= 0 && closeErr < 0)
            err = closeErr;
    }
    if (success && err < 0)
        QB_FAIL_AV(QB_ERR_FILE_IO, MediaStep::FinishOutput, err, m_path);
    m_whole = success;
}

bool CFFOutputFile::Written(int index, uint64_t* packets, int64_t* firstMs, int64_t* endMs) const
{
    if (!m_whole || index < 0 || index >= kMaxStreams || index >= static_cast<int>(m_ctx->nb_streams))
        return false;
    const StreamStats& stats = m_stats[index];
    const int64_t first = stats.packets && stats.firstMs != INT64_MAX ? stats.firstMs : 0;
    if (packets)
        *packets = stats.packets;
    if (firstMs)
        *firstMs = first;
    if (endMs)
        *endMs = stats.packets && stats.endMs != INT64_MIN ? stats.endMs : first;
    return true;
}

void CFFOutputFile::Stats(int index, uint64_t* bytes, uint32_t* ms) const
{
    uint64_t b = 0;
    uint32_t t = 0;
    if (index >= 0 && index < kMaxStreams) {
        b = m_stats[index].bytes.load(std::memory_order_relaxed);
        t = m_stats[index].ms.load(std::memory_order_relaxed);
    }
    if (bytes)
        *bytes = b;
    if (ms)
        *ms = t;
}

} // namespace Solvane
