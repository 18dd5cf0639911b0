/*
 * Reads the disc project text one line at a time into a DiscProject, splitting each line at its
 * first '='. A repeated setting replaces the earlier one, while titles add up and a chapter goes
 * to the title read last, so a title line must come before its chapters. A line that fits no rule
 * ends the reading with an exception; the check for an output and a title waits until the whole
 * file is read.
 */
#include "DiscProject.h"

#include "CBaseException.h"
#include "Failure.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace Solvane {

namespace {

std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Seconds, or [h:]m:s with a fractional last part; -1 for anything else.
double ParseTime(const std::string& text)
{
    double total = 0.0;
    size_t start = 0;
    int parts = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        const std::string part = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // Refuses an empty part, as in "", "5:" or "1::2", and a fourth part.
        if (part.empty() || ++parts > 3)
            return -1.0;
        char* end = nullptr;
        const double v = std::strtod(part.c_str(), &end);
        // strtod accepts "nan" and "inf"; !(v >= 0.0) is also true for NaN, which v < 0.0 would
        // let through.
        if (!end || *end != '\0' || !(v >= 0.0) || !std::isfinite(v))
            return -1.0;
        // "1:02:03.5" runs through 1 and 62 to 3723.5.
        total = total * 60.0 + v;
        if (colon == std::string::npos)
            return total;
        start = colon + 1;
    }
}

// The project's refusal of its line `number` (0: of no line).
[[noreturn]] void Refuse(const char* path, const char* why, int number, const std::string& key = std::string())
{
    if (!key.empty())
        QB_FAIL(QB_ERR_BAD_PARAM, FailureKind::DiscProjectRefused, {"file", path}, {"why", why},
                {"line", std::to_string(number)}, {"key", key});
    if (number > 0)
        QB_FAIL(QB_ERR_BAD_PARAM, FailureKind::DiscProjectRefused, {"file", path}, {"why", why},
                {"line", std::to_string(number)});
    QB_FAIL(QB_ERR_BAD_PARAM, FailureKind::DiscProjectRefused, {"file", path}, {"why", why});
}

} // namespace

DiscProject ReadDiscProject(const char* path)
{
    if (!path)
        QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
    std::ifstream in(path);
    if (!in)
        QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "read the disc project", errno ? errno : EIO, path);
    DiscProject project;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Trimming takes '\r' too, so lines that end in "\r\n" read the same.
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            Refuse(path, "BadLine", number);
        const std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        if (key == "output") {
            project.output = value;
        } else if (key == "image") {
            project.image = value;
        } else if (key == "standard") {
            project.pal = value != "NTSC" && value != "ntsc";
        } else if (key == "aspect") {
            project.wide = value != "4:3";
        } else if (key == "title") {
            project.titles.push_back(DiscTitle{value, {}});
        } else if (key == "chapter") {
            const double seconds = ParseTime(value);
            if (project.titles.empty() || seconds < 0.0 || seconds > 24.0 * 3600.0)
                Refuse(path, "BadChapter", number);
            // The 24-hour limit keeps this at 86,400,000 or less, which fits 32 bits.
            const uint32_t ms = static_cast<uint32_t>(std::lround(seconds * 1000.0));
            std::vector<uint32_t>& marks = project.titles.back().chaptersMs;
            // A mark at zero, or one equal to another after rounding, is dropped without a
            // refusal; sorting lets the file give marks in any order.
            if (ms > 0 && std::find(marks.begin(), marks.end(), ms) == marks.end()) {
                marks.push_back(ms);
                std::sort(marks.begin(), marks.end());
            }
        } else {
            Refuse(path, "UnknownKey", number, key.substr(0, 64));
        }
    }
    // getline ends the loop at the end of the file and on a read error alike; without this test a
    // half-read project could pass.
    if (in.bad())
        QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "read the disc project", errno ? errno : EIO, path);
    if (project.output.empty() || project.titles.empty())
        Refuse(path, "NoOutputOrTitle", 0);
    return project;
}

} // namespace Solvane
