/*
 * Changes copied packets in place into the form their output needs: H.264 and HEVC pictures with
 * start codes and parameter sets, AAC frames with or without ADTS headers. The constructor reads
 * the source's parameters once and prepares a filter, the sets or the AAC header fields from them.
 * Convert then runs on each packet and picks the steps by what was prepared. A packet that already
 * has the wanted form passes through unchanged.
 */
#include "CFFPacketForm.h"

#include "CBaseException.h"
#include "FFErrors.h"
#include "FFNalUnits.h"

#include <cstring>

namespace Solvane {

namespace {

// Tests the twelve sync bits and the two layer bits, which must be zero. The mask 0xF6 leaves out
// the MPEG version and CRC bits, so F0, F1, F8 and F9 all pass as the second byte.
bool IsAdts(const uint8_t* data, int size)
{
    return size >= 7 && data[0] == 0xFF && (data[1] & 0xF6) == 0xF0;
}

int AdtsHeaderSize(const uint8_t* data)
{
    return (data[1] & 1) ? 7 : 9; // protection absent: no CRC
}

// A rate's position is the index that both ADTS headers and the AudioSpecificConfig store, so the
// order is fixed: 44100 is 4. The constructor's loop counts these 13 entries.
const int kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

} // namespace

bool CFFPacketForm::StartCodesIn(const AVOutputFormat* muxer)
{
    const std::string name = muxer ? muxer->name : "";
    return name == "mpegts" || name == "h264" || name == "hevc" || name == "adts";
}

CFFPacketForm::CFFPacketForm(const AVCodecParameters* source, bool startCodes, bool adts)
    : m_codec(source->codec_id), m_adts(adts), m_spare(FF::MakePacket())
{
    const bool nal = m_codec == AV_CODEC_ID_H264 || m_codec == AV_CODEC_ID_HEVC;
    // Keeps its own copy of the parameters, which AddSets needs later for each key picture. A set
    // m_par also tells Convert that this is a picture stream.
    if (startCodes && nal) {
        m_par.reset(avcodec_parameters_alloc());
        if (!m_par)
            throw std::bad_alloc();
        QB_CHECK_AV(avcodec_parameters_copy(m_par.get(), source), "No memory for a packet filter");
        m_sets = NalForm::Prefixed(NalForm::ParameterSets(source), 0);
    }
    // A length size above zero means the pictures carry length prefixes and need a filter. Codecs
    // other than H.264 and HEVC have none here and are refused.
    if (startCodes && NalForm::LengthSize(source) > 0) {
        const char* name = m_codec == AV_CODEC_ID_H264   ? "h264_mp4toannexb"
                           : m_codec == AV_CODEC_ID_HEVC ? "hevc_mp4toannexb"
                                                         : nullptr;
        const AVBitStreamFilter* filter = name ? av_bsf_get_by_name(name) : nullptr;
        if (!filter)
            QB_THROW(QB_ERR_MEDIA, std::string("No filter here to write the pictures with start codes: ") +
                                       (name ? name : avcodec_get_name(m_codec)));
        AVBSFContext* bsf = nullptr;
        QB_CHECK_AV(av_bsf_alloc(filter, &bsf), "No memory for a packet filter");
        m_bsf.reset(bsf);
        QB_CHECK_AV(avcodec_parameters_copy(bsf->par_in, source), "No memory for a packet filter");
        QB_CHECK_AV(av_bsf_init(bsf), "Can't start the packet filter " + std::string(name));
    }
    if (m_codec == AV_CODEC_ID_AAC) {
        // The AudioSpecificConfig: object type (5 bits), rate index (4), channels (4).
        if (source->extradata && source->extradata_size >= 2) {
            const uint8_t* x = source->extradata;
            // For the bytes 12 10 (hex) this gives object 2, rate index 4 (44100) and 2 channels.
            // The rate index straddles the two bytes: three bits from the first, one from the
            // second.
            m_aacObject = x[0] >> 3;
            m_aacRateIndex = ((x[0] & 7) << 1) | (x[1] >> 7);
            m_aacChannels = (x[1] >> 3) & 15;
        } else {
            for (int i = 0; i < 13; ++i) {
                if (kAacRates[i] == source->sample_rate)
                    m_aacRateIndex = i;
            }
            m_aacChannels = source->ch_layout.nb_channels;
            // FFmpeg numbers AAC profiles one below the object type, so LC, profile 1, becomes
            // object 2.
            if (source->profile >= 0)
                m_aacObject = source->profile + 1;
        }
    }
}

CFFPacketForm::~CFFPacketForm() = default;

// Packs the fields the constructor found back into two bytes, the reverse of its reading: object
// 2, index 4 and 2 channels give 12 10 in hex. Returns an empty string when the rate or object is
// out of range.
std::string CFFPacketForm::AacConfig(const AVCodecParameters* par)
{
    CFFPacketForm form(par, false, false);
    if (form.m_aacRateIndex < 0 || form.m_aacObject < 1 || form.m_aacObject > 31)
        return std::string();
    std::string config(2, '\0');
    config[0] = static_cast<char>((form.m_aacObject << 3) | (form.m_aacRateIndex >> 1));
    config[1] = static_cast<char>(((form.m_aacRateIndex & 1) << 7) | ((form.m_aacChannels & 15) << 3));
    return config;
}

void CFFPacketForm::Convert(AVPacket* packet)
{
    if (m_bsf) {
        QB_CHECK_AV(av_bsf_send_packet(m_bsf.get(), packet), "Can't turn a picture's packet into start codes");
        const int err = av_bsf_receive_packet(m_bsf.get(), m_spare.get());
        QB_CHECK_AV(err, "Can't turn a picture's packet into start codes");
        // av_packet_move_ref overwrites its target without freeing it, so the packet must be blank
        // first. The move leaves m_spare blank for the next call.
        av_packet_unref(packet);
        av_packet_move_ref(packet, m_spare.get());
    }
    if (m_par) {
        AddSets(packet);
        return;
    }
    if (m_codec != AV_CODEC_ID_AAC || packet->size < 2)
        return;
    const bool has = IsAdts(packet->data, packet->size);
    if (m_adts && !has)
        AddAdts(packet);
    else if (!m_adts && has)
        StripAdts(packet);
}

void CFFPacketForm::AddSets(AVPacket* packet)
{
    // Sets go before key pictures alone, where decoding can start, and not where the packet
    // already brings a sequence set.
    if (!(packet->flags & AV_PKT_FLAG_KEY) || m_sets.empty() ||
        NalForm::HasSequenceSet(m_par.get(), packet->data, packet->size, 0))
        return;
    FF::PacketPtr out = FF::MakePacket();
    QB_CHECK_AV(av_new_packet(out.get(), static_cast<int>(m_sets.size()) + packet->size), "No memory for a packet");
    std::memcpy(out->data, m_sets.data(), m_sets.size());
    std::memcpy(out->data + m_sets.size(), packet->data, packet->size);
    // Carries over timestamps, flags and side data, so it must run before the old packet is
    // released.
    QB_CHECK_AV(av_packet_copy_props(out.get(), packet), "No memory for a packet");
    av_packet_unref(packet);
    av_packet_move_ref(packet, out.get());
}

void CFFPacketForm::AddAdts(AVPacket* packet)
{
    // The header has two bits for the object type less one, so 1 to 4 are all it can hold.
    if (m_aacRateIndex < 0 || m_aacObject < 1 || m_aacObject > 4)
        QB_THROW(QB_ERR_MEDIA, "The AAC sound's kind can't be written with ADTS headers");
    const int length = packet->size + 7;
    // The length field has 13 bits and counts the header too, which leaves at most 8184 bytes of
    // sound.
    if (length > 0x1FFF)
        QB_THROW(QB_ERR_MEDIA, "An AAC sound frame is too long for an ADTS header");
    uint8_t h[7];
    h[0] = 0xFF;
    h[1] = 0xF1; // MPEG-4, layer 0, no CRC
    h[2] = static_cast<uint8_t>(((m_aacObject - 1) << 6) | (m_aacRateIndex << 2) | ((m_aacChannels >> 2) & 1));
    // The length is split into 2, 8 and 3 bits over three bytes. A 200-byte stereo frame has
    // length 207, giving 80, 19 and FF in hex.
    h[3] = static_cast<uint8_t>(((m_aacChannels & 3) << 6) | (length >> 11));
    h[4] = static_cast<uint8_t>((length >> 3) & 0xFF);
    h[5] = static_cast<uint8_t>(((length & 7) << 5) | 0x1F);
    h[6] = 0xFC;
    FF::PacketPtr out = FF::MakePacket();
    QB_CHECK_AV(av_new_packet(out.get(), length), "No memory for a sound packet");
    std::memcpy(out->data, h, 7);
    std::memcpy(out->data + 7, packet->data, packet->size);
    QB_CHECK_AV(av_packet_copy_props(out.get(), packet), "No memory for a sound packet");
    av_packet_unref(packet);
    av_packet_move_ref(packet, out.get());
}

void CFFPacketForm::StripAdts(AVPacket* packet)
{
    const int header = AdtsHeaderSize(packet->data);
    // A packet with nothing after its header is left as it is, so the size never drops to zero.
    if (packet->size <= header)
        return;
    // Moves the start within the same buffer, which the packet still owns, so no bytes are copied.
    packet->data += header;
    packet->size -= header;
}

} // namespace Solvane
