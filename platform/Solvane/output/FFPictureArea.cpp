/*
 * Fits a picture into a fixed frame by shrinking one side and centring the result on whole chroma
 * blocks, finds where its pixels start in each plane, and fills frames with black. The functions
 * share no state: the area from the fitting is handed to the address step, which counts on offsets
 * that are whole blocks. Painting covers the entire frame, so it has to come before the picture is
 * written into its area.
 */
#include "FFPictureArea.h"

#include "CBaseException.h"
#include "FFErrors.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>

namespace Solvane {

namespace {

// A length rounded to the nearest whole number of steps, within [step, most].
int Steps(double length, int step, int most)
{
    const int n = static_cast<int>(std::lround(length / step)) * step;
    return std::min(most, std::max(step, n));
}

bool FullRangeFormat(AVPixelFormat format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ411P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ444P: return true;
    default: return false;
    }
}

} // namespace

PictureArea FitPicture(double shape, int width, int height, AVRational sar, AVPixelFormat format, bool interlaced)
{
    PictureArea area;
    area.width = width;
    area.height = height;
    // The negated comparison also catches a NaN shape, which fills the frame just as zero does.
    if (!(shape > 0.0) || width <= 0 || height <= 0)
        return area;
    const double pixel = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
    const double frameShape = width * pixel / height;
    if (std::fabs(shape / frameShape - 1.0) < 0.01)
        return area;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    const int stepX = std::max(2, desc ? 1 << desc->log2_chroma_w : 1);
    // Chroma lines of 4:2:0 fields alternate, so a field pair of them is the block.
    const int stepY = std::max(2, (desc ? 1 << desc->log2_chroma_h : 1) * (interlaced ? 2 : 1));
    // A wider picture keeps the full width. With square pixels, shape 2.39 in an interlaced
    // 1920x1080 4:2:0 frame gives stepY 4 and 803.3 lines, rounded to 804; the offset 138 then
    // drops to 136, leaving bars of 136 and 140 lines.
    if (shape > frameShape)
        area.height = Steps(width * pixel / shape, stepY, height);
    else
        area.width = Steps(height * shape / pixel, stepX, width);
    area.x = (width - area.width) / 2 / stepX * stepX;
    area.y = (height - area.height) / 2 / stepY * stepY;
    return area;
}

void AreaPlanes(const AVFrame* frame, const PictureArea& area, uint8_t* planes[4])
{
    const AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    const int count = desc ? av_pix_fmt_count_planes(format) : 0;
    for (int i = 0; i < 4; ++i) {
        planes[i] = nullptr;
        if (i >= count || !frame->data[i])
            continue;
        const bool chroma = i == 1 || i == 2;
        const int row = chroma ? area.y >> desc->log2_chroma_h : area.y;
        // The line size of area.x pixels serves as the byte offset into the plane, with chroma
        // width and sample size already counted; a negative error code becomes no offset.
        const int bytes = area.x > 0 ? av_image_get_linesize(format, area.x, i) : 0;
        planes[i] = frame->data[i] + static_cast<ptrdiff_t>(row) * frame->linesize[i] + std::max(bytes, 0);
    }
}

void PaintBlack(AVFrame* frame, AVColorRange range)
{
    const AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
    const ptrdiff_t lines[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2], frame->linesize[3]};
    const AVColorRange black =
        FullRangeFormat(format) || range == AVCOL_RANGE_JPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    const int err = av_image_fill_black(frame->data, lines, format, black, frame->width, frame->height);
    if (err < 0)
        QB_FAIL_AV(QB_ERR_MEDIA, MediaStep::ConvertPictures, err, "");
}

} // namespace Solvane
