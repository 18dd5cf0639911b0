#pragma once

// What a lossless copy changes in a stream's packets, by codec, chosen once
// per stream: the edits that let copied pictures start a clip or follow
// pictures encoded again (parameter sets in band, an H.264 open group's I
// picture made an IDR one, an MPEG-2 group's sequence header and its
// sequence end code, an MPEG-4 stream's object layer headers), the form of the pictures encoded at a cut, and the
// form the output's container writes (H.264 and HEVC with start codes or
// length fields, AAC with ADTS headers or raw). A stream of another codec
// gets the plain edit, which changes nothing.

#include "FFOwners.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>
#include <string>

namespace Solvane {

// The form of the output's container for the streams copied into it.
struct OutputForm
{
    // H.264 and HEVC pictures are written with start codes, each key picture
    // with the stream's parameter sets; else they stay as they come.
    bool startCodes = false;
    // AAC sound gets ADTS headers; else it loses them.
    bool adts = false;
};

// Whether the container writes H.264 and HEVC with start codes and AAC with
// ADTS headers.
bool StartCodesIn(const AVOutputFormat* muxer);

// The AudioSpecificConfig raw AAC packets need, made from what the stream's
// description says (a stream of ADTS packets has none); empty when it can't.
std::string AacConfig(const AVCodecParameters* par);

// The headers before an MPEG-4 Part 2 packet's first picture (visual
// object sequence, object and object layer, with their user data), empty
// where it holds no object layer header.
std::string Mpeg4HeadersOf(const uint8_t* data, int size);
// The user data units (B2) among such headers, each with its start code.
std::string Mpeg4UserDataOf(const std::string& headers);

// A packet of `before`, the packet's own bytes and `after`, with the
// packet's times, flags and side data.
FF::PacketPtr WithBytesAround(const AVPacket& packet, const std::string& before, const std::string& after);
inline FF::PacketPtr WithBytesBefore(const AVPacket& packet, const std::string& bytes)
{
    return WithBytesAround(packet, bytes, std::string());
}
// A packet of `bytes` instead of the packet's own, with its times and flags.
FF::PacketPtr WithBytesInstead(const AVPacket& packet, const std::string& bytes);

class CBitstreamEdit
{
public:
    // The edits of the stream `par` describes (H.264, HEVC, MPEG-1/2 and
    // MPEG-4 Part 2 pictures, AAC sound, or the plain one), for an output of `form`.
    // Throws when the form needs a filter FFmpeg lacks here.
    static std::unique_ptr<CBitstreamEdit> For(const AVCodecParameters* par, const OutputForm& form = OutputForm());

    virtual ~CBitstreamEdit() = default;
    CBitstreamEdit(const CBitstreamEdit&) = delete;
    CBitstreamEdit& operator=(const CBitstreamEdit&) = delete;

    // Every picture packet read from the source, in decoding order, whether
    // it is copied or not.
    virtual void Read(const AVPacket& packet);
    // A packet copied as it is. `restart`: the key packet a run of copied
    // pictures starts at (the clip's first, or the first after pictures
    // encoded again); `setsInBand`: such a packet must carry the stream's
    // parameter sets. Every copied packet comes here in order.
    virtual FF::PacketPtr Copied(FF::PacketPtr packet, bool restart, bool setsInBand);
    // A picture of the seam encoder, in the stream's own form.
    virtual FF::PacketPtr Encoded(FF::PacketPtr packet);
    // Whether each run of copied or encoded pictures must end its sequence
    // (MPEG-2): a clip then also ends with the group that reaches its end.
    virtual bool EndsRuns() const;
    // The last packet of a run as it ends the run; null where it stays.
    virtual FF::PacketPtr EndOfRun(const AVPacket& last) const;
    // The packet in the output's form, in place.
    virtual void ToOutputForm(AVPacket* packet);

protected:
    CBitstreamEdit() = default;
};

} // namespace Solvane
