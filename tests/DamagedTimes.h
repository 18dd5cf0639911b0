#pragma once

// Damage to the times of a whole file, as a bad writer or a bit flipped on
// a disk leaves it, made in the file's bytes: one stray time in an FLV or a
// transport stream, one damaged run of an MP4's composition offsets. Each
// answers false when the file holds no place for the damage.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace DamagedTimes {

inline uint32_t Big32(const std::string& b, size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8 | static_cast<uint8_t>(b[at + 3]);
}

// An FLV whose `nth` picture tag (of `count`, counted from its end when
// negative) carries the time `ms` instead of its own.
inline bool StrayFlvTime(std::string& bytes, int nth, uint32_t ms)
{
    std::vector<size_t> pictures;
    for (size_t tag = Big32(bytes, 5) + 4; tag + 11 <= bytes.size();) {
        const size_t size = Big32(bytes, tag) & 0xFFFFFF;
        if ((bytes[tag] & 0x1F) == 9)
            pictures.push_back(tag);
        tag += 11 + size + 4;
    }
    const long at = nth < 0 ? static_cast<long>(pictures.size()) + nth : nth;
    if (at < 0 || static_cast<size_t>(at) >= pictures.size())
        return false;
    const size_t tag = pictures[static_cast<size_t>(at)];
    bytes[tag + 4] = static_cast<char>(ms >> 16);
    bytes[tag + 5] = static_cast<char>(ms >> 8);
    bytes[tag + 6] = static_cast<char>(ms);
    bytes[tag + 7] = static_cast<char>(ms >> 24);
    return true;
}

// An FLV whose tags from `fromMs` on are stamped `backMs` earlier: its
// times go back there, and its data seems to end that much early.
inline bool FlvTimesGoBack(std::string& bytes, uint32_t fromMs, uint32_t backMs)
{
    int moved = 0;
    for (size_t tag = Big32(bytes, 5) + 4; tag + 11 <= bytes.size();) {
        const size_t size = Big32(bytes, tag) & 0xFFFFFF;
        const uint32_t ms = (Big32(bytes, tag + 4) >> 8) | static_cast<uint32_t>(static_cast<uint8_t>(bytes[tag + 7]))
                                                               << 24;
        if ((bytes[tag] & 0x1F) != 18 && ms >= fromMs) {
            const uint32_t back = ms - backMs;
            bytes[tag + 4] = static_cast<char>(back >> 16);
            bytes[tag + 5] = static_cast<char>(back >> 8);
            bytes[tag + 6] = static_cast<char>(back);
            ++moved;
        }
        tag += 11 + size + 4;
    }
    return moved > 0;
}

// An FLV whose script data states that it lasts `seconds`, its tags as
// they were: a recorder that noted the length it meant to record.
inline bool FlvLengthSaid(std::string& bytes, double seconds)
{
    const std::string key("\x00\x08"
                          "duration\x00",
                          11);
    const size_t at = bytes.find(key);
    if (at == std::string::npos || at + key.size() + 8 > bytes.size())
        return false;
    uint64_t raw = 0;
    std::memcpy(&raw, &seconds, 8);
    for (size_t i = 0; i < 8; ++i)
        bytes[at + key.size() + i] = static_cast<char>(raw >> (56 - 8 * i));
    return true;
}

// An MP4 whose composition offset table gives the `nth` run of pictures
// the offset `offset`.
inline bool DamagedCompositionOffset(std::string& bytes, uint32_t nth, uint32_t offset)
{
    const size_t ctts = bytes.find("ctts");
    if (ctts == std::string::npos || ctts < 4)
        return false;
    const uint32_t entries = Big32(bytes, ctts + 8);
    if (nth >= entries)
        return false;
    const size_t at = ctts + 12 + 8 * nth + 4;
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>(offset >> (24 - 8 * i));
    return true;
}

// An MP4 whose composition offset tables are lost (made free space): each
// picture is then shown when it is decoded.
inline bool ShowingTimesLost(std::string& bytes)
{
    bool lost = false;
    for (size_t at = bytes.find("ctts"); at != std::string::npos && at >= 4; at = bytes.find("ctts", at + 4)) {
        bytes.replace(at, 4, "free");
        lost = true;
    }
    return lost;
}

// A transport stream whose `nth` picture (counted by the packets that start
// one) is stamped `seconds` later than it is: shown that late, and where
// `decoded` and it carries a decoding time, decoded that late too.
inline bool StrayTsTime(std::string& bytes, int nth, int64_t seconds, bool decoded = false)
{
    int seen = 0;
    for (size_t p = 0; p + 188 <= bytes.size(); p += 188) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data() + p);
        if (b[0] != 0x47 || !(b[1] & 0x40))
            continue;
        size_t at = 4;
        if (b[3] & 0x20)
            at += 1 + b[4];
        if (at + 14 > 188 || b[at] != 0 || b[at + 1] != 0 || b[at + 2] != 1 || (b[at + 3] & 0xF0) != 0xE0 ||
            !(b[at + 7] & 0x80))
            continue;
        if (seen++ != nth)
            continue;
        auto move = [&](size_t field) {
            const uint8_t* t = b + field;
            int64_t ts = (static_cast<int64_t>(t[0] & 0x0E) << 29) | (t[1] << 22) | ((t[2] & 0xFE) << 14) |
                         (t[3] << 7) | (t[4] >> 1);
            ts = (ts + seconds * 90000) & ((int64_t(1) << 33) - 1);
            char* w = &bytes[p + field];
            w[0] = static_cast<char>((t[0] & 0xF0) | ((ts >> 29) & 0x0E) | 1);
            w[1] = static_cast<char>(ts >> 22);
            w[2] = static_cast<char>(((ts >> 14) & 0xFE) | 1);
            w[3] = static_cast<char>(ts >> 7);
            w[4] = static_cast<char>(((ts << 1) & 0xFE) | 1);
        };
        move(at + 9);
        if (decoded && (b[at + 7] & 0xC0) == 0xC0 && at + 19 <= 188)
            move(at + 14);
        return true;
    }
    return false;
}

// An AVI whose stream header of stream `stream` (counted from 0) states
// `value` in its field at `field` bytes into the header: 28 is where the
// stream starts, 32 how long it lasts, in units of its scale / rate.
inline bool AviStreamHeaderField(std::string& bytes, size_t stream, size_t field, uint32_t value)
{
    size_t at = bytes.find("hdrl");
    for (size_t n = 0; at != std::string::npos && n <= stream; ++n)
        at = bytes.find("strh", at + 4);
    if (at == std::string::npos || at + 8 + field + 4 > bytes.size())
        return false;
    for (size_t i = 0; i < 4; ++i)
        bytes[at + 8 + field + i] = static_cast<char>(value >> (8 * i));
    return true;
}

// An MP4 whose edit list of track `track` (counted from 0, each edit list
// of a version 0 box) starts its first edit at media time `start`: past the
// media, or -1, an empty edit, which then is all the list holds.
inline bool EditListStart(std::string& bytes, size_t track, int32_t start)
{
    size_t at = std::string::npos;
    for (size_t n = 0; n <= track; ++n) {
        at = bytes.find("elst", at == std::string::npos ? 0 : at + 4);
        if (at == std::string::npos || at + 24 > bytes.size() || bytes[at + 4] != 0)
            return false;
    }
    const auto value = static_cast<uint32_t>(start);
    for (size_t i = 0; i < 4; ++i)
        bytes[at + 16 + i] = static_cast<char>(value >> (24 - 8 * i));
    return true;
}

// An AVI whose index lists the chunks of its pictures in the reverse of
// their order in the file, each entry in the place of another picture's.
inline bool ReversedAviIndex(std::string& bytes)
{
    const size_t idx = bytes.rfind("idx1");
    if (idx == std::string::npos || idx + 8 > bytes.size())
        return false;
    const uint32_t size = static_cast<uint8_t>(bytes[idx + 4]) | static_cast<uint8_t>(bytes[idx + 5]) << 8 |
                          static_cast<uint8_t>(bytes[idx + 6]) << 16 |
                          static_cast<uint32_t>(static_cast<uint8_t>(bytes[idx + 7])) << 24;
    std::vector<size_t> pictures;
    for (size_t e = idx + 8; e + 16 <= idx + 8 + size && e + 16 <= bytes.size(); e += 16) {
        if (bytes[e + 2] == 'd' && (bytes[e + 3] == 'c' || bytes[e + 3] == 'b'))
            pictures.push_back(e);
    }
    if (pictures.size() < 2)
        return false;
    std::vector<std::string> entries;
    for (const size_t e : pictures)
        entries.push_back(bytes.substr(e, 16));
    for (size_t k = 0; k < pictures.size(); ++k)
        bytes.replace(pictures[k], 16, entries[pictures.size() - 1 - k]);
    return true;
}

// A transport stream whose pictures and sound, where the packets that start
// them lie from byte `from` to byte `to`, are stamped `seconds` later (or
// earlier) than they are, shown and decoded alike, on the 33-bit clock:
// a stretch of times gone astray, or from `from` to the end times that step.
// Answers how many were moved.
inline int ShiftTsTimes(std::string& bytes, size_t from, size_t to, double seconds)
{
    const int64_t ticks = static_cast<int64_t>(seconds * 90000);
    int moved = 0;
    for (size_t p = from / 188 * 188; p + 188 <= bytes.size() && p < to; p += 188) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data() + p);
        if (b[0] != 0x47 || !(b[1] & 0x40))
            continue;
        size_t at = 4;
        if (b[3] & 0x20)
            at += 1 + b[4];
        const uint8_t id = at + 14 <= 188 ? b[at + 3] : 0;
        if (at + 14 > 188 || b[at] != 0 || b[at + 1] != 0 || b[at + 2] != 1 ||
            ((id & 0xF0) != 0xE0 && (id & 0xE0) != 0xC0) || !(b[at + 7] & 0x80))
            continue;
        auto move = [&](size_t field) {
            const uint8_t* t = b + field;
            int64_t ts = (static_cast<int64_t>(t[0] & 0x0E) << 29) | (t[1] << 22) | ((t[2] & 0xFE) << 14) |
                         (t[3] << 7) | (t[4] >> 1);
            ts = (ts + ticks) & ((int64_t(1) << 33) - 1);
            char* w = &bytes[p + field];
            w[0] = static_cast<char>((t[0] & 0xF0) | ((ts >> 29) & 0x0E) | 1);
            w[1] = static_cast<char>(ts >> 22);
            w[2] = static_cast<char>(((ts >> 14) & 0xFE) | 1);
            w[3] = static_cast<char>(ts >> 7);
            w[4] = static_cast<char>(((ts << 1) & 0xFE) | 1);
        };
        move(at + 9);
        if ((b[at + 7] & 0xC0) == 0xC0 && at + 19 <= 188)
            move(at + 14);
        ++moved;
    }
    return moved;
}

// An MP4 whose `track`th sample-to-chunk table (counted from 0) says its
// chunks hold other numbers of samples than were written there: its first
// run `more` samples more a chunk (fewer where negative); where `moveRun`,
// its second run starts two chunks later instead.
inline bool InconsistentSampleToChunk(std::string& bytes, size_t track, int more, bool moveRun = false)
{
    size_t at = 0;
    for (size_t seen = 0;; ++seen) {
        at = bytes.find("stsc", at + 1);
        if (at == std::string::npos || at + 16 > bytes.size())
            return false;
        if (seen == track)
            break;
    }
    const uint32_t entries = Big32(bytes, at + 8);
    auto put = [&](size_t field, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[field + static_cast<size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
    };
    if (moveRun) {
        if (entries < 2)
            return false;
        put(at + 24, Big32(bytes, at + 24) + 2);
        return true;
    }
    const long samples = static_cast<long>(Big32(bytes, at + 16)) + more;
    if (entries < 1 || samples < 1 || samples == static_cast<long>(Big32(bytes, at + 16)))
        return false;
    put(at + 16, static_cast<uint32_t>(samples));
    return true;
}

// An MP4 whose `track`th sample size table (counted from 0) gives every
// sample 0 bytes.
inline bool ZeroSampleSizes(std::string& bytes, size_t track)
{
    size_t at = 0;
    for (size_t seen = 0;; ++seen) {
        at = bytes.find("stsz", at + 1);
        if (at == std::string::npos || at + 20 > bytes.size())
            return false;
        if (seen == track)
            break;
    }
    const uint32_t count = Big32(bytes, at + 12);
    if (Big32(bytes, at + 8) != 0 || count == 0 || at + 16 + 4 * size_t(count) > bytes.size())
        return false;
    std::fill(bytes.begin() + static_cast<long>(at + 16),
              bytes.begin() + static_cast<long>(at + 16 + 4 * size_t(count)), '\0');
    return true;
}

// An MP4 (its movie header after its samples) whose first track's last
// sample lasts `seconds`, its other samples as they were: the time-to-sample table gets a last entry of its own, and
// the track's, its edit's and the movie's lengths grow with it.
inline bool LastSampleLasts(std::string& bytes, double seconds)
{
    auto put = [&](size_t field, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[field + static_cast<size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
    };
    const size_t stts = bytes.find("stts");
    const size_t mdat = bytes.find("mdat");
    if (stts == std::string::npos || mdat == std::string::npos || bytes.rfind("moov", stts) < mdat ||
        bytes.rfind("moov", stts) == std::string::npos)
        return false;
    const uint32_t entries = Big32(bytes, stts + 8);
    if (entries == 0 || bytes[stts + 4] != 0)
        return false;
    const size_t last = stts + 12 + 8 * (entries - 1);
    const uint32_t count = Big32(bytes, last), delta = Big32(bytes, last + 4);
    const size_t trak = bytes.rfind("trak", stts), mdhd = bytes.rfind("mdhd", stts), tkhd = bytes.rfind("tkhd", stts),
                 mvhd = bytes.rfind("mvhd", stts), elst = bytes.rfind("elst", stts);
    if (trak == std::string::npos || mdhd == std::string::npos || tkhd == std::string::npos ||
        mvhd == std::string::npos || mdhd < trak || tkhd < trak || bytes[mdhd + 4] != 0 || bytes[tkhd + 4] != 0 ||
        bytes[mvhd + 4] != 0)
        return false;
    const uint32_t ticks = static_cast<uint32_t>(seconds * Big32(bytes, mdhd + 16));
    if (count < 2 || ticks <= delta)
        return false;
    const uint64_t more = ticks - delta;
    const uint64_t movieMore = more * Big32(bytes, mvhd + 16) / Big32(bytes, mdhd + 16);
    put(mdhd + 20, static_cast<uint32_t>(Big32(bytes, mdhd + 20) + more));
    put(tkhd + 24, static_cast<uint32_t>(Big32(bytes, tkhd + 24) + movieMore));
    put(mvhd + 20, static_cast<uint32_t>(Big32(bytes, mvhd + 20) + movieMore));
    if (elst != std::string::npos && elst > trak && bytes[elst + 4] == 0 && Big32(bytes, elst + 8) == 1)
        put(elst + 12, static_cast<uint32_t>(Big32(bytes, elst + 12) + movieMore));
    // The table and every box around it grow by the new entry.
    put(last, count - 1);
    put(stts + 8, entries + 1);
    std::string entry(8, '\0');
    entry[3] = 1;
    for (int i = 0; i < 4; ++i)
        entry[4 + static_cast<size_t>(i)] = static_cast<char>(ticks >> (24 - 8 * i));
    bytes.insert(last + 8, entry);
    for (const char* box : {"stts", "stbl", "minf", "mdia", "trak", "moov"}) {
        const size_t at = bytes.rfind(box, stts);
        if (at == std::string::npos || at < 4 || Big32(bytes, at - 4) < 8)
            return false;
        put(at - 4, Big32(bytes, at - 4) + 8);
    }
    return true;
}

// A Matroska file whose header states it lasts `seconds` of the `was` it
// holds: its segment's length (an 8-byte float of ms) and each stream's
// length tag ("HH:MM:SS.nnnnnnnnn"). Answers how many were rewritten.
inline int MatroskaLengthsSaid(std::string& bytes, int was, int seconds)
{
    int said = 0;
    const std::string duration("\x44\x89\x88", 3);
    for (size_t at = bytes.find(duration); at != std::string::npos && at + 11 <= bytes.size();
         at = bytes.find(duration, at + 3)) {
        double ms = 0;
        uint64_t raw = 0;
        for (size_t i = 0; i < 8; ++i)
            raw = raw << 8 | static_cast<uint8_t>(bytes[at + 3 + i]);
        std::memcpy(&ms, &raw, 8);
        if (ms < was * 1000.0 - 100 || ms > was * 1000.0 + 100)
            continue;
        ms = seconds * 1000.0;
        std::memcpy(&raw, &ms, 8);
        for (size_t i = 0; i < 8; ++i)
            bytes[at + 3 + i] = static_cast<char>(raw >> (56 - 8 * i));
        ++said;
    }
    char from[32], to[32];
    // A length a little short of `was` (the tag of sound that ends within
    // its last second), or `was` itself.
    for (const int less : {1, 0}) {
        std::snprintf(from, sizeof from, "00:00:%02d.", was - less);
        std::snprintf(to, sizeof to, "00:00:%02d.", seconds - less);
        for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1)) {
            bytes.replace(at, std::strlen(to), to);
            ++said;
        }
    }
    return said;
}

// A Matroska file whose clusters from `fromMs` on are stamped `byMs` later
// (earlier where negative): their times in ms, as FFmpeg writes them.
inline bool MoveMatroskaClusters(std::string& bytes, uint64_t fromMs, int64_t byMs)
{
    int moved = 0;
    for (size_t at = bytes.find("\x1F\x43\xB6\x75"); at != std::string::npos;
         at = bytes.find("\x1F\x43\xB6\x75", at + 4)) {
        // The cluster's size, then its time: an element 0xE7 of 1-8 bytes.
        size_t p = at + 4;
        const uint8_t first = static_cast<uint8_t>(bytes[p]);
        int length = 1;
        while (length <= 8 && !(first & (0x80 >> (length - 1))))
            ++length;
        p += static_cast<size_t>(length);
        // Behind its checksum, where it has one.
        if (p + 6 < bytes.size() && static_cast<uint8_t>(bytes[p]) == 0xBF &&
            static_cast<uint8_t>(bytes[p + 1]) == 0x84)
            p += 6;
        if (p + 2 >= bytes.size() || static_cast<uint8_t>(bytes[p]) != 0xE7)
            continue;
        const int timeBytes = static_cast<uint8_t>(bytes[p + 1]) & 0x7F;
        if (timeBytes < 1 || timeBytes > 8 || (static_cast<uint8_t>(bytes[p + 1]) & 0x80) == 0)
            continue;
        uint64_t time = 0;
        for (int i = 0; i < timeBytes; ++i)
            time = time << 8 | static_cast<uint8_t>(bytes[p + 2 + static_cast<size_t>(i)]);
        if (time < fromMs)
            continue;
        time += static_cast<uint64_t>(byMs);
        for (int i = timeBytes - 1; i >= 0; --i, time >>= 8)
            bytes[p + 2 + static_cast<size_t>(i)] = static_cast<char>(time & 0xFF);
        ++moved;
    }
    return moved > 0;
}

} // namespace DamagedTimes
