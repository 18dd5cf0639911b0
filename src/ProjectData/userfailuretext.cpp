/*
 * Turns a structured failure, a kind with named text figures, into a sentence in the language the
 * program is shown in. Explain is the way in for raw messages: it tries to parse one as a failure
 * and hands the result to Words, which switches on the kind and either fills a sentence itself or
 * calls a helper for that kind. Helpers compare a failure's raw figures to choose a text, then
 * fill its placeholders with figures formatted for display. When the figures a sentence needs are
 * missing, Words mostly falls back to FiguresWords, which prints the kind and what figures there
 * are. WorkerWords calls back into Explain, because a worker's error can itself be an encoded
 * failure.
 */
#include "userfailuretext.h"

#include "Failure.h"
#include "codecwords.h"
#include "losslessjoinrefusal.h"

#include "utility/shownlocale.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>

namespace UserFailureText {

namespace {

// The context string is part of the lookup key, as is the exact English text, so changing either
// one loses the existing translation and the English text is returned. Qt reads the text as UTF-8,
// which matters for the curly quotes, the degree sign and the multiplication sign used further
// down. Placeholders are numbered, so a translation may put them in another order.
QString Tr(const char* text)
{
    return QCoreApplication::translate("UserFailureText", text);
}

// For text that is shown. Where a figure decides which sentence is chosen, the code compares the
// raw failure.Figure() value instead, since this function may rewrite a number for the language
// and the comparison would then depend on it.
QString Figure(const QuentaBased::Failure& failure, const char* name)
{
    const QString text = QString::fromStdString(failure.Figure(name));
    // Static, so the pattern is compiled once. It asks for digits on both sides of a single point:
    // "3.20" and "-0.5" match, while "42", "1.2.3" and a path such as "clip.mp4" do not.
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+\\.[0-9]+$"));
    // Whole numbers, names and paths leave here unchanged, so byte counts, clip numbers and error
    // codes can be read through this function and still be parsed as integers.
    if (!decimal.match(text).hasMatch())
        return text;
    // Keeps the number of decimals the failure was written with, trailing zeros included. For
    // "3.20" the size is 4 and the point is at index 1, so places is 4 - 1 - 1 = 2 and the result
    // still has two decimals.
    const int places = text.size() - text.indexOf('.') - 1;
    // Written as the shown language writes numbers (3,20 in Deutsch).
    return ShownDecimal(text.toDouble(), places);
}

// What an operating-system error means for the file, not its number.
QString SystemWords(int code, const QString& path, const QString& systemText)
{
    // The noun phrase is built first so that one sentence serves both cases: with a path it
    // becomes "the file /a/b no longer exists", without one "the file no longer exists".
    const QString file = path.isEmpty() ? Tr("the file") : Tr("the file %1").arg(path);
    switch (code) {
    case ENOENT: return Tr("%1 no longer exists").arg(file);
    case EACCES:
    case EPERM: return Tr("%1 may not be read or written (permission denied)").arg(file);
    case EISDIR: return Tr("%1 is a folder, not a file").arg(file);
    // A full disk and a used-up quota get the same words, and the file is left out because it is
    // not what has to change.
    case ENOSPC:
    case EDQUOT: return Tr("the disk is full");
    case EROFS:
        // Uses the bare path, not the phrase built above, because this sentence is about the disk.
        // Without a path it needs a wording of its own, as there would be nothing to put before
        // "lies on".
        return path.isEmpty() ? Tr("the disk can only be read")
                              : Tr("%1 lies on a disk that can only be read").arg(path);
    case EIO: return Tr("the disk could not be read or written (%1)").arg(file);
    // Both values go into a single arg() call, which replaces the placeholders in one pass. With
    // two chained calls, a path that itself contains "%2" would have the system's text put into
    // it. The other sentences with several values rely on the same property.
    default: return Tr("%1 could not be used: the system reports \"%2\"").arg(file, systemText);
    }
}

QString SystemWords(const QuentaBased::Failure& failure)
{
    // The error number is compared with the errno constants of the platform this is built for.
    // Text that is not a number becomes 0 through toInt(), which matches none of the cases and so
    // ends in the sentence that quotes the system's own text.
    return SystemWords(Figure(failure, "errno").toInt(), Figure(failure, "file"), Figure(failure, "system"));
}

QString CutWords(const QuentaBased::Failure& failure)
{
    const QString file = Figure(failure, "file");
    const QString reached = Figure(failure, "reached");
    const QString stated = Figure(failure, "stated");
    QString words;
    // The "whileRead" flag wins over "estimated" if both are "1". The three texts take the same
    // three values in the same order, which lets one arg() call after the branches fill whichever
    // was chosen; a new variant has to keep that numbering.
    if (failure.Figure("whileRead") == "1")
        words = Tr("the source %1 ended at %2 s of its %3 s: it is damaged or cut short");
    else if (failure.Figure("estimated") == "1")
        words = Tr("the file %1 is damaged: its data ends at about %2 s of the %3 s its header states (it is cut "
                   "short)");
    else
        words = Tr("the file %1 is damaged: its data ends at %2 s of the %3 s its header states (it is cut short)");
    // Filled before the part about zeros is added, because that part numbers its own placeholders
    // from %1 again. Joining the two unfilled would put the file name where the byte position
    // belongs.
    words = words.arg(file, reached, stated);
    if (failure.Has("zerosFrom"))
        words += Tr("; from byte %1 of its %2 on it holds only zeros")
                     .arg(Figure(failure, "zerosFrom"), Figure(failure, "size"));
    return words;
}

// Times damaged in the file's structure, not in one packet: a jump where
// recordings were joined, an edit list past the media, an index out of order.
QString StructureTimeWords(const QuentaBased::Failure& failure)
{
    // The tests run in order and the first figure found decides, so a failure with both "jumpsTo"
    // and "index" is worded as a jump. The last return is reached without a test of its own: it
    // assumes an "index" figure whose value is none of the three named above it. Words makes sure
    // that one of the four figures is there before calling.
    if (failure.Has("jumpsTo"))
        return Tr("the file %1 is damaged: its times jump from %2 s to %3 s, as where recordings were joined (its "
                  "times are damaged)")
            .arg(Figure(failure, "file"), Figure(failure, "jumpsFrom"), Figure(failure, "jumpsTo"));
    if (failure.Has("pictureTimes"))
        return Tr("the file %1 is damaged: its pictures are stamped in the order they are stored, not in the order "
                  "they are shown (its times are damaged)")
            .arg(Figure(failure, "file"));
    if (failure.Has("edits"))
        return Tr("the file %1 is damaged: its edit list shows none of the %2 s its track holds (its times are "
                  "damaged)")
            .arg(Figure(failure, "file"), Figure(failure, "stated"));
    if (failure.Figure("index") == "Overlapping")
        return Tr("the file %1 is damaged: its index places pictures or sound over one another (its index is "
                  "damaged)")
            .arg(Figure(failure, "file"));
    if (failure.Figure("index") == "NoShowingTimes")
        return Tr("the file %1 is damaged: its pictures are stored out of the order they are shown, and its index "
                  "doesn't say when each is shown (its times are damaged)")
            .arg(Figure(failure, "file"));
    if (failure.Figure("index") == "NoSizes")
        return Tr("the file %1 is damaged: its index gives its pictures or sound no bytes (its index is damaged)")
            .arg(Figure(failure, "file"));
    return Tr("the file %1 is damaged: its index lists the pictures out of their order (its times are damaged)")
        .arg(Figure(failure, "file"));
}

QString StrayTimeWords(const QuentaBased::Failure& failure)
{
    // Anything but "audio" counts as pictures, so a failure without a stream figure gets the
    // picture wording. CodecWords decides in the same way.
    const bool video = failure.Figure("stream") != "audio";
    QString words;
    // The comparison with neighbouring times is preferred to the one with the stated length. With
    // neither figure, the stamp is taken to lie before the start of the file.
    if (failure.Has("others"))
        words = video ? Tr("the file %1 is damaged: a picture near its end is stamped %2 s, far from the %3 s of the "
                           "others (its times are damaged)")
                      : Tr("the file %1 is damaged: a frame of sound near its end is stamped %2 s, far from the %3 s "
                           "of the others (its times are damaged)");
    else if (failure.Has("stated"))
        words = video ? Tr("the file %1 is damaged: a picture is stamped %2 s, far past the %3 s its file states (its "
                           "times are damaged)")
                      : Tr("the file %1 is damaged: a frame of sound is stamped %2 s, far past the %3 s its file "
                           "states (its times are damaged)");
    else
        words = video ? Tr("the file %1 is damaged: a picture is stamped %2 s, far before its start (its times are "
                           "damaged)")
                      : Tr("the file %1 is damaged: a frame of sound is stamped %2 s, far before its start (its "
                           "times are damaged)");
    // Picks the value for %3 in the same order of preference as the branches above. If the two
    // orders differed, the sentence could speak of the other stamps while showing the stated
    // length.
    const QString other = failure.Has("others") ? Figure(failure, "others") : Figure(failure, "stated");
    // The "before its start" texts have no %3, so they are filled with two values; the other texts
    // get three.
    return failure.Has("others") || failure.Has("stated")
               ? words.arg(Figure(failure, "file"), Figure(failure, "stamped"), other)
               : words.arg(Figure(failure, "file"), Figure(failure, "stamped"));
}

QString UnreadableWords(const QuentaBased::Failure& failure)
{
    const QString file = Figure(failure, "file");
    const std::string reading = failure.Figure("reading");
    QString words;
    // The two named outcomes are tested before "reached", so a reading that was stopped is not
    // described as damage even if the failure also says how far it got.
    if (reading == "Stopped")
        words = Tr("the reading of the file %1 was stopped").arg(file);
    else if (reading == "NotToTheEnd")
        words = Tr("the file %1 could not be read to its end").arg(file);
    else if (failure.Has("reached"))
        words =
            Tr("the file %1 can't be read after %2 s: the rest of it is damaged").arg(file, Figure(failure, "reached"));
    else
        words = Tr("the file %1 can't be read from its start: it is damaged").arg(file);
    // The detail follows the finished sentence in brackets. It is formatted on its own, so its %1
    // can't be mixed up with those of the sentence before it.
    if (failure.Has("error"))
        words += Tr(" (%1)").arg(Figure(failure, "error"));
    return words;
}

// The codec a failure names, as people know it.
QString CodecFigure(const QuentaBased::Failure& failure)
{
    // Takes the raw codec figure, so the name reaches the lookup without number formatting. The
    // scope before :: is not the function CodecWords defined below: C++ ignores functions when it
    // looks up a name that stands before ::.
    return CodecWords::CommonName(QString::fromStdString(failure.Figure("codec")));
}

QString CodecWords(const QuentaBased::Failure& failure)
{
    const bool video = failure.Figure("stream") != "audio";
    const QString codec = CodecFigure(failure);
    // A role other than "decoder" is worded as a missing encoder. Those texts don't name the file,
    // because the way out they offer is another profile, not another source.
    if (failure.Figure("role") == "decoder")
        return (video ? Tr("no decoder here can read the %1 pictures of the file %2")
                      : Tr("no decoder here can read the %1 sound of the file %2"))
            .arg(codec, Figure(failure, "file"));
    return (video ? Tr("no encoder here can write %1 pictures: choose a profile with another codec")
                  : Tr("no encoder here can write %1 sound: choose a profile with another codec"))
        .arg(codec);
}

// A gap in the sound between two clips that the container can't state
// and no silence can fill: from which clip the sound would play early.
QString UnstatedGapWords(const QuentaBased::Failure& failure, const QString& choice)
{
    const QString container = Figure(failure, "container");
    const QString codec = CodecFigure(failure);
    if (choice.isEmpty())
        return Tr("%1 can't state the gap before the %2 sound of clip %3 (%4), and no silence in its codec can be "
                  "made here to fill it, so from there on the sound would play %5 s early: convert the clips instead")
            .arg(container, codec, Figure(failure, "clip"), Figure(failure, "file"), Figure(failure, "early"));
    return Tr("%1 can't state the gap before the %2 sound of clip %3 (%4), and no silence in its codec can be made "
              "here to fill it, so from there on the sound would play %5 s early: choose %6")
        .arg(container, codec, Figure(failure, "clip"), Figure(failure, "file"), Figure(failure, "early"), choice);
}

QString ContainerWords(const QuentaBased::Failure& failure)
{
    const QString container = Figure(failure, "container");
    const QString codec = CodecFigure(failure);
    // The container names arrive as one comma-separated figure. Empty parts are skipped, so an
    // empty figure gives an empty list and not a list with one empty name, which the isEmpty()
    // tests below depend on.
    const QStringList holding = Figure(failure, "containers").split(QLatin1Char(','), Qt::SkipEmptyParts);
    QString choice = holding.isEmpty() ? QString() : holding.back();
    // Builds a spoken list: "MP4,MOV,MKV" gives "MP4, MOV" for the first placeholder and "MKV" for
    // the second, so "MP4, MOV or MKV". A single name needs no "or" and stays as set on the line
    // before.
    if (holding.size() > 1)
        choice = Tr("%1 or %2")
                     .arg(QStringList(holding.mid(0, holding.size() - 1)).join(QStringLiteral(", ")), holding.back());
    // Has to come before the two returns below. An "early" figure means the trouble is a gap in
    // the sound, while those sentences speak of pictures, and the empty choice is handled in the
    // called function too.
    if (failure.Has("early"))
        return UnstatedGapWords(failure, choice);
    if (holding.isEmpty())
        return Tr("%1 can't hold the clip's %2 pictures: convert the clip instead").arg(container, codec);
    return Tr("%1 can't hold the clip's %2 pictures: choose %3").arg(container, codec, choice);
}

QString NotMediaWords(const QuentaBased::Failure& failure)
{
    // Except for "NoSound", these texts say "it" or "the file" and leave the name out, so they
    // need a place where the file is already clear. A reason that matches none of the tests is
    // reported as not being a media file, so a new reason needs a branch of its own to be told
    // apart.
    const std::string why = failure.Figure("why");
    if (why == "Folder")
        return Tr("it is a folder, not a media file");
    if (why == "Empty")
        return Tr("the file is empty");
    if (why == "NoStreams")
        return Tr("it holds no pictures and no sound");
    if (why == "NoPicture")
        return Tr("it holds no picture");
    if (why == "NoSound")
        return Tr("the file %1 holds no sound").arg(Figure(failure, "file"));
    if (why == "PictureUndecodable")
        return Tr("its picture cannot be decoded");
    if (why == "FirstPictureUnreadable")
        return Tr("no picture could be read from it");
    if (why == "NotRegularFile")
        return Tr("it is not a regular file (a pipe, a device or a socket), which cannot be read as a media file");
    return Tr("it is not a media file, or it is damaged");
}

QString UnknownCodecWords(const QuentaBased::Failure& failure)
{
    const QString file = failure.Has("file") ? Figure(failure, "file") : Tr("the source");
    // Holds its own leading space and brackets, because the sentences place %2 directly after
    // "know". With no codec named it is empty and the sentence closes up without a gap or an empty
    // pair of brackets.
    const QString codec = failure.Figure("codec").empty() ? QString() : Tr(" (%1)").arg(CodecFigure(failure));
    const std::string stream = failure.Figure("stream");
    if (stream == "audio")
        return Tr("the sound of %1 is in a codec this program does not know%2: it can't be copied, choose a profile "
                  "that converts")
            .arg(file, codec);
    if (stream == "subtitle")
        return Tr("the subtitles of %1 are in a codec this program does not know%2: they can't be copied, choose a "
                  "profile that converts")
            .arg(file, codec);
    return Tr("the pictures of %1 are in a codec this program does not know%2: they can't be copied, choose a "
              "profile that converts")
        .arg(file, codec);
}

// A track as a failure names it: its kind, and its codec where named.
QString TrackName(const QuentaBased::Failure& failure)
{
    const std::string stream = failure.Figure("stream");
    // Streams are told apart by exact lower-case names. Any other value, an empty one included, is
    // called data.
    QString name = stream == "video"      ? Tr("pictures")
                   : stream == "audio"    ? Tr("sound")
                   : stream == "subtitle" ? Tr("subtitles")
                                          : Tr("data");
    // Gives for instance "sound" alone, or "sound, " followed by the codec's common name. Callers
    // put the result inside brackets, which is why a comma separates the two and not more
    // brackets.
    if (!failure.Figure("codec").empty())
        name += QStringLiteral(", ") + CodecFigure(failure);
    return name;
}

// What a finished output lacks of its tracks, chapters and timecode; ""
// for a failure that names none of them.
QString OutputLacksWords(const QuentaBased::Failure& failure)
{
    const QString file = Figure(failure, "file");
    const std::string missing = failure.Figure("missing");
    if (missing == "Track")
        return Tr("the output %1 lacks its track %2 (%3): a track it was to keep is missing")
            .arg(file, Figure(failure, "track"), TrackName(failure));
    if (missing == "Language")
        return Tr("track %1 of the output %2 (%3) lacks its language %4")
            .arg(Figure(failure, "track"), file, TrackName(failure), Figure(failure, "language"));
    if (missing == "Title")
        return Tr("track %1 of the output %2 (%3) lacks its title “%4”")
            .arg(Figure(failure, "track"), file, TrackName(failure), Figure(failure, "title"));
    if (missing == "Chapter")
        return Tr("the output %1 lacks its chapter %2 “%3” at %4 s")
            .arg(file, Figure(failure, "chapter"), Figure(failure, "title"), Figure(failure, "at"));
    if (missing == "Timecode")
        return Tr("the output %1 lacks its source's timecode %2").arg(file, Figure(failure, "timecode"));
    // The empty result tells OutputShortWords to go on with its own tests. "Picture", "Sound" and
    // "PictureAndSound" end here on purpose of that contract, since they are worded by the caller
    // or by ClipShortWords.
    return QString();
}

// One clip of an output holds less of a stream than planned: its pictures,
// its chosen sound, another sound track of it, or its subtitle cues.
QString ClipShortWords(const QuentaBased::Failure& failure)
{
    const QString file = Figure(failure, "file");
    const QString clip = Figure(failure, "clip");
    const QString track = Figure(failure, "track");
    const std::string stream = failure.Figure("stream");
    // A "track" figure marks a sound track other than the clip's chosen one and selects the texts
    // that name it by number. Subtitle texts use the track number without this test, so a subtitle
    // failure has to carry it.
    const bool other = failure.Has("track");
    // Tested before the stream, because a clip with no sound at all has no held length to compare
    // with the planned one.
    if (failure.Figure("missing") == "Sound")
        return other ? Tr("sound track %1 of clip %2 of the output %3 holds no sound").arg(track, clip, file)
                     : Tr("clip %1 of the output %2 holds no sound").arg(clip, file);
    if (stream == "subtitle")
        return Tr("subtitle track %1 of clip %2 of the output %3 holds %4 of its %5 cues: it is cut short")
            .arg(track, clip, file, Figure(failure, "cues"), Figure(failure, "planned"));
    if (stream == "audio" && other)
        return Tr("sound track %1 of clip %2 of the output %3 lasts %4 s of the %5 s planned: it is cut short")
            .arg(track, clip, file, Figure(failure, "held"), Figure(failure, "planned"));
    if (stream == "audio")
        return Tr("the sound of clip %1 of the output %2 lasts %3 s of the %4 s planned: it is cut short")
            .arg(clip, file, Figure(failure, "held"), Figure(failure, "planned"));
    // Reached for every stream but "audio" and "subtitle". The units differ by stream: sound is
    // measured in seconds with "held", subtitles in "cues", and pictures are counted with
    // "pictures", each against "planned".
    return Tr("clip %1 of the output %2 holds %3 of its %4 pictures: it is cut short")
        .arg(clip, file, Figure(failure, "pictures"), Figure(failure, "planned"));
}

// A clip's subtitle cue, or another sound track of it, lies away from where
// its pictures put it.
QString ClipTrackOutOfStepWords(const QuentaBased::Failure& failure, const QString& offset, bool earlier)
{
    const QString file = Figure(failure, "file");
    const QString clip = Figure(failure, "clip");
    const QString track = Figure(failure, "track");
    if (failure.Figure("stream") != "subtitle")
        return (earlier ? Tr("sound track %1 of clip %2 of the output %3 lies %4 s earlier against its pictures than "
                             "in %5: sound and pictures are out of step")
                        : Tr("sound track %1 of clip %2 of the output %3 lies %4 s later against its pictures than "
                             "in %5: sound and pictures are out of step"))
            .arg(track, clip, file, offset, Figure(failure, "source"));
    // A subtitle offset can be the word "none" instead of a number. It is read again from the
    // failure because the passed text is prepared for display, and it must be caught before the
    // sentences that would print it as seconds.
    if (failure.Figure("offset") == "none")
        return Tr("subtitle track %1 of clip %2 of the output %3 holds none of its cues").arg(track, clip, file);
    // Here the numbering starts with the clip and the track comes third, unlike the sound
    // sentences above, so the order of the values differs as well.
    return (earlier ? Tr("a subtitle cue of clip %1 of the output %2 (track %3, planned %4 s into the clip) lies %5 s "
                         "earlier than planned: subtitles and pictures are out of step")
                    : Tr("a subtitle cue of clip %1 of the output %2 (track %3, planned %4 s into the clip) lies %5 s "
                         "later than planned: subtitles and pictures are out of step"))
        .arg(clip, file, track, Figure(failure, "at"), offset);
}

QString OutputShortWords(const QuentaBased::Failure& failure)
{
    const QString file = Figure(failure, "file");
    const std::string missing = failure.Figure("missing");
    const QString lacks = OutputLacksWords(failure);
    // Missing tracks, languages, titles, chapters and timecodes are settled first. A failure that
    // names one of these and also a clip is therefore worded by what is missing, not as a clip
    // that was cut short.
    if (!lacks.isEmpty())
        return lacks;
    if (failure.Has("clip"))
        return ClipShortWords(failure);
    if (missing == "PictureAndSound")
        return Tr("the output %1 holds no pictures and no sound").arg(file);
    if (missing == "Picture")
        return Tr("the output %1 holds no pictures").arg(file);
    if (missing == "Sound")
        return Tr("the output %1 holds no sound").arg(file);
    // What remains is an output that has the stream but too little of it: "held" seconds against
    // the seconds that "source" gave. A stream other than "audio" is worded as pictures.
    return (failure.Figure("stream") == "audio"
                ? Tr("the output %1 holds %2 s of sound of the %3 s %4 gave: it is cut short")
                : Tr("the output %1 holds %2 s of pictures of the %3 s %4 gave: it is cut short"))
        .arg(file, Figure(failure, "held"), Figure(failure, "gave"), Figure(failure, "source"));
}

QString OutputLongWords(const QuentaBased::Failure& failure)
{
    const QString file = Figure(failure, "file");
    const std::string extra = failure.Figure("extra");
    if (extra == "Track")
        return Tr("the output %1 holds a track it was not to keep: track %2 (%3)")
            .arg(file, Figure(failure, "track"), TrackName(failure));
    if (extra == "Chapter")
        return Tr("the output %1 holds a chapter it was not to keep: “%2” at %3 s")
            .arg(file, Figure(failure, "title"), Figure(failure, "at"));
    if (extra == "Timecode")
        return Tr("the output %1 holds a timecode track it was not to keep").arg(file);
    // Subtitles are tested before the general clip case because they are counted in cues.
    if (failure.Has("clip") && failure.Figure("stream") == "subtitle")
        return Tr("subtitle track %1 of clip %2 of the output %3 holds %4 cues where %5 were planned: it holds cues "
                  "it was not to keep")
            .arg(Figure(failure, "track"), Figure(failure, "clip"), file, Figure(failure, "cues"),
                 Figure(failure, "planned"));
    // Words any remaining clip by its number of pictures, so a failure that gets here needs
    // "pictures" and "planned".
    if (failure.Has("clip"))
        return Tr("clip %1 of the output %2 holds %3 pictures where %4 were planned: it runs too long")
            .arg(Figure(failure, "clip"), file, Figure(failure, "pictures"), Figure(failure, "planned"));
    return (failure.Figure("stream") == "audio"
                ? Tr("the output %1 holds %2 s of sound of the %3 s %4 gave: it runs too long")
                : Tr("the output %1 holds %2 s of pictures of the %3 s %4 gave: it runs too long"))
        .arg(file, Figure(failure, "held"), Figure(failure, "gave"), Figure(failure, "source"));
}

QString ClipsNotKeptWords(const QuentaBased::Failure& failure)
{
    // Each clip's figures follow its "clip" figure.
    QStringList lines;
    // Gathers the figures of one clip at a time, so that the lookups by name find this clip's file
    // and range. In the whole failure the same names occur once for each clip.
    QuentaBased::Failure clip;
    // Writes the line for the clip gathered so far and empties the store for the next one. The
    // test for an empty store makes the call at the first "clip" figure do nothing.
    auto say = [&] {
        if (clip.figures.empty())
            return;
        const QString place = Figure(clip, "clip"), file = Figure(clip, "file");
        const QString from = Figure(clip, "from"), to = Figure(clip, "to");
        if (clip.Figure("why") == "NoSeamEncoder")
            lines << Tr("clip %1 (%2, from %3 s to %4 s): its range holds no key picture, and no encoder here can "
                        "write its %5 pictures at an exact cut")
                         .arg(place, file, from, to, CodecFigure(clip));
        else
            lines << Tr("clip %1 (%2, from %3 s to %4 s): its range holds no key picture, where a copy cut at key "
                        "pictures starts")
                         .arg(place, file, from, to);
        // Without this the next clip's figures would be added behind the old ones, and the store
        // would then hold two of each name.
        clip.figures.clear();
    };
    // A "clip" figure closes the group before it and opens its own. For clip=1, file, from, to,
    // clip=2, file, from, to, the first "clip" finds nothing to write, the second writes clip 1.
    // The list has to begin with a "clip" figure: others in front of it would be written as a line
    // of their own.
    for (const QuentaBased::FailureFigure& f : failure.figures) {
        if (f.name == "clip")
            say();
        clip.figures.push_back(f);
    }
    // The last clip has no "clip" figure after it to close its group, so it is written here. With
    // a single clip this is the call that makes its line.
    say();
    // The heading, one line for each clip and the advice are separated by line breaks, so two
    // clips give four lines.
    return Tr("The timeline cannot be output losslessly: a copy would leave out these clips:") + QLatin1Char('\n') +
           lines.join(QLatin1Char('\n')) + QLatin1Char('\n') +
           Tr("Choose a profile that converts, or make each of these clips hold a key picture.");
}

QString TimelineWords(const QuentaBased::Failure& failure)
{
    const QString file = Figure(failure, "file");
    const std::string why = failure.Figure("why");
    if (why == "TooDeep")
        return Tr("the timeline %1 names timelines as its clips too many deep to be copied losslessly").arg(file);
    if (why == "ClipTrimmed")
        return Tr("the timeline %1 is a clip of another timeline with a trim of its own: a lossless copy takes it "
                  "only whole")
            .arg(file);
    if (why == "NoClips")
        return Tr("the timeline %1 holds no clip to write").arg(file);
    // From here on the refusal is about the task's own range. A range without a "length" figure
    // runs to the end and is worded that way, so no empty length is shown.
    if (failure.Has("length"))
        return Tr("a timeline is copied losslessly with its clips' own trims: the task's range of %1 s from %2 s "
                  "is not taken")
            .arg(Figure(failure, "length"), Figure(failure, "from"));
    return Tr("a timeline is copied losslessly with its clips' own trims: the task's range from %1 s to the end is "
              "not taken")
        .arg(Figure(failure, "from"));
}

// How a task's conversion worker ended without its outcome.
QString WorkerWords(const QuentaBased::Failure& failure)
{
    const std::string how = failure.Figure("how");
    if (how == "NotRun") {
        const QString words = Tr("the conversion worker could not be started");
        // Read without display formatting, because Explain has to be given the text as it was
        // stored in order to recognise an encoded failure in it. Text that is no failure comes
        // back from Explain unchanged and is quoted after the colon.
        const QString error = QString::fromStdString(failure.Figure("error"));
        return error.isEmpty() ? words : Tr("%1: %2").arg(words, Explain(error));
    }
    if (how == "Signal")
        return Tr("the conversion worker stopped unexpectedly: it was ended by signal %1")
            .arg(Figure(failure, "signal"));
    // A value of "how" that is not one of the three known names counts as a worker that had
    // started and then ended without finishing.
    const bool started = how != "NotStarted";
    if (!failure.Has("exitCode"))
        return started ? Tr("the conversion worker ended without finishing the job")
                       : Tr("the conversion worker could not start the job");
    return (started ? Tr("the conversion worker ended without finishing the job (exit code %1)")
                    : Tr("the conversion worker could not start the job (exit code %1)"))
        .arg(Figure(failure, "exitCode"));
}

// What the media library's error means for the work ("why", set where it
// failed), not its English text.
QString MediaErrorWords(const QuentaBased::Failure& failure)
{
    const std::string why = failure.Figure("why");
    if (why == "DamagedData")
        return Tr("its data is damaged or not what its format states");
    if (why == "DataEnded")
        return Tr("its data ended too early");
    if (why == "NotHandled")
        return Tr("this program can't handle the way it is made");
    if (why == "BadSettings")
        return Tr("its settings don't fit together");
    // The bare error number is a last resort, shown when "why" is none of the four reasons above.
    // With neither, the result is empty and MediaStepWords leaves the colon out.
    if (failure.Has("averror"))
        return Tr("error %1").arg(Figure(failure, "averror"));
    return QString();
}

// A step of the media work that failed, in words.
QString MediaStepWords(const QuentaBased::Failure& failure)
{
    MediaStep step{};
    QString what;
    // A step name that can't be turned into a MediaStep, for instance one written by another
    // build, is shown as it stands, so the message still says where the work failed.
    if (!QuentaBased::MediaStepOf(failure.Figure("step"), &step))
        what = Tr("a step of the work (%1) failed").arg(Figure(failure, "step"));
    else
        switch (step) {
        // The switch has no default, so a compiler that warns about unhandled enum values points
        // here when a step is added. Without a case for it, the sentence would begin with nothing.
        case MediaStep::OpenSource: what = Tr("the source could not be opened"); break;
        case MediaStep::ReadSource: what = Tr("the source could not be read"); break;
        case MediaStep::DecodePictures: what = Tr("the pictures could not be decoded"); break;
        case MediaStep::DecodeSound: what = Tr("the sound could not be decoded"); break;
        case MediaStep::EncodePictures: what = Tr("the pictures could not be encoded"); break;
        case MediaStep::EncodeSound: what = Tr("the sound could not be encoded"); break;
        case MediaStep::ConvertPictures: what = Tr("the pictures could not be converted"); break;
        case MediaStep::ConvertSound: what = Tr("the sound could not be converted"); break;
        case MediaStep::OpenOutput: what = Tr("the output could not be begun"); break;
        case MediaStep::WriteOutput: what = Tr("the output could not be written"); break;
        case MediaStep::FinishOutput: what = Tr("the output could not be finished"); break;
        case MediaStep::EditPackets: what = Tr("the compressed data could not be rewritten for the copy"); break;
        case MediaStep::AuthorDisc: what = Tr("the disc could not be authored"); break;
        case MediaStep::WriteTimecode: what = Tr("the timecode could not be written into the output"); break;
        }
    // The sentence grows in two optional steps, first the file in brackets, then the reason after
    // a colon: "the source could not be read (a.mov): its data ended too early". Each step wraps
    // the text so far as %1 of a small pattern, so translations can change the punctuation too.
    if (failure.Has("file"))
        what = Tr("%1 (%2)").arg(what, Figure(failure, "file"));
    const QString why = MediaErrorWords(failure);
    return why.isEmpty() ? what : Tr("%1: %2").arg(what, why);
}

QString EditDescriptionWords(const QuentaBased::Failure& failure)
{
    const QString file = Figure(failure, "file");
    const std::string why = failure.Figure("why");
    if (why == "Newer")
        return Tr("the edit description %1 was written by a newer version of this program (version %2): add the task "
                  "again")
            .arg(file, Figure(failure, "version"));
    if (why == "NoClips")
        return Tr("the edit description %1 holds no clip").arg(file);
    // Damage is the answer for any reason other than the two above, so a new reason that isn't
    // damage needs its own branch before this line.
    return Tr("the edit description %1 is damaged: add the task again").arg(file);
}

QString DiscProjectWords(const QuentaBased::Failure& failure)
{
    // The line number is used by the three texts about a single line. The texts about the number
    // of titles and about missing entries concern the whole project and leave it out.
    const QString file = Figure(failure, "file"), line = Figure(failure, "line");
    const std::string why = failure.Figure("why");
    if (why == "BadLine")
        return Tr("the disc project %1 is damaged: line %2 is not a setting").arg(file, line);
    if (why == "UnknownKey")
        return Tr("the disc project %1 has a setting this program does not know, \"%2\" (line %3)")
            .arg(file, Figure(failure, "key"), line);
    if (why == "BadChapter")
        return Tr("the disc project %1 has a chapter mark that is no time within a title (line %2)").arg(file, line);
    if (why == "TooManyTitles")
        return Tr("the disc project %1 has %2 titles, and a disc holds at most %3")
            .arg(file, Figure(failure, "titles"), Figure(failure, "most"));
    // Also reached by a reason that matches none of the tests above, so a new one would be
    // described as a missing folder or title until it gets a branch.
    return Tr("the disc project %1 names no output folder or no title").arg(file);
}

QString DiscFolderWords(const QuentaBased::Failure& failure)
{
    const QString folder = Figure(failure, "folder");
    const std::string why = failure.Figure("why");
    // The three texts differ in what they tell the user stays untouched. The last one, about
    // foreign files, serves for any reason that is neither "Link" nor "NotFolder".
    if (why == "Link")
        return Tr("%1 is a link: the disc is not written through it, and nothing it leads to is changed. Choose "
                  "another output folder or remove the link.")
            .arg(folder);
    if (why == "NotFolder")
        return Tr("%1 is there as something other than a folder: it is left as it is. Choose another output folder.")
            .arg(folder);
    return Tr("%1 holds files that are not a disc: they are left as they are. Choose another output folder.")
        .arg(folder);
}

QString ToolWords(const QuentaBased::Failure& failure)
{
    const QString program = Figure(failure, "program");
    // An "errno" figure means the program did not start, so its exit code, signal and output are
    // not looked at. The error number is compared as text, which needs it written as a plain
    // decimal without padding, just as std::to_string writes it.
    if (failure.Has("errno"))
        return failure.Figure("errno") == std::to_string(ENOENT)
                   ? Tr("the program %1, which the work needs, is not installed").arg(program)
                   : Tr("the program %1 could not be started: %2").arg(program, Figure(failure, "system"));
    QString words;
    if (failure.Has("exit"))
        words = Tr("the program %1 failed (exit code %2)").arg(program, Figure(failure, "exit"));
    else if (failure.Has("signal"))
        words = Tr("the program %1 broke down (signal %2)").arg(program, Figure(failure, "signal"));
    else
        words = Tr("the program %1 ended, and how could not be told").arg(program);
    // What the program itself said is added in its own words after a colon, whichever way it
    // ended.
    if (!failure.Figure("said").empty())
        words = Tr("%1: %2").arg(words, Figure(failure, "said"));
    return words;
}

// A kind this window does not know, or one without the figures its words
// need: what it is, with its figures.
QString FiguresWords(const QuentaBased::Failure& failure)
{
    QStringList figures;
    // Shows names and values as stored, without translation or number formatting, in the form
    // "Kind (name: value, name: value)". A failure with no figures gives empty brackets.
    for (const QuentaBased::FailureFigure& f : failure.figures)
        figures << QString::fromStdString(f.name) + ": " + QString::fromStdString(f.value);
    // A failure of a kind this program can't name is held as Unknown together with the name it
    // came with, and that name is shown so that the kind isn't lost.
    const std::string name =
        failure.kind == FailureKind::Unknown ? failure.unknownName : QuentaBased::FailureKindName(failure.kind);
    return Tr("%1 (%2)").arg(QString::fromStdString(name), figures.join(QStringLiteral(", ")));
}

// A lossless join's refusal, in the task row's words.
QString JoinRefusalWords(const QuentaBased::Failure& failure)
{
    LosslessJoinRefusal join;
    LosslessJoinRefusalOf(failure, &join);
    return LosslessJoinRefusalWords(join);
}

// The disc creator's refusals of a pause or a cancel keep the system's
// fixed texts, in every language.
QString TurnedDownWords(const QuentaBased::Failure& failure)
{
    const std::string request = failure.Figure("request");
    const std::string why = failure.Figure("why");
    if (request == "Pause" && why == "CannotHold")
        return QStringLiteral("Burn Prohibit Pause operator");
    if (request == "Cancel" && why == "PastStop")
        return QStringLiteral("Disc creator Prohibit Cancel operator");
    if (request == "Cancel" && why == "HelperRefused")
        return QStringLiteral("Disc creator Cancel failed");
    // Fixed texts exist for three exact pairs of request and reason. Any other pair, such as
    // "Pause" with "PastStop", is shown through its figures.
    return FiguresWords(failure);
}

} // namespace

// A case that breaks instead of returning ends at FiguresWords after the switch. Cases test for
// their key figures first, so that a failure without them is listed figure by figure and not put
// into a sentence with holes. A new kind whose text depends on a figure should follow the same
// pattern.
QString Words(const QuentaBased::Failure& failure)
{
    // Every kind is worded here; a kind added without words does not build.
    switch (failure.kind) {
    case FailureKind::JoinRefused: return JoinRefusalWords(failure);
    case FailureKind::SystemFailure:
        if (failure.Has("errno"))
            return SystemWords(failure);
        break;
    case FailureKind::NoRoomForWorkFiles:
        return Tr("No space left in %1 for the conversion's work files. Make room there and add the task again.")
            .arg(Figure(failure, "folder"));
    case FailureKind::OutputNotPlaced:
        // Nests the system's reason in the middle of the sentence. SystemWords reads "errno",
        // "file" and "system" from the same failure, so the target's name can appear twice, once
        // as the place and once in the reason.
        return Tr("The finished output could not be put in place as %1: %2. The whole output is kept as %3.")
            .arg(Figure(failure, "file"), SystemWords(failure), Figure(failure, "kept"));
    case FailureKind::SourceCut:
        // Times are preferred to byte positions when both are present, and both times are needed,
        // since the sentence compares them. A failure with neither pair is listed by its figures.
        if (failure.Has("reached") && failure.Has("stated"))
            return CutWords(failure);
        if (failure.Has("reachedBytes"))
            return Tr("the source %1 ended at byte %2 of its %3: it is damaged or cut short")
                .arg(Figure(failure, "file"), Figure(failure, "reachedBytes"), Figure(failure, "statedBytes"));
        break;
    case FailureKind::SourceTimesDamaged:
        // This list has to match the figures that StructureTimeWords tests. That function ends in
        // a sentence about the index for whatever it doesn't recognise, so letting other failures
        // through would describe them wrongly, and a new figure there has to be added here too.
        if (failure.Has("jumpsTo") || failure.Has("edits") || failure.Has("index") || failure.Has("pictureTimes"))
            return StructureTimeWords(failure);
        if (failure.Has("stamped"))
            return StrayTimeWords(failure);
        break;
    case FailureKind::SourceUnreadable: return UnreadableWords(failure);
    case FailureKind::CodecMissing:
        if (failure.Has("codec"))
            return CodecWords(failure);
        break;
    case FailureKind::ContainerRefusesCodec:
        if (failure.Has("container"))
            return ContainerWords(failure);
        break;
    case FailureKind::LosslessRefused:
        return Tr("The timeline cannot be output losslessly: its clips differ in their stream parameters, so they "
                  "cannot be joined without converting. Choose a profile that converts.");
    case FailureKind::NotMedia:
        // A "firstClip" figure marks a failure that concerns the clips of a join, so it gets the
        // same words as a refused join and not those for a single file.
        if (failure.Has("firstClip"))
            return JoinRefusalWords(failure);
        return NotMediaWords(failure);
    case FailureKind::SourceChanged:
        // Tells a change between the check and the work from a change during reading. The first
        // can be put right by adding the task again, so that sentence says so and names the file.
        if (failure.Figure("checked") == "1")
            return Tr("the file %1 was changed after the task was checked: add the task again so that it is "
                      "checked anew")
                .arg(Figure(failure, "file"));
        return Tr("the file changed while it was being read");
    case FailureKind::NoMemory:
        return Tr("there was not enough memory for the work: close other programs and start the task again");
    case FailureKind::CodecUnknown: return UnknownCodecWords(failure);
    case FailureKind::OutputShort:
    case FailureKind::OutputLong:
        // Both kinds need "file", because the sentences of both helpers name the output. Sharing
        // one test keeps the two kinds alike in when they fall back to the list of figures.
        if (failure.Has("file"))
            return failure.kind == FailureKind::OutputLong ? OutputLongWords(failure) : OutputShortWords(failure);
        break;
    case FailureKind::TurnNotHeld:
        return Tr("the pictures are to be shown turned by %1°, which a %2 file can't say: remux to MP4 or MOV, or "
                  "convert the clip")
            .arg(Figure(failure, "degrees"), Figure(failure, "container"));
    case FailureKind::OutputTakenAway:
        return Tr("the output %1 was taken away from under its working name %2 while it was written: nothing is put "
                  "in place")
            .arg(Figure(failure, "file"), Figure(failure, "working"));
    // The braces are needed: the local QString is initialised here, and C++ doesn't allow a jump
    // to a later case label past such an initialisation in the same scope.
    case FailureKind::OutputUnreadable: {
        QString words = Tr("the finished output %1 can't be read back to check it").arg(Figure(failure, "file"));
        if (!failure.Figure("error").empty())
            words += Tr(" (%1)").arg(Figure(failure, "error"));
        return words;
    }
    case FailureKind::ClipsNotKept:
        // Without a "clip" figure there would be no clips to list under the heading.
        if (failure.Has("clip"))
            return ClipsNotKeptWords(failure);
        break;
    case FailureKind::TiVoKeyNeeded:
        // Separates a key that was given and turned down from one that was not given, since the
        // user has to do something different in each case.
        if (failure.Figure("keyRefused") == "1")
            return Tr("the TiVo recording %1 can't be read with this TiVo media access key: check the key")
                .arg(Figure(failure, "file"));
        return Tr("a TiVo recording needs the TiVo media access key");
    case FailureKind::MediaStepFailed: return MediaStepWords(failure);
    case FailureKind::InternalFault:
        return Tr("the program met a fault of its own (%1): please send its log to us").arg(Figure(failure, "where"));
    case FailureKind::EditDescriptionRefused: return EditDescriptionWords(failure);
    case FailureKind::DiscProjectRefused: return DiscProjectWords(failure);
    case FailureKind::DiscFolderRefused:
        if (failure.Has("folder"))
            return DiscFolderWords(failure);
        break;
    case FailureKind::ToolFailed: return ToolWords(failure);
    case FailureKind::TextTooLarge:
        return Tr("the text of a text layer is too large to draw (%1 × %2 pixels, at most %3 on a side): make it "
                  "smaller")
            .arg(Figure(failure, "width"), Figure(failure, "height"), Figure(failure, "most"));
    case FailureKind::TimelineNotCopied: return TimelineWords(failure);
    case FailureKind::TooManyOutputs:
        return Tr("the job makes more output files than it can keep track of: %1 is not written")
            .arg(Figure(failure, "file"));
    case FailureKind::TrimStartPastEnd:
        return Tr("the trim range starts at %1 s, which is not before the end of the file %2 at %3 s")
            .arg(Figure(failure, "start"), Figure(failure, "file"), Figure(failure, "end"));
    case FailureKind::AacNotInAdts:
        // A "frameBytes" figure means a single frame is too large for the header. Without it the
        // sound's object type and sample rate are given as the reason, so a failure of this kind
        // has to carry one or the other.
        if (failure.Has("frameBytes"))
            return Tr("a frame of the AAC sound holds %1 bytes, more than the ADTS header the output's container needs "
                      "can state: choose MP4, MOV or MKV, or a profile that converts the sound")
                .arg(Figure(failure, "frameBytes"));
        return Tr("the AAC sound (object type %1, %2 Hz) can't be written with the ADTS headers the output's "
                  "container needs: choose MP4, MOV or MKV, or a profile that converts the sound")
            .arg(Figure(failure, "object"), Figure(failure, "rate"));
    case FailureKind::OutputContainerUnknown:
        return Tr("no container format here fits the output %1: give it another extension or choose a profile with "
                  "a container")
            .arg(Figure(failure, "file"));
    case FailureKind::WorkerFailed: return WorkerWords(failure);
    case FailureKind::EngineFull:
        return Tr("the conversion engine takes no more than %1 tasks in one run: restart the program to convert more")
            .arg(Figure(failure, "tasks"));
    case FailureKind::TaskEnded: return Tr("the task has already ended");
    case FailureKind::RequestTurnedDown: return TurnedDownWords(failure);
    case FailureKind::Cancelled: return Tr("the work was cancelled");
    case FailureKind::OutputOutOfStep:
        // Sorts from the most particular to the general: another track of a clip or its subtitles,
        // then the clip's own sound, then the sound of the whole output.
        if (failure.Has("file") && failure.Has("offset")) {
            QString offset = Figure(failure, "offset");
            // The sign tells the direction and is then removed, as the sentence says "earlier" or
            // "later": an offset shown as -0.12 becomes "0.12 s earlier". An offset without a
            // minus, 0 included, counts as later, and "none" passes through unchanged for
            // ClipTrackOutOfStepWords.
            const bool earlier = offset.startsWith('-');
            if (earlier)
                offset.remove(0, 1);
            if (failure.Has("clip") && failure.Has("track"))
                return ClipTrackOutOfStepWords(failure, offset, earlier);
            if (failure.Has("clip"))
                return (earlier ? Tr("the sound of clip %1 of the output %2 lies %3 s earlier against its pictures "
                                     "than in %4: sound and pictures are out of step")
                                : Tr("the sound of clip %1 of the output %2 lies %3 s later against its pictures "
                                     "than in %4: sound and pictures are out of step"))
                    .arg(Figure(failure, "clip"), Figure(failure, "file"), offset, Figure(failure, "source"));
            return (earlier ? Tr("the sound of the output %1 lies %2 s earlier against its pictures than in %3: sound "
                                 "and pictures are out of step")
                            : Tr("the sound of the output %1 lies %2 s later against its pictures than in %3: sound "
                                 "and pictures are out of step"))
                .arg(Figure(failure, "file"), offset, Figure(failure, "source"));
        }
        break;
    case FailureKind::Unknown: break;
    }
    return FiguresWords(failure);
}

// Accepts both encoded failures and ordinary text, so callers don't have to know which one they
// hold.
QString Explain(const QString& message)
{
    QuentaBased::Failure failure;
    // Spaces and line ends around a message, such as one taken from a program's output, are
    // removed before parsing. Text that is no failure is returned as it came, with them still in
    // place.
    const QString text = message.trimmed();
    if (QuentaBased::ReadFailure(text.toStdString(), &failure))
        return Words(failure);
    return message;
}

} // namespace UserFailureText
