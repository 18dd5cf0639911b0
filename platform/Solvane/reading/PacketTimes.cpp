#include "PacketTimes.h"
#include "FailureFigures.h"

#include "CBaseException.h"
#include "CStoredOrderTimes.h"
#include "CTimeRestarts.h"
#include "ContainerRules.h"
#include "FFOwners.h"
#include "FileTailScan.h"
#include "Failure.h"
#include "ProbedBytes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace Solvane {

namespace {

// A stream's times may step back this far (pictures decoded before they are
// shown, as a median of seven leaves them; sound stamped a little early).
const int64_t kBackMs = 300;
// And jump forward this far over a stretch no other stream fills (a still
// picture held while the sound goes on): as far as the ffmpeg program lets
// the times of a stream jump before it takes them for a new recording.
const int64_t kJumpMs = 10000;
// The times a stream's are placed among: the median of this many.
const size_t kNeighbours = 7;
// A time further from that median than this many of its stream's usual
// steps (and kBackMs) is a stray: it gives the stream no length.
const int64_t kUsualStepsAstray = 4;
// How far a picture decoded in order may seem to step back by the rounding
// of its time.
const int64_t kInOrderSlackMs = 2;
// Pictures whose times step back at more than one in this many are stamped
// with when they are shown, reordered, not decoded in order.
const size_t kReorderedShare = 10;
// Read errors in a row after which the rest of the file is left unread (it
// is cut or damaged there, which the reading of its end tells).
const int kReadErrors = 32;

// The times as their neighbours place them: each the median of the seven
// around it, so that one stray time, or pictures decoded before they are
// shown, give no step.
std::vector<int64_t> Smoothed(const std::vector<int64_t>& ms)
{
    std::vector<int64_t> out(ms.size());
    std::vector<int64_t> window;
    const size_t half = kNeighbours / 2;
    for (size_t i = 0; i < ms.size(); ++i) {
        const size_t from = i >= half ? i - half : 0;
        const size_t to = std::min(ms.size(), i + half + 1);
        window.assign(ms.begin() + static_cast<long>(from), ms.begin() + static_cast<long>(to));
        std::nth_element(window.begin(), window.begin() + static_cast<long>(window.size() / 2), window.end());
        out[i] = window[window.size() / 2];
    }
    return out;
}

// Whether the time at `k` strays from its neighbours: further than `astray`
// from the median of as many on either side of it (times that only step
// forward, a picture held on, are each their own median), or, first or
// last, that far the wrong side of its one neighbour.
bool Astray(const std::vector<int64_t>& ms, size_t k, int64_t astray)
{
    const size_t n = ms.size();
    const size_t half = std::min({kNeighbours / 2, k, n - 1 - k});
    if (half == 0) {
        if (k > 0 && SafeSub(ms[k - 1], ms[k]) > astray)
            return true;
        return k + 1 < n && SafeSub(ms[k], ms[k + 1]) > astray;
    }
    std::vector<int64_t> window(ms.begin() + static_cast<long>(k - half), ms.begin() + static_cast<long>(k + half + 1));
    std::nth_element(window.begin(), window.begin() + static_cast<long>(half), window.end());
    const int64_t placed = window[half];
    return SafeSub(ms[k], placed) > astray || SafeSub(placed, ms[k]) > astray;
}

// Whether some other stream has a time in the middle third of the stretch
// from `fromMs` to `toMs`: it fills the stretch, whose jump is then a stream
// that paused (a still picture), not times gone astray.
bool FilledByOthers(const std::vector<std::vector<int64_t>>& sorted, size_t stream, int64_t fromMs, int64_t toMs)
{
    const int64_t third = (toMs - fromMs) / 3;
    for (size_t s = 0; s < sorted.size(); ++s) {
        if (s == stream)
            continue;
        const auto at = std::lower_bound(sorted[s].begin(), sorted[s].end(), fromMs + third);
        if (at != sorted[s].end() && *at <= toMs - third)
            return true;
    }
    return false;
}

// What an AVI's own bytes tell of the index FFmpeg read of it.
struct AviIndexFacts
{
    // Whether that index lies whole in the file (AviIndexHeld).
    bool held = false;
    // For each stream (FFmpeg's order), the bytes its index counts as one
    // tick of the stream's clock, where the index counts bytes (sound whose
    // stream header states a sample size: PCM); 0 where it counts chunks.
    std::vector<int64_t> bytesPerTick;
};

// The facts of the AVI `probed` opened; its read position is put back.
AviIndexFacts AviIndexOf(const AVFormatContext* probed)
{
    AviIndexFacts facts;
    AVIOContext* pb = probed->pb;
    if (!pb)
        return facts;
    const int64_t position = avio_tell(pb);
    const int64_t size = avio_size(pb);
    if (position < 0 || size <= 0)
        return facts;
    facts.held = AviIndexHeld(pb, size);
    const std::vector<AviStreamHeader> headers = AviStreamHeaders(pb);
    if (avio_seek(pb, position, SEEK_SET) < 0)
        return AviIndexFacts{};
    if (headers.size() != probed->nb_streams)
        return facts;
    facts.bytesPerTick.assign(probed->nb_streams, 0);
    for (unsigned i = 0; i < probed->nb_streams; ++i) {
        const AVCodecParameters* par = probed->streams[i]->codecpar;
        // A block align the format states is the sample's size where the
        // two differ (FFmpeg reads the stream so).
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && headers[i].sampleSize > 0)
            facts.bytesPerTick[i] = par->block_align > 0 ? par->block_align : headers[i].sampleSize;
    }
    return facts;
}

// The times of every packet of an MP4, MOV or AVI, from the index FFmpeg
// read of it when it was opened (a growing fragmented MP4: of the part
// written then). An AVI's sound counted by its bytes has each entry stamped
// with the bytes before it (`bytesPerTick`, AviIndexOf): its times and
// lengths are those bytes in ticks, as FFmpeg stamps its packets.
std::vector<StreamTimes> IndexTimes(const AVFormatContext* ctx, const std::vector<int64_t>& bytesPerTick)
{
    std::vector<StreamTimes> out;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        if (!IsPictureOrSound(st))
            continue;
        StreamTimes times;
        times.video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        times.id = st->id;
        const int entries = avformat_index_get_entries_count(st);
        std::vector<int64_t> ticks, sizes;
        ticks.reserve(static_cast<size_t>(std::max(0, entries)));
        for (int e = 0; e < entries; ++e) {
            const AVIndexEntry* entry = avformat_index_get_entry(st, e);
            if (entry && !(entry->flags & AVINDEX_DISCARD_FRAME)) {
                ticks.push_back(entry->timestamp);
                sizes.push_back(entry->size);
            }
        }
        // Counted by bytes where each entry's time lies its size after the
        // one before (a stream FFmpeg counts by chunks steps by a chunk).
        int64_t perTick = i < bytesPerTick.size() ? bytesPerTick[i] : 0;
        for (size_t k = 1; k < ticks.size() && perTick > 0; ++k)
            if (SafeSub(ticks[k], ticks[k - 1]) != sizes[k - 1])
                perTick = 0;
        if (perTick > 0) {
            for (size_t k = 0; k < ticks.size(); ++k) {
                ticks[k] /= perTick;
                times.lengthsMs.push_back(av_rescale_q(sizes[k] / perTick, st->time_base, AVRational{1, 1000}));
            }
        }
        times.ms = UnwrappedMs(ticks, st->time_base, 0);
        out.push_back(std::move(times));
    }
    return out;
}

// Bytes read with no packet found in them (this many, or four of the
// largest packet yet) after which the rest is taken for no data (zeros of a
// file never written to its end, a hole): FFmpeg would walk them a byte at
// a time.
const int64_t kBytesWithoutPacket = 8 << 20;

// The reading's own stop: the stop asked of the file's opener, or a long
// stretch read without a packet.
struct ReadingStop
{
    AVIOInterruptCB asked;
    const AVFormatContext* ctx = nullptr;
    int64_t lastPacketAt = 0; // byte position after the last packet read
    int64_t largest = 0;      // the largest packet's size
    bool stopped = false;     // the reading was stopped short of the end

    static int Check(void* opaque)
    {
        ReadingStop* self = static_cast<ReadingStop*>(opaque);
        const AVIOContext* pb = self->ctx ? self->ctx->pb : nullptr;
        if ((self->asked.callback && self->asked.callback(self->asked.opaque)) ||
            (pb && pb->pos - self->lastPacketAt > std::max(kBytesWithoutPacket, 4 * self->largest)))
            self->stopped = true;
        return self->stopped ? 1 : 0;
    }
};

// Whether an MPEG-1 or MPEG-2 stream's pictures are stamped in the order
// they are shown, told from each picture's header: a B-picture whose
// temporal reference puts it before the reference picture stored just
// before it (in the same group) must be stamped before that one too.
class ShowingOrder
{
public:
    static bool Handles(const AVStream* st)
    {
        const AVCodecID id = st->codecpar->codec_id;
        return id == AV_CODEC_ID_MPEG2VIDEO || id == AV_CODEC_ID_MPEG1VIDEO;
    }
    explicit ShowingOrder(int wrapBits) : m_wrap(wrapBits > 0 && wrapBits < 63 ? int64_t(1) << wrapBits : 0) {}

    // The next packet of the stream, in the order stored. Its time belongs
    // to the first picture that begins in it.
    void Take(const AVPacket* packet)
    {
        int64_t pts = packet->pts;
        ScanMpegStarts(packet->data, packet->size, [&](uint8_t code, int temporalReference, int type) {
            if (code == kMpegSequenceStart || code == kMpegGroupStart) {
                m_last.reset();
            } else if (code == kMpegPictureStart) {
                Picture picture;
                picture.temporalReference = temporalReference;
                picture.type = type;
                picture.pts = pts;
                Compare(picture);
                m_last = picture;
                pts = AV_NOPTS_VALUE;
            }
            return true;
        });
    }
    // Most of the B-pictures that tell are stamped after the picture they
    // are shown before.
    bool StampedAsStored() const { return m_stampedAsStored >= 2 && m_stampedAsStored > m_stampedAsShown; }

private:
    static constexpr int kB = 3;
    struct Picture
    {
        int temporalReference = 0;
        int type = 0;
        int64_t pts = AV_NOPTS_VALUE;
    };

    void Compare(const Picture& b)
    {
        if (!m_last || b.type != kB || m_last->type == kB || b.temporalReference >= m_last->temporalReference ||
            b.pts == AV_NOPTS_VALUE || m_last->pts == AV_NOPTS_VALUE)
            return;
        int64_t step = b.pts - m_last->pts;
        if (m_wrap) {
            step %= m_wrap;
            if (step >= m_wrap / 2)
                step -= m_wrap;
            else if (step < -m_wrap / 2)
                step += m_wrap;
        }
        if (step < 0)
            ++m_stampedAsShown;
        else if (step > 0)
            ++m_stampedAsStored;
    }

    int64_t m_wrap;
    std::optional<Picture> m_last;
    int64_t m_stampedAsShown = 0;
    int64_t m_stampedAsStored = 0;
};

// The showing order of each MPEG-1 or MPEG-2 stream of a file, each stream
// looked at when its first packet is read: a program stream's streams are
// found as their packets come, not when the file is opened.
class ShowingOrders
{
public:
    void Take(const AVFormatContext* ctx, const AVPacket* packet)
    {
        const unsigned index = static_cast<unsigned>(packet->stream_index);
        if (index >= ctx->nb_streams)
            return;
        if (m_looked.insert(index).second && ShowingOrder::Handles(ctx->streams[index]))
            m_orders.emplace(index, ShowingOrder(ctx->streams[index]->pts_wrap_bits));
        if (const auto order = m_orders.find(index); order != m_orders.end())
            order->second.Take(packet);
    }
    bool StampedAsStored(unsigned index) const
    {
        const auto order = m_orders.find(index);
        return order != m_orders.end() && order->second.StampedAsStored();
    }

private:
    std::set<unsigned> m_looked;
    std::map<unsigned, ShowingOrder> m_orders;
};

// One packet's time as the reading of every packet met it, in file order.
struct PacketRead
{
    int index = 0;
    int64_t t = 0;
    int64_t duration = 0;
    int64_t pos = -1;
};

// Whether the times of some stream step back or jump on as where a clock
// restarts (each stream's times as they were read, unwrapped).
bool StepsAsAtARestart(const AVFormatContext* ctx, const std::vector<std::vector<int64_t>>& ticks)
{
    for (unsigned i = 0; i < ticks.size() && i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        const int wrapBits = st->pts_wrap_bits < 63 ? st->pts_wrap_bits : 0;
        const std::vector<int64_t> ms = UnwrappedMs(ticks[i], st->time_base, wrapBits);
        for (size_t k = 1; k < ms.size(); ++k) {
            const int64_t step = SafeSub(ms[k], ms[k - 1]);
            if (step < -kBackMs || step > kBackMs)
                return true;
        }
    }
    return false;
}

// Where a transport stream's clock restarts at a place its packets flag,
// the times read are moved on as every reader of the file moves them
// (CTimeRestarts): `restarts` keeps the flagged places then, and `ticks`
// the moved times.
void FollowFlaggedRestarts(const AVFormatContext* ctx, const std::string& path, const std::vector<PacketRead>& order,
                           std::vector<std::vector<int64_t>>& ticks, std::vector<int64_t>* restarts)
{
    if (!Moorland::ContainerRules::RestartsWhereFlagged(DemuxerName(ctx)) || !StepsAsAtARestart(ctx, ticks))
        return;
    std::vector<int64_t> flagged = FlaggedRestarts(path);
    if (flagged.empty())
        return;
    CTimeRestarts restarted(flagged);
    std::vector<std::vector<int64_t>> moved(ticks.size());
    for (const PacketRead& p : order) {
        int64_t pts = AV_NOPTS_VALUE, dts = p.t;
        // Only pictures and sound tell where the clock restarted (the
        // others' times are not judged).
        if (IsPictureOrSound(ctx->streams[p.index]))
            restarted.Retime(p.index, ctx->streams[p.index]->time_base, p.pos, p.duration, &pts, &dts);
        moved[static_cast<size_t>(p.index)].push_back(dts);
    }
    if (!restarted.Followed())
        return;
    ticks = std::move(moved);
    *restarts = std::move(flagged);
}

// The times of every packet of the file, read from end to end by a reader
// of its own that neither parses nor decodes them: the decoding time of
// each (its showing time where it has none), as the demuxer finds it.
// `whole` tells whether every packet to the file's end was read. A file
// that seeks is read through `probed`'s own bytes, put back where they
// were afterwards, rather than opened a second time. Where its clock
// restarts at flagged places, `restarts` gets them (FlaggedRestarts) and
// the times are those the readers give it.
std::vector<StreamTimes> ReadTimes(const AVFormatContext* probed, const std::string& path, bool* whole,
                                   std::vector<int64_t>* restarts)
{
    *whole = false;
    // However the reading ends, the probe reads on from where it was.
    CProbedBytes bytes(probed);
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        throw std::bad_alloc();
    ReadingStop stop;
    stop.asked = probed->interrupt_callback;
    raw->interrupt_callback = AVIOInterruptCB{&ReadingStop::Check, &stop};
    bytes.StopWith(raw->interrupt_callback);
    raw->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    raw->pb = bytes.Io();
    if (avformat_open_input(&raw, path.c_str(), probed->iformat, nullptr) < 0)
        return {};
    FF::InputFormatPtr ctx(raw);
    stop.lastPacketAt = raw->pb ? avio_tell(raw->pb) : 0;
    stop.ctx = raw;
    std::vector<std::vector<int64_t>> ticks;
    ShowingOrders orders;
    std::vector<std::vector<int64_t>> lengths;
    std::vector<PacketRead> order;
    FF::PacketPtr packet = FF::MakePacket();
    for (int errors = 0; errors < kReadErrors;) {
        const int err = av_read_frame(raw, packet.get());
        if (err == AVERROR_EOF || err == AVERROR_EXIT || (raw->pb && raw->pb->error < 0)) {
            *whole = err == AVERROR_EOF && !stop.stopped && !(raw->pb && raw->pb->error < 0);
            break;
        }
        if (err < 0) {
            errors += err == AVERROR(EAGAIN) ? 0 : 1;
            continue;
        }
        errors = 0;
        stop.lastPacketAt = raw->pb ? avio_tell(raw->pb) : 0;
        stop.largest = std::max<int64_t>(stop.largest, packet->size);
        const unsigned index = static_cast<unsigned>(packet->stream_index);
        const int64_t t = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        if (index < raw->nb_streams && t != AV_NOPTS_VALUE) {
            if (ticks.size() < raw->nb_streams) {
                ticks.resize(raw->nb_streams);
                lengths.resize(raw->nb_streams);
            }
            ticks[index].push_back(t);
            lengths[index].push_back(std::max<int64_t>(0, packet->duration));
            order.push_back({packet->stream_index, t, packet->duration, packet->pos});
        }
        orders.Take(raw, packet.get());
        av_packet_unref(packet.get());
    }
    FollowFlaggedRestarts(raw, path, order, ticks, restarts);
    std::vector<StreamTimes> out;
    int64_t firstMs = AV_NOPTS_VALUE;
    for (unsigned i = 0; i < ticks.size() && i < raw->nb_streams; ++i) {
        const AVStream* st = raw->streams[i];
        if (!IsPictureOrSound(st) || ticks[i].empty())
            continue;
        StreamTimes times;
        times.video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        times.stampedAsStored = orders.StampedAsStored(i);
        times.id = st->id;
        const int wrapBits = st->pts_wrap_bits < 63 ? st->pts_wrap_bits : 0;
        times.ms = UnwrappedMs(ticks[i], st->time_base, wrapBits);
        for (const int64_t length : lengths[i])
            times.lengthsMs.push_back(av_rescale_q(length, st->time_base, AVRational{1, 1000}));
        // Each stream on the clock of the first, where it runs over: the
        // turn of the clock its first time is nearest to.
        if (firstMs == AV_NOPTS_VALUE) {
            firstMs = times.ms.front();
        } else if (wrapBits > 0) {
            const int64_t wrapMs = av_rescale_q(int64_t(1) << wrapBits, st->time_base, AVRational{1, 1000});
            const int64_t turns =
                (times.ms.front() - firstMs + (times.ms.front() >= firstMs ? wrapMs / 2 : -wrapMs / 2)) / wrapMs;
            for (int64_t& ms : times.ms)
                ms -= turns * wrapMs;
        }
        out.push_back(std::move(times));
    }
    return out;
}

// What was found of a file, while it stays as it was then.
struct Found
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t writtenNs = 0;
    std::optional<QuentaBased::Failure> damage; // none: whole
    // MPEG-1 or MPEG-2 pictures stamped in the order they are stored: the
    // readers time them again from their headers.
    bool stampedAsStored = false;
    // The streams' spans, where every packet was read.
    std::vector<ReadSpan> spans;
    // The places where its clock restarts, flagged, that the reading
    // followed (FlaggedRestarts): the readers follow them as it did.
    std::vector<int64_t> restarts;
};

std::mutex g_foundLock;
std::map<std::string, Found> g_found;
// Files remembered at most; then all are forgotten (a library of thousands
// is opened once each).
const size_t kRemembered = 64;

// The damage the times of the file show (none where they show none), and
// where every packet was read, the spans of its streams.
std::optional<QuentaBased::Failure> Damage(const AVFormatContext* probed, const std::string& path,
                                           std::vector<ReadSpan>* spans, bool* stampedAsStored,
                                           std::vector<int64_t>* restarts)
{
    std::vector<StreamTimes> streams;
    const std::string demuxer = DemuxerName(probed);
    if (Moorland::ContainerRules::IndexHoldsEveryPacket(demuxer)) {
        const bool avi = Moorland::ContainerRules::RebuildsIndexOfCutFile(demuxer);
        const AviIndexFacts facts = avi ? AviIndexOf(probed) : AviIndexFacts{};
        streams = IndexTimes(probed, facts.bytesPerTick);
        // An index states every sample's time: the spans are the index's,
        // whatever the header says. (An AVI's index is rebuilt from the data
        // where the file holds none, a file cut before it: its header's
        // counts are then what the data is measured against.)
        if (!avi || facts.held)
            *spans = SpansOf(streams);
    } else if (Moorland::ContainerRules::ReadThroughForTimes(demuxer)) {
        bool whole = false;
        streams = ReadTimes(probed, path, &whole, restarts);
        if (whole)
            *spans = SpansOf(streams);
    }
    // Pictures stamped in stored order are no damage: their headers tell
    // when each is shown, and the readers time them again so. Their stamps
    // step back and on by the reordering; the other streams still tell.
    std::vector<StreamTimes> judged;
    for (const StreamTimes& s : streams) {
        *stampedAsStored = *stampedAsStored || s.stampedAsStored;
        if (!s.stampedAsStored)
            judged.push_back(s);
    }
    streams = judged;
    std::optional<TimesJump> jump = FindTimesJump(streams);
    if (!jump && Moorland::ContainerRules::StatesDecodingTimes(demuxer))
        jump = FindStepBackInOrder(streams);
    if (!jump)
        return std::nullopt;
    // Counted from where the file starts: its first times.
    int64_t origin = INT64_MAX;
    for (const StreamTimes& s : streams)
        if (!s.ms.empty())
            origin = std::min(origin, s.ms.front());
    return QuentaBased::Failure{FailureKind::SourceTimesDamaged,
                                {{"file", path},
                                 {"stream", streams[jump->stream].video ? "video" : "audio"},
                                 {"jumpsFrom", SecondsFigure(jump->fromMs - origin)},
                                 {"jumpsTo", SecondsFigure(jump->toMs - origin)}}};
}

} // namespace

bool IsPictureOrSound(const AVStream* st)
{
    const AVMediaType type = st->codecpar->codec_type;
    return (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) &&
           !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

std::vector<int64_t> UnwrappedMs(const std::vector<int64_t>& ticks, AVRational tb, int wrapBits)
{
    std::vector<int64_t> out;
    out.reserve(ticks.size());
    const int64_t wrap = wrapBits > 0 && wrapBits < 63 ? int64_t(1) << wrapBits : 0;
    int64_t at = 0;
    for (size_t i = 0; i < ticks.size(); ++i) {
        if (i == 0) {
            at = ticks[0];
        } else if (wrap) {
            // The step the shorter way round the clock.
            int64_t step = (ticks[i] - ticks[i - 1]) % wrap;
            if (step >= wrap / 2)
                step -= wrap;
            else if (step < -wrap / 2)
                step += wrap;
            at = SafeAdd(at, step);
        } else {
            at = ticks[i];
        }
        out.push_back(av_rescale_q(at, tb, AVRational{1, 1000}));
    }
    return out;
}

std::optional<TimesJump> FindTimesJump(const std::vector<StreamTimes>& streams)
{
    std::vector<std::vector<int64_t>> smoothed;
    std::vector<std::vector<int64_t>> sorted;
    for (const StreamTimes& s : streams) {
        smoothed.push_back(Smoothed(s.ms));
        sorted.push_back(smoothed.back());
        std::sort(sorted.back().begin(), sorted.back().end());
    }
    for (size_t s = 0; s < smoothed.size(); ++s) {
        const std::vector<int64_t>& ms = smoothed[s];
        for (size_t k = 1; k < ms.size(); ++k) {
            const int64_t step = SafeSub(ms[k], ms[k - 1]);
            if (step < -kBackMs || (step > kJumpMs && !FilledByOthers(sorted, s, ms[k - 1], ms[k])))
                return TimesJump{s, ms[k - 1], ms[k]};
        }
    }
    return std::nullopt;
}

std::optional<TimesJump> FindStepBackInOrder(const std::vector<StreamTimes>& streams)
{
    for (size_t s = 0; s < streams.size(); ++s) {
        const std::vector<int64_t>& ms = streams[s].ms;
        if (!streams[s].video || ms.size() < 3)
            continue;
        std::vector<size_t> backs;
        std::vector<int64_t> steps;
        for (size_t k = 1; k < ms.size(); ++k) {
            const int64_t step = SafeSub(ms[k], ms[k - 1]);
            steps.push_back(step < 0 ? SafeSub(0, step) : step);
            if (step < -kInOrderSlackMs)
                backs.push_back(k);
        }
        // Pictures stamped only with when they are shown step back at every
        // reordering: their times tell nothing of damage here.
        if (backs.empty() || backs.size() * kReorderedShare > ms.size())
            continue;
        std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() / 2), steps.end());
        const int64_t near = SafeAdd(2 * steps[steps.size() / 2], kInOrderSlackMs);
        // Whether the times at `a` and `b`, two apart, lie in line around
        // the one between them.
        const auto inLine = [&](size_t a, size_t b) {
            const int64_t step = SafeSub(ms[b], ms[a]);
            return step >= -kInOrderSlackMs && step <= near;
        };
        for (const size_t k : backs) {
            const bool afterLoneStray = k >= 2 && inLine(k - 2, k);
            const bool loneStray = k + 1 < ms.size() && inLine(k - 1, k + 1);
            if (!afterLoneStray && !loneStray)
                return TimesJump{s, ms[k - 1], ms[k]};
        }
    }
    return std::nullopt;
}

namespace {

// What the reading of every packet of the file found, read once while the
// file stays the same.
Found Examine(const AVFormatContext* probed, const std::string& path)
{
    Found found;
    struct stat info;
    if (!probed || !probed->iformat || ::stat(path.c_str(), &info) != 0)
        return found;
    found.device = info.st_dev;
    found.inode = info.st_ino;
    found.size = info.st_size;
    found.writtenNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    bool known = false;
    {
        std::lock_guard<std::mutex> guard(g_foundLock);
        const auto it = g_found.find(path);
        if (it != g_found.end() && it->second.device == found.device && it->second.inode == found.inode &&
            it->second.size == found.size && it->second.writtenNs == found.writtenNs) {
            found.damage = it->second.damage;
            found.stampedAsStored = it->second.stampedAsStored;
            found.restarts = it->second.restarts;
            known = true;
        }
    }
    if (!known) {
        found.damage = Damage(probed, path, &found.spans, &found.stampedAsStored, &found.restarts);
        // A reading stopped part way found nothing of the rest: it is read
        // again next time.
        if (probed->interrupt_callback.callback &&
            probed->interrupt_callback.callback(probed->interrupt_callback.opaque))
            return found;
        std::lock_guard<std::mutex> guard(g_foundLock);
        if (g_found.size() >= kRemembered)
            g_found.clear();
        g_found[path] = found;
    }
    return found;
}

} // namespace

void RefuseDamagedPacketTimes(const AVFormatContext* probed, const std::string& path)
{
    const Found found = Examine(probed, path);
    if (found.damage)
        QuentaBased::RaiseFailure(QB_ERR_MEDIA, *found.damage, __LINE__, __FILE__);
}

bool PicturesStampedAsStored(const AVFormatContext* probed, const std::string& path)
{
    return Examine(probed, path).stampedAsStored;
}

std::vector<int64_t> FollowedRestarts(const AVFormatContext* probed, const std::string& path)
{
    return Examine(probed, path).restarts;
}

std::vector<ReadSpan> SpansOf(const std::vector<StreamTimes>& streams)
{
    std::vector<ReadSpan> out;
    for (const StreamTimes& s : streams) {
        std::vector<int64_t> steps;
        for (size_t k = 1; k < s.ms.size(); ++k) {
            const int64_t step = SafeSub(s.ms[k], s.ms[k - 1]);
            steps.push_back(step < 0 ? SafeSub(0, step) : step);
        }
        int64_t usual = 0;
        if (!steps.empty()) {
            std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() / 2), steps.end());
            usual = steps[steps.size() / 2];
        }
        const int64_t astray = SafeAdd(kBackMs, std::min<int64_t>(usual, kJumpMs) * kUsualStepsAstray);
        int64_t first = INT64_MAX, end = INT64_MIN;
        bool stated = false;
        for (size_t k = 0; k < s.ms.size(); ++k) {
            if (Astray(s.ms, k, astray))
                continue;
            first = std::min(first, s.ms[k]);
            const int64_t length = k < s.lengthsMs.size() ? s.lengthsMs[k] : 0;
            if (SafeAdd(s.ms[k], length) > end || (SafeAdd(s.ms[k], length) == end && length > 0)) {
                end = SafeAdd(s.ms[k], length);
                stated = length > 0;
            }
        }
        if (first == INT64_MAX)
            continue;
        ReadSpan span;
        span.id = s.id;
        span.video = s.video;
        span.spanMs = SafeSub(end, first);
        span.lastLengthStated = stated;
        span.usualStepMs = usual;
        out.push_back(span);
    }
    return out;
}

std::vector<ReadSpan> ReadSpans(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return {};
    std::lock_guard<std::mutex> guard(g_foundLock);
    const auto it = g_found.find(path);
    const int64_t writtenNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (it == g_found.end() || it->second.device != info.st_dev || it->second.inode != info.st_ino ||
        it->second.size != info.st_size || it->second.writtenNs != writtenNs)
        return {};
    return it->second.spans;
}

} // namespace Solvane
