#pragma once

// What the media tests of several folders share: the temporary folder their
// fixtures are made in with the ffmpeg program (TestFolder.h), a media
// manager made for one test, and the file edits some fixtures need.

#include "Basilvo/Basilvo.h"
#include "IAVManager.h"
#include "TestFolder.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace MediaTest {

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out.good();
}

// Writes the display matrix whose linear part is a b / c d (each -1, 0 or 1:
// a source pixel (p, q) is shown at (a p + c q, b p + d q)) into an MP4's
// first track (the ffmpeg program here writes none): the matrix after the
// movie's own identity matrix is that of the first track.
inline bool SetMp4Matrix(const std::string& path, int a, int b, int c, int d)
{
    std::string bytes = ReadBytes(path);
    const unsigned char identity[36] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0, 0, 1,
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0};
    const std::string needle(reinterpret_cast<const char*>(identity), sizeof(identity));
    size_t at = bytes.find(needle);
    if (at == std::string::npos || (at = bytes.find(needle, at + 1)) == std::string::npos)
        return false;
    // a b u / c d v / x y w in 16.16 (w in 2.30), big-endian.
    const int32_t m[9] = {a * 0x10000, b * 0x10000, 0, c * 0x10000, d * 0x10000, 0, 0, 0, 0x40000000};
    for (int i = 0; i < 9; ++i)
        for (int k = 0; k < 4; ++k)
            bytes[at + i * 4 + k] = static_cast<char>((static_cast<uint32_t>(m[i]) >> (24 - 8 * k)) & 0xFF);
    return WriteBytes(path, bytes);
}

// Writes a clockwise turn (90, 180 or 270) into an MP4's display matrix.
inline bool TurnMp4(const std::string& path, int degrees)
{
    const int s = degrees == 180 ? -1 : 0, t = degrees == 90 ? 1 : degrees == 270 ? -1 : 0;
    return SetMp4Matrix(path, s, t, -t, s);
}

// Makes every track reference to a QuickTime chapter track ("chap" inside
// "tref") a free box, as a writer leaves a movie that lists its chapters only
// in the movie's own list (chpl) and points no track at its chapter text
// track: readers then take that track for subtitles. False when there was
// none.
inline bool UnreferenceChapterTrack(const std::string& path)
{
    std::string bytes = ReadBytes(path);
    bool found = false;
    auto size = [&](size_t at) {
        uint32_t n = 0;
        for (size_t k = 0; k < 4; ++k)
            n = (n << 8) | static_cast<unsigned char>(bytes[at + k]);
        return static_cast<size_t>(n);
    };
    for (size_t at = bytes.find("tref"); at != std::string::npos; at = bytes.find("tref", at + 4)) {
        if (at < 4 || size(at - 4) < 8 || at - 4 + size(at - 4) > bytes.size())
            continue;
        // Its references, each a box of its own.
        const size_t end = at - 4 + size(at - 4);
        for (size_t child = at + 4; child + 8 <= end && size(child) >= 8; child += size(child)) {
            if (bytes.compare(child + 4, 4, "chap") == 0) {
                bytes.replace(child + 4, 4, "free");
                found = true;
            }
        }
    }
    return found && WriteBytes(path, bytes);
}

// Bytes that look like Matroska clusters to a reader that searches for
// them, to put after a file: padding (Void) elements, each holding a
// cluster's ID and an unknown size, so that read as a cluster the padding
// after it runs to the end of the file; and last a cluster at the latest
// time its eight bytes hold, whose one block lies 32767 after it.
inline std::string CraftedMatroskaBytes(size_t size)
{
    const std::string voidHoldingACluster("\xEC\x85\x1F\x43\xB6\x75\xFF", 7);
    const std::string clusterAtTheEndOfTime("\x1F\x43\xB6\x75\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
                                            "\xE7\x88\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
                                            "\xA3\x85\x81\x7F\xFF\x80\x00",
                                            29);
    std::string bytes;
    bytes.reserve(size + voidHoldingACluster.size() + clusterAtTheEndOfTime.size());
    while (bytes.size() < size)
        bytes += voidHoldingACluster;
    return bytes + clusterAtTheEndOfTime;
}

// The file as a download that took its room at full size and stopped
// half-way leaves it: its first half, then zeros to its full size.
inline bool ZeroTheSecondHalf(const std::string& from, const std::string& to)
{
    const std::string bytes = ReadBytes(from);
    const size_t half = bytes.size() / 2;
    return !bytes.empty() && WriteBytes(to, bytes.substr(0, half) + std::string(bytes.size() - half, '\0'));
}

// A transport stream's first two pictures given the times a recorder that
// joins a broadcast mid-way writes: the first decoded when it is shown, the
// second shown with it and decoded before it (pts, dts: t, t then t, d with
// d < t). `from` is the ffmpeg program's TS of H.264 with B-pictures, whose
// first two pictures' headers hold both times (the second's decoding time
// stays: one picture before the first is shown with two B-pictures);
// false where it is not.
inline bool RecorderTimes(const std::string& from, const std::string& to)
{
    std::string bytes = ReadBytes(from);
    auto read = [&](size_t at) {
        const auto b = [&](size_t k) { return static_cast<int64_t>(static_cast<uint8_t>(bytes[at + k])); };
        return ((b(0) >> 1) & 7) << 30 | b(1) << 22 | (b(2) >> 1) << 15 | b(3) << 7 | b(4) >> 1;
    };
    auto write = [&](size_t at, int64_t t, int prefix) {
        const uint8_t v[5] = {static_cast<uint8_t>(prefix << 4 | ((t >> 30) & 7) << 1 | 1),
                              static_cast<uint8_t>(t >> 22), static_cast<uint8_t>(((t >> 15) & 0x7F) << 1 | 1),
                              static_cast<uint8_t>(t >> 7), static_cast<uint8_t>((t & 0x7F) << 1 | 1)};
        for (size_t k = 0; k < 5; ++k)
            bytes[at + k] = static_cast<char>(v[k]);
    };
    int pictures = 0;
    int64_t first = -1;
    for (size_t p = 0; p + 188 <= bytes.size() && pictures < 2; p += 188) {
        const auto at = [&](size_t k) { return static_cast<uint8_t>(bytes[p + k]); };
        // A packet that starts a PES packet of the first video stream (0xE0).
        if (at(0) != 0x47 || !(at(1) & 0x40) || !(at(3) & 0x10))
            continue;
        const size_t o = (at(3) & 0x20) ? 5u + at(4) : 4u;
        if (o + 19 > 188 || at(o) != 0 || at(o + 1) != 0 || at(o + 2) != 1 || at(o + 3) != 0xE0)
            continue;
        if ((at(o + 7) >> 6) != 3)
            return false;
        const int64_t pts = read(p + o + 9);
        if (pictures == 0) {
            write(p + o + 14, pts, 1);
            first = pts;
        } else {
            write(p + o + 9, first, 3);
        }
        ++pictures;
    }
    return pictures == 2 && WriteBytes(to, bytes);
}

// A manager made for the test, released at its end.
struct ManagerHolder
{
    Moorland::IAVManager* manager = CreateAVManager("/tmp/", nullptr);
    ~ManagerHolder()
    {
        if (manager)
            manager->Release();
    }
    Moorland::IAVManager* operator->() const { return manager; }
};

} // namespace MediaTest
