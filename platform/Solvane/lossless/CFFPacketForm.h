#pragma once

// The form a copied stream's packets take in the output's container. H.264
// and HEVC come as NAL units with length fields (MP4, Matroska) or with
// start codes (transport streams); AAC comes raw (MP4, Matroska) or behind
// ADTS headers (transport streams). Clips of different containers joined
// into one file each get their packets turned into the one form the output
// writes.

#include "FFOwners.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include <memory>
#include <string>
#include <vector>

namespace Solvane {

class CFFPacketForm
{
public:
    // Whether the container writes H.264 and HEVC with start codes and AAC
    // with ADTS headers.
    static bool StartCodesIn(const AVOutputFormat* muxer);

    // For one source stream. `startCodes`: H.264/HEVC packets are turned
    // into start codes (each key picture with the stream's parameter sets),
    // else they stay as they come. `adts`: AAC gets ADTS headers, else
    // loses them.
    CFFPacketForm(const AVCodecParameters* source, bool startCodes, bool adts);
    ~CFFPacketForm();
    CFFPacketForm(const CFFPacketForm&) = delete;
    CFFPacketForm& operator=(const CFFPacketForm&) = delete;

    // Turns the packet into the output's form, in place.
    void Convert(AVPacket* packet);

    // The AudioSpecificConfig raw AAC packets need, made from what the
    // stream's description says (a stream of ADTS packets has none).
    static std::string AacConfig(const AVCodecParameters* par);

private:
    void AddAdts(AVPacket* packet);
    void StripAdts(AVPacket* packet);

    AVCodecID m_codec;
    bool m_adts;
    struct BsfDeleter
    {
        void operator()(AVBSFContext* bsf) const { av_bsf_free(&bsf); }
    };
    std::unique_ptr<AVBSFContext, BsfDeleter> m_bsf; // length fields to start codes
    // The stream's parameter sets with start codes, for a key picture
    // without them (else the muxer would put the first clip's before it).
    std::string m_sets;
    struct ParDeleter
    {
        void operator()(AVCodecParameters* par) const { avcodec_parameters_free(&par); }
    };
    std::unique_ptr<AVCodecParameters, ParDeleter> m_par;
    void AddSets(AVPacket* packet);
    FF::PacketPtr m_spare;
    // The AAC stream's object type, sampling frequency index and channels.
    int m_aacObject = 2;
    int m_aacRateIndex = -1;
    int m_aacChannels = 0;
};

} // namespace Solvane
