// Preloaded into a worker by the tests (WorkerFaults.h) to give it the faults
// of a container or a copy that loses, adds or moves what it was handed, so
// that a job's end check can be seen to catch each one. It wraps the calls
// the worker makes to FFmpeg's muxers and demuxers, and its openings of
// files; a variable that is unset leaves every call as it is.
//
// FABLECUT_TEST_LOSSLESS_FAULT: "drop-track:<n>" the packets of output
//   stream n (from 0) are not written, the track stays empty; "extra-track"
//   the file holds an empty track like the sound with the default mark
//   (else the first track), which no stream stands for.
// FABLECUT_TEST_MULTI_FAULT: "drop-track:<n>" the file holds no track n;
//   "drop-data" no data track; "drop-chapter:<n>" no chapter n (from 0);
//   "drop-timecode" the pictures' timecode is left out; "drop-language:<n>"
//   and "drop-title:<n>" track n's language or title is left out;
//   "extra-track" an empty track like the first; "extra-chapter" a chapter
//   "Extra" from 60 s to 61 s.
// FABLECUT_TEST_REMUX_FAULT: "drop-track:<n>" the nth track after the
//   first picture and sound tracks is left out; "extra-track" as above.
// FABLECUT_TEST_SHIFT_SOUND="<clip from 1>:<ms>": the clip's sound tracks
//   are written that much later (earlier where negative); with
//   ":<track from 1>" only that track, a sound or subtitle track.
// FABLECUT_TEST_LOSE_CLIP="<clip>": nothing written while the clip is read
//   reaches the file.
// FABLECUT_TEST_CUT_SOUND="<clip from 1>:<ms>": the copy reads none of the
//   clip's sound at or past `ms` on its source's clock; with ":<track from 1>"
//   only the source's stream of that number (a sound or subtitle stream, on
//   the output's track of that number where the copy keeps every stream).
// FABLECUT_TEST_MISPLACE_SOUND="<clip from 1>:<ms>[:<track from 1>]": the
//   copy puts the clip's sound (or that stream) that much later (earlier
//   where negative) as it places it on the output's clock, before it notes
//   where it put it.
// FABLECUT_TEST_HOLD_ON="<video|audio>:<ms>": every packet of the file's
//   first stream of that kind after its first one is put that much later as
//   the writer puts it on the stream's clock, so that the stream ends that
//   much past what it was given, by the writer's own count too.
// FABLECUT_TEST_TITLE_GATE="<file>" with FABLECUT_TEST_TITLE_GATED="<path>":
//   once the worker has made a folder (a disc job's working folder, made
//   after its titles are measured), the path is opened or looked at only
//   once the gate file exists.
// FABLECUT_TEST_STEP_GATE="<folder>": a worker (convworker; any other
//   program the test starts meanwhile goes on as it is) stops at each of
//   these steps once a file it writes, saying so with the file
//   "<folder>/<step>.at", and goes on once "<folder>/<step>.go" exists,
//   removing both: "encode" as the 30th picture since the file's header
//   goes to an encoder, "trailer" before the file's trailer, "readback"
//   after the 200th packet read back from it.
// FABLECUT_TEST_DEMUXER_LOG="<file>": not a fault but a witness: the name
//   every demuxer is opened with goes into the file, one line an opening,
//   so a test sees how often the worker read each source (through one
//   descriptor of it or not).
//
// A clip is told by the source it is read from: while a file is being
// written, each source read for the first time is the next clip, and what
// is written belongs to the clip read last. The copy's readings are counted
// alike from their first packet, written or not (a copy reads ahead in its
// clips before it writes): a reading closed before the file is written (a
// measure of the source), one that leaves out every sound stream (of the
// subtitle cues alone) and one of the file written are no clip's.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

template <typename Fn> Fn Real(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// Set while this thread is inside one of the muxer's calls the library
// hands on: what the muxer does inside (it puts packets on a stream's clock
// too) is none of the faults'.
thread_local bool t_inMuxer = false;

class InMuxer
{
public:
    InMuxer() { t_inMuxer = true; }
    ~InMuxer() { t_inMuxer = false; }
    InMuxer(const InMuxer&) = delete;
    InMuxer& operator=(const InMuxer&) = delete;
};

// "<fault>[:<n>]": whether `value` names `fault` (and, where `n` is 0 or
// more, that n).
bool Names(const char* value, const char* fault, int n = -1)
{
    if (!value)
        return false;
    const std::string text(value);
    const size_t colon = text.find(':');
    if (text.substr(0, colon) != fault)
        return false;
    return n < 0 || (colon != std::string::npos && std::atoi(value + colon + 1) == n);
}

// The n a fault names, -1 where it names none.
int NamedNumber(const char* value, const char* fault)
{
    if (!Names(value, fault))
        return -1;
    const char* colon = std::strchr(value, ':');
    return colon ? std::atoi(colon + 1) : -1;
}

// "<clip>:<ms>[:<track>]" of the variable `name`, for `clip`.
bool ClipFault(const char* name, int clip, long* ms, int* track)
{
    const char* value = std::getenv(name);
    unsigned long which = 0, named = 0;
    *track = 0;
    if (!value || std::sscanf(value, "%lu:%ld:%lu", &which, ms, &named) < 2 || static_cast<int>(which) != clip)
        return false;
    *track = static_cast<int>(named);
    return true;
}

int64_t FromMs(long ms, AVRational to)
{
    return av_rescale_q(ms, AVRational{1, 1000}, to);
}

// The file being written, as its muxer sees it: the streams the fault
// leaves out are taken from the context for each call to the muxer and put
// back after it, so that the worker's view of it stays as it made it.
struct Output
{
    AVFormatContext* ctx = nullptr;
    std::vector<int> hidden; // the worker's stream numbers, ascending
    std::map<int, int64_t> lastDts;
    std::map<int, int64_t> timed; // the packets put on each stream's clock
};

// A source's reading, as the copy's faults count them.
struct Reading
{
    const AVFormatContext* ctx = nullptr;
    bool clip = false;
    bool closed = false; // while the file was written
};

struct State
{
    std::mutex lock;
    Output out;
    std::string written;           // the file written last
    std::vector<Reading> readings; // in the order first read
    // What a packet the copy is to put out of place carries, and by how
    // much (ms).
    char misplaced = 0;
    long misplacedMs = 0;
    bool writing = false;
    std::map<const AVFormatContext*, int> clipOf;
    int clips = 0;
    int clip = 0; // the clip read last
    std::atomic<bool> madeFolder{false};
    // The packets read back from the file written last, by each reader.
    std::map<const AVFormatContext*, int> readBack;
};

State& Shared()
{
    static State* state = new State; // kept to the process's end
    return *state;
}

// The worker's stream numbers the faults leave out of `ctx`.
std::vector<int> Hidden(const AVFormatContext* ctx)
{
    std::vector<int> hidden;
    const char* multi = std::getenv("FABLECUT_TEST_MULTI_FAULT");
    const char* remux = std::getenv("FABLECUT_TEST_REMUX_FAULT");
    const int multiTrack = NamedNumber(multi, "drop-track");
    const int further = NamedNumber(remux, "drop-track");
    bool video = false, audio = false;
    int furtherCount = 0;
    for (int i = 0; i < static_cast<int>(ctx->nb_streams); ++i) {
        const AVMediaType type = ctx->streams[i]->codecpar->codec_type;
        bool leave = i == multiTrack || (Names(multi, "drop-data") && type == AVMEDIA_TYPE_DATA);
        if (type == AVMEDIA_TYPE_VIDEO && !video)
            video = true;
        else if (type == AVMEDIA_TYPE_AUDIO && !audio)
            audio = true;
        else if (further >= 0 && furtherCount++ == further)
            leave = true;
        if (leave)
            hidden.push_back(i);
    }
    return hidden;
}

// Takes the hidden streams out of the context for one call to the muxer.
class MuxerView
{
public:
    explicit MuxerView(Output& out) : m_out(out)
    {
        if (m_out.hidden.empty())
            return;
        AVFormatContext* ctx = m_out.ctx;
        m_all.assign(ctx->streams, ctx->streams + ctx->nb_streams);
        unsigned kept = 0;
        for (unsigned i = 0; i < m_all.size(); ++i) {
            if (!IsHidden(static_cast<int>(i))) {
                ctx->streams[kept] = m_all[i];
                m_all[i]->index = static_cast<int>(kept++);
            }
        }
        ctx->nb_streams = kept;
    }
    ~MuxerView()
    {
        if (m_all.empty())
            return;
        AVFormatContext* ctx = m_out.ctx;
        for (unsigned i = 0; i < m_all.size(); ++i) {
            ctx->streams[i] = m_all[i];
            m_all[i]->index = static_cast<int>(i);
        }
        ctx->nb_streams = static_cast<unsigned>(m_all.size());
    }
    MuxerView(const MuxerView&) = delete;
    MuxerView& operator=(const MuxerView&) = delete;

    bool IsHidden(int index) const
    {
        return std::find(m_out.hidden.begin(), m_out.hidden.end(), index) != m_out.hidden.end();
    }
    // The muxer's number of the worker's stream `index`.
    int Seen(int index) const
    {
        return index - static_cast<int>(std::count_if(m_out.hidden.begin(), m_out.hidden.end(),
                                                      [index](int h) { return h < index; }));
    }

private:
    Output& m_out;
    std::vector<AVStream*> m_all;
};

// An empty stream like `like`, which none of the worker's stands for.
void AddStreamLike(AVFormatContext* ctx, const AVStream* like)
{
    AVStream* extra = avformat_new_stream(ctx, nullptr);
    if (!extra || avcodec_parameters_copy(extra->codecpar, like->codecpar) < 0)
        return;
    extra->time_base = like->time_base;
}

void AddChapter(AVFormatContext* ctx, int64_t startMs, int64_t endMs, const char* title)
{
    auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    void* grown = av_realloc_array(ctx->chapters, ctx->nb_chapters + 1, sizeof(AVChapter*));
    if (!chapter || !grown) {
        av_free(chapter);
        return;
    }
    ctx->chapters = static_cast<AVChapter**>(grown);
    int64_t id = 0;
    for (unsigned i = 0; i < ctx->nb_chapters; ++i)
        id = std::max(id, ctx->chapters[i]->id + 1);
    chapter->id = id;
    chapter->time_base = AVRational{1, 1000};
    chapter->start = startMs;
    chapter->end = endMs;
    av_dict_set(&chapter->metadata, "title", title, 0);
    ctx->chapters[ctx->nb_chapters++] = chapter;
}

void RemoveChapter(AVFormatContext* ctx, int n)
{
    if (n < 0 || n >= static_cast<int>(ctx->nb_chapters))
        return;
    AVChapter* chapter = ctx->chapters[n];
    av_dict_free(&chapter->metadata);
    av_free(chapter);
    for (unsigned i = static_cast<unsigned>(n) + 1; i < ctx->nb_chapters; ++i)
        ctx->chapters[i - 1] = ctx->chapters[i];
    --ctx->nb_chapters;
}

// What the faults change of a file before its header is written.
void ChangeBeforeHeader(AVFormatContext* ctx)
{
    const char* lossless = std::getenv("FABLECUT_TEST_LOSSLESS_FAULT");
    const char* multi = std::getenv("FABLECUT_TEST_MULTI_FAULT");
    const char* remux = std::getenv("FABLECUT_TEST_REMUX_FAULT");
    if (ctx->nb_streams == 0)
        return;
    if (Names(lossless, "extra-track")) {
        const AVStream* like = ctx->streams[0];
        for (unsigned i = 0; i < ctx->nb_streams; ++i) {
            const AVStream* st = ctx->streams[i];
            if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && (st->disposition & AV_DISPOSITION_DEFAULT)) {
                like = st;
                break;
            }
        }
        AddStreamLike(ctx, like);
    }
    if (Names(multi, "extra-track") || Names(remux, "extra-track"))
        AddStreamLike(ctx, ctx->streams[0]);
    if (Names(multi, "extra-chapter"))
        AddChapter(ctx, 60000, 61000, "Extra");
    RemoveChapter(ctx, NamedNumber(multi, "drop-chapter"));
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        if (Names(multi, "drop-timecode") && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            av_dict_set(&st->metadata, "timecode", nullptr, 0);
        if (Names(multi, "drop-language", static_cast<int>(i)))
            av_dict_set(&st->metadata, "language", nullptr, 0);
        if (Names(multi, "drop-title", static_cast<int>(i)))
            av_dict_set(&st->metadata, "title", nullptr, 0);
    }
}

// Whether the copy's fault of the clip read last names the worker's
// stream `index`: track 0 names every sound track.
bool NamesTrack(const AVFormatContext* ctx, int index, int track)
{
    if (track > 0)
        return track == index + 1;
    return ctx->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
}

// What the copy's faults do to one packet of the clip read last: false
// where it is left out.
bool ChangePacket(State& s, AVPacket* packet)
{
    const int index = packet->stream_index;
    const AVStream* st = s.out.ctx->streams[index];
    const char* lost = std::getenv("FABLECUT_TEST_LOSE_CLIP");
    if (lost && std::atoi(lost) == s.clip)
        return false;
    if (Names(std::getenv("FABLECUT_TEST_LOSSLESS_FAULT"), "drop-track", index))
        return false;
    long ms = 0;
    int track = 0;
    if (ClipFault("FABLECUT_TEST_SHIFT_SOUND", s.clip, &ms, &track) && NamesTrack(s.out.ctx, index, track)) {
        const int64_t by = FromMs(ms, st->time_base);
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts += by;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts += by;
    }
    return true;
}

// A packet moved by a fault still follows the one before it, as the
// worker's own writer keeps them.
void KeepOrder(Output& out, AVPacket* packet)
{
    const int index = packet->stream_index;
    if (packet->dts == AV_NOPTS_VALUE || (out.ctx->oformat->flags & AVFMT_NOTIMESTAMPS))
        return;
    const auto last = out.lastDts.find(index);
    if (last != out.lastDts.end()) {
        const int64_t least = last->second + ((out.ctx->oformat->flags & AVFMT_TS_NONSTRICT) ? 0 : 1);
        if (packet->dts < least)
            packet->dts = least;
        if (packet->pts != AV_NOPTS_VALUE && packet->pts < packet->dts)
            packet->pts = packet->dts;
    }
    out.lastDts[index] = packet->dts;
}

// How much later the hold puts the packets of the file's stream `index`:
// 0 where it holds none of them.
int64_t HeldOnBy(const AVFormatContext* ctx, int index)
{
    const char* value = std::getenv("FABLECUT_TEST_HOLD_ON");
    char kind[8] = {};
    long ms = 0;
    if (!value || std::sscanf(value, "%7[a-z]:%ld", kind, &ms) != 2)
        return 0;
    const AVMediaType type = std::strcmp(kind, "video") == 0   ? AVMEDIA_TYPE_VIDEO
                             : std::strcmp(kind, "audio") == 0 ? AVMEDIA_TYPE_AUDIO
                                                               : AVMEDIA_TYPE_UNKNOWN;
    for (int i = 0; i < static_cast<int>(ctx->nb_streams); ++i) {
        if (ctx->streams[i]->codecpar->codec_type == type)
            return i == index ? FromMs(ms, ctx->streams[i]->time_base) : 0;
    }
    return 0;
}

using WriteFrame = int (*)(AVFormatContext*, AVPacket*);

int WriteThrough(const char* name, AVFormatContext* ctx, AVPacket* packet)
{
    static const WriteFrame interleaved = Real<WriteFrame>("av_interleaved_write_frame");
    static const WriteFrame direct = Real<WriteFrame>("av_write_frame");
    const WriteFrame real = std::strcmp(name, "av_interleaved_write_frame") == 0 ? interleaved : direct;
    State& s = Shared();
    std::lock_guard<std::mutex> hold(s.lock);
    const InMuxer inside;
    if (ctx != s.out.ctx || !packet)
        return real(ctx, packet);
    const int index = packet->stream_index;
    if (index < 0 || index >= static_cast<int>(ctx->nb_streams))
        return real(ctx, packet);
    MuxerView view(s.out);
    if (view.IsHidden(index) || !ChangePacket(s, packet)) {
        av_packet_unref(packet);
        return 0;
    }
    KeepOrder(s.out, packet);
    packet->stream_index = view.Seen(index);
    return real(ctx, packet);
}

// Whether the reading leaves out every sound stream of its source.
bool LeavesOutSound(const AVFormatContext* ctx)
{
    bool any = false;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        if (ctx->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (ctx->streams[i]->discard != AVDISCARD_ALL)
            return false;
        any = true;
    }
    return any;
}

// Which clip the copy reads through `ctx` (0 none).
int ReadingClip(State& s, const AVFormatContext* ctx)
{
    auto at = std::find_if(s.readings.begin(), s.readings.end(),
                           [ctx](const Reading& r) { return r.ctx == ctx && !r.closed; });
    if (at == s.readings.end()) {
        const bool written = ctx->url && s.written == ctx->url;
        s.readings.push_back({ctx, !LeavesOutSound(ctx) && !written, false});
        at = s.readings.end() - 1;
    }
    if (!at->clip)
        return 0;
    return static_cast<int>(std::count_if(s.readings.begin(), at + 1, [](const Reading& r) { return r.clip; }));
}

// Forgets a reading closed before the file is written.
void CloseReading(State& s, const AVFormatContext* ctx)
{
    for (auto it = s.readings.begin(); it != s.readings.end(); ++it) {
        if (it->ctx != ctx || it->closed)
            continue;
        if (s.writing)
            it->closed = true;
        else
            s.readings.erase(it);
        return;
    }
}

// Whether a fault of the copy's reading names the source's stream `index`:
// track 0 names every sound stream.
bool NamesRead(const AVFormatContext* ctx, int index, int track)
{
    if (index < 0 || index >= static_cast<int>(ctx->nb_streams))
        return false;
    if (track > 0)
        return track == index + 1;
    return ctx->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
}

// The packet's time on its source's clock (ms from the file's start).
int64_t SourceMs(const AVFormatContext* ctx, const AVPacket* packet)
{
    const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (ts == AV_NOPTS_VALUE)
        return INT64_MIN;
    const int64_t start = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time / 1000 : 0;
    return av_rescale_q(ts, ctx->streams[packet->stream_index]->time_base, AVRational{1, 1000}) - start;
}

// What the copy's faults do to a packet it reads: false where it does not
// get it.
bool CopyReads(State& s, const AVFormatContext* ctx, AVPacket* packet)
{
    if (!std::getenv("FABLECUT_TEST_CUT_SOUND") && !std::getenv("FABLECUT_TEST_MISPLACE_SOUND"))
        return true;
    const int clip = ReadingClip(s, ctx);
    long ms = 0;
    int track = 0;
    if (clip == 0 || packet->stream_index < 0 || packet->stream_index >= static_cast<int>(ctx->nb_streams))
        return true;
    if (ClipFault("FABLECUT_TEST_CUT_SOUND", clip, &ms, &track) && NamesRead(ctx, packet->stream_index, track) &&
        SourceMs(ctx, packet) >= ms)
        return false;
    if (ClipFault("FABLECUT_TEST_MISPLACE_SOUND", clip, &ms, &track) && NamesRead(ctx, packet->stream_index, track)) {
        s.misplacedMs = ms;
        packet->opaque = &s.misplaced;
    }
    return true;
}

// Which clip `ctx` is, where a file is being written.
int ClipOf(State& s, const AVFormatContext* ctx)
{
    if (!s.writing)
        return 0;
    auto known = s.clipOf.find(ctx);
    if (known == s.clipOf.end())
        known = s.clipOf.emplace(ctx, ++s.clips).first;
    return known->second;
}

// Waits for the gate where the path is the one it holds.
void PassGate(const char* path)
{
    const char* gate = std::getenv("FABLECUT_TEST_TITLE_GATE");
    const char* gated = std::getenv("FABLECUT_TEST_TITLE_GATED");
    if (!gate || !gated || !path || std::strcmp(path, gated) != 0 || !Shared().madeFolder)
        return;
    using Stat = int (*)(const char*, struct stat*);
    static const Stat real = Real<Stat>("stat");
    struct stat st;
    while (real && real(gate, &st) != 0)
        ::usleep(2000);
}

// The steps a worker stopped at since the header of the file it writes,
// and the pictures it has encoded since.
std::mutex g_stepLock;
std::vector<std::string> g_passed;
std::atomic<int> g_encoded{0};

void NewFileOfSteps()
{
    std::lock_guard<std::mutex> hold(g_stepLock);
    g_passed.clear();
    g_encoded = 0;
}

// Stops at `step` once a written file, as FABLECUT_TEST_STEP_GATE says.
void StopAt(const char* step)
{
    const char* folder = std::getenv("FABLECUT_TEST_STEP_GATE");
    if (!folder || std::strcmp(program_invocation_short_name, "convworker") != 0)
        return;
    {
        std::lock_guard<std::mutex> hold(g_stepLock);
        if (std::find(g_passed.begin(), g_passed.end(), step) != g_passed.end())
            return;
        g_passed.push_back(step);
    }
    const std::string at = std::string(folder) + "/" + step;
    if (FILE* mark = std::fopen((at + ".at").c_str(), "w"))
        std::fclose(mark);
    using Stat = int (*)(const char*, struct stat*);
    static const Stat real = Real<Stat>("stat");
    struct stat st;
    while (real && real((at + ".go").c_str(), &st) != 0)
        ::usleep(2000);
    ::unlink((at + ".at").c_str());
    ::unlink((at + ".go").c_str());
}

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);

int ModeOf(int flags, va_list more)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(more, int) : 0;
}

} // namespace

extern "C" {

int avformat_write_header(AVFormatContext* ctx, AVDictionary** options)
{
    using Fn = int (*)(AVFormatContext*, AVDictionary**);
    static const Fn real = Real<Fn>("avformat_write_header");
    State& s = Shared();
    std::lock_guard<std::mutex> hold(s.lock);
    const InMuxer inside;
    // A header written only to learn whether the muxer takes a stream
    // (into memory, for no file) is left as it is.
    if (!ctx || !ctx->oformat || !ctx->url || !*ctx->url)
        return real(ctx, options);
    NewFileOfSteps();
    s.readBack.clear();
    s.out = Output();
    s.out.ctx = ctx;
    s.written = ctx->url;
    ChangeBeforeHeader(ctx);
    s.out.hidden = Hidden(ctx);
    s.writing = true;
    s.clipOf.clear();
    s.clips = 0;
    s.clip = 0;
    MuxerView view(s.out);
    return real(ctx, options);
}

// The copy puts each packet it read on the output's clock, and the writer
// each packet on its stream's, before either counts it.
void av_packet_rescale_ts(AVPacket* packet, AVRational from, AVRational to)
{
    using Fn = void (*)(AVPacket*, AVRational, AVRational);
    static const Fn real = Real<Fn>("av_packet_rescale_ts");
    real(packet, from, to);
    if (t_inMuxer)
        return;
    State& s = Shared();
    std::lock_guard<std::mutex> hold(s.lock);
    if (packet && packet->opaque == &s.misplaced) {
        packet->opaque = nullptr;
        const int64_t by = FromMs(s.misplacedMs, to);
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts += by;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts += by;
        return;
    }
    const AVFormatContext* ctx = s.out.ctx;
    if (!ctx || !packet || packet->stream_index < 0 || packet->stream_index >= static_cast<int>(ctx->nb_streams) ||
        av_cmp_q(ctx->streams[packet->stream_index]->time_base, to) != 0)
        return;
    const int64_t by = HeldOnBy(ctx, packet->stream_index);
    if (by == 0 || s.out.timed[packet->stream_index]++ == 0)
        return;
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts += by;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts += by;
}

int avcodec_send_frame(AVCodecContext* ctx, const AVFrame* frame)
{
    using Fn = int (*)(AVCodecContext*, const AVFrame*);
    static const Fn real = Real<Fn>("avcodec_send_frame");
    if (frame && ++g_encoded == 30)
        StopAt("encode");
    return real(ctx, frame);
}

int av_interleaved_write_frame(AVFormatContext* ctx, AVPacket* packet)
{
    return WriteThrough("av_interleaved_write_frame", ctx, packet);
}

int av_write_frame(AVFormatContext* ctx, AVPacket* packet)
{
    return WriteThrough("av_write_frame", ctx, packet);
}

int av_write_trailer(AVFormatContext* ctx)
{
    using Fn = int (*)(AVFormatContext*);
    static const Fn real = Real<Fn>("av_write_trailer");
    State& s = Shared();
    std::unique_lock<std::mutex> hold(s.lock);
    const InMuxer inside;
    if (ctx != s.out.ctx)
        return real(ctx);
    hold.unlock();
    StopAt("trailer");
    hold.lock();
    int err = 0;
    {
        MuxerView view(s.out);
        err = real(ctx);
    }
    s.out = Output();
    s.writing = false;
    s.readings.clear();
    return err;
}

void avformat_free_context(AVFormatContext* ctx)
{
    using Fn = void (*)(AVFormatContext*);
    static const Fn real = Real<Fn>("avformat_free_context");
    {
        State& s = Shared();
        std::lock_guard<std::mutex> hold(s.lock);
        if (ctx && ctx == s.out.ctx) {
            s.out = Output();
            s.writing = false;
            s.readings.clear();
        }
        s.clipOf.erase(ctx);
    }
    real(ctx);
}

void avformat_close_input(AVFormatContext** ctx)
{
    using Fn = void (*)(AVFormatContext**);
    static const Fn real = Real<Fn>("avformat_close_input");
    if (ctx) {
        // A source opened later in its place is another clip.
        State& s = Shared();
        std::lock_guard<std::mutex> hold(s.lock);
        s.clipOf.erase(*ctx);
        CloseReading(s, *ctx);
    }
    real(ctx);
}

int avformat_open_input(AVFormatContext** ctx, const char* url, const AVInputFormat* format, AVDictionary** options)
{
    using Fn = int (*)(AVFormatContext**, const char*, const AVInputFormat*, AVDictionary**);
    static const Fn real = Real<Fn>("avformat_open_input");
    const char* log = std::getenv("FABLECUT_TEST_DEMUXER_LOG");
    if (log && *log && url) {
        static const OpenFn openFile = Real<OpenFn>("open");
        const int fd = openFile(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // One write a line: openings on several threads don't mix.
            const std::string line = std::string(url) + "\n";
            const ssize_t written = ::write(fd, line.data(), line.size());
            (void)written;
            ::close(fd);
        }
    }
    return real(ctx, url, format, options);
}

int av_read_frame(AVFormatContext* ctx, AVPacket* packet)
{
    using Fn = int (*)(AVFormatContext*, AVPacket*);
    static const Fn real = Real<Fn>("av_read_frame");
    for (;;) {
        const int err = real(ctx, packet);
        State& s = Shared();
        std::unique_lock<std::mutex> hold(s.lock);
        if (const int clip = ClipOf(s, ctx))
            s.clip = clip;
        const bool stop =
            err >= 0 && ctx && ctx->url && !s.written.empty() && s.written == ctx->url && ++s.readBack[ctx] == 200;
        if (err < 0 || CopyReads(s, ctx, packet)) {
            hold.unlock();
            if (stop)
                StopAt("readback");
            return err;
        }
        av_packet_unref(packet);
    }
}

int open(const char* path, int flags, ...)
{
    va_list more;
    va_start(more, flags);
    const int mode = ModeOf(flags, more);
    va_end(more);
    static const OpenFn real = Real<OpenFn>("open");
    PassGate(path);
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list more;
    va_start(more, flags);
    const int mode = ModeOf(flags, more);
    va_end(more);
    static const OpenFn real = Real<OpenFn>("open64");
    PassGate(path);
    return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list more;
    va_start(more, flags);
    const int mode = ModeOf(flags, more);
    va_end(more);
    static const OpenAtFn real = Real<OpenAtFn>("openat");
    PassGate(path);
    return real(dir, path, flags, mode);
}

int mkdir(const char* path, mode_t mode)
{
    using Fn = int (*)(const char*, mode_t);
    static const Fn real = Real<Fn>("mkdir");
    const int made = real(path, mode);
    if (made == 0)
        Shared().madeFolder = true;
    return made;
}

int stat(const char* path, struct stat* st)
{
    using Fn = int (*)(const char*, struct stat*);
    static const Fn real = Real<Fn>("stat");
    PassGate(path);
    return real(path, st);
}

} // extern "C"
