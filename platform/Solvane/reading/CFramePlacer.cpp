/*
 * Gives each frame a start time from an anchor and a count of units since then. Place anchors on a
 * timed frame or takes the time from Next, then counts the frame.
 */
#include "CFramePlacer.h"

namespace Solvane {

void CFramePlacer::Init(AVRational tb, AVRational frameRate, bool sound, int64_t origin)
{
    m_tb = tb;
    m_sound = sound;
    m_followOn = false;
    m_origin = origin;
    m_unit = frameRate.num > 0 && frameRate.den > 0 ? av_inv_q(frameRate) : AVRational{1, 25};
    Forget();
}

int64_t CFramePlacer::Next() const
{
    if (m_anchor == kNoTime)
        return kNoTime;
    // Rescaling the whole count keeps rounding from adding up: 3 pictures at 25 fps in a 1/90000
    // time base lie 10800 after the anchor.
    return SafeAdd(m_anchor, av_rescale_q(m_units, m_unit, m_tb));
}

int64_t CFramePlacer::Place(const AVFrame* frame)
{
    int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE)
        ts = frame->pts;
    if (m_followOn && m_sound && m_anchor != kNoTime)
        ts = AV_NOPTS_VALUE;
    if (ts == AV_NOPTS_VALUE) {
        ts = m_anchor != kNoTime ? Next() : m_origin;
        // Only the first untimed frame sets the anchor; later ones keep it, so the count goes on.
        if (m_anchor == kNoTime) {
            m_anchor = ts;
            m_units = 0;
        }
    } else {
        m_anchor = ts;
        m_units = 0;
    }
    if (m_sound) {
        if (frame->sample_rate > 0) {
            // Counted in the block's own rate; a rate change re-anchors.
            const AVRational unit{1, frame->sample_rate};
            if (av_cmp_q(unit, m_unit) != 0) {
                m_anchor = ts;
                m_units = 0;
                m_unit = unit;
            }
            m_units += frame->nb_samples;
        }
    } else {
        ++m_units;
    }
    return ts;
}

} // namespace Solvane
