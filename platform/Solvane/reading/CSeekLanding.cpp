/*
 * Gathers what a source finds after a seek into one late flag, which is set but never cleared, so
 * each landing needs its own object.
 */
#include "CSeekLanding.h"

#include "ShownPicture.h"

#include <algorithm>

namespace Solvane {

CSeekLanding::CSeekLanding(uint32_t targetMs, int64_t backoffMs, bool fromFileStart)
    : m_targetMs(targetMs), m_backoffMs(backoffMs), m_fromFileStart(fromFileStart)
{}

void CSeekLanding::UnplacedPicture()
{
    if (!m_fromFileStart)
        m_late = true;
    m_pictureSeen = true;
}

bool CSeekLanding::PictureAtOrBefore(int64_t ms)
{
    const bool first = !m_pictureSeen;
    m_pictureSeen = true;
    if (Moorland::StartsByTime(ms, m_targetMs))
        return true;
    // Once a picture has been seen, one past the target only ends the search.
    if (first && !m_fromFileStart)
        m_late = true;
    return false;
}

void CSeekLanding::NoPicture()
{
    if (!m_pictureSeen && !m_fromFileStart)
        m_late = true;
}

void CSeekLanding::FirstSound(int64_t start100ns, int64_t soundStart100ns)
{
    SoundFrom(start100ns, soundStart100ns, m_targetMs * Moorland::kTicksPerMs);
}

void CSeekLanding::FirstCopiedSound(int64_t start100ns, int64_t soundStart100ns, int64_t from100ns)
{
    SoundFrom(start100ns, soundStart100ns, from100ns);
}

void CSeekLanding::SoundFrom(int64_t start100ns, int64_t soundStart100ns, int64_t due100ns)
{
    // From a 4000 ms backoff on, sound no longer makes the landing late, though pictures still
    // can.
    if (m_fromFileStart || m_backoffMs >= kSoundBackoffLimitMs)
        return;
    // With a target of 1000 ms and sound beginning at 1500, a block at 1501 passes and one at 1502
    // is late.
    if (start100ns > std::max(due100ns, soundStart100ns) + Moorland::kTicksPerMs)
        m_late = true;
}

} // namespace Solvane
