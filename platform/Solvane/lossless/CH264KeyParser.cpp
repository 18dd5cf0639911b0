/*
 * Works out each picture's key flag by running FFmpeg's H.264 parser on a shortened copy of the
 * packet. For a packet given to Mark, TakeHeads copies the units up to the first slice into
 * m_heads, the parser reads that copy, and the packet's flags are made from the parser's fields.
 * The parser keeps state from one picture to the next, so packets go in stream order and Restart
 * follows a seek. Fits is asked first, because TakeHeads can walk only length-prefixed units.
 */
#include "CH264KeyParser.h"

#include "ContainerRules.h"
#include "FFNalUnits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

namespace Solvane {

namespace {

// FFmpeg's H.264 parser reads at most 1000 bytes of a slice, and nothing
// after a picture's first slice.
const size_t kSliceHead = 1024;

// Streams the MP4 and QuickTime demuxer hands on without a parser.
bool ParsesNone(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_ALAC:
    case AV_CODEC_ID_MOV_TEXT: return true;
    default: return false;
    }
}

AVCodecParserContext* NewParser()
{
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
    if (!parser)
        throw std::bad_alloc();
    // As the demuxer sets its own: each packet is a whole picture.
    parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    return parser;
}

} // namespace

bool CH264KeyParser::Fits(const AVFormatContext* in, int video)
{
    if (!in || !in->iformat || !in->iformat->name || video < 0 || video >= static_cast<int>(in->nb_streams))
        return false;
    using Moorland::ContainerRules;
    if (ContainerRules::StructureOf(in->iformat->name) != ContainerRules::FileStructure::QuickTimeBoxes)
        return false;
    const AVCodecParameters* par = in->streams[video]->codecpar;
    if (par->codec_id != AV_CODEC_ID_H264 || NalForm::LengthSize(par) <= 0)
        return false;
    // Reading without the demuxer's parsers turns them off for the whole file, so one other stream
    // in use that needs a parser rules it out.
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* st = in->streams[i];
        if (static_cast<int>(i) != video && st->discard != AVDISCARD_ALL && !ParsesNone(st->codecpar->codec_id))
            return false;
    }
    return true;
}

CH264KeyParser::CH264KeyParser(const AVCodecParameters* par)
    : m_parser(NewParser()), m_ctx(FF::MakeCodecContext(nullptr)), m_lengthSize(NalForm::LengthSize(par))
{
    // The parser reads the stream's sets from its description first.
    if (avcodec_parameters_to_context(m_ctx.get(), par) < 0)
        throw std::bad_alloc();
}

void CH264KeyParser::Restart()
{
    // m_ctx stays, so the new parser finds the stream's sets in its description again.
    m_parser.reset(NewParser());
}

bool CH264KeyParser::TakeHeads(const uint8_t* data, size_t size)
{
    const size_t fields = static_cast<size_t>(m_lengthSize);
    size_t at = 0;
    size_t kept = 0;
    for (;;) {
        // As the parser reads a length: with a byte at least after it, and
        // within the picture.
        if (size <= fields || at >= size - fields)
            return false;
        size_t len = 0;
        for (size_t b = 0; b < fields; ++b)
            len = (len << 8) | data[at + b];
        // The check above leaves unit below size, so size - unit can't wrap.
        const size_t unit = at + fields;
        if (len == 0 || len > size - unit || len > size_t(INT32_MAX))
            return false;
        const int type = data[unit] & 0x1f;
        const bool slice = type == 1 || type == 5;
        // Units that are not slices are kept whole, since the parser reads parameter sets and
        // recovery points from them.
        const size_t keep = slice ? std::min(len, kSliceHead) : len;
        if (m_heads.size() < kept + fields + keep + AV_INPUT_BUFFER_PADDING_SIZE)
            m_heads.resize(kept + fields + keep + AV_INPUT_BUFFER_PADDING_SIZE);
        // The length is written anew for the bytes kept: a slice of 5000 bytes is cut to 1024,
        // which four length bytes state as 00 00 04 00. As keep is at most len, it fits the field.
        for (size_t b = 0; b < fields; ++b)
            m_heads[kept + b] = static_cast<uint8_t>(keep >> (8 * (fields - 1 - b)));
        std::memcpy(m_heads.data() + kept + fields, data + unit, keep);
        kept += fields + keep;
        if (slice) {
            std::memset(m_heads.data() + kept, 0, AV_INPUT_BUFFER_PADDING_SIZE);
            m_headsSize = kept;
            return true;
        }
        at = unit + len;
    }
}

void CH264KeyParser::Mark(AVPacket* packet)
{
    if (!packet->data || packet->size <= 0)
        return;
    const bool heads = TakeHeads(packet->data, static_cast<size_t>(packet->size));
    uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(m_parser.get(), m_ctx.get(), &out, &outSize, heads ? m_heads.data() : packet->data,
                     heads ? static_cast<int>(m_headsSize) : packet->size, packet->pts, packet->dts, packet->pos);
    const AVCodecParserContext* p = m_parser.get();
    const bool key = p->key_frame == 1 || (p->key_frame == -1 && p->pict_type == AV_PICTURE_TYPE_I) ||
                     (p->key_frame == -1 && p->pict_type == AV_PICTURE_TYPE_NONE && (packet->flags & AV_PKT_FLAG_KEY));
    packet->flags = (packet->flags & (AV_PKT_FLAG_DISCARD | AV_PKT_FLAG_CORRUPT)) | (key ? AV_PKT_FLAG_KEY : 0);
}

} // namespace Solvane
