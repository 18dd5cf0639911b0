/*
 * Carries what a copied stream should keep from its source to its output: language, title, flags,
 * codec tag and block size, and the video headers that some containers need among the packets.
 * ReadStreamFacts fills a plain struct and GiveStreamFacts applies its language, title and flags
 * to the output stream; the two Kept functions decide single values for a given muxer.
 * CHeadersInBand::For decides whether a video stream needs headers put in, and Put then takes its
 * packets in order, as for MPEG-1/2 the first one is treated differently from the rest.
 */
#include "CopiedStreamFacts.h"
#include "ContainerRules.h"
#include "FFErrors.h"
#include "Failure.h"
#include "MoorlanTypes.h"

#include "MoorlandMediaInfo.h"
#include "SolvaneFF.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace Solvane {

namespace {

// The sequence header, with its extensions, that MPEG-1/2 video bytes (a
// stream's description) state before any group or picture; empty without.
std::string SequenceHeaderStated(const uint8_t* data, int size)
{
    const int at = NextStartCode(data, size, 0);
    // The first start code must be the sequence header (B3); with anything else in front, the
    // description counts as having none.
    if (at + 3 >= size || data[at + 3] != 0xB3)
        return std::string();
    int end = NextStartCode(data, size, at + 4);
    // Extensions (B5) and user data (B2) belong to the header and are passed over. When no other
    // code follows, end is size and the header runs to the end of the data.
    while (end + 3 < size && (data[end + 3] == 0xB5 || data[end + 3] == 0xB2))
        end = NextStartCode(data, size, end + 4);
    return std::string(reinterpret_cast<const char*>(data + at), static_cast<size_t>(end - at));
}

// The field is a fixed array that may be full without a closing zero; strnlen keeps the read
// inside it.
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
        // Brings the turn into 0..359, as % keeps the sign: -90 gives -90, then 270, then 270; 450
        // gives 90, then 450, then 90.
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
    // Both conditions are needed. A tag the table doesn't list gives AV_CODEC_ID_NONE and so
    // differs from id as well, but it is still kept when the table has no tag for this codec.
    // Returning 0 leaves the choice to the muxer.
    if (muxer->codec_tag && av_codec_get_id(muxer->codec_tag, sourceTag) != id &&
        av_codec_get_tag2(muxer->codec_tag, id, &own))
        return 0;
    return sourceTag;
}

int KeptBlockAlign(const AVOutputFormat* muxer, AVCodecID id, int sourceBlockAlign)
{
    // The source's value is dropped when the codec is one of these four and the muxer times sound
    // by block size. Other codecs in that muxer, and these four elsewhere, keep theirs.
    const bool framed =
        id == AV_CODEC_ID_AAC || id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_AC3 || id == AV_CODEC_ID_EAC3;
    if (framed && muxer && muxer->name && Moorland::ContainerRules::TimesSoundChunksByBlockSize(muxer->name))
        return 0;
    return sourceBlockAlign;
}

void GiveStreamFacts(AVStream* out, const Moorland::StreamFacts& facts)
{
    const std::string language = Text(facts.language, sizeof facts.language);
    // A language already set on the output wins, while a title from the facts replaces the one
    // there.
    if (!language.empty() && !av_dict_get(out->metadata, "language", nullptr, 0))
        av_dict_set(&out->metadata, "language", language.c_str(), 0);
    const std::string title = Text(facts.title, sizeof facts.title);
    if (!title.empty())
        av_dict_set(&out->metadata, "title", title.c_str(), 0);
    // Just these two bits are replaced; other disposition flags on the output stay as they are.
    out->disposition &= ~(AV_DISPOSITION_DEFAULT | AV_DISPOSITION_FORCED);
    out->disposition |= (facts.isDefault ? AV_DISPOSITION_DEFAULT : 0) | (facts.forced ? AV_DISPOSITION_FORCED : 0);
}

// Null means the packets can go out unchanged. Failing to set up the filter is an error instead,
// since the output would lack its headers. Both st and muxer must be non-null.
std::unique_ptr<CHeadersInBand> CHeadersInBand::For(const AVStream* st, const AVOutputFormat* muxer,
                                                    const std::string& path)
{
    const AVCodecParameters* par = st->codecpar;
    const bool mpeg12 = par->codec_id == AV_CODEC_ID_MPEG1VIDEO || par->codec_id == AV_CODEC_ID_MPEG2VIDEO;
    const bool inStream = mpeg12 ? Moorland::ContainerRules::CarriesSequenceHeadersOnlyInStream(muxer->name)
                                 : Moorland::ContainerRules::WritesStartCodes(muxer->name);
    if ((par->codec_id != AV_CODEC_ID_MPEG4 && !mpeg12) || !par->extradata || par->extradata_size <= 0 || !inStream)
        return nullptr;
    std::unique_ptr<CHeadersInBand> headers(new CHeadersInBand);
    headers->m_path = path;
    if (mpeg12) {
        headers->m_sequenceHeader = SequenceHeaderStated(par->extradata, par->extradata_size);
        if (headers->m_sequenceHeader.empty())
            return nullptr;
        return headers;
    }
    const AVBitStreamFilter* filter = av_bsf_get_by_name("dump_extra");
    if (!filter)
        QB_FAIL_STEP(QB_ERR_MEDIA, MediaStep::EditPackets, path,
                     "no filter here to put the pictures' headers in the stream: dump_extra");
    AVBSFContext* made = nullptr;
    if (const int err = av_bsf_alloc(filter, &made); err < 0)
        QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::EditPackets, err, path, "video");
    // Owned from here on, so a failure in the steps below frees the filter.
    headers->m_bsf.reset(made);
    // The filter takes the headers from these parameters' extradata, so they must be in place
    // before av_bsf_init.
    if (const int err = avcodec_parameters_copy(made->par_in, par); err < 0)
        QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::EditPackets, err, path, "video");
    made->time_base_in = AVRational{1, static_cast<int>(Moorland::kTicksPerSecond)};
    if (const int err = av_bsf_init(made); err < 0)
        QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::EditPackets, err, path, "video");
    return headers;
}

void CHeadersInBand::Put(AVPacket* packet)
{
    if (m_bsf) {
        // One packet in, the same packet with the headers before it out.
        if (const int err = av_bsf_send_packet(m_bsf.get(), packet); err < 0)
            QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::EditPackets, err, m_path, "video");
        // Sending empties the packet and receiving fills the same object again, so the caller's
        // pointer stays good.
        if (const int err = av_bsf_receive_packet(m_bsf.get(), packet); err < 0)
            QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::EditPackets, err, m_path, "video");
        return;
    }
    if (m_sequenceHeader.empty())
        return;
    // Taken out before the packet is looked at, so the header is offered to the first packet
    // alone, whether or not it is put in. Later packets then return at the check above. The clear
    // is needed because a moved-from string may still hold text.
    const std::string header = std::move(m_sequenceHeader);
    m_sequenceHeader.clear();
    if (!SequenceHeaderOf(packet->data, packet->size).empty())
        return;
    AVPacket* with = av_packet_alloc();
    if (!with || av_new_packet(with, static_cast<int>(header.size()) + packet->size) < 0) {
        av_packet_free(&with);
        throw std::bad_alloc();
    }
    std::memcpy(with->data, header.data(), header.size());
    if (packet->size > 0)
        std::memcpy(with->data + header.size(), packet->data, static_cast<size_t>(packet->size));
    // Times, flags and side data must be copied before the old packet is emptied. An error is
    // reported after the swap, when the temporary packet is freed and can't leak.
    const int err = av_packet_copy_props(with, packet);
    av_packet_unref(packet);
    av_packet_move_ref(packet, with);
    av_packet_free(&with);
    if (err < 0)
        QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::EditPackets, err, m_path, "video");
}

// Finds the next 00 00 01 that has a code byte after it, or returns size. A result below size
// therefore means data[result + 3] may be read. For 00 00 00 01 B3 from 0 the answer is 1.
int NextStartCode(const uint8_t* data, int size, int from)
{
    for (int k = from; k + 3 < size; ++k) {
        if (data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1)
            return k;
    }
    return size;
}

// Unlike SequenceHeaderStated, this looks past other start codes for the header, and ends it at
// user data, as it takes in just the B5 extensions.
std::string SequenceHeaderOf(const uint8_t* data, int size)
{
    for (int at = NextStartCode(data, size, 0); at < size; at = NextStartCode(data, size, at + 3)) {
        const uint8_t code = data[at + 3];
        // A picture starts here: a sequence header further on belongs to later pictures and
        // doesn't count for this packet.
        if (code == 0x00)
            return std::string();
        if (code != 0xB3)
            continue;
        int end = NextStartCode(data, size, at + 4);
        while (end < size && data[end + 3] == 0xB5)
            end = NextStartCode(data, size, end + 4);
        return std::string(reinterpret_cast<const char*>(data + at), static_cast<size_t>(end - at));
    }
    return std::string();
}

} // namespace Solvane
