#pragma once

// An AVI in OpenDML parts at a few hundred KB, where the writers here start
// a second part only past 1 GiB: the chunks of a small AVI the ffmpeg
// program wrote, shared between its first RIFF part and a second "RIFF
// AVIX" one, as that program lays out a file that outgrows its first part.
// Each part's "movi" list ends with a standard index per stream ("ix00",
// "ix01"); the stream lists' super indexes ("indx") point to them; the
// "odml" list's "dmlh" counts every picture, the main header those of the
// first part. No "idx1": a file of parts has none.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace OpenDmlAvi {

inline uint32_t Le32(const std::string& b, size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

inline void PutLe(std::string& b, size_t at, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

inline std::string Le(uint64_t value, int bytes)
{
    std::string b(static_cast<size_t>(bytes), '\0');
    PutLe(b, 0, value, bytes);
    return b;
}

struct Chunk
{
    std::string id; // "00dc", "01wb"
    std::string data;
    bool key = false;
};

// A part's "movi" list of `chunks`, placed at `at` in the file, ending with
// each stream's standard index. `ix` gets each index's place and size, and
// `entries` the chunks each indexes.
inline std::string MovieList(const std::vector<Chunk>& chunks, uint64_t at, std::vector<uint64_t>& ix,
                             std::vector<uint32_t>& ixSizes, std::vector<uint32_t>& entries, int streams)
{
    std::string list = "LIST0000movi";
    const uint64_t base = at + 8; // the "movi" word
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> index(static_cast<size_t>(streams));
    for (const Chunk& c : chunks) {
        const size_t stream = static_cast<size_t>((c.id[0] - '0') * 10 + (c.id[1] - '0'));
        if (stream >= index.size())
            return {};
        const uint64_t data = at + list.size() + 8;
        index[stream].emplace_back(static_cast<uint32_t>(data - base),
                                   static_cast<uint32_t>(c.data.size()) | (c.key ? 0u : 0x80000000u));
        list += c.id + Le(c.data.size(), 4) + c.data;
        if (c.data.size() % 2)
            list += '\0';
    }
    ix.clear();
    ixSizes.clear();
    entries.clear();
    for (size_t s = 0; s < index.size(); ++s) {
        std::string id = "ix00";
        id[2] = static_cast<char>('0' + s / 10);
        id[3] = static_cast<char>('0' + s % 10);
        const Chunk* first = nullptr;
        for (const Chunk& c : chunks) {
            if (static_cast<size_t>((c.id[0] - '0') * 10 + (c.id[1] - '0')) == s) {
                first = &c;
                break;
            }
        }
        std::string body = Le(2, 2) + std::string(1, '\0') + std::string(1, '\1') + Le(index[s].size(), 4) +
                           (first ? first->id : std::string(4, '\0')) + Le(base, 8) + Le(0, 4);
        for (const auto& e : index[s])
            body += Le(e.first, 4) + Le(e.second, 4);
        ix.push_back(at + list.size());
        ixSizes.push_back(static_cast<uint32_t>(8 + body.size()));
        entries.push_back(static_cast<uint32_t>(index[s].size()));
        list += id + Le(body.size(), 4) + body;
    }
    PutLe(list, 4, list.size() - 8, 4);
    return list;
}

// `avi`, the ffmpeg program's AVI (which keeps room for the super indexes
// and the "odml" list in its header), with its first `share` of chunks in
// the first part and the rest in a second; empty where `avi` is not of
// that shape.
inline std::string FromAvi(const std::string& avi, double share)
{
    if (avi.size() < 12 || avi.compare(0, 4, "RIFF") != 0 || avi.compare(8, 4, "AVI ") != 0)
        return {};
    // The top level: the header list, what lies between it and the movie
    // data (kept as it is), the movie data and its "idx1".
    size_t hdrl = 0, movi = 0, idx1 = 0;
    for (size_t at = 12; at + 8 <= avi.size();) {
        const uint32_t size = Le32(avi, at + 4);
        if (avi.compare(at, 4, "LIST") == 0 && avi.compare(at + 8, 4, "hdrl") == 0)
            hdrl = at;
        if (avi.compare(at, 4, "LIST") == 0 && avi.compare(at + 8, 4, "movi") == 0)
            movi = at;
        if (avi.compare(at, 4, "idx1") == 0)
            idx1 = at;
        at += 8 + size + (size & 1);
    }
    if (hdrl != 12 || movi == 0 || idx1 == 0)
        return {};
    std::vector<Chunk> chunks;
    for (size_t at = movi + 12, end = movi + 8 + Le32(avi, movi + 4); at + 8 <= end;) {
        const uint32_t size = Le32(avi, at + 4);
        if (avi[at + 2] != 'i' && avi.compare(at, 4, "JUNK") != 0)
            chunks.push_back({avi.substr(at, 4), avi.substr(at + 8, size), false});
        at += 8 + size + (size & 1);
    }
    const size_t entries = Le32(avi, idx1 + 4) / 16;
    if (entries != chunks.size())
        return {};
    for (size_t i = 0; i < entries; ++i)
        chunks[i].key = (Le32(avi, idx1 + 8 + 16 * i + 4) & 0x10) != 0;

    // The header: its room for the super indexes and the "odml" list taken.
    std::string head = avi.substr(0, movi);
    std::vector<size_t> indx;
    size_t odml = 0;
    for (size_t at = hdrl + 12; at + 8 <= hdrl + 8 + Le32(avi, hdrl + 4);) {
        const uint32_t size = Le32(head, at + 4);
        if (head.compare(at, 4, "LIST") == 0 && head.compare(at + 8, 4, "strl") == 0) {
            for (size_t in = at + 12; in + 8 <= at + 8 + size;) {
                const uint32_t n = Le32(head, in + 4);
                if (head.compare(in, 4, "JUNK") == 0 && n >= 24 + 2 * 16)
                    indx.push_back(in);
                in += 8 + n + (n & 1);
            }
        }
        if (head.compare(at, 4, "JUNK") == 0 && head.compare(at + 8, 8, "odmldmlh") == 0)
            odml = at;
        at += 8 + size + (size & 1);
    }
    const int streams = static_cast<int>(indx.size());
    if (streams == 0 || odml == 0)
        return {};
    const size_t split = static_cast<size_t>(static_cast<double>(chunks.size()) * share);
    const std::vector<Chunk> first(chunks.begin(), chunks.begin() + static_cast<long>(split));
    const std::vector<Chunk> second(chunks.begin() + static_cast<long>(split), chunks.end());
    std::vector<uint64_t> ix1, ix2;
    std::vector<uint32_t> sizes1, sizes2, entries1, entries2;
    const std::string list1 = MovieList(first, head.size(), ix1, sizes1, entries1, streams);
    const uint64_t avix = head.size() + list1.size();
    const std::string list2 = MovieList(second, avix + 12, ix2, sizes2, entries2, streams);
    if (list1.empty() || list2.empty())
        return {};
    for (int s = 0; s < streams; ++s) {
        const size_t at = indx[static_cast<size_t>(s)];
        head.replace(at, 4, "indx");
        PutLe(head, at + 8 + 4, 2, 4); // nEntriesInUse
        const size_t entry = at + 8 + 24;
        PutLe(head, entry, ix1[static_cast<size_t>(s)], 8);
        PutLe(head, entry + 8, sizes1[static_cast<size_t>(s)], 4);
        PutLe(head, entry + 12, entries1[static_cast<size_t>(s)], 4);
        PutLe(head, entry + 16, ix2[static_cast<size_t>(s)], 8);
        PutLe(head, entry + 24, sizes2[static_cast<size_t>(s)], 4);
        PutLe(head, entry + 28, entries2[static_cast<size_t>(s)], 4);
    }
    // Stream 0 holds the pictures: "dmlh" counts them all, the main header
    // those of the first part.
    head.replace(odml, 4, "LIST");
    PutLe(head, odml + 8 + 12, entries1[0] + entries2[0], 4);
    PutLe(head, hdrl + 12 + 8 + 16, entries1[0], 4);
    std::string out = head + list1;
    PutLe(out, 4, out.size() - 8, 4);
    std::string part = "RIFF0000AVIX" + list2;
    PutLe(part, 4, part.size() - 8, 4);
    return out + part;
}

// The first part alone: a file that lost its second part (a copy that
// stopped there), each RIFF whole in itself.
inline std::string FirstPart(const std::string& parts)
{
    return parts.size() < 8 ? std::string() : parts.substr(0, 8 + Le32(parts, 4));
}

} // namespace OpenDmlAvi
