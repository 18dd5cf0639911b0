#include "CMultiStreamJob.h"

#include "CAVEncodingThread.h"
#include "CFramesQueue.h"
#include "CJobContext.h"
#include "CJobProfile.h"
#include "CProgressReporter.h"
#include "ContainerRules.h"
#include "EncoderHandOff.h"
#include "Failure.h"
#include "IProfile.h"
#include "JobRules.h"
#include "JobValueChecks.h"
#include "Moorlan.h"
#include "StreamStatist.h"
#include "SteadyTime.h"
#include "sysplatform.h"
#include "moorlan_src_misc.h"
#include "moorlan_srcutils/moorlan_url.h"
#include "profile_multi.h"
#include "sysutils.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace Moorland {

namespace {
const char* const kSource = "CMultiStreamJob";
const unsigned kQueueCapacity = 30;
// Codecs of a multi-stream output that carry a display aspect of their own.
const char* const kMultiAspectCodecs = "xvid,h264,mpeg1video,mpeg2video,dvvideo,h263,wvc1,wmv3";

// The muxer that writes the output.
std::string OutputMuxer(IProfile* profile, const std::string& destination)
{
    IFileProfile* file = profile ? profile->GetFileProfile() : nullptr;
    const std::string name = file && file->GetMuxerName() ? file->GetMuxerName() : "";
    return ContainerRules::MuxerFor(name, destination, "");
}

// The source time (100 ns) that is the output's 0 where an edit list hides
// the lead-in of copied pictures trimmed from `inPoint`: where it falls
// between two pictures, the next picture's start, the sound beside it (a
// reader that finds no picture at the edit's start shows the next one
// there, ahead of its sound).
int64_t EditStart(IAVSource2* source, int64_t inPoint, const StreamInfo* video)
{
    const uint32_t num = video ? FrameRateNum(video->frameRate) : 0, den = video ? FrameRateDen(video->frameRate) : 0;
    if (num == 0 || den == 0)
        return inPoint;
    const int64_t frame = int64_t(den) * Moorland::kTicksPerSecond / num;
    const int64_t shown = source->GetFirstShownFrom(static_cast<uint32_t>(inPoint / Moorland::kTicksPerMs));
    return shown != COMPRESSED_NO_TIME && shown > inPoint && shown - inPoint < frame ? shown : inPoint;
}
// A trimmed copy's source, measured by the reading that copies it (the file
// is opened once), then sought to the in-point.
void StartAtTrimStart(CJobContext& job, IAVSource2* source)
{
    if (job.Plan().trimStartMs == 0)
        return;
    CheckTrimStartWithin(job.Plan(), job.SourcePath(), source->GetDuration());
    SeekToTrimStart(source, job.Plan().trimStartMs, kSource);
}
} // namespace

CMultiStreamJob::CMultiStreamJob(CJobContext& job) : m_job(job) {}

void CMultiStreamJob::ChooseItems()
{
    CSourceURL address(m_job.SourcePath());
    SMItemInfo* items = nullptr;
    const int parsed = CheckedCallIf([&] { return ParserUrlToSMItemInfo(address.GetURL(), &items); },
                                     [](int count) { return count < 0; }, "bad Params", __LINE__, kSource);
    m_items.reset(items);
    m_itemCount = parsed;
}

void CMultiStreamJob::DoMultiExportExecute()
{
    const ConvertTaskLocal& local = m_job.Job();
    CSourceURL address(m_job.SourcePath());
    ChooseItems();

    CJobProfile profile(local.Profile);
    if (!profile.HasFormat())
        QB_FAULT(QB_ERR_UNEXPECTED, "a job profile without its format");
    std::string importerName = local.ImporterName ? local.ImporterName : address.GetProtocol();
    if (importerName.empty())
        importerName = "FFImporter";
    Released<IAVImporter> importer(
        CheckedCall([&] { return m_job.Manager()->CreateImporterByName(importerName.c_str()); },
                    "Can't create importer for the file", __LINE__, kSource));
    // The first pass reads the file with the reader that opened it.
    importer->SetOption(kKeepProbe, "1");
    CheckedCall([&] { return importer->Open(address.GetFilePath().c_str()); }, "Can't Open Importer", __LINE__,
                kSource);
    Released<IAVExporter> exporter(CheckedCall([&] { return m_job.Manager()->CreateExporterByName("FFExporter"); },
                                               "Can't create exporter FFExporter", __LINE__, kSource));
    const bool useOrgAspect = m_job.Plan().useOrgAspect;

    // The multi-stream settings live in the job profile; the view over them
    // goes when the settings are complete.
    std::unique_ptr<CMultiProfile> multi(new CMultiProfile());
    CheckedCall([&] { return multi->SetProfile(local.Profile); }, "Bad profile format", __LINE__, kSource);
    const int profileStreams = multi->GetStreamCount();
    if (m_itemCount <= 0)
        ItemsFromProfile(*multi);
    const uint32_t movieCount = importer->GetMovieCount();
    MovieInfo* movie = movieCount > 0 ? importer->GetMovieInfoAt(movieCount - 1) : nullptr;
    int videoIndex = -1;
    StreamInfo* sv = nullptr;
    if (movie && GetFirstStreamID(movie, &videoIndex, StreamTypeVideo) != -1 && videoIndex >= 0)
        sv = &movie->streams[videoIndex];
    auto setText = [](char*& field, const std::string& text) {
        std::free(field);
        field = ::strdup(text.c_str());
    };
    m_plan.muxer = OutputMuxer(profile.Get(), m_job.DestinationPath());
    m_plan.profileLanguages.assign(static_cast<size_t>(std::max(m_itemCount, 0)), std::string());
    for (int i = 0; i < profileStreams; ++i) {
        ProfileInfo* st = multi->GetStreamInfo(i);
        if (i < m_itemCount && st->pszLanguage)
            m_plan.profileLanguages[static_cast<size_t>(i)] = st->pszLanguage;
        // A copied stream is written in the source's own codec and size.
        if (i < m_itemCount && st->bRemux && movie) {
            StreamInfo* src = GetStreamInfo(movie, m_items[i].nStreamID);
            if (!src)
                continue;
            if (src->codecName && (!st->pszCodecName || !*st->pszCodecName))
                setText(st->pszCodecName, src->codecName);
            if (st->nStreamType == StreamTypeVideo) {
                st->nWidth = src->width;
                st->nHeight = src->height;
                st->dFrameRate = CompleteFrameRate(0.0, FrameRateNum(src->frameRate), FrameRateDen(src->frameRate));
            } else if (st->nStreamType == StreamTypeAudio) {
                st->nSampleRate = src->sampleRate;
                st->nChannels = src->channels;
            }
            multi->SetStreamInfo(i, st);
            continue;
        }
        if (st->nStreamType != StreamTypeVideo || !sv)
            continue;
        if (st->nWidth <= 0 || st->nHeight <= 0) {
            st->nWidth = sv->width;
            st->nHeight = sv->height;
        }
        if (st->dFrameRate < 0.00001) {
            const uint32_t num = FrameRateNum(sv->frameRate), den = FrameRateDen(sv->frameRate);
            st->dFrameRate = den == 0 ? num : static_cast<double>(num) / den;
        }
        const std::string aspect = st->pszAspect ? st->pszAspect : "";
        if (useOrgAspect && (aspect.empty() || aspect[0] == '0')) {
            const double dar = DisplayAspect(*sv);
            const std::string codec = st->pszCodecName ? st->pszCodecName : "";
            // A ProRes job writes the display aspect as text.
            if (m_job.Plan().prores || (!codec.empty() && QuentaBased::StrPos(kMultiAspectCodecs, 0, codec) >= 0)) {
                setText(st->pszAspect, QuentaBased::IntToStr(static_cast<int>(dar * 90.0)) + ":90");
            } else {
                int width = st->nWidth, height = st->nHeight;
                FitToAspect(width, height, dar, &width, &height);
                st->nWidth = width;
                st->nHeight = height;
                setText(st->pszAspect, "");
            }
        }
        multi->SetStreamInfo(i, st);
    }
    multi.reset();

    m_job.OpenJobOutput(exporter.get());
    IMultiMuxer2* muxer = CheckedCall([&] { return exporter->GetMultiMuxer(); }, "Can't get the muxer of the exporter",
                                      __LINE__, kSource);
    if (m_job.AllProcessors())
        muxer->SetEncodingThreads(QuentaBased::get_cpu_count());
    // Copied pictures are written once: only an encoded one takes two passes.
    bool encodesPicture = false;
    for (int i = 0; i < m_itemCount; ++i)
        encodesPicture = encodesPicture || (m_items[i].eStreamType == StreamTypeVideo && !m_items[i].bCompress);
    m_job.SettleOnStreams(encodesPicture, true);
    const int passes = m_job.Plan().passes;
    CheckedCall([&] { return muxer->SetEncodingPass(passes); }, "Can't SetEncodingPass", __LINE__, kSource);
    // Copied pictures of a trimmed range start at the key picture at or
    // before it: times count from the range's start where an edit list
    // hides that lead-in (as the ffmpeg program's stream copy does), from
    // the first frame written elsewhere, as a trimmed remux does.
    const int64_t trimStart = static_cast<int64_t>(m_job.Plan().trimStartMs) * Moorland::kTicksPerMs;
    const bool hideLeadIn = CopiesEveryStream() && ContainerRules::KeepsEditLists(m_plan.muxer);

    auto makeSource = [&]() {
        Released<IAVSource2> source(
            CheckedCall([&] { return importer->CreateMultiSource(address.GetMovieID(), m_items.get(), m_itemCount); },
                        "No movie found in the source", __LINE__, kSource));
        // The source's data tracks go along where the container holds them.
        source->TakeDataTracks();
        // Every pass starts at the trim start, the first one too.
        StartAtTrimStart(m_job, source.get());
        return source;
    };
    Released<IAVSource2> source = makeSource();
    const bool keyed = trimStart != 0 && CopiesPictures();
    muxer->SetTimeOrigin(!keyed ? trimStart : hideLeadIn ? EditStart(source.get(), trimStart, sv) : INT64_MIN);
    GiveStreamHeaders(source.get(), muxer, movie);
    m_lastSubtitleTime.assign(static_cast<size_t>(m_itemCount), INT64_MIN);
    m_preReadSubtitle = false;
    m_job.Manager()->SetOption("UsePreReadSubtitle", "FALSE");
    m_job.Manager()->SetOption("ReadSubtitleOnly", "FALSE");

    for (int p = 0; p < passes; ++p) {
        if (p > 0) {
            source.reset();
            source = makeSource();
        }
        CheckedCall([&] { return muxer->BeginWriting(); }, "Can't BeginWriting", __LINE__, kSource);
        DoMultiExport(source.get(), muxer, p, passes);
        CheckedReport([&] { muxer->EndWriting(); });
        if (m_job.Cancelled())
            break;
    }
    exporter->Close();
    if (m_job.Plan().prores && !m_job.Cancelled())
        m_job.TimecodeStep();
    CheckOutput(movie, m_job.Plan().prores ? nullptr : exporter.get());
    CheckTracks();
    m_job.Finish();
}

void CMultiStreamJob::ItemsFromProfile(::CMultiProfile& multi)
{
    const int profileStreams = multi.GetStreamCount();
    if (profileStreams <= 0)
        QB_FAULT(QB_ERR_UNEXPECTED, "a multi-stream profile without streams");
    m_items.reset(new SMItemInfo[profileStreams]);
    m_itemCount = profileStreams;
    for (int i = 0; i < profileStreams; ++i) {
        const ProfileInfo* st = multi.GetStreamInfo(i);
        m_items[i].nStreamID = i;
        m_items[i].eStreamType = st->nStreamType;
        m_items[i].bCompress = st->bRemux;
    }
}

bool CMultiStreamJob::CopiesEveryStream() const
{
    for (int i = 0; i < m_itemCount; ++i) {
        if (!m_items[i].bCompress)
            return false;
    }
    return m_itemCount > 0;
}

bool CMultiStreamJob::CopiesPictures() const
{
    // The first picture stream leads a seek: copied, it starts at a key picture.
    for (int i = 0; i < m_itemCount; ++i) {
        if (m_items[i].eStreamType == StreamTypeVideo)
            return m_items[i].bCompress;
    }
    return false;
}

void CMultiStreamJob::GiveStreamHeaders(IAVSource2* source, IMultiMuxer2* muxer, MovieInfo* movie)
{
    m_plan.tracks.clear();
    m_plan.chapters.clear();
    m_plan.timecode.clear();
    m_plan.dataTracks.clear();
    for (int i = 0; i < m_itemCount; ++i) {
        const StreamType type = m_items[i].eStreamType;
        if (type < StreamTypeVideo || type > StreamTypeSubtitle)
            continue;
        // Every stream keeps its language and flags, encoded ones too.
        StreamFacts facts{};
        const bool known = source->GetStreamFacts(i, &facts);
        if (known)
            muxer->SetStreamFacts(i, &facts);
        PlanTrack(i, known ? &facts : nullptr, movie);
        if (!m_items[i].bCompress)
            continue;
        int size = 0;
        const uint8_t* header = source->GetStreamHeader(i, &size);
        if (header && size > 0)
            muxer->SetStreamHeader(i, header, size);
        // A stream without a described format is written from its header alone.
        AudioFormatInfo format{};
        if (type == StreamTypeAudio && CheckedEnd([&] { return source->GetAudioFormat(i, &format); }))
            muxer->SetAudioFormat(i, &format);
    }
    // The source's attached files (the fonts of its subtitles) go along
    // where the container holds them.
    AttachedFile file{};
    for (int i = 0; source->GetAttachedFile(i, &file); ++i)
        muxer->AddAttachedFile(&file);
    // So do its data tracks (a camera's telemetry).
    DataTrack data{};
    for (int i = 0; source->GetDataTrack(i, &data); ++i) {
        if (muxer->AddDataTrack(&data))
            m_plan.dataTracks.emplace_back(data.kind, strnlen(data.kind, sizeof data.kind));
    }
    // And its chapters within the range, counted from its start.
    const int64_t from = m_job.Plan().trimStartMs;
    const int64_t to = m_job.Plan().trimLengthMs == -1 ? -1 : from + m_job.Plan().trimLengthMs;
    MovieChapter chapter{};
    for (int i = 0; source->GetChapter(i, &chapter); ++i) {
        muxer->AddChapter(&chapter, from, to);
        PlanChapter(chapter, from, to);
    }
}

void CMultiStreamJob::CheckOutput(MovieInfo* movie, IAVExporter* writer)
{
    // The output holds each chosen stream as long as its source stream, as
    // every job's output must; the first picture and sound streams tell,
    // measured by what the writer wrote of them where it knows.
    double promised[2] = {-1.0, -1.0};
    int outputs[2] = {-1, -1};
    for (int i = 0; i < m_itemCount; ++i) {
        const StreamType type = m_items[i].eStreamType;
        if ((type == StreamTypeVideo || type == StreamTypeAudio) && promised[type - StreamTypeVideo] < 0) {
            promised[type - StreamTypeVideo] = CJobContext::PromisedSeconds(movie, m_items[i].nStreamID, i);
            outputs[type - StreamTypeVideo] = i;
        }
    }
    m_job.CheckOutput(promised[0], promised[1], writer, outputs[0], outputs[1]);
}

void CMultiStreamJob::DoMultiExport(IAVSource2* source, IMultiMuxer2* muxer, int pass, int passCount)
{
    ConvertTaskInfo2* record = m_job.Record();
    SMItemInfo* items = m_items.get();
    const int count = m_itemCount;
    CAVStatist statist(items, count);
    bool copiedTaken = false;
    record->SetDuration(JobDuration(source->GetDuration(), m_job.Plan().trimStartMs, m_job.Plan().trimLengthMs));
    std::unique_ptr<CFramesQueue> queue;
    std::unique_ptr<CAVEncodingThread2> thread;
    if (m_job.TwoThreads()) {
        queue.reset(new CFramesQueue(kQueueCapacity));
        thread.reset(new CAVEncodingThread2(items, count, queue.get(), muxer));
    }
    int subtitles = 0;
    bool allSubtitles = count > 0;
    for (int i = 0; i < count; ++i) {
        if (items[i].eStreamType == StreamTypeSubtitle)
            ++subtitles;
        else
            allSubtitles = false;
    }
    if (m_lastSubtitleTime.size() < static_cast<size_t>(count))
        m_lastSubtitleTime.resize(static_cast<size_t>(count), INT64_MIN);
    // Subtitles alone are few: every one of them moves the figures.
    CProgressReporter progress(record, m_job.Clock(), pass, passCount, m_job.DataRateStatistics(),
                               allSubtitles ? 1 : CProgressReporter::kInterval);
    if (pass + 1 < passCount)
        progress.WritesNoBytes();

    // The streams whose frames go to the encoding thread.
    std::vector<char> encodedBeside(static_cast<size_t>(count > 0 ? count : 0), 0);
    PassRange range(m_job.Plan().trimStartMs, m_job.Plan().trimLengthMs);
    range.copiesPictures = CopiesPictures();

    RunBesideEncoder(m_job, thread.get(), [&] {
        m_job.RunLoop(
            &progress,
            [&] {
                CJobContext::LoopUnit unit;
                FrameInfo info{};
                info.frame = nullptr;
                info.streamIndex = -1;
                info.carried1 = -1;
                info.carried2 = -1;
                info.type = 0;
                if (!CheckedEnd([&] { return source->ReadFrame(&info, 0, -1); })) {
                    progress.EndPass();
                    unit.more = false;
                    return unit;
                }
                const int index = info.streamIndex;
                const StreamType type = static_cast<StreamType>(info.type);
                if (info.frame && index >= 0 && index < count &&
                    !TakeFrame(info, statist, range, copiedTaken, &unit.reachedMs))
                    return unit;
                if (info.frame && index >= count && !WithinRange(info, range))
                    return unit;
                const bool queued = thread && !info.compressed && (type == StreamTypeVideo || type == StreamTypeAudio);
                if (!queued) {
                    if (info.frame)
                        CheckedCall([&] { return muxer->WriteFrame(index, info.compressed, info.type, info.frame); },
                                    type == StreamTypeVideo      ? "Can't write video"
                                    : type == StreamTypeAudio    ? "Can't write audio"
                                    : type == StreamTypeSubtitle ? "Can't write subtitle"
                                                                 : "Can't write data",
                                    __LINE__, kSource);
                } else if (info.frame) {
                    // The source keeps its frames until its next read: the queue
                    // gets its own, a picture sharing the source's pixels where it
                    // can and the sound moved out of the source's frame.
                    CQueuedFrames frames;
                    frames.streamIndex = index;
                    if (index >= 0 && index < count)
                        encodedBeside[static_cast<size_t>(index)] = 1;
                    if (type == StreamTypeVideo)
                        frames.video.reset(ShareOrClone(static_cast<IRawVideoFrame*>(info.frame)));
                    else
                        frames.audio.reset(static_cast<IRawAudioFrame*>(info.frame)->Take());
                    if (!queue->PushWait(std::move(frames)))
                        ThrowEncodingThreadEnd(thread.get());
                }
                WriteDueSubtitles(statist, muxer, subtitles);
                return unit;
            },
            [&] {
                if (!progress.WritesFigures())
                    return true;
                // The output has got as far as its slowest stream. The encoding
                // thread's streams are told by the thread itself; the streams
                // copied here are asked of the muxer.
                uint64_t sum = 0;
                uint32_t written = 0;
                for (int i = 0; i < count; ++i) {
                    if (items[i].eStreamType == StreamTypeSubtitle && !allSubtitles)
                        continue;
                    uint64_t bytes = 0;
                    uint32_t ms = 0;
                    if (encodedBeside[static_cast<size_t>(i)])
                        thread->GetStatistics(i, &bytes, &ms);
                    else
                        muxer->GetDataRateStats(i, &bytes, &ms);
                    sum += bytes;
                    if (ms != 0 && (written == 0 || ms < written))
                        written = ms;
                }
                progress.ReportPosition(written, sum);
                return true;
            });
    });
}

bool CMultiStreamJob::TakeFrame(const FrameInfo& info, CAVStatist& statist, PassRange& range, bool& copiedTaken,
                                int64_t* reachedMs)
{
    const int index = info.streamIndex;
    const StreamType type = static_cast<StreamType>(info.type);
    int64_t atMs = INT64_MIN;
    // A copied picture or sound frame, where it is shown on the source's
    // clock and until when (ms; INT64_MIN none).
    int64_t copiedFromMs = INT64_MIN, copiedToMs = INT64_MIN;
    if (m_items[index].bCompress && info.compressed) {
        auto* packet = static_cast<ICompressedFrame*>(info.frame);
        // Copied sound that ends before the range (a seek lands early) and
        // cues that start before it stay out of it. Where the pictures are
        // copied too, they start at the key picture at or before the range's
        // start, and the source starts the copied sound with them.
        const int64_t pts = packet->GetPresentTimeStamp();
        const bool before = type == StreamTypeSubtitle
                                ? pts < range.start100ns
                                : pts + std::max<int64_t>(packet->GetDuration(), 0) <= range.start100ns;
        const bool withPictures = type == StreamTypeAudio && range.copiesPictures;
        if (range.start100ns != 0 && type != StreamTypeVideo && !withPictures && pts != COMPRESSED_NO_TIME && before)
            return false;
        // Copied pictures start at a key picture of their own, whatever
        // stream the source gave first.
        const bool started = type == StreamTypeVideo ? range.copiedVideoStarted : copiedTaken;
        if (!packet->IsKeyFrame() && !started)
            return false;
        // Copied pictures stop at the first one decoded at or after the
        // range's end on the source's clock, wherever the seek landed, as
        // the ffmpeg program's stream copy does: every picture shown before
        // the end is there with all it refers to. A key picture shown at the
        // end starts what comes after.
        const int64_t end = range.start100ns + int64_t(range.lengthMs) * Moorland::kTicksPerMs;
        const int64_t readDts = packet->GetDecompressTimeStamp();
        const int64_t decodedAt = readDts != COMPRESSED_NO_TIME ? readDts : pts;
        if (range.lengthMs != -1 && type == StreamTypeVideo &&
            ((decodedAt != COMPRESSED_NO_TIME && decodedAt >= end) ||
             (packet->IsKeyFrame() && pts != COMPRESSED_NO_TIME && pts >= end)))
            range.copiedVideoEnded = true;
        if (type == StreamTypeVideo && range.copiedVideoEnded)
            return false;
        const int64_t decoded = packet->GetDecompressTimeStamp();
        atMs = (decoded != COMPRESSED_NO_TIME ? decoded : pts) / Moorland::kTicksPerMs;
        if (type == StreamTypeSubtitle) {
            const int64_t t = std::max(pts, m_lastSubtitleTime[index]);
            m_lastSubtitleTime[index] = t;
            packet->SetTimeStamp(t, t);
        }
        const int64_t dts = packet->GetDecompressTimeStamp();
        if (dts != COMPRESSED_NO_TIME) {
            // A picture decoded no later than the one before (a recorder's
            // times repeat or run back) is decoded just after it, and shown
            // when it says, no earlier than that: its showing time is not
            // its decoding time, as the ffmpeg program's stream copy keeps it.
            const int64_t r = statist.UpDateStreamStatist(0, dts / Moorland::kTicksPerMs, index, type);
            const int64_t shown = packet->GetPresentTimeStamp();
            if (r != 0)
                packet->SetTimeStamp(shown == COMPRESSED_NO_TIME ? r : std::max(shown, r), r);
        }
        copiedTaken = true;
        range.copiedVideoStarted = range.copiedVideoStarted || type == StreamTypeVideo;
        if (pts != COMPRESSED_NO_TIME && (type == StreamTypeVideo || type == StreamTypeAudio)) {
            m_job.CopiedFrom(pts / Moorland::kTicksPerMs);
            copiedFromMs = pts / Moorland::kTicksPerMs;
            copiedToMs = (pts + std::max<int64_t>(packet->GetDuration(), 0)) / Moorland::kTicksPerMs;
        }
    } else if (type == StreamTypeAudio) {
        const int64_t t = static_cast<IRawAudioFrame*>(info.frame)->GetTimeStamp();
        if (t != INT64_MIN) {
            statist.UpDateStreamStatist(0, t / Moorland::kTicksPerMs, index, type);
            atMs = t / Moorland::kTicksPerMs;
        }
    } else if (type == StreamTypeVideo) {
        atMs = static_cast<IRawVideoFrame*>(info.frame)->GetTimeStamp();
        statist.UpDateStreamStatist(0, atMs, index, type);
    }
    if (atMs == INT64_MIN || (type != StreamTypeVideo && type != StreamTypeAudio))
        return true;
    (type == StreamTypeVideo ? range.video : range.audio).Add(atMs);
    if (range.firstMs == INT64_MIN)
        range.firstMs = atMs;
    // The range runs from the first frame read, or from its start on the
    // source's clock where that lies later: copied pictures and their sound
    // start at the key picture before it, the picture shown at it may start
    // before it.
    const int64_t from = std::max(range.firstMs, range.start100ns / Moorland::kTicksPerMs);
    auto reached = [from](const CSteadyTime& s) { return s.Any() ? s.Last() - from : -1; };
    *reachedMs = Together(reached(range.video), reached(range.audio), 2000);
    // Read on until the slower stream reached the range's end, the faster
    // one stops there (copied pictures by the rule above).
    const bool copiedVideo = type == StreamTypeVideo && m_items[index].bCompress && info.compressed;
    const bool taken = range.lengthMs == -1 || copiedVideo || atMs - from <= range.lengthMs;
    // A range's copied streams are measured by what of them was written:
    // the pictures decoded before its end may be shown after it, as in the
    // ffmpeg program's stream copy.
    if (taken && copiedFromMs != INT64_MIN && (range.start100ns != 0 || range.lengthMs != -1))
        m_job.GaveCopied(type == StreamTypeVideo, copiedFromMs, copiedToMs);
    return taken;
}

bool CMultiStreamJob::WithinRange(const FrameInfo& info, const PassRange& range) const
{
    // A data track's packets within the range go along, from the first
    // picture or sound copied on.
    if (!info.compressed)
        return false;
    const int64_t pts = static_cast<ICompressedFrame*>(info.frame)->GetPresentTimeStamp();
    if (pts == COMPRESSED_NO_TIME)
        return range.start100ns == 0 && range.lengthMs == -1;
    return pts >= range.start100ns &&
           (range.lengthMs == -1 || pts < range.start100ns + int64_t(range.lengthMs) * Moorland::kTicksPerMs);
}

void CMultiStreamJob::WriteDueSubtitles(CAVStatist& statist, IMultiMuxer2* muxer, int subtitles)
{
    for (int k = 0; k < subtitles; ++k) {
        int index = -1;
        StreamType type = StreamTypeUnknown;
        if (!m_preReadSubtitle) {
            ICompressedFrame* filler = statist.CheckConstructFrame2(&index, &type);
            if (!filler)
                break;
            CheckedCall([&] { return muxer->WriteFrame(index, true, type, filler); }, "Can't write subtitle", __LINE__,
                        kSource);
            continue;
        }
        const int64_t front = m_preRead.GetFontDecompressTimeStamp();
        int64_t limit = -1;
        if (ICompressedFrame* filler = statist.CheckConstructFrame3(&index, &type, front, &limit))
            CheckedCall([&] { return muxer->WriteFrame(index, true, type, filler); }, "Can't write subtitle", __LINE__,
                        kSource);
        FrameInfo queued{};
        if (front == -1 || limit == -1 || front > limit || !m_preRead.ReadFrame(&queued))
            continue;
        auto* packet = static_cast<ICompressedFrame*>(queued.frame);
        const StreamType queuedType = static_cast<StreamType>(queued.type);
        statist.UpDateStreamStatist(0, packet->GetDecompressTimeStamp() / Moorland::kTicksPerMs, queued.streamIndex,
                                    queuedType);
        CheckedCall([&] { return muxer->WriteFrame(queued.streamIndex, queued.compressed, queued.type, packet); },
                    "Can't write subtitle", __LINE__, kSource);
    }
}

void CMultiStreamJob::DoPreReadSubtitle(IAVSource2* source, int baseIndex)
{
    m_preRead.SetBaseIndex(baseIndex);
    // A read ahead of the pass: no figures of its own.
    m_job.RunLoop(
        nullptr,
        [&] {
            CJobContext::LoopUnit unit;
            FrameInfo info{};
            info.frame = nullptr;
            info.streamIndex = -1;
            info.carried1 = -1;
            info.carried2 = -1;
            info.type = 0;
            if (!CheckedEnd([&] { return source->ReadFrame(&info, 0, -1); })) {
                unit.more = false;
                return unit;
            }
            if (info.type == StreamTypeSubtitle && info.compressed)
                m_preRead.Push(&info);
            return unit;
        },
        [] { return true; });
}

} // namespace Moorland
