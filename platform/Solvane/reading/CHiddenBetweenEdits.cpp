#include "CHiddenBetweenEdits.h"

#include "ContainerRules.h"

namespace Solvane {

namespace {

bool QuickTimeFamily(const AVFormatContext* ctx)
{
    using Moorland::ContainerRules;
    return ctx && ctx->iformat && ctx->iformat->name &&
           ContainerRules::StructureOf(ctx->iformat->name) == ContainerRules::FileStructure::QuickTimeBoxes;
}

} // namespace

CHiddenBetweenEdits::CHiddenBetweenEdits(const AVFormatContext* ctx)
{
    if (!QuickTimeFamily(ctx))
        return;
    m_firstShown.assign(ctx->nb_streams, AV_NOPTS_VALUE);
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        // FFmpeg reads the index through a stream it does not change.
        AVStream* st = const_cast<AVStream*>(ctx->streams[i]);
        const int entries = avformat_index_get_entries_count(st);
        int64_t firstShown = AV_NOPTS_VALUE;
        bool hiddenAfter = false;
        for (int e = 0; e < entries; ++e) {
            const AVIndexEntry* entry = avformat_index_get_entry(st, e);
            if (!entry)
                break;
            const bool hidden = (entry->flags & AVINDEX_DISCARD_FRAME) != 0;
            if (firstShown == AV_NOPTS_VALUE) {
                if (!hidden)
                    firstShown = entry->timestamp;
                continue;
            }
            hiddenAfter = hiddenAfter || (hidden && entry->timestamp >= firstShown);
        }
        if (hiddenAfter) {
            m_firstShown[i] = firstShown;
            m_any = true;
        }
    }
}

bool CHiddenBetweenEdits::Hidden(const AVPacket* packet) const
{
    if (!m_any || !(packet->flags & AV_PKT_FLAG_DISCARD) || packet->stream_index < 0 ||
        static_cast<size_t>(packet->stream_index) >= m_firstShown.size())
        return false;
    const int64_t firstShown = m_firstShown[static_cast<size_t>(packet->stream_index)];
    const int64_t t = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    return firstShown != AV_NOPTS_VALUE && t != AV_NOPTS_VALUE && t >= firstShown;
}

} // namespace Solvane
