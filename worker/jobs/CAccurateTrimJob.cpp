#include "CAccurateTrimJob.h"

#include "CJobContext.h"
#include "CProgressReporter.h"
#include "Failure.h"
#include "IAccurateTrimManager.h"
#include "sysutils.h"

#include <algorithm>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace Moorland {

namespace {
const char* const kSource = "CAccurateTrimJob";
// The shares of the row's bar: the copy, then the read-back of what it
// wrote; the rest is the output's check.
constexpr double kCopyShare = 0.9;
constexpr double kReadBackShare = 0.09;
} // namespace

CAccurateTrimJob::CAccurateTrimJob(CJobContext& job) : m_job(job) {}

void CAccurateTrimJob::DoAccurateTrim()
{
    const ConvertTaskLocal& local = m_job.Job();
    ConvertTaskInfo2* record = m_job.Record();
    const std::string destination = QuentaBased::utf8_to_local(m_job.WorkingPath().c_str());
    Released<IAccurateTrimManager> trim(
        CheckedCall([&] { return m_job.Manager()->CreateAccurateTrimManager(destination.c_str()); },
                    "can not create accurate trim manager", __LINE__, kSource));
    CheckedCall([&] { return trim->SetSource(local.SrcPath, local.ImporterName, local.Profile); },
                "DoAccurateTrim error.", __LINE__, kSource);
    CheckedCall([&] { return trim->SetTaskInfo(record); }, "DoAccurateTrim error.", __LINE__, kSource);

    // The trim copies packet by packet; pause, cancel and the figures are
    // the job loop's, as for every other job kind.
    CProgressReporter progress(record, m_job.Clock());
    progress.LookByTheClockToo();
    bool written = false;
    std::function<void()> figures = [&] {
        int64_t writtenMs = 0, lengthMs = 0;
        uint64_t bytes = 0;
        double readBack = 0;
        trim->GetProgress(&writtenMs, &lengthMs, &bytes, &readBack);
        const double copied = lengthMs > 0 ? std::min(1.0, static_cast<double>(writtenMs) / lengthMs) : 0.0;
        progress.Report(kCopyShare * copied + kReadBackShare * readBack, bytes, copied);
    };
    // A long call of the trim (pictures encoded again at a cut, the written
    // file read back) writes the figures as it goes.
    trim->SetProgressCall([](void* context) { (*static_cast<std::function<void()>*>(context))(); }, &figures);
    CheckedCall([&] { return trim->OpenFile(); }, "AccurateTrim Open to file error.", __LINE__, kSource);
    m_job.RunLoop(
        &progress,
        [&] {
            CJobContext::LoopUnit unit;
            const int more = trim->WriteNext();
            if (more < 0)
                QuentaBased::ThrowLastError();
            unit.more = more == 1;
            written = more == 0;
            return unit;
        },
        [&] {
            figures();
            return true;
        });
    if (!written) {
        // Cancelled: the output never gets its trailer and goes.
        trim->CloseFile();
        return;
    }
    CheckedCall([&] { return trim->CloseFile(); }, "AccurateTrim Close file error.", __LINE__, kSource);
    figures();
    // The bytes are the file's, its header and index included.
    struct stat st
    {
    };
    if (stat(destination.c_str(), &st) == 0)
        record->SetBytesWritten(static_cast<int64_t>(st.st_size));
    // The row reaches 100 % once the output has passed its check.
    CheckWritten(trim.get());
    record->SetPercent(100.0);
    m_job.Finish();
}

void CAccurateTrimJob::CheckWritten(IAccurateTrimManager* trim)
{
    // The copy's plan is the measure: its clips' ranges as far as their
    // pictures surely reach. The sound it gave is summed clip by clip,
    // where joined clips' sound may overlap at their seams: it is no
    // measure of the output's.
    int64_t videoMs = -1, audioMs = -1;
    trim->GetPlannedLength(&videoMs, &audioMs);
    if (videoMs <= 0)
        return;
    // Each clip is measured first, so that a clip lost or cut short is
    // named; those ranges are the least the whole holds, and its clips are
    // measured for more, picture by picture.
    CheckClips(trim);
    m_job.GaveCopied(true, 0, videoMs);
    m_job.PromiseOnlyTheLeast();
    m_job.CheckOutput(videoMs / 1000.0, -1.0);
}

void CAccurateTrimJob::CheckClips(IAccurateTrimManager* trim)
{
    // Every clip as the file holds it: its pictures all there, its sound
    // where the plan put it against its own pictures, as long as planned.
    // A seam moves a clip's sound by less than half a frame; anything more
    // has drifted. The failures name the clip by its place on the
    // timeline, from 1 ("clip"): OutputShort with "stream" "video",
    // "pictures" and "planned" (held and written, or held and planned), or
    // "stream" "audio", "held" and "planned" (seconds), or "missing"
    // "Sound"; OutputLong where it holds more than one picture over those
    // written, or more sound than planned; OutputOutOfStep with the clip's
    // drift as "offset". Where the output holds several sound tracks, its
    // chosen sound names its "stream" "audio" and its "track" (from 1) too,
    // and its other sound tracks fail alike; a subtitle track with "stream"
    // "subtitle" and its "track": OutputShort where it holds fewer of the
    // clip's cues than planned ("cues" and "planned"), OutputOutOfStep where
    // a planned cue lies more than half a picture from its place ("offset",
    // "none" where the track holds no cue, and the cue's planned time "at").
    // The copy's own count can't tell of a clip it lost on the way: the
    // plan made before anything was written does. A clip that holds none of
    // the pictures its range was planned to give is lost. The plan's count
    // is of its span in whole pictures of its rate, which a source whose
    // times leap (clusters stamped late) fills with fewer: a clip that holds
    // some is measured against what it gave, below.
    const std::string file = m_job.Job().DstPath ? m_job.Job().DstPath : "";
    LosslessClipMeasure m;
    m_severalSounds = false;
    for (uint32_t clip = 0; trim->GetClipMeasure(clip, &m); ++clip) {
        LosslessClipMeasure t;
        for (uint32_t n = 0; trim->GetClipTrackMeasure(clip, n, &t); ++n)
            m_severalSounds = m_severalSounds || t.stream == 1;
    }
    for (uint32_t clip = 0; trim->GetClipMeasure(clip, &m); ++clip) {
        const std::string place = std::to_string(clip + 1);
        if (m.picturesHeld == 0 && m.picturesPlanned > 0)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputShort, {"file", file}, {"clip", place}, {"stream", "video"},
                    {"pictures", std::to_string(m.picturesHeld)}, {"planned", std::to_string(m.picturesPlanned)},
                    {"source", m_job.SourceName()});
        if (m.picturesHeld < m.picturesGiven)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputShort, {"file", file}, {"clip", place}, {"stream", "video"},
                    {"pictures", std::to_string(m.picturesHeld)}, {"planned", std::to_string(m.picturesGiven)},
                    {"source", m_job.SourceName()});
        if (m.picturesHeld > m.picturesGiven + 1)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputLong, {"file", file}, {"clip", place}, {"stream", "video"},
                    {"pictures", std::to_string(m.picturesHeld)}, {"planned", std::to_string(m.picturesGiven)},
                    {"source", m_job.SourceName()});
        if (m.soundLost)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputShort, {"file", file}, {"clip", place}, {"missing", "Sound"});
        if (m.sound)
            CheckClipSound(m, place);
        // The clip's other sound tracks and its subtitle tracks, each
        // against its own plan.
        LosslessClipMeasure t;
        for (uint32_t n = 0; trim->GetClipTrackMeasure(clip, n, &t); ++n)
            CheckClipTrack(t, place);
    }
}

void CAccurateTrimJob::CheckClipSound(const LosslessClipMeasure& m, const std::string& place)
{
    // A clip's chosen sound is named by its clip alone where it is the
    // output's only sound track; any other by its track too.
    const std::string file = m_job.Job().DstPath ? m_job.Job().DstPath : "";
    const bool named = m.stream == 1 || (m_severalSounds && m.track > 0);
    auto fail = [&](FailureKind kind, bool stream, std::vector<QuentaBased::FailureFigure> figures) {
        QuentaBased::Failure failure{kind, {{"file", file}, {"clip", place}}};
        if (stream || named)
            failure.figures.push_back({"stream", "audio"});
        if (named)
            failure.figures.push_back({"track", std::to_string(m.track)});
        failure.figures.insert(failure.figures.end(), figures.begin(), figures.end());
        failure.figures.push_back({"source", m_job.SourceName()});
        QuentaBased::RaiseFailure(QB_ERR_MEDIA, failure, __LINE__, __FILE__);
    };
    auto seconds = [](int64_t ms) { return QuentaBased::Format("%.2f", ms / 1000.0); };
    // The copy keeps each clip's sound within half of its sound frame (a
    // packet of several frames where the source holds them so) of where its
    // pictures put it, whatever the picture rate; times are kept to the
    // millisecond. Without a known frame, half a picture.
    const int64_t drift = m.soundHeldOffsetMs - m.soundPlannedOffsetMs;
    const int64_t unit = std::max(m.soundFrameMs, m.soundPacketMs);
    const int64_t tolerance = (unit > 0 ? (unit + 1) / 2 : m.pictureMs / 2) + 2;
    if (drift > tolerance || drift < -tolerance)
        fail(FailureKind::OutputOutOfStep, false, {{"offset", seconds(drift)}});
    // The clip's sound lasts at least as planned: one frame (or a packet of
    // several) left out at a seam starts it later, and times are kept to the
    // millisecond. A clip's sound may run on past its plan: a program
    // stream's packets carry several frames, kept whole over the clip's end,
    // and its stated times say how many only roughly; where it runs on, the
    // next clip's offset is measured against its own plan.
    if (!m.soundPlanned || m.soundHeldMs < 0)
        return;
    const int64_t slack = std::max(m.soundFrameMs, m.soundPacketMs) + m.pictureMs / 2 + 2;
    if (m.soundHeldMs + slack < m.soundPlannedMs)
        fail(FailureKind::OutputShort, true,
             {{"held", seconds(m.soundHeldMs)}, {"planned", seconds(m.soundPlannedMs)}});
}

void CAccurateTrimJob::CheckClipTrack(const LosslessClipMeasure& m, const std::string& place)
{
    const std::string file = m_job.Job().DstPath ? m_job.Job().DstPath : "";
    if (m.stream == 1) {
        if (m.soundLost)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputShort, {"file", file}, {"clip", place}, {"stream", "audio"},
                    {"track", std::to_string(m.track)}, {"missing", "Sound"});
        if (m.sound)
            CheckClipSound(m, place);
        return;
    }
    // Every cue the plan keeps of the clip is there and no other, each
    // within half a picture of its planned place.
    if (m.cuesHeld != m.cuesPlanned)
        QB_FAIL(QB_ERR_MEDIA, m.cuesHeld < m.cuesPlanned ? FailureKind::OutputShort : FailureKind::OutputLong,
                {"file", file}, {"clip", place}, {"stream", "subtitle"}, {"track", std::to_string(m.track)},
                {"cues", std::to_string(m.cuesHeld)}, {"planned", std::to_string(m.cuesPlanned)},
                {"source", m_job.SourceName()});
    const int64_t tolerance = m.pictureMs / 2 + 2;
    if (m.cuesPlanned > 0 && (m.cueDriftMs > tolerance || m.cueDriftMs < -tolerance))
        QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputOutOfStep, {"file", file}, {"clip", place}, {"stream", "subtitle"},
                {"track", std::to_string(m.track)},
                {"offset", m.cueDriftMs == INT64_MAX ? "none" : QuentaBased::Format("%.2f", m.cueDriftMs / 1000.0)},
                {"at", QuentaBased::Format("%.2f", m.cuePlannedMs / 1000.0)}, {"source", m_job.SourceName()});
}

} // namespace Moorland
