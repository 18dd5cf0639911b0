#pragma once

// Writers of the media manager: an exporter opens one output file for a job
// profile and hands out the muxer that takes the frames.

#include "MoorlandMediaInfo.h"

#include <cstdint>

class IProfile;
class IQuentaStream;

namespace Moorland {

class IRawVideoFrame;
class IRawAudioFrame;
class ICompressedFrame;

// Encodes raw frames into the exporter's output.
class IEncodingMuxer
{
public:
    [[nodiscard]] virtual bool SetEncodingPass(int passCount) = 0;
    virtual void SetEncodingThreads(int threads) = 0;
    [[nodiscard]] virtual bool BeginWriting() = 0;
    [[nodiscard]] virtual bool WriteVideo(int streamId, IRawVideoFrame* frame) = 0;
    [[nodiscard]] virtual bool WriteAudio(int streamId, IRawAudioFrame* frame) = 0;
    // Bytes and milliseconds written so far for one stream; either out may be null.
    virtual void GetDataRateStats(int streamId, uint64_t* bytes, uint32_t* ms) = 0;
    virtual void EndWriting() = 0;
    // Before BeginWriting: the source time (100 ns) that is the output's 0,
    // so that a stream starting later than another stays as late. Without
    // it the first frame written is the output's 0.
    virtual void SetTimeOrigin(int64_t) {}
    // Before BeginWriting: the source time (100 ns) where the output ends.
    // The samples of a sound frame from there on are left out, so that a
    // frame that reaches past the end gives only its part before it.
    // Without it every sample handed over is written.
    virtual void SetTimeEnd(int64_t) {}

protected:
    virtual ~IEncodingMuxer() = default;
};

// Writes compressed packets unchanged (remux).
class INoEncodingMuxer
{
public:
    virtual void SetStreamHeader(int outStream, const uint8_t* header, int size) = 0;
    virtual void SetAudioFormat(int outStream, const AudioFormatInfo* format) = 0;
    [[nodiscard]] virtual bool BeginWriting() = 0;
    [[nodiscard]] virtual bool WritePacket(int outStream, ICompressedFrame* packet) = 0;
    virtual void EndWriting() = 0;
    // Before BeginWriting: the pictures of a video stream are to be shown
    // turned by `clockwiseDegrees` (90, 180 or 270), as its source's stream
    // asked. The stream's size as set is the shown size; the packets keep
    // their coded one, which the output states with the turn for players.
    virtual void SetStreamTurn(int outStream, int clockwiseDegrees) = 0;
    // Before BeginWriting: a file attached to the source (a font of its
    // subtitles), which the output keeps where its container holds
    // attached files (Matroska) and leaves out elsewhere. The muxer copies it.
    virtual void AddAttachedFile(const AttachedFile* /*file*/) {}
    // Before BeginWriting: as IMultiMuxer2::SetStreamFacts; the stream also
    // keeps its source's sample-entry tag where the container knows it.
    virtual void SetStreamFacts(int /*outStream*/, const StreamFacts* /*facts*/) {}
    // Before BeginWriting: one more copied stream beyond the profile's
    // picture and sound (a further sound track, subtitles), of `type`
    // (StreamType) and the codec FFmpeg names `codec`, written after them
    // in the order given. Its header, sound format and facts are set as
    // theirs are, by `outStream`.
    virtual void AddCopiedStream(int /*outStream*/, int /*type*/, const char* /*codec*/) {}

protected:
    virtual ~INoEncodingMuxer() = default;
};

// Multi-stream writer: each stream is encoded or copied as its item asks.
class IMultiMuxer2
{
public:
    [[nodiscard]] virtual bool SetEncodingPass(int passCount) = 0;
    virtual void SetEncodingThreads(int threads) = 0;
    virtual void SetStreamHeader(int streamIndex, const uint8_t* header, int size) = 0;
    virtual void SetAudioFormat(int streamIndex, const AudioFormatInfo* format) = 0;
    // Before BeginWriting: the source stream's language, title and flags,
    // which the output's stream keeps where its container holds them (a
    // language the profile names for the stream comes first); a copied
    // stream also keeps its sample-entry tag and its pictures' turn.
    virtual void SetStreamFacts(int /*streamIndex*/, const StreamFacts* /*facts*/) {}
    virtual void GetDataRateStats(int streamIndex, uint64_t* bytes, uint32_t* ms) = 0;
    [[nodiscard]] virtual bool WriteFrame(int streamIndex, bool compressed, int type, void* frame) = 0;
    [[nodiscard]] virtual bool BeginWriting() = 0;
    virtual void EndWriting() = 0;
    // As IEncodingMuxer::SetTimeOrigin, for every stream, copied ones too.
    virtual void SetTimeOrigin(int64_t) {}
    // As INoEncodingMuxer::AddAttachedFile.
    virtual void AddAttachedFile(const AttachedFile* /*file*/) {}
    // Before BeginWriting: a chapter of the source (IAVSource2::GetChapter)
    // whose part within `fromMs` to `toMs` (-1: the end) the output keeps,
    // counted from `fromMs`, where its container holds chapters. The muxer
    // copies it.
    virtual void AddChapter(const MovieChapter* /*chapter*/, int64_t /*fromMs*/, int64_t /*toMs*/) {}
    // Before BeginWriting: a data track of the source (IAVSource2::GetDataTrack)
    // whose packets WriteFrame takes by its stream index, copied as they
    // are. True where the output's container holds it; elsewhere its
    // packets are passed over.
    virtual bool AddDataTrack(const DataTrack* /*track*/) { return false; }

protected:
    virtual ~IMultiMuxer2() = default;
};

class IAVExporter
{
public:
    [[nodiscard]] virtual bool SetProfile(IProfile* profile) = 0;
    [[nodiscard]] virtual bool Open(const char* path) = 0;
    [[nodiscard]] virtual bool OpenOutputStream(IQuentaStream* stream) = 0;
    // The output's movie description, owned by the exporter.
    virtual MovieInfo* GetOutputMovieInfo() = 0;
    virtual IEncodingMuxer* GetEncodingMuxer() = 0;
    virtual INoEncodingMuxer* GetNoEncodingMuxer() = 0;
    virtual void Close() = 0;
    virtual void Release() = 0;
    virtual IMultiMuxer2* GetMultiMuxer() = 0;
    // What the last writing of an output stream (see GetOutputMovieInfo)
    // put into the file once it was finished whole, also after Close; false
    // when the exporter does not know (nothing finished, or a writer of
    // another program).
    virtual bool GetWrittenStream(int streamId, WrittenStreamInfo* info) = 0;

protected:
    virtual ~IAVExporter() = default;
};

} // namespace Moorland
