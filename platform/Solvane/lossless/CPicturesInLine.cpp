/*
 * Reads packets until the order hands on at least one picture, queues what comes out and gives out
 * one per call; packets of other streams are shown to the callback and dropped.
 */
#include "CPicturesInLine.h"

#include "CBaseException.h"
#include "FFErrors.h"

namespace Solvane {

FF::PacketPtr ReferencedPacket(const AVPacket* packet)
{
    FF::PacketPtr copy = FF::MakePacket();
    if (const int err = av_packet_ref(copy.get(), packet); err < 0)
        QB_FAIL_AV(QB_ERR_MEDIA, MediaStep::ReadSource, err, "");
    return copy;
}

FF::PacketPtr CPicturesInLine::Next()
{
    auto put = [this](AVPacket* p) { m_ready.push_back(ReferencedPacket(p)); };
    FF::PacketPtr packet = FF::MakePacket();
    while (m_ready.empty() && m_error == 0) {
        m_error = m_source ? m_source(packet.get()) : av_read_frame(m_input, packet.get());
        if (m_error >= 0 && m_read)
            m_read(packet.get());
        // The end or a failure releases a picture still held, so the queue can fill once more
        // before null is returned.
        if (m_error < 0)
            m_order.End(put);
        else if (packet->stream_index == m_video)
            m_order.Write(packet.get(), put);
        av_packet_unref(packet.get());
    }
    if (m_ready.empty())
        return nullptr;
    FF::PacketPtr next = std::move(m_ready.front());
    m_ready.pop_front();
    return next;
}

} // namespace Solvane
