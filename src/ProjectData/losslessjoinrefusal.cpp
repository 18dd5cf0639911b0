/*
 * Reads a refused lossless join out of a failure's named figures, and words such a refusal for
 * display. The figures stay plain untranslated text until the wording step, which looks up the
 * sentence, the parameter's name and a field order's name anew at each call. Neither step keeps
 * any state, so a refusal read once can be worded again after a language change.
 */
#include "losslessjoinrefusal.h"

#include "Failure.h"
#include "JoinDifference.h"

#include <QCoreApplication>

QString LosslessJoinRefusalWords(const LosslessJoinRefusal& refusal)
{
    // The context is a fixed string because a free function has no class context of its own. A
    // text not found under it comes back untranslated.
    auto row = [](const char* text) { return QCoreApplication::translate("VMOutputTaskItem", text); };
    auto parameter = [&row](Moorland::JoinFact which) {
        using Moorland::JoinFact;
        switch (which) {
        case JoinFact::PictureCodec: return row("picture codec");
        case JoinFact::PictureSize: return row("picture size");
        case JoinFact::FrameRate: return row("frame rate");
        case JoinFact::SampleAspect: return row("sample aspect");
        case JoinFact::SoundCodec: return row("sound codec");
        case JoinFact::SoundSampleRate: return row("sound sample rate");
        case JoinFact::SoundChannelCount: return row("sound channel count");
        case JoinFact::PictureProfile: return row("picture profile");
        case JoinFact::PictureLevel: return row("picture level");
        case JoinFact::PixelFormat: return row("pixel format");
        case JoinFact::BitDepth: return row("bit depth");
        case JoinFact::FieldOrder: return row("field order");
        case JoinFact::SoundLayout: return row("sound channel layout");
        case JoinFact::None: break;
        }
        // Reached by None and by a number outside the enumeration, which LosslessJoinRefusalOf can
        // cast from a figure: 99, if no fact has it, reads "parameter 99".
        return row("parameter %1").arg(static_cast<int32_t>(which));
    };
    // A field order is named in words, the other values as they are.
    auto value = [&row, &refusal](const QString& text) {
        if (refusal.parameter != Moorland::JoinFact::FieldOrder)
            return text;
        bool number = false;
        const int32_t order = text.toInt(&number);
        // Text that is no number counts as Unknown, so it is shown as it came, and so is a number
        // without a case here.
        switch (number ? static_cast<Moorland::JoinRule::ShownFieldOrder>(order)
                       : Moorland::JoinRule::ShownFieldOrder::Unknown) {
        case Moorland::JoinRule::ShownFieldOrder::Progressive: return row("progressive");
        case Moorland::JoinRule::ShownFieldOrder::TopFirst: return row("top field first");
        case Moorland::JoinRule::ShownFieldOrder::BottomFirst: return row("bottom field first");
        case Moorland::JoinRule::ShownFieldOrder::Unknown: break;
        }
        return text;
    };
    switch (refusal.kind) {
    case LosslessJoinRefusal::FirstClipHasNoPictures:
        return row("The first clip %1 has no picture stream a lossless join can copy. Choose a profile that "
                   "converts.")
            .arg(refusal.clip);
    case LosslessJoinRefusal::ClipHasNoPictures:
        return row("The clip %1 can't be joined to the first clip %2 without converting: it has no picture "
                   "stream. Choose a profile that converts.")
            .arg(refusal.clip, refusal.firstClip);
    case LosslessJoinRefusal::ParameterDiffers:
        // One call fills all five places in a single pass: a clip named "50%2.mp4" keeps its "%2",
        // where chained calls would put the next text into it.
        return row("The clip %1 can't be joined to the first clip %2 without converting: its %3 is %4, where "
                   "the first clip's is %5. Choose a profile that converts.")
            .arg(refusal.clip, refusal.firstClip, parameter(refusal.parameter), value(refusal.value),
                 value(refusal.firstValue));
    default: return QString();
    }
}

bool LosslessJoinRefusalOf(const QuentaBased::Failure& failure, LosslessJoinRefusal* refusal)
{
    LosslessJoinRefusal read;
    // The two kinds of failure name the refused clip under different figures.
    read.clip = QString::fromStdString(failure.Figure(failure.kind == FailureKind::NotMedia ? "file" : "clip"));
    read.firstClip = QString::fromStdString(failure.Figure("firstClip"));
    if (failure.kind == FailureKind::NotMedia) {
        // A join's clip without pictures: the first clip itself, or a later one.
        if (failure.Figure("why") != "NoPicture" || !failure.Has("firstClip"))
            return false;
        // Only the paths tell the two cases apart, compared as text.
        read.kind = read.clip == read.firstClip ? LosslessJoinRefusal::FirstClipHasNoPictures
                                                : LosslessJoinRefusal::ClipHasNoPictures;
    } else if (failure.kind == FailureKind::JoinRefused) {
        read.kind = LosslessJoinRefusal::ParameterDiffers;
        read.parameter = static_cast<Moorland::JoinFact>(QString::fromStdString(failure.Figure("parameter")).toInt());
        read.value = QString::fromStdString(failure.Figure("value"));
        read.firstValue = QString::fromStdString(failure.Figure("firstValue"));
    } else {
        return false;
    }
    // A null target just asks whether the failure is a refusal. The caller's object is written
    // only on success, so after false it holds what it held before.
    if (refusal)
        *refusal = read;
    return true;
}
