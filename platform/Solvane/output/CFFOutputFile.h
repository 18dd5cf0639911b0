#pragma once

// One output file on libavformat, written by every writer of the media layer
// (the exporter's muxers and the QuickTime plug-in's movie): a path or a
// caller's stream, its streams, the header, packets rescaled to their
// stream's time base and interleaved, and the trailer only after success.
// A failure names its step, the file and FFmpeg's reason.

#include "CFFExportSettings.h"
#include "FFOwners.h"

#include <atomic>
#include <cstdint>
#include <string>

class IQuentaStream;

namespace Solvane {

class CFFOutputFile
{
public:
    static constexpr int kMaxStreams = 64;

    // `path` names the file (and, with `format` empty, the muxer); a non-null
    // `stream` receives the bytes instead. Throws when no muxer fits.
    CFFOutputFile(const std::string& path, IQuentaStream* stream, const std::string& format,
                  const std::string& extension);
    ~CFFOutputFile();
    CFFOutputFile(const CFFOutputFile&) = delete;
    CFFOutputFile& operator=(const CFFOutputFile&) = delete;

    AVFormatContext* Context() const { return m_ctx.get(); }
    const std::string& Path() const { return m_path; }
    bool NeedsGlobalHeader() const;
    // Whether the container carries its pictures and sound together, frame
    // by frame from its start to its end (DV): it leaves out what it can't pair.
    bool CarriesStreamsTogether() const;
    // Gives a copied picture stream the turn its source asks (90, 180 or
    // 270 degrees clockwise): its size as set is the shown one; the packets
    // keep their coded one, which the stream then states with the turn for
    // players, where the container keeps it (ContainerRules::KeepsTurn).
    // Throws where the container keeps no turn: the copy would show sideways.
    void TurnCopiedStream(AVStream* st, int clockwiseDegrees);
    // Keeps a copied picture stream's turn, `clockwiseDegrees`, where the
    // muxer's container keeps one (ContainerRules::KeepsTurn), the same for
    // every kind of copy: as a "rotate" tag (Matroska), else in a display
    // matrix, which is then the stream's only turn. A container that keeps
    // none gets neither, nor a tag copied from the source.
    static void KeepCopiedTurn(AVStream* st, const AVOutputFormat* muxer, int clockwiseDegrees);
    AVStream* AddStream();
    // The file is written through the caller's context instead of one
    // opened on the path (the caller made the file and finishes it after
    // End); before Begin.
    void WriteThrough(AVIOContext* io);
    // The muxer's options of the profile; before Begin.
    void SetOptions(const FFOptions& options);
    // Creates the file now, so that a path that can't be written fails
    // before anything is made for it; Begin does it otherwise.
    void Create();
    // Opens the file (when Create did not) and writes the header.
    void Begin();
    bool Begun() const { return m_begun; }
    // Takes the packet's data: rescales from `from` to the stream's time base
    // and writes it interleaved. Throws with the file's name on a failure.
    void Write(AVPacket* packet, AVRational from);
    // A copied sound stream whose source counts its times more coarsely
    // than its samples (Matroska's milliseconds) keeps whole frames: a
    // packet starts where the one before it ended wherever the source's time
    // says so within its precision, as the ffmpeg program's stream copy
    // writes it. Before the first packet of the stream.
    void KeepSoundFrames(int index, AVRational sourceTimeBase);
    // Writes the trailer (only with `success`) and closes the file.
    void End(bool success);
    // Bytes and milliseconds written so far for one stream; safe from any thread.
    void Stats(int index, uint64_t* bytes, uint32_t* ms) const;
    // The packets of one stream and the time they span, once the file was
    // finished whole; false before, after a failure, or for no such stream.
    bool Written(int index, uint64_t* packets, int64_t* firstMs, int64_t* endMs) const;

private:
    struct StreamStats
    {
        std::atomic<uint64_t> bytes{0};
        std::atomic<uint32_t> ms{0};
        // Written by the one thread that writes packets, read after the end.
        uint64_t packets = 0;
        int64_t firstMs = INT64_MAX;
        int64_t endMs = INT64_MIN;
        // The decoding time of the packet written last, in the stream's time base.
        int64_t lastDts = AV_NOPTS_VALUE;
        // The source's time base of a copied sound stream (KeepSoundFrames),
        // 0/1 for none, and where its last packet ended, in samples.
        AVRational soundSource{0, 1};
        int64_t soundEnd = AV_NOPTS_VALUE;
    };

    // How far the packet's times move to keep its sound frames whole, in
    // the stream's time base.
    int64_t SoundFrameShift(const AVPacket* packet, AVRational from, AVStream* st, StreamStats& stats) const;

    void KeepDecodingOrder(AVPacket* packet, const AVStream* st, int64_t& lastDts) const;

    std::string m_path;
    IQuentaStream* m_stream = nullptr;
    FF::OutputFormatPtr m_ctx;
    FF::AVIOContextPtr m_customIO;
    AVIOContext* m_callerIO = nullptr; // not owned
    bool m_begun = false;
    bool m_ended = false;
    bool m_whole = false; // the trailer written and the file closed without a failure
    StreamStats m_stats[kMaxStreams];
};

} // namespace Solvane
