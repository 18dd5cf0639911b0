#include "CHiddenBetweenEdits.h"

#include "ContainerRules.h"
#include "FileTailScan.h"

#include <algorithm>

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
    // Only a list of several stretches hides samples between them: elsewhere
    // a hidden sample after the first shown one is the file's own damage (a
    // run of pictures stamped outside its edit), for the checks of damaged
    // times to find.
    const int64_t at = ctx->pb ? avio_tell(ctx->pb) : -1;
    const std::vector<Mp4TrackEdits> tracks = ctx->pb ? Mp4Edits(ctx->pb) : std::vector<Mp4TrackEdits>();
    if (at >= 0)
        avio_seek(ctx->pb, at, SEEK_SET);
    m_firstShown.assign(ctx->nb_streams, AV_NOPTS_VALUE);
    for (unsigned i = 0; i < ctx->nb_streams && i < tracks.size(); ++i) {
        const auto& starts = tracks[i].starts;
        if (std::count_if(starts.begin(), starts.end(), [](int64_t start) { return start >= 0; }) < 2)
            continue;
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
