#pragma once

// A failure as the layers hand it on: a kind and its figures, each a name
// and a value (the file, the stream, the time reached, the codec). The layer
// that fails raises it; the window that shows it puts it into words in its
// own language each time it shows it, and shows the figures of a kind it
// does not know as they are. No layer below the windows words a failure.
//
//   QB_FAIL(QB_ERR_MEDIA, FailureKind::JoinRefused, {"clip", path}, {"firstClip", first}, ...);
//
// Raised, it is an ordinary CBaseException whose message is the failure's
// one-line form, which the logs keep and the job record carries:
//   failure:JoinRefused; clip=/a/b.mov; firstClip=/a/a.mov; ...
// where '%', ';' and line breaks in a value are written %25, %3B, %0A and
// '=' in a name is not allowed.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// The kinds the layers raise; the window words each of them in one switch,
// so a kind without words does not build. Each names its figures. A record
// carries a kind by its name (FailureKindName), never by its number.
enum class FailureKind : int32_t {
    // A failure read from a record of another build, whose kind this one does
    // not know: its name is kept (Failure::unknownName), its figures shown as
    // they are.
    Unknown,
    // A clip can't be joined to the first clip without converting, as a
    // parameter of its differs: "clip", "firstClip", "parameter" (a
    // Moorland::JoinFact number), "value", "firstValue". (A clip without
    // pictures to join is NotMedia "NoPicture" with "firstClip".)
    JoinRefused,
    // The timeline's clips can't be joined without converting, where no clip
    // pair was named (the engine's own refusal of such a job): no figures.
    LosslessRefused,
    // The operating system refused an operation: "operation" (what was being
    // done, for the log), "file" (where one is known), "errno", "system" (the
    // system's own text for it).
    SystemFailure,
    // The temporary folder has no room for a conversion's work files: "folder".
    NoRoomForWorkFiles,
    // A source's data ends before the length its header states: "file",
    // "reached" and "stated" (seconds, two decimals), "estimated" (1 where the
    // end was reckoned from the share of data left), "zerosFrom" and "size"
    // (bytes, where the rest of the file holds only zeros), "whileRead" (1 where
    // it was found as the file was read, not when it was opened); a file copied
    // byte for byte has "reachedBytes" and "statedBytes" instead of the times.
    SourceCut,
    // A source's times are damaged: a packet of its "stream" ("video" or
    // "audio") is stamped far from the others: "file", "stamped" (seconds from
    // its start), and "others" (seconds: where the stream's other last packets
    // lie, found when the file is opened) or "stated" (seconds: the end its file
    // states, passed far while it was read; neither: far before its start).
    // "reached", "error" as for SourceUnreadable. Where the file's index is at
    // fault: "index" ("OutOfOrder", "Overlapping": samples placed over one
    // another, "NoSizes": none of a stream's samples has a byte). Where its
    // pictures are stamped in the order they are stored, not shown:
    // "pictureTimes" ("AsStored").
    SourceTimesDamaged,
    // A source can't be read on: "file", "reading" ("RestDamaged": the rest of
    // it is damaged; "NotToTheEnd": it could not be read to its end;
    // "Stopped"), "reached" (seconds read, where known), "error" (FFmpeg's text).
    SourceUnreadable,
    // No coder here for a stream: "codec", "role" ("decoder" or "encoder"),
    // "file" (where a file is read or written).
    CodecMissing,
    // The output's container can't hold a codec: "container", "codec", "file",
    // "containers" (those that can, comma-separated; may be empty). Where it
    // can't hold a join's sound in step (a gap it can't state and no silence
    // can fill), "stream" audio, "clip" (from 1) and "file" name the clip
    // whose sound would play early, and "early" by how much (s).
    ContainerRefusesCodec,
    // A finished output could not be put in place: "file", "errno", "system",
    // "kept" (where the whole output stays instead).
    OutputNotPlaced,
    // A file that can't be used as a source: "file", "why" ("Folder", "Empty",
    // "Unreadable": no media file or damaged, "NoStreams": no pictures and no
    // sound, "NoPicture", "PictureUndecodable", "FirstPictureUnreadable": its
    // first picture can't be read for its thumbnail, "NoSound",
    // "NotRegularFile": a pipe, a device or a socket, which is never opened),
    // "error" (FFmpeg's
    // text); "firstClip" where the file is a clip of a lossless join, the
    // first clip it is joined to (the file itself when it is the first).
    NotMedia,
    // A source changed after it was looked at: "file"; "checked" (1 where it
    // changed after the task's check had judged it, so that the check no
    // longer holds).
    SourceChanged,
    // Memory could not be had for the work: no figures.
    NoMemory,
    // A stream is in a codec this build does not know, so it can't be copied:
    // "stream" ("video", "audio" or "subtitle"), "codec" (the name it came
    // with; empty where the source states none), "file" (where one is known).
    CodecUnknown,
    // A finished output holds less than the job gave it: "file", and "missing"
    // ("PictureAndSound", "Picture", "Sound": a stream it holds nothing of) or
    // "stream" ("video" or "audio") with "held" and "gave" (seconds, two
    // decimals) and "source" (the files the job read). Where it lacks what its
    // job planned besides: "missing" "Track" ("track": its place among the
    // output's tracks, from 1, "stream" with "data" too, "codec" where the
    // copy names it), "Language" or "Title" ("track", "stream", "language" or
    // "title"), "Chapter" ("chapter" from 1, "title", "at" in seconds) or
    // "Timecode" ("timecode").
    OutputShort,
    // A finished output's working file was taken away (replaced by another
    // program's) while the job wrote it, so nothing is put in place: "file"
    // (the output's name), "working" (the working file's).
    OutputTakenAway,
    // A clip's pictures are to be shown turned, which the output's container
    // can't say, so a copy would show them sideways: "degrees", "container"
    // (the muxer's name).
    TurnNotHeld,
    // A finished output can't be read back to check it: "file", "error" (the
    // reason, where one was given).
    OutputUnreadable,
    // A TiVo recording needs the TiVo media access key: "file"; "keyRefused"
    // (1 where a key was given and the recording still can't be read with
    // it), "error" (what the reading met, for the log).
    TiVoKeyNeeded,
    // Clips of a lossless output that its copy can't keep: for each clip, in
    // the timeline's order, "clip" (its place on the timeline, from 1), "file",
    // "from" and "to" (its range in its file, seconds, two decimals) and "why"
    // ("NoKeyPicture": the range holds no key picture for a copy cut at key
    // pictures to start at; "NoSeamEncoder": neither a key picture nor an
    // encoder here for its "codec" pictures at the cut).
    ClipsNotKept,
    // A step of the media library's work failed on its data or settings:
    // "step" (a MediaStep's name), "file" (where one is known), "stream"
    // ("video", "audio" or "subtitle", where one is concerned), "why"
    // ("DamagedData", "DataEnded", "NotHandled", "BadSettings" or "Other"),
    // "averror" (FFmpeg's error number, where FFmpeg gave one), "error" (FFmpeg's
    // text of it) and "detail" (what was found), both for the log only. (An
    // error of the operating system is a SystemFailure; memory not had,
    // NoMemory.)
    MediaStepFailed,
    // The program met a state its own code should never reach: "where" (the
    // source file's name and the line that found it), "detail" (what it found,
    // for the log only).
    InternalFault,
    // An edit description can't be used: "file" (where it was read from a
    // file), "why" ("Damaged": its text is damaged; "Newer": a newer version
    // of the program wrote it, whose "version" is given; "NoClips": it holds
    // no clip), "detail" (what was found and where, for the log only).
    EditDescriptionRefused,
    // A disc project can't be authored as it stands: "file", "why"
    // ("BadLine": a line that is no setting; "UnknownKey": a setting of
    // "key" this program does not know; "BadChapter": a chapter mark that is
    // no time, or comes before any title; "NoOutputOrTitle"; "TooManyTitles":
    // "titles" where a disc holds at most "most"), "line" (the line's number,
    // from 1, where one is concerned).
    DiscProjectRefused,
    // The folder a disc is to be written to is left as it is: "folder",
    // "why" ("Link": it is a link; "NotFolder": something other than a folder
    // stands there; "NotDisc": it holds files that are not a disc).
    DiscFolderRefused,
    // An outside program the work runs did not do its part: "program", and
    // "errno" and "system" (it could not be started), "exit" (the exit code
    // it ended with) or "signal" (the signal that ended it), neither where
    // its end could not be told; "said" (the last words it wrote about it;
    // where it could not be started, how the start failed, for the log).
    ToolFailed,
    // A text layer's text is too large to draw: "width" and "height" (its
    // size in pixels), "most" (the largest side drawn).
    TextTooLarge,
    // A timeline can't be copied losslessly as the task asks: "file" (the
    // timeline concerned), "why" ("TooDeep": it names timelines as clips too
    // many deep; "ClipTrimmed": it is a clip of another timeline with a trim
    // of its own; "NoClips": it holds no clip; "TaskTrim": the task puts a
    // trim range of its own over it, "from" and "length" (seconds, two
    // decimals; no "length" where the range goes to the end)).
    TimelineNotCopied,
    // A job would make more output files than its record can keep track of:
    // "file" (the first one not written).
    TooManyOutputs,
    // A task's trim range starts at or past its source's end: "file",
    // "start" and "end" (seconds, two decimals).
    TrimStartPastEnd,
    // The output's container carries AAC sound behind ADTS headers, which
    // can't hold the clip's sound: "object" (its AAC object type) and "rate"
    // (Hz), where ADTS can't state its kind, or "frameBytes" (the length of a
    // frame too long for the header).
    AacNotInAdts,
    // No container format here fits the output's name, nor the first
    // source's: "file" (the output's).
    OutputContainerUnknown,
    // The conversion worker of a task ended without its outcome: "how"
    // ("NotRun": it could not be started; "NotStarted": it ended before it
    // took the job; "Unfinished": it ended without finishing it; "Signal": it
    // was ended by a signal), "exitCode" (where it exited), "signal" (for
    // "Signal"), "end" (how it ended, for the log), "error" (what its start
    // met, for "NotRun": a failure's one-line form or a text for the log).
    WorkerFailed,
    // The conversion engine takes no more tasks in this run: "tasks" (the
    // most one run takes).
    EngineFull,
    // A task asked to pause or resume has ended: "task" (the engine's number
    // of it).
    TaskEnded,
    // A finished output holds its sound out of step with its pictures:
    // "file", "offset" (seconds, two decimals: how much later the sound lies
    // against the pictures than the job gave it; below 0, earlier),
    // "source" (the files the job read).
    OutputOutOfStep,
    // A finished output holds more than the job gave it: "file", "stream"
    // ("video" or "audio") with "held" and "gave" (seconds, two decimals) and
    // "source" (the files the job read); for a clip of a lossless output
    // "clip" (its place on the timeline, from 1) with "pictures" and
    // "planned" (held and written). Where it holds what its job did not
    // plan: "extra" "Track" ("track", "stream", "codec" as for OutputShort),
    // "Chapter" ("chapter", "title", "at") or "Timecode".
    OutputLong,
    // A job whose work runs on in a helper that cannot hold (the disc
    // creator) turns down what the task's owner asked: "request" ("Pause" or
    // "Cancel"), "why" ("CannotHold": the helper can't pause; "PastStop":
    // it is past the point where it can stop; "HelperRefused": it did not
    // take the cancel).
    RequestTurnedDown,
    // The work stopped because its owner cancelled it: no figures. An
    // outcome, not a fault: whoever hears it ends the work as cancelled,
    // never as failed.
    Cancelled,
};

// A step of the media library's work, as a MediaStepFailed failure names it;
// the window words each in one switch. Named in records, never numbered.
enum class MediaStep : int32_t {
    OpenSource,      // open a source file and read its streams
    ReadSource,      // read a source's packets
    DecodePictures,  // decode a source's pictures
    DecodeSound,     // decode a source's sound
    EncodePictures,  // encode the output's pictures
    EncodeSound,     // encode the output's sound
    ConvertPictures, // scale, turn or convert pictures
    ConvertSound,    // resample or remix sound
    OpenOutput,      // create the output file and write its header
    WriteOutput,     // write the output's packets
    FinishOutput,    // write the output's index and end
    EditPackets,     // rewrite the compressed pictures or sound for the copy
    AuthorDisc,      // write a disc's structure from its encoded titles
    WriteTimecode,   // write the source's timecode into the finished output
};

namespace QuentaBased {

struct FailureFigure
{
    std::string name;
    std::string value;
};

struct Failure
{
    Failure() = default;
    Failure(FailureKind kind_, std::vector<FailureFigure> figures_ = {}) : kind(kind_), figures(std::move(figures_)) {}

    FailureKind kind = FailureKind::Unknown;
    std::vector<FailureFigure> figures;
    // The name a failure of a kind this build does not know was read with
    // (a record of another build's); empty for the kinds it knows.
    std::string unknownName;

    // The value of the figure called `name`; "" when there is none.
    std::string Figure(const std::string& name) const;
    bool Has(const std::string& name) const;
};

// The failure's one-line form.
std::string FailureMessage(const Failure& failure);
// Reads a message made by FailureMessage (the front of one, where a record
// cut it short: the figures it holds whole); false for any other message.
bool ReadFailure(const std::string& message, Failure* failure);

// The name a record carries for `kind`, and the kind of a name (Unknown for
// a name this build does not know).
const char* FailureKindName(FailureKind kind);
FailureKind FailureKindOf(const std::string& name);
// The same for a step of MediaStepFailed; false for a name not known here.
const char* MediaStepName(MediaStep step);
bool MediaStepOf(const std::string& name, MediaStep* step);

// Throws the failure as a CBaseException of `code`.
[[noreturn]] void RaiseFailure(int code, FailureKind kind, std::initializer_list<FailureFigure> figures, int line,
                               const char* file);
[[noreturn]] void RaiseFailure(int code, const Failure& failure, int line, const char* file);
// Throws an InternalFault found at `file`:`line`; `detail` says what was
// found, for the log.
[[noreturn]] void RaiseFault(int code, const std::string& detail, int line, const char* file);

} // namespace QuentaBased

#define QB_FAIL(code, kind, ...) ::QuentaBased::RaiseFailure((code), (kind), {__VA_ARGS__}, __LINE__, __FILE__)
// The work was cancelled by its owner: a Cancelled failure.
#define QB_CANCELLED() ::QuentaBased::RaiseFailure(QB_ERR_UNEXPECTED, FailureKind::Cancelled, {}, __LINE__, __FILE__)
// A state the program's own code should never reach (a fault of ours, not of
// the media or the user's settings); `detail` goes to the log only.
#define QB_FAULT(code, detail) ::QuentaBased::RaiseFault((code), (detail), __LINE__, __FILE__)
