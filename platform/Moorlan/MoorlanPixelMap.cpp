/*
 * Fills an AVFrame from one of the library's frames, so that FFmpeg code can read its pixels.
 * DescribeFrame lends bare plane pointers with no reference behind them, so the source frame must
 * outlive the use of `out`. DescribeDeepFrame instead takes a counted reference to the AVFrame the
 * source holds. Both cut the size to whole chroma blocks and carry over the interlacing flags.
 */
#include "MoorlanPixelMap.h"

#include "CBaseException.h"
#include "FFErrors.h"
#include "FFScale.h"
#include "Moorlan.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace Moorland {

// Nothing here clears `out`, so it should arrive blank: a plane skipped below keeps whatever
// pointer was there.
void DescribeFrame(IRawVideoFrame* frame, AVFrame* out)
{
    if (!frame)
        QB_FAULT(QB_ERR_BAD_POINTER, "Bad pointer");
    const unsigned pixelFormat = frame->GetPixelFormat();
    const AVPixelFormat fmt = ToAVPixelFormat(pixelFormat);
    if (fmt == AV_PIX_FMT_NONE)
        QB_FAIL_STEP(QB_ERR_MEDIA, MediaStep::ConvertPictures, "",
                     "pixel format " + std::to_string(pixelFormat) + " not supported");
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(fmt);
    unsigned width = 0, height = 0;
    frame->GetDimension(&width, &height);
    // Whole chroma blocks only: the table drops a trailing odd chroma column
    // or row, which FFmpeg would otherwise read.
    unsigned wMask = (1u << desc->log2_chroma_w) - 1;
    // Such formats put several pixels in a byte, so the width drops to a multiple of 8: 643
    // becomes 640.
    if (desc->flags & AV_PIX_FMT_FLAG_BITSTREAM)
        wMask = 7;
    const unsigned hMask = (1u << desc->log2_chroma_h) - 1;
    width &= ~wMask;
    height &= ~hMask;
    // Tested after the cut, which can itself reach zero: a width of 1 with halved chroma ends as
    // 0.
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        QB_FAULT(QB_ERR_BAD_PARAM, "a picture of " + std::to_string(width) + "x" + std::to_string(height));

    const unsigned planes = frame->GetBufferCount();
    // The data and linesize arrays have this many entries; more planes would write past them.
    if (planes > AV_NUM_DATA_POINTERS)
        QB_FAULT(QB_ERR_MEDIA, "a picture of " + std::to_string(planes) + " planes");
    for (unsigned i = 0; i < planes; ++i) {
        unsigned lineBytes = 0, pitch = 0, rows = 0;
        unsigned char* data = frame->GetBuffer(i, &lineBytes, &pitch, &rows);
        // A palette plane can report no line bytes and must still be attached, so PAL8 is exempt.
        if (lineBytes == 0 && fmt != AV_PIX_FMT_PAL8)
            continue;
        if (!data)
            QB_FAULT(QB_ERR_BAD_POINTER, "Bad pointer");
        if (fmt != AV_PIX_FMT_PAL8 || i == 0) {
            // The upper bound keeps the pitch positive once it is cast to the int that linesize
            // holds.
            if (pitch < lineBytes || pitch > 0x7FFFFFFFu)
                QB_FAULT(QB_ERR_BAD_PARAM, "a plane's pitch shorter than its line");
        }
        out->data[i] = data;
        out->linesize[i] = static_cast<int>(pitch);
    }
    if (fmt == AV_PIX_FMT_PAL8 && !out->data[1])
        QB_FAULT(QB_ERR_BAD_POINTER, "a palette picture without its palette");
    out->format = fmt;
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->interlaced_frame = frame->IsInterlaced() ? 1 : 0;
    out->top_field_first = frame->IsTopFieldFirst() ? 1 : 0;
}

bool DescribeDeepFrame(IRawVideoFrame* frame, AVFrame* out)
{
    if (!frame)
        QB_FAULT(QB_ERR_BAD_POINTER, "Bad pointer");
    const AVFrame* deep = static_cast<const AVFrame*>(frame->GetInterface(RAWVIDEO_INTERFACE_DEEP));
    if (!deep)
        return false;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(deep->format));
    // Without buf[0] av_frame_ref would copy the pixels instead of sharing them.
    if (!desc || !deep->buf[0])
        QB_FAULT(QB_ERR_BAD_PARAM, "deep pixels without a layout");
    // The crop takes the right and bottom edges: the planes start where the
    // decoder's do, only the size is cut, to whole chroma blocks as above.
    unsigned width = 0, height = 0;
    frame->GetDimension(&width, &height);
    width &= ~((1u << desc->log2_chroma_w) - 1);
    height &= ~((1u << desc->log2_chroma_h) - 1);
    // The planes hold no more than the decoded size, so a larger visible size would be read past
    // their end.
    if (width == 0 || height == 0 || width > static_cast<unsigned>(deep->width) ||
        height > static_cast<unsigned>(deep->height))
        QB_FAULT(QB_ERR_BAD_PARAM, "a picture of " + std::to_string(width) + "x" + std::to_string(height));
    // This copies the size and flags of `deep` too, so the frame's own values must be written
    // after it. `out` must hold no reference yet, or that one would leak.
    const int err = av_frame_ref(out, deep);
    if (err < 0)
        QB_FAIL_AV(QB_ERR_NO_MEMORY, MediaStep::ConvertPictures, err, "");
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->interlaced_frame = frame->IsInterlaced() ? 1 : 0;
    out->top_field_first = frame->IsTopFieldFirst() ? 1 : 0;
    return true;
}

} // namespace Moorland
