#pragma once

// The chapters of a lossless output: those of every clip within its range,
// on the output's clock.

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
    void Clear() { m_chapters.clear(); }
    bool Empty() const { return m_chapters.empty(); }
    // Gives the output its chapters, before its header is written.
    void WriteTo(AVFormatContext* out) const;

private:
    struct Chapter
    {
        int64_t startMs;
        int64_t endMs;
        std::string title;
    };
    std::vector<Chapter> m_chapters; // in the output's time
};

} // namespace Solvane
