#include "CProcessorLoad.h"

#include <fstream>
#include <sstream>

namespace Moorland {

CProcessorLoad::CProcessorLoad(const std::string& sTimesFile) : m_sTimesFile(sTimesFile), m_last(Read()) {}

std::map<int, CProcessorLoad::Times> CProcessorLoad::Read() const
{
    std::map<int, Times> times;
    std::ifstream in(m_sTimesFile);
    std::string sLine;
    // "cpuN user nice system idle iowait irq softirq steal ...": waiting
    // for the disk is idle time; the guest columns are within user and nice.
    while (std::getline(in, sLine)) {
        if (sLine.compare(0, 3, "cpu") != 0 || sLine.size() < 4 || sLine[3] < '0' || sLine[3] > '9')
            continue;
        std::istringstream fields(sLine.substr(3));
        int nCpu = -1;
        uint64_t value[8] = {};
        fields >> nCpu;
        for (uint64_t& v : value)
            fields >> v;
        if (nCpu < 0 || fields.fail())
            continue;
        Times& t = times[nCpu];
        t.nBusy = value[0] + value[1] + value[2] + value[5] + value[6] + value[7];
        t.nAll = t.nBusy + value[3] + value[4];
    }
    return times;
}

std::map<int, double> CProcessorLoad::Busy()
{
    const std::map<int, Times> now = Read();
    std::map<int, double> busy;
    bool bShort = false;
    bool bRestart = now.empty();
    for (const auto& entry : now) {
        const auto before = m_last.find(entry.first);
        // A processor brought online since, or counts that went back: the
        // span starts again from here.
        if (before == m_last.end() || entry.second.nAll < before->second.nAll ||
            entry.second.nBusy < before->second.nBusy) {
            bRestart = true;
            break;
        }
        const uint64_t nAll = entry.second.nAll - before->second.nAll;
        const uint64_t nBusy = entry.second.nBusy - before->second.nBusy;
        bShort = bShort || nAll < kMinTicks;
        busy[entry.first] = nBusy >= nAll ? 1.0 : static_cast<double>(nBusy) / static_cast<double>(nAll);
    }
    if (bRestart) {
        m_last = now;
    } else if (!bShort) {
        m_busy = busy;
        m_last = now;
    }
    return m_busy;
}

} // namespace Moorland
