// The one rule every job kind ends by: its output holds each stream as long
// as its source's stream over the job's range, no shorter and no longer, or
// the job fails saying where the output ends.

#include "CJobContext.h"

#include "Basilvo/Basilvo.h"

#include "Failure.h"
#include "JobRules.h"
#include "moorlan_src_misc.h"
#include "moorlan_srcutils/moorlan_framerate.h"
#include "sysutils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Moorland {

namespace {

// What an output holds of one kind: whether it has the stream, and how long
// the stream lasts from its own first to its own last time (0 unknown).
struct Held
{
    bool present = false;
    double seconds = 0;
};

struct HeldOutput
{
    Held video, audio;
    double picture = 0.04; // how long one picture shows
    // How long one frame of sound lasts: where the writer did not count its
    // packets, the longest a codec here packs (2048 samples at 44.1 kHz).
    double soundFrame = 0.047;
};

// How many frames of sound an output may hold past what it was given: a
// frame at either end, kept on its grid, and its encoder's priming, which a
// stated length leaves out and a copy keeps (up to 2112 samples, three frames
// of 1024 at most).
const double kSoundFramesOver = 5;

// What the file a writer of this job just finished holds: what it wrote, no
// guess of a reader. False when the writer does not know.
bool Written(IAVExporter* writer, bool wantVideo, int videoOut, bool wantAudio, int audioOut, HeldOutput* out)
{
    WrittenStreamInfo video{}, audio{};
    if (!writer || (wantVideo && (videoOut == -1 || !writer->GetWrittenStream(videoOut, &video))) ||
        (wantAudio && (audioOut == -1 || !writer->GetWrittenStream(audioOut, &audio))))
        return false;
    auto held = [](const WrittenStreamInfo& w) {
        Held h;
        h.present = w.packets > 0;
        h.seconds = h.present ? std::max<int64_t>(0, w.endMs - w.firstMs) / 1000.0 : 0.0;
        return h;
    };
    out->video = held(video);
    out->audio = held(audio);
    if (video.packets > 1)
        out->picture = out->video.seconds / static_cast<double>(video.packets);
    if (audio.packets > 1)
        out->soundFrame = out->audio.seconds / static_cast<double>(audio.packets);
    return true;
}

HeldOutput ReadBack(IAVManager* manager, const CJobContext& job, const std::vector<std::string>& files);

} // namespace

void CJobContext::CheckOutput(double videoSeconds, double audioSeconds, IAVExporter* writer, int videoOut, int audioOut,
                              const std::vector<std::string>* parts)
{
    if (Cancelled() || !m_job.DstPath || m_job.DstStream)
        return;
    const bool wantVideo = videoSeconds >= 0;
    const bool wantAudio = audioSeconds >= 0;
    if (!wantVideo && !wantAudio)
        return;
    HeldOutput held;
    if (parts || !Written(writer, wantVideo, videoOut, wantAudio, audioOut, &held))
        held = ReadBack(m_manager, *this, parts ? *parts : std::vector<std::string>{WrittenPath()});
    const std::string name = m_job.DstPath;
    if (!held.video.present && !held.audio.present)
        QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputShort, {"file", name}, {"missing", "PictureAndSound"});
    if (wantVideo && !held.video.present)
        QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputShort, {"file", name}, {"missing", "Picture"});
    if (wantAudio && !held.audio.present)
        QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputShort, {"file", name}, {"missing", "Sound"});
    // Encoders and containers round a stream's end by a picture or a block
    // of sound; anything shorter than that is lost material. Longer, a
    // stream holds at most its last picture whole past what was given, and
    // sound its priming and a frame at either end (kSoundFramesOver): more
    // is material that was never given.
    const double tolerance = std::max(0.15, 2 * held.picture);
    const double longest = LongestGiven(wantVideo ? videoSeconds : -1.0, wantAudio ? audioSeconds : -1.0);
    // The parts of a split are each a whole file: each holds its own last
    // picture whole, and its sound its own encoder's priming and last frame.
    const double files = parts && !parts->empty() ? static_cast<double>(parts->size()) : 1.0;
    if (wantVideo)
        CheckHeld(held.video.seconds, videoSeconds, true, tolerance, longest, files * held.picture);
    if (wantAudio)
        CheckHeld(held.audio.seconds, audioSeconds, false, tolerance, longest,
                  files * kSoundFramesOver * held.soundFrame);
}

double CJobContext::LongestGiven(double videoSeconds, double audioSeconds)
{
    // A writer may lead a stream that starts late in from the output's start,
    // or hold the pictures on to the end of the sound: each stream then
    // spans all that was given, from the first frame of any to the end of
    // the last. A copy leads in from the key picture at or before its start
    // (CopiedFrom), which it was not given as the range's but holds. Where
    // the source's frames were not counted, what it promised of either.
    int64_t firstMs = -1, endMs = -1;
    auto add = [&](int64_t first, int64_t end) {
        if (first < 0 || end < first)
            return;
        firstMs = firstMs < 0 ? first : std::min(firstMs, first);
        endMs = std::max(endMs, end);
    };
    if (videoSeconds >= 0)
        add(m_gaveVideoFirstMs, m_gaveVideoMs);
    if (audioSeconds >= 0)
        add(m_gaveAudioFirstMs, m_gaveAudioMs);
    if (firstMs >= 0)
        return (endMs - std::min(firstMs, m_copiedFromMs)) / 1000.0;
    double longest = 0.0;
    for (double seconds : {videoSeconds, audioSeconds}) {
        if (seconds >= 0)
            longest = std::max(longest, PromisedLength(seconds, -1, -1));
    }
    const int64_t leadInMs = m_copiedFromMs == INT64_MAX ? 0 : int64_t(m_plan.trimStartMs) - m_copiedFromMs;
    return longest + std::max<int64_t>(leadInMs, 0) / 1000.0;
}

void CJobContext::CheckHeld(double heldSeconds, double seconds, bool video, double tolerance, double longest,
                            double frame)
{
    const int64_t gaveFirstMs = video ? m_gaveVideoFirstMs : m_gaveAudioFirstMs;
    const int64_t gaveMs = video ? m_gaveVideoMs : m_gaveAudioMs;
    const double want = PromisedLength(seconds, gaveFirstMs, gaveMs);
    const char* stream = video ? "video" : "audio";
    // Past all that was given a stream holds at most its last frame whole;
    // times are kept to the millisecond on either side.
    const double most = std::max(want, longest);
    if (!m_promisesLeast && heldSeconds > 0 && want > 0 && heldSeconds > most + frame + 0.002)
        QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputLong, {"file", std::string(m_job.DstPath)}, {"stream", stream},
                {"held", QuentaBased::Format("%.2f", heldSeconds)}, {"gave", QuentaBased::Format("%.2f", most)},
                {"source", SourceName()});
    if (heldSeconds <= 0 || want <= 0 || heldSeconds + tolerance >= want)
        return;
    // What the output lacks may be what the source's own times claimed
    // without frames to fill it: a stretch they jump over, a picture stamped
    // to last far on. Where such a stretch accounts for the shortfall, or
    // the output holds what the source's file states of the stream and only
    // the times ran past it, the source is at fault, not the output.
    if (gaveFirstMs >= 0 && gaveMs >= 0) {
        const Hole& hole = video ? m_videoHole : m_audioHole;
        if (hole.Length() > 0 && hole.Length() / 1000.0 + tolerance >= want - heldSeconds)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceTimesDamaged, {"file", SourceName()}, {"stream", stream},
                    {"jumpsFrom", QuentaBased::Format("%.2f", hole.fromMs / 1000.0)},
                    {"jumpsTo", QuentaBased::Format("%.2f", hole.toMs / 1000.0)});
        const bool whole = m_plan.trimStartMs == 0 && m_plan.trimLengthMs == -1;
        const double stated = whole && seconds > 0 ? seconds : 0.0;
        if (stated > 0 && heldSeconds + tolerance >= stated && want > stated + tolerance)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceTimesDamaged, {"file", SourceName()}, {"stream", stream},
                    {"stamped", QuentaBased::Format("%.2f", gaveMs / 1000.0)},
                    {"stated", QuentaBased::Format("%.2f", (gaveFirstMs / 1000.0) + stated)});
    }
    QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputShort, {"file", std::string(m_job.DstPath)}, {"stream", stream},
            {"held", QuentaBased::Format("%.2f", heldSeconds)}, {"gave", QuentaBased::Format("%.2f", want)},
            {"source", SourceName()});
}

double CJobContext::PromisedLength(double seconds, int64_t gaveFirstMs, int64_t gaveMs)
{
    ConvertTaskInfo2* record = Record();
    // The length of what the source gave for a stream, else of what it
    // promised: a timeline's pictures may end before its sound, the last
    // one shown on, whatever its clips' containers state. Every stream is
    // measured from its own first to its own last time, in the output as in
    // what was given: one that starts late is whole.
    if (gaveMs >= 0 && gaveFirstMs >= 0) {
        seconds = (gaveMs - gaveFirstMs) / 1000.0;
        if (m_plan.trimLengthMs != -1)
            seconds = std::min(seconds, m_plan.trimLengthMs / 1000.0);
        return seconds;
    }
    if (seconds <= 0)
        seconds = record->GetDuration() + m_plan.trimStartMs / 1000.0;
    // A length the source only estimated (VBR sound without a header) is no
    // promise: what the source really gave is the measure then.
    if (m_reachedMs >= 0 && ManagerProperty(m_manager, "LengthGuessed") == "1")
        seconds = std::min(seconds, m_reachedMs / 1000.0);
    seconds -= m_plan.trimStartMs / 1000.0;
    if (m_plan.trimLengthMs != -1)
        seconds = std::min(seconds, m_plan.trimLengthMs / 1000.0);
    return seconds;
}

namespace {

// The output's files read back, one after the other (the parts of a split):
// each kind lasts as long as its streams in all of them.
HeldOutput ReadBack(IAVManager* manager, const CJobContext& job, const std::vector<std::string>& files)
{
    HeldOutput held;
    bool pictureKnown = false;
    for (const std::string& file : files) {
        ClearRecordedError();
        Released<IAVImporter> importer(manager->CreateImporter(file.c_str()));
        if (!importer) {
            // The reader's own reason, without the working name it gave: a
            // failure of its own kind keeps its kind and figures.
            const char* recorded = GetQuentaException()->GetExceptionMsg();
            std::string error = recorded ? recorded : "";
            QuentaBased::Failure reason;
            if (QuentaBased::ReadFailure(error, &reason)) {
                if (reason.kind != FailureKind::Unknown)
                    throw CBaseException(QB_ERR_MEDIA, job.FinalNames(error), __LINE__, __FILE__);
                error = reason.Has("error") ? reason.Figure("error") : reason.Figure("system");
            }
            QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputUnreadable, {"file", job.FinalNames(file)}, {"error", error});
        }
        MovieInfo* movie = importer->GetMovieCount() > 0 ? importer->GetMovieInfoAt(0) : nullptr;
        bool seenVideo = false, seenAudio = false;
        for (uint32_t i = 0; movie && i < movie->streamCount; ++i) {
            const StreamInfo& s = movie->streams[i];
            if (s.type != StreamTypeVideo && s.type != StreamTypeAudio)
                continue;
            bool& seen = s.type == StreamTypeVideo ? seenVideo : seenAudio;
            if (seen)
                continue;
            seen = true;
            Held& h = s.type == StreamTypeVideo ? held.video : held.audio;
            h.present = true;
            h.seconds += s.duration > 0 ? s.duration : 0.0;
            if (s.type == StreamTypeVideo && !pictureKnown && s.frameRate && FrameRateNum(s.frameRate)) {
                held.picture = double(FrameRateDen(s.frameRate)) / FrameRateNum(s.frameRate);
                pictureKnown = true;
            }
        }
    }
    return held;
}

} // namespace

double CJobContext::SoundOffset(StreamSpan gaveVideo, StreamSpan gaveAudio, StreamSpan heldVideo, StreamSpan heldAudio,
                                double tolerance)
{
    double offset = std::numeric_limits<double>::quiet_NaN();
    auto measure = [&](double given, double held) {
        if (std::fabs(held) <= tolerance && std::fabs(given) > tolerance)
            return;
        // A stream moved against the other moves both its ends; one end
        // only is material lost or added there, which the lengths tell.
        const double moved = held - given;
        if (std::isnan(offset) || std::fabs(moved) < std::fabs(offset))
            offset = moved;
    };
    measure(gaveAudio.first - gaveVideo.first, heldAudio.first - heldVideo.first);
    measure(gaveAudio.end - gaveVideo.end, heldAudio.end - heldVideo.end);
    return offset;
}

void CJobContext::CheckSoundOffset(IAVExporter* writer, int videoOut, int audioOut)
{
    if (Cancelled() || !m_job.DstPath || m_job.DstStream || !writer || videoOut == -1 || audioOut == -1 ||
        m_gaveVideoFirstMs < 0 || m_gaveAudioFirstMs < 0)
        return;
    WrittenStreamInfo video{}, audio{};
    if (!writer->GetWrittenStream(videoOut, &video) || !writer->GetWrittenStream(audioOut, &audio) ||
        video.packets == 0 || audio.packets == 0)
        return;
    // What was given as it came: a range's ends leave no more than a frame of
    // either stream over them, which the writer cuts or a copy keeps, within
    // the tolerance below.
    auto given = [](int64_t firstMs, int64_t endMs) {
        StreamSpan s;
        s.first = firstMs / 1000.0;
        s.end = std::max(endMs, firstMs) / 1000.0;
        return s;
    };
    auto held = [](const WrittenStreamInfo& w) {
        StreamSpan s;
        s.first = w.firstMs / 1000.0;
        s.end = std::max(w.endMs, w.firstMs) / 1000.0;
        return s;
    };
    const StreamSpan heldVideo = held(video);
    const double picture =
        video.packets > 1 ? (heldVideo.end - heldVideo.first) / static_cast<double>(video.packets) : 0.04;
    // As the lengths: a stream's ends are rounded by a picture or a block of sound.
    const double tolerance = std::max(0.15, 2 * picture);
    const double offset = SoundOffset(given(m_gaveVideoFirstMs, m_gaveVideoMs),
                                      given(m_gaveAudioFirstMs, m_gaveAudioMs), heldVideo, held(audio), tolerance);
    if (!std::isnan(offset) && std::fabs(offset) > tolerance)
        QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputOutOfStep, {"file", std::string(m_job.DstPath)},
                {"offset", QuentaBased::Format("%.2f", offset)}, {"source", SourceName()});
}

} // namespace Moorland
