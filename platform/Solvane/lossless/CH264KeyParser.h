#pragma once

// The key flags of H.264 pictures as the demuxer's own parser gives them,
// worked out from the heads of their NAL units. MP4 and QuickTime hand
// every H.264 picture to FFmpeg's parser, which takes its key flag from the
// picture's units (an IDR slice, a recovery point) and, for each picture,
// first zeroes a buffer of the whole picture's size: a copy that hands its
// pictures on as they are pays for that on every picture. Read without the
// demuxer's parser (AVFMT_FLAG_NOPARSE), the same parser is handed here the
// units a picture has before its first slice and that slice's head, all it
// reads of a picture, and the packet comes out flagged as the demuxer's
// parser would have flagged it.

#include "FFOwners.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <memory>
#include <vector>

namespace Solvane {

class CH264KeyParser
{
public:
    // Whether the pictures of stream `video` of `in` may be read so: H.264
    // of length-prefixed units in an MP4 or QuickTime file whose other
    // streams read (not discarded) are of codecs its demuxer parses none of.
    static bool Fits(const AVFormatContext* in, int video);

    // Throws std::bad_alloc where FFmpeg can't make the parser.
    explicit CH264KeyParser(const AVCodecParameters* par);
    // Flags a picture of the stream as the demuxer's parser does: its key
    // flag from its units, the discard and corrupt flags as the demuxer set
    // them, no other.
    void Mark(AVPacket* packet);
    // Begins again as the demuxer's parser does after a seek: a new one.
    void Restart();

private:
    // The units before the first slice and the slice's head, in `m_heads`;
    // false where the picture does not read as whole units up to a slice
    // (the parser is then handed all of it, as the demuxer's would be).
    bool TakeHeads(const uint8_t* data, size_t size);

    struct ParserDeleter
    {
        void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
    };
    std::unique_ptr<AVCodecParserContext, ParserDeleter> m_parser;
    FF::CodecContextPtr m_ctx;
    int m_lengthSize;
    // Reused from picture to picture, its padding zeroed.
    std::vector<uint8_t> m_heads;
    size_t m_headsSize = 0;
};

} // namespace Solvane
