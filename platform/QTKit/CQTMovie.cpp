/*
 * Writes a QuickTime movie with at most one video and one sound track through FFmpeg. Tracks come
 * first: the first sample writes the header, after which none can be added, and Flatten drains the
 * encoder and ends the file. RGB pictures go from AddVideoSample through a scaler into one reused
 * frame, then by SendPicture to the encoder and by WriteVideoPacket to the muxer; sound goes to
 * the muxer uncompressed. Problems are thrown as QTError inside, and Guarded turns them into the
 * error number a movie's call returns, keeping the text in m_error.
 */
#include "CQTMovie.h"

#include "CBaseException.h"
#include "CFFEncodeLoop.h"
#include "CFFOutputFile.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace QTKit {

namespace {

// What std::bad_alloc becomes, both in Guarded and in QTCreateMovieFile.
constexpr QTErr kMemFullErr = -108;

std::string Quote(const char* fourCC)
{
    // Reads four characters at most, so the code needs no terminating zero.
    return std::string("'") + std::string(fourCC, strnlen(fourCC, 4)) + "'";
}

// Fixed quantiser for a QuickTime quality: 1 at the top, 16 at the bottom.
int QScaleFor(unsigned quality)
{
    // Each limit belongs to the finer step: 768 gives 2 and 767 gives 4.
    if (quality >= 1023)
        return 1;
    if (quality >= 768)
        return 2;
    if (quality >= 512)
        return 4;
    if (quality >= 256)
        return 8;
    return 16;
}

// The x264 constant rate factor for a quality, with the same limits as QScaleFor; a lower factor
// means a better picture. It is text because it goes into the encoder's option dictionary: quality
// 600 gives "23".
const char* CrfFor(unsigned quality)
{
    if (quality >= 1023)
        return "12";
    if (quality >= 768)
        return "18";
    if (quality >= 512)
        return "23";
    if (quality >= 256)
        return "28";
    return "35";
}

// Only three steps here: 1023 gets the same profile as 768, and all qualities below 512 share the
// lowest one.
const char* DNxHRProfileFor(unsigned quality)
{
    if (quality >= 768)
        return "dnxhr_hq";
    if (quality >= 512)
        return "dnxhr_sq";
    return "dnxhr_lb";
}

// The size the encoder works at: the format's own, or the track's rounded
// down to whole chroma blocks.
void CodedSize(const CompressorRow& compressor, unsigned width, unsigned height, unsigned& codedW, unsigned& codedH)
{
    if (compressor.width && compressor.height) {
        codedW = compressor.width;
        codedH = compressor.height;
        return;
    }
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(compressor.pixFmt);
    // The descriptor gives the chroma block as powers of two. For 4:2:0 both steps are 2, so
    // 721x577 becomes 720x576; for 4:2:2 only the width is rounded, to 720x577. Without a
    // descriptor the steps are 1 and the size stays.
    const unsigned stepW = 1u << (desc ? desc->log2_chroma_w : 0);
    const unsigned stepH = 1u << (desc ? desc->log2_chroma_h : 0);
    codedW = width / stepW * stepW;
    codedH = height / stepH * stepH;
    // A track narrower than one chroma block would round down to nothing: a width of 1 with a step
    // of 2 becomes 2, not 0.
    if (codedW == 0)
        codedW = stepW;
    if (codedH == 0)
        codedH = stepH;
    if (compressor.family == CompressorFamily::DNxHR) {
        // The smallest picture DNxHR codes; smaller tracks are scaled up to it.
        codedW = std::max(codedW, 256u);
        codedH = std::max(codedH, 120u);
    }
}

// Lines a format keeps above its picture: MPEG IMX carries 32 of them
// (608 = 576 + 32 lines, 512 = 480 + 32).
unsigned PictureTop(const CompressorRow& compressor)
{
    return compressor.family == CompressorFamily::IMX ? 32u : 0u;
}

// The display aspect of a fixed frame's picture: standard definition is made
// 4:3 or 16:9, whichever lies nearer the pictures' shape (the two meet at
// their geometric mean); high definition is 16:9.
AVRational FrameAspect(unsigned pictureLines, double shape)
{
    // The limit is about 1.54, so a shape of 1.5 is made 4:3 and one of 1.6 is made 16:9. The
    // lines counted are those of the picture alone: an IMX frame of 608 lines comes in as 576 and
    // is standard definition.
    if (pictureLines <= 576 && shape < std::sqrt(4.0 / 3.0 * 16.0 / 9.0))
        return AVRational{4, 3};
    return AVRational{16, 9};
}

// A pixel shape as the formats write it: small terms, square when it is
// within rounding of square.
AVRational PixelShape(double value)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative values. A
    // value of 1.005 becomes 1:1; others become the nearest fraction with terms up to 255.
    if (!(value > 0.0) || std::fabs(value - 1.0) < 0.01)
        return AVRational{1, 1};
    return av_d2q(value, 255);
}

// The dictionary copies key and value, so the caller's strings need not outlive the call. A
// failure is taken as lack of memory.
void SetOption(AVDictionary** opts, const char* key, const char* value)
{
    if (av_dict_set(opts, key, value, 0) < 0)
        throw std::bad_alloc();
}

// Frees the options also when an exception leaves the function. avcodec_open2 takes out the
// entries it used and may replace the dictionary, so the owner holds the pointer itself and frees
// whatever is there at the end.
struct DictOwner
{
    AVDictionary* dict = nullptr;
    ~DictOwner() { av_dict_free(&dict); }
};

// The media layer's writing core fails with its own exception: the movie
// turns it into the error number of the call at hand, keeping the text.
template <typename F> void Translated(QTErr code, F&& body)
{
    // Only CBaseException is converted. A std::bad_alloc, for one, passes through and gets its own
    // error number in Guarded.
    try {
        body();
    } catch (const CBaseException& e) {
        throw QTError(code, e.GetExceptionMsg());
    }
}

// The compressor row of a video track's arguments; throws QTError naming
// what is wrong with them.
const CompressorRow* CheckVideoTrack(const char* fourCC, unsigned width, unsigned height, unsigned timeScale,
                                     unsigned sampleDuration)
{
    // The limit of 5 tells a four-character code from a longer string without reading past the
    // fifth byte: a longer one measures 5 and is refused.
    if (!fourCC || strnlen(fourCC, 5) != 4)
        throw QTError(qtParamErr, "a FourCC has four characters");
    if (timeScale == 0 || sampleDuration == 0)
        throw QTError(qtParamErr, "a video track needs a time scale and a sample duration "
                                  "(is the frame rate set?)");
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        throw QTError(qtParamErr,
                      "picture size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range");
    const CompressorRow* row = FindCompressorRow(fourCC);
    // A row may name a known format but no encoder; such a format can't be written and is refused
    // like an unknown code.
    if (!row || !row->encoder)
        throw QTError(qtNoCodecErr, "no image compressor for FourCC " + Quote(fourCC) + " in this system");
    return row;
}

// The encoder's pixel shape for pictures of the track's size, and where in
// its coded frame they go.
Solvane::PictureArea SetPixelShape(AVCodecContext* enc, const CompressorRow& compressor, unsigned width,
                                   unsigned height, double shape, double trackShape)
{
    // Expects the coded size to be set in the encoder already. The area returned is the whole
    // coded frame, less the lines a fixed format keeps above its picture.
    const unsigned codedW = unsigned(enc->width), codedH = unsigned(enc->height);
    Solvane::PictureArea frame;
    frame.width = int(codedW);
    frame.height = int(codedH);
    if (compressor.width && compressor.height) {
        // The format's own pixel shape over the lines that carry the picture.
        frame.y = int(PictureTop(compressor));
        frame.height -= frame.y;
        const AVRational dar = FrameAspect(unsigned(frame.height), trackShape);
        // Pixel shape is display shape times lines over columns. For a 720x608 IMX frame shown at
        // 4:3 the picture has 576 lines, which gives 4*576 : 3*720, reduced to 16:15.
        av_reduce(&enc->sample_aspect_ratio.num, &enc->sample_aspect_ratio.den, int64_t(dar.num) * frame.height,
                  int64_t(dar.den) * codedW, 65535);
    } else if (shape > 0.0) {
        // A shape set for the movie wins over the track's size: 16:9 on a coded 1440x1080 gives
        // pixels of 4:3.
        enc->sample_aspect_ratio = PixelShape(shape * codedH / codedW);
    } else {
        // A size only rounded to whole chroma blocks keeps square pixels;
        // one changed more shows at the track's own shape.
        const bool rounded = codedW <= width && codedH <= height && width - codedW < 4 && height - codedH < 4;
        // A 721x577 track coded as 720x576 keeps square pixels. A 100x100 track raised to 256x120
        // gets 100*120 : 100*256, which is 15:32, and so still shows as a square.
        if (rounded)
            enc->sample_aspect_ratio = AVRational{1, 1};
        else
            av_reduce(&enc->sample_aspect_ratio.num, &enc->sample_aspect_ratio.den, int64_t(width) * codedH,
                      int64_t(height) * codedW, 65535);
    }
    return frame;
}

// The colours a broadcast decoder assumes for the coded size, and the field
// order of an interlaced format.
void SetColoursAndFields(AVCodecContext* enc, const CompressorRow& compressor)
{
    // An RGB24 format gets no colour description here; AddVideoSample then finds the colour space
    // unspecified and leaves the scaler's colour settings alone.
    if (compressor.pixFmt != AV_PIX_FMT_RGB24) {
        const bool hd = enc->height > 576;
        enc->colorspace = hd ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
        enc->color_primaries = hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
        enc->color_trc = hd ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
        const bool jpegRange = compressor.pixFmt == AV_PIX_FMT_YUVJ420P || compressor.pixFmt == AV_PIX_FMT_YUVJ422P;
        enc->color_range = jpegRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    }
    // Interlaced DV of up to 576 lines has its bottom field first, other interlaced formats their
    // top field. AddVideoSample reads this value back to mark each picture, so stream and pictures
    // agree.
    if (compressor.interlaced)
        enc->field_order = compressor.family == CompressorFamily::DV && enc->height <= 576 ? AV_FIELD_BB : AV_FIELD_TT;
    else
        enc->field_order = AV_FIELD_PROGRESSIVE;
    // The field order only labels the stream. These flags are what let the MPEG-2 encoder
    // transform and predict by fields, which interlaced motion needs.
    if (compressor.interlaced &&
        (compressor.family == CompressorFamily::LongGOP || compressor.family == CompressorFamily::IMX))
        enc->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
}

// The compressor family's quality or rate settings for a QuickTime quality.
void SetRateControl(AVCodecContext* enc, const CompressorRow& compressor, unsigned quality, AVRational rate,
                    AVDictionary** opts)
{
    switch (compressor.family) {
    case CompressorFamily::QScale:
        // The encoder takes its quality in lambda units, of which a quantiser step has 118: a
        // scale of 2 becomes 236. AddVideoSample copies the value to each picture as well.
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = FF_QP2LAMBDA * QScaleFor(quality);
        break;
    case CompressorFamily::X264: SetOption(opts, "crf", CrfFor(quality)); break;
    case CompressorFamily::ProRes: SetOption(opts, "profile", compressor.profile); break;
    case CompressorFamily::DNxHR: SetOption(opts, "profile", DNxHRProfileFor(quality)); break;
    // The row's bit rate decides here, and the caller's quality has no effect.
    case CompressorFamily::LongGOP: {
        enc->bit_rate = compressor.bitRate;
        enc->rc_max_rate = compressor.bitRate;
        // The largest buffer the MPEG-2 high level allows for the layout.
        enc->rc_buffer_size = compressor.pixFmt == AV_PIX_FMT_YUV422P ? 47185920 : 9781248;
        // About half a second between key pictures, rounded to the nearest whole number: 13 at 25
        // pictures a second, 15 at 29.97.
        enc->gop_size = int(av_q2d(rate) / 2 + 0.5);
        enc->max_b_frames = 2;
        break;
    }
    // Constant bit rate with key pictures only, so quality has no effect here either. The least
    // and greatest rates equal the target, and the buffer holds a 25th of a second and starts
    // full: at 50,000,000 bits a second that is 2,000,000 bits, one picture's share at 25 pictures
    // a second.
    case CompressorFamily::IMX:
        enc->gop_size = 1;
        enc->max_b_frames = 0;
        enc->bit_rate = compressor.bitRate;
        enc->rc_min_rate = compressor.bitRate;
        enc->rc_max_rate = compressor.bitRate;
        enc->rc_buffer_size = int(compressor.bitRate / 25);
        enc->rc_initial_buffer_occupancy = enc->rc_buffer_size;
        enc->intra_dc_precision = 2; // 10-bit DC, as IMX decks expect
        enc->qmin = 1;
        enc->qmax = 12; // non-linear quantising takes 28 at most
        SetOption(opts, "intra_vlc", "1");
        SetOption(opts, "non_linear_quant", "1");
        // A lone coding context starts with a small packet that the
        // stuffing of a simple picture (black, a title, bars) outgrows;
        // two slice contexts get the full-size packet on any machine.
        enc->thread_count = std::max(2, av_cpu_count());
        break;
    default: break;
    }
}

} // namespace

// Joins what was being done with FFmpeg's own description of the error; av_strerror fills in a
// general text even for a number it does not know.
std::string FFErrorText(const std::string& what, int err)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, text, sizeof(text));
    return what + ": " + text;
}

CQTMovie::CQTMovie(const char* path) : m_path(path ? path : "")
{
    // A null path has become an empty one by now, so both are refused alike before any file is
    // made.
    if (m_path.empty())
        throw QTError(qtParamErr, "no path for the movie file");
    // The two steps report differently: setting up the format fails with qtMuxErr, creating the
    // file with qtFileErr. The compliance level between them needs the context that the first step
    // makes.
    Translated(qtMuxErr, [&] { m_out.reset(new Solvane::CFFOutputFile(m_path, nullptr, "mov", "")); });
    // The FourCC chosen by the caller stands, even where the muxer would pick
    // another tag of the same codec (HDV, XDCAM and IMX are all MPEG-2).
    m_out->Context()->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    Translated(qtFileErr, [&] { m_out->Create(); });
    m_packet = FF::MakePacket();
}

CQTMovie::~CQTMovie() = default;

void CQTMovie::Release()
{
    delete this;
}

// Runs the body of a call and turns what it throws into an error number and m_error. The handlers
// go from the special to the general, so that memory failure keeps its own number. Success leaves
// m_error as it was: the text belongs to the last call that failed, not to the last call.
template <typename F> QTErr CQTMovie::Guarded(F&& body) noexcept
{
    try {
        body();
        return qtNoErr;
    } catch (const QTError& e) {
        m_error = e.what();
        return e.Code();
    } catch (const std::bad_alloc&) {
        m_error = "out of memory";
        return kMemFullErr;
    } catch (const std::exception& e) {
        m_error = e.what();
        return qtParamErr;
    } catch (...) {
        m_error = "unknown failure";
        return qtParamErr;
    }
}

// Throws when the movie can no longer take the call at hand. Nothing is accepted after Flatten,
// and new tracks only until the header is written, because the header fixes the set of streams.
void CQTMovie::CheckOpen(bool forNewTrack)
{
    if (m_flattened)
        throw QTError(qtMovieDoneErr, "the movie was already flattened");
    if (forNewTrack && m_out->Begun())
        throw QTError(qtTrackOrderErr, "a track can't be added once samples were written");
}

QTErr CQTMovie::NewVideoTrack(const char* fourCC, unsigned width, unsigned height, unsigned timeScale,
                              unsigned sampleDuration, unsigned quality)
{
    // The encoder and the picture are built in locals and moved into m_video at the very end. A
    // refusal up to and including avcodec_open2 therefore leaves the movie with neither stream nor
    // track, and the caller may try again with other arguments.
    return Guarded([&] {
        CheckOpen(true);
        if (m_video.stream)
            throw QTError(qtTrackOrderErr, "the movie already has a video track");
        const CompressorRow* row = CheckVideoTrack(fourCC, width, height, timeScale, sampleDuration);
        const AVCodec* codec = avcodec_find_encoder_by_name(row->encoder);
        if (!codec)
            throw QTError(qtNoCodecErr, std::string("the installed FFmpeg has no encoder \"") + row->encoder +
                                            "\" for FourCC " + Quote(fourCC));

        // Pictures a second as a reduced fraction: time scale 600 with duration 24 gives 25:1, and
        // 30000 with 1001 stays as it is.
        AVRational trackRate{int(timeScale), int(sampleDuration)};
        av_reduce(&trackRate.num, &trackRate.den, trackRate.num, trackRate.den, INT32_MAX);
        const CompressorRow compressor = ResolveCompressorRow(*row, height, trackRate);
        unsigned codedW = 0, codedH = 0;
        CodedSize(compressor, width, height, codedW, codedH);
        // A format with its own rate has the encoder run at that rate, while the file is still
        // timed by the track: packets are counted in pictures and multiplied by sampleDuration on
        // writing.
        const AVRational encoderRate = compressor.rate.num ? compressor.rate : trackRate;

        FF::CodecContextPtr enc = FF::MakeCodecContext(codec);
        enc->width = int(codedW);
        enc->height = int(codedH);
        enc->pix_fmt = compressor.pixFmt;
        enc->framerate = encoderRate;
        // One tick is one picture, which is why AddVideoSample can number pictures 0, 1, 2 and so
        // on.
        enc->time_base = av_inv_q(encoderRate);
        const double trackShape = m_shape > 0.0 ? m_shape : double(width) / height;
        const Solvane::PictureArea frame = SetPixelShape(enc.get(), compressor, width, height, m_shape, trackShape);
        // Has to be set before the encoder is opened. It then puts its headers into the context,
        // from where AddVideoStream copies them to the track, rather than into the packets.
        if (m_out->NeedsGlobalHeader())
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // Zero leaves the number of threads to FFmpeg. SetRateControl must come later, since it
        // sets a number of its own for IMX.
        enc->thread_count = 0;
        SetColoursAndFields(enc.get(), compressor);
        DictOwner opts;
        SetRateControl(enc.get(), compressor, quality, encoderRate, &opts.dict);
        if (codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL)
            enc->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        const int err = avcodec_open2(enc.get(), codec, &opts.dict);
        if (err < 0) {
            char rate[32];
            std::snprintf(rate, sizeof(rate), "%.3f", av_q2d(encoderRate));
            throw QTError(qtCodecErr, FFErrorText(std::string("the encoder \"") + row->encoder + "\" refused " +
                                                      Quote(fourCC) + " at " + std::to_string(codedW) + "x" +
                                                      std::to_string(codedH) + ", " + rate + " pictures a second",
                                                  err));
        }

        // Only after opening: the stream's description is copied from the encoder, and some of it,
        // such as the headers, exists only then.
        AVStream* stream = AddVideoStream(enc.get(), fourCC, timeScale, trackRate);
        FF::FramePtr picture = FF::MakeFrame();
        picture->format = enc->pix_fmt;
        picture->width = enc->width;
        picture->height = enc->height;
        picture->sample_aspect_ratio = enc->sample_aspect_ratio;
        if (av_frame_get_buffer(picture.get(), 0) < 0)
            throw std::bad_alloc();

        const AVCodecDescriptor* desc = avcodec_descriptor_get(codec->id);
        // Where each picture is coded on its own, a repeated picture can be written as the same
        // packet again. Other codecs have to encode each repeat.
        m_video.intraOnly = desc && (desc->props & AV_CODEC_PROP_INTRA_ONLY);
        m_video.repeat = FF::MakePacket();
        m_video.stream = stream;
        m_video.encoder = std::move(enc);
        // The loop gets a plain pointer to the encoder, which m_video owns, so the encoder must
        // outlive it. The local enc is already empty after the move above.
        m_video.loop.reset(new Solvane::CFFEncodeLoop(m_video.encoder.get()));
        m_video.picture = std::move(picture);
        m_video.compressor = compressor;
        m_video.frame = frame;
        m_video.trackShape = trackShape;
        m_video.timeScale = timeScale;
        m_video.sampleDuration = sampleDuration;
    });
}

AVStream* CQTMovie::AddVideoStream(const AVCodecContext* enc, const char* fourCC, unsigned timeScale,
                                   AVRational trackRate)
{
    AVStream* stream = nullptr;
    Translated(qtParamErr, [&] { stream = m_out->AddStream(); });
    const int err = avcodec_parameters_from_context(stream->codecpar, enc);
    if (err < 0)
        throw QTError(qtCodecErr, FFErrorText("can't describe the video track", err));
    // Replaces the tag copied from the encoder. Reading four characters is in order because
    // CheckVideoTrack has checked the length.
    stream->codecpar->codec_tag = MKTAG(fourCC[0], fourCC[1], fourCC[2], fourCC[3]);
    stream->time_base = AVRational{1, int(timeScale)};
    stream->avg_frame_rate = trackRate;
    stream->sample_aspect_ratio = enc->sample_aspect_ratio;
    return stream;
}

QTErr CQTMovie::NewSoundTrack(int sampleRate, int channels, uint32_t layoutTag)
{
    return Guarded([&] {
        CheckOpen(true);
        if (m_sound.stream)
            throw QTError(qtTrackOrderErr, "the movie already has a sound track");
        if (sampleRate <= 0 || channels <= 0 || channels > 64)
            throw QTError(qtParamErr, "a sound track of " + std::to_string(channels) + " channels at " +
                                          std::to_string(sampleRate) + " Hz can't be made");
        AVStream* stream = nullptr;
        Translated(qtParamErr, [&] { stream = m_out->AddStream(); });
        AVCodecParameters* par = stream->codecpar;
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        // 32-bit float LPCM goes in its QuickTime form, big-endian: readers that
        // overlook the little-endian flag of the sample description (GStreamer)
        // would otherwise play the samples byte-swapped, as loud noise.
        par->codec_id = AV_CODEC_ID_PCM_F32BE;
        par->sample_rate = sampleRate;
        // A layout tag counts only when the channel count fits it. A stereo tag with 4 channels,
        // like an unknown tag, gives a track of 4 channels in no stated order.
        if (layoutTag == qtLayoutMono && channels == 1)
            av_channel_layout_from_mask(&par->ch_layout, AV_CH_LAYOUT_MONO);
        else if (layoutTag == qtLayoutStereo && channels == 2)
            av_channel_layout_from_mask(&par->ch_layout, AV_CH_LAYOUT_STEREO);
        else if (layoutTag == qtLayoutMPEG_5_1_A && channels == 6)
            av_channel_layout_from_mask(&par->ch_layout, AV_CH_LAYOUT_5POINT1); // L R C LFE Ls Rs
        else {
            par->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
            par->ch_layout.nb_channels = channels;
        }
        par->bits_per_coded_sample = 32;
        // One sample frame is a 4-byte float for each channel: 8 bytes in stereo, which at 48000
        // Hz makes 3,072,000 bits a second.
        par->block_align = 4 * channels;
        par->bit_rate = int64_t(sampleRate) * 32 * channels;
        // One tick is one sample frame, so m_sound.nextSample serves directly as the time stamp.
        stream->time_base = AVRational{1, sampleRate};
        m_sound.stream = stream;
        m_sound.channels = channels;
    });
}

void CQTMovie::WriteHeader()
{
    // Both sample calls and Flatten come through here, and only the first does the work. From then
    // on CheckOpen refuses new tracks.
    if (m_out->Begun())
        return;
    // The faststart flag has the muxer move the index to the front when the file is ended. The
    // video time scale is passed on so that durations stay exact: 1001 units of 30000 are not
    // rounded to some other scale.
    Solvane::FFOptions options{{"movflags", "+faststart"}};
    if (m_video.stream)
        options.emplace_back("video_track_timescale", std::to_string(m_video.timeScale));
    Translated(qtMuxErr, [&] {
        m_out->SetOptions(options);
        m_out->Begin();
    });
}

QTErr CQTMovie::AddVideoSample(const unsigned char* rgb, unsigned width, unsigned height, unsigned rowBytes,
                               unsigned count)
{
    return Guarded([&] {
        CheckOpen(false);
        if (!m_video.stream)
            throw QTError(qtNoTrackErr, "the movie has no video track");
        if (!rgb || width == 0 || height == 0 || rowBytes < 3 * width)
            throw QTError(qtParamErr, "bad picture: " + std::to_string(width) + "x" + std::to_string(height) + ", " +
                                          std::to_string(rowBytes) + " bytes a row");
        // Returns before the header is written, so a call with no repeats still leaves the movie
        // open for new tracks.
        if (count == 0)
            return;
        WriteHeader();

        VideoTrack& v = m_video;
        // The picture at its own shape inside the frame's picture lines.
        Solvane::PictureArea area =
            Solvane::FitPicture(m_shape > 0.0 ? m_shape : v.trackShape, v.frame.width, v.frame.height,
                                v.encoder->sample_aspect_ratio, v.encoder->pix_fmt, v.compressor.interlaced);
        // The fit is made within the picture lines alone and must be moved below the lines kept
        // above them: by 32 for IMX, by 0 elsewhere.
        area.y += v.frame.y;
        const bool bars = !Solvane::FillsFrame(area, v.encoder->width, v.encoder->height);
        // The scaler is kept between pictures and made anew only when the source size or the
        // target area changes, as it does when m_shape takes another value between samples.
        if (!v.scaler || v.srcWidth != width || v.srcHeight != height || v.area.x != area.x || v.area.y != area.y ||
            v.area.width != area.width || v.area.height != area.height) {
            SwsContext* sws = sws_getContext(int(width), int(height), AV_PIX_FMT_RGB24, area.width, area.height,
                                             v.encoder->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
            if (!sws)
                throw QTError(qtCodecErr, "no scaler from " + std::to_string(width) + "x" + std::to_string(height) +
                                              " RGB to " + av_get_pix_fmt_name(v.encoder->pix_fmt));
            v.scaler.reset(sws);
            if (v.encoder->colorspace != AVCOL_SPC_UNSPECIFIED) {
                int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
                int *invTable = nullptr, *table = nullptr;
                sws_getColorspaceDetails(sws, &invTable, &srcRange, &table, &dstRange, &brightness, &contrast,
                                         &saturation);
                // The matrix has to match the colour space the stream is labelled with. The scaler
                // starts with BT.601 coefficients, and HD pictures labelled BT.709 would show
                // shifted colours. The source is full-range RGB, hence the 1.
                const int cs = v.encoder->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
                sws_setColorspaceDetails(sws, invTable, 1, sws_getCoefficients(cs),
                                         v.encoder->color_range == AVCOL_RANGE_JPEG ? 1 : 0, brightness, contrast,
                                         saturation);
            }
            v.srcWidth = width;
            v.srcHeight = height;
            v.area = area;
        }
        // The encoder may still hold the picture sent before. If it does, this gives the frame a
        // buffer of its own, so that drawing the next picture can't change one not yet encoded.
        if (av_frame_make_writable(v.picture.get()) < 0)
            throw std::bad_alloc();
        // Must come before the scaling, which writes only inside the area: what lies around it
        // would otherwise keep earlier contents.
        if (bars)
            Translated(qtCodecErr, [&] { Solvane::PaintBlack(v.picture.get(), v.encoder->color_range); });
        uint8_t* dst[4];
        Solvane::AreaPlanes(v.picture.get(), area, dst);
        const uint8_t* src[4] = {rgb, nullptr, nullptr, nullptr};
        const int srcStride[4] = {int(rowBytes), 0, 0, 0};
        if (!v.scaled.Scale(v.scaler.get(), src, srcStride, int(height), v.encoder->pix_fmt, area.width, area.height,
                            dst, v.picture->linesize))
            throw std::bad_alloc();

        AVFrame* picture = v.picture.get();
        picture->interlaced_frame = v.compressor.interlaced ? 1 : 0;
        // A fixed quantiser is read from each picture, not from the encoder.
        if (v.encoder->flags & AV_CODEC_FLAG_QSCALE)
            picture->quality = v.encoder->global_quality;
        picture->top_field_first = v.encoder->field_order == AV_FIELD_TT ? 1 : 0;
        // Encoded once, written count times. With nextPicture at 10 and a count of 3, the picture
        // is sent as number 10, SendPicture writes packets 10, 11 and 12, and the next picture is
        // number 13.
        if (v.intraOnly) {
            picture->pts = v.nextPicture;
            v.nextPicture += count;
            // Queued before sending, because the packet may come out during that very call and
            // SendPicture then looks up its count. The queue relies on packets coming out in the
            // order the pictures went in.
            v.repeats.push_back(count);
            SendPicture(picture, "the picture can't be compressed");
            return;
        }
        // These codecs predict from neighbouring pictures, so a packet can't simply be written
        // again: each repeat is encoded under its own number.
        for (unsigned i = 0; i < count; ++i) {
            // The encoder may still hold the previous repeat: the copy keeps it intact.
            if (i > 0 && av_frame_make_writable(picture) < 0)
                throw std::bad_alloc();
            picture->pts = v.nextPicture++;
            SendPicture(picture, "the picture can't be compressed");
        }
    });
}

void CQTMovie::SendPicture(const AVFrame* frame, const char* what)
{
    VideoTrack& v = m_video;
    Translated(qtCodecErr, [&] {
        // One send may yield no packet, one or several, since the encoder can hold pictures back;
        // a null frame asks for all that remain. The lambda runs once for each packet that comes
        // out.
        v.loop->Send(frame, what, [&](AVPacket* pkt) {
            unsigned count = 1;
            if (v.intraOnly && !v.repeats.empty()) {
                count = v.repeats.front();
                v.repeats.pop_front();
            }
            const int64_t pts = pkt->pts, dts = pkt->dts;
            for (unsigned k = 0; k < count; ++k) {
                // Every repeat but the last goes out as a reference to the same data.
                AVPacket* out = pkt;
                if (k + 1 < count) {
                    if (av_packet_ref(v.repeat.get(), pkt) < 0)
                        throw std::bad_alloc();
                    out = v.repeat.get();
                }
                WriteVideoPacket(out, pts == AV_NOPTS_VALUE ? pts : pts + k, dts == AV_NOPTS_VALUE ? dts : dts + k);
            }
        });
    });
}

void CQTMovie::WriteVideoPacket(AVPacket* pkt, int64_t pts, int64_t dts)
{
    // Pictures are numbered one by one; each lasts one sample duration.
    VideoTrack& v = m_video;
    // Turns picture numbers into the track's time scale: with a sample duration of 1001, picture 3
    // starts at 3003. A missing time stamp is a marker, not a number, and must not be multiplied.
    pkt->pts = pts == AV_NOPTS_VALUE ? pts : pts * v.sampleDuration;
    pkt->dts = dts == AV_NOPTS_VALUE ? dts : dts * v.sampleDuration;
    pkt->duration = v.sampleDuration;
    pkt->stream_index = v.stream->index;
    // A write failure is the muxer's, not the compressor's.
    try {
        m_out->Write(pkt, AVRational{1, int(v.timeScale)});
    } catch (const CBaseException& e) {
        throw QTError(qtMuxErr, e.GetExceptionMsg());
    }
}

QTErr CQTMovie::AddSoundSamples(const unsigned char* data, unsigned bytes, unsigned sampleCount)
{
    return Guarded([&] {
        CheckOpen(false);
        if (!m_sound.stream)
            throw QTError(qtNoTrackErr, "the movie has no sound track");
        if (sampleCount == 0)
            return;
        // Worked out in 64 bits so that it can't wrap: 600,000,000 stereo frames need
        // 4,800,000,000 bytes, more than 32 bits hold. The upper limit is there because a packet's
        // size is an int. Bytes beyond what is needed are ignored.
        const uint64_t need = uint64_t(sampleCount) * 4u * unsigned(m_sound.channels);
        if (!data || bytes < need || need > uint64_t(INT32_MAX))
            throw QTError(qtParamErr, std::to_string(bytes) + " bytes don't hold " + std::to_string(sampleCount) +
                                          " sample frames");
        WriteHeader();
        AVPacket* pkt = m_packet.get();
        if (av_new_packet(pkt, int(need)) < 0)
            throw std::bad_alloc();
        // The caller's samples are little-endian floats; the track holds them big-endian.
        for (size_t i = 0; i < size_t(need); i += 4) {
            pkt->data[i] = data[i + 3];
            pkt->data[i + 1] = data[i + 2];
            pkt->data[i + 2] = data[i + 1];
            pkt->data[i + 3] = data[i];
        }
        const int rate = m_sound.stream->codecpar->sample_rate;
        // Counted in sample frames, not bytes or single samples: after a first block of 1024
        // frames at 0, the next one starts at 1024 whatever the channel count.
        pkt->pts = pkt->dts = m_sound.nextSample;
        pkt->duration = sampleCount;
        pkt->stream_index = m_sound.stream->index;
        m_sound.nextSample += sampleCount;
        Translated(qtMuxErr, [&] { m_out->Write(pkt, AVRational{1, rate}); });
    });
}

QTErr CQTMovie::GetMediaDataSize(QTTrackKind track, uint64_t* size)
{
    return Guarded([&] {
        if (!size)
            throw QTError(qtParamErr, "no place for the data size");
        // Any value other than qtVideoTrack is taken to mean the sound track, here and in
        // HasTrack.
        const AVStream* stream = track == qtVideoTrack ? m_video.stream : m_sound.stream;
        if (!stream)
            throw QTError(qtNoTrackErr, "the movie has no such track");
        m_out->Stats(stream->index, size, nullptr);
    });
}

bool CQTMovie::HasTrack(QTTrackKind track)
{
    return track == qtVideoTrack ? m_video.stream != nullptr : m_sound.stream != nullptr;
}

QTErr CQTMovie::Flatten()
{
    return Guarded([&] {
        CheckOpen(false);
        if (!m_video.stream && !m_sound.stream)
            throw QTError(qtNoTrackErr, "the movie has no track to write");
        // A movie with tracks but no samples has no header yet and gets it here, so that it can
        // still be ended.
        WriteHeader();
        // Pictures the encoder still holds (reordering, look-ahead) go out first.
        if (m_video.loop)
            SendPicture(nullptr, "the compressor can't be drained");
        // Set after draining but before ending the file. If draining fails, Flatten may be called
        // again; once the end has been tried, even without success, the movie takes no more calls
        // that check for it.
        m_flattened = true;
        Translated(qtMuxErr, [&] { m_out->End(true); });
    });
}

QTErr QTCreateMovieFile(const char* path, IQTMovie** movie, char* errorText, size_t errorTextSize)
{
    // The text goes to the caller's buffer because a failed construction leaves no movie to ask.
    // strncpy writes no terminating zero when the text fills the space, so the last byte is set by
    // hand; a long text is cut. A null or empty buffer is skipped.
    auto report = [&](const std::string& text) {
        if (errorText && errorTextSize) {
            std::strncpy(errorText, text.c_str(), errorTextSize - 1);
            errorText[errorTextSize - 1] = 0;
        }
    };
    if (!movie) {
        report("no place for the movie");
        return qtParamErr;
    }
    *movie = nullptr;
    try {
        *movie = new CQTMovie(path);
        // Empties the buffer, so that no text from an earlier failure is left after a success.
        report("");
        return qtNoErr;
    } catch (const QTError& e) {
        report(e.what());
        return e.Code();
    } catch (const std::bad_alloc&) {
        report("out of memory");
        return kMemFullErr;
    } catch (...) {
        report("unknown failure");
        return qtParamErr;
    }
}

QTErr QTFindImageCompressor(const char* fourCC, QTCompressorInfo* info, char* errorText, size_t errorTextSize)
{
    // Each failure here returns qtNoCodecErr, a malformed code included, whereas NewVideoTrack
    // answers that one with qtParamErr.
    auto fail = [&](const std::string& text) {
        if (errorText && errorTextSize) {
            std::strncpy(errorText, text.c_str(), errorTextSize - 1);
            errorText[errorTextSize - 1] = 0;
        }
        return qtNoCodecErr;
    };
    if (!fourCC || strnlen(fourCC, 5) != 4)
        return fail("a FourCC has four characters");
    const CompressorRow* compressor = FindCompressorRow(fourCC);
    if (!compressor || !compressor->encoder)
        return fail("no image compressor for FourCC " + Quote(fourCC) + " in this system");
    // A row in the table is not enough: the installed FFmpeg may have been built without that
    // encoder.
    if (!avcodec_find_encoder_by_name(compressor->encoder))
        return fail(std::string("the installed FFmpeg has no encoder \"") + compressor->encoder + "\" for FourCC " +
                    Quote(fourCC));
    // Filled in only on success, and optional. A coded size of zero means that the format has none
    // of its own, and CodedSize then works from the track's.
    if (info) {
        info->encoderName = compressor->encoder;
        info->codedWidth = compressor->width;
        info->codedHeight = compressor->height;
    }
    return qtNoErr;
}

} // namespace QTKit
