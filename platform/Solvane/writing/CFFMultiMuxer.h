#pragma once

// The exporter's multi-stream muxer: one output stream per stream of the
// multi-stream profile, in its order. A stream marked for copying takes
// compressed packets unchanged; the others are encoded from raw frames.
// Copied and encoded streams share one time origin, so they stay in step.
// WriteFrame may be called from two threads at once (each stream from one).

#include "AttachedFiles.h"
#include "CFFExportSettings.h"
#include "CLosslessChapters.h"
#include "CFFEncodingOutput.h"
#include "CFFStreamEncoder.h"
#include "CopiedPacketOrder.h"
#include "CopiedStreamFacts.h"
#include "IAVExporter.h"

extern "C" {
#include <libavcodec/bsf.h>
}

#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

namespace Solvane {

class CFFExporter;

class CFFMultiMuxer final : public Moorland::IMultiMuxer2
{
public:
    explicit CFFMultiMuxer(CFFExporter& owner) : m_owner(owner) {}
    ~CFFMultiMuxer() override;

    bool SetEncodingPass(int passCount) override;
    void SetEncodingThreads(int threads) override;
    void SetStreamHeader(int streamIndex, const uint8_t* header, int size) override;
    void SetAudioFormat(int streamIndex, const Moorland::AudioFormatInfo* format) override;
    void SetStreamFacts(int streamIndex, const Moorland::StreamFacts* facts) override;
    void GetDataRateStats(int streamIndex, uint64_t* bytes, uint32_t* ms) override;
    bool WriteFrame(int streamIndex, bool compressed, int type, void* frame) override;
    bool BeginWriting() override;
    void EndWriting() override;
    void SetTimeOrigin(int64_t t100ns) override { m_givenOrigin = t100ns; }
    void AddAttachedFile(const Moorland::AttachedFile* file) override;
    void AddChapter(const Moorland::MovieChapter* chapter, int64_t fromMs, int64_t toMs) override;
    bool AddDataTrack(const Moorland::DataTrack* track) override;

    void Abandon();

private:
    struct Stream
    {
        StreamExportSettings settings;
        std::unique_ptr<CFFStreamEncoder> encoder;
        int index = -1;            // in the output file
        int64_t duration100ns = 0; // of one copied packet
    };
    void AddCopied(int item, Stream& s);
    // Puts a copied stream's header before its key pictures where the
    // container keeps none of its own.
    void PutHeaderInBand(const AVStream* st);
    // The stream's language (the profile's, else its source's) and flags.
    void KeepFacts(int item, const Stream& s);
    void Origin(int64_t t100ns);
    // A data track given by AddDataTrack, and its stream in the output
    // (-1 where the container holds none).
    struct DataOut
    {
        int streamIndex = -1; // as WriteFrame is given it
        std::string codec;
        uint32_t codecTag = 0;
        std::string language;
        AVRational timeBase{0, 0};
        std::vector<uint8_t> header;
        bool held = false; // the container holds it
        int index = -1;
    };
    // Adds the data tracks the output's container holds.
    void AddDataTracks();
    // How a copied packet finds its place: pictures and sound in decoding
    // order across the streams, cues as they are timed; both may start the
    // output's clock. A data track goes beside them, on the clock they set.
    enum class CopiedPlace { InOrder, AsTimed, Beside };
    // Writes a copied packet unchanged on output stream `index`, on the
    // output's clock, lasting `lasts` (100 ns) where it says nothing.
    void WriteCopied(int index, Moorland::ICompressedFrame* packet, CopiedPlace place, int64_t lasts);
    // Whether a data track's sample goes into the output, moved to its
    // start where it is in effect there and a container hides what lies
    // before (edit lists).
    bool PlaceDataSample(Moorland::ICompressedFrame* packet);

    CFFExporter& m_owner;
    CFFEncodingOutput m_output;
    int m_pass = 0;
    int m_threads = 0;
    bool m_writing = false;
    std::atomic<bool> m_failed{false};
    // The first failure of any writing thread: the others report it too,
    // so whichever thread the caller asks names the real cause.
    std::exception_ptr m_failure;
    std::mutex m_failureLock;
    int64_t m_origin = INT64_MIN;
    int64_t m_givenOrigin = INT64_MIN;
    std::map<int, std::vector<uint8_t>> m_headers;
    std::map<int, Moorland::AudioFormatInfo> m_audio;
    std::map<int, Moorland::StreamFacts> m_facts;
    std::vector<AttachedFileCopy> m_attachedFiles;
    CLosslessChapters m_chapters; // on the output's clock
    std::vector<DataOut> m_dataTracks;
    std::vector<Stream> m_streams;
    // What puts copied streams' headers in band, by output stream.
    std::map<int, std::unique_ptr<CHeadersInBand>> m_headersInBand;
    FF::PacketPtr m_packet;
    // The copied streams' packets in decoding order, one stray time kept in
    // place (one second ahead may be a pause).
    CCopiedPacketOrder m_order{10000000};
    // The job's thread writes copied packets while an encoding thread writes
    // encoded ones: the file and the time origin take one writer at a time.
    std::mutex m_writeLock;
};

} // namespace Solvane
