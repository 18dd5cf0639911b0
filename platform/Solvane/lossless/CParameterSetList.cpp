#include "CParameterSetList.h"

#include "FFNalUnits.h"

#include <algorithm>
#include <map>

namespace Solvane {

void CParameterSetList::Keep(const AVCodecParameters* video, bool first)
{
    // A set whose kind and id another clip's set holds already stays in
    // its own clip's packets: in the description it would replace the other.
    std::map<int64_t, std::string> byKey;
    for (const std::string& set : m_sets)
        byKey[NalForm::SetKey(video->codec_id, set)] = set;
    for (const std::string& set : NalForm::ParameterSets(video)) {
        if (std::find(m_sets.begin(), m_sets.end(), set) != m_sets.end() ||
            std::find(m_others.begin(), m_others.end(), set) != m_others.end())
            continue;
        const int64_t key = NalForm::SetKey(video->codec_id, set);
        if (!first)
            m_differ = true;
        // Units of the description that are no sets (an encoder's SEI)
        // are only remembered: another clip of the same stream brings them
        // again and differs in nothing.
        if (key < 0) {
            m_others.push_back(set);
            continue;
        }
        if (byKey.count(key))
            continue;
        byKey[key] = set;
        m_sets.push_back(set);
    }
}

} // namespace Solvane
