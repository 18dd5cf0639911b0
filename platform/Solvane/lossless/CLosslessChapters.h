#pragma once

// The chapters of a lossless output: those of every clip within its range,
// on the output's clock. A chapter that goes on over a cut between two
// clips that follow each other in their source (the parts of a split clip)
// stays one chapter.

#include "CFFCopyClip.h"
#include "SolvaneFF.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Solvane {

class CLosslessChapters
{
public:
    // Takes a clip's chapters within its range, counted from `offsetMs`,
    // where the clip starts in the output.
    void Keep(const AVFormatContext* in, const CopyClipRange& range, int64_t offsetMs);
    void Clear()
    {
        m_chapters.clear();
        m_lastPath.clear();
    }
    bool Empty() const { return m_chapters.empty(); }
    // Gives the output its chapters, before its header is written.
    void WriteTo(AVFormatContext* out) const;

private:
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
