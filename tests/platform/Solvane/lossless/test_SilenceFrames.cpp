// The silence a lossless output fills a gap between clips' sound with: made
// in the sound's own codec with its rate and channels, each packet decoded
// by the stream's own description (its AudioSpecificConfig for AAC) to a
// whole frame of quiet samples, PCM cut to the sample; and none where the
// description's frames can't be made here (HE-AAC, Vorbis, frames of
// another size).

#include "CSilenceFrames.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct ParametersDeleter
{
    // The free function takes the address of the pointer and nulls it, here only the deleter's own
    // copy; it releases the extradata along with the parameters.
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
using ParametersPtr = std::unique_ptr<AVCodecParameters, ParametersDeleter>;

// Builds by hand the description a demuxer would give. The tests hand the same one to the silence
// maker and to the decoder, so the packets are judged by the stream's own terms. An empty config
// leaves the extradata null.
ParametersPtr Stream(AVCodecID codec, int rate, int channels, int profile = FF_PROFILE_UNKNOWN,
                     const std::vector<uint8_t>& config = {})
{
    ParametersPtr par(avcodec_parameters_alloc());
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = codec;
    par->sample_rate = rate;
    par->profile = profile;
    av_channel_layout_default(&par->ch_layout, channels);
    if (!config.empty()) {
        // FFmpeg's allocator is needed because the parameters' free releases this buffer. The
        // zeroed padding is there for bit readers that run past the end, and extradata_size leaves
        // it out.
        par->extradata = static_cast<uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(par->extradata, config.data(), config.size());
        par->extradata_size = static_cast<int>(config.size());
    }
    return par;
}

// Each packet as the stream's decoder gives it: its samples, and the
// loudest of them (0 is silence, 1 full scale).
struct Decoded
{
    std::vector<int> samples;
    double loudest = 0;
    std::string error;
};

// Opens a fresh decoder and feeds it the packets in order. It is never drained with a null packet,
// so only frames that come out after a send are counted.
Decoded Decode(const AVCodecParameters* par, const std::vector<FF::PacketPtr>& packets)
{
    Decoded d;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    FF::CodecContextPtr ctx = FF::MakeCodecContext(codec);
    if (avcodec_parameters_to_context(ctx.get(), par) < 0 || avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        d.error = "the decoder would not open";
        return d;
    }
    FF::FramePtr frame = FF::MakeFrame();
    for (const FF::PacketPtr& packet : packets) {
        if (avcodec_send_packet(ctx.get(), packet.get()) < 0) {
            d.error = "a packet the decoder refused";
            return d;
        }
        // Any negative return ends the loop, whether the decoder wants more input or failed. A
        // failure here sets no error and shows only as samples missing from the caller's total.
        while (avcodec_receive_frame(ctx.get(), frame.get()) >= 0) {
            d.samples.push_back(frame->nb_samples);
            const int planes =
                av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format)) ? frame->ch_layout.nb_channels : 1;
            // Planar sound has a plane for each channel, packed sound one plane with the channels
            // interleaved. 1024 stereo samples are two planes of 1024 values or one of 2048.
            const int each = frame->nb_samples * (planes == 1 ? frame->ch_layout.nb_channels : 1);
            for (int p = 0; p < planes; ++p) {
                for (int i = 0; i < each; ++i) {
                    double v = 0;
                    switch (frame->format) {
                    case AV_SAMPLE_FMT_FLTP:
                    case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float*>(frame->extended_data[p])[i]; break;
                    case AV_SAMPLE_FMT_S16P:
                    case AV_SAMPLE_FMT_S16:
                        v = reinterpret_cast<const int16_t*>(frame->extended_data[p])[i] / 32768.0;
                        break;
                    // Unsigned 8-bit sound rests at 128, so a byte of 0 reads as -1, full scale.
                    case AV_SAMPLE_FMT_U8: v = (frame->extended_data[p][i] - 128) / 128.0; break;
                    // Full scale makes an unread format fail the loudness check instead of passing
                    // for silence.
                    default: v = 1; // a format this test does not read
                    }
                    d.loudest = std::max(d.loudest, std::fabs(v));
                }
            }
            av_frame_unref(frame.get());
        }
    }
    return d;
}

struct Case
{
    const char* name;
    AVCodecID codec;
    int rate;
    int channels;
    int profile;
    std::vector<uint8_t> config; // an AAC stream's AudioSpecificConfig
    int frameSamples;            // the stream's own frames
    // 1 marks PCM, which can be cut at any sample, whatever frame size the stream has.
    int made;                    // FrameSamples' answer: 0 none
};

const std::vector<Case> kCases = {
    // Object type 2 (LC), 44.1 kHz, two channels.
    {"AAC LC by its description", AV_CODEC_ID_AAC, 44100, 2, FF_PROFILE_UNKNOWN, {0x12, 0x10}, 1024, 1024},
    {"AAC LC by its profile, 48 kHz mono", AV_CODEC_ID_AAC, 48000, 1, FF_PROFILE_AAC_LOW, {0x11, 0x88}, 1024, 1024},
    {"AAC LC of 960-sample frames", AV_CODEC_ID_AAC, 48000, 2, FF_PROFILE_AAC_LOW, {0x11, 0x94}, 960, 0},
    // Object type 5 (SBR) over 24 kHz LC.
    {"HE-AAC", AV_CODEC_ID_AAC, 48000, 2, FF_PROFILE_AAC_HE, {0x2b, 0x11, 0x88, 0x00}, 2048, 0},
    {"MP3, 48 kHz", AV_CODEC_ID_MP3, 48000, 2, FF_PROFILE_UNKNOWN, {}, 1152, 1152},
    {"MP3, 24 kHz", AV_CODEC_ID_MP3, 24000, 1, FF_PROFILE_UNKNOWN, {}, 576, 576},
    {"AC-3", AV_CODEC_ID_AC3, 48000, 2, FF_PROFILE_UNKNOWN, {}, 1536, 1536},
    {"Vorbis", AV_CODEC_ID_VORBIS, 48000, 2, FF_PROFILE_UNKNOWN, {}, 1024, 0},
    {"PCM, 16 bits", AV_CODEC_ID_PCM_S16LE, 48000, 2, FF_PROFILE_UNKNOWN, {}, 1000, 1},
    {"PCM, 8 bits unsigned", AV_CODEC_ID_PCM_U8, 22050, 1, FF_PROFILE_UNKNOWN, {}, 512, 1},
};

TEST(SilenceFrames, EachCodecsFramesDecodeToWholeFramesOfQuiet)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const ParametersPtr par = Stream(c.codec, c.rate, c.channels, c.profile, c.config);
        const int made = Solvane::CSilenceFrames::FrameSamples(par.get(), c.frameSamples);
        EXPECT_EQ(made, c.made);
        // Rows that expect no silence end here, so Frames is not called for them.
        if (made <= 0)
            continue;
        // Three frames, or 2.5 packets of PCM.
        const int64_t samples = made == 1 ? 2500 : 3 * made;
        // 3 * 1024 = 3072 samples of AAC make three packets, and so do 2500 of PCM, as 1024 + 1024
        // + 452. The maker is a temporary gone after this statement, so the packets must outlive
        // it.
        const std::vector<FF::PacketPtr> packets = Solvane::CSilenceFrames(par.get(), "test").Frames(samples);
        int64_t stated = 0;
        for (const FF::PacketPtr& p : packets)
            stated += p->duration;
        EXPECT_EQ(stated, samples) << "the packets' durations, in samples";
        EXPECT_EQ(packets.size(), 3u);
        const Decoded d = Decode(par.get(), packets);
        ASSERT_EQ(d.error, "");
        int64_t decoded = 0;
        for (int n : d.samples)
            decoded += n;
        EXPECT_EQ(decoded, samples) << "samples decoded";
        // The limit lets a lossy codec stray slightly: 32 of 32768 passes, 33 does not. In 8 bits
        // a single step, 1/128, is already too loud.
        EXPECT_LT(d.loudest, 1e-3) << "the loudest decoded sample";
    }
}

TEST(SilenceFrames, PcmIsCutToTheSample)
{
    const ParametersPtr par = Stream(AV_CODEC_ID_PCM_S16LE, 48000, 2);
    const std::vector<FF::PacketPtr> packets = Solvane::CSilenceFrames(par.get(), "test").Frames(2500);
    // Stops the test here on a wrong count, since the lines below index the packets.
    ASSERT_EQ(packets.size(), 3u);
    // Two channels of two bytes make 4 bytes a sample, so 4096 bytes in a full packet.
    EXPECT_EQ(packets[0]->size, 1024 * 4);
    EXPECT_EQ(packets[2]->size, 452 * 4);
    EXPECT_EQ(packets[2]->duration, 452);
    const ParametersPtr u8 = Stream(AV_CODEC_ID_PCM_U8, 22050, 1);
    const std::vector<FF::PacketPtr> quiet = Solvane::CSilenceFrames(u8.get(), "test").Frames(10);
    ASSERT_EQ(quiet.size(), 1u);
    // Zero bytes would be full negative scale in this format, so the fill must be 0x80.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(quiet[0]->data), 10), std::string(10, '\x80'));
}

} // namespace
