#include "PictureHashes.h"
#include "FFReading.h"
#include "LogListening.h"
#include "DecodeChecks.h"
#include "RunProgram.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/md5.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

namespace MediaTest {

namespace {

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
// converts it.
std::string PictureSum(const AVFrame& f)
{
    if (f.format == AV_PIX_FMT_YUV420P)
        return PlanesSum(f.data, f.linesize, f.width, f.height);
    const std::unique_ptr<SwsContext, FreeScaler> scaler = ProgramScaler(f, AV_PIX_FMT_YUV420P);
    if (!scaler)
        return "";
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
    const PictureHashRequest& request;
    AVCodecContext* decoder;
    AVFrame* frame;
    AVRational base;
    int index; // the picture stream's
    HashedPictures* out;
};

// Damage the program notes (a damaged packet or picture): it goes on, or
// under -xerror says so and ends there (false).
bool Damage(Decoding& d, const char* what)
{
    if (!d.request.stopAtDamage)
        return true;
    av_log(nullptr, AV_LOG_FATAL, "%s: %s in stream %d\n", d.request.path.c_str(), what, d.index);
    d.out->error = d.request.path + ": " + what + " in stream " + std::to_string(d.index);
    return false;
}

// A packet the decoder refused: passed over with the program's line, or
// the end under -xerror (false).
bool Refused(Decoding& d, int error)
{
    if (d.request.stopAtDamage) {
        d.out->error = d.request.path + ": the decoder refused a packet: " + ErrorWords(error);
        return false;
    }
    av_log(nullptr, AV_LOG_ERROR, "Error while decoding stream #0:%d: %s\n", d.index, ErrorWords(error).c_str());
    return true;
}

// Every picture the decoder gives now, hashed; false where damage ends the
// decode.
bool TakeFrames(Decoding& d)
{
    int got = 0;
    while ((got = avcodec_receive_frame(d.decoder, d.frame)) >= 0) {
        const bool damaged = d.frame->decode_error_flags || (d.frame->flags & AV_FRAME_FLAG_CORRUPT);
        if (damaged && !Damage(d, "corrupt decoded frame")) {
            av_frame_unref(d.frame);
            return false;
        }
        HashedPicture picture;
        picture.timed = d.frame->best_effort_timestamp != AV_NOPTS_VALUE;
        picture.time = picture.timed ? static_cast<double>(d.frame->best_effort_timestamp) * av_q2d(d.base) : 0;
        picture.hash = PictureSum(*d.frame);
        d.out->pictures.push_back(picture);
        av_frame_unref(d.frame);
    }
    return got == AVERROR(EAGAIN) || got == AVERROR_EOF || Refused(d, got);
}

// One packet through the decoder (null: the file's end) and the pictures it
// gives; false where damage ends the decode.
bool Decode(Decoding& d, const AVPacket* packet)
{
    if (packet && (packet->flags & AV_PKT_FLAG_CORRUPT) && !Damage(d, "corrupt input packet"))
        return false;
    const int sent = avcodec_send_packet(d.decoder, packet);
    if (sent < 0 && sent != AVERROR_EOF && !Refused(d, sent))
        return false;
    return TakeFrames(d);
}

void ReadInto(const PictureHashRequest& request, void* mark, HashedPictures* out)
{
    const OpenedInput in = OpenInput(request.path, request.format, &out->error);
    if (!in)
        return;
    const int video = FirstPictureStream(*in);
    if (video < 0) {
        out->error = request.path + ": no picture stream";
        return;
    }
    for (unsigned i = 0; i < in->nb_streams; ++i)
        if (static_cast<int>(i) != video)
            in->streams[i]->discard = AVDISCARD_ALL;
    const AVStream* st = in->streams[video];
    const std::unique_ptr<AVCodecContext, FreeDecoder> decoder = OpenProgramDecoder(*st, mark);
    if (!decoder) {
        out->error = request.path + ": no decoder for its pictures";
        return;
    }
    std::unique_ptr<AVPacket, FreePacket> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FreeFrame> frame(av_frame_alloc());
    if (!packet || !frame)
        throw std::bad_alloc();
    Decoding d{request, decoder.get(), frame.get(), st->time_base, video, out};
    int read = 0;
    bool going = true;
    while (going && (read = av_read_frame(in.get(), packet.get())) >= 0) {
        if (packet->stream_index == video)
            going = Decode(d, packet.get());
        av_packet_unref(packet.get());
    }
    // As the program: a failed read ends the file as its end does, said,
    // and under -xerror ends the decode.
    if (going && read != AVERROR_EOF) {
        av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", request.path.c_str(), ErrorWords(read).c_str());
        out->error = request.path + ": " + ErrorWords(read);
        going = !request.stopAtDamage;
    }
    out->ok = going && Decode(d, nullptr) && read == AVERROR_EOF;
}

HashedPictures HashHere(const PictureHashRequest& request)
{
    HashedPictures out;
    LogListening listening(&out.words);
    // The decoder and the file are closed before the words end.
    ReadInto(request, listening.Mark(), &out);
    listening.End();
    return out;
}

// The program's listing, its times in the stream's own time base: the
// "#tb 0" line gives it, a picture's line its stream, times, size and hash.
HashedPictures HashByProgram(const PictureHashRequest& request)
{
    Program ffmpeg;
    ffmpeg.path = "ffmpeg";
    ffmpeg.args = {"-nostdin", "-v", "error"};
    if (request.stopAtDamage)
        ffmpeg.args.push_back("-xerror");
    ffmpeg.args.push_back("-noautorotate");
    if (!request.format.empty())
        ffmpeg.args.insert(ffmpeg.args.end(), {"-f", request.format});
    ffmpeg.args.insert(ffmpeg.args.end(), {"-i", request.path, "-map", "0:v:0", "-pix_fmt", "yuv420p", "-fps_mode",
                                           "passthrough", "-enc_time_base", "-1", "-f", "framemd5", "-"});
    const ProgramExit run = RunProgram(ffmpeg);
    HashedPictures out;
    out.ok = run.Clean();
    out.error = run.err;
    out.words = run.err;
    int num = 0, den = 0;
    const size_t head = run.out.find("#tb 0: ");
    const double base =
        head != std::string::npos && std::sscanf(run.out.c_str() + head, "#tb 0: %d/%d", &num, &den) == 2 && den != 0
            ? static_cast<double>(num) / den
            : 0;
    for (const std::vector<std::string>& cells : ListingRows(run.out)) {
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

bool Clean(const HashedPictures& read)
{
    return read.ok && read.words.empty();
}

} // namespace

HashedPictures HashPictures(const PictureHashRequest& request)
{
    static const bool outside = std::getenv("FABLECUT_PROBE_OUTSIDE") != nullptr;
    static const bool compare = std::getenv("FABLECUT_PROBE_COMPARE") != nullptr;
    if (outside)
        return HashByProgram(request);
    HashedPictures here = HashHere(request);
    if (!compare)
        return here;
    // Where damage ends the decode, the program may have written fewer of
    // the pictures before it than it decoded: only whether it ended so
    // must agree then.
    const HashedPictures listed = HashByProgram(request);
    const bool hashesAgree = HashesOf(listed) == HashesOf(here) || (request.stopAtDamage && !Clean(here));
    if (Clean(listed) != Clean(here) || !hashesAgree) {
        std::fprintf(stderr, "%s: the ffmpeg program hashes %zu pictures%s, the process %zu%s%s\n",
                     request.path.c_str(), listed.pictures.size(), Clean(listed) ? "" : " (not clean)",
                     here.pictures.size(), Clean(here) ? "" : " (not clean)", hashesAgree ? "" : ", unlike");
        std::fprintf(stderr, "the program said:\n%s\nthe process:\n%s\n", listed.words.c_str(),
                     (here.words + here.error).c_str());
        std::abort();
    }
    return here;
}

HashedPictures HashPictures(const std::string& path)
{
    PictureHashRequest request;
    request.path = path;
    return HashPictures(request);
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
