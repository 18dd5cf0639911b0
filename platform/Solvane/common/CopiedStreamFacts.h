#pragma once

// What a copied stream keeps of its source besides its packets (language,
// title, default and forced flags, the sample entry's tag), one rule for
// every copy: the remux, the multi-stream copy and the lossless output.

extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <memory>
#include <string>

namespace Moorland {
struct StreamFacts;
}

namespace Solvane {

// The facts of an opened source's stream.
void ReadStreamFacts(const AVStream* st, Moorland::StreamFacts* facts);
// The tag a copy of a stream of codec `id` tagged `sourceTag` keeps in the
// muxer's container: the source's where the container knows it for this
// codec (hvc1 stays hvc1, avc3 stays avc3), else 0, the muxer's own choice.
uint32_t KeptCodecTag(const AVOutputFormat* muxer, AVCodecID id, uint32_t sourceTag);
// The block size a copy of sound of codec `id` whose source states
// `sourceBlockAlign` keeps in the muxer's container. An AVI's sound header
// states it as the size of every chunk of the stream, and its readers time
// the chunks by their bytes then; AAC, MP3 and AC-3 frames differ in size
// (what a WAV header gives them is their largest frame, or their samples):
// 0 there, each chunk one frame timed by its count, as the ffmpeg program's
// copy writes MP3 and AC-3. Elsewhere the source's.
int KeptBlockAlign(const AVOutputFormat* muxer, AVCodecID id, int sourceBlockAlign);
struct BsfDeleter
{
    void operator()(AVBSFContext* bsf) const { av_bsf_free(&bsf); }
};
using BsfPtr = std::unique_ptr<AVBSFContext, BsfDeleter>;
// A container that keeps no stream description (a transport stream; for
// MPEG-1 and MPEG-2 a program stream too: DVD, VOB, SVCD, VCD) carries
// the headers a reader knows a copied stream's pictures by in the stream
// itself: MPEG-4 Part 2's object layer headers before each key picture, as
// the ffmpeg program's stream copy writes them; MPEG-1 and MPEG-2's
// sequence header (the one the stream's description holds) before the
// first picture where the copy starts without one, as a range does that
// starts at a group of a stream that states its sequence header once, at
// its start (GStreamer's mpeg2enc). Where the stream starts with one, or
// the container keeps the description, nothing is added.
class CHeadersInBand
{
public:
    // For the copied stream `st` in the muxer's container; null where the
    // stream or the container needs none. Fails naming the output `path`
    // where FFmpeg can't give the filter.
    static std::unique_ptr<CHeadersInBand> For(const AVStream* st, const AVOutputFormat* muxer,
                                               const std::string& path);
    // Puts before the stream's next packet the headers it needs.
    void Put(AVPacket* packet);

private:
    std::string m_path;
    BsfPtr m_bsf;
    // Owed before the first picture; empty once given.
    std::string m_sequenceHeader;
};
// Gives an output stream the source's language (where it has none of its
// own yet), title and flags.
void GiveStreamFacts(AVStream* out, const Moorland::StreamFacts& facts);

// Where the next MPEG start code (00 00 01 xx) at or after `from` begins in
// `data`, `size` where none.
int NextStartCode(const uint8_t* data, int size, int from);
// The sequence header (with its extensions) MPEG-1/2 bytes start with, empty
// without one. Only what comes before the first picture counts.
std::string SequenceHeaderOf(const uint8_t* data, int size);

} // namespace Solvane
