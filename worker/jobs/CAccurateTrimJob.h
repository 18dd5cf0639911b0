#pragma once

// An accurate trim: the media manager's trim manager cuts the range frame
// exactly and keeps the job record's state and figures itself.

namespace Moorland {

class CJobContext;
class IAccurateTrimManager;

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

    CJobContext& m_job;
};

} // namespace Moorland
