/*
 * Turns failures into one line of text and back, so that they can travel as the message of an
 * ordinary exception. The Raise functions build a Failure, FailureMessage writes it with its
 * separators escaped, and they throw the text; ReadFailure later splits the text and rebuilds the
 * Failure. Kinds and steps travel by name, and the two name switches serve both directions, as the
 * reverse lookups search them number by number. Changing a name there therefore changes what older
 * records are read as.
 */
#include "Failure.h"

#include "CBaseException.h"

#include <cstring>

namespace QuentaBased {

namespace {

const char kStart[] = "failure:";

// '%' is escaped too, since a value that holds the text "%3B" would otherwise be read back as ";".
// '=' is left as it is, because the reader splits a figure at its first one.
void Escape(std::string& out, const std::string& value)
{
    for (char c : value) {
        switch (c) {
        case '%': out += "%25"; break;
        case ';': out += "%3B"; break;
        case '\n': out += "%0A"; break;
        case '\r': out += "%0D"; break;
        default: out += c; break;
        }
    }
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string Unescape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Needs two characters after the '%'; a sequence cut short or without hex digits is copied
        // as it stands. "%3B" gives 3 * 16 + 11 = 59, which is ';'.
        const int high = text[i] == '%' && i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            // Skips the digits, so decoded text isn't decoded again: "%253B" becomes "%3B", not
            // ";".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

// The empty result for a number outside the enum is what ends the search in FailureKindOf. A new
// kind needs its case here: without one the search stops at it, and that kind and those after it
// would be read as Unknown.
const char* FailureKindName(FailureKind kind)
{
    switch (kind) {
    case FailureKind::Unknown: return "Unknown";
    case FailureKind::JoinRefused: return "JoinRefused";
    case FailureKind::LosslessRefused: return "LosslessRefused";
    case FailureKind::SystemFailure: return "SystemFailure";
    case FailureKind::NoRoomForWorkFiles: return "NoRoomForWorkFiles";
    case FailureKind::SourceCut: return "SourceCut";
    case FailureKind::SourceTimesDamaged: return "SourceTimesDamaged";
    case FailureKind::SourceUnreadable: return "SourceUnreadable";
    case FailureKind::CodecMissing: return "CodecMissing";
    case FailureKind::ContainerRefusesCodec: return "ContainerRefusesCodec";
    case FailureKind::OutputNotPlaced: return "OutputNotPlaced";
    case FailureKind::NotMedia: return "NotMedia";
    case FailureKind::SourceChanged: return "SourceChanged";
    case FailureKind::NoMemory: return "NoMemory";
    case FailureKind::CodecUnknown: return "CodecUnknown";
    case FailureKind::OutputShort: return "OutputShort";
    case FailureKind::OutputTakenAway: return "OutputTakenAway";
    case FailureKind::TurnNotHeld: return "TurnNotHeld";
    case FailureKind::OutputUnreadable: return "OutputUnreadable";
    case FailureKind::TiVoKeyNeeded: return "TiVoKeyNeeded";
    case FailureKind::ClipsNotKept: return "ClipsNotKept";
    case FailureKind::MediaStepFailed: return "MediaStepFailed";
    case FailureKind::InternalFault: return "InternalFault";
    case FailureKind::EditDescriptionRefused: return "EditDescriptionRefused";
    case FailureKind::DiscProjectRefused: return "DiscProjectRefused";
    case FailureKind::DiscFolderRefused: return "DiscFolderRefused";
    case FailureKind::ToolFailed: return "ToolFailed";
    case FailureKind::TextTooLarge: return "TextTooLarge";
    case FailureKind::TimelineNotCopied: return "TimelineNotCopied";
    case FailureKind::TooManyOutputs: return "TooManyOutputs";
    case FailureKind::TrimStartPastEnd: return "TrimStartPastEnd";
    case FailureKind::AacNotInAdts: return "AacNotInAdts";
    case FailureKind::OutputContainerUnknown: return "OutputContainerUnknown";
    case FailureKind::WorkerFailed: return "WorkerFailed";
    case FailureKind::EngineFull: return "EngineFull";
    case FailureKind::TaskEnded: return "TaskEnded";
    case FailureKind::OutputOutOfStep: return "OutputOutOfStep";
    case FailureKind::OutputLong: return "OutputLong";
    case FailureKind::RequestTurnedDown: return "RequestTurnedDown";
    case FailureKind::Cancelled: return "Cancelled";
    }
    return "";
}

FailureKind FailureKindOf(const std::string& name)
{
    // The kinds run from Unknown on without gaps; the switch above ends them.
    for (int32_t k = static_cast<int32_t>(FailureKind::Unknown) + 1;; ++k) {
        const char* known = FailureKindName(static_cast<FailureKind>(k));
        // Tested before the comparison, so an empty name ends as Unknown too.
        if (!*known)
            return FailureKind::Unknown;
        if (name == known)
            return static_cast<FailureKind>(k);
    }
}

// As with the kinds, the empty result marks the end for MediaStepOf, so the steps must be numbered
// from 0 without gaps and each needs a case.
const char* MediaStepName(MediaStep step)
{
    switch (step) {
    case MediaStep::OpenSource: return "OpenSource";
    case MediaStep::ReadSource: return "ReadSource";
    case MediaStep::DecodePictures: return "DecodePictures";
    case MediaStep::DecodeSound: return "DecodeSound";
    case MediaStep::EncodePictures: return "EncodePictures";
    case MediaStep::EncodeSound: return "EncodeSound";
    case MediaStep::ConvertPictures: return "ConvertPictures";
    case MediaStep::ConvertSound: return "ConvertSound";
    case MediaStep::OpenOutput: return "OpenOutput";
    case MediaStep::WriteOutput: return "WriteOutput";
    case MediaStep::FinishOutput: return "FinishOutput";
    case MediaStep::EditPackets: return "EditPackets";
    case MediaStep::AuthorDisc: return "AuthorDisc";
    case MediaStep::WriteTimecode: return "WriteTimecode";
    }
    return "";
}

bool MediaStepOf(const std::string& name, MediaStep* step)
{
    for (int32_t s = 0;; ++s) {
        const char* known = MediaStepName(static_cast<MediaStep>(s));
        if (!*known)
            return false;
        if (name == known) {
            // A caller that only wants to know whether the name exists may pass null. On false the
            // target is left untouched.
            if (step)
                *step = static_cast<MediaStep>(s);
            return true;
        }
    }
}

// Gives the first match only. Where a failure repeats a name, as ClipsNotKept does for each clip,
// walk the figures in order instead. An empty result may also be a figure with an empty value; Has
// tells the two apart.
std::string Failure::Figure(const std::string& name) const
{
    for (const FailureFigure& f : figures)
        if (f.name == name)
            return f.value;
    return std::string();
}

bool Failure::Has(const std::string& name) const
{
    for (const FailureFigure& f : figures)
        if (f.name == name)
            return true;
    return false;
}

std::string FailureMessage(const Failure& failure)
{
    std::string out = kStart;
    // A kind read from another build's record is written with the name it came with, so passing it
    // on loses nothing.
    Escape(out, failure.kind == FailureKind::Unknown ? failure.unknownName : FailureKindName(failure.kind));
    for (const FailureFigure& f : failure.figures) {
        out += "; ";
        Escape(out, f.name);
        out += '=';
        Escape(out, f.value);
    }
    return out;
}

bool ReadFailure(const std::string& message, Failure* failure)
{
    // The array's size counts the closing zero, so this is 9 - 1 = 8, the first character after
    // the colon.
    const size_t start = sizeof kStart - 1;
    if (message.compare(0, start, kStart) != 0)
        return false;
    Failure read;
    // Fields end at "; "; the last one at the message's end or at a line
    // break (a record's text goes on with where it was raised).
    size_t end = message.find('\n', start);
    const std::string line = message.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t at = 0;
    bool first = true;
    // The test includes the size itself, so an empty line still gives one empty field, which is
    // then refused as a missing name.
    while (at <= line.size()) {
        size_t next = line.find("; ", at);
        const bool last = next == std::string::npos;
        // Splitting comes before unescaping; the other way round, a "%3B " inside a value would
        // turn into a separator. For "JoinRefused; clip=/a" the fields are the 11 characters from
        // 0 and, from 13 on, "clip=/a".
        const std::string field = line.substr(at, last ? std::string::npos : next - at);
        if (first) {
            read.unknownName = Unescape(field);
            first = false;
        } else {
            // The first '=' separates, so "a=b=c" is the figure a with the value "b=c". A field
            // without one is dropped.
            const size_t eq = field.find('=');
            if (eq != std::string::npos)
                read.figures.push_back({Unescape(field.substr(0, eq)), Unescape(field.substr(eq + 1))});
        }
        if (last)
            break;
        at = next + 2;
    }
    if (read.unknownName.empty())
        return false;
    // The name is kept only when the kind is unknown; for a known one the kind alone carries it.
    read.kind = FailureKindOf(read.unknownName);
    if (read.kind != FailureKind::Unknown)
        read.unknownName.clear();
    // Filled only at the end, so a message that is turned down leaves the caller's object as it
    // was.
    if (failure)
        *failure = std::move(read);
    return true;
}

// The kind should be a known one: no unknownName is set here, and ReadFailure refuses a message
// without a name. The exception carries the failure only as text, so a catcher gets kind and
// figures back through ReadFailure.
void RaiseFailure(int code, FailureKind kind, std::initializer_list<FailureFigure> figures, int line, const char* file)
{
    Failure failure;
    failure.kind = kind;
    failure.figures.assign(figures.begin(), figures.end());
    throw CBaseException(code, FailureMessage(failure), line, file);
}

void RaiseFailure(int code, const Failure& failure, int line, const char* file)
{
    throw CBaseException(code, FailureMessage(failure), line, file);
}

void RaiseFault(int code, const std::string& detail, int line, const char* file)
{
    // Only the file's own name goes into the message: "/src/a/Task.cpp" and 42 give
    // where=Task.cpp:42. A path without a slash is used whole, and a null one gives an empty name.
    // The exception itself still gets the path as passed.
    const char* name = file ? std::strrchr(file, '/') : nullptr;
    name = name ? name + 1 : (file ? file : "");
    Failure failure{FailureKind::InternalFault, {{"where", std::string(name) + ":" + std::to_string(line)}}};
    if (!detail.empty())
        failure.figures.push_back({"detail", detail});
    throw CBaseException(code, FailureMessage(failure), line, file);
}

} // namespace QuentaBased
