#include "CRemuxJob.h"

#include "CAccurateTrimJob.h"
#include "CJobContext.h"
#include "CJobProfile.h"
#include "CProgressReporter.h"
#include "Failure.h"
#include "HeldTracks.h"
#include "IProfile.h"
#include "ContainerRules.h"
#include "JobRules.h"
#include "Moorlan.h"
#include "SteadyTime.h"
#include "moorlan_src_misc.h"
#include "moorlan_srcutils/moorlan_url.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace Moorland {

namespace {
const char* const kSource = "CRemuxJob";

// A packet time counted from `base`; none stays none.
int64_t Shifted(int64_t t, int64_t base)
{
    return t == COMPRESSED_NO_TIME ? t : t - base;
}
#define RAISE(code, message) throw CBaseException((code), (message), __LINE__, kSource)

// Degrees clockwise the movie's first video stream asks players to turn its
// pictures ("rotate"), 0 when it asks none. The media manager describes such
// a stream at its turned size.
int MovieTurn(const MovieInfo* movie)
{
    for (uint32_t i = 0; movie && movie->metaData && i < movie->metaDataCount; ++i) {
        const MovieMetaData& m = movie->metaData[i];
        if (m.name && m.value && std::strcmp(m.name, "rotate") == 0)
            return std::atoi(m.value);
    }
    return 0;
}

// The muxer that writes the output.
std::string OutputMuxer(IProfile* profile, const std::string& destination)
{
    IFileProfile* file = profile ? profile->GetFileProfile() : nullptr;
    const std::string name = file && file->GetMuxerName() ? file->GetMuxerName() : "";
    return Moorland::ContainerRules::MuxerFor(name, destination, "");
}

// The movie's further sound tracks (where its sound is copied at all) and
// its subtitles that the container `muxer` holds, in the movie's order:
// the remux copies them beside its picture and sound.
std::vector<int> HeldFurtherStreams(const std::string& muxer, const MovieInfo* movie, int videoId, int audioId)
{
    std::vector<int> ids;
    for (uint32_t i = 0; movie && i < movie->streamCount; ++i) {
        const StreamInfo& s = movie->streams[i];
        const bool sound = s.type == StreamTypeAudio && audioId != -1;
        if (s.id == videoId || s.id == audioId || (!sound && s.type != StreamTypeSubtitle) || !s.codecName)
            continue;
        if (Moorland::ContainerRules::Holds(muxer, s.codecName))
            ids.push_back(s.id);
    }
    return ids;
}
} // namespace

CRemuxJob::CRemuxJob(CJobContext& job, CJobProfile& profile) : m_job(job), m_profile(profile) {}

void CRemuxJob::Run()
{
    // A timeline has no packets of its own: its clips' packets are copied
    // as its clips cut them, one after the other.
    if (IsEditDescription(m_job.Job().ImporterName, m_job.SourcePath())) {
        CAccurateTrimJob(m_job).DoAccurateTrim();
        return;
    }
    CSourceURL address(m_job.SourcePath());
    ChooseStreams(address, m_job.Plan().streams);
    const std::string muxerName = OutputMuxer(m_profile.Get(), m_job.DestinationPath());
    CJobContext::PacketSource source =
        m_job.OpenPacketSource(address, [&muxerName](const MovieInfo* movie, int videoId, int audioId) {
            return HeldFurtherStreams(muxerName, movie, videoId, audioId);
        });
    IAVCompressedSource* packets = source.packets.get();
    const int videoId = source.videoId;
    const int audioId = source.audioId;
    if (const StreamInfo* v = videoId != -1 ? GetStreamInfo(source.movie, videoId) : nullptr) {
        const uint32_t num = FrameRateNum(v->frameRate), den = FrameRateDen(v->frameRate);
        if (num > 0 && den > 0)
            m_frameTicks = int64_t(den) * Moorland::kTicksPerSecond / num;
    }
    CJobContext::JobOutput output = m_job.OpenOutput(m_profile, source.movie, videoId, audioId, true);
    IAVExporter* exporter = output.exporter.get();
    const int outVideo = output.videoId;
    const int outAudio = output.audioId;

    INoEncodingMuxer* muxer = CheckedCall([&] { return exporter->GetNoEncodingMuxer(); },
                                          "Can't get the muxer of the exporter", __LINE__, kSource);
    // Each copied stream keeps its language, title, flags and sample-entry tag.
    auto giveFacts = [&](int id, int out) {
        StreamFacts facts{};
        if (packets->GetStreamFacts(id, &facts))
            muxer->SetStreamFacts(out, &facts);
    };
    if (videoId != -1 && outVideo != -1) {
        giveFacts(videoId, outVideo);
        int size = 0;
        const uint8_t* header = packets->GetStreamHeader(videoId, &size);
        if (header && size > 0)
            muxer->SetStreamHeader(outVideo, header, size);
        // The copy keeps the turn, or players would show it sideways.
        if (videoId == GetFirstStreamID(source.movie, nullptr, StreamTypeVideo)) {
            if (const int turn = MovieTurn(source.movie))
                muxer->SetStreamTurn(outVideo, turn);
        }
    }
    if (audioId != -1 && outAudio != -1) {
        giveFacts(audioId, outAudio);
        int size = 0;
        const uint8_t* header = packets->GetStreamHeader(audioId, &size);
        if (header && size > 0)
            muxer->SetStreamHeader(outAudio, header, size);
        // A stream without a described format is written from its header alone.
        AudioFormatInfo format{};
        if (CheckedEnd([&] { return packets->GetAudioFormat(audioId, &format); }))
            muxer->SetAudioFormat(outAudio, &format);
    }
    // The further sound tracks and subtitles follow, each on an output
    // stream of its own after the profile's.
    std::map<int, FurtherStream> furtherOut; // by source stream id
    int nextOut = std::max(outVideo, outAudio) + 1;
    for (int id : source.furtherIds) {
        const StreamInfo* s = GetStreamInfo(source.movie, id);
        if (!s)
            continue;
        const int out = nextOut++;
        giveFacts(id, out);
        int size = 0;
        const uint8_t* header = packets->GetStreamHeader(id, &size);
        if (header && size > 0)
            muxer->SetStreamHeader(out, header, size);
        AudioFormatInfo format{};
        if (s->type == StreamTypeAudio && CheckedEnd([&] { return packets->GetAudioFormat(id, &format); }))
            muxer->SetAudioFormat(out, &format);
        muxer->AddCopiedStream(out, s->type, s->codecName);
        furtherOut[id] = FurtherStream{out};
    }
    // The source's attached files (the fonts of its subtitles) go along
    // where the container holds them.
    AttachedFile file{};
    for (int i = 0; packets->GetAttachedFile(i, &file); ++i)
        muxer->AddAttachedFile(&file);
    CheckedCall([&] { return muxer->BeginWriting(); }, "Can't BeginWriting", __LINE__, kSource);
    DoReMux(packets, videoId, outVideo, audioId, outAudio, furtherOut, muxer,
            Moorland::ContainerRules::KeepsEditLists(muxerName));
    CheckedReport([&] { muxer->EndWriting(); });
    exporter->Close();
    // The output holds the chosen picture and sound and the further streams,
    // in that order, each in its source's codec.
    std::vector<PlannedTrack> planned;
    auto plan = [&](int id) {
        const StreamInfo* s = GetStreamInfo(source.movie, id);
        PlannedTrack t;
        t.type = s ? s->type : StreamTypeUnknown;
        t.codec = s && s->codecName ? s->codecName : "";
        planned.push_back(t);
    };
    if (videoId != -1 && outVideo != -1)
        plan(videoId);
    if (audioId != -1 && outAudio != -1)
        plan(audioId);
    for (int id : source.furtherIds) {
        if (GetStreamInfo(source.movie, id))
            plan(id);
    }
    CheckTracks(planned, muxerName);
    m_job.FinishOutput(output);
}

void CRemuxJob::DoReMux(IAVCompressedSource* source, int videoId, int videoOut, int audioId, int audioOut,
                        const std::map<int, FurtherStream>& furtherOut, INoEncodingMuxer* muxer, bool editLists)
{
    ConvertTaskInfo2* record = m_job.Record();
    const uint32_t sourceMs = source->GetDuration();
    const JobPlan& plan = m_job.Plan();
    record->SetDuration(JobDuration(sourceMs, plan.trimStartMs, plan.trimLengthMs));
    CProgressReporter progress(record, m_job.Clock());
    uint64_t videoBytes = 0, audioBytes = 0, furtherBytes = 0;
    // The packets' times count from the movie's start, its first shown
    // picture: what an edit list hides lies before it and stays there, so
    // that a container with edit lists hides it again. A trimmed remux
    // starts at the key picture at or before the in-point, and its times
    // count from the in-point, as the ffmpeg program's stream copy counts
    // them (where an edit list hides the lead-in, from the first picture
    // shown from the in-point: TimeZero): the pictures from that key
    // picture and the sound beside them, which the copy needs, stand before
    // the start. A container with edit lists hides them; into one without,
    // the writer moves every time on until the first is 0, and they are
    // shown. Every further stream is moved by the same start.
    const int64_t inPoint = int64_t(plan.trimStartMs) * Moorland::kTicksPerMs;
    const int64_t base = TimeZero(source, videoId != -1 && videoOut != -1 && editLists);
    int64_t last = 0;
    // One stray time is no position (a second ahead may be); the position
    // is where both streams got to.
    CSteadyTime steadyVideo(Moorland::kTicksPerSecond), steadyAudio(Moorland::kTicksPerSecond);
    bool waitKey = true, videoEnded = false, audioEnded = false;
    const bool ranged = plan.trimStartMs != 0 || plan.trimLengthMs != -1;
    int64_t position = 0, untimed = 0;
    m_job.RunLoop(
        &progress,
        [&] {
            CJobContext::LoopUnit unit;
            int id = -1, reserved = 0;
            // Null is the end of the source, or a failure it recorded.
            ICompressedFrame* p = CheckedEnd([&] { return source->ReadPacket(&id, &reserved); });
            if (!p) {
                m_job.CheckSourceEnd(sourceMs, std::min<int64_t>(last / Moorland::kTicksPerMs, INT_MAX));
                unit.more = false;
                return unit;
            }
            const bool chosen = (videoOut != -1 && id == videoId) || (audioOut != -1 && id == audioId);
            if (chosen) {
                (id == videoId ? videoBytes : audioBytes) += p->GetSize();
                const int64_t d = p->GetDecompressTimeStamp();
                // A raw stream's pictures carry no time: each lasts its frame.
                if (d == COMPRESSED_NO_TIME && p->GetPresentTimeStamp() == COMPRESSED_NO_TIME && id == videoId) {
                    p->SetTimeStamp(untimed, untimed);
                    untimed += p->GetDuration() > 0 ? p->GetDuration() : m_frameTicks;
                    last = std::max(last, untimed);
                }
                if (d != COMPRESSED_NO_TIME) {
                    (id == videoId ? steadyVideo : steadyAudio).Add(d);
                    last = std::max<int64_t>({last, steadyVideo.Last(), steadyAudio.Last()});
                }
            }
            auto reached = [inPoint](const CSteadyTime& s) {
                return s.Any() ? std::max<int64_t>(s.Last() - inPoint, 0) / Moorland::kTicksPerMs : -1;
            };
            position = std::max<int64_t>(Together(reached(steadyVideo), reached(steadyAudio), 2000), 0);
            // The range is read once every stream copied got past its end.
            unit.reachedMs = position;
            if (plan.trimLengthMs != -1) {
                const bool done =
                    (videoOut == -1 || videoId == -1 || videoEnded) && (audioOut == -1 || audioId == -1 || audioEnded);
                unit.reachedMs = done ? plan.trimLengthMs : std::min<int64_t>(position, plan.trimLengthMs - 1);
            }
            // A further stream is copied over the range the chosen ones
            // set: from where their times start to the range's end.
            const auto further = chosen ? furtherOut.end() : furtherOut.find(id);
            if (further != furtherOut.end()) {
                furtherBytes += p->GetSize();
                if (!FurtherInRange(p))
                    return unit;
                p->SetTimeStamp(Shifted(p->GetPresentTimeStamp(), base), Shifted(p->GetDecompressTimeStamp(), base));
                CheckedCall([&] { return muxer->WritePacket(further->second.out, p); }, "Can't write a further stream",
                            __LINE__, kSource);
                return unit;
            }
            if (!InRange(id == videoId, p, videoEnded, audioEnded))
                return unit;
            // A range's streams are measured by what of them lies in it: a
            // stream that starts late or ends early in the source is whole.
            const int64_t shown = p->GetPresentTimeStamp();
            const bool written = id == audioId || (id == videoId && (!waitKey || p->IsKeyFrame()));
            if (written && chosen && shown != COMPRESSED_NO_TIME) {
                m_job.CopiedFrom(shown / Moorland::kTicksPerMs);
                if (ranged)
                    m_job.GaveCopied(id == videoId, shown / Moorland::kTicksPerMs,
                                     (shown + std::max<int64_t>(p->GetDuration(), 0)) / Moorland::kTicksPerMs);
            }
            p->SetTimeStamp(Shifted(p->GetPresentTimeStamp(), base), Shifted(p->GetDecompressTimeStamp(), base));
            if (id == videoId) {
                // Packets before the first key picture are dropped, and end nothing.
                if (waitKey && !p->IsKeyFrame())
                    return unit;
                waitKey = false;
                CheckedCall([&] { return muxer->WritePacket(videoOut, p); }, "Can't write video", __LINE__, kSource);
            } else if (id == audioId) {
                CheckedCall([&] { return muxer->WritePacket(audioOut, p); }, "Can't write audio", __LINE__, kSource);
            }
            return unit;
        },
        [&] {
            progress.ReportPosition(static_cast<double>(position), videoBytes + audioBytes + furtherBytes);
            return true;
        });
    if (m_job.Cancelled())
        QB_CANCELLED();
    record->SetPercent(100.0);
}

int64_t CRemuxJob::TimeZero(IAVCompressedSource* source, bool hidesLeadIn) const
{
    // An edit list hides the lead-in up to the output's 0: where the
    // in-point falls between two pictures, 0 is the next picture's start,
    // the sound beside it. A reader that finds no picture at the edit's
    // start shows the next one there, ahead of its sound.
    const int64_t inPoint = int64_t(m_job.Plan().trimStartMs) * Moorland::kTicksPerMs;
    if (!hidesLeadIn || inPoint == 0 || m_frameTicks <= 0)
        return inPoint;
    const int64_t shown = source->GetFirstShownFrom(static_cast<uint32_t>(m_job.Plan().trimStartMs));
    return shown != COMPRESSED_NO_TIME && shown > inPoint && shown - inPoint < m_frameTicks ? shown : inPoint;
}

void CRemuxJob::CheckTracks(const std::vector<PlannedTrack>& planned, const std::string& muxer) const
{
    if (m_job.Cancelled() || !m_job.Job().DstPath || m_job.Job().DstStream)
        return;
    const std::string file = m_job.DestinationPath();
    const HeldFile held =
        ReadHeldFile(m_job.Manager(), m_job.WrittenPath(), file, Moorland::ContainerRules::IsQuickTimeFamily(muxer));
    CheckPlannedTracks(planned, held, muxer, file);
    // A remux copies no data track.
    if (!held.dataTracks.empty())
        QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputLong, {"file", file}, {"extra", "Track"},
                {"track", std::to_string(held.tracks.size() + 1)}, {"stream", "data"},
                {"codec", held.dataTracks.front()});
}

bool CRemuxJob::FurtherInRange(ICompressedFrame* packet) const
{
    // What is read from the key picture the range starts at goes along, as
    // the chosen sound does and as the ffmpeg program's stream copy copies
    // it: a sound frame or a cue before the in-point (one still shown
    // there) leads in, hidden where the chosen pictures' lead-in is. What
    // starts at the range's end stays out.
    const JobPlan& plan = m_job.Plan();
    const int64_t pts = packet->GetPresentTimeStamp();
    if (pts == COMPRESSED_NO_TIME)
        return true;
    return plan.trimLengthMs == -1 || pts < (int64_t(plan.trimStartMs) + plan.trimLengthMs) * Moorland::kTicksPerMs;
}

bool CRemuxJob::InRange(bool video, ICompressedFrame* packet, bool& videoEnded, bool& audioEnded) const
{
    // The range ends where the source's clock reaches its in-point and
    // length, wherever the seek landed (a key picture before the in-point).
    // Read on until the slower stream got there. The pictures stop at the
    // first one decoded at or after the end, as the ffmpeg program's stream
    // copy does, so every picture shown before the end is there with all it
    // refers to; a key picture shown at the end starts what comes after.
    const JobPlan& plan = m_job.Plan();
    if (plan.trimLengthMs == -1)
        return true;
    const int64_t end = (int64_t(plan.trimStartMs) + plan.trimLengthMs) * Moorland::kTicksPerMs;
    const int64_t pts = packet->GetPresentTimeStamp();
    if (video) {
        const int64_t dts = packet->GetDecompressTimeStamp();
        const int64_t decoded = dts != COMPRESSED_NO_TIME ? dts : pts;
        if ((decoded != COMPRESSED_NO_TIME && decoded >= end) ||
            (packet->IsKeyFrame() && pts != COMPRESSED_NO_TIME && pts >= end))
            videoEnded = true;
        return !videoEnded;
    }
    if (pts != COMPRESSED_NO_TIME && pts >= end)
        audioEnded = true;
    return pts == COMPRESSED_NO_TIME || pts < end;
}

} // namespace Moorland
