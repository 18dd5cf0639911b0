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
        if (std::find(m_sets.begin(), m_sets.end(), set) != m_sets.end())
            continue;
        const int64_t key = NalForm::SetKey(video->codec_id, set);
        if (!first)
            m_differ = true;
        if (key < 0 || byKey.count(key))
            continue;
        byKey[key] = set;
        m_sets.push_back(set);
    }
}

} // namespace Solvane
