/*
 * Demuxes a file from its start to its end and writes down each packet's times, size and key flag.
 * The streams' kinds are listed first, since each packet then looks its own up by stream index.
 * Both ways of ending early leave a message in `error`, and `ok` is set only once the demuxer
 * reports the end of the file.
 */
#include "FilePackets.h"
#include "FFReading.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace MediaTest {

namespace {

// A time as ffprobe prints it, "%f" of its seconds, read back.
double AsPrinted(int64_t ts, AVRational base)
{
    char text[64];
    // Printing and reading back cuts a time to six decimals, so that it equals one parsed from
    // ffprobe's text: tick 1 of a 1/90000 clock is 0.0000111..., printed "0.000011".
    std::snprintf(text, sizeof text, "%f", static_cast<double>(ts) * av_q2d(base));
    return std::atof(text);
}

} // namespace

FilePackets ReadPackets(const std::string& path)
{
    FilePackets f;
    const OpenedInput in = OpenInput(path, "", &f.error);
    if (!in)
        return f;
    f.hasStart = in->start_time != AV_NOPTS_VALUE;
    if (f.hasStart)
        f.start = AsPrinted(in->start_time, AV_TIME_BASE_Q);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const char* kind = av_get_media_type_string(in->streams[i]->codecpar->codec_type);
        // FFmpeg gives null for a type it has no name for, and a std::string can't be made from
        // null.
        f.kinds.push_back(kind ? kind : "unknown");
    }
    std::unique_ptr<AVPacket, FreePacket> packet(av_packet_alloc());
    if (!packet) {
        f.error = "no packet";
        return f;
    }
    for (;;) {
        const int error = av_read_frame(in.get(), packet.get());
        if (error == AVERROR_EOF)
            break;
        if (error < 0) {
            // What was read stays, as ffprobe prints it before the error.
            f.error = path + ": " + ErrorWords(error);
            return f;
        }
        const AVStream* stream = in->streams[packet->stream_index];
        FilePacket p;
        p.stream = packet->stream_index;
        p.kind = f.kinds[static_cast<size_t>(packet->stream_index)];
        p.hasPts = packet->pts != AV_NOPTS_VALUE;
        p.hasDts = packet->dts != AV_NOPTS_VALUE;
        p.pts = p.hasPts ? AsPrinted(packet->pts, stream->time_base) : 0;
        p.dts = p.hasDts ? AsPrinted(packet->dts, stream->time_base) : 0;
        p.duration = packet->duration ? AsPrinted(packet->duration, stream->time_base) : 0;
        p.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        p.size = packet->size;
        f.packets.push_back(p);
        // The one packet is used for every read, so its data must be let go before the next.
        av_packet_unref(packet.get());
    }
    f.ok = true;
    return f;
}

} // namespace MediaTest
