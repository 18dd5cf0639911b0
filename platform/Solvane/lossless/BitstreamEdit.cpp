#include "BitstreamEdit.h"

#include "CBaseException.h"
#include "ContainerRules.h"
#include "CopiedStreamFacts.h"
#include "FFErrors.h"
#include "FFH264Restart.h"
#include "FFNalUnits.h"

extern "C" {
#include <libavcodec/bsf.h>
}

#include <cstring>
#include <vector>

namespace Solvane {

bool StartCodesIn(const AVOutputFormat* muxer)
{
    return muxer && Moorland::ContainerRules::WritesStartCodes(muxer->name);
}

FF::PacketPtr WithBytesAround(const AVPacket& packet, const std::string& before, const std::string& after)
{
    FF::PacketPtr out = FF::MakePacket();
    const size_t size = before.size() + static_cast<size_t>(packet.size) + after.size();
    if (const int err = av_new_packet(out.get(), static_cast<int>(size)); err < 0)
        QB_FAIL_AV(QB_ERR_MEDIA, MediaStep::EditPackets, err, "");
    std::memcpy(out->data, before.data(), before.size());
    if (packet.size > 0)
        std::memcpy(out->data + before.size(), packet.data, static_cast<size_t>(packet.size));
    std::memcpy(out->data + before.size() + packet.size, after.data(), after.size());
    if (const int err = av_packet_copy_props(out.get(), &packet); err < 0)
        QB_FAIL_AV(QB_ERR_MEDIA, MediaStep::EditPackets, err, "");
    return out;
}

FF::PacketPtr WithBytesInstead(const AVPacket& packet, const std::string& bytes)
{
    AVPacket props = packet;
    props.data = nullptr;
    props.size = 0;
    return WithBytesAround(props, bytes, std::string());
}

void CBitstreamEdit::Read(const AVPacket&) {}

FF::PacketPtr CBitstreamEdit::Copied(FF::PacketPtr packet, bool, bool)
{
    return packet;
}

FF::PacketPtr CBitstreamEdit::Encoded(FF::PacketPtr packet)
{
    return packet;
}

bool CBitstreamEdit::EndsRuns() const
{
    return false;
}

FF::PacketPtr CBitstreamEdit::EndOfRun(const AVPacket&) const
{
    return nullptr;
}

void CBitstreamEdit::ToOutputForm(AVPacket*) {}

namespace {

// Streams no edit applies to: their packets are copied as they are.
class CPlainEdit : public CBitstreamEdit
{
};

// H.264 and HEVC: NAL units with length fields or start codes, and the
// parameter sets a decoder needs before a key picture it starts at.
class CNalEdit : public CBitstreamEdit
{
public:
    CNalEdit(const AVCodecParameters* par, const OutputForm& form)
    {
        m_par.reset(avcodec_parameters_alloc());
        if (!m_par)
            throw std::bad_alloc();
        if (const int err = avcodec_parameters_copy(m_par.get(), par); err < 0)
            QB_FAIL_AV(QB_ERR_MEDIA, MediaStep::EditPackets, err, "");
        m_lengthSize = NalForm::LengthSize(par);
        if (!form.startCodes)
            return;
        m_outputSets = NalForm::Prefixed(NalForm::ParameterSets(par), 0);
        // HEVC's filter puts the description's sets before every key
        // picture of a packet, also after the sets the packet holds: those
        // of pictures encoded at a cut would be replaced by the source's.
        if (m_lengthSize > 0 && par->codec_id == AV_CODEC_ID_H264)
            StartFilter(par);
        m_toStartCodes = m_lengthSize > 0 && !m_bsf;
    }

    FF::PacketPtr Copied(FF::PacketPtr packet, bool restart, bool setsInBand) override
    {
        if (!restart || !setsInBand)
            return packet;
        FF::PacketPtr with = WithSets(*packet, NalForm::Prefixed(Sets(), m_lengthSize), m_lengthSize);
        return with ? std::move(with) : std::move(packet);
    }

    FF::PacketPtr Encoded(FF::PacketPtr packet) override
    {
        // The encoder writes start codes.
        if (m_lengthSize == 0)
            return packet;
        return WithBytesInstead(*packet, NalForm::ToLengthPrefixed(packet->data, packet->size, m_lengthSize));
    }

    void ToOutputForm(AVPacket* packet) override
    {
        if (m_bsf) {
            if (const int err = av_bsf_send_packet(m_bsf.get(), packet); err < 0)
                QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::EditPackets, err, "", "video");
            if (!m_spare)
                m_spare = FF::MakePacket();
            if (const int err = av_bsf_receive_packet(m_bsf.get(), m_spare.get()); err < 0)
                QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::EditPackets, err, "", "video");
            av_packet_unref(packet);
            av_packet_move_ref(packet, m_spare.get());
        } else if (m_toStartCodes) {
            FF::PacketPtr annexB =
                WithBytesInstead(*packet, NalForm::ToStartCodes(packet->data, packet->size, m_lengthSize));
            av_packet_unref(packet);
            av_packet_move_ref(packet, annexB.get());
        }
        // A key picture without them gets the stream's own sets, else the
        // muxer would put the first clip's before it.
        if (!(packet->flags & AV_PKT_FLAG_KEY))
            return;
        FF::PacketPtr with = WithSets(*packet, m_outputSets, 0);
        if (!with)
            return;
        av_packet_unref(packet);
        av_packet_move_ref(packet, with.get());
    }

protected:
    int LengthSize() const { return m_lengthSize; }

    // The stream's parameter sets as a copy that restarts puts them in band.
    virtual std::vector<std::string> Sets() const { return NalForm::ParameterSets(m_par.get()); }

    // The packet with `sets` (prefixed as the packet is) before it; null
    // where it holds a sequence parameter set already.
    FF::PacketPtr WithSets(const AVPacket& packet, const std::string& sets, int lengthSize) const
    {
        if (sets.empty() || NalForm::HasSequenceSet(m_par.get(), packet.data, packet.size, lengthSize))
            return nullptr;
        return WithBytesBefore(packet, sets);
    }

private:
    void StartFilter(const AVCodecParameters* par)
    {
        const char* name = "h264_mp4toannexb";
        const AVBitStreamFilter* filter = av_bsf_get_by_name(name);
        if (!filter)
            QB_FAIL_STEP(QB_ERR_MEDIA, MediaStep::EditPackets, "",
                         std::string("no filter here to write the pictures with start codes: ") + name);
        AVBSFContext* bsf = nullptr;
        if (const int err = av_bsf_alloc(filter, &bsf); err < 0)
            QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::EditPackets, err, "", "video");
        m_bsf.reset(bsf);
        if (const int err = avcodec_parameters_copy(bsf->par_in, par); err < 0)
            QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::EditPackets, err, "", "video");
        if (const int err = av_bsf_init(bsf); err < 0)
            QB_FAIL_AV_STREAM(QB_ERR_MEDIA, MediaStep::EditPackets, err, "", "video");
    }

    struct ParDeleter
    {
        void operator()(AVCodecParameters* par) const { avcodec_parameters_free(&par); }
    };
    struct BsfDeleter
    {
        void operator()(AVBSFContext* bsf) const { av_bsf_free(&bsf); }
    };
    std::unique_ptr<AVCodecParameters, ParDeleter> m_par;
    int m_lengthSize = 0;
    std::string m_outputSets;                        // with start codes, for the output's key pictures
    std::unique_ptr<AVBSFContext, BsfDeleter> m_bsf; // length fields to start codes
    bool m_toStartCodes = false;                     // the same, done here
    FF::PacketPtr m_spare;
};

// H.264: a copy that starts at an open group's I picture starts at an IDR
// picture instead, the pictures after it numbered from it (CH264Restart).
class CH264Edit : public CNalEdit
{
public:
    CH264Edit(const AVCodecParameters* par, const OutputForm& form)
        : CNalEdit(par, form), m_restart(par, NalForm::LengthSize(par))
    {}

    FF::PacketPtr Copied(FF::PacketPtr packet, bool restart, bool setsInBand) override
    {
        std::string bytes;
        if (restart && m_restart.NeedsIdr(packet.get()))
            bytes = m_restart.MakeIdr(packet.get());
        else if (restart)
            m_restart.Reset();
        else
            bytes = m_restart.Renumber(packet.get());
        if (!bytes.empty())
            packet = WithBytesInstead(*packet, bytes);
        // An IDR picture made here needs its sets before it: they allow the
        // gaps the left-out leading pictures leave.
        const bool madeIdr = restart && m_restart.Active();
        return CNalEdit::Copied(std::move(packet), restart, setsInBand || madeIdr);
    }

protected:
    std::vector<std::string> Sets() const override
    {
        std::vector<std::string> units = CNalEdit::Sets();
        if (m_restart.Active()) {
            for (std::string& unit : units)
                unit = m_restart.AllowingGaps(unit);
        }
        return units;
    }

private:
    CH264Restart m_restart;
};

// HEVC: a copy that starts at a clean random access picture after other
// pictures (encoded again, or another clip's) starts a new sequence there:
// the picture becomes a broken link one (BLA_W_LP), so that a decoder
// numbers it and the pictures after it from it, takes its sets' reordering
// and drops the leading pictures that refer to pictures before it, as at a
// stream's start. Kept in the middle of one sequence, it would be numbered
// on from pictures of another encoder that reorders otherwise.
class CHevcEdit : public CNalEdit
{
public:
    CHevcEdit(const AVCodecParameters* par, const OutputForm& form) : CNalEdit(par, form) {}

    FF::PacketPtr Copied(FF::PacketPtr packet, bool restart, bool setsInBand) override
    {
        if (restart) {
            std::string bytes(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
            if (CleanToBrokenLink(bytes))
                packet = WithBytesInstead(*packet, bytes);
        }
        return CNalEdit::Copied(std::move(packet), restart, setsInBand);
    }

private:
    static const int kCra = 21;
    static const int kBlaWithLeading = 16;

    // Every CRA slice of `bytes` made a BLA_W_LP one; whether any was.
    bool CleanToBrokenLink(std::string& bytes) const
    {
        bool changed = false;
        auto mark = [&](size_t header) {
            if (header >= bytes.size())
                return;
            const uint8_t first = static_cast<uint8_t>(bytes[header]);
            if (((first >> 1) & 0x3f) != kCra)
                return;
            bytes[header] = static_cast<char>((first & 0x81) | (kBlaWithLeading << 1));
            changed = true;
        };
        const size_t n = bytes.size();
        const int lengthSize = LengthSize();
        if (lengthSize > 0) {
            for (size_t at = 0; at + static_cast<size_t>(lengthSize) <= n;) {
                size_t len = 0;
                for (int b = 0; b < lengthSize; ++b)
                    len = (len << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(b)]);
                at += static_cast<size_t>(lengthSize);
                mark(at);
                at += len;
            }
            return changed;
        }
        for (size_t k = 0; k + 3 < n; ++k) {
            if (bytes[k] == 0 && bytes[k + 1] == 0 && bytes[k + 2] == 1) {
                mark(k + 3);
                k += 2;
            }
        }
        return changed;
    }
};

// MPEG-1 and MPEG-2 pictures: a group copied first, or after pictures
// encoded again, starts with the sequence header it was made with, and each
// run of pictures ends its sequence. An MPEG-2 decoder holds back the last
// reference picture of a sequence until the next reference picture or the
// sequence's end code: one that meets a sequence header other than its own
// instead (where pictures encoded again meet copied ones, and at the next
// clip) or the end of the file drops it.
class CMpeg2Edit : public CBitstreamEdit
{
public:
    explicit CMpeg2Edit(const AVCodecParameters* par)
    {
        if (par->extradata)
            m_described = SequenceHeaderOf(par->extradata, par->extradata_size);
    }

    void Read(const AVPacket& packet) override
    {
        std::string header = SequenceHeaderOf(packet.data, packet.size);
        if (!header.empty())
            m_last = std::move(header);
    }

    FF::PacketPtr Copied(FF::PacketPtr packet, bool restart, bool) override
    {
        // The last sequence header before the group in the source, or the
        // one the stream's description holds.
        if (!restart || !SequenceHeaderOf(packet->data, packet->size).empty())
            return packet;
        const std::string& header = m_last.empty() ? m_described : m_last;
        if (header.empty())
            return packet;
        return WithBytesBefore(*packet, header);
    }

    bool EndsRuns() const override { return true; }

    FF::PacketPtr EndOfRun(const AVPacket& last) const override
    {
        static const char kEnd[] = {0x00, 0x00, 0x01, static_cast<char>(0xB7)};
        if (last.size >= 4 && std::memcmp(last.data + last.size - 4, kEnd, 4) == 0)
            return nullptr;
        return WithBytesAround(last, std::string(), std::string(kEnd, 4));
    }

private:
    std::string m_described;
    std::string m_last;
};

// Where an MPEG-4 picture packet's own pictures begin: its first group
// (B3) or picture (B6) start code, `size` when it has neither.
int FirstMpeg4Picture(const uint8_t* data, int size)
{
    for (int at = NextStartCode(data, size, 0); at < size; at = NextStartCode(data, size, at + 3)) {
        const uint8_t code = data[at + 3];
        if (code == 0xB3 || code == 0xB6)
            return at;
    }
    return size;
}

// MPEG-4 Part 2 pictures: a run of copied pictures starts with the headers
// the stream was made with (the object layer's, which tell the picture
// size, the time resolution, quarter-pel and the like) where its key packet
// holds none, as a stream that states them only once (in its description
// or its first packet) leaves them out. Pictures encoded again bring their
// own headers, and the source's user data with them: it tells a decoder
// whose encoder made the stream (Xvid, DivX, FFmpeg), and the decoder
// chooses its inverse transform by it.
class CMpeg4Edit : public CBitstreamEdit
{
public:
    explicit CMpeg4Edit(const AVCodecParameters* par)
    {
        if (par->extradata)
            m_described = Mpeg4HeadersOf(par->extradata, par->extradata_size);
    }

    void Read(const AVPacket& packet) override
    {
        std::string headers = Mpeg4HeadersOf(packet.data, packet.size);
        if (!headers.empty())
            m_last = std::move(headers);
    }

    FF::PacketPtr Copied(FF::PacketPtr packet, bool restart, bool) override
    {
        if (!restart || !Mpeg4HeadersOf(packet->data, packet->size).empty())
            return packet;
        const std::string& headers = m_last.empty() ? m_described : m_last;
        if (headers.empty())
            return packet;
        return WithBytesBefore(*packet, headers);
    }

    FF::PacketPtr Encoded(FF::PacketPtr packet) override
    {
        const std::string userData = Mpeg4UserDataOf(m_last.empty() ? m_described : m_last);
        if (userData.empty() || Mpeg4HeadersOf(packet->data, packet->size).empty())
            return packet;
        const int at = FirstMpeg4Picture(packet->data, packet->size);
        std::string bytes(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(at));
        bytes += userData;
        bytes.append(reinterpret_cast<const char*>(packet->data + at), static_cast<size_t>(packet->size - at));
        return WithBytesInstead(*packet, bytes);
    }

private:
    std::string m_described;
    std::string m_last;
};

const int kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

// What an AAC stream's AudioSpecificConfig says, or its description where
// it has none: object type, sampling frequency index and channels.
struct AacFacts
{
    explicit AacFacts(const AVCodecParameters* par) : rate(par->sample_rate)
    {
        if (par->extradata && par->extradata_size >= 2) {
            const uint8_t* x = par->extradata;
            object = x[0] >> 3;
            rateIndex = ((x[0] & 7) << 1) | (x[1] >> 7);
            channels = (x[1] >> 3) & 15;
            return;
        }
        for (int i = 0; i < 13; ++i) {
            if (kAacRates[i] == par->sample_rate)
                rateIndex = i;
        }
        channels = par->ch_layout.nb_channels;
        if (par->profile >= 0)
            object = par->profile + 1;
    }
    int object = 2;
    int rateIndex = -1;
    int channels = 0;
    int rate = 0; // Hz, as the stream states it
};

bool IsAdts(const uint8_t* data, int size)
{
    return size >= 7 && data[0] == 0xFF && (data[1] & 0xF6) == 0xF0;
}

// AAC sound: raw in MP4 and Matroska, behind ADTS headers in transport streams.
class CAacEdit : public CBitstreamEdit
{
public:
    CAacEdit(const AVCodecParameters* par, const OutputForm& form) : m_facts(par), m_adts(form.adts) {}

    void ToOutputForm(AVPacket* packet) override
    {
        if (packet->size < 2)
            return;
        const bool has = IsAdts(packet->data, packet->size);
        if (m_adts && !has) {
            FF::PacketPtr with = WithBytesBefore(*packet, Header(packet->size));
            av_packet_unref(packet);
            av_packet_move_ref(packet, with.get());
        } else if (!m_adts && has) {
            const int header = (packet->data[1] & 1) ? 7 : 9; // protection absent: no CRC
            if (packet->size <= header)
                return;
            packet->data += header;
            packet->size -= header;
        }
    }

private:
    std::string Header(int payload) const
    {
        if (m_facts.rateIndex < 0 || m_facts.object < 1 || m_facts.object > 4)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::AacNotInAdts, {"object", std::to_string(m_facts.object)},
                    {"rate", std::to_string(m_facts.rate)});
        const int length = payload + 7;
        if (length > 0x1FFF)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::AacNotInAdts, {"frameBytes", std::to_string(payload)});
        std::string h(7, '\0');
        h[0] = static_cast<char>(0xFF);
        h[1] = static_cast<char>(0xF1); // MPEG-4, layer 0, no CRC
        h[2] =
            static_cast<char>(((m_facts.object - 1) << 6) | (m_facts.rateIndex << 2) | ((m_facts.channels >> 2) & 1));
        h[3] = static_cast<char>(((m_facts.channels & 3) << 6) | (length >> 11));
        h[4] = static_cast<char>((length >> 3) & 0xFF);
        h[5] = static_cast<char>(((length & 7) << 5) | 0x1F);
        h[6] = static_cast<char>(0xFC);
        return h;
    }

    AacFacts m_facts;
    bool m_adts;
};

} // namespace

std::string Mpeg4HeadersOf(const uint8_t* data, int size)
{
    if (!data || size < 4)
        return std::string();
    const int first = NextStartCode(data, size, 0);
    const int end = FirstMpeg4Picture(data, size);
    for (int at = first; at < end; at = NextStartCode(data, size, at + 3)) {
        if (data[at + 3] >= 0x20 && data[at + 3] <= 0x2F)
            return std::string(reinterpret_cast<const char*>(data + first), static_cast<size_t>(end - first));
    }
    return std::string();
}

std::string Mpeg4UserDataOf(const std::string& headers)
{
    const auto* data = reinterpret_cast<const uint8_t*>(headers.data());
    const int size = static_cast<int>(headers.size());
    std::string userData;
    for (int at = NextStartCode(data, size, 0); at < size;) {
        const int next = NextStartCode(data, size, at + 3);
        if (data[at + 3] == 0xB2)
            userData.append(headers, static_cast<size_t>(at), static_cast<size_t>(next - at));
        at = next;
    }
    return userData;
}

std::string AacConfig(const AVCodecParameters* par)
{
    const AacFacts facts(par);
    if (facts.rateIndex < 0 || facts.object < 1 || facts.object > 31)
        return std::string();
    std::string config(2, '\0');
    config[0] = static_cast<char>((facts.object << 3) | (facts.rateIndex >> 1));
    config[1] = static_cast<char>(((facts.rateIndex & 1) << 7) | ((facts.channels & 15) << 3));
    return config;
}

std::unique_ptr<CBitstreamEdit> CBitstreamEdit::For(const AVCodecParameters* par, const OutputForm& form)
{
    switch (par->codec_id) {
    case AV_CODEC_ID_H264: return std::make_unique<CH264Edit>(par, form);
    case AV_CODEC_ID_HEVC: return std::make_unique<CHevcEdit>(par, form);
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO: return std::make_unique<CMpeg2Edit>(par);
    case AV_CODEC_ID_MPEG4: return std::make_unique<CMpeg4Edit>(par);
    case AV_CODEC_ID_AAC: return std::make_unique<CAacEdit>(par, form);
    default: return std::make_unique<CPlainEdit>();
    }
}

} // namespace Solvane
