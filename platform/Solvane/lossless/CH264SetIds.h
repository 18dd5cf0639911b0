#pragma once

// H.264 pictures of different encoders in one stream (clips of other
// writers joined, pictures encoded again at a cut) bring parameter sets of
// the same ids with other contents. A player that takes parameter sets from
// the sample description only (hardware and browser decoders) needs them
// all there, each under an id of its own. The copy's packets pass through
// here in decoding order: every set keeps its id where no other set holds
// it, or takes a free one, and the slices that refer to it are told the new
// id. The sets met are then the description's.

#include "FFH264Sets.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Solvane {

class CH264SetIds
{
public:
    // `lengthSize` as the packets have it (0: start codes).
    explicit CH264SetIds(int lengthSize);

    // The sets the output's description holds from its start, each a NAL
    // unit without prefix; before any packet.
    void Describe(const std::vector<std::string>& sets);
    // The packet's data with its sets and slices renumbered, in the same
    // form; empty when nothing changes.
    std::string Rewrite(const uint8_t* data, int size);
    // Whether sets were met that the description does not hold yet.
    bool Grown() const { return m_grown; }
    // Every set met under its id: the sequence sets, then the picture sets.
    std::vector<std::string> SequenceSets() const;
    std::vector<std::string> PictureSets() const;

private:
    std::string Sequence(const std::string& unit, bool described);
    std::string Picture(const std::string& unit, bool described);
    bool Slice(const std::string& unit, std::string& written) const;

    int m_lengthSize;
    // The ids a decoder of the source's pictures holds now, and the
    // output's ids they stand for.
    std::map<uint32_t, uint32_t> m_sequenceIds;
    std::map<uint32_t, uint32_t> m_pictureIds;
    // The output's sets by id, and their ids by their contents (the unit
    // written with id 0).
    std::map<uint32_t, std::string> m_sequences;
    std::map<uint32_t, std::string> m_pictures;
    std::map<std::string, uint32_t> m_sequenceByBody;
    std::map<std::string, uint32_t> m_pictureByBody;
    // The source's picture sets by id, with the sequence set each stands on:
    // taken up again when that sequence set changes.
    std::map<uint32_t, std::pair<uint32_t, std::string>> m_pictureSources;
    bool m_grown = false;
    bool m_renumbered = false; // whether a slice may need another id
};

// Two IDR pictures in a row must differ in idr_pic_id, but each encoder
// numbers its own from 0: a clip's end encoded again as one IDR picture
// meets the next clip's start encoded again, or its copied first IDR
// picture, with the same id. The copy's packets pass through here in
// decoding order, after their sets' ids are settled; an IDR picture whose
// id is the one before it takes another, which grows its slices by whole
// bytes so that what follows the id keeps its place in its byte.
class CH264IdrIds
{
public:
    // `lengthSize` as the packets have it (0: start codes).
    explicit CH264IdrIds(int lengthSize);

    // The sets the output's description holds, before any packet.
    void Describe(const std::vector<std::string>& sets);
    // The packet's data with its IDR slices given another id, in the same
    // form; empty when nothing changes.
    std::string Rewrite(const uint8_t* data, int size);

private:
    // The slice's idr_pic_id and the bit it starts at; false where the
    // header can't be read.
    bool ReadId(const std::vector<uint8_t>& bytes, uint32_t& id, size_t& at) const;
    void Learn(const std::string& unit);

    int m_lengthSize;
    std::map<int, H264Sets::Sequence> m_sequences;
    std::map<int, H264Sets::Picture> m_pictures;
    bool m_lastIdr = false; // whether the picture before was an IDR one
    uint32_t m_lastId = 0;
};

// Rewrites the H.264 sample description (avc1's avcC) of the finished MP4 or
// QuickTime file at `path` to list `sequenceSets` and `pictureSets`; false
// when the file is not laid out as the muxer writes it (its movie box
// last). Throws when the file can't be read or written.
bool DescribeH264Sets(const std::string& path, const std::vector<std::string>& sequenceSets,
                      const std::vector<std::string>& pictureSets);

} // namespace Solvane
