#pragma once

// Why a timeline's clips can't be joined into one output without
// converting: the clip, the parameter that differs and both values, kept as
// figures so that each window puts them into its own words in the language
// of the moment it shows them.

#include "JoinDifference.h"

#include <QString>

#include <cstdint>

namespace QuentaBased {
struct Failure;
}

struct LosslessJoinRefusal
{
    using Kind = Moorland::JoinRefusalKind;
    static constexpr Kind None = Kind::None;
    static constexpr Kind FirstClipHasNoPictures = Kind::FirstClipHasNoPictures;
    static constexpr Kind ClipHasNoPictures = Kind::ClipHasNoPictures;
    static constexpr Kind ParameterDiffers = Kind::ParameterDiffers;

    Kind kind = None;
    Moorland::JoinFact parameter = Moorland::JoinFact::None; // what differs (ParameterDiffers)
    QString clip;      // the clip refused (the first clip for FirstClipHasNoPictures)
    QString firstClip; // the clip it is joined to
    QString value;     // the clip's value of the parameter
    QString firstValue;

    bool IsRefused() const { return kind != None; }
};

// Why the clips can't be joined without converting, in the words of the
// task row's language of the moment; empty when they can.
QString LosslessJoinRefusalWords(const LosslessJoinRefusal& refusal);
// The refusal a failure holds (the timeline's or the worker's): a JoinRefused,
// or a NotMedia "NoPicture" of a join's clip (one with the figure
// "firstClip"); false for any other failure.
bool LosslessJoinRefusalOf(const QuentaBased::Failure& failure, LosslessJoinRefusal* refusal);
