/*
 * Turns an editing timeline into a small XML document and back, holding both directions to the
 * same limits. Reading checks the raw text against size and shape bounds, builds a TinyXML tree
 * and fills a SeixDescription element by element. A bad value is thrown as a Refusal from deep in
 * that walk and becomes a raised failure only at the public entry points. Writing checks the whole
 * description first, then builds and prints the tree, and saving moves the finished text into
 * place through a temporary file. Attribute names stand in the shape checks, the reads and the
 * writer, so a change to one must be made in the others too.
 */
#include "SeixDescription.h"

#include "CBaseException.h"
#include "Failure.h"
#include "sysutils_stored.h"

#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Solvane {

namespace {

const char* const kRoot = "SimpleEditTimeLine";

// A description is four levels deep (timeline, clip, effect, parameter);
// the rest of the bounds follow from the file's size.
const QuentaBased::StoredXmlBounds kSeixBounds = {kSeixMaxFileBytes, 16, 64, 1000000};

// The ranges a reader accepts; the writer checks the same ones first.
const int64_t kMaxPictureSide = 16384;
// Averaged rates of variable-rate sources need large terms (9900000/180089).
const int64_t kMaxFrameRateTerm = INT32_MAX;
const int64_t kMaxSampleRate = 768000;
const int64_t kMaxChannels = 64;
// The refusal message in CheckWritable spells this limit out as "0 to 64", so the two must change
// together.
const double kMaxVolume = 64.0;

// A refusal of the text found by the reader, carried to its boundary
// (ParseSeix, LoadSeix) as its kind and figures; there it is raised, with
// the file read as a figure of its own where there is one.
struct Refusal
{
    // The first figure must be "why": LoadSeix inserts the file's path right after it and relies
    // on the list not being empty.
    QuentaBased::Failure failure;
};

// Leaves by exception, so the code after a failed check may take the value as good.
[[noreturn]] void Damaged(const std::string& what)
{
    throw Refusal{{FailureKind::EditDescriptionRefused, {{"why", "Damaged"}, {"detail", what}}}};
}

// "<Clip> (line 12)": where a reader found what it refuses.
std::string Where(const TiXmlElement* e)
{
    return std::string("<") + e->Value() + "> (line " + std::to_string(e->Row()) + ")";
}

// An absent optional attribute reads as an empty string, the same as one written empty. A required
// one must be present but may still be empty, so a caller that needs content tests for it itself.
std::string Text(const TiXmlElement* e, const char* name, bool required)
{
    const char* v = e->Attribute(name);
    if (!v) {
        if (required)
            Damaged(Where(e) + " has no " + name);
        return std::string();
    }
    // Counted in bytes, as CheckText does on the writing side, so whatever passes there passes
    // here.
    if (strlen(v) > kSeixMaxText)
        Damaged(Where(e) + ": " + name + " is too long");
    return v;
}

// The fallback is returned without a range check, which lets a caller pick one outside low and
// high to recognise a missing attribute. Limits are 64-bit so that UINT32_MAX can be an upper
// bound.
int64_t Integer(const TiXmlElement* e, const char* name, int64_t low, int64_t high, int64_t fallback)
{
    const char* v = e->Attribute(name);
    if (!v)
        return fallback;
    // strtoll sets errno only on failure, so a value left by an earlier call would make a good
    // number look overflowed.
    errno = 0;
    char* end = nullptr;
    const long long n = strtoll(v, &end, 10);
    // The whole text must be a number: an empty value leaves end at v, and "12x" leaves it at the
    // "x". Overflow shows in errno, because the clamped result could otherwise pass as a real
    // value. Leading blanks and a plus sign are accepted by strtoll.
    if (errno != 0 || end == v || *end != '\0' || n < low || n > high)
        Damaged(Where(e) + ": " + name + " \"" + std::string(v).substr(0, 32) + "\" is out of range");
    return n;
}

// Reals are stored with a point, whatever the writer's locale. A comma in
// place of the point is what earlier builds wrote under a comma locale.
double Real(const TiXmlElement* e, const char* name, double low, double high, double fallback)
{
    const char* v = e->Attribute(name);
    if (!v)
        return fallback;
    std::string text(v);
    // Only a lone comma with no point present is taken as the decimal sign: "0,5" becomes "0.5".
    // "1.000,5" and "1,000,5" stay as they are, and from_chars then stops at the comma and the
    // value is refused.
    if (text.find('.') == std::string::npos && std::count(text.begin(), text.end(), ',') == 1)
        text[text.find(',')] = '.';
    double d = 0.0;
    const char* first = text.c_str();
    const char* last = first + text.size();
    const auto r = std::from_chars(first, last, d);
    // from_chars also accepts "inf" and "nan". The finite test is needed for the latter, since a
    // NaN compares false against both limits and would slip through them.
    if (r.ec != std::errc() || r.ptr != last || text.empty() || !std::isfinite(d) || d < low || d > high)
        Damaged(Where(e) + ": " + name + " \"" + text.substr(0, 32) + "\" is out of range");
    return d;
}

// Without a precision, to_chars gives the shortest text that reads back as the same double, such
// as "0.1", and takes no notice of the locale. The result has no terminating null, so the string
// is built from the end pointer.
std::string RealText(double value)
{
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

// The program's own clips and settings are in range before they are
// written: one that is not is a fault of ours.
[[noreturn]] void Unwritable(const std::string& what)
{
    QB_FAULT(QB_ERR_BAD_PARAM, "an edit description that cannot be saved: " + what);
}

// Values arrive widened to 64 bits, so an unsigned crop edge of 4294967295 stays positive and is
// refused as too large instead of wrapping to -1.
void CheckRange(int64_t value, int64_t low, int64_t high, const std::string& what)
{
    if (value < low || value > high)
        Unwritable(what + " " + std::to_string(value) + " is outside " + std::to_string(low) + " to " +
                   std::to_string(high));
}

void CheckText(const std::string& text, const std::string& what)
{
    if (text.size() > kSeixMaxText)
        Unwritable(what + " is longer than " + std::to_string(kSeixMaxText) + " bytes");
    if (!QuentaBased::is_storable_text(text.data(), text.size()))
        Unwritable(what + " is not UTF-8 text");
}

// A trimmed clip must hold one picture of its own rate; whole milliseconds
// round a picture's length down by less than one.
bool ShorterThanAPicture(const SeixClip& c)
{
    // The rate is stored denominator first: index 1 is the numerator and index 0 the denominator.
    // ReadClip and FormatSeix use the same order.
    const uint32_t num = c.format.frameRate[1], den = c.format.frameRate[0];
    // With no set end (-1) or no known rate there is no length to compare, so the clip passes.
    if (c.trimEndMs == -1 || num == 0 || den == 0)
        return false;
    // A picture lasts 1000 * den / num ms; multiplying across avoids a division. At 30000/1001 a
    // picture is about 33.4 ms: a trim of 33 ms gives 34 * 30000 = 1020000, not below 1001000, and
    // passes, while 32 ms gives 990000 and is too short. The product fits 64 bits because callers
    // have already held every term to INT32_MAX.
    return (static_cast<int64_t>(c.trimEndMs) - c.trimStartMs + 1) * num < 1000 * static_cast<int64_t>(den);
}

// Everything a reader would refuse, refused before a byte is written.
void CheckWritable(const SeixDescription& d)
{
    CheckRange(d.streams, 0, 3, "streams");
    CheckRange(d.outWidth, 0, kMaxPictureSide, "output width");
    CheckRange(d.outHeight, 0, kMaxPictureSide, "output height");
    CheckRange(d.frameRateNum, 0, kMaxFrameRateTerm, "output frame rate numerator");
    // The output denominator starts at 1, whereas a clip's may be 0, which counts as an unknown
    // rate.
    CheckRange(d.frameRateDen, 1, kMaxFrameRateTerm, "output frame rate denominator");
    if (d.clips.size() > kSeixMaxClips)
        Unwritable("more than " + std::to_string(kSeixMaxClips) + " clips");
    for (size_t i = 0; i < d.clips.size(); ++i) {
        const SeixClip& c = d.clips[i];
        // Clips are counted from 1 in messages, so the first one is "clip 1".
        const std::string at = "clip " + std::to_string(i + 1) + ": ";
        CheckText(c.source, at + "source");
        if (c.source.empty())
            Unwritable(at + "no source");
        CheckText(c.importer, at + "importer");
        CheckRange(c.trimStartMs, 0, INT32_MAX, at + "trim start");
        CheckRange(c.trimEndMs, -1, INT32_MAX, at + "trim end");
        // The end must lie strictly after the start, so an equal pair is refused; ReadClip applies
        // the same test.
        if (c.trimEndMs != -1 && c.trimEndMs <= c.trimStartMs)
            Unwritable(at + "the trim end " + std::to_string(c.trimEndMs) + " is not after the start " +
                       std::to_string(c.trimStartMs));
        CheckRange(c.movieId, -2, INT32_MAX, at + "movie");
        for (uint32_t edge : c.crop)
            CheckRange(edge, 0, kMaxPictureSide, at + "crop");
        CheckRange(c.interlaced, 0, 1, at + "interlaced");
        // The finite test catches NaN, which neither comparison would.
        if (!std::isfinite(c.volume) || c.volume < 0.0 || c.volume > kMaxVolume)
            Unwritable(at + "volume " + RealText(c.volume) + " is outside 0 to 64");
        CheckRange(c.mute, 0, 1, at + "mute");
        CheckRange(c.format.width, 0, kMaxPictureSide, at + "width");
        CheckRange(c.format.height, 0, kMaxPictureSide, at + "height");
        CheckRange(c.format.frameRate[1], 0, kMaxFrameRateTerm, at + "frame rate numerator");
        CheckRange(c.format.frameRate[0], 0, kMaxFrameRateTerm, at + "frame rate denominator");
        CheckRange(c.format.sampleRate, 0, kMaxSampleRate, at + "sample rate");
        CheckRange(c.format.channels, 0, kMaxChannels, at + "channels");
        // Must follow the range checks on the trim and the rate, which keep its multiplication
        // from overflowing.
        if (ShorterThanAPicture(c))
            Unwritable(at + "the trim from " + std::to_string(c.trimStartMs) + " to " + std::to_string(c.trimEndMs) +
                       " ms is shorter than one picture");
        CheckText(c.audioPath, at + "audio source");
        // The ids matter only with a path, because FormatSeix writes the element only then. Stale
        // ids beside an empty path do not block a save; the loop flag below is treated alike.
        if (!c.audioPath.empty()) {
            CheckRange(c.audioMovieId, -2, INT32_MAX, at + "audio source movie");
            CheckRange(c.audioStreamId, -2, INT32_MAX, at + "audio source stream");
        }
        CheckText(c.replacePath, at + "replacement audio");
        if (!c.replacePath.empty())
            CheckRange(c.replaceLoop, 0, 1, at + "replacement audio loop");
        if (c.effects.size() > kSeixMaxEffects)
            Unwritable(at + "more than " + std::to_string(kSeixMaxEffects) + " effects");
        for (const SeixEffect& effect : c.effects) {
            CheckText(effect.name, at + "effect name");
            if (effect.params.size() > kSeixMaxParams)
                Unwritable(at + "effect " + effect.name + " has more than " + std::to_string(kSeixMaxParams) +
                           " parameters");
            for (const auto& p : effect.params) {
                CheckText(p.first, at + "effect " + effect.name + " parameter name");
                CheckText(p.second, at + "effect " + effect.name + " parameter " + p.first);
            }
        }
    }
}

[[noreturn]] void Unknown(const TiXmlElement* e)
{
    Damaged("unknown element " + Where(e));
}

// Looks at child elements only; stray text and other nodes are left to CheckShape.
void NoChildren(const TiXmlElement* e)
{
    if (const TiXmlElement* child = e->FirstChildElement())
        Unknown(child);
}

// Every attribute and every kind of node of this version is known, and a
// newer version is refused as a whole: anything else is damage. A flipped
// bit turns an attribute's name into an unknown one (its value would be
// lost) and the "<" of an element into text (the element would vanish).
void CheckShape(const TiXmlElement* e, std::initializer_list<const char*> attributes)
{
    // Judges this element's attributes and the kinds of its direct nodes, not which child elements
    // belong there. Each reader must call it for every element it takes and turn away unknown tags
    // itself.
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
        if (std::none_of(attributes.begin(), attributes.end(),
                         [a](const char* known) { return std::strcmp(known, a->Name()) == 0; }))
            Damaged(Where(e) + " has an unknown attribute \"" + std::string(a->Name()).substr(0, 32) + "\"");
    }
    for (const TiXmlNode* n = e->FirstChild(); n; n = n->NextSibling()) {
        // TinyXML drops text made only of white space, so the indentation written by FormatSeix
        // does not count as text here. Comments are let through.
        if (n->Type() == TiXmlNode::TINYXML_TEXT)
            Damaged("text where an element should be, in " + Where(e) + " at line " + std::to_string(n->Row()));
        if (n->Type() != TiXmlNode::TINYXML_ELEMENT && n->Type() != TiXmlNode::TINYXML_COMMENT)
            Damaged("unknown content in " + Where(e) + " at line " + std::to_string(n->Row()));
    }
}

// Attributes left out take the defaults given here. A repeated Format, AudioSource or ReplaceAudio
// overwrites the earlier one, while Effect elements add up in document order.
SeixClip ReadClip(const TiXmlElement* c)
{
    CheckShape(c, {"source", "importer", "trimStart", "trimEnd", "movieId", "cropLeft", "cropTop", "cropRight",
                   "cropBottom", "interlaced", "volume", "mute"});
    SeixClip clip;
    clip.source = Text(c, "source", true);
    // Text only insists that the attribute is there, so an empty source has to be caught
    // separately.
    if (clip.source.empty())
        Damaged(Where(c) + " has no source");
    clip.importer = Text(c, "importer", false);
    clip.trimStartMs = static_cast<int32_t>(Integer(c, "trimStart", 0, INT32_MAX, 0));
    clip.trimEndMs = static_cast<int32_t>(Integer(c, "trimEnd", -1, INT32_MAX, -1));
    if (clip.trimEndMs != -1 && clip.trimEndMs <= clip.trimStartMs)
        Damaged(Where(c) + " ends before it starts");
    clip.movieId = static_cast<int32_t>(Integer(c, "movieId", -2, INT32_MAX, -2));
    // This order fixes the meaning of the crop indices, and FormatSeix writes them back by the
    // same positions.
    const char* cropNames[4] = {"cropLeft", "cropTop", "cropRight", "cropBottom"};
    for (int i = 0; i < 4; ++i)
        clip.crop[i] = static_cast<uint32_t>(Integer(c, cropNames[i], 0, kMaxPictureSide, 0));
    clip.interlaced = static_cast<int>(Integer(c, "interlaced", 0, 1, 0));
    clip.volume = Real(c, "volume", 0.0, kMaxVolume, 1.0);
    clip.mute = static_cast<int>(Integer(c, "mute", 0, 1, 0));
    for (const TiXmlElement* e = c->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const std::string tag = e->Value();
        // Effect is the only child that may hold elements of its own. As this runs before the tag
        // is recognised, an unknown element with children is reported by its first child.
        if (tag != "Effect")
            NoChildren(e);
        if (tag == "Format") {
            CheckShape(e, {"width", "height", "frameRateNum", "frameRateDen", "sampleRate", "channels", "aspect"});
            Moorland::SimpleEditOutputFormat& f = clip.format;
            f.width = static_cast<int32_t>(Integer(e, "width", 0, kMaxPictureSide, 0));
            f.height = static_cast<int32_t>(Integer(e, "height", 0, kMaxPictureSide, 0));
            f.frameRate[1] = static_cast<uint32_t>(Integer(e, "frameRateNum", 0, kMaxFrameRateTerm, 0));
            f.frameRate[0] = static_cast<uint32_t>(Integer(e, "frameRateDen", 0, kMaxFrameRateTerm, 0));
            f.sampleRate = static_cast<int32_t>(Integer(e, "sampleRate", 0, kMaxSampleRate, 0));
            f.channels = static_cast<int32_t>(Integer(e, "channels", 0, kMaxChannels, 0));
            f.aspect = static_cast<uint32_t>(Integer(e, "aspect", 0, UINT32_MAX, 0));
        } else if (tag == "AudioSource") {
            CheckShape(e, {"path", "movieId", "streamId"});
            clip.audioPath = Text(e, "path", true);
            // A missing id here becomes 0, unlike the clip's own movieId, which falls back to -2.
            clip.audioMovieId = static_cast<int>(Integer(e, "movieId", -2, INT32_MAX, 0));
            clip.audioStreamId = static_cast<int>(Integer(e, "streamId", -2, INT32_MAX, 0));
        } else if (tag == "ReplaceAudio") {
            CheckShape(e, {"path", "loop"});
            clip.replacePath = Text(e, "path", true);
            clip.replaceLoop = static_cast<int>(Integer(e, "loop", 0, 1, 0));
        } else if (tag == "Effect") {
            // Tested before adding, so exactly kSeixMaxEffects effects are accepted, the same
            // count the writer allows.
            if (clip.effects.size() >= kSeixMaxEffects)
                Damaged(Where(c) + " has too many effects");
            CheckShape(e, {"name"});
            SeixEffect effect;
            effect.name = Text(e, "name", true);
            for (const TiXmlElement* p = e->FirstChildElement(); p; p = p->NextSiblingElement()) {
                if (std::string(p->Value()) != "Param")
                    Unknown(p);
                NoChildren(p);
                CheckShape(p, {"name", "value"});
                if (effect.params.size() >= kSeixMaxParams)
                    Damaged(Where(e) + " has too many parameters");
                // Repeated names are kept in order; a lookup through SeixEffect::Param finds the
                // first.
                effect.params.emplace_back(Text(p, "name", true), Text(p, "value", true));
            }
            clip.effects.push_back(std::move(effect));
        } else {
            Unknown(e);
        }
    }
    // Has to wait until the children are read, because the trim comes from the clip's attributes
    // and the rate from its Format element.
    if (ShorterThanAPicture(clip))
        Damaged(Where(c) + " is shorter than one picture");
    return clip;
}

// The new element belongs to its parent once linked, and the document frees the whole tree; the
// returned pointer is good only as long as the document lives.
TiXmlElement* Child(TiXmlNode* parent, const char* tag)
{
    return parent->LinkEndChild(new TiXmlElement(tag))->ToElement();
}

} // namespace

// A linear search in which the first match wins. A parameter stored with an empty value returns
// that empty value, not the fallback.
std::string SeixEffect::Param(const std::string& key, const std::string& fallback) const
{
    for (const auto& p : params)
        if (p.first == key)
            return p.second;
    return fallback;
}

namespace {

SeixDescription ParseSeixText(const std::string& text, const std::string& what)
{
    try {
        // Runs before the parser, so text outside kSeixBounds is turned away before TinyXML builds
        // a tree from it.
        QuentaBased::check_stored_xml(text.data(), text.size(), kSeixBounds, what);
    } catch (const CBaseException& e) {
        // Text that is no well-formed XML (or too much of it) is damage; its
        // message says what was found, for the log.
        if (e.GetCode() != QB_ERR_MEDIA)
            throw;
        Damaged(e.GetMsg());
    }
    TiXmlDocument doc;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error())
        Damaged(std::string("not well-formed XML (") + doc.ErrorDesc() + ", line " + std::to_string(doc.ErrorRow()) +
                ")");
    const TiXmlElement* root = doc.RootElement();
    if (!root || std::string(root->Value()) != kRoot)
        Damaged("not an edit description");
    CheckShape(root, {"version"});
    // The fallback 0 lies below the accepted range, so it can only mean a missing attribute; a
    // written "0" is already refused by Integer.
    const int version = static_cast<int>(Integer(root, "version", 1, 1000, 0));
    if (version == 0)
        Damaged("the description has no version");
    // Must come before the loop over the children: an element that only a newer version knows
    // would otherwise be reported as damage instead of "Newer".
    if (version > SeixDescription::kVersion)
        throw Refusal{{FailureKind::EditDescriptionRefused, {{"why", "Newer"}, {"version", std::to_string(version)}}}};
    SeixDescription d;
    // Clips keep their order in the document, which is the order FormatSeix writes. Without an
    // Output element the description keeps its initial output settings.
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const std::string tag = e->Value();
        if (tag == "Output") {
            NoChildren(e);
            CheckShape(e, {"streams", "width", "height", "frameRateNum", "frameRateDen"});
            d.streams = static_cast<int>(Integer(e, "streams", 0, 3, 0));
            d.outWidth = static_cast<int>(Integer(e, "width", 0, kMaxPictureSide, 0));
            d.outHeight = static_cast<int>(Integer(e, "height", 0, kMaxPictureSide, 0));
            d.frameRateNum = static_cast<uint32_t>(Integer(e, "frameRateNum", 0, kMaxFrameRateTerm, 0));
            d.frameRateDen = static_cast<uint32_t>(Integer(e, "frameRateDen", 1, kMaxFrameRateTerm, 1));
        } else if (tag == "Clip") {
            if (d.clips.size() >= kSeixMaxClips)
                Damaged("too many clips");
            d.clips.push_back(ReadClip(e));
        } else {
            // Every element of this version is known: another one is damage,
            // and skipping it would lose what it held without a word.
            Unknown(e);
        }
    }
    return d;
}

} // namespace

SeixDescription ParseSeix(const std::string& text)
{
    try {
        return ParseSeixText(text, "(edit description text)");
    } catch (const Refusal& refused) {
        // Only a Refusal is translated here; other exceptions pass through unchanged.
        QuentaBased::RaiseFailure(QB_ERR_MEDIA, refused.failure, __LINE__, __FILE__);
    }
}

SeixDescription LoadSeix(const std::string& path)
{
    // Read outside the try block, so a failure to read the file keeps its own error and is not
    // reported as a refused description.
    const std::string text = QuentaBased::read_stored_file(path, kSeixMaxFileBytes);
    try {
        return ParseSeixText(text, path);
    } catch (const Refusal& refused) {
        // The file read, named after the reason.
        QuentaBased::Failure failure = refused.failure;
        // Works on a copy, as the caught refusal is const. The figures "why, detail" become "why,
        // file, detail".
        failure.figures.insert(failure.figures.begin() + 1, {"file", path});
        QuentaBased::RaiseFailure(QB_ERR_MEDIA, failure, __LINE__, __FILE__);
    }
}

std::string FormatSeix(const SeixDescription& d)
{
    // Comes before any node is built, and the casts to int below depend on it: sizes, crop edges
    // and output rate terms are known by then to fit.
    CheckWritable(d);
    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    TiXmlElement* root = Child(&doc, kRoot);
    root->SetAttribute("version", SeixDescription::kVersion);
    TiXmlElement* out = Child(root, "Output");
    out->SetAttribute("streams", d.streams);
    out->SetAttribute("width", d.outWidth);
    out->SetAttribute("height", d.outHeight);
    out->SetAttribute("frameRateNum", static_cast<int>(d.frameRateNum));
    out->SetAttribute("frameRateDen", static_cast<int>(d.frameRateDen));
    for (const SeixClip& clip : d.clips) {
        TiXmlElement* c = Child(root, "Clip");
        c->SetAttribute("source", clip.source);
        c->SetAttribute("importer", clip.importer);
        c->SetAttribute("trimStart", clip.trimStartMs);
        c->SetAttribute("trimEnd", clip.trimEndMs);
        c->SetAttribute("movieId", clip.movieId);
        c->SetAttribute("cropLeft", static_cast<int>(clip.crop[0]));
        c->SetAttribute("cropTop", static_cast<int>(clip.crop[1]));
        c->SetAttribute("cropRight", static_cast<int>(clip.crop[2]));
        c->SetAttribute("cropBottom", static_cast<int>(clip.crop[3]));
        c->SetAttribute("interlaced", clip.interlaced);
        // Written through RealText to keep the point and the exact value whatever the locale.
        c->SetAttribute("volume", RealText(clip.volume));
        c->SetAttribute("mute", clip.mute);
        TiXmlElement* f = Child(c, "Format");
        f->SetAttribute("width", clip.format.width);
        f->SetAttribute("height", clip.format.height);
        f->SetAttribute("frameRateNum", std::to_string(clip.format.frameRate[1]));
        f->SetAttribute("frameRateDen", std::to_string(clip.format.frameRate[0]));
        f->SetAttribute("sampleRate", clip.format.sampleRate);
        f->SetAttribute("channels", clip.format.channels);
        // Goes out as text because the reader accepts values up to UINT32_MAX; as an int,
        // 4294967295 would be written as -1 and refused on reading.
        f->SetAttribute("aspect", std::to_string(clip.format.aspect));
        // Left out when there is no path, and reading then leaves the clip's audio source fields
        // at their initial values.
        if (!clip.audioPath.empty()) {
            TiXmlElement* a = Child(c, "AudioSource");
            a->SetAttribute("path", clip.audioPath);
            a->SetAttribute("movieId", clip.audioMovieId);
            a->SetAttribute("streamId", clip.audioStreamId);
        }
        if (!clip.replacePath.empty()) {
            TiXmlElement* r = Child(c, "ReplaceAudio");
            r->SetAttribute("path", clip.replacePath);
            r->SetAttribute("loop", clip.replaceLoop);
        }
        for (const SeixEffect& effect : clip.effects) {
            TiXmlElement* e = Child(c, "Effect");
            e->SetAttribute("name", effect.name);
            for (const auto& p : effect.params) {
                TiXmlElement* pe = Child(e, "Param");
                pe->SetAttribute("name", p.first);
                pe->SetAttribute("value", p.second);
            }
        }
    }
    TiXmlPrinter printer;
    printer.SetIndent("  ");
    doc.Accept(&printer);
    return printer.Str();
}

// Writes the text to a temporary file, flushes it and renames it over the target, so a save that
// fails along the way leaves the previous file as it was.
void SaveSeix(const SeixDescription& d, const std::string& path)
{
    if (path.empty())
        QB_FAULT(QB_ERR_BAD_PARAM, "an edit description saved under no name");
    // Formatted before anything is created, so a description that is refused leaves nothing on
    // disk.
    const std::string text = FormatSeix(d);
    // Kept in the target's directory because rename cannot move a file across file systems.
    std::string tmpl = path + ".XXXXXX";
    // mkstemp replaces the X letters in place, so it needs a writable, null-terminated buffer.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0)
        QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "create " + tmpl, errno, tmpl);
    const std::string tmp(name.data());
    bool ok = true;
    int err = 0;
    size_t done = 0;
    // write may take only part of the data. If it takes 4096 of 5000 bytes, the next pass starts
    // at offset 4096 with 904 left.
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // An interrupted call wrote nothing, so it is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            // A return of 0 sets no errno, so a full disk is reported in its place.
            err = n < 0 ? errno : ENOSPC;
        } else {
            done += static_cast<size_t>(n);
        }
    }
    // Flushed before the rename; otherwise a crash could leave the final name on a file whose data
    // never reached the disk.
    if (ok && fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    // Readable like any file the user makes, not mkstemp's owner-only mode.
    const mode_t mask = umask(0);
    // The mask can be read only by setting it, so the old value is put back at once.
    umask(mask);
    // A mask of 022 gives 0666 & ~022 = 0644.
    fchmod(fd, 0666 & ~mask);
    // Closed even after a failure, so the descriptor is not leaked. close can report a late write
    // error, but an earlier error is kept as the cause.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // Replaces an existing file in one step, so another process opening the path finds either the
    // old description or the complete new one.
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        // Uses the saved err, since the cleanup calls may have changed errno, and names the file
        // the caller asked for instead of the temporary one.
        QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "write " + path, err, path);
    }
}

} // namespace Solvane
