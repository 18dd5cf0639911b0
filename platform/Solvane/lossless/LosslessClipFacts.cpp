/*
 * Describes streams of an open FFmpeg context as Moorland::StreamInfo and hands them to the
 * Moorland rules for the answer. Each call builds its own descriptions, with a negative index for
 * a stream that isn't there, and frees their texts on return. LosslessClipFacts adds the file's
 * tracks to the text of LosslessJoinFacts.
 */
#include "LosslessClipFacts.h"

#include "CFFMediaFile.h"
#include "CopiedTracks.h"

namespace Solvane {

namespace {

// A stream described as the media manager describes it to the timeline.
struct Described
{
    // Zeroed, since the destructor hands it to FreeStreamTexts even when no stream was described.
    Moorland::StreamInfo info{};
    bool present = false;
    Described(const AVFormatContext* ctx, int index)
    {
        if (index < 0)
            return;
        DescribeStream(info, ctx, ctx->streams[index]);
        present = true;
    }
    ~Described() { FreeStreamTexts(info); }
    // A copy would hand the same texts to FreeStreamTexts a second time.
    Described(const Described&) = delete;
    Described& operator=(const Described&) = delete;
    const Moorland::StreamInfo* Get() const { return present ? &info : nullptr; }
};

} // namespace

bool LosslessHasPictures(const AVFormatContext* clip, int video)
{
    const Described v(clip, video);
    return Moorland::HasPictureStream(v.Get());
}

Moorland::JoinJudgement LosslessJudgeJoin(size_t index, const AVFormatContext* first, int firstVideo, int firstAudio,
                                          const AVFormatContext* clip, int clipVideo, int clipAudio)
{
    const Described a(first, firstVideo), x(first, firstAudio), b(clip, clipVideo), y(clip, clipAudio);
    return Moorland::JudgeJoinedClip(index, a.Get(), x.Get(), b.Get(), y.Get());
}

std::string LosslessJoinFacts(const AVFormatContext* clip, int video, int audio)
{
    const Described v(clip, video), a(clip, audio);
    // Without a picture stream the zeroed info goes in, while missing sound is passed as null.
    return Moorland::JoinFactsText(v.info, a.Get());
}

std::string LosslessClipFacts(const AVFormatContext* clip, int video, int audio)
{
    // Every track the copy may take, or name as left out: a file put in the
    // clip's place with another list is not the clip the check judged.
    std::string text = LosslessJoinFacts(clip, video, audio) + "|tracks";
    // Tracks are listed in file order, so the same ones in another order give another text.
    for (unsigned i = 0; i < clip->nb_streams; ++i) {
        const AVStream* st = clip->streams[i];
        // Null for an unknown type, which a std::string can't be built from.
        const char* type = av_get_media_type_string(st->codecpar->codec_type);
        const AVDictionaryEntry* name = av_dict_get(st->metadata, "filename", nullptr, 0);
        const bool data = st->codecpar->codec_type == AVMEDIA_TYPE_DATA;
        text += std::string("|") + (type ? type : "unknown") + ":" +
                (data ? CopiedTracks::DataTrackKind(st) : CopiedTracks::CodecName(st->codecpar->codec_id)) + ":" +
                CopiedTracks::Language(st) + ":" + std::to_string(st->disposition) +
                (name ? std::string(":") + name->value : std::string());
    }
    return text;
}

} // namespace Solvane
