#pragma once

// Frames of several chosen streams of one movie in file order, for a
// multi-stream export: the packets of a stream that is copied, the decoded
// pictures and sound of a stream that is encoded again. Subtitle streams are
// always handed on as packets. ReadFrame's false is the end of the file only
// when the last-error record holds code 0; a damaged or cut file records its
// failure after every frame before the damage was handed out.

#include "CFFDecoder.h"
#include "CFFDemuxer.h"
#include "CFramePlacer.h"
#include "CFFAudioFrame.h"
#include "CFFPacket.h"
#include "CPictureOut.h"
#include "CFFMediaFile.h"
#include "CHiddenBetweenEdits.h"
#include "CDecodingTimes.h"
#include "CSeekLanding.h"
#include "IAVSource.h"

#include <deque>
#include <memory>
#include <vector>

namespace Moorland {
struct SMItemInfo;
}

namespace Solvane {

// One chosen stream as the worker lists it.
struct MultiItem
{
    int streamId = -1;
    int type = 0; // Moorland::StreamType
    bool compress = false;
    bool skip = false; // listed but not read
};

class CFFMultiSource final : public Moorland::IAVSource2
{
public:
    CFFMultiSource(std::shared_ptr<CFFMediaFile> file, const FFMovie& movie, const std::vector<MultiItem>& items,
                   const DecoderChoice& decoder = DecoderChoice());
    CFFMultiSource(const CFFMultiSource&) = delete;
    CFFMultiSource& operator=(const CFFMultiSource&) = delete;

    bool Seek(uint32_t ms) override;
    int64_t GetFirstShownFrom(uint32_t ms) override;
    uint32_t GetDuration() override;
    bool ReadFrame(Moorland::FrameInfo* info, int flags, int streamIndex) override;
    void Release() override;
    bool GetAudioFormat(int streamIndex, Moorland::AudioFormatInfo* format) override;
    const uint8_t* GetStreamHeader(int streamIndex, int* size) override;
    bool GetStreamFacts(int streamIndex, Moorland::StreamFacts* facts) override;
    bool GetAttachedFile(int index, Moorland::AttachedFile* file) override;
    bool GetChapter(int index, Moorland::MovieChapter* chapter) override;
    int TakeDataTracks() override;
    bool GetDataTrack(int index, Moorland::DataTrack* track) override;

private:
    struct Item
    {
        MultiItem wanted;
        int index = -1;                  // FFmpeg stream index
        std::unique_ptr<CFFDecoder> dec; // for a stream encoded again
        AVRational tb{1, 1};
        int64_t origin = 0; // movie start in the stream's time base
        unsigned frameMs = 40;
        CFramePlacer placer;
        bool seeking = false; // decoded frames before the seek target are still skipped
        bool seen = false;    // a frame was decoded since the seek
        FF::FramePtr held;    // the last picture at or before the target so far
    };
    struct Pending
    {
        int item;
        FF::PacketPtr packet;
        FF::FramePtr frame;
    };

    void OpenDecoder(Item& item, const DecoderChoice& decoder);
    void Drain(int itemIndex);
    // A decoded frame into the queue, or held back or dropped while a seek
    // is still before its target.
    void Arrive(int itemIndex, FF::FramePtr frame);
    // Reads one packet into the queue or the decoders; false at the end
    // (or a failure, kept by the demuxer).
    bool ReadOne();
    bool Fill();
    bool SeekOnce(uint32_t ms, int64_t backoffMs, bool fromFileStart);
    // Reads on from a landing until the copied picture stream `item` is
    // decoded past `ms`, leaving out what lies before its last key picture
    // shown at or before `ms` (a landing well before it, at the file's
    // start, gives no earlier groups): true when no such key picture came
    // (the landing is late for a copy that must start at one).
    bool CopiedKeyAfter(int item, uint32_t ms);
    // Leaves out the copied packets read ahead before the key picture of
    // `item` shown at `shown` (its time base): that stream's earlier groups,
    // and the copied sound that ends before the picture starts. Gives where
    // the key picture is in the queue then.
    size_t StartCopiesAtKey(int item, int64_t shown);
    // Judges the landing by the first copied sound packet of each copied
    // sound stream, read on for as far as sound may lie from its pictures:
    // it starts with the copied pictures' key picture.
    void JudgeCopiedSound();
    // Whether a copied sound packet of `item` ends at or before the first
    // copied key picture of a seek, and stays out.
    bool EndsBeforeCopiedStart(const Item& item, const AVPacket* packet) const;
    void ClearPending();
    // Hands out the packet of a data track taken by TakeDataTracks.
    void HandOutData(Moorland::FrameInfo* info, const Pending& next);

    std::shared_ptr<CFFMediaFile> m_file;
    const FFMovie* m_ffMovie; // kept alive by m_file
    std::unique_ptr<CFFDemuxer> m_demux;
    FF::PacketPtr m_packet;
    // What the source's edit list hides between its stretches: left out of
    // the streams copied, decoded as a player decodes it.
    CHiddenBetweenEdits m_hidden{nullptr};
    std::vector<Item> m_items;
    std::deque<Pending> m_pending;
    CDecodingTimes m_decodingTimes; // for copied packets their container gives none
    bool m_ended = false;
    std::unique_ptr<CSeekLanding> m_landing; // of the last seek
    int m_lead = -1;                         // the item whose pictures judge it
    // Where copied pictures start after a seek (the lead's time base), for
    // the copied sound to start with them. AV_NOPTS_VALUE none.
    int64_t m_copiedStart = AV_NOPTS_VALUE;
    int64_t m_readMs = kNoTime; // time of the last packet read
    CFFPacket m_outPacket{false};
    CPictureOut m_picture;
    CFFAudioFrame m_outAudio{false};
    std::string m_chapterTitle; // of the last chapter handed out
    // The data tracks handed out beside the chosen streams; a Pending's item
    // past the chosen ones is one of these.
    struct DataItem
    {
        int index = -1; // FFmpeg stream index
        AVRational tb{1, 1};
        int64_t origin = 0;
        std::string codec;
    };
    std::vector<DataItem> m_data;
    bool m_dataTaken = false;
};

} // namespace Solvane
