#pragma once

// The plan of a lossless task, made by the task's check and carried to the
// worker in the job's profile: the clips the check read from the task's
// source (each with its range and the streams it plays), the notices of its
// verdict, and the size and time of change of every file the check read,
// as they were before it read them. The worker copies the planned clips
// without reading the source's description again, takes the verdict from
// here and does not check a file again that is unchanged since; a file
// that changed is checked again, and refused where it no longer holds what
// the check judged.
//
// The parameter's text: "plan=1", then one ";source=" entry (the address
// the clips were read from), ";clip=" entries (path, start ms, end ms or
// -1, picture stream, sound stream), ";file=" entries (path, size, time of
// change in ns), ";notice=" entries (kind, container, codec, language,
// clip, degrees) and ";facts=" entries (the facts each clip was judged on,
// in the clips' order), their fields separated by ',' with '%', ',', ';'
// and control characters written as %XX. From version 2 the plan holds the
// copy's decisions too (PlannedCopy): ";copy=" (the output's length, its
// pictures' length, whether its pictures are written with start codes),
// ";clipplan=" entries (each clip's pictures, in the clips' order),
// ";track=" entries (a clip's sound or subtitle stream as the copy keeps
// it, then the times of the cues it keeps), ";later=" entries (a later
// clip's stream that gets a track of its own), ";attached=" entries (a
// clip's attached file the output keeps, by name) and ";chapter=" entries
// (the output's chapters). A worker handed those copies without planning
// again where every file is unchanged. A task of version 1 carries no
// decisions, one of an earlier version "checked" and no source or clips:
// its worker plans the copy itself.
#include "IAccurateTrimManager.h"

#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace Moorland {

// The job profile's parameter that holds the check.
constexpr const char* kLosslessCheckParam = "LosslessCheck";

struct CheckedFile
{
    std::string path;
    int64_t size = -1;
    int64_t changedNs = -1;
};

// The version of the plan's text this build writes and reads; 0 is the
// "checked" text of earlier versions, which plans no clips, 1 one without
// the copy's decisions.
constexpr int32_t kLosslessPlanVersion = 2;

// A clip as the check read it from the task's source: its file, its range
// in it (ms; end -1: to the file's end) and the streams it plays (stream
// indexes; -2 the file's best, -1 none).
struct PlannedClip
{
    std::string path;
    int64_t startMs = 0;
    int64_t endMs = -1;
    int32_t videoStream = -2;
    int32_t audioStream = -2;
};

// One sound or subtitle stream of a clip as the copy keeps it: its
// stream index, whether it is the clip's chosen sound, its kind (1 sound,
// 2 subtitles) and codec (FFmpeg's name), the sound's span against the
// clip's first picture (ms; only where `soundKnown`, to its own end where
// `soundToOwnEnd`), and the cues kept (ms against the clip's first picture).
struct PlannedCopyTrack
{
    int32_t clip = 0;
    int32_t stream = -1;
    int32_t chosen = 0;
    int32_t kind = 0;
    std::string codec;
    int32_t soundKnown = 0;
    int32_t soundToOwnEnd = 0;
    int64_t soundOffsetMs = 0;
    int64_t soundSpanMs = 0;
    std::vector<int64_t> cuesMs;
};

// A clip's stream, or a clip's attached file by its name.
struct PlannedClipPart
{
    int32_t clip = 0;
    int32_t stream = -1;
    std::string name;
};

struct PlannedChapter
{
    int64_t startMs = 0;
    int64_t endMs = 0;
    std::string title;
};

// What the copy decided: how long its output lasts, how its pictures are
// written, what each clip keeps and where its tracks go.
struct PlannedCopy
{
    bool known = false; // version 2 on, a copy's check
    int64_t lengthMs = 0;
    int64_t picturesMs = 0;
    int32_t startCodes = 0;
    std::vector<int64_t> clipPictures; // in the clips' order
    std::vector<PlannedCopyTrack> tracks;
    std::vector<PlannedClipPart> laterTracks;
    std::vector<PlannedClipPart> attachedFiles;
    std::vector<PlannedChapter> chapters;
};

struct LosslessCheckPlan
{
    int32_t version = 0;
    std::string source;             // the address the clips were read from (version 1)
    std::vector<PlannedClip> clips; // version 1
    std::vector<CheckedFile> files;
    std::vector<LosslessNotice> notices;
    std::vector<std::string> facts; // Moorland::JoinFactsText of each clip
    PlannedCopy copy;               // version 2
};

// The file's size and time of change now; false when it can't be seen.
inline bool StampFile(const std::string& path, CheckedFile* stamp)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return false;
    stamp->path = path;
    stamp->size = static_cast<int64_t>(st.st_size);
    stamp->changedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

// The file as the check found it, unchanged now.
inline bool UnchangedSinceCheck(const LosslessCheckPlan& plan, const std::string& path)
{
    CheckedFile now;
    if (!StampFile(path, &now))
        return false;
    for (const CheckedFile& f : plan.files)
        if (f.path == path)
            return f.size == now.size && f.changedNs == now.changedNs;
    return false;
}

namespace LosslessCheckText {

inline void Put(std::string& out, const std::string& field)
{
    for (unsigned char c : field) {
        if (c == '%' || c == ',' || c == ';' || c < 0x20 || c == 0x7F) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
}

inline std::vector<std::string> Fields(const std::string& entry)
{
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < entry.size(); ++i) {
        const char c = entry[i];
        if (c == ',') {
            fields.emplace_back();
        } else if (c == '%' && i + 2 < entry.size()) {
            const std::string hex = entry.substr(i + 1, 2);
            char* end = nullptr;
            const long value = std::strtol(hex.c_str(), &end, 16);
            if (end != hex.c_str() + 2)
                return {};
            fields.back() += static_cast<char>(value);
            i += 2;
        } else if (c == '%') {
            return {};
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

inline bool Number(const std::string& text, int64_t* value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0')
        return false;
    *value = n;
    return true;
}

inline std::string Numbers(std::initializer_list<int64_t> values)
{
    std::string text;
    for (int64_t v : values)
        text += "," + std::to_string(v);
    return text;
}

inline void PutCopy(std::string& text, const PlannedCopy& copy)
{
    text += ";copy=" + Numbers({copy.lengthMs, copy.picturesMs, copy.startCodes}).substr(1);
    for (int64_t pictures : copy.clipPictures)
        text += ";clipplan=" + std::to_string(pictures);
    for (const PlannedCopyTrack& t : copy.tracks) {
        text += ";track=" + Numbers({t.clip, t.stream, t.chosen, t.kind}).substr(1) + ",";
        Put(text, t.codec);
        text += Numbers({t.soundKnown, t.soundToOwnEnd, t.soundOffsetMs, t.soundSpanMs});
        for (int64_t cue : t.cuesMs)
            text += "," + std::to_string(cue);
    }
    for (const PlannedClipPart& later : copy.laterTracks)
        text += ";later=" + Numbers({later.clip, later.stream}).substr(1);
    for (const PlannedClipPart& file : copy.attachedFiles) {
        text += ";attached=" + std::to_string(file.clip) + ",";
        Put(text, file.name);
    }
    for (const PlannedChapter& c : copy.chapters) {
        text += ";chapter=" + Numbers({c.startMs, c.endMs}).substr(1) + ",";
        Put(text, c.title);
    }
}

} // namespace LosslessCheckText

inline std::string WriteLosslessCheckPlan(const LosslessCheckPlan& plan)
{
    using LosslessCheckText::Put;
    std::string text = "checked";
    if (plan.version != 0) {
        text = "plan=" + std::to_string(plan.version) + ";source=";
        Put(text, plan.source);
    }
    for (const PlannedClip& c : plan.clips) {
        text += ";clip=";
        Put(text, c.path);
        text += "," + std::to_string(c.startMs) + "," + std::to_string(c.endMs) + "," + std::to_string(c.videoStream) +
                "," + std::to_string(c.audioStream);
    }
    for (const CheckedFile& f : plan.files) {
        text += ";file=";
        Put(text, f.path);
        text += "," + std::to_string(f.size) + "," + std::to_string(f.changedNs);
    }
    for (const LosslessNotice& n : plan.notices) {
        text += ";notice=" + std::to_string(static_cast<int32_t>(n.kind)) + ",";
        Put(text, n.container);
        text += ",";
        Put(text, n.codec);
        text += ",";
        Put(text, n.language);
        text += ",";
        Put(text, n.clip);
        text += "," + std::to_string(n.degrees);
    }
    for (const std::string& f : plan.facts) {
        text += ";facts=";
        Put(text, f);
    }
    if (plan.version >= 2 && plan.copy.known)
        LosslessCheckText::PutCopy(text, plan.copy);
    return text;
}

namespace LosslessCheckText {

// The numbers of `f` from `from` to its end; false where one is none.
inline bool NumbersFrom(const std::vector<std::string>& f, size_t from, std::vector<int64_t>& values)
{
    for (size_t i = from; i < f.size(); ++i) {
        int64_t n = 0;
        if (!Number(f[i], &n))
            return false;
        values.push_back(n);
    }
    return true;
}

inline bool Int32(int64_t n)
{
    return n >= INT32_MIN && n <= INT32_MAX;
}

// One entry of the copy's decisions into `copy`; false where it is none.
inline bool ReadCopyEntry(const std::string& name, const std::vector<std::string>& f, PlannedCopy& copy)
{
    std::vector<int64_t> n;
    if (name == "copy" && f.size() == 3 && NumbersFrom(f, 0, n) && (n[2] == 0 || n[2] == 1)) {
        copy.known = true;
        copy.lengthMs = n[0];
        copy.picturesMs = n[1];
        copy.startCodes = static_cast<int32_t>(n[2]);
    } else if (name == "clipplan" && f.size() == 1 && NumbersFrom(f, 0, n) && n[0] >= 0) {
        copy.clipPictures.push_back(n[0]);
    } else if (name == "track" && f.size() >= 9 && NumbersFrom({f[0], f[1], f[2], f[3]}, 0, n) && Int32(n[0]) &&
               Int32(n[1]) && n[0] >= 0 && n[1] >= 0 && (n[3] == 1 || n[3] == 2) && !f[4].empty()) {
        std::vector<int64_t> rest;
        if (!NumbersFrom(f, 5, rest))
            return false;
        PlannedCopyTrack t;
        t.clip = static_cast<int32_t>(n[0]);
        t.stream = static_cast<int32_t>(n[1]);
        t.chosen = n[2] != 0;
        t.kind = static_cast<int32_t>(n[3]);
        t.codec = f[4];
        t.soundKnown = rest[0] != 0;
        t.soundToOwnEnd = rest[1] != 0;
        t.soundOffsetMs = rest[2];
        t.soundSpanMs = rest[3];
        t.cuesMs.assign(rest.begin() + 4, rest.end());
        copy.tracks.push_back(t);
    } else if (name == "later" && f.size() == 2 && NumbersFrom(f, 0, n) && n[0] > 0 && n[1] >= 0 && Int32(n[0]) &&
               Int32(n[1])) {
        copy.laterTracks.push_back({static_cast<int32_t>(n[0]), static_cast<int32_t>(n[1]), std::string()});
    } else if (name == "attached" && f.size() == 2 && NumbersFrom({f[0]}, 0, n) && n[0] >= 0 && Int32(n[0]) &&
               !f[1].empty()) {
        copy.attachedFiles.push_back({static_cast<int32_t>(n[0]), -1, f[1]});
    } else if (name == "chapter" && f.size() == 3 && NumbersFrom({f[0], f[1]}, 0, n) && n[1] >= n[0]) {
        copy.chapters.push_back({n[0], n[1], f[2]});
    } else {
        return false;
    }
    return true;
}

// Whether the copy's decisions, where the plan holds any, are each of one
// of its clips, and follow a ";copy=" entry.
inline bool CopyFitsClips(const LosslessCheckPlan& plan)
{
    const PlannedCopy& c = plan.copy;
    const size_t clips = plan.clips.size();
    auto ofAClip = [clips](int32_t clip) { return clip >= 0 && static_cast<size_t>(clip) < clips; };
    if (!c.known)
        return c.clipPictures.empty() && c.tracks.empty() && c.laterTracks.empty() && c.attachedFiles.empty() &&
               c.chapters.empty();
    if (c.clipPictures.size() != clips)
        return false;
    for (const PlannedCopyTrack& t : c.tracks)
        if (!ofAClip(t.clip))
            return false;
    for (const std::vector<PlannedClipPart>* parts : {&c.laterTracks, &c.attachedFiles})
        for (const PlannedClipPart& part : *parts)
            if (!ofAClip(part.clip))
                return false;
    return true;
}

// One entry of the text into `read`; false where it is no entry of its version.
inline bool ReadEntry(const std::string& name, const std::vector<std::string>& f, LosslessCheckPlan& read)
{
    int64_t a = 0, b = 0, c = 0, d = 0;
    if (read.version >= 2 && ReadCopyEntry(name, f, read.copy))
        return true;
    if (name == "file" && f.size() == 3 && Number(f[1], &a) && Number(f[2], &b)) {
        read.files.push_back({f[0], a, b});
    } else if (name == "notice" && f.size() == 6 && Number(f[0], &a) && Number(f[5], &b)) {
        read.notices.push_back({static_cast<LosslessNoticeKind>(a), f[1], f[2], f[3], f[4], static_cast<int32_t>(b)});
    } else if (name == "facts" && f.size() == 1) {
        read.facts.push_back(f[0]);
    } else if (name == "clip" && read.version >= 1 && f.size() == 5 && !f[0].empty() && Number(f[1], &a) &&
               Number(f[2], &b) && Number(f[3], &c) && Number(f[4], &d) && a >= 0 && (b == -1 || b >= a) && c >= -2 &&
               c <= INT32_MAX && d >= -2 && d <= INT32_MAX) {
        read.clips.push_back({f[0], a, b, static_cast<int32_t>(c), static_cast<int32_t>(d)});
    } else {
        return false;
    }
    return true;
}

} // namespace LosslessCheckText

// False, with the plan empty and `why` saying what is wrong, for a text
// that is no plan of this version: damaged, or written by a newer version.
// Nothing of such a text is taken.
inline bool ReadLosslessCheckPlan(const char* text, LosslessCheckPlan* plan, std::string* why = nullptr)
{
    *plan = LosslessCheckPlan();
    auto refuse = [why](const std::string& what) {
        if (why)
            *why = what;
        return false;
    };
    if (!text)
        return refuse("no text");
    const std::string all = text;
    std::vector<std::string> entries(1);
    for (char c : all) {
        if (c == ';')
            entries.emplace_back();
        else
            entries.back() += c;
    }
    LosslessCheckPlan read;
    size_t first = 1;
    if (entries.front() != "checked") {
        int64_t version = 0;
        if (entries.front().compare(0, 5, "plan=") != 0 ||
            !LosslessCheckText::Number(entries.front().substr(5), &version) || version < 1)
            return refuse("it starts with no version: \"" + entries.front() + "\"");
        if (version > kLosslessPlanVersion)
            return refuse("version " + std::to_string(version) + " is newer than this build's");
        read.version = static_cast<int32_t>(version);
        if (entries.size() < 2 || entries[1].compare(0, 7, "source=") != 0)
            return refuse("it names no source");
        const std::vector<std::string> source = LosslessCheckText::Fields(entries[1].substr(7));
        if (source.size() != 1 || source[0].empty())
            return refuse("its source is damaged");
        read.source = source[0];
        first = 2;
    }
    for (size_t i = first; i < entries.size(); ++i) {
        const std::string& entry = entries[i];
        const size_t eq = entry.find('=');
        if (eq == std::string::npos)
            return refuse("entry " + std::to_string(i) + " is no entry");
        const std::vector<std::string> f = LosslessCheckText::Fields(entry.substr(eq + 1));
        if (!LosslessCheckText::ReadEntry(entry.substr(0, eq), f, read))
            return refuse("entry " + std::to_string(i) + " (" + entry.substr(0, eq) + ") is damaged");
    }
    if (read.version >= 1 && read.clips.empty())
        return refuse("it plans no clip");
    if (!LosslessCheckText::CopyFitsClips(read))
        return refuse("its copy's decisions don't fit its clips");
    *plan = read;
    return true;
}

} // namespace Moorland
