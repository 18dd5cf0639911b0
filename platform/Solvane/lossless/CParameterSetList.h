#pragma once

// The H.264 or HEVC parameter sets of the clips of one lossless output, for
// the description of its picture stream: every clip's, each kind and id
// once.

#include "SolvaneFF.h"

#include <string>
#include <vector>

namespace Solvane {

class CParameterSetList
{
public:
    // Takes the sets of a clip's picture stream (`first`: the output's
    // first clip).
    void Keep(const AVCodecParameters* video, bool first);
    void Clear()
    {
        m_sets.clear();
        m_others.clear();
        m_differ = false;
    }
    const std::vector<std::string>& Sets() const { return m_sets; }
    // Whether a later clip brought a set the first one lacks.
    bool Differ() const { return m_differ; }

private:
    std::vector<std::string> m_sets;
    std::vector<std::string> m_others; // described units that are no sets
    bool m_differ = false;
};

} // namespace Solvane
