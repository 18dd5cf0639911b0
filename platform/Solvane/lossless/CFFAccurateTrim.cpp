#include "CFFAccurateTrim.h"

#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "FFErrors.h"
#include "Failure.h"
#include "sysutils_string.h"
#include "ConvertTaskInfo2.h"
#include "IProfile.h"
#include "SeixDescription.h"
#include "SolvaneEdit.h"
#include "moorlan_srcutils/moorlan_job_kinds.h"
#include "moorlan_srcutils/moorlan_url.h"
#include "../reading/CFFMediaFile.h"

#include <map>
#include <set>

namespace Solvane {

namespace {

// Timelines named as clips of a timeline are followed this deep.
const int kEditDepth = 4;

// The clips as the timeline cut them; their effects and sound settings are
// not applied to a copy. A clip that is itself a timeline (a task's
// description holds the edited one) stands for its clips.
void AddEditClips(const std::string& path, int depth, std::vector<CopyClipRange>& clips)
{
    for (const SeixClip& clip : LoadSeix(path).clips) {
        const Moorland::CSourceURL url(clip.source);
        if (Moorland::IsEditDescriptionSource(clip.importer.c_str(), clip.source.c_str())) {
            if (depth + 1 >= kEditDepth)
                QB_FAIL(QB_ERR_MEDIA, FailureKind::TimelineNotCopied, {"file", path}, {"why", "TooDeep"});
            if (clip.trimStartMs != 0 || clip.trimEndMs != -1)
                QB_FAIL(QB_ERR_MEDIA, FailureKind::TimelineNotCopied, {"file", url.GetFilePath()},
                        {"why", "ClipTrimmed"});
            AddEditClips(url.GetFilePath(), depth + 1, clips);
            continue;
        }
        CopyClipRange range;
        range.path = url.GetFilePath();
        range.startMs = clip.trimStartMs;
        range.endMs = clip.trimEndMs;
        // The streams the clip plays: its chosen sound track is the one it keeps first.
        range.videoStream = url.GetVideoStreamID();
        range.audioStream = url.GetAudioStreamID();
        clips.push_back(range);
    }
}

// The output's container as the profile names it: its muxer, and the
// extension that finds one where the output's name has none.
void ReadContainer(IProfile* profile, LosslessTarget& target)
{
    IFileProfile* file = profile->GetFileProfile();
    if (!file)
        QB_FAULT(QB_ERR_UNEXPECTED, "a profile without its file settings");
    const char* muxer = file->GetMuxerName();
    target.format = muxer ? muxer : "";
    const char* ext = file->GetFileExt();
    target.extension = ext && std::string(ext) != ".*" ? ext : "";
}

} // namespace

CFFAccurateTrim::CFFAccurateTrim(const std::string& destination) : m_destination(destination) {}

CFFAccurateTrim::~CFFAccurateTrim() = default;

bool CFFAccurateTrim::SetSource(const char* address, const char* importerName, IProfile* profile)
{
    return QB_GUARDED(false, {
        if (!address || !*address || !profile)
            QB_FAULT(QB_ERR_BAD_POINTER, "no source address or profile");
        m_target = LosslessTarget();
        m_target.path = m_destination;
        ReadContainer(profile, m_target);
        IProfileParams* params = profile->GetParams();
        m_target.exact = params && params->GetInt("AccurateTrimMode") == 1;
        m_remux = params && Moorland::JobKindFromRemux(params->GetInt("remux")) == Moorland::JobKind::PacketRemux;
        ReadPlan(params, address);
        m_sourceAddress = address;
        m_clips.clear();
        m_planText.clear();
        const Moorland::CSourceURL url(address);
        m_sourcePath = url.GetFilePath();
        m_edit = Moorland::IsEditDescriptionSource(importerName, address);
        if (m_edit && m_planned && m_plan.version >= 1) {
            // The clips as the task's check read them from this source: its
            // description is not read again.
            for (const Moorland::PlannedClip& planned : m_plan.clips)
                m_clips.push_back(
                    {planned.path, planned.startMs, planned.endMs, planned.videoStream, planned.audioStream});
        } else if (m_edit) {
            AddEditClips(m_sourcePath, 0, m_clips);
            if (m_clips.empty())
                QB_FAIL(QB_ERR_MEDIA, FailureKind::TimelineNotCopied, {"file", m_sourcePath}, {"why", "NoClips"});
        } else {
            CopyClipRange range;
            range.path = m_sourcePath;
            range.videoStream = url.GetVideoStreamID();
            range.audioStream = url.GetAudioStreamID();
            m_clips.push_back(range);
        }
        // A remux leaves out the kind of stream its profile leaves out.
        IFileProfile* file = profile->GetFileProfile();
        const Moorland::AVInclude include = Moorland::AVIncludeFromValue(file ? file->GetAVInclude() : 0);
        for (CopyClipRange& range : m_clips) {
            if (m_remux && !Moorland::IncludesVideo(include))
                range.videoStream = -1;
            else if (m_remux && !Moorland::IncludesAudio(include))
                range.audioStream = -1;
        }
        m_copy.reset();
        m_hasSource = true;
        return true;
    });
}

void CFFAccurateTrim::ReadPlan(IProfileParams* params, const char* address)
{
    m_planned = false;
    m_plan = Moorland::LosslessCheckPlan();
    if (!params || !params->HasParam(Moorland::kLosslessCheckParam))
        return;
    // A plan that can't be read is a damaged task: nothing of it is
    // guessed, and its job does not run.
    std::string why;
    if (!Moorland::ReadLosslessCheckPlan(params->GetString(Moorland::kLosslessCheckParam), &m_plan, &why))
        QB_FAULT(QB_ERR_BAD_PARAM, "the task's lossless plan can't be read: " + why);
    if (m_plan.version >= 1 && m_plan.source != address)
        QB_FAULT(QB_ERR_BAD_PARAM,
                 "the task's lossless plan is of " + m_plan.source + ", not of its source " + address);
    m_planned = true;
}

bool CFFAccurateTrim::SetTaskInfo(Moorland::ConvertTaskInfo2* record)
{
    return QB_GUARDED(false, {
        if (!record)
            QB_FAULT(QB_ERR_BAD_POINTER, "no job record");
        if (!m_hasSource)
            QB_FAULT(QB_ERR_UNEXPECTED, "the trim was given its task before its source");
        if (record->TrimStart < 0 || (record->TrimLength < 0 && record->TrimLength != -1))
            QB_FAULT(QB_ERR_BAD_PARAM, "the record's trim range " + std::to_string(record->TrimStart) + " ms + " +
                                           std::to_string(record->TrimLength) + " ms");
        // One file is cut at the record's range; a timeline's clips carry
        // their own. A range over the whole timeline is not one its clips'
        // copy can take: written whole, the timeline would be the wrong
        // range reported as done.
        if (m_edit && (record->TrimStart != 0 || record->TrimLength != -1)) {
            const std::string from = QuentaBased::Format("%.2f", record->TrimStart / 1000.0);
            if (record->TrimLength > 0)
                QB_FAIL(QB_ERR_BAD_PARAM, FailureKind::TimelineNotCopied, {"file", m_sourcePath}, {"why", "TaskTrim"},
                        {"from", from}, {"length", QuentaBased::Format("%.2f", record->TrimLength / 1000.0)});
            QB_FAIL(QB_ERR_BAD_PARAM, FailureKind::TimelineNotCopied, {"file", m_sourcePath}, {"why", "TaskTrim"},
                    {"from", from});
        }
        if (!m_edit) {
            m_clips.front().startMs = record->TrimStart;
            m_clips.front().endMs = record->TrimLength == -1 ? -1 : int64_t(record->TrimStart) + record->TrimLength;
        }
        m_copy.reset();
        m_record = record;
        return true;
    });
}

// The copy tells the job's figures as it goes, through its long calls too.
void CFFAccurateTrim::WatchProgress()
{
    if (m_progressCall)
        m_copy->OnProgress([call = m_progressCall, context = m_progressContext] { call(context); });
}

bool CFFAccurateTrim::CopyAsPlanned()
{
    if (!m_planned || !m_plan.copy.known || m_plan.clips.size() != m_clips.size())
        return false;
    // The decisions are of the clips as planned: a job's own range of its
    // file (a record's trim) is planned by the job.
    for (size_t i = 0; i < m_clips.size(); ++i) {
        const CopyClipRange& clip = m_clips[i];
        const Moorland::PlannedClip& planned = m_plan.clips[i];
        if (clip.path != planned.path || clip.startMs != planned.startMs || clip.endMs != planned.endMs ||
            clip.videoStream != planned.videoStream || clip.audioStream != planned.audioStream ||
            !Moorland::UnchangedSinceCheck(m_plan, clip.path))
            return false;
    }
    m_copy.reset(new CFFLosslessCopy(m_clips, m_target));
    WatchProgress();
    m_copy->TakePlan(m_plan.copy);
    m_facts = m_plan.facts;
    m_notices = m_plan.notices;
    return true;
}

void CFFAccurateTrim::MakeCopy(bool usePlan)
{
    if (!m_hasSource)
        QB_FAULT(QB_ERR_UNEXPECTED, "the trim was begun without a source");
    if (m_copy)
        return;
    // Every file as the task's check found it: the copy takes its
    // decisions as they are.
    if (usePlan && CopyAsPlanned())
        return;
    usePlan = usePlan && m_planned;
    // A source that holds less than its header states is refused before
    // anything is written, in the words every other job kind uses. The
    // task's check did so for each file it read: one unchanged since is
    // not read again.
    std::set<std::string> checked;
    bool changed = false;
    // The files as they are before they are read, for the plan this check
    // makes: one that changes while it is read is checked again by the job.
    std::vector<Moorland::CheckedFile> stamps;
    // Each source file is opened once: this look and the copy of every
    // clip of it read the file it opened.
    std::map<std::string, std::unique_ptr<CKernelSampleCopy>> opened;
    for (const CopyClipRange& clip : m_clips) {
        if (!checked.insert(clip.path).second)
            continue;
        if (usePlan && Moorland::UnchangedSinceCheck(m_plan, clip.path))
            continue;
        Moorland::CheckedFile stamp;
        if (!usePlan && Moorland::StampFile(clip.path, &stamp))
            stamps.push_back(stamp);
        changed = true;
        std::unique_ptr<CKernelSampleCopy>& own = opened[clip.path];
        own = OpenKernelCopy(clip.path);
        CFFMediaFile::Open(clip.path, false, own ? own->Input() : nullptr);
    }
    m_copy.reset(new CFFLosslessCopy(m_clips, m_target));
    WatchProgress();
    for (auto& [path, own] : opened)
        if (own)
            m_copy->ReadSourceThrough(path, std::move(own));
    // A clip whose file was replaced since the check is not the clip the
    // check's verdict is about.
    if (usePlan && changed)
        m_copy->ExpectFacts(m_plan.facts);
    m_copy->Check();
    m_facts = m_copy->Facts();
    m_notices = m_copy->Notices();
    SayEachOnce(m_notices, m_clips.front().path);
    if (usePlan && !changed)
        m_notices = m_plan.notices;
    if (!usePlan)
        m_planText = PlanText(std::move(stamps));
}

std::string CFFAccurateTrim::PlanText(std::vector<Moorland::CheckedFile> stamps) const
{
    Moorland::LosslessCheckPlan plan;
    plan.version = Moorland::kLosslessPlanVersion;
    plan.source = m_sourceAddress;
    for (const CopyClipRange& clip : m_clips)
        plan.clips.push_back({clip.path, clip.startMs, clip.endMs, clip.videoStream, clip.audioStream});
    plan.files = std::move(stamps);
    plan.notices = m_notices;
    plan.facts = m_facts;
    if (m_copy)
        plan.copy = m_copy->Planned();
    return Moorland::WriteLosslessCheckPlan(plan);
}

bool CFFAccurateTrim::Check()
{
    return QB_GUARDED(false, {
        m_copy.reset();
        m_planText.clear();
        if (m_remux && !m_edit) {
            std::vector<Moorland::CheckedFile> stamps(1);
            if (!Moorland::StampFile(m_clips.front().path, &stamps.front()))
                stamps.clear();
            CheckRemux();
            m_planText = PlanText(std::move(stamps));
        } else {
            MakeCopy(false);
        }
        m_copy.reset();
        return true;
    });
}

void CFFAccurateTrim::CheckRemux()
{
    CFFLosslessCopy remux(m_clips, m_target);
    remux.CheckRemux();
    m_facts.clear();
    m_notices = remux.Notices();
}

const Moorland::LosslessNotice* CFFAccurateTrim::GetNotices(uint32_t* count)
{
    if (count)
        *count = static_cast<uint32_t>(m_notices.size());
    return m_notices.empty() ? nullptr : m_notices.data();
}

const char* CFFAccurateTrim::GetClipFacts(uint32_t clip)
{
    return clip < m_facts.size() ? m_facts[clip].c_str() : nullptr;
}

const char* CFFAccurateTrim::GetPlan()
{
    return m_planText.empty() ? nullptr : m_planText.c_str();
}

bool CFFAccurateTrim::OpenFile()
{
    return QB_GUARDED(false, {
        if (!m_record)
            QB_FAULT(QB_ERR_UNEXPECTED, "the trim was opened without its task");
        if (m_destination.empty())
            QB_FAULT(QB_ERR_BAD_PARAM, "the trim has no destination");
        MakeCopy(true);
        m_record->SetDuration(m_copy->LengthMs() > 0 ? m_copy->LengthMs() / 1000.0 : 1.0);
        m_copy->Begin();
        m_open = true;
        m_done = false;
        return true;
    });
}

int CFFAccurateTrim::WriteNext()
{
    return QB_GUARDED(-1, {
        if (!m_open || !m_copy)
            QB_FAULT(QB_ERR_UNEXPECTED, "the trim was written before it was opened");
        if (m_done)
            return 0;
        if (m_copy->Step())
            return 1;
        m_done = true;
        return 0;
    });
}

void CFFAccurateTrim::SetProgressCall(void (*call)(void* context), void* context)
{
    m_progressCall = call;
    m_progressContext = context;
}

void CFFAccurateTrim::GetProgress(int64_t* writtenMs, int64_t* lengthMs, uint64_t* bytes, double* readBack)
{
    if (readBack)
        *readBack = m_copy ? m_copy->ReadBack() : 0;
    if (writtenMs)
        *writtenMs = m_copy ? m_copy->WrittenMs() : 0;
    if (lengthMs)
        *lengthMs = m_copy ? m_copy->LengthMs() : 0;
    if (bytes)
        *bytes = m_copy ? m_copy->Bytes() : 0;
}

void CFFAccurateTrim::GetPlannedLength(int64_t* videoMs, int64_t* audioMs)
{
    if (videoMs)
        *videoMs = m_copy ? m_copy->PicturesMs() : -1;
    if (audioMs)
        *audioMs = m_copy ? m_copy->SoundGivenMs() : -1;
}

bool CFFAccurateTrim::GetClipMeasure(uint32_t clip, Moorland::LosslessClipMeasure* measure)
{
    if (!m_copy || !measure || clip >= m_copy->Measures().size())
        return false;
    *measure = m_copy->Measures()[clip];
    return true;
}

bool CFFAccurateTrim::GetClipTrackMeasure(uint32_t clip, uint32_t n, Moorland::LosslessClipMeasure* measure)
{
    if (!m_copy || !measure || clip >= m_copy->TrackMeasures().size() || n >= m_copy->TrackMeasures()[clip].size())
        return false;
    *measure = m_copy->TrackMeasures()[clip][n];
    return true;
}

bool CFFAccurateTrim::CloseFile()
{
    return QB_GUARDED(false, {
        if (!m_open)
            return true;
        m_open = false;
        // Only a whole output gets its trailer.
        m_copy->End(m_done);
        if (!m_done)
            QB_FAIL_STEP(QB_ERR_UNEXPECTED, MediaStep::FinishOutput, m_destination,
                         "the trim was closed before it was written whole");
        return true;
    });
}

void CFFAccurateTrim::Release()
{
    delete this;
}

} // namespace Solvane
