#pragma once

// Compressed packets of the asked streams of a movie, read in file order with
// 100-ns time stamps counted from the movie start, for remuxing. ReadPacket's
// null is the end of the file only when the last-error record holds code 0;
// a damaged or cut file records its failure.

#include "CDecodingTimes.h"
#include "CFFDemuxer.h"
#include "CFFPacket.h"
#include "CFFMediaFile.h"
#include "CHiddenBetweenEdits.h"
#include "IAVSource.h"

#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace Solvane {

class CFFPacketSource final : public Moorland::IAVCompressedSource
{
public:
    CFFPacketSource(std::shared_ptr<CFFMediaFile> file, const FFMovie& movie, int count, const int* streamIds);
    CFFPacketSource(const CFFPacketSource&) = delete;
    CFFPacketSource& operator=(const CFFPacketSource&) = delete;

    bool Seek(uint32_t ms) override;
    uint32_t GetDuration() override;
    const uint8_t* GetStreamHeader(int streamId, int* size) override;
    Moorland::ICompressedFrame* ReadPacket(int* streamId, int* reserved) override;
    bool GetAudioFormat(int streamId, Moorland::AudioFormatInfo* format) override;
    void Release() override;
    bool GetAttachedFile(int index, Moorland::AttachedFile* file) override;
    bool GetStreamFacts(int streamId, Moorland::StreamFacts* facts) override;
    int64_t GetFirstShownFrom(uint32_t ms) override;

private:
    const AVStream* StreamOf(int streamId) const;
    // The next packet of a wanted stream into m_packet; false at the end,
    // throws on a failure.
    bool NextWanted();
    // After a demuxer seek: reads ahead until the pictures are decoded past
    // `ms`, keeping what it read from the last key picture shown at or before
    // `ms` on (a landing well before it, at the file's start, gives no
    // earlier groups), and tells whether no such key picture came: the
    // landing was late.
    bool LandedAfter(uint32_t ms);
    // Leaves out what was read ahead before the key picture shown at `shown`
    // (the picture stream's time base): the pictures of the groups before
    // it, and the sound that ends before that picture starts.
    void StartAtKey(int64_t shown);
    // Whether a packet of another stream than the pictures ends at or before
    // the first key picture of a seek, and stays out of the copy.
    bool EndsBeforeStart(const AVPacket* packet) const;

    std::shared_ptr<CFFMediaFile> m_file;
    const FFMovie* m_ffMovie; // kept alive by m_file
    std::unique_ptr<CFFDemuxer> m_demux;
    FF::PacketPtr m_packet;
    // What the source's edit list hides between its stretches: read and left out.
    CHiddenBetweenEdits m_hidden{nullptr};
    std::map<int, int> m_idOfIndex; // FFmpeg stream index -> stream id
    int m_videoIndex = -1;
    bool m_waitKey = true; // video packets before the first key frame are skipped
    // Where the pictures start after a seek (the picture stream's time
    // base): the sound before it is left out. AV_NOPTS_VALUE none.
    int64_t m_startKey = AV_NOPTS_VALUE;
    CFFPacket m_out{false};
    std::deque<FF::PacketPtr> m_pending; // read ahead by a seek, handed out first
    CDecodingTimes m_decodingTimes;      // for packets their container gives none
};

} // namespace Solvane
