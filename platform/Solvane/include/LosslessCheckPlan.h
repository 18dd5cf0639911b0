#pragma once

// What the check of a lossless task found, carried to the worker in the
// job's profile: the notices of its verdict, and the size and time of
// change of every file the check read, as they were before it read them.
// The worker takes the verdict from here and does not read a file again
// that is unchanged since; a file that changed is checked again.
//
// The parameter's text: "checked", then ";file=" entries (path, size,
// time of change in ns), ";notice=" entries (kind, container, codec,
// language, clip, degrees) and ";facts=" entries (the facts each clip was
// judged on, in the clips' order), their fields separated by ',' with '%',
// ',', ';' and control characters written as %XX.

#include "IAccurateTrimManager.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

struct LosslessCheckPlan
{
    std::vector<CheckedFile> files;
    std::vector<LosslessNotice> notices;
    std::vector<std::string> facts; // Moorland::JoinFactsText of each clip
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

} // namespace LosslessCheckText

inline std::string WriteLosslessCheckPlan(const LosslessCheckPlan& plan)
{
    using LosslessCheckText::Put;
    std::string text = "checked";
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
    return text;
}

// False, with the plan empty, for a text that is no check (none was made,
// or it is damaged): the worker then checks everything itself.
inline bool ReadLosslessCheckPlan(const char* text, LosslessCheckPlan* plan)
{
    *plan = LosslessCheckPlan();
    if (!text)
        return false;
    const std::string all = text;
    std::vector<std::string> entries(1);
    for (char c : all) {
        if (c == ';')
            entries.emplace_back();
        else
            entries.back() += c;
    }
    if (entries.front() != "checked")
        return false;
    LosslessCheckPlan read;
    for (size_t i = 1; i < entries.size(); ++i) {
        const std::string& entry = entries[i];
        const size_t eq = entry.find('=');
        const std::string name = eq == std::string::npos ? std::string() : entry.substr(0, eq);
        const std::vector<std::string> f =
            LosslessCheckText::Fields(entry.substr(eq == std::string::npos ? 0 : eq + 1));
        int64_t a = 0, b = 0;
        if (name == "file" && f.size() == 3 && LosslessCheckText::Number(f[1], &a) &&
            LosslessCheckText::Number(f[2], &b)) {
            read.files.push_back({f[0], a, b});
        } else if (name == "notice" && f.size() == 6 && LosslessCheckText::Number(f[0], &a) &&
                   LosslessCheckText::Number(f[5], &b)) {
            read.notices.push_back(
                {static_cast<LosslessNoticeKind>(a), f[1], f[2], f[3], f[4], static_cast<int32_t>(b)});
        } else if (name == "facts" && f.size() == 1) {
            read.facts.push_back(f[0]);
        } else {
            return false;
        }
    }
    *plan = read;
    return true;
}

} // namespace Moorland
