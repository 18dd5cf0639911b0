#pragma once

// The accurate trim manager: the lossless output of a job. The clips of its
// source (a timeline's edit description, or one file cut at the job
// record's trim range) are written by copying their packets (CFFLosslessCopy);
// the profile's "AccurateTrimMode" 1 cuts at the exact picture, else at
// the next key picture. The caller steps through it (WriteNext) and watches
// the record itself between steps.

#include "CFFLosslessCopy.h"
#include "IAccurateTrimManager.h"
#include "LosslessCheckPlan.h"

#include <memory>
#include <string>
#include <vector>

class IProfileParams;

namespace Solvane {

class CFFAccurateTrim final : public Moorland::IAccurateTrimManager
{
public:
    explicit CFFAccurateTrim(const std::string& destination);

    bool OpenFile() override;
    bool CloseFile() override;
    bool SetTaskInfo(Moorland::ConvertTaskInfo2* record) override;
    void Release() override;
    bool SetSource(const char* address, const char* importerName, IProfile* profile) override;
    int WriteNext() override;
    void GetProgress(int64_t* writtenMs, int64_t* lengthMs, uint64_t* bytes, double* readBack) override;
    void SetProgressCall(void (*call)(void* context), void* context) override;
    bool Check() override;
    const Moorland::LosslessNotice* GetNotices(uint32_t* count) override;
    const char* GetClipFacts(uint32_t clip) override;
    const char* GetPlan() override;
    void GetPlannedLength(int64_t* videoMs, int64_t* audioMs) override;
    bool GetClipMeasure(uint32_t clip, Moorland::LosslessClipMeasure* measure) override;
    bool GetClipTrackMeasure(uint32_t clip, uint32_t n, Moorland::LosslessClipMeasure* measure) override;

private:
    ~CFFAccurateTrim() override;
    // usePlan: where every file is unchanged since the task's check, the
    // copy takes the plan's decisions and verdict and nothing is planned
    // again; else a file unchanged since is not read again before the
    // copy's check. Without the plan, the plan this check makes is kept as
    // its text, with the copy's decisions (each clip's subtitle cues
    // planned too, for the measure of the written file).
    void MakeCopy(bool usePlan);
    // The copy tells the job's figures as it goes.
    void WatchProgress();
    // The copy made of the plan's decisions, where it holds them and every
    // file is unchanged since; false otherwise.
    bool CopyAsPlanned();
    // The job profile's plan, where it carries one; refuses one it can't
    // read, or one made of another source than `address`.
    void ReadPlan(IProfileParams* params, const char* address);
    std::string PlanText(std::vector<Moorland::CheckedFile> stamps) const;
    // The check of a profile of the packet remux: what that job leaves out.
    void CheckRemux();

    std::string m_destination;
    std::string m_sourceAddress;
    std::string m_sourcePath; // the file or timeline the address names
    std::vector<CopyClipRange> m_clips;
    bool m_edit = false;  // the source is an edit description: its clips carry their ranges
    bool m_remux = false; // the profile's job is a packet remux of one file
    LosslessTarget m_target;
    bool m_hasSource = false;
    Moorland::ConvertTaskInfo2* m_record = nullptr;
    std::unique_ptr<CFFLosslessCopy> m_copy;
    bool m_open = false;
    bool m_done = false;
    void (*m_progressCall)(void* context) = nullptr;
    void* m_progressContext = nullptr;
    // What the last check found, as the interface hands it out.
    std::vector<Moorland::LosslessNotice> m_notices;
    std::vector<std::string> m_facts;
    // The check made when the task was handed over, where the job profile
    // carries one.
    bool m_planned = false;
    Moorland::LosslessCheckPlan m_plan;
    // The plan the last Check made, as the job carries it.
    std::string m_planText;
};

} // namespace Solvane
