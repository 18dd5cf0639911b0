#include "CTimeRestarts.h"

#include "PacketTimes.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace Solvane {

namespace {

const int kSync = 0x47;
// A restarted clock whose times lie within this much of where they were due
// goes on as it is: no more than the streams of one part lie apart.
const int64_t kFollowedUs = 300000;
// Bytes read at a time while looking for the flags.
const size_t kChunk = size_t(188) * 192 * 64;

struct FileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The size of the file's packets and where the first one starts: 188 bytes
// from its start, or 192 with a 4-byte time before each (Blu-ray's M2TS).
bool PacketShape(const std::vector<uint8_t>& head, size_t* size, size_t* skip)
{
    for (const size_t each : {size_t(188), size_t(192)}) {
        const size_t lead = each - 188;
        bool synced = head.size() >= lead + 5 * each;
        for (size_t k = 0; synced && k < 5; ++k)
            synced = head[lead + k * each] == kSync;
        if (synced) {
            *size = each;
            *skip = lead;
            return true;
        }
    }
    return false;
}

// A DVD's program stream is stored in sectors of this many bytes, each
// starting with a pack header; a VOBU starts with a navigation pack.
const size_t kSector = 2048;
const uint8_t kPackStart[] = {0, 0, 1, 0xBA};
const uint8_t kNavigationPacket[] = {0, 0, 1, 0xBF};

// The places where a DVD's VOB file changes its cell or VOB (the
// navigation pack that starts the first VOBU of each): where dvdauthor and
// the DVD writers start the clock of the cell's own recording again. Its
// data search information names both: the VOB's number 25 bytes into it,
// the cell's 28.
void CellChanges(std::FILE* file, std::vector<int64_t>& flagged)
{
    std::vector<uint8_t> sector(kSector);
    int64_t at = 0;
    int last = -1;
    while (std::fread(sector.data(), 1, kSector, file) == kSector) {
        if (!std::equal(std::begin(kPackStart), std::end(kPackStart), sector.begin()))
            return;
        for (auto p = sector.begin(); p != sector.end();) {
            p = std::search(p, sector.end(), std::begin(kNavigationPacket), std::end(kNavigationPacket));
            const size_t offset = static_cast<size_t>(p - sector.begin());
            if (p == sector.end() || offset + 6 + 29 > kSector)
                break;
            // The data search information: its substream number 1.
            const uint8_t* dsi = &sector[offset + 6];
            if (dsi[0] == 1) {
                const int cell = (dsi[25] << 16) | (dsi[26] << 8) | dsi[28];
                if (last >= 0 && cell != last)
                    flagged.push_back(at);
                last = cell;
            }
            p += 4;
        }
        at += static_cast<int64_t>(kSector);
    }
}

} // namespace

std::vector<int64_t> FlaggedRestarts(const std::string& path)
{
    std::vector<int64_t> flagged;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return flagged;
    std::vector<uint8_t> chunk(kChunk);
    size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
    chunk.resize(got);
    if (chunk.size() >= kSector && std::equal(std::begin(kPackStart), std::end(kPackStart), chunk.begin())) {
        std::rewind(file.get());
        CellChanges(file.get(), flagged);
        return flagged;
    }
    size_t size = 0, skip = 0;
    if (!PacketShape(chunk, &size, &skip))
        return flagged;
    int64_t at = 0; // where the chunk starts in the file
    for (;;) {
        size_t k = 0;
        for (; k + size <= chunk.size(); k += size) {
            const uint8_t* p = chunk.data() + k + skip;
            // Sync lost: the rest says nothing this reading can trust.
            if (p[0] != kSync)
                return flagged;
            const bool adaptation = (p[3] & 0x20) != 0;
            if (adaptation && p[4] > 0 && (p[5] & 0x80))
                flagged.push_back(at + static_cast<int64_t>(k + skip));
        }
        // The chunks hold whole packets: what is left over begins the next.
        const std::vector<uint8_t> rest(chunk.begin() + static_cast<long>(k), chunk.end());
        at += static_cast<int64_t>(k);
        chunk.assign(rest.begin(), rest.end());
        chunk.resize(kChunk);
        got = std::fread(chunk.data() + rest.size(), 1, kChunk - rest.size(), file.get());
        chunk.resize(rest.size() + got);
        if (got == 0)
            return flagged;
    }
}

void CTimeRestarts::Restart()
{
    m_streams.clear();
    m_offsetUs = 0;
    m_followed = false;
}

bool CTimeRestarts::FlaggedBetween(int64_t from, int64_t to) const
{
    if (from < 0 || to < 0)
        return false;
    const auto after = std::upper_bound(m_flagged.begin(), m_flagged.end(), from);
    // A packet's place is where its first bytes are: an M2TS packet's 4-byte
    // time lies before them.
    return after != m_flagged.end() && *after <= to + 4;
}

void CTimeRestarts::Retime(int index, AVRational tb, int64_t pos, int64_t duration, int64_t* pts, int64_t* dts)
{
    if (index < 0)
        return;
    if (m_streams.size() <= static_cast<size_t>(index))
        m_streams.resize(static_cast<size_t>(index) + 1);
    Reached& s = m_streams[static_cast<size_t>(index)];
    const int64_t t = *dts != AV_NOPTS_VALUE ? *dts : *pts;
    if (t != AV_NOPTS_VALUE) {
        int64_t us = SafeAdd(av_rescale_q(t, tb, AV_TIME_BASE_Q), m_offsetUs);
        if (s.known && FlaggedBetween(s.pos, pos)) {
            const int64_t off = SafeSub(us, s.nextUs);
            if (off > kFollowedUs || off < -kFollowedUs) {
                m_offsetUs = SafeSub(m_offsetUs, off);
                us = s.nextUs;
                m_followed = true;
            }
        }
        if (s.known && us > s.lastUs)
            s.stepUs = us - s.lastUs;
        const int64_t lengthUs = duration > 0 ? av_rescale_q(duration, tb, AV_TIME_BASE_Q) : s.stepUs;
        s.known = true;
        s.lastUs = us;
        s.nextUs = SafeAdd(us, lengthUs);
        s.pos = pos >= 0 ? pos : s.pos;
    }
    if (m_offsetUs == 0)
        return;
    const int64_t offset = av_rescale_q(m_offsetUs, AV_TIME_BASE_Q, tb);
    if (*pts != AV_NOPTS_VALUE)
        *pts = SafeAdd(*pts, offset);
    if (*dts != AV_NOPTS_VALUE)
        *dts = SafeAdd(*dts, offset);
}

void CTimeRestarts::Retime(const AVFormatContext* ctx, AVPacket* packet)
{
    if (packet->stream_index < 0 || static_cast<unsigned>(packet->stream_index) >= ctx->nb_streams)
        return;
    const AVStream* st = ctx->streams[packet->stream_index];
    // Only pictures and sound tell where the clock restarted: a DVD's
    // navigation packets, subtitles and data come at no steady step, and go
    // along with the offset the others found.
    if (IsPictureOrSound(st)) {
        Retime(packet->stream_index, st->time_base, packet->pos, packet->duration, &packet->pts, &packet->dts);
        return;
    }
    const int64_t offset = av_rescale_q(m_offsetUs, AV_TIME_BASE_Q, st->time_base);
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts = SafeAdd(packet->pts, offset);
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts = SafeAdd(packet->dts, offset);
}

} // namespace Solvane
