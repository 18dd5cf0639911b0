/*
 * Presents a decoded FFmpeg frame as a raw picture, with a deep-colour one reduced to 8 bits only
 * on demand. Assign or AssignDeep fills the object; later reads go to m_frame, while m_deep keeps
 * the deep source. A filled m_deep beside an m_frame without a buffer means the reduction is still
 * due, and MakePixels or ReduceInto then carries it out. m_pixelsMutex covers that test and the
 * step that depends on it, because several threads may read one picture.
 */
#include "CFFVideoFrame.h"

#include "CBaseException.h"
#include "FFDepthReduce.h"
#include "MoorlanTypes.h"
#include "FFScale.h"
#include "SolvaneFF.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <memory>

namespace Solvane {

// No picture yet: no duration and no repeat count until Assign gives them.
CFFVideoFrame::CFFVideoFrame(bool owned) : CVideoFrameAttributes(owned)
{
    SetDuration(0);
    SetDuplicatedCount(0, 0);
}

void CFFVideoFrame::Assign(const AVFrame* frame, unsigned pixelFormat, int timeStampMs, unsigned durationMs,
                           AVRational sampleAspect)
{
    // Both frames must be empty first: av_frame_ref expects a clean destination, and a leftover
    // m_deep would make a plain picture pass for a deep one.
    Reset();
    int err = av_frame_ref(m_frame.get(), frame);
    if (err < 0)
        QB_FAIL_AV_STREAM(QB_ERR_NO_MEMORY, MediaStep::DecodePictures, err, "", "video");
    m_pixelFormat = pixelFormat;
    SetTimeStamp(timeStampMs);
    SetDuration(durationMs);
    ClearCrop();
    SetDuplicatedCount(1, 0);
    // The buffer may have other holders, so writing stays off until SetCanBeModified has secured
    // private pixels.
    m_writable = false;
    SetInterlaced(frame->interlaced_frame != 0);
    SetTopFieldFirst(frame->top_field_first != 0);
    m_sar = sampleAspect;
    ClearBorderData();
}

void CFFVideoFrame::AssignDeep(const AVFrame* deep, AVPixelFormat target, unsigned pixelFormat, int timeStampMs,
                               unsigned durationMs, AVRational sampleAspect, std::shared_ptr<CLockedPicturePool> pool)
{
    // Tested before Assign, so a refused picture leaves the present one untouched. The buffer
    // matters because PixelsPending recognises a deep picture by buf[0].
    if (!DepthReducible(static_cast<AVPixelFormat>(deep->format), target) || !deep->buf[0])
        QB_FAULT(QB_ERR_BAD_PARAM, "a deep picture that cannot be brought to 8 bits");
    Assign(deep, pixelFormat, timeStampMs, durationMs, sampleAspect);
    // The reference taken moves to the deep frame; the 8-bit one keeps the
    // shape only.
    av_frame_move_ref(m_deep.get(), m_frame.get());
    // The move left m_frame blank. Its shape is set again because StoredSize, GetBufferCount and
    // MakePixels read it before any 8-bit pixels exist.
    m_frame->format = target;
    m_frame->width = m_deep->width;
    m_frame->height = m_deep->height;
    m_deepPool = std::move(pool);
}

void CFFVideoFrame::Reset()
{
    av_frame_unref(m_frame.get());
    av_frame_unref(m_deep.get());
    m_deepPool.reset();
}

void CFFVideoFrame::ReduceInto(AVFrame* to, CLockedPicturePool* pool) const
{
    // Takes no lock itself; MakePixels and Clone call it with m_pixelsMutex held.
    const bool got = pool ? pool->Get(to) : av_frame_get_buffer(to, 0) >= 0;
    if (!got)
        QB_FAIL(QB_ERR_NO_MEMORY, FailureKind::NoMemory);
    if (!ReduceDepth(m_deep.get(), to))
        QB_FAIL_STEP(QB_ERR_MEDIA, MediaStep::ConvertPictures, "", "a deep picture could not be brought to 8 bits");
    // Copies the metadata only, such as colour description and time stamps; the format, size and
    // pixels of `to` stay as they are.
    const int err = av_frame_copy_props(to, m_deep.get());
    if (err < 0)
        QB_FAIL_AV_STREAM(QB_ERR_NO_MEMORY, MediaStep::ConvertPictures, err, "", "video");
}

void CFFVideoFrame::MakePixels()
{
    // The test happens under the lock, so when two threads arrive together the second waits, finds
    // the pixels made and returns.
    std::lock_guard<std::mutex> hold(m_pixelsMutex);
    if (!PixelsPending())
        return;
    // Built in a separate frame and moved in when complete. If ReduceInto throws, m_frame still
    // has its shape and no buffer, so a later call can try again.
    FF::FramePtr made = FF::MakeFrame();
    made->format = m_frame->format;
    made->width = m_frame->width;
    made->height = m_frame->height;
    ReduceInto(made.get(), m_deepPool.get());
    av_frame_unref(m_frame.get());
    av_frame_move_ref(m_frame.get(), made.get());
}

void CFFVideoFrame::StoredSize(unsigned* width, unsigned* height)
{
    *width = m_frame->width > 0 ? static_cast<unsigned>(m_frame->width) : 0;
    *height = m_frame->height > 0 ? static_cast<unsigned>(m_frame->height) : 0;
}

bool CFFVideoFrame::IsPacked()
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(m_frame->format));
    return d && !(d->flags & AV_PIX_FMT_FLAG_PLANAR);
}

unsigned CFFVideoFrame::GetBufferCount()
{
    int n = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(m_frame->format));
    return n > 0 ? static_cast<unsigned>(n) : 0;
}

// Line bytes and rows of a plane with the crop applied (the crop takes the
// right and bottom edges only, so a plane still starts at its first byte).
bool CFFVideoFrame::PlaneGeometry(unsigned index, unsigned* lineBytes, unsigned* rows)
{
    const AVPixelFormat fmt = static_cast<AVPixelFormat>(m_frame->format);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
    // A deep picture whose pixels are still due has null data pointers and fails here, which is
    // why GetBuffer makes them first.
    if (!d || index >= GetBufferCount() || !m_frame->data[index])
        return false;
    unsigned w = 0, h = 0;
    GetDimension(&w, &h);
    // Planes 1 and 2 hold subsampled chroma except in RGB formats, where they are full-height
    // colour planes. A fourth plane, alpha, is full height too.
    const bool chroma = (index == 1 || index == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
    // The shift on the negated height rounds up, so an odd height keeps its last chroma row: h = 5
    // with sh = 1 gives -((-5) >> 1) = 3 rows.
    const int sh = chroma ? d->log2_chroma_h : 0;
    int line = av_image_get_linesize(fmt, static_cast<int>(w), static_cast<int>(index));
    *lineBytes = line > 0 ? static_cast<unsigned>(line) : 0;
    *rows = static_cast<unsigned>(-((-static_cast<int>(h)) >> sh));
    return true;
}

unsigned CFFVideoFrame::GetTotalSize()
{
    unsigned total = 0;
    {
        std::lock_guard<std::mutex> hold(m_pixelsMutex);
        if (PixelsPending()) {
            const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(m_deep->format));
            const int planes = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(m_deep->format));
            for (int i = 0; d && i < planes; ++i) {
                // Deep planes count at their full stored height, without the crop. In 4:2:0 with a
                // height of 1081, planes 1 and 2 have 541 rows each.
                const int rows = i == 1 || i == 2 ? AV_CEIL_RSHIFT(m_deep->height, d->log2_chroma_h) : m_deep->height;
                total += static_cast<unsigned>(m_deep->linesize[i]) * static_cast<unsigned>(rows);
            }
            return total;
        }
    }
    for (unsigned i = 0; i < GetBufferCount(); ++i) {
        // The sum uses the pitch, not `line`, so row padding counts while cropped rows do not.
        unsigned line = 0, rows = 0;
        if (PlaneGeometry(i, &line, &rows))
            total += static_cast<unsigned>(m_frame->linesize[i]) * rows;
    }
    return total;
}

unsigned char* CFFVideoFrame::GetBuffer(unsigned index, unsigned* lineBytes, unsigned* pitch, unsigned* rows)
{
    // A plain picture skips the lock altogether. For a deep one the guard turns a failed reduction
    // into a null result.
    if (m_deep->buf[0] && !QB_GUARDED_VOID({ MakePixels(); }))
        return nullptr;
    unsigned line = 0, r = 0;
    if (!PlaneGeometry(index, &line, &r))
        return nullptr;
    // Each of the three results is optional. `lineBytes` covers the visible pixels, while `pitch`
    // is the step from one row to the next, padding included.
    if (lineBytes)
        *lineBytes = line;
    if (pitch)
        *pitch = static_cast<unsigned>(m_frame->linesize[index]);
    if (rows)
        *rows = r;
    return m_frame->data[index];
}

double CFFVideoFrame::GetDAR()
{
    unsigned w = 0, h = 0;
    GetDimension(&w, &h);
    if (h == 0)
        return 0.0;
    // An unset aspect such as 0/1 counts as square pixels. For example, 720x576 at 16:15 gives 720
    // * 16 / 15 / 576 = 1.33.
    double sar = (m_sar.num > 0 && m_sar.den > 0) ? static_cast<double>(m_sar.num) / m_sar.den : 1.0;
    return static_cast<double>(w) * sar / h;
}

Moorland::IRawVideoFrame* CFFVideoFrame::Clone()
{
    // The unique_ptr frees the half-made copy if a step below throws; release() passes it to the
    // caller at the end.
    std::unique_ptr<CFFVideoFrame> copy(new CFFVideoFrame(true));
    AVFrame* dst = copy->m_frame.get();
    dst->format = m_frame->format;
    dst->width = m_frame->width;
    dst->height = m_frame->height;
    std::lock_guard<std::mutex> hold(m_pixelsMutex);
    // A deep picture's 8-bit pixels are made straight into the copy: the
    // picture itself stays as it is, for the thread that may be reading it.
    if (PixelsPending()) {
        // With a null pool the copy gets a buffer of its own and does not occupy one of the
        // pool's.
        ReduceInto(dst, nullptr);
    } else {
        // av_frame_copy does not allocate, so the buffer must exist first, with the format and
        // size set above.
        int err = av_frame_get_buffer(dst, 0);
        if (err >= 0)
            err = av_frame_copy(dst, m_frame.get());
        if (err >= 0)
            err = av_frame_copy_props(dst, m_frame.get());
        if (err < 0)
            QB_FAIL_AV_STREAM(QB_ERR_NO_MEMORY, MediaStep::ConvertPictures, err, "", "video");
    }
    copy->TakeAttributes(*this);
    // Its buffer is new and its m_deep is empty, so the copy can be written at once without a
    // further copy.
    copy->m_writable = true;
    return copy.release();
}

Moorland::IRawVideoFrame* CFFVideoFrame::Share()
{
    std::unique_ptr<CFFVideoFrame> share(new CFFVideoFrame(true));
    std::lock_guard<std::mutex> hold(m_pixelsMutex);
    AVFrame* to = share->m_frame.get();
    int err = 0;
    // While the reduction is due, the share gets just the shape and the deep reference. Each of
    // the two then makes its own 8-bit pixels if asked for them.
    if (PixelsPending()) {
        to->format = m_frame->format;
        to->width = m_frame->width;
        to->height = m_frame->height;
    } else {
        err = av_frame_ref(to, m_frame.get());
    }
    // The deep reference goes along even when the 8-bit pixels exist, so a converter can still
    // read the deep ones through the share.
    if (err >= 0 && m_deep->buf[0])
        err = av_frame_ref(share->m_deep.get(), m_deep.get());
    if (err < 0)
        QB_FAIL_AV_STREAM(QB_ERR_NO_MEMORY, MediaStep::ConvertPictures, err, "", "video");
    share->m_deepPool = m_deepPool;
    share->TakeAttributes(*this);
    // Shared pixels are read-only for both, until one takes a copy of its own.
    share->m_writable = false;
    m_writable = false;
    return share.release();
}

void CFFVideoFrame::TakeAttributes(const CFFVideoFrame& from)
{
    // m_writable is left out: Clone and Share each set it to suit how the new frame holds its
    // pixels.
    m_pixelFormat = from.m_pixelFormat;
    TakeAttributesOf(from);
    m_sar = from.m_sar;
}

void CFFVideoFrame::SetCanBeModified(bool canBeModified)
{
    // The decoder may still read a picture it handed out (reference frames):
    // writing is allowed only on a private copy of the pixels. A deep
    // picture's pixels are made first; written, they are no longer the deep
    // ones', which go.
    if (canBeModified && !m_writable) {
        // av_frame_make_writable copies only if the buffer has another holder. On failure
        // m_writable stays false, so the caller has to ask CanBeModified afterwards.
        if (!QB_GUARDED_VOID({ MakePixels(); }) || av_frame_make_writable(m_frame.get()) < 0)
            return;
        av_frame_unref(m_deep.get());
    }
    m_writable = canBeModified;
}

void* CFFVideoFrame::GetInterface(char const* name)
{
    if (name && strcmp(name, RAWVIDEO_INTERFACE_RAWVIDEO) == 0)
        return static_cast<Moorland::IRawVideoFrame*>(this);
    if (name && strcmp(name, RAWVIDEO_INTERFACE_SHARED) == 0)
        return static_cast<Moorland::ISharedRawVideoFrame*>(this);
    // Handing out the deep frame does not trigger the reduction; null means the picture has no
    // deep pixels.
    if (name && strcmp(name, RAWVIDEO_INTERFACE_DEEP) == 0)
        return m_deep->buf[0] ? m_deep.get() : nullptr;
    // Callers of these two names read the frame's planes directly, so the pixels are made first,
    // and a failure gives null.
    if (name && (strcmp(name, kDecodedAVFrameInterface) == 0 || strcmp(name, RAWVIDEO_INTERFACE_PADDED) == 0))
        return QB_GUARDED(static_cast<void*>(nullptr), {
            MakePixels();
            return static_cast<void*>(m_frame.get());
        });
    return nullptr;
}

} // namespace Solvane
