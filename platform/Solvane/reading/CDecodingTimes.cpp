/*
 * Fills in missing decoding times by remembering, per stream index, when the next packet decodes.
 * Each packet that ends up with a decoding time moves that mark on by its length, so packets have
 * to come in decoding order. Video packets with neither time but a known length try the picture
 * order first.
 */
#include "CDecodingTimes.h"

#include <algorithm>

namespace Solvane {

void CDecodingTimes::Guess(AVPacket* p, const AVStream* st)
{
    const bool video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    int64_t step = p->duration;
    if (step <= 0 && video) {
        const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        if (rate.num > 0 && rate.den > 0)
            step = av_rescale_q(1, av_inv_q(rate), st->time_base);
    }
    step = std::max<int64_t>(step, 0);
    if (video && p->pts == AV_NOPTS_VALUE && p->dts == AV_NOPTS_VALUE && step > 0 && PlaceRaw(p, st, step))
        return;
    auto next = m_next.find(p->stream_index);
    if (p->dts == AV_NOPTS_VALUE) {
        if (next != m_next.end())
            p->dts = next->second;
        else if (p->pts != AV_NOPTS_VALUE && video)
            p->dts = p->pts - step * st->codecpar->video_delay;
        else
            p->dts = p->pts;
    }
    if (p->dts != AV_NOPTS_VALUE)
        m_next[p->stream_index] = p->dts + step;
}

bool CDecodingTimes::PlaceRaw(AVPacket* p, const AVStream* st, int64_t step)
{
    if (!CPictureOrder::Handles(st->codecpar))
        return false;
    std::unique_ptr<CPictureOrder>& order = m_order[p->stream_index];
    if (!order)
        order.reset(new CPictureOrder(st->codecpar));
    const int64_t shown = order->Shown(p);
    // The first picture is shown at 0 and decoded as many pictures before
    // as the stream reorders them; the others follow one picture apart.
    auto next = m_next.find(p->stream_index);
    p->dts = next != m_next.end() ? next->second : -step * st->codecpar->video_delay;
    // A picture can't show before it decodes, so too early a place is raised to the decoding time.
    p->pts = shown >= 0 ? std::max(shown * step, p->dts) : p->dts;
    m_next[p->stream_index] = p->dts + step;
    return true;
}

} // namespace Solvane
