/*
 * Makes packets of silence in the codec of a given stream description. PCM is filled directly with
 * the codec's quiet byte; for other codecs an encoder is opened from the description, fed one
 * silent frame again and again, and its packets are collected and stripped of times and side data.
 * FrameSamples tests beforehand, with the same codec choice and encoder setup, whether this can
 * work and in what unit of samples to ask, so its answer should be known before Frames is called.
 */
#include "CSilenceFrames.h"

#include "CBaseException.h"
#include "FFErrors.h"
#include "Failure.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cstring>
#include <utility>

namespace Solvane {

namespace {

// The encoder whose frames a stream of `par` decodes, or null.
const AVCodec* EncoderFor(const AVCodecParameters* par)
{
    switch (par->codec_id) {
    case AV_CODEC_ID_AAC: {
        // FFmpeg's encoder writes AAC LC: the profile the description
        // states, or its AudioSpecificConfig's object type 2.
        const bool statedLc = par->profile == FF_PROFILE_AAC_LOW;
        // The object type is the top five bits of the first byte: 0x12 >> 3 = 2 is LC. A stream of
        // unknown profile without extradata is taken as LC, while extradata of a single byte is
        // refused.
        const bool configLc = par->profile == FF_PROFILE_UNKNOWN &&
                              (!par->extradata || (par->extradata_size >= 2 && (par->extradata[0] >> 3) == 2));
        return statedLc || configLc ? avcodec_find_encoder_by_name("aac") : nullptr;
    }
    case AV_CODEC_ID_MP3: return avcodec_find_encoder_by_name("libmp3lame");
    case AV_CODEC_ID_MP2: return avcodec_find_encoder_by_name("mp2");
    case AV_CODEC_ID_AC3: return avcodec_find_encoder_by_name("ac3");
    default: return nullptr;
    }
}

// Null means no encoder fits the description. A failure to open is null too where `path` is empty,
// as FrameSamples only asks whether it can be done; with a path it is thrown.
FF::CodecContextPtr OpenEncoder(const AVCodecParameters* par, const std::string& path)
{
    const AVCodec* codec = EncoderFor(par);
    if (!codec || par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0)
        return nullptr;
    FF::CodecContextPtr ctx = FF::MakeCodecContext(codec);
    ctx->sample_rate = par->sample_rate;
    ctx->time_base = AVRational{1, par->sample_rate};
    if (av_channel_layout_copy(&ctx->ch_layout, &par->ch_layout) < 0)
        throw std::bad_alloc();
    // A description may give only a channel count; the encoder then gets the default layout for
    // that count.
    if (ctx->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&ctx->ch_layout, par->ch_layout.nb_channels);
    ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    ctx->bit_rate = par->bit_rate > 0 ? par->bit_rate : 128000;
    if (const int err = avcodec_open2(ctx.get(), codec, nullptr); err < 0) {
        if (path.empty())
            return nullptr;
        QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::EncodeSound, err, path, "audio");
    }
    return ctx;
}

// The byte a PCM sample of `par`'s codec is silent with, or -1 for other
// codecs: PCM is silent sample by sample, in packets of any length.
int PcmQuietByte(const AVCodecParameters* par)
{
    // Unsigned 8-bit samples rest at the middle of their range, 0x80. Signed and float samples are
    // zero in every byte, so byte order and width don't matter and one memset serves them all.
    switch (par->codec_id) {
    case AV_CODEC_ID_PCM_U8: return 0x80;
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S24BE:
    case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_S32BE:
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F32BE:
    case AV_CODEC_ID_PCM_F64LE:
    case AV_CODEC_ID_PCM_F64BE: return 0;
    default: return -1;
    }
}

// Samples in one packet of PCM silence.
const int kPcmPacketSamples = 1024;

} // namespace

int CSilenceFrames::FrameSamples(const AVCodecParameters* par, int64_t frameSamples)
{
    if (PcmQuietByte(par) >= 0)
        return av_get_bits_per_sample(par->codec_id) > 0 && par->ch_layout.nb_channels > 0 ? 1 : 0;
    const FF::CodecContextPtr ctx = OpenEncoder(par, std::string());
    // The encoder's own frame length must equal the stream's: where it makes frames of 1024
    // samples, a stream of 960 gets 0.
    if (!ctx || ctx->frame_size <= 0 || ctx->frame_size != frameSamples)
        return 0;
    return ctx->frame_size;
}

// Only the pointer is kept, so the description must outlive this object.
CSilenceFrames::CSilenceFrames(const AVCodecParameters* par, std::string path) : m_par(par), m_path(std::move(path)) {}

std::vector<FF::PacketPtr> CSilenceFrames::Frames(int64_t samples) const
{
    std::vector<FF::PacketPtr> frames;
    if (samples <= 0)
        return frames;
    if (const int quiet = PcmQuietByte(m_par); quiet >= 0) {
        // Bytes for one sample of all channels: 16-bit stereo gives 2 * 2 = 4, so a full packet
        // holds 4096.
        const int64_t sampleBytes = int64_t(av_get_bits_per_sample(m_par->codec_id) / 8) * m_par->ch_layout.nb_channels;
        // The last packet takes the remainder: 2500 samples become 1024, 1024 and 452.
        for (int64_t from = 0; from < samples; from += kPcmPacketSamples) {
            const int64_t length = std::min<int64_t>(kPcmPacketSamples, samples - from);
            FF::PacketPtr packet = FF::MakePacket();
            if (av_new_packet(packet.get(), static_cast<int>(length * sampleBytes)) < 0)
                throw std::bad_alloc();
            std::memset(packet->data, quiet, static_cast<size_t>(packet->size));
            packet->duration = length;
            packet->flags |= AV_PKT_FLAG_KEY;
            frames.push_back(std::move(packet));
        }
        return frames;
    }
    const FF::CodecContextPtr ctx = OpenEncoder(m_par, m_path);
    if (!ctx || ctx->frame_size <= 0)
        QB_FAIL_STEP(QB_ERR_MEDIA, MediaStep::EncodeSound, m_path, "no encoder for the sound's silence");
    // Rounds down: with frames of 1024, a request for 2500 samples gives 2 frames, or 2048
    // samples. Callers ask for multiples of FrameSamples to lose nothing.
    const int64_t count = samples / ctx->frame_size;
    FF::FramePtr quiet = FF::MakeFrame();
    quiet->format = ctx->sample_fmt;
    quiet->nb_samples = ctx->frame_size;
    quiet->sample_rate = ctx->sample_rate;
    if (av_channel_layout_copy(&quiet->ch_layout, &ctx->ch_layout) < 0 || av_frame_get_buffer(quiet.get(), 0) < 0)
        throw std::bad_alloc();
    av_samples_set_silence(quiet->extended_data, 0, quiet->nb_samples, quiet->ch_layout.nb_channels,
                           static_cast<AVSampleFormat>(quiet->format));
    FF::PacketPtr packet = FF::MakePacket();
    auto receive = [&]() {
        int err;
        while ((err = avcodec_receive_packet(ctx.get(), packet.get())) >= 0) {
            // Packets beyond `count` are still received, so that the encoder is emptied, but not
            // kept.
            if (static_cast<int64_t>(frames.size()) < count)
                frames.push_back(FF::PacketPtr(av_packet_clone(packet.get())));
            av_packet_unref(packet.get());
            if (!frames.empty() && !frames.back())
                throw std::bad_alloc();
        }
        // EAGAIN asks for more input and EOF ends the drain; other errors are failures.
        if (err != AVERROR(EAGAIN) && err != AVERROR_EOF)
            QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::EncodeSound, err, m_path, "audio");
    };
    // An encoder holds back a few frames (its look-ahead): it is fed until
    // it has given as many as asked for, and then drained.
    for (int64_t sent = 0; static_cast<int64_t>(frames.size()) < count && sent < count + 16; ++sent) {
        // The time base is one sample, so the third frame of 1024 starts at 2048. At most 16
        // frames more than asked for are sent.
        quiet->pts = sent * ctx->frame_size;
        if (const int err = avcodec_send_frame(ctx.get(), quiet.get()); err < 0)
            QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::EncodeSound, err, m_path, "audio");
        receive();
    }
    // A null frame starts the drain, which brings out what the encoder still holds; it must come
    // after the last real frame.
    if (const int err = avcodec_send_frame(ctx.get(), nullptr); err < 0)
        QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::EncodeSound, err, m_path, "audio");
    receive();
    if (static_cast<int64_t>(frames.size()) < count)
        QB_FAIL_STEP(QB_ERR_MEDIA, MediaStep::EncodeSound, m_path, "the encoder gave too few frames of silence");
    // What an encoder tells of its delay (samples to skip at the start) is
    // no part of frames that go into the middle of a stream.
    for (FF::PacketPtr& frame : frames) {
        av_packet_free_side_data(frame.get());
        frame->pts = frame->dts = AV_NOPTS_VALUE;
        frame->duration = ctx->frame_size;
        frame->flags |= AV_PKT_FLAG_KEY;
    }
    return frames;
}

} // namespace Solvane
