#pragma once

// An MP4's edit lists written anew in its bytes, as editors that cut a
// recording without copying its samples leave them (a list of stretches of
// the media, shown one after another): the tests' own writer, for files of
// the ffmpeg program's MP4 muxer (version 0 boxes, the movie header after
// the samples, so that no chunk moves).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Mp4EditLists {

// One stretch of the media shown: from `fromS` on its own clock, `lengthS`
// long.
struct Edit
{
    double fromS;
    double lengthS;
};

inline uint32_t Big32(const std::string& b, size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8 | static_cast<uint8_t>(b[at + 3]);
}

inline void Put32(std::string& b, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// Every track of `bytes` shows `edits` in their order: each track's edit
// list holds one entry an edit, its media times counted on from where the
// track's single edit started (an AAC track's priming stays hidden), and
// the track's and the movie's lengths are the edits' sum. False where the
// file is not of that shape (a track without a single edit, a movie header
// before the samples, boxes of version 1).
inline bool ShowEdits(std::string& bytes, const std::vector<Edit>& edits)
{
    const size_t mdat = bytes.find("mdat"), moov = bytes.find("moov");
    const size_t mvhd = bytes.find("mvhd");
    if (edits.empty() || mdat == std::string::npos || moov == std::string::npos || moov < mdat || moov < 4 ||
        mvhd == std::string::npos || bytes[mvhd + 4] != 0)
        return false;
    const uint32_t movieScale = Big32(bytes, mvhd + 16);
    double total = 0;
    for (const Edit& e : edits)
        total += e.lengthS;
    const auto movieLength = static_cast<uint32_t>(total * movieScale + 0.5);
    std::vector<size_t> traks;
    for (size_t at = bytes.find("trak", moov); at != std::string::npos; at = bytes.find("trak", at + 4))
        traks.push_back(at);
    if (traks.empty())
        return false;
    size_t grown = 0;
    // From the last track back: the places found before stay where they are.
    for (auto t = traks.rbegin(); t != traks.rend(); ++t) {
        const size_t trakEnd = *t - 4 + Big32(bytes, *t - 4);
        const size_t elst = bytes.find("elst", *t), mdhd = bytes.find("mdhd", *t), tkhd = bytes.find("tkhd", *t);
        const size_t edts = bytes.find("edts", *t);
        if (elst > trakEnd || mdhd > trakEnd || tkhd > trakEnd || edts > elst || bytes[elst + 4] != 0 ||
            bytes[mdhd + 4] != 0 || bytes[tkhd + 4] != 0 || Big32(bytes, elst + 8) != 1)
            return false;
        const uint32_t mediaScale = Big32(bytes, mdhd + 16);
        const auto first = static_cast<int32_t>(Big32(bytes, elst + 16));
        std::string box(16, '\0');
        box.replace(4, 4, "elst");
        Put32(box, 12, static_cast<uint32_t>(edits.size()));
        for (const Edit& e : edits) {
            std::string entry(12, '\0');
            Put32(entry, 0, static_cast<uint32_t>(e.lengthS * movieScale + 0.5));
            Put32(entry, 4, static_cast<uint32_t>(first + static_cast<int32_t>(e.fromS * mediaScale + 0.5)));
            Put32(entry, 8, 0x10000);
            box += entry;
        }
        Put32(box, 0, static_cast<uint32_t>(box.size()));
        const size_t oldSize = Big32(bytes, elst - 4);
        const size_t more = box.size() - oldSize;
        bytes.replace(elst - 4, oldSize, box);
        Put32(bytes, tkhd + 24, movieLength);
        Put32(bytes, edts - 4, static_cast<uint32_t>(Big32(bytes, edts - 4) + more));
        Put32(bytes, *t - 4, static_cast<uint32_t>(Big32(bytes, *t - 4) + more));
        grown += more;
    }
    Put32(bytes, moov - 4, static_cast<uint32_t>(Big32(bytes, moov - 4) + grown));
    Put32(bytes, mvhd + 20, movieLength);
    return true;
}

} // namespace Mp4EditLists
