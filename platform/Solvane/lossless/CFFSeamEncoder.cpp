#include "CFFSeamEncoder.h"

#include "BitstreamEdit.h"
#include "CBaseException.h"
#include "FFErrors.h"
#include "SolvaneFF.h"
#include "SolvaneFFLog.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

namespace Solvane {

namespace {

// A quality at which the encoded pictures differ from the copied ones by
// less than an eye sees at a seam (well above 45 dB PSNR).
const char* const kSeamCrf = "10";
const int kMpeg2Quantiser = 2;
const int kMpeg4Quantiser = 2;
// The largest time resolution an MPEG-4 Part 2 object layer can state.
const int kMpeg4MostTicks = 65535;

const char* H264ProfileName(int profile)
{
    switch (profile & ~FF_PROFILE_H264_CONSTRAINED) {
    case FF_PROFILE_H264_BASELINE: return "baseline";
    case FF_PROFILE_H264_MAIN: return "main";
    case FF_PROFILE_H264_HIGH: return "high";
    case FF_PROFILE_H264_HIGH_10: return "high10";
    case FF_PROFILE_H264_HIGH_422: return "high422";
    case FF_PROFILE_H264_HIGH_444_PREDICTIVE: return "high444";
    default: return nullptr;
    }
}

const char* HevcProfileName(int profile, AVPixelFormat format)
{
    if (profile == FF_PROFILE_HEVC_MAIN_10)
        return "main10";
    if (profile == FF_PROFILE_HEVC_MAIN)
        return "main";
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    return d && d->comp[0].depth > 8 ? "main10" : "main";
}

// The user data of an MPEG-4 Part 2 stream's headers: who made it.
std::string Mpeg4Maker(const AVCodecParameters* par)
{
    if (!par->extradata)
        return std::string();
    return Mpeg4UserDataOf(Mpeg4HeadersOf(par->extradata, par->extradata_size));
}

// DivX's packed bitstream holds two pictures in one packet: pictures
// encoded again, one a packet, would not stand between them.
bool PackedMpeg4(const AVCodecParameters* par)
{
    const std::string maker = Mpeg4Maker(par);
    const size_t divx = maker.find("DivX");
    if (divx == std::string::npos)
        return false;
    const size_t end = maker.find('\0', divx);
    const std::string text = maker.substr(divx, end == std::string::npos ? std::string::npos : end - divx);
    return !text.empty() && text.back() == 'p';
}

} // namespace

const AVCodec* CFFSeamEncoder::EncoderFor(const AVCodecParameters* par)
{
    const char* name = nullptr;
    switch (par->codec_id) {
    case AV_CODEC_ID_H264: name = "libx264"; break;
    case AV_CODEC_ID_HEVC: name = "libx265"; break;
    case AV_CODEC_ID_MPEG2VIDEO: name = "mpeg2video"; break;
    case AV_CODEC_ID_VP9: name = "libvpx-vp9"; break;
    case AV_CODEC_ID_MPEG4:
        if (PackedMpeg4(par))
            return nullptr;
        name = "mpeg4";
        break;
    default: return nullptr;
    }
    return avcodec_find_encoder_by_name(name);
}

CFFSeamEncoder::CFFSeamEncoder(const AVStream* source, const std::string& path) : m_source(source), m_path(path)
{
    const AVRational rate = StreamFrameRate(source);
    m_frameTicks = rate.num > 0 && rate.den > 0 ? av_rescale_q(1, av_inv_q(rate), source->time_base) : 1;
    if (m_frameTicks <= 0)
        m_frameTicks = 1;
}

FF::CodecContextPtr CFFSeamEncoder::OpenDecoder() const
{
    const AVCodec* codec = avcodec_find_decoder(m_source->codecpar->codec_id);
    if (!codec)
        QB_FAIL(QB_ERR_MEDIA, FailureKind::CodecMissing, {"codec", avcodec_get_name(m_source->codecpar->codec_id)},
                {"role", "decoder"}, {"stream", "video"}, {"file", m_path});
    FF::CodecContextPtr ctx = FF::MakeCodecContext(codec);
    if (const int err = avcodec_parameters_to_context(ctx.get(), m_source->codecpar); err < 0)
        QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::DecodePictures, err, m_path, "video");
    ctx->pkt_timebase = m_source->time_base;
    ctx->thread_count = 0;
    // Slices only: what the decoder says is said by this context, not by
    // copies of it on threads of their own.
    ctx->thread_type = FF_THREAD_SLICE;
    if (const int err = avcodec_open2(ctx.get(), codec, nullptr); err < 0)
        QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::DecodePictures, err, m_path, "video");
    return ctx;
}

FF::CodecContextPtr CFFSeamEncoder::OpenEncoder(const AVFrame* first) const
{
    const AVCodecParameters* par = m_source->codecpar;
    const AVCodec* codec = EncoderFor(par);
    if (!codec)
        QB_FAIL(QB_ERR_MEDIA, FailureKind::CodecMissing, {"codec", avcodec_get_name(par->codec_id)},
                {"role", "encoder"}, {"stream", "video"}, {"file", m_path});
    FF::CodecContextPtr ctx = FF::MakeCodecContext(codec);
    ctx->width = first->width;
    ctx->height = first->height;
    ctx->pix_fmt = static_cast<AVPixelFormat>(first->format);
    ctx->sample_aspect_ratio = par->sample_aspect_ratio;
    ctx->color_primaries = par->color_primaries;
    ctx->color_trc = par->color_trc;
    ctx->colorspace = par->color_space;
    ctx->color_range = par->color_range;
    ctx->chroma_sample_location = par->chroma_location;
    ctx->field_order = par->field_order;
    // Interlaced pictures are encoded interlaced, in the source's field
    // order (each picture says which field comes first).
    const bool interlaced =
        first->interlaced_frame || (par->field_order != AV_FIELD_UNKNOWN && par->field_order != AV_FIELD_PROGRESSIVE);
    if (interlaced && par->codec_id != AV_CODEC_ID_VP9) {
        ctx->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
        if (ctx->field_order == AV_FIELD_UNKNOWN || ctx->field_order == AV_FIELD_PROGRESSIVE)
            ctx->field_order = first->top_field_first ? AV_FIELD_TT : AV_FIELD_BB;
    }
    const AVRational rate = StreamFrameRate(m_source);
    ctx->framerate = rate.num > 0 ? rate : AVRational{25, 1};
    // MPEG-2 knows only its own frame rates as time bases, MPEG-4 Part 2
    // none finer than its object layer can state; H.264 states its timing
    // in the picture rate's steps, so that the encoded pictures keep the
    // copied ones' rate; the others take the source's, so that the times
    // need no rounding.
    ctx->time_base = m_source->time_base;
    if (par->codec_id == AV_CODEC_ID_MPEG2VIDEO || par->codec_id == AV_CODEC_ID_H264 ||
        (par->codec_id == AV_CODEC_ID_MPEG4 && m_source->time_base.den > kMpeg4MostTicks))
        ctx->time_base = av_inv_q(ctx->framerate);
    ctx->max_b_frames = 0;
    ctx->gop_size = 100000;
    ctx->thread_count = 0;
    ctx->profile = par->profile;
    ctx->level = par->level;
    AVDictionary* options = nullptr;
    switch (par->codec_id) {
    case AV_CODEC_ID_H264:
        if (const char* profile = H264ProfileName(par->profile))
            av_dict_set(&options, "profile", profile, 0);
        av_dict_set(&options, "crf", kSeamCrf, 0);
        av_dict_set(&options, "preset", "veryfast", 0);
        // The encoded pictures hold back as many pictures for reordering
        // as the source says its own do (every picture after the first is
        // still a P picture): a decoder that meets a new sequence telling
        // of fewer drops the copied pictures it still holds back.
        if (par->video_delay > 0) {
            ctx->max_b_frames = std::min(par->video_delay, 2);
            av_dict_set(&options, "b-pyramid", par->video_delay > 1 ? "normal" : "none", 0);
        }
        break;
    case AV_CODEC_ID_HEVC: {
        av_dict_set(&options, "profile", HevcProfileName(par->profile, ctx->pix_fmt), 0);
        av_dict_set(&options, "crf", kSeamCrf, 0);
        av_dict_set(&options, "preset", "veryfast", 0);
        std::string params = "log-level=error:bframes=0:open-gop=0";
        if (par->level > 0) {
            char level[16];
            std::snprintf(level, sizeof level, ":level-idc=%.1f", par->level / 30.0);
            params += level;
        }
        av_dict_set(&options, "x265-params", params.c_str(), 0);
        break;
    }
    case AV_CODEC_ID_MPEG2VIDEO:
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ctx->global_quality = FF_QP2LAMBDA * kMpeg2Quantiser;
        ctx->gop_size = 15;
        break;
    case AV_CODEC_ID_MPEG4:
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ctx->global_quality = FF_QP2LAMBDA * kMpeg4Quantiser;
        ctx->gop_size = 600;
        // No user data of the encoder's own: the pictures carry the
        // source's (CBitstreamEdit), so that a decoder treats them as it
        // treats the copied ones (its inverse transform, the quirks of the
        // source's encoder it allows for).
        ctx->flags |= AV_CODEC_FLAG_BITEXACT;
        // A source with B-pictures says a decoder holds one picture back;
        // the encoded ones say the same (each still a P picture), else a
        // decoder meeting them drops the copied picture it holds.
        if (par->video_delay > 0)
            ctx->max_b_frames = 1;
        break;
    case AV_CODEC_ID_VP9:
        av_dict_set(&options, "crf", "4", 0);
        av_dict_set(&options, "b", "0", 0);
        av_dict_set(&options, "lag-in-frames", "0", 0);
        av_dict_set(&options, "auto-alt-ref", "0", 0);
        av_dict_set(&options, "cpu-used", "4", 0);
        av_dict_set(&options, "row-mt", "1", 0);
        break;
    default: break;
    }
    const int err = avcodec_open2(ctx.get(), codec, &options);
    av_dict_free(&options);
    if (err < 0)
        QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::EncodePictures, err, m_path, "video");
    return ctx;
}

void CFFSeamEncoder::Receive(AVCodecContext* encoder, std::vector<FF::PacketPtr>& out,
                             const std::function<void()>& each) const
{
    for (;;) {
        FF::PacketPtr packet = FF::MakePacket();
        const int err = avcodec_receive_packet(encoder, packet.get());
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return;
        if (err < 0)
            QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::EncodePictures, err, m_path, "video");
        out.push_back(std::move(packet));
        each();
    }
}

std::vector<FF::PacketPtr> CFFSeamEncoder::Encode(const std::vector<AVPacket*>& packets, int64_t from, int64_t to,
                                                  int64_t delay, int64_t* end)
{
    FF::CodecContextPtr decoder = OpenDecoder();
    // Decoding starts at the group's key picture: whatever its pictures refer
    // to before it is missing, and nothing the cut keeps.
    const CFFQuietMissingReferences quiet(decoder.get());
    FF::CodecContextPtr encoder;
    FF::FramePtr frame = FF::MakeFrame();
    std::vector<FF::PacketPtr> out;
    // Times of the pictures handed to the encoder, in order: it holds none
    // back or reorders none, so its packets take them one by one.
    std::deque<int64_t> times;
    int64_t last = kNoTime;
    int64_t encodedLast = kNoTime;
    // How far the call got, told as a time from `from` to the pictures'
    // end: each picture decoded and each one encoded counts alike, so the
    // pictures decoded before the first one kept and those the encoder
    // holds back to its end move it too.
    int64_t span = 0, kept = 0;
    for (const AVPacket* packet : packets) {
        if (packet->pts == AV_NOPTS_VALUE || packet->pts < from || packet->pts >= to)
            continue;
        span = std::max(span, packet->pts + m_frameTicks - from);
        ++kept;
    }
    const double units = static_cast<double>(packets.size() + kept);
    size_t decoded = 0;
    auto tell = [&] {
        if (m_onPicture && units > 0)
            m_onPicture(from + static_cast<int64_t>(span * std::min(1.0, (decoded + out.size()) / units)));
    };
    auto take = [&] {
        for (;;) {
            const int err = avcodec_receive_frame(decoder.get(), frame.get());
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
                return;
            if (err < 0)
                QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::DecodePictures, err, m_path, "video");
            ++decoded;
            const int64_t pts = frame->best_effort_timestamp;
            if (pts != AV_NOPTS_VALUE && pts >= from && pts < to && (last == kNoTime || pts > last)) {
                if (!encoder)
                    encoder = OpenEncoder(frame.get());
                times.push_back(pts);
                last = pts;
                // On a coarser clock than the source's, a picture off its
                // rate's grid still comes after the one before it.
                const int64_t at = av_rescale_q(pts, m_source->time_base, encoder->time_base);
                frame->pts = encodedLast != kNoTime ? std::max(at, encodedLast + 1) : at;
                encodedLast = frame->pts;
                // No B-pictures: the packets come out in the pictures' order.
                frame->pict_type =
                    times.size() > 1 && encoder->max_b_frames > 0 ? AV_PICTURE_TYPE_P : AV_PICTURE_TYPE_NONE;
                if (const int sent = avcodec_send_frame(encoder.get(), frame.get()); sent < 0)
                    QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::EncodePictures, sent, m_path, "video");
                Receive(encoder.get(), out, tell);
            }
            av_frame_unref(frame.get());
            tell();
        }
    };
    // The pictures shown before the first key picture (an open group's
    // leading ones) refer to pictures before it, which the decoder is not
    // given: they can't be decoded, and the cut leaves them out.
    const int64_t keyShown = packets.empty() ? AV_NOPTS_VALUE : packets.front()->pts;
    for (AVPacket* packet : packets) {
        if (keyShown != AV_NOPTS_VALUE && packet->pts != AV_NOPTS_VALUE && packet->pts < keyShown)
            continue;
        int err = avcodec_send_packet(decoder.get(), packet);
        if (err == AVERROR(EAGAIN)) {
            take();
            err = avcodec_send_packet(decoder.get(), packet);
        }
        if (err < 0 && err != AVERROR_INVALIDDATA)
            QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::DecodePictures, err, m_path, "video");
        take();
    }
    avcodec_send_packet(decoder.get(), nullptr);
    take();
    if (encoder) {
        if (const int err = avcodec_send_frame(encoder.get(), nullptr); err < 0)
            QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::EncodePictures, err, m_path, "video");
        Receive(encoder.get(), out, tell);
    }
    if (out.size() != times.size())
        QB_FAIL_STEP(QB_ERR_MEDIA, MediaStep::EncodePictures, m_path,
                     "the encoder at a cut gave " + std::to_string(out.size()) + " pictures for " +
                         std::to_string(times.size()));
    for (size_t i = 0; i < out.size(); ++i) {
        AVPacket* p = out[i].get();
        p->pts = times[i];
        p->dts = times[i] - delay;
        p->duration = i + 1 < times.size() ? times[i + 1] - times[i] : m_frameTicks;
        p->time_base = m_source->time_base;
    }
    if (end)
        *end = times.empty() ? from : times.back() + m_frameTicks;
    return out;
}

} // namespace Solvane
