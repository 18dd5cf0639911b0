/*
 * Turns a path into an open input, a stream into an opened decoder and a picture into a matching
 * scaler. Each result comes back in a unique_ptr whose deleter releases it the FFmpeg way, and a
 * null pointer is the sign of failure; no state is shared between the calls.
 */
#include "FFReading.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace MediaTest {

OpenedInput OpenInput(const std::string& path, const std::string& format, std::string* error)
{
    const AVInputFormat* demuxer = nullptr;
    if (!format.empty() && !(demuxer = av_find_input_format(format.c_str()))) {
        *error = path + ": no demuxer " + format;
        return nullptr;
    }
    // avformat_open_input takes out the options it uses and leaves the rest in the dictionary, so
    // it is freed here whether or not the open succeeded.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "scan_all_pmts", "1", 0);
    AVFormatContext* opened = nullptr;
    int failed = avformat_open_input(&opened, path.c_str(), demuxer, &options);
    av_dict_free(&options);
    OpenedInput in(failed < 0 ? nullptr : opened);
    // The second failure goes into the same variable, so the words below tell of whichever step
    // failed.
    if (in && (failed = avformat_find_stream_info(opened, nullptr)) < 0)
        in.reset();
    if (!in)
        *error = path + ": " + ErrorWords(failed);
    return in;
}

std::string ErrorWords(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

std::unique_ptr<AVCodecContext, FreeDecoder> OpenProgramDecoder(const AVStream& st, void* mark)
{
    const AVCodec* codec = avcodec_find_decoder(st.codecpar->codec_id);
    std::unique_ptr<AVCodecContext, FreeDecoder> decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!decoder || avcodec_parameters_to_context(decoder.get(), st.codecpar) < 0)
        return nullptr;
    // These go in before avcodec_open2, which sets up the threads; a count of 0 leaves their
    // number to FFmpeg.
    decoder->pkt_timebase = st.time_base;
    decoder->framerate = st.avg_frame_rate;
    decoder->thread_count = 0;
    decoder->opaque = mark;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return nullptr;
    return decoder;
}

std::unique_ptr<SwsContext, FreeScaler> ProgramScaler(const AVFrame& from, AVPixelFormat to)
{
    std::unique_ptr<SwsContext, FreeScaler> scaler(
        sws_getContext(from.width, from.height, static_cast<AVPixelFormat>(from.format), from.width, from.height, to,
                       SWS_BICUBIC, nullptr, nullptr, nullptr));
    // The details are read first and written back with just the source range changed, which keeps
    // the tables, output range and adjustments the scaler was made with.
    if (scaler && from.color_range != AVCOL_RANGE_UNSPECIFIED) {
        int *inverse = nullptr, *table = nullptr;
        int inFull = 0, outFull = 0, brightness = 0, contrast = 0, saturation = 0;
        sws_getColorspaceDetails(scaler.get(), &inverse, &inFull, &table, &outFull, &brightness, &contrast,
                                 &saturation);
        inFull = from.color_range == AVCOL_RANGE_JPEG;
        sws_setColorspaceDetails(scaler.get(), inverse, inFull, table, outFull, brightness, contrast, saturation);
    }
    return scaler;
}

} // namespace MediaTest
