#include "PictureHashes.h"
#include "FFOwners.h"
#include "RunProgram.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/md5.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <sstream>

namespace MediaTest {

namespace {

struct FreeScaler
{
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

std::string Words(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

std::string Hex(const uint8_t* sum, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < size; ++i) {
        hex += digits[sum[i] >> 4];
        hex += digits[sum[i] & 15];
    }
    return hex;
}

// The MD5 of a 4:2:0 picture's planes, each line without its padding: the
// bytes of the listing's raw picture.
std::string PlanesSum(const uint8_t* const data[4], const int lines[4], int width, int height)
{
    std::unique_ptr<AVMD5, decltype(&av_free)> md5(av_md5_alloc(), &av_free);
    if (!md5)
        throw std::bad_alloc();
    av_md5_init(md5.get());
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane == 0 ? width : (width + 1) / 2;
        const int h = plane == 0 ? height : (height + 1) / 2;
        for (int y = 0; y < h; ++y)
            av_md5_update(md5.get(), data[plane] + static_cast<ptrdiff_t>(y) * lines[plane], w);
    }
    uint8_t sum[16];
    av_md5_final(md5.get(), sum);
    return Hex(sum, sizeof sum);
}

// A picture in another form is converted as the program's scale filter
// converts it: the scaler made for the picture's size and format with the
// program's flags, the picture's own range where it states one.
std::string PictureSum(const AVFrame& f)
{
    if (f.format == AV_PIX_FMT_YUV420P)
        return PlanesSum(f.data, f.linesize, f.width, f.height);
    std::unique_ptr<SwsContext, FreeScaler> scaler(
        sws_getContext(f.width, f.height, static_cast<AVPixelFormat>(f.format), f.width, f.height, AV_PIX_FMT_YUV420P,
                       SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler)
        return "";
    if (f.color_range != AVCOL_RANGE_UNSPECIFIED) {
        int *inverse = nullptr, *table = nullptr;
        int inFull = 0, outFull = 0, brightness = 0, contrast = 0, saturation = 0;
        sws_getColorspaceDetails(scaler.get(), &inverse, &inFull, &table, &outFull, &brightness, &contrast,
                                 &saturation);
        inFull = f.color_range == AVCOL_RANGE_JPEG;
        sws_setColorspaceDetails(scaler.get(), inverse, inFull, table, outFull, brightness, contrast, saturation);
    }
    uint8_t* planes[4] = {};
    int lines[4] = {};
    if (av_image_alloc(planes, lines, f.width, f.height, AV_PIX_FMT_YUV420P, 64) < 0)
        throw std::bad_alloc();
    std::unique_ptr<uint8_t, decltype(&av_free)> owned(planes[0], &av_free);
    if (sws_scale(scaler.get(), f.data, f.linesize, 0, f.height, planes, lines) != f.height)
        return "";
    return PlanesSum(planes, lines, f.width, f.height);
}

// The program's first picture stream (-map 0:v:0): an attached cover is a
// picture stream too.
int FirstPictureStream(const AVFormatContext& in)
{
    for (unsigned i = 0; i < in.nb_streams; ++i)
        if (in.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            return static_cast<int>(i);
    return -1;
}

struct Decoding
{
    AVCodecContext* decoder;
    AVFrame* frame;
    AVRational base;
    HashedPictures* out;
};

void TakeFrames(Decoding& d)
{
    while (avcodec_receive_frame(d.decoder, d.frame) >= 0) {
        HashedPicture picture;
        picture.timed = d.frame->best_effort_timestamp != AV_NOPTS_VALUE;
        picture.time = picture.timed ? static_cast<double>(d.frame->best_effort_timestamp) * av_q2d(d.base) : 0;
        picture.hash = PictureSum(*d.frame);
        d.out->pictures.push_back(picture);
        av_frame_unref(d.frame);
    }
}

HashedPictures HashHere(const std::string& path)
{
    HashedPictures out;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "scan_all_pmts", "1", 0);
    AVFormatContext* opened = nullptr;
    int error = avformat_open_input(&opened, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (error < 0) {
        out.error = path + ": " + Words(error);
        return out;
    }
    std::unique_ptr<AVFormatContext, CloseInput> in(opened);
    if ((error = avformat_find_stream_info(opened, nullptr)) < 0) {
        out.error = path + ": " + Words(error);
        return out;
    }
    const int video = FirstPictureStream(*opened);
    if (video < 0) {
        out.error = path + ": no picture stream";
        return out;
    }
    for (unsigned i = 0; i < opened->nb_streams; ++i)
        if (static_cast<int>(i) != video)
            opened->streams[i]->discard = AVDISCARD_ALL;
    const AVStream* st = opened->streams[video];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    std::unique_ptr<AVCodecContext, FreeDecoder> decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!decoder || avcodec_parameters_to_context(decoder.get(), st->codecpar) < 0) {
        out.error = path + ": no decoder for its pictures";
        return out;
    }
    decoder->pkt_timebase = st->time_base;
    decoder->framerate = st->avg_frame_rate;
    decoder->thread_count = 0;
    if ((error = avcodec_open2(decoder.get(), codec, nullptr)) < 0) {
        out.error = path + ": " + Words(error);
        return out;
    }
    std::unique_ptr<AVPacket, FreePacket> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FreeFrame> frame(av_frame_alloc());
    if (!packet || !frame)
        throw std::bad_alloc();
    Decoding d{decoder.get(), frame.get(), st->time_base, &out};
    // As the program: a packet the decoder refuses is passed over, a read
    // error ends the file as its end does.
    while ((error = av_read_frame(opened, packet.get())) >= 0) {
        if (packet->stream_index == video)
            avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        TakeFrames(d);
    }
    avcodec_send_packet(decoder.get(), nullptr);
    TakeFrames(d);
    out.ok = error == AVERROR_EOF;
    if (!out.ok)
        out.error = path + ": " + Words(error);
    return out;
}

// The program's listing, its times in the stream's own time base: "#tb"
// lines give each stream's time base, a picture's line its stream, times,
// size and hash.
HashedPictures HashByProgram(const std::string& path)
{
    Program ffmpeg;
    ffmpeg.path = "ffmpeg";
    ffmpeg.args = {"-nostdin",       "-v",    "error",    "-noautorotate", "-i",        path,
                   "-map",           "0:v:0", "-pix_fmt", "yuv420p",       "-fps_mode", "passthrough",
                   "-enc_time_base", "-1",    "-f",       "framemd5",      "-"};
    const ProgramExit run = RunProgram(ffmpeg);
    HashedPictures out;
    out.ok = run.Clean();
    out.error = run.err;
    double base = 0;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        int num = 0, den = 0;
        if (std::sscanf(line.c_str(), "#tb 0: %d/%d", &num, &den) == 2 && den != 0)
            base = static_cast<double>(num) / den;
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cells;
        std::istringstream row(line);
        for (std::string cell; std::getline(row, cell, ',');)
            cells.push_back(cell.substr(std::min(cell.size(), cell.find_first_not_of(' '))));
        if (cells.size() < 6)
            continue;
        HashedPicture picture;
        picture.timed = true;
        picture.time = std::atof(cells[2].c_str()) * base;
        picture.hash = cells[5];
        out.pictures.push_back(picture);
    }
    return out;
}

std::vector<std::string> HashesOf(const HashedPictures& read)
{
    std::vector<std::string> hashes;
    for (const HashedPicture& p : read.pictures)
        hashes.push_back(p.hash);
    return hashes;
}

} // namespace

HashedPictures HashPictures(const std::string& path)
{
    static const bool outside = std::getenv("FABLECUT_PROBE_OUTSIDE") != nullptr;
    static const bool compare = std::getenv("FABLECUT_PROBE_COMPARE") != nullptr;
    if (outside)
        return HashByProgram(path);
    HashedPictures here = HashHere(path);
    if (compare) {
        const std::vector<std::string> listed = HashesOf(HashByProgram(path));
        if (listed != HashesOf(here)) {
            std::fprintf(stderr, "%s: the ffmpeg program hashes %zu pictures, the process %zu%s\n", path.c_str(),
                         listed.size(), here.pictures.size(), listed.size() == here.pictures.size() ? " unlike" : "");
            std::abort();
        }
    }
    return here;
}

std::vector<std::string> PictureHashes(const std::string& path)
{
    return HashesOf(HashPictures(path));
}

std::vector<std::string> PicturesBetween(const std::vector<std::string>& pictures, size_t from, size_t to)
{
    to = std::min(to, pictures.size());
    from = std::min(from, to);
    return std::vector<std::string>(pictures.begin() + static_cast<std::ptrdiff_t>(from),
                                    pictures.begin() + static_cast<std::ptrdiff_t>(to));
}

} // namespace MediaTest
