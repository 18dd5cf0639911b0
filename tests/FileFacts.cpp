/*
 * Reads what a media file says of itself into lists of named text values, in the forms ffprobe
 * prints, and then picks and lays out those values for tests. ReadFacts drives a Reader: it opens
 * the file and its decoders, reads and decodes packets where asked, and then describes the chosen
 * streams, the chapters and the container. The reading must come before the description, because
 * the streams' values include the counts gathered on the way. The functions after that work on the
 * finished facts, choosing values by an entries string such as
 * "stream=width,height:format=duration", or are shortcuts that read a file and format it in one
 * call.
 */
#include "FileFacts.h"
#include "FFOwners.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace MediaTest {

namespace {

using Decoder = std::unique_ptr<AVCodecContext, FreeDecoder>;

std::string Lower(std::string s)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char may hold for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Names are compared without regard to case, so a tag stored as "LANGUAGE" is found by asking for
// "language". The position of a key in the list has no effect on the result.
bool Listed(const std::vector<std::string>& keys, const std::string& key)
{
    const std::string lower = Lower(key);
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return Lower(k) == lower; });
}

// A value as ffprobe's csv writer writes it: quoted where it holds a comma,
// a quote or a line break.
std::string CsvValue(const std::string& value)
{
    if (value.find_first_of(",\"\n\r") == std::string::npos)
        return value;
    std::string out = "\"";
    // Inner quotes are doubled and the whole is wrapped once: the value a"b,c becomes "a""b,c".
    for (char c : value)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string Int(long long v)
{
    return std::to_string(v);
}

std::string Q(AVRational q, char separator)
{
    return std::to_string(q.num) + separator + std::to_string(q.den);
}

std::string Seconds(double d)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", d);
    return text;
}

// A missing timestamp is written as "N/A", which FactValues::Number later turns into its fallback.
std::string Ts(int64_t ts)
{
    return ts == AV_NOPTS_VALUE ? "N/A" : Int(ts);
}

// Seconds with six decimals: 3003 ticks of 1/90000 give "0.033367".
std::string Time(int64_t ts, AVRational base)
{
    return ts == AV_NOPTS_VALUE ? "N/A" : Seconds(static_cast<double>(ts) * av_q2d(base));
}

std::string Or(const char* text, const char* otherwise)
{
    return text ? text : otherwise;
}

std::string ChannelLayout(const AVChannelLayout& layout)
{
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
        return "unknown";
    char text[128] = {0};
    av_channel_layout_describe(&layout, text, sizeof text);
    return text;
}

std::string FieldOrder(AVFieldOrder order)
{
    switch (order) {
    case AV_FIELD_PROGRESSIVE: return "progressive";
    case AV_FIELD_TT: return "tt";
    case AV_FIELD_BB: return "bb";
    case AV_FIELD_TB: return "tb";
    case AV_FIELD_BT: return "bt";
    default: return "unknown";
    }
}

FactValues Tags(const AVDictionary* metadata)
{
    FactValues tags;
    const AVDictionaryEntry* tag = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
    // back moves on to the next one. Where a key occurs twice, Set keeps the first value.
    while (metadata && (tag = av_dict_get(metadata, "", tag, AV_DICT_IGNORE_SUFFIX)))
        tags.Set(tag->key, tag->value);
    return tags;
}

FactValues Disposition(int disposition)
{
    static const std::pair<int, const char*> kFlags[] = {
        {AV_DISPOSITION_DEFAULT, "default"},
        {AV_DISPOSITION_DUB, "dub"},
        {AV_DISPOSITION_ORIGINAL, "original"},
        {AV_DISPOSITION_COMMENT, "comment"},
        {AV_DISPOSITION_LYRICS, "lyrics"},
        {AV_DISPOSITION_KARAOKE, "karaoke"},
        {AV_DISPOSITION_FORCED, "forced"},
        {AV_DISPOSITION_HEARING_IMPAIRED, "hearing_impaired"},
        {AV_DISPOSITION_VISUAL_IMPAIRED, "visual_impaired"},
        {AV_DISPOSITION_CLEAN_EFFECTS, "clean_effects"},
        {AV_DISPOSITION_ATTACHED_PIC, "attached_pic"},
        {AV_DISPOSITION_TIMED_THUMBNAILS, "timed_thumbnails"},
        {AV_DISPOSITION_CAPTIONS, "captions"},
        {AV_DISPOSITION_DESCRIPTIONS, "descriptions"},
        {AV_DISPOSITION_METADATA, "metadata"},
        {AV_DISPOSITION_DEPENDENT, "dependent"},
        {AV_DISPOSITION_STILL_IMAGE, "still_image"},
    };
    FactValues values;
    // Each flag in the table gets a value, "0" as well as "1", so a test can ask for one that is
    // not set.
    for (const auto& flag : kFlags)
        values.Set(flag.second, Int((disposition & flag.first) != 0));
    return values;
}

// A duration of 0 and a position of -1 mean unknown to FFmpeg and are written as "N/A". The stream
// gives the time base in which the packet's timestamps are turned into seconds.
FactValues PacketValues(const AVPacket& p, const AVStream* st)
{
    FactValues v;
    v.Set("codec_type", Or(av_get_media_type_string(st->codecpar->codec_type), "unknown"));
    v.Set("stream_index", Int(p.stream_index));
    v.Set("pts", Ts(p.pts));
    v.Set("pts_time", Time(p.pts, st->time_base));
    v.Set("dts", Ts(p.dts));
    v.Set("dts_time", Time(p.dts, st->time_base));
    v.Set("duration", p.duration ? Int(p.duration) : "N/A");
    v.Set("duration_time", p.duration ? Time(p.duration, st->time_base) : "N/A");
    v.Set("size", Int(p.size));
    v.Set("pos", p.pos != -1 ? Int(p.pos) : "N/A");
    // Two characters, each with its own place: "K_" is a key packet, "__" an ordinary one, "_D"
    // one marked to be discarded after decoding.
    v.Set("flags", std::string(1, p.flags & AV_PKT_FLAG_KEY ? 'K' : '_') + (p.flags & AV_PKT_FLAG_DISCARD ? 'D' : '_'));
    return v;
}

// The stream index is taken from the stream, as the frame does not carry one. The values after
// pkt_size depend on the stream's kind, so a key such as "width" is absent from a sound frame, not
// "N/A".
FactValues FrameValues(const AVFrame& f, const AVStream* st)
{
    const AVMediaType type = st->codecpar->codec_type;
    FactValues v;
    v.Set("media_type", Or(av_get_media_type_string(type), "unknown"));
    v.Set("stream_index", Int(st->index));
    v.Set("key_frame", Int(f.key_frame));
    v.Set("pts", Ts(f.pts));
    v.Set("pts_time", Time(f.pts, st->time_base));
    v.Set("pkt_dts", Ts(f.pkt_dts));
    v.Set("pkt_dts_time", Time(f.pkt_dts, st->time_base));
    v.Set("best_effort_timestamp", Ts(f.best_effort_timestamp));
    v.Set("best_effort_timestamp_time", Time(f.best_effort_timestamp, st->time_base));
    v.Set("pkt_pos", f.pkt_pos != -1 ? Int(f.pkt_pos) : "N/A");
    v.Set("pkt_size", f.pkt_size != -1 ? Int(f.pkt_size) : "N/A");
    if (type == AVMEDIA_TYPE_VIDEO) {
        v.Set("width", Int(f.width));
        v.Set("height", Int(f.height));
        v.Set("pix_fmt", Or(av_get_pix_fmt_name(static_cast<AVPixelFormat>(f.format)), "unknown"));
        v.Set("pict_type", std::string(1, av_get_picture_type_char(f.pict_type)));
        v.Set("interlaced_frame", Int(f.interlaced_frame));
        v.Set("top_field_first", Int(f.top_field_first));
        v.Set("repeat_pict", Int(f.repeat_pict));
    } else if (type == AVMEDIA_TYPE_AUDIO) {
        v.Set("sample_fmt", Or(av_get_sample_fmt_name(static_cast<AVSampleFormat>(f.format)), "unknown"));
        v.Set("nb_samples", Int(f.nb_samples));
        v.Set("channels", Int(f.ch_layout.nb_channels));
    }
    return v;
}

// The values of a stream's own kind, in ffprobe's order.
void KindValues(AVFormatContext* in, const AVStream* st, FactValues* v)
{
    const AVCodecParameters* par = st->codecpar;
    switch (par->codec_type) {
    case AVMEDIA_TYPE_VIDEO: {
        v->Set("width", Int(par->width));
        v->Set("height", Int(par->height));
        v->Set("has_b_frames", Int(par->video_delay));
        const AVRational sar = av_guess_sample_aspect_ratio(in, const_cast<AVStream*>(st), nullptr);
        // A numerator of 0 means that the pixel shape is unknown. Otherwise the picture's shape is
        // its size times the pixel's, reduced: 720x576 with pixels of 16:15 gives 11520:8640,
        // which is 4:3.
        if (sar.num) {
            AVRational dar;
            av_reduce(&dar.num, &dar.den, par->width * sar.num, par->height * sar.den, 1024 * 1024);
            v->Set("sample_aspect_ratio", Q(sar, ':'));
            v->Set("display_aspect_ratio", Q(dar, ':'));
        } else {
            v->Set("sample_aspect_ratio", "N/A");
            v->Set("display_aspect_ratio", "N/A");
        }
        v->Set("pix_fmt", Or(av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format)), "unknown"));
        v->Set("level", Int(par->level));
        v->Set("field_order", FieldOrder(par->field_order));
        break;
    }
    case AVMEDIA_TYPE_AUDIO:
        v->Set("sample_fmt", Or(av_get_sample_fmt_name(static_cast<AVSampleFormat>(par->format)), "unknown"));
        v->Set("sample_rate", Int(par->sample_rate));
        v->Set("channels", Int(par->ch_layout.nb_channels));
        v->Set("channel_layout", ChannelLayout(par->ch_layout));
        v->Set("bits_per_sample", Int(av_get_bits_per_sample(par->codec_id)));
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        v->Set("width", par->width ? Int(par->width) : "N/A");
        v->Set("height", par->height ? Int(par->height) : "N/A");
        break;
    default: break;
    }
}

// One reading of one file. It keeps references to the request and the result, so both must outlive
// it. Open must succeed before the other methods run, as it fills decoders, chosen, frames and
// packets, each holding one element per stream and indexed by the stream's number.
struct Reader
{
    const FactsAsked& asked;
    FileFacts& facts;
    std::unique_ptr<AVFormatContext, CloseInput> in;
    std::vector<Decoder> decoders;
    std::vector<bool> chosen;
    std::vector<uint64_t> frames, packets;
    unsigned streams = 0; // as the file was opened: a stream found later is neither chosen nor read

    // What one packet gives its stream's decoder, as ffprobe takes it: each
    // picture or sound frame it returns listed and counted, a subtitle
    // counted; an empty packet drains the decoder. Decoding errors end the
    // packet's turn quietly, as they do ffprobe's.
    void Decode(AVPacket* p, AVFrame* f, int index)
    {
        AVCodecContext* dec = decoders[static_cast<size_t>(index)].get();
        const AVStream* st = in->streams[index];
        if (!dec)
            return;
        // Subtitles have no send and receive calls: one call takes the packet and may return one
        // subtitle, which must be freed here. They are counted but add nothing to facts.frames.
        if (dec->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            AVSubtitle sub;
            int got = 0;
            if (avcodec_decode_subtitle2(dec, &sub, &got, p) >= 0 && got) {
                ++frames[static_cast<size_t>(index)];
                avsubtitle_free(&sub);
            }
            return;
        }
        if (dec->codec_type != AVMEDIA_TYPE_VIDEO && dec->codec_type != AVMEDIA_TYPE_AUDIO)
            return;
        // True while the decoder has not yet accepted the packet. A decoder whose output is full
        // answers EAGAIN, so the loop takes a frame out and offers the same packet again, and no
        // packet is lost.
        bool pending = true;
        for (;;) {
            int ret = 0;
            if (pending) {
                ret = avcodec_send_packet(dec, p);
                if (ret == AVERROR(EAGAIN)) {
                    ret = 0;
                } else if (ret >= 0 || ret == AVERROR_EOF) {
                    ret = 0;
                    pending = false;
                }
            }
            if (ret < 0)
                return;
            ret = avcodec_receive_frame(dec, f);
            if (ret >= 0) {
                ++frames[static_cast<size_t>(index)];
                facts.frames.push_back(FrameValues(*f, st));
                av_frame_unref(f);
                continue;
            }
            if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
                return;
            // With the packet delivered and no frame ready, this turn is over. If the packet is
            // still pending, the loop goes round to offer it again.
            if (!pending)
                return;
        }
    }

    // Walks the file once, in the order the demuxer gives the packets. Decoded frames are listed
    // as their decoders release them, so frames of several streams are interleaved and may lag
    // behind their packets.
    void Read()
    {
        std::unique_ptr<AVPacket, FreePacket> p(av_packet_alloc());
        std::unique_ptr<AVFrame, FreeFrame> f(av_frame_alloc());
        if (!p || !f)
            return;
        long long taken = 0;
        while (av_read_frame(in.get(), p.get()) == 0) {
            const unsigned index = static_cast<unsigned>(p->stream_index);
            if (index < streams && chosen[index]) {
                // Packets of chosen streams alone count towards the limit, and a negative limit
                // means none. With a limit of 2, the third chosen packet is read, dropped and ends
                // the loop, while packets of other streams before it cost nothing.
                if (asked.packetLimit >= 0 && taken >= asked.packetLimit) {
                    av_packet_unref(p.get());
                    break;
                }
                ++taken;
                // Packets are counted just when they are asked for, so nb_read_packets stays "N/A"
                // in a reading that asked for frames alone.
                if (asked.packets) {
                    facts.packets.push_back(PacketValues(*p, in->streams[index]));
                    ++packets[index];
                }
                if (asked.frames)
                    Decode(p.get(), f.get(), p->stream_index);
            }
            av_packet_unref(p.get());
        }
        // The packet must be blank from here on, since a packet without data is what tells a
        // decoder to hand out the frames it still holds back.
        av_packet_unref(p.get());
        if (!asked.frames)
            return;
        // Without this draining, the last pictures of a stream with reordered frames would be
        // missing from the list and the count. It also runs after a packet limit has stopped the
        // reading. The frames it yields come after the others, stream by stream.
        for (unsigned i = 0; i < streams; ++i) {
            p->stream_index = static_cast<int>(i);
            Decode(p.get(), f.get(), static_cast<int>(i));
            if (decoders[i])
                avcodec_flush_buffers(decoders[i].get());
        }
    }

    // Copies the counts as they stand, so it has to run after Read. A count of 0 is written as
    // "N/A", whether nothing was asked for or nothing was found.
    StreamFacts Stream(unsigned index)
    {
        const AVStream* st = in->streams[index];
        const AVCodecParameters* par = st->codecpar;
        StreamFacts s;
        FactValues& v = s.values;
        v.Set("index", Int(st->index));
        const AVCodecDescriptor* cd = avcodec_descriptor_get(par->codec_id);
        v.Set("codec_name", cd ? cd->name : "unknown");
        v.Set("codec_long_name", cd && cd->long_name ? cd->long_name : "unknown");
        const char* profile = avcodec_profile_name(par->codec_id, par->profile);
        // The profile's name where FFmpeg has one, else its bare number, else "unknown" where the
        // stream states none.
        v.Set("profile", profile                              ? std::string(profile)
                         : par->profile != FF_PROFILE_UNKNOWN ? Int(par->profile)
                                                              : "unknown");
        v.Set("codec_type", Or(av_get_media_type_string(par->codec_type), "unknown"));
        char tag[AV_FOURCC_MAX_STRING_SIZE] = {0};
        v.Set("codec_tag_string", av_fourcc_make_string(tag, par->codec_tag));
        char hex[32];
        // The tag's first character is its lowest byte, so "avc1" is shown as 0x31637661.
        std::snprintf(hex, sizeof hex, "0x%04" PRIx32, par->codec_tag);
        v.Set("codec_tag", hex);
        KindValues(in.get(), st, &v);
        // The buffer can be used again because the list already holds its own copy of the tag's
        // text. The id is shown just for containers whose demuxer says its stream ids are
        // meaningful.
        std::snprintf(hex, sizeof hex, "0x%x", st->id);
        v.Set("id", in->iformat->flags & AVFMT_SHOW_IDS ? hex : "N/A");
        v.Set("r_frame_rate", Q(st->r_frame_rate, '/'));
        v.Set("avg_frame_rate", Q(st->avg_frame_rate, '/'));
        v.Set("time_base", Q(st->time_base, '/'));
        v.Set("start_pts", Ts(st->start_time));
        v.Set("start_time", Time(st->start_time, st->time_base));
        v.Set("duration_ts", Ts(st->duration));
        v.Set("duration", Time(st->duration, st->time_base));
        v.Set("bit_rate", par->bit_rate > 0 ? Int(par->bit_rate) : "N/A");
        // This rate is known to the decoder and not to the stream's parameters, so a stream
        // without a decoder has "N/A" here.
        const AVCodecContext* dec = decoders[index].get();
        v.Set("max_bit_rate", dec && dec->rc_max_rate > 0 ? Int(dec->rc_max_rate) : "N/A");
        v.Set("nb_frames", st->nb_frames ? Int(st->nb_frames) : "N/A");
        v.Set("nb_read_frames", frames[index] ? std::to_string(frames[index]) : "N/A");
        v.Set("nb_read_packets", packets[index] ? std::to_string(packets[index]) : "N/A");
        s.disposition = Disposition(st->disposition);
        s.tags = Tags(st->metadata);
        for (int i = 0; i < st->nb_side_data; ++i) {
            const AVPacketSideData& sd = st->side_data[i];
            FactValues side;
            side.Set("side_data_type", Or(av_packet_side_data_name(sd.type), "unknown"));
            // A display matrix is nine 32-bit numbers; a shorter block is listed by its type
            // without a rotation. The angle is counterclockwise and cut to whole degrees, so a
            // picture to be turned a quarter clockwise has -90.
            if (sd.type == AV_PKT_DATA_DISPLAYMATRIX && sd.size >= 9 * 4)
                side.Set("rotation",
                         Int(static_cast<int64_t>(av_display_rotation_get(reinterpret_cast<const int32_t*>(sd.data)))));
            s.sideData.push_back(side);
        }
        return s;
    }

    // Chapters belong to the file and not to a stream, so the choice of streams does not narrow
    // them.
    void Chapters()
    {
        for (unsigned i = 0; i < in->nb_chapters; ++i) {
            const AVChapter* c = in->chapters[i];
            ChapterFacts chapter;
            chapter.values.Set("id", Int(c->id));
            chapter.values.Set("time_base", Q(c->time_base, '/'));
            chapter.values.Set("start", Int(c->start));
            chapter.values.Set("start_time", Time(c->start, c->time_base));
            chapter.values.Set("end", Int(c->end));
            chapter.values.Set("end_time", Time(c->end, c->time_base));
            chapter.tags = Tags(c->metadata);
            facts.chapters.push_back(chapter);
        }
    }

    // The container's start and duration count in microseconds (AV_TIME_BASE), so a duration of
    // 2500000 is written "2.500000". nb_streams is read at the end and includes streams that
    // turned up during reading.
    void Format()
    {
        FactValues& v = facts.format;
        v.Set("filename", in->url ? in->url : "");
        v.Set("nb_streams", Int(in->nb_streams));
        v.Set("nb_programs", Int(in->nb_programs));
        v.Set("format_name", in->iformat->name);
        v.Set("format_long_name", Or(in->iformat->long_name, "unknown"));
        v.Set("start_time", Time(in->start_time, AV_TIME_BASE_Q));
        v.Set("duration", Time(in->duration, AV_TIME_BASE_Q));
        // An input without a byte stream, or one whose size can't be told, ends up below 0 and is
        // written as "N/A".
        const int64_t size = in->pb ? avio_size(in->pb) : -1;
        v.Set("size", size >= 0 ? Int(size) : "N/A");
        v.Set("bit_rate", in->bit_rate > 0 ? Int(in->bit_rate) : "N/A");
        v.Set("probe_score", Int(in->probe_score));
    }

    // The file opened as ffprobe opens it (every program of a transport
    // stream looked for), a decoder for every stream FFmpeg has one for
    // and the streams asked chosen; false where it can't be.
    bool Open(const std::string& path)
    {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "scan_all_pmts", "1", 0);
        AVFormatContext* opened = nullptr;
        const int error = avformat_open_input(&opened, path.c_str(), nullptr, &options);
        av_dict_free(&options);
        if (error < 0)
            return false;
        // The Reader takes ownership before anything else can fail, so each later return closes
        // the file.
        in.reset(opened);
        if (avformat_find_stream_info(opened, nullptr) < 0)
            return false;
        // The number is fixed here because reading may add streams, for which the vectors below
        // would have no element.
        streams = opened->nb_streams;
        frames.assign(streams, 0);
        packets.assign(streams, 0);
        for (unsigned i = 0; i < streams; ++i) {
            AVStream* st = opened->streams[i];
            // An empty place is added first, so that a stream without a decoder still takes up its
            // index and the later ones keep theirs.
            decoders.emplace_back();
            const AVCodec* codec =
                st->codecpar->codec_id == AV_CODEC_ID_PROBE ? nullptr : avcodec_find_decoder(st->codecpar->codec_id);
            if (!codec)
                continue;
            // Having no decoder is accepted above, but a decoder that exists and can't be set up
            // or opened fails the whole file, even where its stream is not among those asked for.
            Decoder dec(avcodec_alloc_context3(codec));
            if (!dec || avcodec_parameters_to_context(dec.get(), st->codecpar) < 0)
                return false;
            dec->pkt_timebase = st->time_base;
            if (avcodec_open2(dec.get(), codec, nullptr) < 0)
                return false;
            decoders.back() = std::move(dec);
        }
        for (unsigned i = 0; i < streams; ++i) {
            bool wanted = true;
            if (!asked.streams.empty()) {
                // The specifier is in FFmpeg's own form, such as "v:0" or "a". The result is
                // positive for a match, 0 for none and negative for a specifier that can't be
                // parsed, which fails the opening.
                const int match = avformat_match_stream_specifier(opened, opened->streams[i], asked.streams.c_str());
                if (match < 0)
                    return false;
                wanted = match > 0;
            }
            chosen.push_back(wanted);
            // Lets the demuxer skip the packets of this stream. Read still checks `chosen`, since
            // a demuxer may deliver them all the same.
            if (!wanted)
                opened->streams[i]->discard = AVDISCARD_ALL;
        }
        return true;
    }
};

} // namespace

// The first value set for a key stays and later ones are ignored. Values keep the order in which
// they were set, which is the order Lines and Row print them in.
void FactValues::Set(const std::string& key, const std::string& value)
{
    if (!Find(key))
        m_values.emplace_back(key, value);
}

// The pointer leads into this object's own list, so it must not be kept beyond the object or
// across a later Set. Keys are matched exactly here, unlike in Listed.
const std::string* FactValues::Find(const std::string& key) const
{
    for (const auto& kv : m_values)
        if (kv.first == key)
            return &kv.second;
    return nullptr;
}

// A missing key and an empty value both give an empty string; Find tells them apart.
std::string FactValues::Get(const std::string& key) const
{
    const std::string* value = Find(key);
    return value ? *value : std::string();
}

// The fallback covers a missing key, an empty value and "N/A". Other text is read by atof up to
// the first character that is no part of a number, so a rate of "30000/1001" gives 30000 and not
// 29.97.
double FactValues::Number(const std::string& key, double otherwise) const
{
    const std::string* value = Find(key);
    return value && !value->empty() && *value != "N/A" ? std::atof(value->c_str()) : otherwise;
}

// The values' own order decides the lines, not that of `keys`: asking for {"height", "width"}
// still prints the width first. A key that is absent adds no line.
std::string FactValues::Lines(const std::vector<std::string>& keys) const
{
    std::string out;
    for (const auto& kv : m_values)
        if (Listed(keys, kv.first))
            out += kv.second + "\n";
    return out;
}

std::string FactValues::Row(const std::vector<std::string>& keys, char separator, bool named) const
{
    std::string out;
    // A flag is needed because `out` may still be empty after a first value that is empty; testing
    // `out` would then drop a separator and shift the columns.
    bool first = true;
    for (const auto& kv : m_values) {
        if (!Listed(keys, kv.first))
            continue;
        if (!first)
            out += separator;
        first = false;
        if (named)
            out += kv.first + "=";
        // Quoting applies to comma-separated rows alone, and to the value without its name: a
        // named row reads pts=0,flags=K_ and a title with a comma comes out as title="a,b".
        out += separator == ',' ? CsvValue(kv.second) : kv.second;
    }
    return out;
}

int StreamFacts::Index() const
{
    return std::atoi(values.Get("index").c_str());
}

// `n` counts from 0 among the streams of that kind and goes down just when the kind matches. With
// streams video, audio, audio, asking for audio 1 gives the third. The result is null when there
// are too few, and points into this object's `streams` otherwise.
const StreamFacts* FileFacts::Stream(const std::string& kind, int n) const
{
    for (const StreamFacts& s : streams)
        if (s.Kind() == kind && n-- == 0)
            return &s;
    return nullptr;
}

namespace {

// Returns copies in their original order. A negative index, as a caller may have for a stream it
// did not find, gives an empty list.
std::vector<FactValues> Of(const std::vector<FactValues>& all, int index)
{
    std::vector<FactValues> out;
    const std::string wanted = std::to_string(index);
    for (const FactValues& v : all)
        if (index >= 0 && v.Get("stream_index") == wanted)
            out.push_back(v);
    return out;
}

} // namespace

std::vector<FactValues> FileFacts::PacketsOf(int index) const
{
    return Of(packets, index);
}

std::vector<FactValues> FileFacts::FramesOf(int index) const
{
    return Of(frames, index);
}

// A file that can't be opened yields blank facts, with nothing kept of the attempt. `opened` is
// set last, after the facts are filled in. If neither packets nor frames are asked for, the packet
// loop is skipped and the values come from the opening alone.
FileFacts ReadFacts(const std::string& path, const FactsAsked& asked)
{
    FileFacts facts;
    // The initialisers go by position and must follow the order of the Reader's members.
    Reader reader{asked, facts, nullptr, {}, {}, {}, {}, 0};
    if (!reader.Open(path)) {
        facts = FileFacts();
        return facts;
    }
    if (asked.packets || asked.frames)
        reader.Read();
    for (unsigned i = 0; i < reader.streams; ++i)
        if (reader.chosen[i])
            facts.streams.push_back(reader.Stream(i));
    reader.Chapters();
    reader.Format();
    facts.opened = true;
    return facts;
}

namespace {

// The entries `entries` name in `section`; empty where it names none.
std::vector<std::string> Named(const std::string& entries, const std::string& section)
{
    std::vector<std::string> keys;
    size_t at = 0;
    while (at <= entries.size()) {
        size_t end = entries.find(':', at);
        if (end == std::string::npos)
            end = entries.size();
        const std::string part = entries.substr(at, end - at);
        const size_t eq = part.find('=');
        // The whole name before "=" must match, so "stream" does not pick up "stream_tags=title".
        // From "stream=width,height:format=duration" the section "stream" gives width and height.
        // A section that occurs twice has its names joined.
        if (eq != std::string::npos && part.compare(0, eq, section) == 0 && eq == section.size()) {
            size_t from = eq + 1;
            while (from <= part.size()) {
                size_t comma = part.find(',', from);
                if (comma == std::string::npos)
                    comma = part.size();
                // Empty names, as in "width,,height" or after a trailing comma, are left out.
                if (comma > from)
                    keys.push_back(part.substr(from, comma - from));
                from = comma + 1;
            }
        }
        at = end + 1;
    }
    return keys;
}

// insert leaves a key that is already in the map alone, so the first caller to add a name wins.
// The key is spelled as the values spell it, not as the entries string does.
void Add(const FactValues& values, const std::vector<std::string>& keys, const std::string& prefix,
         std::map<std::string, std::string>* out)
{
    for (const auto& kv : values.All())
        if (Listed(keys, kv.first))
            out->insert({prefix + kv.first, kv.second});
}

} // namespace

// A section named without entries, such as "stream=", counts as not asked for.
bool EntriesAsk(const std::string& entries, const std::string& section)
{
    return !Named(entries, section).empty();
}

std::map<std::string, std::string> SelectedOf(const FactValues& values, const std::string& entries,
                                              const std::string& section)
{
    std::map<std::string, std::string> out;
    Add(values, Named(entries, section), "", &out);
    return out;
}

// The stream is added before the container, so a "duration" asked of both gives the stream's. The
// prefixes keep a tag or disposition apart from a plain value of the same name. With a null stream
// the container's values alone are returned.
std::map<std::string, std::string> SelectedValues(const FileFacts& facts, const StreamFacts* stream,
                                                  const std::string& entries)
{
    std::map<std::string, std::string> out;
    if (stream) {
        Add(stream->values, Named(entries, "stream"), "", &out);
        Add(stream->disposition, Named(entries, "stream_disposition"), "DISPOSITION:", &out);
        Add(stream->tags, Named(entries, "stream_tags"), "TAG:", &out);
        for (const FactValues& side : stream->sideData)
            Add(side, Named(entries, "stream_side_data"), "", &out);
    }
    Add(facts.format, Named(entries, "format"), "", &out);
    return out;
}

std::string ValueLines(const FileFacts& facts, const std::string& entries)
{
    std::string out;
    // Worked out once ahead of the loops, since a file may have thousands of packets and frames.
    const std::vector<std::string> packet = Named(entries, "packet"), frame = Named(entries, "frame");
    for (const FactValues& p : facts.packets)
        out += p.Lines(packet);
    for (const FactValues& f : facts.frames)
        out += f.Lines(frame);
    // The order of the output is fixed: packets, frames, streams, chapters, container. The order
    // of the sections in `entries` does not change it.
    for (const StreamFacts& s : facts.streams) {
        out += s.values.Lines(Named(entries, "stream"));
        out += s.disposition.Lines(Named(entries, "stream_disposition"));
        out += s.tags.Lines(Named(entries, "stream_tags"));
        for (const FactValues& side : s.sideData)
            out += side.Lines(Named(entries, "stream_side_data"));
    }
    for (const ChapterFacts& c : facts.chapters)
        out += c.values.Lines(Named(entries, "chapter")) + c.tags.Lines(Named(entries, "chapter_tags"));
    return out + facts.format.Lines(Named(entries, "format"));
}

namespace {

// The count `key` of the first stream `asked` picks; 0 for none.
long FirstStreamCount(const std::string& path, const FactsAsked& asked, const char* key)
{
    const FileFacts facts = ReadFacts(path, asked);
    // "N/A" is read as 0 by atol, so an unreadable file, a specifier that matches nothing and a
    // stream with nothing counted all give 0.
    return facts.streams.empty() ? 0 : std::atol(facts.streams.front().values.Get(key).c_str());
}

} // namespace

long CountFrames(const std::string& path, const std::string& stream)
{
    // Asks for frames and not packets, so the chosen streams are decoded; CountPackets below reads
    // without decoding.
    return FirstStreamCount(path, {stream, false, true}, "nb_read_frames");
}

long CountPackets(const std::string& path, const std::string& stream)
{
    return FirstStreamCount(path, {stream, true}, "nb_read_packets");
}

std::string PacketRows(const std::string& path, const std::string& streams, const std::vector<std::string>& keys)
{
    FactsAsked asked;
    asked.streams = streams;
    asked.packets = true;
    // Rows follow the packets' order in the file; where several streams are chosen, their rows are
    // mixed.
    return Rows(ReadFacts(path, asked).packets, keys);
}

std::string StreamRows(const FileFacts& facts, const std::string& entries, char separator, bool named)
{
    std::string out;
    for (const StreamFacts& s : facts.streams) {
        std::string line;
        std::vector<std::string> parts = {s.values.Row(Named(entries, "stream"), separator, named),
                                          s.disposition.Row(Named(entries, "stream_disposition"), separator, named),
                                          s.tags.Row(Named(entries, "stream_tags"), separator, named)};
        for (const FactValues& side : s.sideData)
            parts.push_back(side.Row(Named(entries, "stream_side_data"), separator, named));
        // A section with nothing to show is passed over, so it leaves no stray separator. The line
        // itself is still written when it is empty, which keeps one line per chosen stream.
        for (const std::string& part : parts)
            if (!part.empty())
                line += (line.empty() ? "" : std::string(1, separator)) + part;
        out += line + "\n";
    }
    return out;
}

std::string StreamRows(const std::string& path, const std::string& streams, const std::string& entries,
                       bool countFrames)
{
    FactsAsked asked;
    asked.streams = streams;
    // Decoding is needed to fill nb_read_frames; without it that entry reads "N/A".
    asked.frames = countFrames;
    return StreamRows(ReadFacts(path, asked), entries);
}

// An item with none of the keys still gives an empty line, so the number of lines equals the
// number of items.
std::string Rows(const std::vector<FactValues>& items, const std::vector<std::string>& keys, char separator)
{
    std::string out;
    for (const FactValues& v : items)
        out += v.Row(keys, separator) + "\n";
    return out;
}

} // namespace MediaTest
