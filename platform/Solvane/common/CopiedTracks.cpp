/*
 * Answers questions about one stream of an opened input, and edits two things of a stream in
 * place: the timecode in its metadata and its extradata. The functions share no state and can be
 * called in any order. Where a value is absent, the readers give a fixed word or an empty string,
 * and the timecode is left as it was.
 */
#include "CopiedTracks.h"

extern "C" {
#include <libavutil/timecode.h>
}

#include <cstring>
#include <new>

namespace Solvane {
namespace CopiedTracks {

bool IsTimecodeTrack(const AVStream* st)
{
    return st->codecpar->codec_type == AVMEDIA_TYPE_DATA && st->codecpar->codec_tag == MKTAG('t', 'm', 'c', 'd');
}

bool IsChapterTrack(const AVFormatContext* in, const AVStream* st)
{
    // The demuxer reads the chapters out of the track and leaves it as
    // bare data; a text track of any other use is a subtitle track.
    const uint32_t tag = st->codecpar->codec_tag;
    return in->nb_chapters > 0 && st->codecpar->codec_type == AVMEDIA_TYPE_DATA &&
           st->codecpar->codec_id == AV_CODEC_ID_BIN_DATA &&
           (tag == MKTAG('t', 'e', 'x', 't') || tag == MKTAG('t', 'x', '3', 'g'));
}

std::string DataTrackKind(const AVStream* st)
{
    // A tag of 0 means that the container gave none, so the codec's name stands in.
    if (st->codecpar->codec_tag != 0) {
        char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
        av_fourcc_make_string(tag, st->codecpar->codec_tag);
        return tag;
    }
    const char* name = avcodec_get_name(st->codecpar->codec_id);
    return name ? name : "data";
}

std::string CodecName(AVCodecID id)
{
    const char* name = avcodec_get_name(id);
    return name ? name : "unknown";
}

void AdvanceTimecode(AVStream* st, AVRational rate, int64_t startMs)
{
    const AVDictionaryEntry* e = av_dict_get(st->metadata, "timecode", nullptr, 0);
    if (!e || startMs <= 0 || rate.num <= 0 || rate.den <= 0)
        return;
    AVTimecode tc;
    if (av_timecode_init_from_string(&tc, rate, e->value, nullptr) < 0)
        return;
    // The start becomes a count of pictures at this rate, rounded to the nearest: 2000 ms at 25/1
    // is 50 pictures, which turns 01:00:00:00 into 01:00:02:00.
    const int frames = static_cast<int>(av_rescale_q(startMs, AVRational{1, 1000}, av_inv_q(rate)));
    char text[AV_TIMECODE_STR_SIZE];
    av_dict_set(&st->metadata, "timecode", av_timecode_make_string(&tc, text, frames), 0);
}

std::string Header(const AVCodecParameters* par)
{
    return par->extradata ? std::string(reinterpret_cast<const char*>(par->extradata), par->extradata_size)
                          : std::string();
}

void SetExtradata(AVCodecParameters* par, const std::string& data)
{
    av_freep(&par->extradata);
    // Pointer and size are cleared together, so empty `data` or a failed allocation leaves the
    // parameters with no extradata at all.
    par->extradata_size = 0;
    if (data.empty())
        return;
    // FFmpeg may read past the end of extradata, so zeroed padding follows it; extradata_size
    // doesn't count the padding.
    par->extradata = static_cast<uint8_t*>(av_mallocz(data.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata)
        throw std::bad_alloc();
    std::memcpy(par->extradata, data.data(), data.size());
    par->extradata_size = static_cast<int>(data.size());
}

std::string Language(const AVStream* st)
{
    const AVDictionaryEntry* e = av_dict_get(st->metadata, "language", nullptr, 0);
    return e && *e->value ? std::string(e->value) : std::string();
}

} // namespace CopiedTracks
} // namespace Solvane
