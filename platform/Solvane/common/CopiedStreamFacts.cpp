#include "CopiedStreamFacts.h"
#include "ContainerRules.h"
#include "FFErrors.h"
#include "Failure.h"
#include "MoorlanTypes.h"

#include "MoorlandMediaInfo.h"
#include "SolvaneFF.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace Solvane {

namespace {

std::string Text(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

} // namespace

void ReadStreamFacts(const AVStream* st, Moorland::StreamFacts* facts)
{
    *facts = Moorland::StreamFacts{};
    // "und" too, as the stream copy keeps it: a transport stream then
    // names the track's language as undetermined.
    const AVDictionaryEntry* lang = av_dict_get(st->metadata, "language", nullptr, 0);
    if (lang)
        std::snprintf(facts->language, sizeof facts->language, "%s", lang->value);
    const AVDictionaryEntry* title = av_dict_get(st->metadata, "title", nullptr, 0);
    if (title)
        std::snprintf(facts->title, sizeof facts->title, "%s", title->value);
    facts->isDefault = (st->disposition & AV_DISPOSITION_DEFAULT) != 0;
    facts->forced = (st->disposition & AV_DISPOSITION_FORCED) != 0;
    facts->codecTag = st->codecpar->codec_tag;
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        facts->turn = ((StreamTurn(st) % 360) + 360) % 360;
        // A camera's timecode track names the first picture's time here.
        if (const AVDictionaryEntry* tc = av_dict_get(st->metadata, "timecode", nullptr, 0))
            std::snprintf(facts->timecode, sizeof facts->timecode, "%s", tc->value);
    }
    facts->timeBaseNum = st->time_base.num;
    facts->timeBaseDen = st->time_base.den;
}

uint32_t KeptCodecTag(const AVOutputFormat* muxer, AVCodecID id, uint32_t sourceTag)
{
    if (!muxer || sourceTag == 0)
        return 0;
    // As the ffmpeg program's stream copy decides: a tag the container's
    // table gives another codec, where it has one of its own for this
    // codec, is replaced by the muxer's.
    unsigned int own = 0;
    if (muxer->codec_tag && av_codec_get_id(muxer->codec_tag, sourceTag) != id &&
        av_codec_get_tag2(muxer->codec_tag, id, &own))
        return 0;
    return sourceTag;
}

int KeptBlockAlign(const AVOutputFormat* muxer, AVCodecID id, int sourceBlockAlign)
{
    const bool framed =
        id == AV_CODEC_ID_AAC || id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_AC3 || id == AV_CODEC_ID_EAC3;
    if (framed && muxer && muxer->name && Moorland::ContainerRules::TimesSoundChunksByBlockSize(muxer->name))
        return 0;
    return sourceBlockAlign;
}

void GiveStreamFacts(AVStream* out, const Moorland::StreamFacts& facts)
{
    const std::string language = Text(facts.language, sizeof facts.language);
    if (!language.empty() && !av_dict_get(out->metadata, "language", nullptr, 0))
        av_dict_set(&out->metadata, "language", language.c_str(), 0);
    const std::string title = Text(facts.title, sizeof facts.title);
    if (!title.empty())
        av_dict_set(&out->metadata, "title", title.c_str(), 0);
    out->disposition &= ~(AV_DISPOSITION_DEFAULT | AV_DISPOSITION_FORCED);
    out->disposition |= (facts.isDefault ? AV_DISPOSITION_DEFAULT : 0) | (facts.forced ? AV_DISPOSITION_FORCED : 0);
}

BsfPtr HeadersInBandFilter(const AVStream* st, const AVOutputFormat* muxer, const std::string& path)
{
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_id != AV_CODEC_ID_MPEG4 || !par->extradata || par->extradata_size <= 0 ||
        !Moorland::ContainerRules::WritesStartCodes(muxer->name))
        return nullptr;
    const AVBitStreamFilter* filter = av_bsf_get_by_name("dump_extra");
    if (!filter)
        QB_FAIL_STEP(QB_ERR_MEDIA, MediaStep::EditPackets, path,
                     "no filter here to put the pictures' headers in the stream: dump_extra");
    AVBSFContext* made = nullptr;
    if (const int err = av_bsf_alloc(filter, &made); err < 0)
        QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::EditPackets, err, path, "video");
    BsfPtr bsf(made);
    if (const int err = avcodec_parameters_copy(bsf->par_in, par); err < 0)
        QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::EditPackets, err, path, "video");
    bsf->time_base_in = AVRational{1, static_cast<int>(Moorland::kTicksPerSecond)};
    if (const int err = av_bsf_init(bsf.get()); err < 0)
        QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::EditPackets, err, path, "video");
    return bsf;
}

} // namespace Solvane
