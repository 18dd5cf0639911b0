#pragma once

// Where the pictures of a raw HEVC stream are shown. Such a stream carries no
// times at all, and with B-pictures its pictures are stored in another order
// than they are shown: each picture's order count, read from its slice
// header by FFmpeg's parser, places it among the pictures of its coded
// sequence (from one IDR picture to the next). Encoders count one for each
// picture, the IDR picture 0.

#include "FFOwners.h"

#include <cstdint>

namespace Solvane {

class CPictureOrder
{
public:
    // Whether the pictures of a stream of these parameters can be placed.
    static bool Handles(const AVCodecParameters* par);
    explicit CPictureOrder(const AVCodecParameters* par);
    CPictureOrder(const CPictureOrder&) = delete;
    CPictureOrder& operator=(const CPictureOrder&) = delete;

    // The next picture in decoding order, a whole access unit: where it is
    // shown, counted in pictures from the first one handed here (which is
    // shown first of its sequence), or -1 when its header can't be read.
    int64_t Shown(const AVPacket* packet);

private:
    struct ParserDeleter
    {
        void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
    };
    std::unique_ptr<AVCodecParserContext, ParserDeleter> m_parser;
    FF::CodecContextPtr m_ctx;
    int64_t m_decoded = 0;  // pictures handed here so far
    int64_t m_sequence = 0; // where the current sequence's first picture is shown
    int m_firstCount = 0;   // the order count of the current sequence's first picture
};

} // namespace Solvane
