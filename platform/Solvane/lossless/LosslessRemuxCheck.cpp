#include "LosslessRemuxCheck.h"

#include "AttachedFiles.h"
#include "CFFDemuxer.h"
#include "CFFMediaFile.h"
#include "ContainerRules.h"
#include "CopiedTracks.h"
#include "Failure.h"

namespace Solvane {

using Moorland::ContainerRules;

CCopyTarget CheckRemuxTracks(const CopyClipRange& range, const LosslessTarget& target,
                             std::vector<Moorland::LosslessNotice>& notices)
{
    // The streams the remux takes: the address's, else the movie's first
    // of each kind, as its packet source chooses them.
    const std::shared_ptr<CFFMediaFile> file = CFFMediaFile::Open(range.path, false);
    const FFMovie* movie = file->MovieCount() > 0 ? file->MovieAt(0) : nullptr;
    if (!movie)
        QB_FAIL(QB_ERR_UNEXPECTED, FailureKind::NotMedia, {"file", range.path}, {"why", "NoStreams"});
    auto chosen = [movie](int id, Moorland::StreamType type) {
        return id == -2 ? CFFMediaFile::FirstStreamId(*movie, type) : id;
    };
    const int video = chosen(range.videoStream, Moorland::StreamTypeVideo);
    const int audio = chosen(range.audioStream, Moorland::StreamTypeAudio);
    AVFormatContext* ctx = nullptr;
    int err = avformat_open_input(&ctx, range.path.c_str(), nullptr, nullptr);
    if (err < 0)
        QB_FAIL_AV(QB_ERR_FILE_IO, MediaStep::OpenSource, err, range.path);
    const FF::InputFormatPtr input(ctx);
    err = avformat_find_stream_info(ctx, nullptr);
    if (err < 0)
        QB_FAIL_AV(QB_ERR_MEDIA, MediaStep::OpenSource, err, range.path);
    // Where each stream starts, as the remux's packet source reads it.
    TakeHeaderStarts(ctx);
    const CCopyTarget output(target, ctx);
    const AVOutputFormat* muxer = output.Muxer();
    // The copy keeps the first picture stream's turn where its container
    // does: refused now where it keeps none, not once the job has started.
    const bool firstVideo = video >= 0 && video == CFFMediaFile::FirstStreamId(*movie, Moorland::StreamTypeVideo);
    const int turn = firstVideo && video < static_cast<int>(ctx->nb_streams) ? StreamTurn(ctx->streams[video]) : 0;
    if (turn == 90 || turn == 180 || turn == 270) {
        const ContainerRules::TurnKept kept = ContainerRules::KeepsTurn(muxer->name);
        if (kept == ContainerRules::TurnKept::Not)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::TurnNotHeld, {"degrees", std::to_string(turn)},
                    {"container", muxer->name});
        if (kept == ContainerRules::TurnKept::AsTag)
            notices.push_back({Moorland::LosslessNoticeKind::TurnKeptAsTag, output.Name()});
    }
    for (int index : movie->streamIndexes) {
        const AVStream* st = ctx->streams[index];
        const AVMediaType type = st->codecpar->codec_type;
        // A kind the profile leaves out is not named; nor is a song's
        // cover, nor a chapter track, which is the chapters.
        if (index == video || index == audio || (st->disposition & AV_DISPOSITION_ATTACHED_PIC) ||
            CopiedTracks::IsChapterTrack(ctx, st) || (type == AVMEDIA_TYPE_VIDEO && video == -1) ||
            (type == AVMEDIA_TYPE_AUDIO && audio == -1))
            continue;
        const std::string codec = CopiedTracks::CodecName(st->codecpar->codec_id);
        // The further sound tracks and the subtitles go along where the
        // container holds them, as the remux copies them; the rest is named
        // as the lossless copy names it.
        if (type == AVMEDIA_TYPE_VIDEO)
            notices.push_back(
                {Moorland::LosslessNoticeKind::RemuxPicturesLeftOut, output.Name(), codec, CopiedTracks::Language(st)});
        else if ((type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_SUBTITLE) && output.Holds(st->codecpar->codec_id))
            continue;
        else if (type == AVMEDIA_TYPE_AUDIO)
            notices.push_back(
                {Moorland::LosslessNoticeKind::OtherSoundLeftOut, output.Name(), codec, CopiedTracks::Language(st)});
        else if (type == AVMEDIA_TYPE_SUBTITLE)
            notices.push_back(
                {Moorland::LosslessNoticeKind::SubtitlesLeftOut, output.Name(), codec, CopiedTracks::Language(st)});
        else if (type == AVMEDIA_TYPE_DATA)
            notices.push_back({Moorland::LosslessNoticeKind::RemuxDataTrackLeftOut, output.Name(),
                               CopiedTracks::DataTrackKind(st),
                               CopiedTracks::IsTimecodeTrack(st) ? std::string() : CopiedTracks::Language(st)});
    }
    if (ctx->nb_chapters > 0)
        notices.push_back({Moorland::LosslessNoticeKind::RemuxChaptersLeftOut, output.Name()});
    output.NoteLateStart(ctx, video, audio, range, notices);
    // The attached files go along where the container holds them.
    if (!MuxerHoldsAttachedFiles(muxer)) {
        for (const AttachedFileCopy& attached : AttachedFilesOf(ctx))
            notices.push_back({Moorland::LosslessNoticeKind::AttachedFileLeftOut, output.Name(), attached.name,
                               std::string(), range.path, 0});
    }
    return output;
}

} // namespace Solvane
