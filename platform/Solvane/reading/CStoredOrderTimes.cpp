#include "CStoredOrderTimes.h"

namespace Solvane {

namespace {

// What a packet's picture header says, and whether a group of pictures
// starts before it.
struct PictureHead
{
    bool picture = false;
    bool groupStarts = false;
    int temporalReference = 0;
    int type = 0; // 1 I, 2 P, 3 B
};

PictureHead ReadHead(const AVPacket& packet)
{
    PictureHead head;
    const uint8_t* d = packet.data;
    const int size = packet.size;
    for (int i = 0; i + 5 < size; ++i) {
        if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1)
            continue;
        const uint8_t code = d[i + 3];
        if (code == 0xB8) {
            head.groupStarts = true;
        } else if (code == 0x00) {
            head.picture = true;
            head.temporalReference = (d[i + 4] << 2) | (d[i + 5] >> 6);
            head.type = (d[i + 5] >> 3) & 7;
            return head;
        }
        i += 2;
    }
    return head;
}

} // namespace

void CStoredOrderTimes::Restart()
{
    m_read = 0;
    m_groupStart = 0;
    m_groupHeaders = false;
}

void CStoredOrderTimes::Retime(AVPacket* packet)
{
    const PictureHead head = ReadHead(*packet);
    if (!head.picture)
        return;
    // A group starts at its header; a stream without group headers numbers
    // its pictures from each I picture.
    m_groupHeaders = m_groupHeaders || head.groupStarts;
    if (head.groupStarts || (!m_groupHeaders && head.type == 1))
        m_groupStart = m_read;
    packet->pts = m_first + (m_groupStart + head.temporalReference) * m_ticks;
    packet->dts = m_first + (m_read - 1) * m_ticks;
    packet->duration = m_ticks;
    ++m_read;
}

} // namespace Solvane
