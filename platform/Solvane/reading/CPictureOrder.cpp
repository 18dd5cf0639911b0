#include "CPictureOrder.h"

#include <climits>
#include <new>

namespace Solvane {

bool CPictureOrder::Handles(const AVCodecParameters* par)
{
    return par->codec_type == AVMEDIA_TYPE_VIDEO && par->codec_id == AV_CODEC_ID_HEVC;
}

CPictureOrder::CPictureOrder(const AVCodecParameters* par)
    : m_parser(av_parser_init(par->codec_id)), m_ctx(FF::MakeCodecContext(nullptr))
{
    if (!m_parser)
        throw std::bad_alloc();
    // The demuxer hands whole access units: the parser reads their headers
    // and splits nothing.
    m_parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    m_ctx->codec_type = par->codec_type;
    m_ctx->codec_id = par->codec_id;
}

int64_t CPictureOrder::Shown(const AVPacket* packet)
{
    uint8_t* out = nullptr;
    int outSize = 0;
    // The parser sets the count only where it read a slice header.
    m_parser->output_picture_number = INT_MIN;
    av_parser_parse2(m_parser.get(), m_ctx.get(), &out, &outSize, packet->data, packet->size, AV_NOPTS_VALUE,
                     AV_NOPTS_VALUE, packet->pos);
    const int64_t decoded = m_decoded++;
    const int count = m_parser->output_picture_number;
    if (count == INT_MIN)
        return -1;
    // An IDR picture counts 0 and starts a sequence: every picture stored
    // before it is shown before it too.
    if (decoded == 0 || (count == 0 && m_parser->key_frame == 1)) {
        m_sequence = decoded;
        m_firstCount = count;
    }
    return m_sequence + count - m_firstCount;
}

} // namespace Solvane
