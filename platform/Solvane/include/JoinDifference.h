#pragma once

// The one rule for joining clips into one output by copying their packets:
// what a later clip's streams must share with the first clip's, over the
// facts the media manager describes a stream with (MoorlandMediaInfo.h).
// The timeline, the output page and the lossless copy all ask it.
//
// The copy writes every clip's packets with continuous times into streams
// described once, by the first clip: pictures of another codec, size, pixel
// format, bit depth, field order or sample aspect, or sound of another
// codec, sample rate or channel layout, would be read by the first clip's
// description and play wrong. The profile and level may differ: the copy
// carries every clip's parameter sets, which decoders read as the pictures
// come. The frame rate may differ: each picture keeps its own time. A fact
// one of the clips does not state is not compared.

#include "MoorlandMediaInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace Moorland {

// The facts a join compares, as numbers the windows word; stored in job
// records and settings, so never renumbered.
enum class JoinFact : int32_t {
    None = 0,
    PictureCodec = 1,
    PictureSize = 2,
    FrameRate = 3, // no longer refused; kept for its number
    SampleAspect = 4,
    SoundCodec = 5,
    SoundSampleRate = 6,
    SoundChannelCount = 7,
    PictureProfile = 8, // joined as it is
    PictureLevel = 9,   // joined as it is
    PixelFormat = 10,
    BitDepth = 11,
    FieldOrder = 12,
    SoundLayout = 13,
};

// Values of StreamInfo::fieldOrder (FFmpeg's numbering).
enum StreamFieldOrder : int32_t {
    FieldOrderUnknown = 0,
    FieldOrderProgressive = 1,
    FieldOrderTopFirst = 2,    // coded and shown top field first
    FieldOrderBottomFirst = 3, // coded and shown bottom field first
    FieldOrderTopCodedBottomFirst = 4,
    FieldOrderBottomCodedTopFirst = 5,
};

// What keeps a clip from being joined: the fact and both values, as the
// windows show them ("1280x720", "yuv422p"; a field order by its
// JoinRule::ShownFieldOrder number, which they word); fact None
// when nothing does.
struct JoinDifferenceResult
{
    JoinFact fact = JoinFact::None;
    std::string value;      // the clip's
    std::string firstValue; // the first clip's

    bool Differs() const { return fact != JoinFact::None; }
};

namespace JoinRule {

inline std::string Text(const char* text)
{
    return text ? std::string(text) : std::string();
}

inline std::string AspectText(uint32_t aspect)
{
    return std::to_string(aspect >> 16) + ":" + std::to_string(aspect & 0xffff);
}

// Samples are square below 1:1 packed or with no height.
inline uint32_t SquareOr(uint32_t aspect)
{
    return aspect < 0x10000 || (aspect & 0xffff) == 0 ? 0x10001u : aspect;
}

// The field order as a picture is shown, whatever order its fields are
// coded in; what a join compares and the windows word. Stored in job
// records by number, so never renumbered.
enum class ShownFieldOrder : int32_t {
    Unknown = 0,
    Progressive = 1,
    TopFirst = 2,
    BottomFirst = 3,
};

inline ShownFieldOrder FieldOrderShown(int32_t order)
{
    switch (order) {
    case FieldOrderProgressive: return ShownFieldOrder::Progressive;
    case FieldOrderTopFirst:
    case FieldOrderBottomCodedTopFirst: return ShownFieldOrder::TopFirst;
    case FieldOrderBottomFirst:
    case FieldOrderTopCodedBottomFirst: return ShownFieldOrder::BottomFirst;
    default: return ShownFieldOrder::Unknown;
    }
}

// The field order as a join's value holds it: the ShownFieldOrder's number;
// "" when unknown.
inline std::string FieldOrderText(int32_t order)
{
    const ShownFieldOrder shown = FieldOrderShown(order);
    return shown == ShownFieldOrder::Unknown ? std::string() : std::to_string(static_cast<int32_t>(shown));
}

} // namespace JoinRule

// Whether a clip has a picture stream for a join to copy: `video`, its
// chosen picture stream's description (null: it has none). The timeline
// refuses a clip without one, and the copy its source.
inline bool HasPictureStream(const StreamInfo* video)
{
    return video != nullptr;
}

// Whether the first clip's pictures state all the output's pictures are
// described by: their codec, size and frame rate.
inline bool PicturesDescribeOutput(const StreamInfo* video)
{
    return HasPictureStream(video) && video->codecName && video->width != 0 && video->height != 0 &&
           video->frameRate != 0;
}

// What keeps a clip from its place in a join; stored in job records and
// settings as numbers, so never renumbered.
enum class JoinRefusalKind : int32_t {
    None = 0,
    FirstClipHasNoPictures = 1, // the first clip has no picture stream a join can copy
    ClipHasNoPictures = 2,      // a later clip has no picture stream
    ParameterDiffers = 3,       // a later clip's fact differs from the first clip's
};

// What keeps the clip whose chosen streams are `video` and `audio` from being
// joined to the first clip, whose chosen streams are `firstVideo` and
// `firstAudio`. Sound is compared only where both clips have it.
inline JoinDifferenceResult JoinDifference(const StreamInfo& firstVideo, const StreamInfo* firstAudio,
                                           const StreamInfo& video, const StreamInfo* audio)
{
    using namespace JoinRule;
    JoinDifferenceResult result;
    auto differs = [&result](JoinFact fact, const std::string& value, const std::string& firstValue) {
        if (value == firstValue)
            return false;
        result.fact = fact;
        result.value = value;
        result.firstValue = firstValue;
        return true;
    };
    // Where both state it.
    auto stated = [&differs](JoinFact fact, const std::string& value, const std::string& firstValue) {
        return !value.empty() && !firstValue.empty() && differs(fact, value, firstValue);
    };
    const StreamInfo& a = firstVideo;
    const StreamInfo& b = video;
    if (differs(JoinFact::PictureCodec, b.codecName ? b.codecName : "none", a.codecName ? a.codecName : "none") ||
        differs(JoinFact::PictureSize, std::to_string(b.width) + "x" + std::to_string(b.height),
                std::to_string(a.width) + "x" + std::to_string(a.height)) ||
        (a.bitDepth > 0 && b.bitDepth > 0 &&
         differs(JoinFact::BitDepth, std::to_string(b.bitDepth), std::to_string(a.bitDepth))) ||
        stated(JoinFact::PixelFormat, Text(b.pixelFormat), Text(a.pixelFormat)) ||
        stated(JoinFact::FieldOrder, FieldOrderText(b.fieldOrder), FieldOrderText(a.fieldOrder)) ||
        (SquareOr(a.aspect) != SquareOr(b.aspect) &&
         differs(JoinFact::SampleAspect, AspectText(SquareOr(b.aspect)), AspectText(SquareOr(a.aspect)))))
        return result;
    if (!firstAudio || !audio)
        return result;
    const StreamInfo& x = *firstAudio;
    const StreamInfo& y = *audio;
    if (differs(JoinFact::SoundCodec, y.codecName ? y.codecName : "none", x.codecName ? x.codecName : "none") ||
        differs(JoinFact::SoundSampleRate, std::to_string(y.sampleRate) + " Hz",
                std::to_string(x.sampleRate) + " Hz") ||
        differs(JoinFact::SoundChannelCount, std::to_string(y.channels), std::to_string(x.channels)) ||
        stated(JoinFact::SoundLayout, Text(y.soundLayout), Text(x.soundLayout)))
        return result;
    return JoinDifferenceResult();
}

struct JoinJudgement
{
    JoinRefusalKind kind = JoinRefusalKind::None;
    JoinDifferenceResult difference; // where kind is ParameterDiffers

    bool Refused() const { return kind != JoinRefusalKind::None; }
};

// The one rule each clip of a join is judged by, in the timeline as in the
// lossless copy: the clip-th clip (0: the first), whose chosen streams are
// `video` and `audio` (null: none), joined to the first clip, whose chosen
// streams are `firstVideo` and `firstAudio`. The first clip's pictures
// must describe the output's; a later clip must have pictures and the
// facts JoinDifference compares.
inline JoinJudgement JudgeJoinedClip(size_t clip, const StreamInfo* firstVideo, const StreamInfo* firstAudio,
                                     const StreamInfo* video, const StreamInfo* audio)
{
    JoinJudgement judged;
    if (!PicturesDescribeOutput(firstVideo))
        judged.kind = JoinRefusalKind::FirstClipHasNoPictures;
    else if (clip == 0)
        return judged;
    else if (!HasPictureStream(video))
        judged.kind = JoinRefusalKind::ClipHasNoPictures;
    else if ((judged.difference = JoinDifference(*firstVideo, firstAudio, *video, audio)).Differs())
        judged.kind = JoinRefusalKind::ParameterDiffers;
    return judged;
}

// The facts of a clip's chosen streams that the rule above compares, as one
// text: a clip whose text is the same joins as the clip did; one whose text
// differs may not.
inline std::string JoinFactsText(const StreamInfo& video, const StreamInfo* audio)
{
    using namespace JoinRule;
    std::string text = Text(video.codecName) + "|" + std::to_string(video.width) + "x" + std::to_string(video.height) +
                       "|" + std::to_string(video.bitDepth) + "|" + Text(video.pixelFormat) + "|" +
                       FieldOrderText(video.fieldOrder) + "|" + AspectText(SquareOr(video.aspect));
    if (audio)
        text += "|" + Text(audio->codecName) + "|" + std::to_string(audio->sampleRate) + "|" +
                std::to_string(audio->channels) + "|" + Text(audio->soundLayout);
    return text;
}

} // namespace Moorland
