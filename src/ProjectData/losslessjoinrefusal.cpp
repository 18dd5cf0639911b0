#include "losslessjoinrefusal.h"

#include "Failure.h"
#include "JoinDifference.h"

#include <QCoreApplication>

QString LosslessJoinRefusalWords(const LosslessJoinRefusal& refusal)
{
    auto row = [](const char* text) { return QCoreApplication::translate("VMOutputTaskItem", text); };
    auto parameter = [&row](int32_t which) {
        switch (which) {
        case LosslessJoinRefusal::PictureCodec: return row("picture codec");
        case LosslessJoinRefusal::PictureSize: return row("picture size");
        case LosslessJoinRefusal::FrameRate: return row("frame rate");
        case LosslessJoinRefusal::SampleAspect: return row("sample aspect");
        case LosslessJoinRefusal::SoundCodec: return row("sound codec");
        case LosslessJoinRefusal::SoundSampleRate: return row("sound sample rate");
        case LosslessJoinRefusal::SoundChannelCount: return row("sound channel count");
        case LosslessJoinRefusal::PictureProfile: return row("picture profile");
        case LosslessJoinRefusal::PictureLevel: return row("picture level");
        case LosslessJoinRefusal::PixelFormat: return row("pixel format");
        case LosslessJoinRefusal::BitDepth: return row("bit depth");
        case LosslessJoinRefusal::FieldOrder: return row("field order");
        case LosslessJoinRefusal::SoundLayout: return row("sound channel layout");
        default: return row("parameter %1").arg(which);
        }
    };
    // A field order is named in words, the other values as they are.
    auto value = [&row, &refusal](const QString& text) {
        if (refusal.parameter != LosslessJoinRefusal::FieldOrder)
            return text;
        bool number = false;
        const int32_t order = text.toInt(&number);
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
        return row("The clip %1 can't be joined to the first clip %2 without converting: its %3 is %4, where "
                   "the first clip's is %5. Choose a profile that converts.")
            .arg(refusal.clip, refusal.firstClip, parameter(refusal.parameter), value(refusal.value),
                 value(refusal.firstValue));
    default: return QString();
    }
}

bool LosslessJoinRefusalOf(const QuentaBased::Failure& failure, LosslessJoinRefusal* refusal)
{
    if (failure.kind != FailureKind::JoinRefused)
        return false;
    LosslessJoinRefusal read;
    read.kind = QString::fromStdString(failure.Figure("refusal")).toInt();
    if (read.kind == LosslessJoinRefusal::None)
        read.kind = LosslessJoinRefusal::ParameterDiffers;
    read.parameter = QString::fromStdString(failure.Figure("parameter")).toInt();
    read.clip = QString::fromStdString(failure.Figure("clip"));
    read.firstClip = QString::fromStdString(failure.Figure("firstClip"));
    read.value = QString::fromStdString(failure.Figure("value"));
    read.firstValue = QString::fromStdString(failure.Figure("firstValue"));
    if (refusal)
        *refusal = read;
    return true;
}
