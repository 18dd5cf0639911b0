#include "DecodeChecks.h"
#include "FFReading.h"
#include "LogListening.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/hash.h>
#include <libavutil/log.h>
#include <libavutil/md5.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace MediaTest {

namespace {

using Decoder = std::unique_ptr<AVCodecContext, FreeDecoder>;

// One picture in gray as ffmpeg's scale filter converts it.
bool Gray(const AVFrame& f, std::string* pixels)
{
    const std::unique_ptr<SwsContext, FreeScaler> scaler = ProgramScaler(f, AV_PIX_FMT_GRAY8);
    if (!scaler)
        return false;
    const int stride = (f.width + 63) / 64 * 64;
    std::string lines(static_cast<size_t>(stride) * static_cast<size_t>(f.height) + 64, '\0');
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(&lines[0]), nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    if (sws_scale(scaler.get(), f.data, f.linesize, 0, f.height, planes, strides) != f.height)
        return false;
    pixels->clear();
    for (int y = 0; y < f.height; ++y)
        pixels->append(lines, static_cast<size_t>(y) * static_cast<size_t>(stride), static_cast<size_t>(f.width));
    return true;
}

} // namespace

bool GrayPicture(const std::string& path, int number, std::string* pixels)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "scan_all_pmts", "1", 0);
    AVFormatContext* opened = nullptr;
    const int error = avformat_open_input(&opened, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    pixels->clear();
    if (error < 0)
        return true;
    std::unique_ptr<AVFormatContext, CloseInput> in(opened);
    if (avformat_find_stream_info(opened, nullptr) < 0)
        return true;
    int video = -1;
    for (unsigned i = 0; i < opened->nb_streams; ++i) {
        const AVStream* st = opened->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        if (video >= 0 || av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr))
            return false;
        video = static_cast<int>(i);
    }
    if (video < 0)
        return true;
    for (unsigned i = 0; i < opened->nb_streams; ++i)
        if (static_cast<int>(i) != video)
            opened->streams[i]->discard = AVDISCARD_ALL;
    const AVStream* st = opened->streams[video];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    Decoder dec(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!dec || avcodec_parameters_to_context(dec.get(), st->codecpar) < 0)
        return true;
    dec->pkt_timebase = st->time_base;
    if (avcodec_open2(dec.get(), codec, nullptr) < 0)
        return true;
    std::unique_ptr<AVPacket, FreePacket> p(av_packet_alloc());
    std::unique_ptr<AVFrame, FreeFrame> f(av_frame_alloc());
    if (!p || !f)
        return true;
    int seen = 0;
    bool ended = false;
    while (!ended) {
        if (av_read_frame(opened, p.get()) < 0) {
            ended = true;
            avcodec_send_packet(dec.get(), nullptr);
        } else {
            const bool ours = p->stream_index == video;
            const int sent = ours ? avcodec_send_packet(dec.get(), p.get()) : 0;
            av_packet_unref(p.get());
            if (!ours || (sent < 0 && sent != AVERROR(EAGAIN)))
                continue;
        }
        while (avcodec_receive_frame(dec.get(), f.get()) >= 0) {
            if (seen++ == number)
                return Gray(*f, pixels) || (pixels->clear(), true);
            av_frame_unref(f.get());
        }
    }
    return true;
}

namespace {

// The streams the program decodes for the request.
std::vector<int> ChosenStreams(const AVFormatContext& in, NullDecodeRequest::Streams streams)
{
    std::vector<int> chosen;
    if (streams == NullDecodeRequest::Streams::Every) {
        // Subtitles and data go to the program's encoders or are copied:
        // such a file is the program's to answer.
        for (unsigned i = 0; i < in.nb_streams; ++i) {
            const AVMediaType type = in.streams[i]->codecpar->codec_type;
            if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
                return {};
            chosen.push_back(static_cast<int>(i));
        }
        return chosen;
    }
    // Every picture stream, or every picture and every sound stream, each
    // -map failing the program where it names none: the program's to
    // answer.
    if (streams == NullDecodeRequest::Streams::Pictures || streams == NullDecodeRequest::Streams::PicturesThenSound)
        return {};
    if (streams != NullDecodeRequest::Streams::Chosen) {
        for (unsigned i = 0; i < in.nb_streams; ++i) {
            const AVMediaType type = in.streams[i]->codecpar->codec_type;
            if (type == AVMEDIA_TYPE_VIDEO ||
                (type == AVMEDIA_TYPE_AUDIO && streams == NullDecodeRequest::Streams::AllPicturesAndSound))
                chosen.push_back(static_cast<int>(i));
            if (!chosen.empty() && streams == NullDecodeRequest::Streams::FirstPictures)
                break;
        }
        return chosen;
    }
    // The program's choice: the largest picture, the sound with most
    // channels; a stream that had packets while the file was opened, then
    // one marked the default, before the others; an attached picture last.
    int bestPicture = -1, bestSound = -1;
    long long pictureScore = 0, soundScore = 0;
    for (unsigned i = 0; i < in.nb_streams; ++i) {
        const AVStream* st = in.streams[i];
        const long long bonus = 100000000LL * !!(st->event_flags & AVSTREAM_EVENT_FLAG_NEW_PACKETS) +
                                5000000LL * !!(st->disposition & AV_DISPOSITION_DEFAULT);
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            long long score = static_cast<long long>(st->codecpar->width) * st->codecpar->height + bonus;
            if (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
                score = 1;
            if (score > pictureScore) {
                pictureScore = score;
                bestPicture = static_cast<int>(i);
            }
        } else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            const long long score = st->codecpar->ch_layout.nb_channels + bonus;
            if (score > soundScore) {
                soundScore = score;
                bestSound = static_cast<int>(i);
            }
        }
    }
    for (int index : {bestPicture, bestSound})
        if (index >= 0)
            chosen.push_back(index);
    return chosen;
}

struct Reading
{
    const NullDecodeRequest& request;
    NullDecodeSaid* said;
    AVFrame* frame;
    uint64_t decoded = 0, failed = 0;
};

// A frame a decoder gave, counted: false where the program ends (a damaged
// frame under -xerror).
bool Took(Reading* r, int index)
{
    ++r->decoded;
    const bool damaged = r->frame->decode_error_flags || (r->frame->flags & AV_FRAME_FLAG_CORRUPT);
    av_frame_unref(r->frame);
    if (damaged && r->request.xerror) {
        av_log(nullptr, AV_LOG_FATAL, "%s: corrupt decoded frame in stream %d\n", r->request.path.c_str(), index);
        r->said->status = 1;
        return false;
    }
    return true;
}

// A packet a decoder refused, counted: false where the program ends.
bool Refused(Reading* r, int index, int error)
{
    ++r->failed;
    if (r->request.xerror) {
        r->said->status = 1;
        return false;
    }
    av_log(nullptr, AV_LOG_ERROR, "Error while decoding stream #0:%d: %s\n", index, ErrorWords(error).c_str());
    return true;
}

// One packet through a stream's decoder and every frame it gives: false
// where the program ends.
bool Decode(Reading* r, AVCodecContext* decoder, int index, const AVPacket* packet)
{
    int result = avcodec_send_packet(decoder, packet);
    if (result == AVERROR_EOF)
        result = 0;
    while (result >= 0) {
        result = avcodec_receive_frame(decoder, r->frame);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result >= 0 && !Took(r, index))
            return false;
    }
    return Refused(r, index, result);
}

enum class Drained { kFrame, kDry, kEnd };

// One frame of what a decoder holds back at the file's end, as the program
// takes it: the end told again on every call.
Drained DrainOne(Reading* r, AVCodecContext* decoder, int index)
{
    const int sent = avcodec_send_packet(decoder, nullptr);
    if (sent < 0 && sent != AVERROR_EOF)
        return Refused(r, index, sent) ? Drained::kFrame : Drained::kEnd;
    const int got = avcodec_receive_frame(decoder, r->frame);
    if (got == AVERROR_EOF || got == AVERROR(EAGAIN))
        return Drained::kDry;
    if (got < 0)
        return Refused(r, index, got) ? Drained::kFrame : Drained::kEnd;
    return Took(r, index) ? Drained::kFrame : Drained::kEnd;
}

// Reads the opened file to its end through the chosen decoders; false
// where the program would be left to answer. At the end, or where the
// demuxer fails, the program takes one frame a decoder held back and then
// asks the demuxer again, until every decoder is dry: a file cut short
// tells of its missing parts that often.
bool ReadAll(Reading* r, AVFormatContext* in, std::vector<Decoder>& decoders)
{
    std::unique_ptr<AVPacket, FreePacket> packet(av_packet_alloc());
    std::vector<bool> dry(decoders.size(), false);
    int waits = 0;
    for (;;) {
        const int read = av_read_frame(in, packet.get());
        // Called again at once, where the program sleeps a while: a file
        // doesn't fill meanwhile. A demuxer that only asks again is the
        // program's to wait on.
        if (read == AVERROR(EAGAIN) && ++waits < 1000)
            continue;
        if (read == AVERROR(EAGAIN))
            return false;
        waits = 0;
        if (read >= 0) {
            AVCodecContext* decoder = decoders[static_cast<size_t>(packet->stream_index)].get();
            if (decoder && (packet->flags & AV_PKT_FLAG_CORRUPT) && r->request.xerror) {
                av_log(nullptr, AV_LOG_FATAL, "%s: corrupt input packet in stream %d\n", r->request.path.c_str(),
                       packet->stream_index);
                r->said->status = 1;
                return true;
            }
            const bool going = !decoder || Decode(r, decoder, packet->stream_index, packet.get());
            av_packet_unref(packet.get());
            if (!going)
                return true;
            continue;
        }
        if (read != AVERROR_EOF) {
            av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", r->request.path.c_str(), ErrorWords(read).c_str());
            if (r->request.xerror) {
                r->said->status = 1;
                return true;
            }
        }
        Drained drained = Drained::kDry;
        for (size_t i = 0; i < decoders.size() && drained == Drained::kDry; ++i) {
            if (decoders[i] && !dry[i])
                drained = DrainOne(r, decoders[i].get(), static_cast<int>(i));
            dry[i] = drained == Drained::kDry;
        }
        if (drained == Drained::kEnd)
            return true;
        if (drained == Drained::kDry)
            break;
    }
    // The program's -max_error_rate: most packets refused fails it.
    const float rate = 2.0f / 3;
    if (static_cast<float>(r->decoded + r->failed) * rate < static_cast<float>(r->failed))
        r->said->status = 69;
    return true;
}

// The file opened as the program opens its input: every program of a
// transport stream looked for, read without blocking (a demuxer that finds
// part of a file missing then asks to be called again instead of failing),
// its streams found. false where it can't be opened or holds no stream.
bool OpenAsTheProgram(const std::string& path, std::unique_ptr<AVFormatContext, CloseInput>* in)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "scan_all_pmts", "1", 0);
    AVFormatContext* opened = avformat_alloc_context();
    if (!opened)
        return false;
    opened->flags |= AVFMT_FLAG_NONBLOCK;
    const int error = avformat_open_input(&opened, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (error < 0)
        return false;
    in->reset(opened);
    if (avformat_find_stream_info(opened, nullptr) < 0) {
        av_log(nullptr, AV_LOG_FATAL, "%s: could not find codec parameters\n", path.c_str());
        if (opened->nb_streams == 0)
            return false;
    }
    return true;
}

} // namespace

bool NullDecode(const NullDecodeRequest& request, NullDecodeSaid* said)
{
    said->words.clear();
    said->status = 0;
    LogListening listening(&said->words);
    std::unique_ptr<AVFormatContext, CloseInput> in;
    if (!OpenAsTheProgram(request.path, &in))
        return false;
    AVFormatContext* opened = in.get();
    const std::vector<int> chosen = ChosenStreams(*opened, request.streams);
    if (chosen.empty())
        return false;
    std::vector<Decoder> decoders(opened->nb_streams);
    for (int index : chosen) {
        // How many pictures a decoder holds back decides how often the program
        // reads on at the end (ReadAll).
        decoders[static_cast<size_t>(index)] = OpenProgramDecoder(*opened->streams[index], listening.Mark());
        if (!decoders[static_cast<size_t>(index)])
            return false;
    }
    for (unsigned i = 0; i < opened->nb_streams; ++i)
        if (!decoders[i])
            opened->streams[i]->discard = AVDISCARD_ALL;
    std::unique_ptr<AVFrame, FreeFrame> frame(av_frame_alloc());
    Reading reading{request, said, frame.get()};
    const bool answered = ReadAll(&reading, opened, decoders);
    decoders.clear();
    listening.End();
    return answered;
}

namespace {

struct FreeHash
{
    void operator()(AVHashContext* h) const { av_hash_freep(&h); }
};

// One stream the program writes: the input stream it copies and the hash
// of what it copied.
struct CopiedStream
{
    int input = -1;
    std::unique_ptr<AVHashContext, FreeHash> hash;
    bool started = false; // a packet was written
    // Each packet's size and MD5 ("<size> <hash>"), where they are listed.
    bool listPackets = false;
    std::vector<std::string> packets;
};

// The streams each -map names, in the program's order; false where one
// names none or one can't be copied into the hash as the program copies.
bool MapStreams(const AVFormatContext& in, const std::vector<std::string>& maps, std::vector<CopiedStream>* out)
{
    for (const std::string& map : maps) {
        if (!map.empty() && map[0] != ':')
            return false;
        const std::string chosen = map.empty() ? std::string() : map.substr(1);
        size_t matched = 0;
        for (unsigned i = 0; i < in.nb_streams; ++i) {
            AVStream* st = in.streams[i];
            const int match =
                chosen.empty() ? 1
                               : avformat_match_stream_specifier(const_cast<AVFormatContext*>(&in), st, chosen.c_str());
            if (match < 0)
                return false;
            if (match == 0)
                continue;
            // The program's writers refuse pictures without a size and
            // sound without a rate.
            const AVCodecParameters& par = *st->codecpar;
            if ((par.codec_type != AVMEDIA_TYPE_VIDEO && par.codec_type != AVMEDIA_TYPE_AUDIO &&
                 par.codec_type != AVMEDIA_TYPE_SUBTITLE) ||
                par.codec_id == AV_CODEC_ID_NONE ||
                (par.codec_type == AVMEDIA_TYPE_VIDEO && (par.width <= 0 || par.height <= 0)) ||
                (par.codec_type == AVMEDIA_TYPE_AUDIO && par.sample_rate <= 0))
                return false;
            CopiedStream copied;
            copied.input = static_cast<int>(i);
            AVHashContext* hash = nullptr;
            if (av_hash_alloc(&hash, "md5") < 0)
                return false;
            copied.hash.reset(hash);
            av_hash_init(hash);
            out->push_back(std::move(copied));
            ++matched;
        }
        if (matched == 0)
            return false;
    }
    return !out->empty();
}

// A packet copied into each output stream of its input stream: the
// program starts a stream at its first key packet (and copies what starts
// before the file's start too).
void Copy(const AVPacket& packet, std::vector<CopiedStream>* out)
{
    for (CopiedStream& copied : *out) {
        if (copied.input != packet.stream_index)
            continue;
        if (!copied.started && !(packet.flags & AV_PKT_FLAG_KEY))
            continue;
        copied.started = true;
        av_hash_update(copied.hash.get(), packet.data, static_cast<size_t>(packet.size));
        if (copied.listPackets) {
            uint8_t sum[16];
            av_md5_sum(sum, packet.data, static_cast<size_t>(packet.size));
            char hex[2 * sizeof sum + 1] = {};
            for (size_t i = 0; i < sizeof sum; ++i)
                std::snprintf(hex + 2 * i, 3, "%02x", sum[i]);
            copied.packets.push_back(std::to_string(packet.size) + " " + hex);
        }
    }
}

} // namespace

namespace {

// Reads the file as the program copies the streams the maps name: false
// where it can't be answered so. A file FFmpeg says anything of (`words`,
// damage, a stream starting inside a group) is the program's to answer:
// what it copies of damage is not followed here.
bool CopyAll(const std::string& path, const std::vector<std::string>& maps, bool listPackets, const std::string& words,
             std::unique_ptr<AVFormatContext, CloseInput>* in, std::vector<CopiedStream>* out)
{
    if (!OpenAsTheProgram(path, in) || !MapStreams(**in, maps, out))
        return false;
    if (!words.empty())
        return false;
    AVFormatContext* file = in->get();
    std::vector<bool> copied(file->nb_streams, false);
    for (CopiedStream& stream : *out) {
        copied[static_cast<size_t>(stream.input)] = true;
        stream.listPackets = listPackets;
    }
    for (unsigned i = 0; i < file->nb_streams; ++i)
        if (!copied[i])
            file->streams[i]->discard = AVDISCARD_ALL;
    std::unique_ptr<AVPacket, FreePacket> packet(av_packet_alloc());
    for (int waits = 0;;) {
        const int read = av_read_frame(file, packet.get());
        if (read == AVERROR(EAGAIN) && ++waits < 1000)
            continue;
        if (read == AVERROR(EAGAIN))
            return false;
        waits = 0;
        if (read < 0) {
            // The program ends its reading at the first error, as at the end.
            if (read != AVERROR_EOF)
                av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", path.c_str(), ErrorWords(read).c_str());
            return words.empty();
        }
        if (copied[static_cast<size_t>(packet->stream_index)])
            Copy(*packet, out);
        av_packet_unref(packet.get());
    }
}

} // namespace

bool StreamHash(const StreamHashRequest& request, NullDecodeSaid* said, std::string* hashes)
{
    said->words.clear();
    said->status = 0;
    hashes->clear();
    // Without a map the program chooses the streams: its to answer.
    if (request.maps.empty())
        return false;
    LogListening listening(&said->words);
    std::unique_ptr<AVFormatContext, CloseInput> in;
    std::vector<CopiedStream> out;
    if (!CopyAll(request.path, request.maps, false, said->words, &in, &out))
        return false;
    for (size_t i = 0; i < out.size(); ++i) {
        const AVMediaType type = in->streams[out[i].input]->codecpar->codec_type;
        char hex[2 * AV_HASH_MAX_SIZE + 1] = {};
        av_hash_final_hex(out[i].hash.get(), reinterpret_cast<uint8_t*>(hex), sizeof hex);
        *hashes += std::to_string(i) + "," + av_get_media_type_string(type)[0] + "," +
                   av_hash_get_name(out[i].hash.get()) + "=" + hex + "\n";
    }
    listening.End();
    return true;
}

bool CopiedPacketHashes(const std::string& path, const std::string& map, std::vector<std::string>* rows)
{
    std::string words;
    LogListening listening(&words);
    std::unique_ptr<AVFormatContext, CloseInput> in;
    std::vector<CopiedStream> out;
    if (!CopyAll(path, {map}, true, words, &in, &out) || out.size() != 1)
        return false;
    *rows = std::move(out.front().packets);
    listening.End();
    return true;
}

std::vector<std::vector<std::string>> ListingRows(const std::string& listing)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cells;
        std::istringstream row(line);
        for (std::string cell; std::getline(row, cell, ',');)
            cells.push_back(cell.substr(std::min(cell.size(), cell.find_first_not_of(' '))));
        rows.push_back(cells);
    }
    return rows;
}

std::string WithoutAddresses(std::string text)
{
    for (size_t at = text.find(" @ 0x"); at != std::string::npos; at = text.find(" @ 0x", at + 5)) {
        size_t end = at + 5;
        while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end])))
            ++end;
        text.erase(at + 5, end - at - 5);
    }
    return text;
}

namespace {

// How the answers in the process are held to the programs' (DecodeToNothing).
bool Outside()
{
    static const bool outside = std::getenv("FABLECUT_PROBE_OUTSIDE") != nullptr;
    return outside;
}

bool Compare()
{
    static const bool compare = std::getenv("FABLECUT_PROBE_COMPARE") != nullptr;
    return compare;
}

Program FfmpegProgram(const std::string& path, const std::vector<std::string>& before,
                      const std::vector<std::string>& after)
{
    Program ffmpeg;
    ffmpeg.path = "ffmpeg";
    ffmpeg.args = {"-nostdin", "-v", "error"};
    ffmpeg.args.insert(ffmpeg.args.end(), before.begin(), before.end());
    ffmpeg.args.push_back("-i");
    ffmpeg.args.push_back(path);
    ffmpeg.args.insert(ffmpeg.args.end(), after.begin(), after.end());
    return ffmpeg;
}

std::string Shown(const Program& program)
{
    std::string line = program.path;
    for (const std::string& arg : program.args)
        line += " " + arg;
    return line;
}

// A difference between the two answers ends the test program, showing both.
void HeldTo(const Program& program, const std::string& ran, const std::string& here)
{
    if (WithoutAddresses(ran) == WithoutAddresses(here))
        return;
    std::fprintf(stderr, "%s said:\n%s\nthe process said:\n%s\n", Shown(program).c_str(), ran.c_str(), here.c_str());
    std::abort();
}

} // namespace

Program NullDecodeProgram(const NullDecodeRequest& request)
{
    std::vector<std::string> maps;
    switch (request.streams) {
    case NullDecodeRequest::Streams::Chosen: break;
    case NullDecodeRequest::Streams::AllPicturesAndSound: maps = {"-map", "0:v?", "-map", "0:a?"}; break;
    case NullDecodeRequest::Streams::FirstPictures: maps = {"-map", "0:v:0"}; break;
    case NullDecodeRequest::Streams::Every: maps = {"-map", "0"}; break;
    case NullDecodeRequest::Streams::Pictures: maps = {"-map", "0:v"}; break;
    case NullDecodeRequest::Streams::PicturesThenSound: maps = {"-map", "0:v", "-map", "0:a"}; break;
    }
    maps.insert(maps.end(), {"-f", "null", "-"});
    return FfmpegProgram(request.path,
                         request.xerror ? std::vector<std::string>{"-xerror"} : std::vector<std::string>{}, maps);
}

NullDecodeSaid DecodeToNothing(const NullDecodeRequest& request)
{
    NullDecodeSaid here;
    const bool answered = !Outside() && NullDecode(request, &here);
    if (answered && !Compare())
        return here;
    const Program program = NullDecodeProgram(request);
    const ProgramExit ran = RunProgram(program);
    NullDecodeSaid said;
    said.words = ran.err;
    said.status = ran.Exited() ? WEXITSTATUS(ran.status) : -1;
    if (answered)
        HeldTo(program, said.WordsAndStatus(), here.WordsAndStatus());
    return said;
}

Program StreamHashProgram(const StreamHashRequest& request)
{
    std::vector<std::string> after;
    for (const std::string& map : request.maps) {
        after.push_back("-map");
        after.push_back("0" + map);
    }
    after.insert(after.end(), {"-c", "copy", "-f", "streamhash", "-hash", "md5", "-"});
    return FfmpegProgram(request.path, {}, after);
}

std::string HashStreams(const StreamHashRequest& request, bool wordsToo)
{
    NullDecodeSaid said;
    std::string hashes;
    const bool answered = !Outside() && StreamHash(request, &said, &hashes);
    const std::string here = (wordsToo ? said.words : std::string()) + hashes;
    if (answered && !Compare())
        return here;
    const Program program = StreamHashProgram(request);
    const ProgramExit ran = RunProgram(program);
    const std::string printed = (wordsToo ? ran.err : std::string()) + ran.out;
    if (answered)
        HeldTo(program, printed, here);
    return printed;
}

Program PacketListingProgram(const std::string& path, const std::string& map)
{
    return FfmpegProgram(path, {}, {"-map", "0" + map, "-c", "copy", "-f", "framemd5", "-"});
}

std::vector<std::string> PacketHashes(const std::string& path, const std::string& map)
{
    std::vector<std::string> here;
    const bool answered = !Outside() && CopiedPacketHashes(path, map, &here);
    if (answered && !Compare())
        return here;
    const Program program = PacketListingProgram(path, map);
    std::vector<std::string> listed;
    for (const std::vector<std::string>& cells : ListingRows(RunProgram(program).out))
        if (cells.size() >= 6)
            listed.push_back(cells[4] + " " + cells[5]);
    if (answered && listed != here) {
        std::fprintf(stderr, "%s listed %zu packets, the process %zu%s\n", Shown(program).c_str(), listed.size(),
                     here.size(), listed.size() == here.size() ? " unlike" : "");
        std::abort();
    }
    return listed;
}

} // namespace MediaTest
