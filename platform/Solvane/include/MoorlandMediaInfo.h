#pragma once

// The plain records through which the media manager describes a media file:
// one MovieInfo per movie, holding its streams and its metadata pairs. Every
// text is a separately allocated, NUL-terminated UTF-8 string owned by the
// record that holds it (malloc/free), and may be absent (null). Arrays are
// owned by the movie record that points to them.

#include "moorlan_srcutils/moorlan_stream_type.h"

#include <cstdint>

namespace Moorland {

struct StreamInfo
{
    char* name;
    int32_t type; // StreamType
    int32_t id;   // unique within its movie
    char* codecName;
    char fourCC[4]; // not terminated
    char* extraText;
    int32_t width;
    int32_t height;
    uint64_t frameRate; // numerator in the high 32 bits, denominator in the low 32 bits
    uint32_t aspect;    // sample aspect x:y as x << 16 | y; below 0x10000 or y == 0: square samples
    int32_t sampleRate;
    int32_t channels;
    int64_t extraValue;
    int32_t bitRate; // bits per second
    double duration; // seconds
    // What a lossless join compares besides (JoinDifference.h); 0 or ""
    // where unknown. extraText holds the codec's profile.
    int32_t level;        // the codec's level as FFmpeg numbers it (H.264 4.1: 41)
    int32_t bitDepth;     // bits of a picture's sample
    int32_t fieldOrder;   // StreamFieldOrder (JoinDifference.h)
    char pixelFormat[32]; // FFmpeg's name of the pictures' format ("yuv420p")
    char soundLayout[64]; // FFmpeg's name of the sound's channel layout ("stereo", "5.1(side)")
};

struct MovieMetaData
{
    char* name;
    char* value;
};

struct MovieInfo
{
    char* name;
    int32_t id;
    uint32_t streamCount;
    StreamInfo* streams;
    uint32_t metaDataCount;
    MovieMetaData* metaData;
    char* format;
};

inline uint32_t FrameRateNum(uint64_t packed)
{
    return static_cast<uint32_t>(packed >> 32);
}
inline uint32_t FrameRateDen(uint64_t packed)
{
    return static_cast<uint32_t>(packed & 0xFFFFFFFFu);
}
inline uint64_t PackFrameRate(uint32_t num, uint32_t den)
{
    return (static_cast<uint64_t>(num) << 32) | den;
}

// What a player reads of a stream besides its coding, which a copy keeps:
// its language (ISO 639-2, empty for none), its title (empty for none,
// cut at the array's end), whether it plays by default or is forced
// (subtitles shown whatever the viewer chose), the tag its sample entry
// names its codec by (hvc1 or hev1, avc1 or avc3; 0 when the container
// names none), for pictures, the turn players give them (degrees
// clockwise, 0 to 359), the time base the source counts the stream's
// times in (0/0 unknown), and for pictures the timecode of the movie's
// first one ("hh:mm:ss:ff", empty for none). In-process only.
struct StreamFacts
{
    char language[8];
    bool isDefault;
    bool forced;
    char title[256];
    uint32_t codecTag;
    int32_t turn;
    int32_t timeBaseNum;
    int32_t timeBaseDen;
    char timecode[32];
};

// A chapter of a movie in milliseconds, its title ("" none) owned by the
// source that hands it out. In-process only.
struct MovieChapter
{
    int64_t startMs;
    int64_t endMs;
    const char* title;
};

// A file attached to a movie beside its streams (a font its subtitles
// use): its name, its mime type ("" when unstated) and its bytes, owned by
// the source that hands it out. In-process only.
struct AttachedFile
{
    const char* name;
    const char* mimeType;
    const uint8_t* data;
    int32_t size;
};

// A data track of a movie beside its pictures, sound and subtitles (a
// camera's telemetry "gpmd"), as a multi-stream source hands out its
// packets: the stream index its frames carry, the codec FFmpeg names it
// by ("bin_data"), its four-character tag (0 none), its kind as its
// container names it, its language (ISO 639-2, empty for none), the time
// base its times are counted in (0/0 unknown) and its description bytes
// (null none), owned by the source. In-process only.
struct DataTrack
{
    int32_t streamIndex;
    const char* codec;
    uint32_t codecTag;
    char kind[8];
    char language[8];
    int32_t timeBaseNum;
    int32_t timeBaseDen;
    const uint8_t* header;
    int32_t headerSize;
};

// What a packet source and a multi-stream source tell a remux writer about an
// audio stream; passed through by the worker untouched. In-process only.
struct AudioFormatInfo
{
    int32_t codecId; // the decoder library's codec number
    int32_t sampleRate;
    int32_t channels;
    int32_t sampleFormat; // the decoder library's sample format number
    int32_t bitsPerSample;
    int32_t blockAlign;
    int32_t bitRate;
    int32_t frameSize; // samples per coded frame, 0 when variable
    uint64_t channelLayout;
};

// What a writer put into one stream of a file it finished: its packets and
// where the first starts and the last ends, in ms on the file's clock.
// In-process only.
struct WrittenStreamInfo
{
    uint64_t packets;
    int64_t firstMs;
    int64_t endMs;
};

// Filled by IAVSource2::ReadFrame: one frame of one of the chosen streams.
struct FrameInfo
{
    void* frame;         // ICompressedFrame* when compressed, else a raw video or audio frame
    int32_t streamIndex; // index into the stream items the source was made with
    int32_t carried1;    // handed back unchanged
    bool compressed;
    int32_t carried2; // handed back unchanged
    int32_t type;     // StreamType
};

} // namespace Moorland
