/*
 * Answers in-process, through the FFmpeg libraries, a narrow set of the questions the tests put to
 * ffprobe and ffmpeg. A request is first matched word for word, and a form that isn't reproduced
 * makes the public function return false, which leaves the question to the real program. ProbeText
 * parses the writer and the arguments, opens the file, reads it if packets or frames are wanted,
 * and then has Probe write each section through one shared Writer. NullDecode and StreamHash take
 * a request split from a command line, open the file as ffmpeg does and collect log messages while
 * they run. Reading comes before the stream sections because these show the counts it makes.
 */
#include "ProbeText.h"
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

// The sections the tests ask entries of, as ffprobe's -show_entries names
// them ("stream" names a program's streams too).
enum Section {
    // The values index kKnown, Request::entries and Request::asked. kKnown is filled by position,
    // so a section inserted here needs its row at the same place there.
    kPacket,
    kFrame,
    kStream,
    kStreamTags,
    kStreamDisposition,
    kStreamSideData,
    kFormat,
    kChapter,
    kChapterTags,
    // The number of sections, hence the size of those arrays. AddEntries also uses it for a name
    // it doesn't know.
    kSections
};

// The entries ffprobe 5.1 writes in each section; an entry outside them is
// left to ffprobe.
const std::set<std::string> kKnown[kSections] = {
    {"codec_type", "stream_index", "pts", "pts_time", "dts", "dts_time", "duration", "duration_time", "size", "pos",
     "flags"},
    {"media_type",
     "stream_index",
     "key_frame",
     "pts",
     "pts_time",
     "pkt_dts",
     "pkt_dts_time",
     "best_effort_timestamp",
     "best_effort_timestamp_time",
     "pkt_pos",
     "pkt_size",
     "width",
     "height",
     "pix_fmt",
     "pict_type",
     "interlaced_frame",
     "top_field_first",
     "repeat_pict",
     "sample_fmt",
     "nb_samples",
     "channels"},
    {"index",
     "codec_name",
     "codec_long_name",
     "profile",
     "codec_type",
     "codec_tag_string",
     "codec_tag",
     "width",
     "height",
     "has_b_frames",
     "sample_aspect_ratio",
     "display_aspect_ratio",
     "pix_fmt",
     "level",
     "field_order",
     "sample_fmt",
     "sample_rate",
     "channels",
     "channel_layout",
     "bits_per_sample",
     "id",
     "r_frame_rate",
     "avg_frame_rate",
     "time_base",
     "start_pts",
     "start_time",
     "duration_ts",
     "duration",
     "bit_rate",
     "nb_frames",
     "nb_read_frames",
     "nb_read_packets"},
    {}, // tags: any
    {"default", "dub", "original", "comment", "lyrics", "karaoke", "forced", "hearing_impaired", "visual_impaired",
     "clean_effects", "attached_pic", "timed_thumbnails", "captions", "descriptions", "metadata", "dependent",
     "still_image"},
    {"side_data_type", "rotation"},
    {"filename", "nb_streams", "nb_programs", "format_name", "format_long_name", "start_time", "duration", "size",
     "bit_rate", "probe_score"},
    {"id", "time_base", "start", "start_time", "end", "end_time"},
    {}, // tags: any
};

std::string Lower(std::string s)
{
    // The character goes through unsigned char because std::tolower is undefined for a negative
    // value other than EOF, which a byte of UTF-8 text can be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// What was asked, as ffprobe's options set it.
struct Request
{
    std::set<std::string> entries[kSections]; // lower case: ffprobe matches them so
    // Kept apart from `entries` because a section can be asked for with no entry: "format=" sets
    // the flag and leaves the set empty, and the section is still begun and ended in the output.
    bool asked[kSections] = {};
    std::string streams; // -select_streams
    bool countFrames = false, countPackets = false;
    long long packetLimit = -1; // -read_intervals %+#N: the first N packets of the chosen streams
    bool showChapters = false;  // -show_chapters

    // Listing packets counts them too, so nb_read_packets has a value when packet entries were
    // asked without -count_packets.
    bool Packets() const { return asked[kPacket] || countPackets; }
    // True means that Read has to decode, whether the frames are to be shown or merely counted.
    bool Frames() const { return asked[kFrame] || countFrames; }
    bool Streams() const
    {
        // Tags, dispositions and side data are written inside a stream's section, so asking for
        // one of them is enough to list the streams.
        return asked[kStream] || asked[kStreamTags] || asked[kStreamDisposition] || asked[kStreamSideData];
    }
};

// One -show_entries argument: "section=entry,entry:section=...".
bool AddEntries(const std::string& text, Request* r)
{
    // "stream=index,width:stream_tags=language" gives two parts, the first adding two entries to
    // kStream, the second one to kStreamTags. A section named twice gathers the entries of both.
    // On false, *r may already hold the parts before the one that failed.
    std::stringstream sections(text);
    for (std::string part; std::getline(sections, part, ':');) {
        const size_t eq = part.find('=');
        if (eq == std::string::npos)
            return false; // a whole section
        const std::string name = part.substr(0, eq);
        const Section s = name == "packet"               ? kPacket
                          : name == "frame"              ? kFrame
                          : name == "stream"             ? kStream
                          : name == "stream_tags"        ? kStreamTags
                          : name == "stream_disposition" ? kStreamDisposition
                          : name == "stream_side_data"   ? kStreamSideData
                          : name == "format"             ? kFormat
                          : name == "chapter"            ? kChapter
                          : name == "chapter_tags"       ? kChapterTags
                                                         : kSections;
        // An unknown section fails the whole request, so that nothing asked for is dropped
        // silently from the answer.
        if (s == kSections)
            return false;
        r->asked[s] = true;
        std::stringstream entries(part.substr(eq + 1));
        for (std::string entry; std::getline(entries, entry, ',');) {
            // Tag names come from the file and can't be listed beforehand, so they are accepted as
            // they are. An empty entry between two commas is refused, while a comma at the end
            // adds none, because getline gives no piece after it.
            if (entry.empty() || (s != kStreamTags && s != kChapterTags && !kKnown[s].count(Lower(entry))))
                return false;
            r->entries[s].insert(Lower(entry));
        }
    }
    return true;
}

bool Parse(const std::string& arguments, Request* r)
{
    // Words are split at white space, with no quoting. Options that take a value read it inside
    // their own condition, so one without its value falls through to the last branch and fails the
    // request.
    std::istringstream words(arguments);
    for (std::string word; words >> word;) {
        std::string value;
        if (word == "-show_chapters") {
            // Every entry of the chapters unless -show_entries names them:
            // only named entries are answered here.
            r->showChapters = true;
        } else if (word == "-count_frames") {
            r->countFrames = true;
        } else if (word == "-count_packets") {
            r->countPackets = true;
        } else if (word == "-show_entries" && words >> value) {
            if (!AddEntries(value, r))
                return false;
        } else if (word == "-select_streams" && words >> value && r->streams.empty()) {
            // The condition lets this run once: with a first specifier stored, a second
            // -select_streams ends in the failing branch.
            r->streams = value;
        } else if (word == "-read_intervals" && words >> value && value.rfind("%+#", 0) == 0 && value.size() > 3 &&
                   value.find_first_not_of("0123456789", 3) == std::string::npos) {
            // The prefix "%+#" is three characters long, so the number starts at offset 3: "%+#25"
            // gives 25. The condition has made sure that at least one character follows and that
            // each is a digit.
            r->packetLimit = std::atoll(value.c_str() + 3);
        } else {
            return false;
        }
    }
    // Tested after the loop because -show_chapters may stand before or after the -show_entries
    // that names the chapters' entries.
    return !r->showChapters || r->asked[kChapter] || r->asked[kChapterTags];
}

// The text of ffprobe's default writer: "[SECTION]" ... "[/SECTION]" around
// each section that is not nested in another (without the wrappers, none),
// a nested section's keys prefixed with its name ("TAG:"). Or that of its
// compact and csv writers without section names and keys ("csv=p=0",
// "compact=p=0:nk=1"): a line of values for each section, a nested section's
// values on its parent's line. The lines those writers break or start
// oddly (a list of side data or subtitles in a section, programs) are not
// written: Declined() tells, and ffprobe answers. Or that of the compact
// writer with its names and keys ("compact"), for streams and programs
// alone: "stream|index=0|...|disposition:default=1|tag:language=eng", a
// stream's side data after its other values as that writer breaks its
// line, a program's streams after "program|" and an empty line at its end.
class Writer
{
public:
    // The separator stays 0 here, and that is what tells the default writer from the others. The
    // methods choose their form by two members: no separator is the default writer, a separator
    // without keys writes bare values on a line, and a separator with keys is the named compact
    // writer.
    Writer(bool wrappers, bool keys) : m_wrappers(wrappers), m_keys(keys) {}
    // One value a section, `separator` between them, escaped as the csv
    // writer (',') or the compact one (any other) escapes them.
    explicit Writer(char separator) : m_wrappers(false), m_keys(false), m_separator(separator) {}
    // The compact writer with its section names and keys.
    static Writer Named()
    {
        // The separator constructor turns the keys off. Turning them on again gives the
        // combination that stands for the named form, which neither constructor can produce.
        Writer named('|');
        named.m_keys = true;
        return named;
    }

    void Begin(const char* name)
    {
        if (m_separator && m_keys) {
            BeginNamed(name);
            return;
        }
        if (m_separator) {
            const std::string section(name);
            // The flag stays set once raised, even if the following sections could be written.
            // Writing goes on, and ProbeText looks at Declined() at the end.
            m_declined = m_declined || section == "SIDE_DATA" || section == "SUBTITLE" || section == "PROGRAM";
            // A section is one line here, so the count that decides on separators starts again
            // with it.
            m_items = 0;
        }
        if (m_wrappers)
            m_text += std::string("[") + name + "]\n";
    }
    void End(const char* name)
    {
        // With side data but no tags or dispositions a stream gives
        // "stream|index=0|side_data|rotation=-90", the line end of the side data and then an empty
        // line, its own end. With dispositions written before the side data, that second line end
        // is left out. A program holding one plain stream gives "program|stream|index=0" and an
        // empty line.
        if (m_separator && m_keys) {
            // A stream whose tags or dispositions came before its side data
            // ends on the side data's line.
            if (std::string(name) != "STREAM" || !m_sideData || !m_nested)
                m_text += "\n";
            // Values put after this belong to the parent again and are counted in m_items.
            if (std::string(name) == "SIDE_DATA")
                m_inSideData = false;
            return;
        }
        if (m_separator)
            m_text += "\n";
        if (m_wrappers)
            m_text += std::string("[/") + name + "]\n";
    }
    // The end of a nested section (tags, dispositions): its parent counts
    // it as one value, written or not.
    void EndNested()
    {
        // Put has already counted the values the nested section wrote, so the count is raised to
        // one just for a section that wrote nothing. A stream asked for a tag it doesn't have then
        // gives "stream||side_data|...", with a separator for the empty section.
        if (m_separator && m_keys) {
            // The writer counts a nested section as one value of its parent.
            m_items = std::max(m_items, 1LL);
            m_nested = true;
            return;
        }
        // The count matters just as zero or not zero, so adding one on top of the values Put has
        // counted changes nothing. It makes a difference after a nested section that wrote
        // nothing: the next value on the line then gets a separator.
        if (m_separator)
            ++m_items;
    }
    void Put(const std::set<std::string>& asked, const std::string& key, const std::string& value,
             const char* prefix = "")
    {
        // The section methods put each value they know, and this test picks those that were asked
        // for. The order of output is therefore the order of the calls, not that of the request.
        // The key is lowered for the comparison alone: a tag stored as "LANGUAGE" answers to
        // "language" and is printed as "LANGUAGE".
        if (!asked.count(Lower(key)))
            return;
        if (m_separator && m_keys) {
            // Side data has a count of its own because it starts again after "side_data|". The
            // stream's count is left as it was while side data is written.
            long long& items = m_inSideData ? m_sideItems : m_items;
            // The old value is tested and the new one kept: the first value of a line gets no
            // separator, and each later one gets it in front.
            if (items++)
                m_text += m_separator;
            // The named form writes prefixes in lower case: "TAG:" with language gives
            // "tag:language=eng", where the default writer gives "TAG:language=eng".
            m_text += Lower(prefix) + key + "=" + Escaped(value);
            return;
        }
        if (m_separator) {
            if (m_items++)
                m_text += m_separator;
            // The key and its prefix are dropped here, so the values of nested sections can't be
            // told from those of the parent.
            m_text += Escaped(value);
            return;
        }
        // The default writer puts one value on a line and doesn't escape it. Without keys the
        // prefix goes too, leaving the bare value.
        m_text += (m_keys ? prefix + key + "=" : std::string()) + value + "\n";
    }
    const std::string& Text() const { return m_text; }
    bool Declined() const { return m_declined; }

private:
    void BeginNamed(const std::string& section)
    {
        // A program and each stream in it start afresh. What a program's flags held is lost at its
        // first stream, which does no harm because End doesn't look at them for a program.
        if (section == "STREAM" || section == "PROGRAM") {
            m_text += Lower(section) + m_separator;
            m_items = 0;
            // Cleared for each stream, or the side data of one would make the next omit its line
            // end.
            m_nested = m_sideData = false;
        } else if (section == "SIDE_DATA") {
            // The list of side data is one more value of the stream: a
            // separator before its first entry only.
            if (!m_sideData && m_items)
                m_text += m_separator;
            // m_sideData stays set until the next stream begins and tells End that side data was
            // written. m_inSideData lasts for this one entry and sends Put to the other count.
            m_sideData = m_inSideData = true;
            m_sideItems = 0;
            m_text += "side_data";
            m_text += m_separator;
        } else {
            // Packets, frames, chapters and the format have no layout in this form, so asking for
            // one of them makes ProbeText return false.
            m_declined = true;
        }
    }

    std::string Escaped(const std::string& value) const
    {
        std::string out;
        if (m_separator == ',') {
            // Quotes go around a value that holds a comma, a quote or a line break, and a quote
            // inside is doubled: a,"b becomes "a,""b". Other values pass unchanged, since doubling
            // touches quotes alone and a quote forces the quoting.
            const bool quoted = value.find_first_of(std::string(",\"\n\r")) != std::string::npos;
            for (char c : value)
                out += c == '"' ? std::string("\"\"") : std::string(1, c);
            return quoted ? "\"" + out + "\"" : out;
        }
        // Control characters and the backslash get a backslash escape, and so does the separator:
        // a|b\c becomes a\|b\\c. The separator is a member and no constant, so it can't be a case
        // label and is tested in the default branch.
        for (char c : value) {
            switch (c) {
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c == m_separator)
                    out += '\\';
                out += c;
            }
        }
        return out;
    }

    bool m_wrappers, m_keys;
    // Zero for the default writer, which has no separator and doesn't use the counts.
    char m_separator = 0;
    // Values written so far on the current line, used to decide whether the next one needs a
    // separator in front.
    long long m_items = 0;
    bool m_declined = false;
    // The named compact writer's stream: whether its tags or dispositions
    // were written, whether its side data was, and the side data's values.
    bool m_nested = false, m_sideData = false, m_inSideData = false;
    long long m_sideItems = 0;
    std::string m_text;
};

std::string Int(long long v)
{
    return std::to_string(v);
}

std::string Q(AVRational q, char separator)
{
    // Written as it is stored, without reducing it or dividing: an unset rate shows as "0/0", and
    // 30000/1001 stays exact.
    return std::to_string(q.num) + separator + std::to_string(q.den);
}

std::string Seconds(double d)
{
    char text[64];
    // "%f" gives six decimals, so 1.5 becomes "1.500000".
    std::snprintf(text, sizeof text, "%f", d);
    return text;
}

std::string Ts(int64_t ts)
{
    // AV_NOPTS_VALUE marks an unknown time. It is the smallest 64-bit number, and would otherwise
    // be printed as a huge negative one.
    return ts == AV_NOPTS_VALUE ? "N/A" : Int(ts);
}

std::string Time(int64_t ts, AVRational base)
{
    // The time stamp counts ticks of `base`: 3003 at 1/90000 is 0.0333666... and comes out as
    // "0.033367". The unknown value has to be caught before the multiplication.
    return ts == AV_NOPTS_VALUE ? "N/A" : Seconds(static_cast<double>(ts) * av_q2d(base));
}

std::string Or(const char* text, const char* otherwise)
{
    // FFmpeg's name functions return null for a value they don't know, and a std::string can't be
    // built from null.
    return text ? text : otherwise;
}

std::string ChannelLayout(const AVChannelLayout& layout)
{
    // A layout of this order holds a number of channels without their positions, so there is
    // nothing to describe.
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

// Holds one opened file and what was learnt of it. Open has to succeed before any other method
// runs, as it fills `in` and the per-stream vectors, and Read has to run before Stream for the
// counts to be there. It is an aggregate that ProbeText initialises by position, so the order of
// the members matters. The decoders come after `in` and are therefore freed before the file is
// closed.
struct Probe
{
    // A reference, so the Request has to outlive the Probe.
    const Request& request;
    Writer out;
    std::unique_ptr<AVFormatContext, CloseInput> in;
    // One slot for each stream, indexed like the file's streams. A slot is null where FFmpeg has
    // no decoder.
    std::vector<Decoder> decoders;
    std::vector<bool> chosen;
    // Counts for each stream, filled by Read. Stream shows a zero as "N/A".
    std::vector<uint64_t> frames, packets;
    unsigned streams = 0; // as the file was opened: a stream found later is neither chosen nor shown

    void Packet(const AVPacket& p)
    {
        // The stream gives the clock of the packet's time stamps and the kind of data it carries.
        const AVStream* st = in->streams[p.stream_index];
        const std::set<std::string>& e = request.entries[kPacket];
        out.Begin("PACKET");
        out.Put(e, "codec_type", Or(av_get_media_type_string(st->codecpar->codec_type), "unknown"));
        out.Put(e, "stream_index", Int(p.stream_index));
        out.Put(e, "pts", Ts(p.pts));
        out.Put(e, "pts_time", Time(p.pts, st->time_base));
        out.Put(e, "dts", Ts(p.dts));
        out.Put(e, "dts_time", Time(p.dts, st->time_base));
        // A duration of 0 means that it isn't known, and a position of -1 says the same further
        // down. Both are shown as "N/A".
        out.Put(e, "duration", p.duration ? Int(p.duration) : "N/A");
        out.Put(e, "duration_time", p.duration ? Time(p.duration, st->time_base) : "N/A");
        out.Put(e, "size", Int(p.size));
        out.Put(e, "pos", p.pos != -1 ? Int(p.pos) : "N/A");
        // Two characters, each a letter or an underscore: a key packet gives "K_", a packet to be
        // discarded after decoding "_D".
        out.Put(e, "flags",
                std::string(1, p.flags & AV_PKT_FLAG_KEY ? 'K' : '_') + (p.flags & AV_PKT_FLAG_DISCARD ? 'D' : '_'));
        // Each piece of side data leaves an empty section, whatever was asked. The default writer
        // then shows its wrappers, and a one-line writer declines the whole request.
        for (int i = 0; i < p.side_data_elems; ++i) {
            out.Begin("SIDE_DATA");
            out.End("SIDE_DATA");
        }
        out.End("PACKET");
    }

    // The stream comes along because a frame doesn't tell its index here, and because its times
    // are converted with the stream's clock.
    void Frame(const AVFrame& f, const AVStream* st)
    {
        const std::set<std::string>& e = request.entries[kFrame];
        const AVMediaType type = st->codecpar->codec_type;
        out.Begin("FRAME");
        out.Put(e, "media_type", Or(av_get_media_type_string(type), "unknown"));
        out.Put(e, "stream_index", Int(st->index));
        out.Put(e, "key_frame", Int(f.key_frame));
        out.Put(e, "pts", Ts(f.pts));
        out.Put(e, "pts_time", Time(f.pts, st->time_base));
        out.Put(e, "pkt_dts", Ts(f.pkt_dts));
        out.Put(e, "pkt_dts_time", Time(f.pkt_dts, st->time_base));
        out.Put(e, "best_effort_timestamp", Ts(f.best_effort_timestamp));
        out.Put(e, "best_effort_timestamp_time", Time(f.best_effort_timestamp, st->time_base));
        out.Put(e, "pkt_pos", f.pkt_pos != -1 ? Int(f.pkt_pos) : "N/A");
        out.Put(e, "pkt_size", f.pkt_size != -1 ? Int(f.pkt_size) : "N/A");
        // Width and picture type have a meaning for pictures, sample counts for sound. An entry of
        // the other kind that was asked for is left out of the section instead of being written as
        // "N/A".
        if (type == AVMEDIA_TYPE_VIDEO) {
            out.Put(e, "width", Int(f.width));
            out.Put(e, "height", Int(f.height));
            out.Put(e, "pix_fmt", Or(av_get_pix_fmt_name(static_cast<AVPixelFormat>(f.format)), "unknown"));
            out.Put(e, "pict_type", std::string(1, av_get_picture_type_char(f.pict_type)));
            out.Put(e, "interlaced_frame", Int(f.interlaced_frame));
            out.Put(e, "top_field_first", Int(f.top_field_first));
            out.Put(e, "repeat_pict", Int(f.repeat_pict));
        } else if (type == AVMEDIA_TYPE_AUDIO) {
            out.Put(e, "sample_fmt", Or(av_get_sample_fmt_name(static_cast<AVSampleFormat>(f.format)), "unknown"));
            out.Put(e, "nb_samples", Int(f.nb_samples));
            out.Put(e, "channels", Int(f.ch_layout.nb_channels));
        }
        // As in Packet, the section stays empty, and it makes the one-line writers decline.
        for (int i = 0; i < f.nb_side_data; ++i) {
            out.Begin("SIDE_DATA");
            out.End("SIDE_DATA");
        }
        out.End("FRAME");
    }

    // What one packet gives its stream's decoder, as ffprobe takes it: each
    // picture or sound frame it returns counted (and shown), a subtitle
    // counted; an empty packet drains the decoder. Decoding errors end the
    // packet's turn quietly, as they do ffprobe's.
    void Decode(AVPacket* p, AVFrame* f, int index)
    {
        AVCodecContext* dec = decoders[static_cast<size_t>(index)].get();
        const AVStream* st = in->streams[index];
        // Nothing is counted for a stream without a decoder, so its nb_read_frames stays "N/A".
        if (!dec)
            return;
        if (dec->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            AVSubtitle sub;
            int got = 0;
            // Subtitles have a call of their own that gives at most one result for a packet. `sub`
            // holds something to free just when `got` is set, so avsubtitle_free stays inside this
            // block.
            if (avcodec_decode_subtitle2(dec, &sub, &got, p) >= 0 && got) {
                ++frames[static_cast<size_t>(index)];
                if (request.asked[kFrame]) {
                    out.Begin("SUBTITLE");
                    out.End("SUBTITLE");
                }
                avsubtitle_free(&sub);
            }
            return;
        }
        if (dec->codec_type != AVMEDIA_TYPE_VIDEO && dec->codec_type != AVMEDIA_TYPE_AUDIO)
            return;
        // Whether the packet still has to be handed over. A decoder that is full answers EAGAIN,
        // and then a frame has to be taken before the same packet is offered again. Once it is
        // accepted, the loop goes on taking frames until the decoder wants more input.
        bool pending = true;
        for (;;) {
            int ret = 0;
            if (pending) {
                ret = avcodec_send_packet(dec, p);
                // Not an error: `pending` stays true, and the receive call below makes room for
                // the next attempt.
                if (ret == AVERROR(EAGAIN)) {
                    ret = 0;
                } else if (ret >= 0 || ret == AVERROR_EOF) {
                    ret = 0;
                    // AVERROR_EOF gets here too. The decoder was told of the end before, but it
                    // can still hold frames to take.
                    pending = false;
                }
            }
            if (ret < 0)
                return;
            ret = avcodec_receive_frame(dec, f);
            if (ret >= 0) {
                ++frames[static_cast<size_t>(index)];
                if (request.asked[kFrame])
                    Frame(*f, st);
                // The frame is used again on the next turn, so its buffers are released first.
                av_frame_unref(f);
                continue;
            }
            if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
                return;
            // EAGAIN or the end, with the packet accepted, means that it has given all it can for
            // now. With the packet still waiting, the loop returns to sending it.
            if (!pending)
                return;
        }
    }

    void Read()
    {
        std::unique_ptr<AVPacket, FreePacket> p(av_packet_alloc());
        std::unique_ptr<AVFrame, FreeFrame> f(av_frame_alloc());
        if (!p || !f)
            return;
        long long taken = 0;
        while (av_read_frame(in.get(), p.get()) == 0) {
            // The comparison below leaves out streams the demuxer added after opening, which have
            // no slot in `chosen`, `packets` or `decoders`.
            const unsigned index = static_cast<unsigned>(p->stream_index);
            if (index < streams && chosen[index]) {
                // Just packets of chosen streams count towards the limit. With a limit of 2 the
                // third such packet is read, released and ends the loop, and with 0 the first one
                // does.
                if (request.packetLimit >= 0 && taken >= request.packetLimit) {
                    av_packet_unref(p.get());
                    break;
                }
                ++taken;
                if (request.Packets()) {
                    // The packet is written before it is decoded, so in a request for both it
                    // stands ahead of the frames it gives.
                    if (request.asked[kPacket])
                        Packet(*p);
                    ++packets[index];
                }
                if (request.Frames())
                    Decode(p.get(), f.get(), p->stream_index);
            }
            av_packet_unref(p.get());
        }
        // From here the packet serves as the empty one that drains a decoder, so it must hold no
        // data.
        av_packet_unref(p.get());
        if (!request.Frames())
            return;
        // Draining also follows a stop at the packet limit, so frames still held back by the
        // decoders are counted and shown. They come stream by stream, after all those given during
        // reading.
        for (unsigned i = 0; i < streams; ++i) {
            p->stream_index = static_cast<int>(i);
            Decode(p.get(), f.get(), static_cast<int>(i));
            if (decoders[i])
                avcodec_flush_buffers(decoders[i].get());
        }
    }

    void Tags(const AVStream* st)
    {
        // A stream without metadata returns before EndNested, so the writer counts no nested
        // section for it.
        if (!request.asked[kStreamTags] || !st->metadata)
            return;
        const AVDictionaryEntry* tag = nullptr;
        // An empty key with AV_DICT_IGNORE_SUFFIX matches each tag, and passing the last one found
        // continues after it. Put then picks those asked for.
        while ((tag = av_dict_get(st->metadata, "", tag, AV_DICT_IGNORE_SUFFIX)))
            out.Put(request.entries[kStreamTags], tag->key, tag->value, "TAG:");
        out.EndNested();
    }

    void Disposition(const AVStream* st)
    {
        if (!request.asked[kStreamDisposition])
            return;
        // The order of this table is the order of the output. The names are those accepted for
        // this section in kKnown.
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
        // Each disposition is written as 0 or 1, set or not. Comparing with 0 first turns the
        // flag's bit into 1, whatever its position.
        for (const auto& flag : kFlags)
            out.Put(request.entries[kStreamDisposition], flag.second, Int((st->disposition & flag.first) != 0),
                    "DISPOSITION:");
        out.EndNested();
    }

    void SideData(const AVStream* st)
    {
        const std::set<std::string>& e = request.entries[kStreamSideData];
        // Runs whether or not side data was asked for. For "stream=index" on a file with a display
        // matrix, the default writer still shows an empty section, and the one-line writers
        // without keys decline.
        for (int i = 0; i < st->nb_side_data; ++i) {
            const AVPacketSideData& sd = st->side_data[i];
            out.Begin("SIDE_DATA");
            out.Put(e, "side_data_type", Or(av_packet_side_data_name(sd.type), "unknown"));
            // A display matrix is nine 32-bit numbers, 36 bytes, and a shorter block is not read.
            // The angle is cut to a whole number, towards zero: -90.0 gives "-90".
            if (sd.type == AV_PKT_DATA_DISPLAYMATRIX && sd.size >= 9 * 4)
                out.Put(e, "rotation",
                        Int(static_cast<int64_t>(av_display_rotation_get(reinterpret_cast<const int32_t*>(sd.data)))));
            out.End("SIDE_DATA");
        }
    }

    void Kind(const AVStream* st)
    {
        const std::set<std::string>& e = request.entries[kStream];
        const AVCodecParameters* par = st->codecpar;
        switch (par->codec_type) {
        case AVMEDIA_TYPE_VIDEO: {
            out.Put(e, "width", Int(par->width));
            out.Put(e, "height", Int(par->height));
            out.Put(e, "has_b_frames", Int(par->video_delay));
            // FFmpeg weighs the ratio told by the container against that of the codec. There is no
            // frame to ask at this point, hence the null. The call takes a stream that isn't
            // const, hence the cast.
            const AVRational sar = av_guess_sample_aspect_ratio(in.get(), const_cast<AVStream*>(st), nullptr);
            // A numerator of 0 stands for an unknown ratio, and then no display ratio can be
            // derived either.
            if (sar.num) {
                AVRational dar;
                // The display ratio is the picture's size times the shape of its samples, reduced:
                // 720x576 with samples of 16:15 gives 11520:8640, which is 4:3. The last argument
                // bounds both terms of the result.
                av_reduce(&dar.num, &dar.den, par->width * sar.num, par->height * sar.den, 1024 * 1024);
                out.Put(e, "sample_aspect_ratio", Q(sar, ':'));
                out.Put(e, "display_aspect_ratio", Q(dar, ':'));
            } else {
                out.Put(e, "sample_aspect_ratio", "N/A");
                out.Put(e, "display_aspect_ratio", "N/A");
            }
            out.Put(e, "pix_fmt", Or(av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format)), "unknown"));
            out.Put(e, "level", Int(par->level));
            out.Put(e, "field_order", FieldOrder(par->field_order));
            break;
        }
        case AVMEDIA_TYPE_AUDIO:
            out.Put(e, "sample_fmt", Or(av_get_sample_fmt_name(static_cast<AVSampleFormat>(par->format)), "unknown"));
            out.Put(e, "sample_rate", Int(par->sample_rate));
            out.Put(e, "channels", Int(par->ch_layout.nb_channels));
            out.Put(e, "channel_layout", ChannelLayout(par->ch_layout));
            out.Put(e, "bits_per_sample", Int(av_get_bits_per_sample(par->codec_id)));
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            // Text subtitles have no size, so 0 is shown as "N/A" here, whereas a video stream
            // shows its 0.
            out.Put(e, "width", par->width ? Int(par->width) : "N/A");
            out.Put(e, "height", par->height ? Int(par->height) : "N/A");
            break;
        default: break;
        }
    }

    // A stream as the file's list shows it, or as its program's list does:
    // there its tags and dispositions are a section of another name, never
    // asked.
    void Stream(unsigned index, bool inProgram)
    {
        const AVStream* st = in->streams[index];
        const AVCodecParameters* par = st->codecpar;
        const std::set<std::string>& e = request.entries[kStream];
        out.Begin("STREAM");
        out.Put(e, "index", Int(st->index));
        // The descriptor belongs to the codec's id and not to a decoder, so a stream that can't be
        // decoded here still gets its name.
        const AVCodecDescriptor* cd = avcodec_descriptor_get(par->codec_id);
        out.Put(e, "codec_name", cd ? cd->name : "unknown");
        out.Put(e, "codec_long_name", cd && cd->long_name ? cd->long_name : "unknown");
        const char* profile = avcodec_profile_name(par->codec_id, par->profile);
        // A known profile gives its name and one without a name its number. "unknown" is left for
        // a stream that tells no profile.
        out.Put(e, "profile",
                profile                              ? std::string(profile)
                : par->profile != FF_PROFILE_UNKNOWN ? Int(par->profile)
                                                     : "unknown");
        out.Put(e, "codec_type", Or(av_get_media_type_string(par->codec_type), "unknown"));
        char tag[AV_FOURCC_MAX_STRING_SIZE] = {0};
        out.Put(e, "codec_tag_string", av_fourcc_make_string(tag, par->codec_tag));
        char hex[32];
        // At least four hexadecimal digits: a tag of 0 gives "0x0000", and "avc1" gives
        // "0x31637661", as its first letter is the lowest byte.
        std::snprintf(hex, sizeof hex, "0x%04" PRIx32, par->codec_tag);
        out.Put(e, "codec_tag", hex);
        Kind(st);
        // The buffer can be used again because Put has taken the former text as a string of its
        // own.
        std::snprintf(hex, sizeof hex, "0x%x", st->id);
        // Stream ids are shown for the formats that ask for it by this flag, MPEG transport
        // streams among them.
        out.Put(e, "id", in->iformat->flags & AVFMT_SHOW_IDS ? hex : "N/A");
        out.Put(e, "r_frame_rate", Q(st->r_frame_rate, '/'));
        out.Put(e, "avg_frame_rate", Q(st->avg_frame_rate, '/'));
        out.Put(e, "time_base", Q(st->time_base, '/'));
        out.Put(e, "start_pts", Ts(st->start_time));
        out.Put(e, "start_time", Time(st->start_time, st->time_base));
        out.Put(e, "duration_ts", Ts(st->duration));
        out.Put(e, "duration", Time(st->duration, st->time_base));
        out.Put(e, "bit_rate", par->bit_rate > 0 ? Int(par->bit_rate) : "N/A");
        out.Put(e, "nb_frames", st->nb_frames ? Int(st->nb_frames) : "N/A");
        // The counts come from Read. They are zero if nothing asked for reading, and also if the
        // stream gave nothing, and both are shown as "N/A".
        out.Put(e, "nb_read_frames", frames[index] ? std::to_string(frames[index]) : "N/A");
        out.Put(e, "nb_read_packets", packets[index] ? std::to_string(packets[index]) : "N/A");
        // Nested sections go before the side data: the named writer's End("STREAM") relies on that
        // order when it decides whether the line has already ended.
        if (!inProgram) {
            Disposition(st);
            Tags(st);
        }
        SideData(st);
        out.End("STREAM");
    }

    void Programs()
    {
        for (unsigned i = 0; i < in->nb_programs; ++i) {
            const AVProgram* program = in->programs[i];
            // The program's section has no values of its own, just its streams. A stream that
            // belongs to two programs is written in both, and once more in the file's own list.
            if (!program)
                continue;
            out.Begin("PROGRAM");
            for (unsigned s = 0; s < program->nb_stream_indexes; ++s) {
                const unsigned index = program->stream_index[s];
                // A program can name a stream found after opening, which has no slot in the
                // vectors, so the bound is tested first.
                if (index < streams && chosen[index])
                    Stream(index, true);
            }
            out.End("PROGRAM");
        }
    }

    // Each chapter, its times on its own clock and its tags.
    void Chapters()
    {
        const std::set<std::string>& e = request.entries[kChapter];
        for (unsigned i = 0; i < in->nb_chapters; ++i) {
            const AVChapter* c = in->chapters[i];
            out.Begin("CHAPTER");
            out.Put(e, "id", Int(c->id));
            out.Put(e, "time_base", Q(c->time_base, '/'));
            out.Put(e, "start", Int(c->start));
            out.Put(e, "start_time", Time(c->start, c->time_base));
            out.Put(e, "end", Int(c->end));
            out.Put(e, "end_time", Time(c->end, c->time_base));
            // The tags follow the chapter's own values, and a one-line writer puts them on the
            // same line.
            if (request.asked[kChapterTags]) {
                const AVDictionaryEntry* tag = nullptr;
                while (c->metadata && (tag = av_dict_get(c->metadata, "", tag, AV_DICT_IGNORE_SUFFIX)))
                    out.Put(request.entries[kChapterTags], tag->key, tag->value, "TAG:");
                out.EndNested();
            }
            out.End("CHAPTER");
        }
    }

    void Format()
    {
        const std::set<std::string>& e = request.entries[kFormat];
        out.Begin("FORMAT");
        out.Put(e, "filename", in->url ? in->url : "");
        // Taken from the context at the time of writing, so a stream added while the file was read
        // counts here although it is not listed.
        out.Put(e, "nb_streams", Int(in->nb_streams));
        out.Put(e, "nb_programs", Int(in->nb_programs));
        out.Put(e, "format_name", in->iformat->name);
        out.Put(e, "format_long_name", Or(in->iformat->long_name, "unknown"));
        // The times of the whole file are in FFmpeg's microseconds: 1400000 gives "1.400000".
        out.Put(e, "start_time", Time(in->start_time, AV_TIME_BASE_Q));
        out.Put(e, "duration", Time(in->duration, AV_TIME_BASE_Q));
        // An input without an I/O context, or one that can't tell its size, gives a negative
        // number and is shown as "N/A".
        const int64_t size = in->pb ? avio_size(in->pb) : -1;
        out.Put(e, "size", size >= 0 ? Int(size) : "N/A");
        out.Put(e, "bit_rate", in->bit_rate > 0 ? Int(in->bit_rate) : "N/A");
        out.Put(e, "probe_score", Int(in->probe_score));
        out.End("FORMAT");
    }
};

// Fills the Probe and returns false for a file that can't be read as asked, which ProbeText turns
// into an empty text. A decoder that doesn't open or a stream specifier that can't be parsed
// counts as such a failure, while a stream with no decoder doesn't.
bool Open(Probe* probe, const std::string& path)
{
    // The options ffprobe opens every file with: every program of a
    // transport stream is looked for.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "scan_all_pmts", "1", 0);
    AVFormatContext* opened = nullptr;
    const int error = avformat_open_input(&opened, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    // A failed open has already freed its context, so nothing is left to close. From the next step
    // on the Probe owns it, and later failures close it there.
    if (error < 0)
        return false;
    probe->in.reset(opened);
    if (avformat_find_stream_info(opened, nullptr) < 0)
        return false;
    // Fixed once the streams have been analysed. Some demuxers add streams while reading, and the
    // loops over this number must not run beyond the vectors sized by it.
    probe->streams = opened->nb_streams;
    probe->frames.assign(probe->streams, 0);
    probe->packets.assign(probe->streams, 0);
    // A decoder for every stream FFmpeg has one for, opened as ffprobe
    // opens them.
    for (unsigned i = 0; i < probe->streams; ++i) {
        AVStream* st = opened->streams[i];
        // The empty slot is added before anything can skip the stream, so decoders[i] stays the
        // decoder of stream i.
        probe->decoders.emplace_back();
        // AV_CODEC_ID_PROBE means that the codec was not determined, so no decoder is looked for.
        const AVCodec* codec =
            st->codecpar->codec_id == AV_CODEC_ID_PROBE ? nullptr : avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec)
            continue;
        Decoder dec(avcodec_alloc_context3(codec));
        if (!dec || avcodec_parameters_to_context(dec.get(), st->codecpar) < 0)
            return false;
        // The codec parameters don't carry the clock of the packets' time stamps, so the decoder
        // is told of it separately and before it is opened.
        dec->pkt_timebase = st->time_base;
        if (avcodec_open2(dec.get(), codec, nullptr) < 0)
            return false;
        probe->decoders.back() = std::move(dec);
    }
    for (unsigned i = 0; i < probe->streams; ++i) {
        bool chosen = true;
        if (!probe->request.streams.empty()) {
            // Negative for a specifier that can't be parsed, 0 for a stream it doesn't name,
            // positive for one it does. Without a specifier each stream is chosen.
            const int match =
                avformat_match_stream_specifier(opened, opened->streams[i], probe->request.streams.c_str());
            if (match < 0)
                return false;
            chosen = match > 0;
        }
        probe->chosen.push_back(chosen);
        // Lets the demuxer skip the data of this stream. Read still tests `chosen`, so it doesn't
        // depend on the demuxer doing so.
        if (!chosen)
            opened->streams[i]->discard = AVDISCARD_ALL;
    }
    return true;
}

// The writers as the tests write them: "default" with its options nw and
// nk, "csv=p=0", "compact=p=0:nk=1" and "compact"; false for any other.
bool ParseWriter(const std::string& writer, Writer* out)
{
    // Without '=' the position is npos and the name is the whole text. With it, the split is at
    // the first one: "csv=p=0" gives "csv" and the option "p=0".
    const size_t eq = writer.find('=');
    const std::string name = writer.substr(0, eq);
    // These are the defaults of each writer: csv prints no keys, compact does, and both print
    // section names until told not to.
    bool wrappers = true, keys = name != "csv", sections = true;
    std::stringstream options(eq == std::string::npos ? "" : writer.substr(eq + 1));
    for (std::string option; std::getline(options, option, ':');) {
        if (option == "nw=1" || option == "noprint_wrappers=1" || option == "nw=0" || option == "noprint_wrappers=0")
            wrappers = option.back() == '0';
        else if (option == "nk=1" || option == "nokey=1")
            keys = false;
        else if (name != "default" && (option == "p=0" || option == "print_section=0"))
            sections = false;
        else
            return false;
    }
    // "default=nw=1:nk=1" gives bare values, one on a line. "csv=p=0" has keys off from the start
    // and sections off by its option, so it passes, while plain "csv" would print section names
    // and is refused. Named compact is taken with no options at all, hence the comparison of the
    // whole text with the name.
    if (name == "default")
        *out = Writer(wrappers, keys);
    else if (name == "compact" && keys && sections && writer == name)
        *out = Writer::Named();
    else if ((name == "csv" || name == "compact") && !keys && !sections)
        *out = Writer(name == "csv" ? ',' : '|');
    else
        return false;
    return true;
}

} // namespace

// True means that *text is the answer, which is empty for a file that can't be opened. False means
// that the request is left to ffprobe, and *text is then unchanged.
bool ProbeText(const std::string& path, const std::string& arguments, const std::string& writer, std::string* text)
{
    Request request;
    // A placeholder that ParseWriter replaces. Writer and arguments are both checked before the
    // file is touched, so a request that isn't answered costs no reading.
    Writer out(true, true);
    if (!ParseWriter(writer, &out) || !Parse(arguments, &request))
        return false;
    Probe probe{request, out, nullptr, {}, {}, {}, {}, 0};
    if (!Open(&probe, path)) {
        text->clear();
        return true;
    }
    // Reading writes the packets and frames and fills the counts that the stream sections show, so
    // it can't come later.
    if (request.Packets() || request.Frames())
        probe.Read();
    // The sections in ffprobe's order; "stream" entries show each
    // program's streams before the file's.
    if (request.asked[kStream])
        probe.Programs();
    if (request.Streams()) {
        for (unsigned i = 0; i < probe.streams; ++i)
            if (probe.chosen[i])
                probe.Stream(i, false);
    }
    if (request.asked[kChapter] || request.asked[kChapterTags])
        probe.Chapters();
    if (request.asked[kFormat])
        probe.Format();
    // Whether the writer can express the result depends on what the file holds, such as side data,
    // so it is known just after everything has been written.
    if (probe.out.Declined())
        return false;
    *text = probe.out.Text();
    return true;
}

namespace {

// One picture in gray as ffmpeg's scale filter converts it.
bool Gray(const AVFrame& f, std::string* pixels)
{
    const std::unique_ptr<SwsContext, FreeScaler> scaler = ProgramScaler(f, AV_PIX_FMT_GRAY8);
    if (!scaler)
        return false;
    // The line length is rounded up to a multiple of 64: a width of 100 gives 128, and 64 stays
    // 64.
    const int stride = (f.width + 63) / 64 * 64;
    // The 64 spare bytes after the last line give room to vectorised scaling code that writes
    // beyond a line's width.
    std::string lines(static_cast<size_t>(stride) * static_cast<size_t>(f.height) + 64, '\0');
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(&lines[0]), nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    // The scaler returns the number of lines it wrote, and anything but the full height counts as
    // a failure.
    if (sws_scale(scaler.get(), f.data, f.linesize, 0, f.height, planes, strides) != f.height)
        return false;
    pixels->clear();
    // The padding of each line is left out, so the result has exactly width times height bytes: a
    // picture of 100x2 gives 200, though its lines lie 128 apart.
    for (int y = 0; y < f.height; ++y)
        pixels->append(lines, static_cast<size_t>(y) * static_cast<size_t>(stride), static_cast<size_t>(f.width));
    return true;
}

} // namespace

// Gives the gray bytes of picture `number`, counted from 0 in the order the decoder returns them.
// True with empty pixels means that there is no such picture or that the file can't be decoded.
// False is kept for files whose choice of stream or rotation is not handled here.
bool GrayPicture(const std::string& path, int number, std::string* pixels)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "scan_all_pmts", "1", 0);
    AVFormatContext* opened = nullptr;
    const int error = avformat_open_input(&opened, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    // Cleared before the first return, so that each early "true" below stands for no picture.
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
        // With a second picture stream a choice would be needed, and a display matrix would have
        // the picture turned. Attached pictures were skipped above and don't count as a second
        // stream.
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
    // Without a decoder the pointer stays null, and the next test ends with no picture.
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
        // Any failure to read counts as the end. The null packet makes the decoder give up the
        // frames it holds back, and the loop below takes them on this last round.
        if (av_read_frame(opened, p.get()) < 0) {
            ended = true;
            avcodec_send_packet(dec.get(), nullptr);
        } else {
            const bool ours = p->stream_index == video;
            const int sent = ours ? avcodec_send_packet(dec.get(), p.get()) : 0;
            // The decoder keeps its own reference to what it accepted, so the packet can be
            // released before the result is looked at.
            av_packet_unref(p.get());
            if (!ours || (sent < 0 && sent != AVERROR(EAGAIN)))
                continue;
        }
        // Taking frames until none is left makes room in the decoder for the next packet, which is
        // offered just once.
        while (avcodec_receive_frame(dec.get(), f.get()) >= 0) {
            // The count is raised after the comparison: number 2 matches the third picture. If the
            // conversion fails, the pixels are cleared and the answer is still true, as for a
            // picture that doesn't exist.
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
    // An empty result tells NullDecode to leave the file to the program.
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
    if (streams != NullDecodeRequest::Streams::Chosen) {
        for (unsigned i = 0; i < in.nb_streams; ++i) {
            const AVMediaType type = in.streams[i]->codecpar->codec_type;
            // Attached pictures are not left out here: they are video streams, and the options
            // this stands for select by that kind. FirstPictures ends at the first one found.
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
        // The bonuses outweigh ordinary sizes: 640x360 marked default scores 230400 + 5000000 =
        // 5230400 and beats an unmarked 1920x1080 with 2073600, but not an unmarked 3840x2160 with
        // 8294400. Packets seen during opening weigh twenty times the default mark.
        const long long bonus = 100000000LL * !!(st->event_flags & AVSTREAM_EVENT_FLAG_NEW_PACKETS) +
                                5000000LL * !!(st->disposition & AV_DISPOSITION_DEFAULT);
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            long long score = static_cast<long long>(st->codecpar->width) * st->codecpar->height + bonus;
            // One is just above the starting score of 0, so an attached picture is taken if no
            // other stream scores more. This drops its bonus too.
            if (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
                score = 1;
            // The comparison is strict, so of two streams with equal scores the first is kept.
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
    // The picture comes before the sound, and an index still at -1 means that the file has none of
    // that kind.
    for (int index : {bestPicture, bestSound})
        if (index >= 0)
            chosen.push_back(index);
    return chosen;
}

// What the functions below share during one run: the request, the result they write the exit
// status to, one frame used again for each decoded one, and the counts for the error rate. It owns
// none of what it points to, so NullDecode keeps the frame alive beyond it.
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
    // Read before the frame is released, because that resets its flags.
    const bool damaged = r->frame->decode_error_flags || (r->frame->flags & AV_FRAME_FLAG_CORRUPT);
    av_frame_unref(r->frame);
    // Without -xerror a damaged frame counts as decoded and not as failed, so it doesn't raise the
    // error rate.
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
    // Under -xerror the run ends with status 1 and without the message that is logged otherwise.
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
    // A decoder that was already told of the end can still give frames, so this isn't counted as a
    // refusal.
    if (result == AVERROR_EOF)
        result = 0;
    while (result >= 0) {
        result = avcodec_receive_frame(decoder, r->frame);
        // The normal way out: the packet has given all its frames. Leaving the loop by any other
        // negative result, from sending or receiving, reaches Refused with that error.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result >= 0 && !Took(r, index))
            return false;
    }
    return Refused(r, index, result);
}

// kFrame also covers an error that was counted and let pass, since the decoder may hold more
// behind it. kDry means nothing is left, and kEnd that the program stops with the status already
// set.
enum class Drained { kFrame, kDry, kEnd };

// One frame of what a decoder holds back at the file's end, as the program
// takes it: the end told again on every call.
Drained DrainOne(Reading* r, AVCodecContext* decoder, int index)
{
    const int sent = avcodec_send_packet(decoder, nullptr);
    // After the first call the decoder answers AVERROR_EOF to being told the end again, which is
    // expected.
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
    // Remembers decoders that have nothing left, so that they aren't asked again on later rounds.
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
            // The corrupt flag ends the run just for a stream that is decoded and just under
            // -xerror. It returns true because the run was followed to its end, with the failure
            // told by the status.
            if (decoder && (packet->flags & AV_PKT_FLAG_CORRUPT) && r->request.xerror) {
                av_log(nullptr, AV_LOG_FATAL, "%s: corrupt input packet in stream %d\n", r->request.path.c_str(),
                       packet->stream_index);
                r->said->status = 1;
                return true;
            }
            // A packet of a stream that isn't decoded is dropped and the reading goes on.
            const bool going = !decoder || Decode(r, decoder, packet->stream_index, packet.get());
            av_packet_unref(packet.get());
            if (!going)
                return true;
            continue;
        }
        // Logged on each round, not once. With one decoder that holds back three frames and a
        // demuxer that fails each time, three rounds take a frame and the fourth finds it dry, so
        // the message appears four times.
        if (read != AVERROR_EOF) {
            av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", r->request.path.c_str(), ErrorWords(read).c_str());
            if (r->request.xerror) {
                r->said->status = 1;
                return true;
            }
        }
        Drained drained = Drained::kDry;
        // Stops at the first decoder that gives something, so a round takes at most one frame from
        // all decoders together. A slot without a decoder leaves `drained` at kDry and is marked
        // dry as well.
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
    // With 10 results in all the bound is about 6.67: 6 failures pass and 7 give status 69. A run
    // with no results at all compares 0 with 0 and passes.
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
    // Allocated here instead of by avformat_open_input because the flag below has to be set before
    // the file is opened.
    AVFormatContext* opened = avformat_alloc_context();
    if (!opened)
        return false;
    opened->flags |= AVFMT_FLAG_NONBLOCK;
    const int error = avformat_open_input(&opened, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    // A failed open frees the context even though it was allocated here, so there is nothing to
    // release.
    if (error < 0)
        return false;
    in->reset(opened);
    // Failing to analyse the streams isn't the end if some were found: the message is logged and
    // the file is still used.
    if (avformat_find_stream_info(opened, nullptr) < 0) {
        av_log(nullptr, AV_LOG_FATAL, "%s: could not find codec parameters\n", path.c_str());
        if (opened->nb_streams == 0)
            return false;
    }
    return true;
}

} // namespace

// Recognises the commands that decode a file and throw the result away, and fills the request from
// them. "ffmpeg -v error -xerror -i 'a.mkv' -map 0 -f null - 2>&1; echo rc=$?" gives xerror, the
// path a.mkv, the streams Every and *echoStatus true. What differs from the known forms by a word
// or a space returns false, and the request may then be partly filled.
bool SplitNullDecodeCommand(const std::string& command, NullDecodeRequest* request, bool* echoStatus)
{
    static const char* const kStarts[] = {"ffmpeg -nostdin -v error ", "ffmpeg -v error "};
    std::string rest;
    for (const char* start : kStarts)
        if (rest.empty() && command.rfind(start, 0) == 0)
            rest = command.substr(std::strlen(start));
    if (rest.empty())
        return false;
    request->xerror = rest.rfind("-xerror ", 0) == 0;
    // Eight characters is the length of "-xerror " with its space.
    if (request->xerror)
        rest = rest.substr(8);
    if (rest.rfind("-i '", 0) != 0)
        return false;
    // The search starts after the four characters of "-i '". The path ends at the next quote, so
    // one with a quote escaped for the shell leaves a tail that matches nothing below and is
    // refused.
    const size_t close = rest.find('\'', 4);
    if (close == std::string::npos)
        return false;
    request->path = rest.substr(4, close - 4);
    std::string tail = rest.substr(close + 1);
    static const std::pair<const char*, NullDecodeRequest::Streams> kMaps[] = {
        {" -map 0:v? -map 0:a?", NullDecodeRequest::Streams::AllPicturesAndSound},
        {" -map 0:v:0", NullDecodeRequest::Streams::FirstPictures},
        {" -map 0", NullDecodeRequest::Streams::Every}};
    // Stands for a command without -map, where ffmpeg chooses the streams itself.
    request->streams = NullDecodeRequest::Streams::Chosen;
    for (const auto& [words, streams] : kMaps) {
        // The whole option: " -map 0" is not " -map 0:a".
        if (tail.rfind(std::string(words) + " ", 0) == 0) {
            request->streams = streams;
            // The space after the option is kept, because the texts compared below begin with one.
            tail = tail.substr(std::strlen(words));
            break;
        }
    }
    *echoStatus = tail == " -f null - 2>&1; echo rc=$?";
    // Both forms send the error output to the result, as the caller of NullDecode gets the
    // messages in `words`.
    return *echoStatus || tail == " -f null - 2>&1";
}

bool NullDecode(const NullDecodeRequest& request, NullDecodeSaid* said)
{
    said->words.clear();
    said->status = 0;
    // Starts before the file is opened, so that what FFmpeg says while opening is collected too.
    LogListening listening(&said->words);
    std::unique_ptr<AVFormatContext, CloseInput> in;
    if (!OpenAsTheProgram(request.path, &in))
        return false;
    AVFormatContext* opened = in.get();
    const std::vector<int> chosen = ChosenStreams(*opened, request.streams);
    if (chosen.empty())
        return false;
    // One slot for each stream, null where it isn't decoded. ReadAll finds a packet's decoder by
    // its stream index.
    std::vector<Decoder> decoders(opened->nb_streams);
    for (int index : chosen) {
        // How many pictures a decoder holds back decides how often the program
        // reads on at the end (ReadAll).
        decoders[static_cast<size_t>(index)] = OpenProgramDecoder(*opened->streams[index], listening.Mark());
        if (!decoders[static_cast<size_t>(index)])
            return false;
    }
    // Spares the demuxer the streams that no decoder will take.
    for (unsigned i = 0; i < opened->nb_streams; ++i)
        if (!decoders[i])
            opened->streams[i]->discard = AVDISCARD_ALL;
    std::unique_ptr<AVFrame, FreeFrame> frame(av_frame_alloc());
    Reading reading{request, said, frame.get()};
    const bool answered = ReadAll(&reading, opened, decoders);
    // The decoders are closed while the listening still runs, so anything they log on closing
    // falls within it.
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
    // Runs over the data of all packets copied so far, in the order they are read.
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
    // The outputs follow the maps first and the file's order within each. A stream named by two
    // maps gets two entries, each with its own hash.
    for (const std::string& map : maps) {
        // A map is the text after the file number "0": empty for all streams, or a specifier with
        // its colon such as ":v:0".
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
            // One stream of another kind, or one without a codec, fails the whole request instead
            // of being passed over. An empty map therefore refuses a file that holds a data
            // stream.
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
            // The hash has to be initialised before the first update, and this is done once for
            // the whole stream.
            av_hash_init(hash);
            out->push_back(std::move(copied));
            ++matched;
        }
        if (matched == 0)
            return false;
    }
    // An empty list of maps would get through the loop untouched, and is refused here.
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
        // Packets before the first key packet are dropped. Once one has been written, the others
        // follow whether they are key packets or not.
        if (!copied.started && !(packet.flags & AV_PKT_FLAG_KEY))
            continue;
        copied.started = true;
        av_hash_update(copied.hash.get(), packet.data, static_cast<size_t>(packet.size));
        if (copied.listPackets) {
            // A separate MD5 of this one packet, beside the running hash of the whole stream.
            uint8_t sum[16];
            av_md5_sum(sum, packet.data, static_cast<size_t>(packet.size));
            char hex[2 * sizeof sum + 1] = {};
            // Two digits for each of the 16 bytes, with 3 as the room for them and the ending
            // zero. Each turn writes over the zero of the one before.
            for (size_t i = 0; i < sizeof sum; ++i)
                std::snprintf(hex + 2 * i, 3, "%02x", sum[i]);
            copied.packets.push_back(std::to_string(packet.size) + " " + hex);
        }
    }
}

} // namespace

// Recognises the commands that hash copied streams, each naming its streams by -map. *wordsToo
// tells whether the error output goes into the result or is thrown away. As with the decoding
// commands, anything else returns false.
bool SplitStreamHashCommand(const std::string& command, StreamHashRequest* request, bool* wordsToo)
{
    static const char* const kStarts[] = {"ffmpeg -nostdin -v error -i '", "ffmpeg -v error -i '"};
    std::string rest;
    for (const char* start : kStarts)
        if (rest.empty() && command.rfind(start, 0) == 0)
            rest = command.substr(std::strlen(start));
    // The known starts include the opening quote, so the rest begins with the path itself. If no
    // start matched, the rest is empty and no quote is found.
    const size_t close = rest.find('\'');
    if (rest.empty() || close == std::string::npos)
        return false;
    request->path = rest.substr(0, close);
    request->maps.clear();
    std::istringstream words(rest.substr(close + 1));
    std::string word, tail;
    while (words >> word && word == "-map") {
        std::string map;
        // Each map must begin with the first input, "0", followed by digits, colons and letters of
        // stream kinds. A map with '?' or a leading '-' is refused.
        if (!(words >> map) || map.rfind("0", 0) != 0 ||
            map.find_first_not_of("0123456789:avsdtV", 1) != std::string::npos)
            return false;
        // "0:v:0" is stored as ":v:0" and "0" as an empty text. "01" would leave "1", which
        // MapStreams refuses for its lack of a colon.
        request->maps.push_back(map.substr(1));
    }
    std::getline(words, tail);
    // The loop stops after reading the first word that isn't -map, so that word is put back in
    // front of the rest of the line: "-c" and " copy ..." give "-c copy ...".
    tail = word + tail;
    *wordsToo = tail == "-c copy -f streamhash -hash md5 - 2>&1";
    return !request->maps.empty() && (*wordsToo || tail == "-c copy -f streamhash -hash md5 - 2>/dev/null");
}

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
    // `words` is a reference to the text the caller's LogListening was given, so it can fill up
    // during the calls made here. This looks at what was said on opening, and the test at the end
    // of the reading at the rest.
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
            // The message is logged before this test, so a read error counts as something said and
            // gives false, while a plain end of a quiet file gives true.
            return words.empty();
        }
        // Tested although the other streams are set to be discarded, so a packet that a demuxer
        // returns all the same isn't hashed.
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
    LogListening listening(&said->words);
    std::unique_ptr<AVFormatContext, CloseInput> in;
    std::vector<CopiedStream> out;
    // The hashes were cleared above, so a request that isn't answered leaves them empty.
    if (!CopyAll(request.path, request.maps, false, said->words, &in, &out))
        return false;
    // One line for each output stream, as "0,v,MD5=" and the digits. The number is the position
    // among the outputs and not the index in the input, and the letter is the first of the
    // stream's kind.
    for (size_t i = 0; i < out.size(); ++i) {
        const AVMediaType type = in->streams[out[i].input]->codecpar->codec_type;
        char hex[2 * AV_HASH_MAX_SIZE + 1] = {};
        // Finishing the hash closes it for further updates, so it is done once, after all packets
        // are in.
        av_hash_final_hex(out[i].hash.get(), reinterpret_cast<uint8_t*>(hex), sizeof hex);
        *hashes += std::to_string(i) + "," + av_get_media_type_string(type)[0] + "," +
                   av_hash_get_name(out[i].hash.get()) + "=" + hex + "\n";
    }
    listening.End();
    return true;
}

// Lists each copied packet of one stream as its size and MD5. The map has the same form as in
// StreamHashRequest, such as ":v:0", and it must name exactly one stream, or the answer is false
// and *rows is left as it was.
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

// Splits a listing with comma-separated cells into rows. Blank lines and those starting with '#'
// are skipped, and quotes have no special meaning.
std::vector<std::vector<std::string>> ListingRows(const std::string& listing)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cells;
        std::istringstream row(line);
        // Leading spaces are cut from each cell: "0,   1024, ab" gives "0", "1024" and "ab". For a
        // cell of spaces alone the search returns npos, and std::min turns that into the cell's
        // length, so it becomes empty instead of making substr throw.
        for (std::string cell; std::getline(row, cell, ',');)
            cells.push_back(cell.substr(std::min(cell.size(), cell.find_first_not_of(' '))));
        rows.push_back(cells);
    }
    return rows;
}

} // namespace MediaTest
