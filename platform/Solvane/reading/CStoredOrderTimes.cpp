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
    ScanMpegStarts(packet.data, packet.size, [&](uint8_t code, int temporalReference, int type) {
        if (code == kMpegGroupStart)
            head.groupStarts = true;
        if (code != kMpegPictureStart)
            return true;
        head.picture = true;
        head.temporalReference = temporalReference;
        head.type = type;
        return false;
    });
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
