#pragma once

// Sources handed out by importers. Frames and packets a source hands out stay
// owned by the source and are valid until its next read, seek or release.

#include "MoorlandMediaInfo.h"

#include <cstdint>

namespace Moorland {

class IRawVideoFrame;
class IRawAudioFrame;
class ICompressedFrame;

// Read modes of IAVSource::ReadFrames.
enum AVReadMode : int {
    AVReadBoth = 0,
    AVReadVideoOnly = 1,
    AVReadAudioOnly = 2,
};

// Decoded frames of one movie: video frames carry 32-bit millisecond time
// stamps, audio frames signed 64-bit time stamps in 100-ns units. Answers
// "IAVSourceSetProperty" and, for file sources, "IQuentaStream" (the file's
// bytes, for a stream copy).
class IAVSource
{
public:
    virtual void* GetInterface(const char* name) = 0; // 0
    // Positions the source so that the next video frame read is the one shown
    // at `ms` (the last one starting at or before it).
    [[nodiscard]] virtual bool Seek(uint32_t ms) = 0; // 1
    virtual uint32_t GetDuration() = 0;               // 2  milliseconds
    virtual int GetVideoStreamID() = 0;               // 3  -1 for none
    virtual int GetAudioStreamID() = 0;               // 4  -1 for none
    virtual uint32_t GetPosition() = 0;               // 5  ms of the last frame read
    // Reads the next frames of the streams the mode asks for. Each out is a
    // frame or null (nothing ready of that kind yet); false at the end of the
    // source or on a failure (recorded).
    [[nodiscard]] virtual bool ReadFrames(IRawAudioFrame** audio, IRawVideoFrame** video, void** other,
                                          int mode) = 0; // 6
    [[nodiscard]] virtual bool IsEndOfStream() = 0;      // 7
    virtual void Release() = 0;                          // 8

protected:
    virtual ~IAVSource() = default;
};

// Frames of several chosen streams of one movie, compressed or decoded per
// stream as the items ask.
class IAVSource2
{
public:
    [[nodiscard]] virtual bool Seek(uint32_t ms) = 0;
    virtual uint32_t GetDuration() = 0;
    [[nodiscard]] virtual bool ReadFrame(FrameInfo* info, int flags, int streamIndex) = 0;
    virtual void Release() = 0;
    [[nodiscard]] virtual bool GetAudioFormat(int streamIndex, AudioFormatInfo* format) = 0;
    virtual const uint8_t* GetStreamHeader(int streamIndex, int* size) = 0;
    // The stream's language and flags; false when the source does not know them.
    virtual bool GetStreamFacts(int /*streamIndex*/, StreamFacts* /*facts*/) { return false; }
    // The movie's attached file at `index` (0 on; fonts of its subtitles),
    // valid while the source lives; false past the last one.
    virtual bool GetAttachedFile(int /*index*/, AttachedFile* /*file*/) { return false; }
    // The movie's chapter at `index` (0 on), in ms from the movie's start;
    // its title stays valid until the next call. False past the last one.
    virtual bool GetChapter(int /*index*/, MovieChapter* /*chapter*/) { return false; }
    // From now on ReadFrame also hands out, as compressed frames of type
    // StreamTypeUnknown, the packets of the movie's data tracks that a copy
    // carries as they are (a camera's telemetry; not a timecode track, which
    // a writer makes anew, nor a QuickTime chapter track, which the
    // chapters stand for), their stream indexes after the chosen streams'.
    // Gives how many there are.
    virtual int TakeDataTracks() { return 0; }
    // The data track at `index` (0 on) of those TakeDataTracks took, valid
    // while the source lives; false past the last one.
    virtual bool GetDataTrack(int /*index*/, DataTrack* /*track*/) { return false; }
    // As IAVCompressedSource::GetFirstShownFrom, for the copied picture
    // stream that leads a seek; INT64_MIN where none is copied.
    virtual int64_t GetFirstShownFrom(uint32_t /*ms*/) { return INT64_MIN; }

protected:
    virtual ~IAVSource2() = default;
};

// Compressed packets of up to two streams of a movie, in file order, with
// 100-ns time stamps; for remuxing without decoding.
class IAVCompressedSource
{
public:
    // The next packet read is the key frame of the video stream at or before `ms`.
    [[nodiscard]] virtual bool Seek(uint32_t ms) = 0;
    virtual uint32_t GetDuration() = 0; // milliseconds
    // The decoder set-up bytes of a stream (owned by the source), null when it has none.
    virtual const uint8_t* GetStreamHeader(int streamId, int* size) = 0;
    // The next packet, null at the end; *streamId receives its stream's id.
    virtual ICompressedFrame* ReadPacket(int* streamId, int* reserved) = 0;
    [[nodiscard]] virtual bool GetAudioFormat(int streamId, AudioFormatInfo* format) = 0;
    virtual void Release() = 0;
    // As IAVSource2::GetAttachedFile.
    virtual bool GetAttachedFile(int /*index*/, AttachedFile* /*file*/) { return false; }
    // As IAVSource2::GetStreamFacts, for a stream by its id.
    virtual bool GetStreamFacts(int /*streamId*/, StreamFacts* /*facts*/) { return false; }
    // After Seek(ms): the showing time (100 ns) of the first picture shown
    // at or after `ms` from the key picture the source starts at (the
    // pictures in between are read ahead and kept for ReadPacket);
    // INT64_MIN (COMPRESSED_NO_TIME) where it can't tell.
    virtual int64_t GetFirstShownFrom(uint32_t /*ms*/) { return INT64_MIN; }

protected:
    virtual ~IAVCompressedSource() = default;
};

// "IDVDControl" of disc sources.
class IDVDControl
{
public:
    [[nodiscard]] virtual bool SetAngle(int angle) = 0;
    [[nodiscard]] virtual bool SetSubtitleIndex(int index) = 0;

protected:
    virtual ~IDVDControl() = default;
};

// "IChangeTrack" of sources with selectable subtitle tracks.
class IChangeTrack
{
public:
    [[nodiscard]] virtual bool SelectSubtitleTrack(int streamId) = 0;

protected:
    virtual ~IChangeTrack() = default;
};

} // namespace Moorland
