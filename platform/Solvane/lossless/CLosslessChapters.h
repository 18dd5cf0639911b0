#pragma once

// The chapters of a lossless output: those of every clip within its range,
// on the output's clock. A chapter that goes on over a cut between two
// clips that follow each other in their source (the parts of a split clip)
// stays one chapter.

#include "CFFCopyClip.h"
#include "LosslessCheckPlan.h"
#include "SolvaneFF.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Solvane {

class CLosslessChapters
{
public:
    // Takes a clip's chapters within what its copy keeps of its range,
    // `keptFromMs` to `keptToMs` (ms from its source's start; a range to
    // the source's end keeps them to their own end), counted from
    // `offsetMs`, where the clip starts in the output.
    void Keep(const AVFormatContext* in, const CopyClipRange& range, int64_t keptFromMs, int64_t keptToMs,
              int64_t offsetMs);
    // Takes one chapter of a source (ms from its start) as Keep takes each:
    // what lies within `fromMs` to `toMs` (-1: the end), counted from `fromMs`.
    void KeepWithin(int64_t startMs, int64_t endMs, const std::string& title, int64_t fromMs, int64_t toMs);
    void Clear()
    {
        m_chapters.clear();
        m_lastPath.clear();
    }
    bool Empty() const { return m_chapters.empty(); }
    // Gives the output its chapters, before its header is written.
    void WriteTo(AVFormatContext* out) const;
    // The chapters the output gets, as a plan holds them; and those of a
    // plan taken as they are.
    std::vector<Moorland::PlannedChapter> Planned() const
    {
        std::vector<Moorland::PlannedChapter> planned;
        for (const Chapter& c : m_chapters)
            planned.push_back({c.startMs, c.endMs, c.title});
        return planned;
    }
    void Take(const std::vector<Moorland::PlannedChapter>& planned)
    {
        Clear();
        for (const Moorland::PlannedChapter& c : planned)
            m_chapters.push_back({c.startMs, c.endMs, c.title, 0, false});
    }

private:
    // Takes the part of a chapter (ms from its source's start) within
    // `from` to `to`, counted from `offsetMs`; one that `goesOn` over the
    // cut before it lengthens the one kept last.
    void KeepPart(int64_t start, int64_t end, const char* title, unsigned sourceIndex, int64_t from, int64_t to,
                  int64_t offsetMs, bool goesOn);

    struct Chapter
    {
        int64_t startMs;
        int64_t endMs;
        std::string title;
        unsigned sourceIndex; // the chapter's place among its source's
        bool cutAtEnd;        // the clip's range ends inside it
    };
    std::vector<Chapter> m_chapters; // in the output's time
    // The last clip kept: its source and where its range ends there.
    std::string m_lastPath;
    int64_t m_lastEndMs = -1;
};

} // namespace Solvane
