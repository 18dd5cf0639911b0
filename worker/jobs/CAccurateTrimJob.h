#pragma once

// An accurate trim: the media manager's trim manager cuts the range frame
// exactly and keeps the job record's state and figures itself.

#include <string>

namespace Moorland {

class CJobContext;
class IAccurateTrimManager;
struct LosslessClipMeasure;

class CAccurateTrimJob
{
public:
    explicit CAccurateTrimJob(CJobContext& job);
    // Throws on a failure.
    void DoAccurateTrim();

private:
    // Throws when the written output holds less of its pictures than the
    // trim planned to copy, or no sound or pictures at all.
    void CheckWritten(IAccurateTrimManager* trim);
    void CheckClips(IAccurateTrimManager* trim);
    // The clip's sound against where and how long it was planned; `place`
    // names the clip (from 1).
    void CheckClipSound(const LosslessClipMeasure& m, const std::string& place);
    // Another sound track or a subtitle track of the clip against its plan.
    void CheckClipTrack(const LosslessClipMeasure& m, const std::string& place);

    CJobContext& m_job;
    // The output holds more than one sound track: each is named by its track.
    bool m_severalSounds = false;
};

} // namespace Moorland
