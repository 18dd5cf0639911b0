/*
 * Holds an edited picture as a reference-counted AVFrame beside a per-plane table of rows, line
 * bytes and subsampling, from which GetBuffer describes the planes. Allocate sets both together,
 * and each change of format or size goes through it. Share hands out read-only frames on the same
 * pixels, so a writer first needs pixels of its own: Unshare gets them without the content,
 * SetCanBeModified with it. CopyFrom fills the picture from another frame and FillBlackAround
 * blackens the bars around a rectangle.
 */
#include "CEditVideoFrame.h"

#include "../../Moorlan/MoorlanPixelMap.h"
#include "CBaseException.h"
#include "FFErrors.h"
#include "FFScale.h"
#include "MoorlanTypes.h"
#include "SolvaneFF.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace Solvane {

CEditVideoFrame::CEditVideoFrame(bool selfFreeing, unsigned pixelFormat, unsigned width, unsigned height)
    : CVideoFrameAttributes(selfFreeing)
{
    Allocate(pixelFormat, width, height);
}

// The maker's pool must be in place before Allocate runs, because NewPixels chooses the pool by
// it.
CEditVideoFrame::CEditVideoFrame(bool selfFreeing, unsigned pixelFormat, unsigned width, unsigned height,
                                 std::shared_ptr<CLockedPicturePool> pixels)
    : CVideoFrameAttributes(selfFreeing), m_makersPixels(std::move(pixels))
{
    Allocate(pixelFormat, width, height);
}

CEditVideoFrame::~CEditVideoFrame() = default;

// Takes the pixels from the maker's pool if there is one, otherwise from this frame's own. The
// pool is handed nothing but the frame, so format and size are set first.
FF::FramePtr CEditVideoFrame::NewPixels(AVPixelFormat format, int width, int height)
{
    FF::FramePtr frame = FF::MakeFrame();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // Zeroed when first made: the scalers that read these pictures read past
    // their rows' ends, where nobody writes.
    if (!(m_makersPixels ? m_makersPixels->Get(frame.get()) : m_pixels.Get(frame.get())))
        QB_FAIL(QB_ERR_NO_MEMORY, FailureKind::NoMemory);
    return frame;
}

// The refusals and the request for pixels come before the members change, so a throw from them
// leaves the picture as it was. The content of the new pixels is the caller's to write.
void CEditVideoFrame::Allocate(unsigned pixelFormat, unsigned width, unsigned height)
{
    const AVPixelFormat fmt = Moorland::ToAVPixelFormat(pixelFormat);
    if (fmt == AV_PIX_FMT_NONE || fmt == AV_PIX_FMT_PAL8)
        QB_FAIL_STEP(QB_ERR_MEDIA, MediaStep::ConvertPictures, "",
                     "pixel format " + std::to_string(pixelFormat) + " is not handled in edited pictures");
    // The limit also keeps the casts to int below in range.
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        QB_FAULT(QB_ERR_BAD_PARAM, "a picture of " + std::to_string(width) + "x" + std::to_string(height));
    std::vector<unsigned> rows, lineBytes, ratio, vertical;
    bool packed = true;
    unsigned count = 0;
    Moorland::GetImageParameters(pixelFormat, width, height, packed, count, rows, lineBytes, ratio, vertical);
    FF::FramePtr frame = NewPixels(fmt, static_cast<int>(width), static_cast<int>(height));
    // The table ends each list with a 0; planes are the entries before it.
    while (!rows.empty() && rows.back() == 0 && lineBytes.back() == 0) {
        // The four lists are cut together because GetBuffer checks an index against m_rows alone
        // and then uses it on the others.
        rows.pop_back();
        lineBytes.pop_back();
        ratio.pop_back();
        vertical.pop_back();
    }
    m_frame = std::move(frame);
    m_pixelFormat = pixelFormat;
    m_width = width;
    m_height = height;
    m_packed = packed;
    m_rows = rows;
    m_lineBytes = lineBytes;
    m_ratio = ratio;
    m_vertical = vertical;
    m_readOnly = false;
    // A crop set for the old size would have no meaning for the new one.
    ClearCrop();
}

// Replaces shared pixels with fresh ones and does not copy the content, so the caller must write
// the whole picture afterwards, as CopyFrom does. SetCanBeModified is the way to keep the content.
void CEditVideoFrame::Unshare()
{
    if (!av_frame_is_writable(m_frame.get()))
        m_frame = NewPixels(static_cast<AVPixelFormat>(m_frame->format), m_frame->width, m_frame->height);
    m_readOnly = false;
}

// Gives this object a new shape and returns the old pixels, which then belong to the caller.
FF::FramePtr CEditVideoFrame::Reshape(unsigned pixelFormat, unsigned width, unsigned height)
{
    FF::FramePtr before = std::move(m_frame);
    try {
        Allocate(pixelFormat, width, height);
    } catch (...) {
        // Without this a failed Allocate would leave m_frame null, and the other methods use it
        // unchecked.
        m_frame = std::move(before);
        throw;
    }
    return before;
}

// The answer can change without a call on this object: the pixels stop being writable when another
// frame takes a reference, and are writable again once the last other holder lets go.
bool CEditVideoFrame::CanBeModified()
{
    return !m_readOnly && av_frame_is_writable(m_frame.get());
}

void CEditVideoFrame::SetCanBeModified(bool canBeModified)
{
    if (!canBeModified) {
        m_readOnly = true;
        return;
    }
    // Pixels others still hold are copied before anyone writes them.
    if (av_frame_make_writable(m_frame.get()) < 0)
        return;
    m_readOnly = false;
}

// While both frames live, the pixels have two holders, so CanBeModified is false on the original
// too, not just on the share. The caller owns the result.
Moorland::IRawVideoFrame* CEditVideoFrame::Share()
{
    return QB_GUARDED(static_cast<Moorland::IRawVideoFrame*>(nullptr), {
        std::unique_ptr<CEditVideoFrame> share(new CEditVideoFrame(*this));
        return static_cast<Moorland::IRawVideoFrame*>(share.release());
    });
}

CEditVideoFrame::CEditVideoFrame(const CEditVideoFrame& from)
    : CVideoFrameAttributes(true), m_frame(FF::MakeFrame()), m_pixelFormat(from.m_pixelFormat), m_width(from.m_width),
      m_height(from.m_height), m_packed(from.m_packed), m_rows(from.m_rows), m_lineBytes(from.m_lineBytes),
      m_ratio(from.m_ratio), m_vertical(from.m_vertical), m_dar(from.m_dar), m_makersPixels(from.m_makersPixels),
      m_readOnly(true)
{
    // Adds a reference to the pixels instead of copying them.
    const int err = av_frame_ref(m_frame.get(), from.m_frame.get());
    if (err < 0)
        QB_FAIL_AV(QB_ERR_NO_MEMORY, MediaStep::ConvertPictures, err, "");
    TakeAttributesOf(from);
    SetSelfFreeing(true);
}

// The old picture is neither scaled nor carried over: after success the content has yet to be
// written and the crop is gone.
bool CEditVideoFrame::Resize(unsigned pixelFormat, unsigned width, unsigned height)
{
    return QB_GUARDED(false, {
        Allocate(pixelFormat, width, height);
        return true;
    });
}

CEditVideoFrame* CEditVideoFrame::CopyOf(Moorland::IRawVideoFrame* src, bool selfFreeing,
                                         std::shared_ptr<CLockedPicturePool> pixels)
{
    if (!src)
        QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
    unsigned width = 0, height = 0;
    src->GetDimension(&width, &height);
    // Held by unique_ptr so that a throw from CopyFrom frees the new frame.
    std::unique_ptr<CEditVideoFrame> copy(
        new CEditVideoFrame(selfFreeing, src->GetPixelFormat(), width, height, std::move(pixels)));
    copy->CopyFrom(src);
    return copy.release();
}

void CEditVideoFrame::CopyFrom(Moorland::IRawVideoFrame* src)
{
    if (!src)
        QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
    unsigned width = 0, height = 0;
    src->GetDimension(&width, &height);
    // A crop forces new pixels even at equal size, since Allocate clears it and GetBuffer would
    // otherwise offer only the cropped part to fill.
    if (src->GetPixelFormat() != m_pixelFormat || width != m_width || height != m_height || CropRight() || CropBottom())
        Allocate(src->GetPixelFormat(), width, height);
    else
        Unshare();
    const unsigned planes = std::min(src->GetBufferCount(), GetBufferCount());
    for (unsigned i = 0; i < planes; ++i) {
        unsigned sBytes = 0, sPitch = 0, sRows = 0, dBytes = 0, dPitch = 0, dRows = 0;
        const unsigned char* s = src->GetBuffer(i, &sBytes, &sPitch, &sRows);
        unsigned char* d = GetBuffer(i, &dBytes, &dPitch, &dRows);
        if (!s || !d)
            QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
        // The smaller of both sizes, so neither picture is read or written beyond its rows.
        const unsigned bytes = std::min(sBytes, dBytes), rows = std::min(sRows, dRows);
        // Bottom-up pictures are handed out top-down here.
        const bool flip = !src->IsTopDown();
        // Copied row by row because the pitches may differ. With 4 rows of a bottom-up source, row
        // 0 comes from its row 3.
        for (unsigned y = 0; y < rows; ++y)
            memcpy(d + static_cast<size_t>(y) * dPitch, s + static_cast<size_t>(flip ? rows - 1 - y : y) * sPitch,
                   bytes);
    }
    TakeAttributes(src);
    void* border = nullptr;
    int borderSize = 0;
    src->GetBorderData(&border, &borderSize);
    SetBorderData(border, borderSize);
}

void CEditVideoFrame::TakeAttributes(Moorland::IRawVideoFrame* src)
{
    TakeTimingAndFields(src);
    m_dar = src->GetDAR();
}

void CEditVideoFrame::FillBlack()
{
    // An empty rectangle selects the branch that fills the whole picture.
    FillBlackAround(0, 0, 0, 0);
}

// Blackens all but the rectangle at x, y of size w by h. For 720x432 at y = 72 in a 720x576
// picture, the bars are rows 0 to 71 and 504 to 575, and the two side bars have no width and are
// skipped.
void CEditVideoFrame::FillBlackAround(int x, int y, int w, int h)
{
    AVFrame* f = m_frame.get();
    const AVPixelFormat format = static_cast<AVPixelFormat>(f->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    ptrdiff_t linesizes[4] = {f->linesize[0], f->linesize[1], f->linesize[2], f->linesize[3]};
    // These formats use the full range, where black luma is 0 and not 16.
    const bool full =
        f->format == AV_PIX_FMT_YUVJ420P || f->format == AV_PIX_FMT_YUVJ422P || f->format == AV_PIX_FMT_YUVJ444P;
    const AVColorRange range = full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    const int planes = av_pix_fmt_count_planes(format);
    // Each bar as a picture of its own: its planes start at its corner.
    auto fill = [&](int left, int top, int width, int height) {
        if (width <= 0 || height <= 0)
            return;
        uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
        for (int i = 0; i < planes && i < 4; ++i) {
            // Luma, alpha and RGB planes keep full coordinates; only chroma planes are scaled
            // down.
            const bool chroma = (i == 1 || i == 2) && desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
            const int px = chroma ? left >> desc->log2_chroma_w : left;
            const int py = chroma ? top >> desc->log2_chroma_h : top;
            // Bytes from one pixel to the next in this plane. In NV12 chroma, left = 64 gives px =
            // 32 and a step of 2, so the bar starts 64 bytes in.
            int step = 1;
            for (int c = 0; desc && c < desc->nb_components; ++c)
                if (desc->comp[c].plane == i)
                    step = std::max(step, desc->comp[c].step);
            data[i] = f->data[i] + static_cast<ptrdiff_t>(py) * f->linesize[i] + static_cast<ptrdiff_t>(px) * step;
        }
        av_image_fill_black(data, linesizes, format, range, width, height);
    };
    // Without a rectangle, or one the layout cannot cut at, all of it.
    const bool cuttable = desc && !(desc->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL)) &&
                          (desc->flags & AV_PIX_FMT_FLAG_PLANAR) && !(x & ((1 << desc->log2_chroma_w) - 1)) &&
                          !(y & ((1 << desc->log2_chroma_h) - 1)) && !(w & ((1 << desc->log2_chroma_w) - 1)) &&
                          !(h & ((1 << desc->log2_chroma_h) - 1));
    // With 4:2:0 chroma x, y, w and h must all be even; x = 3 blackens the whole picture, so
    // anything meant for the rectangle has to be drawn after this call.
    if (w <= 0 || h <= 0 || !cuttable || x < 0 || y < 0 || x + w > f->width || y + h > f->height) {
        fill(0, 0, f->width, f->height);
        return;
    }
    // The top and bottom bars take the full width and the side bars just the rows between them, so
    // no corner is filled twice.
    fill(0, 0, f->width, y);
    fill(0, y + h, f->width, f->height - y - h);
    fill(0, y, x, h);
    fill(x + w, y, f->width - x - w, h);
}

void CEditVideoFrame::StoredSize(unsigned* width, unsigned* height)
{
    *width = m_width;
    *height = m_height;
}

// Counts full pitches and stored rows, so padding and cropped parts are included.
unsigned CEditVideoFrame::GetTotalSize()
{
    unsigned total = 0;
    for (size_t i = 0; i < m_rows.size(); ++i)
        total += static_cast<unsigned>(m_frame->linesize[i]) * m_rows[i];
    return total;
}

// The crop changes the reported sizes only; pointer and pitch stay those of the stored picture, as
// nothing is trimmed at the left or top. It does not unshare the pixels, so a writer must see to
// that first.
unsigned char* CEditVideoFrame::GetBuffer(unsigned index, unsigned* lineBytes, unsigned* pitch, unsigned* rows)
{
    if (index >= m_rows.size())
        return nullptr;
    // The crop trims whole pixels of each plane in proportion to its subsampling.
    const unsigned pixels = m_ratio[index] >> 16, bytes = m_ratio[index] & 0xFFFF;
    unsigned visibleBytes = m_lineBytes[index];
    unsigned visibleRows = m_rows[index];
    if (CropRight() && pixels) {
        const unsigned width = m_width - CropRight();
        // Rounded up so that a partly covered sample stays: at 2 pixels to 1 byte, a width of 705
        // gives 353 bytes.
        visibleBytes = std::min(visibleBytes, (width * bytes + pixels - 1) / pixels);
    }
    if (CropBottom() && m_vertical[index]) {
        const unsigned height = m_height - CropBottom();
        // 1088 rows with 8 cropped leave 540 rows in a plane of half height.
        visibleRows = std::min(visibleRows, (height + m_vertical[index] - 1) / m_vertical[index]);
    }
    if (lineBytes)
        *lineBytes = visibleBytes;
    if (pitch)
        *pitch = static_cast<unsigned>(m_frame->linesize[index]);
    if (rows)
        *rows = visibleRows;
    return m_frame->data[index];
}

void* CEditVideoFrame::GetInterface(char const* name)
{
    if (!name)
        return nullptr;
    // Each cast matters: the bases may lie at different addresses, and a void pointer can't be
    // adjusted later by its receiver.
    if (strcmp(name, RAWVIDEO_INTERFACE_RAWVIDEO) == 0)
        return static_cast<Moorland::IRawVideoFrame*>(this);
    if (strcmp(name, RAWVIDEO_INTERFACE_RESIZABLE) == 0)
        return static_cast<Moorland::IResizableRawVideoFrame*>(this);
    if (strcmp(name, RAWVIDEO_INTERFACE_SHARED) == 0)
        return static_cast<Moorland::ISharedRawVideoFrame*>(this);
    // Given even while a crop is set, and then it still has the stored size. The AVFrame remains
    // this object's.
    if (strcmp(name, RAWVIDEO_INTERFACE_PADDED) == 0)
        return m_frame.get();
    // Its pixels go by reference only as the whole picture.
    if (strcmp(name, kDecodedAVFrameInterface) == 0 && !CropRight() && !CropBottom())
        return m_frame.get();
    return nullptr;
}

} // namespace Solvane
