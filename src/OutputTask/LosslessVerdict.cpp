/*
 * Carries the trim manager's notices into the lines a task's row shows. LosslessVerdictOf copies
 * the notices into a list, and LosslessVerdictWords walks that list and picks a sentence by kind,
 * with TrackWords and LanguageWords naming the tracks. The fields of a notice change meaning with
 * its kind: degrees is an angle for a turn but milliseconds for sound or pictures out of step, and
 * codec is a file name for an attached file.
 */
#include "LosslessVerdict.h"

#include "IAccurateTrimManager.h"
#include "ProjectData/codecwords.h"
#include "utility/shownlocale.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// Languages as files state them (ISO 639-2, both of its codes where they
// differ), named in the shown language.
const char* const kLanguageWords[][2] = {
    {"eng", QT_TRANSLATE_NOOP("VMOutputTaskItem", "English")},
    {"deu", QT_TRANSLATE_NOOP("VMOutputTaskItem", "German")},
    {"ger", QT_TRANSLATE_NOOP("VMOutputTaskItem", "German")},
    {"fra", QT_TRANSLATE_NOOP("VMOutputTaskItem", "French")},
    {"fre", QT_TRANSLATE_NOOP("VMOutputTaskItem", "French")},
    {"spa", QT_TRANSLATE_NOOP("VMOutputTaskItem", "Spanish")},
    {"ita", QT_TRANSLATE_NOOP("VMOutputTaskItem", "Italian")},
    {"por", QT_TRANSLATE_NOOP("VMOutputTaskItem", "Portuguese")},
    {"nld", QT_TRANSLATE_NOOP("VMOutputTaskItem", "Dutch")},
    {"dut", QT_TRANSLATE_NOOP("VMOutputTaskItem", "Dutch")},
    {"pol", QT_TRANSLATE_NOOP("VMOutputTaskItem", "Polish")},
    {"swe", QT_TRANSLATE_NOOP("VMOutputTaskItem", "Swedish")},
    {"rus", QT_TRANSLATE_NOOP("VMOutputTaskItem", "Russian")},
    {"tur", QT_TRANSLATE_NOOP("VMOutputTaskItem", "Turkish")},
    {"ara", QT_TRANSLATE_NOOP("VMOutputTaskItem", "Arabic")},
    {"hin", QT_TRANSLATE_NOOP("VMOutputTaskItem", "Hindi")},
    {"jpn", QT_TRANSLATE_NOOP("VMOutputTaskItem", "Japanese")},
    {"kor", QT_TRANSLATE_NOOP("VMOutputTaskItem", "Korean")},
    {"zho", QT_TRANSLATE_NOOP("VMOutputTaskItem", "Chinese")},
    {"chi", QT_TRANSLATE_NOOP("VMOutputTaskItem", "Chinese")},
};

// Empty for "und" (the stated absence of a language); the code itself
// for a language without words here.
QString LanguageWords(const QString& code)
{
    // An empty result makes TrackWords drop the brackets. An empty code matches nothing in the
    // table and comes back empty, to the same effect.
    if (code == QLatin1String("und"))
        return QString();
    // The match is exact and minds case: "deu" and "ger" both give German, while "fin" has no
    // entry and is returned as it stands.
    for (const auto& name : kLanguageWords)
        if (code == QLatin1String(name[0]))
            return QCoreApplication::translate("VMOutputTaskItem", name[1]);
    return code;
}

QString Words(const std::string& text)
{
    // Reads the bytes as UTF-8, which keeps clip names outside ASCII intact.
    return QString::fromStdString(text);
}

// A track is its codec, and its language where the source states one; a
// timecode track is named by what it holds, other data tracks by their kind.
QString TrackWords(const Moorland::LosslessNotice& notice, bool data = false)
{
    // Only the two data track kinds pass data as true; for the others "tmcd" goes through
    // CommonName like any codec.
    const QString codec = data && notice.codec == "tmcd" ? QCoreApplication::translate("VMOutputTaskItem", "timecode")
                                                         : CodecWords::CommonName(Words(notice.codec));
    const QString language = LanguageWords(Words(notice.language));
    // A codec shown as AAC with the language "fra" gives "AAC (French)" in English. Both values go
    // in with one arg call, so a percent sign in the first is not taken for a placeholder of the
    // second.
    return language.isEmpty() ? codec : QStringLiteral("%1 (%2)").arg(codec, language);
}

} // namespace

// LosslessCheck::Run releases the trim manager soon after this call, so the notices are copied
// into the list instead of being pointed to. A null manager or a null array gives an empty
// verdict, whatever the count says.
LosslessVerdict LosslessVerdictOf(Moorland::IAccurateTrimManager* trim)
{
    LosslessVerdict verdict;
    uint32_t count = 0;
    const Moorland::LosslessNotice* notices = trim ? trim->GetNotices(&count) : nullptr;
    for (uint32_t i = 0; notices && i < count; ++i)
        verdict << notices[i];
    return verdict;
}

QString LosslessVerdictWords(const LosslessVerdict& verdict)
{
    // The task row's words.
    auto row = [](const char* text) { return QCoreApplication::translate("VMOutputTaskItem", text); };
    // Lines keep the order of the notices, and equal notices are not merged. The switch has no
    // default: a kind without a case adds no line, and a compiler can warn about it.
    QStringList lines;
    for (const Moorland::LosslessNotice& note : verdict) {
        const QString container = Words(note.container);
        const QString clip = Words(note.clip);
        switch (note.kind) {
        case Moorland::LosslessNoticeKind::SoundLeftOut:
            lines << row("%1 can't hold the %2 sound: it is left out").arg(container, TrackWords(note));
            break;
        // A later clip of a join names its own tracks.
        case Moorland::LosslessNoticeKind::SubtitlesLeftOut:
            // An empty clip name selects the sentence without a clip. Both sentences are written
            // out whole, because a translation is looked up by its full source text; changing a
            // word here loses the translation until the catalogue follows.
            lines << (clip.isEmpty()
                          ? row("%1 can't hold the %2 subtitles: they are left out").arg(container, TrackWords(note))
                          : row("%1 can't hold the %2 subtitles of the clip %3: they are left out")
                                .arg(container, TrackWords(note), clip));
            break;
        case Moorland::LosslessNoticeKind::OtherSoundLeftOut:
            lines
                << (clip.isEmpty()
                        ? row("%1 can't hold the other sound track %2: it is left out").arg(container, TrackWords(note))
                        : row("%1 can't hold the sound track %2 of the clip %3: it is left out")
                              .arg(container, TrackWords(note), clip));
            break;
        case Moorland::LosslessNoticeKind::ChaptersLeftOut:
            lines << row("%1 can't hold the chapters: they are left out").arg(container);
            break;
        case Moorland::LosslessNoticeKind::TurnLeftOut:
            // Here degrees is a true angle and is shown undivided.
            lines << row("%1 can't hold the turn of the clip %2 (%3 degrees): it plays unturned")
                         .arg(container, clip)
                         .arg(note.degrees);
            break;
        case Moorland::LosslessNoticeKind::JoinedTrackLeftOut:
            // No container is named, since the track is dropped for want of a counterpart in the
            // first clip, not because of the format.
            lines << row("The clip %1 has the track %2, which the first clip has no track for: it is left out")
                         .arg(clip, TrackWords(note));
            break;
        case Moorland::LosslessNoticeKind::AttachedFileLeftOut:
            // For this kind codec holds the attached file's name, so it is shown raw; TrackWords
            // would treat it as a codec.
            lines << row("%1 can't hold the file %2 attached to the clip %3: it is left out")
                         .arg(container, Words(note.codec), clip);
            break;
        case Moorland::LosslessNoticeKind::DataTrackLeftOut:
            // Same choice by clip name as for subtitles, with the data flag set so that a "tmcd"
            // track reads as timecode.
            if (clip.isEmpty())
                lines << row("%1 can't hold the data track %2: it is left out").arg(container, TrackWords(note, true));
            else
                lines << row("%1 can't hold the data track %2 of the clip %3: it is left out")
                             .arg(container, TrackWords(note, true), clip);
            break;
        case Moorland::LosslessNoticeKind::SoundLateNotHeld:
            // For this kind degrees holds milliseconds. Dividing by 1000.0 keeps the fraction:
            // 1250 gives 1.25 seconds, where a whole-number division would give 1.
            lines << row("%1 can't state that the sound of the clip %2 starts %3 s after its pictures: it plays "
                         "that much early")
                         .arg(container, clip, ShownDecimal(note.degrees / 1000.0, 2));
            break;
        case Moorland::LosslessNoticeKind::PicturesLateNotHeld:
            // The kind tells which of the two starts late; the figure tells only by how much,
            // again in milliseconds.
            lines << row("%1 can't state that the pictures of the clip %2 start %3 s after its sound: they show "
                         "that much early")
                         .arg(container, clip, ShownDecimal(note.degrees / 1000.0, 2));
            break;
        case Moorland::LosslessNoticeKind::SoundPastPicturesLeftOut:
            // The figure is the length of the sound's overrun in milliseconds: 480 is 0.48 seconds
            // of sound lost at the join.
            lines << row("The sound of the clip %1 runs %2 s past its pictures: the join goes on with the next clip "
                         "where its pictures end, and that sound is left out")
                         .arg(clip, ShownDecimal(note.degrees / 1000.0, 2));
            break;
        case Moorland::LosslessNoticeKind::TurnKeptAsTag:
            lines << row("%1 keeps the clip's turn only as a \"rotate\" tag, which other players don't read")
                         .arg(container);
            break;
        case Moorland::LosslessNoticeKind::RemuxPicturesLeftOut:
            // The remux sentences name neither container nor clip: they put the loss down to the
            // remux itself, not to what the format can hold.
            lines << row("The remux leaves out the picture track %1").arg(TrackWords(note));
            break;
        case Moorland::LosslessNoticeKind::RemuxSoundLeftOut:
            lines << row("The remux leaves out the sound track %1").arg(TrackWords(note));
            break;
        case Moorland::LosslessNoticeKind::RemuxSubtitlesLeftOut:
            lines << row("The remux leaves out the %1 subtitles").arg(TrackWords(note));
            break;
        case Moorland::LosslessNoticeKind::RemuxDataTrackLeftOut:
            lines << row("The remux leaves out the data track %1").arg(TrackWords(note, true));
            break;
        case Moorland::LosslessNoticeKind::RemuxChaptersLeftOut:
            lines << row("The remux leaves out the chapters");
            break;
        case Moorland::LosslessNoticeKind::CutsAtNextKeyPicture:
            // A fallback and not a loss: it tells where the clips start, and uses no field of the
            // notice but its kind.
            lines << row("No encoder here for the pictures at a cut: the clips start at their next key picture");
            break;
        }
    }
    // Line breaks go only between lines, so a single notice gives one line with no break after it.
    return lines.join('\n');
}
