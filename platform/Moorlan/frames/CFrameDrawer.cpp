/*
 * Blends an overlay picture onto video frames and keeps that overlay converted between draws.
 * AttachFrame converts a picture into the working layout held in m_nMode, the two getters hand it
 * out and switch the mode when the other layout is asked for, and the static DrawFrame takes the
 * result and a target. DrawFrame chooses the blend from both pixel formats; the blending functions
 * share ClipWalk, which clips and reduces both planes to start offsets and row steps. Frames
 * handed out are borrowed from the converters, so the next conversion may overwrite them.
 */
#include "CFrameDrawer.h"

#include "CBaseException.h"
#include "Failure.h"
#include "Moorlan.h"

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace Moorland {

namespace {

// Where a clipped overlay rectangle starts in both planes and how far it
// reaches. Offsets are in bytes from the plane's first stored byte.
struct Walk
{
    int n = 0; // columns
    int m = 0; // rows
    ptrdiff_t srcStart = 0;
    // Negative for a plane stored bottom-up, so adding it moves down the picture either way.
    ptrdiff_t srcRowStep = 0;
    ptrdiff_t dstStart = 0;
    ptrdiff_t dstRowStep = 0;
};

// x and y count target samples, while srcWidth and srcRows count overlay samples before stepping.
// On false nothing is left to draw and w is not filled in.
bool ClipWalk(int dstPitch, int dstWidth, int dstRows, bool dstTopDown, int dstBpp, int srcPitch, int srcWidth,
              int srcRows, bool srcTopDown, int srcBpp, int stepX, int stepY, int x, int y, Walk& w)
{
    if (stepX <= 0 || stepY <= 0 || srcWidth <= 0 || srcRows <= 0 || dstWidth <= 0 || dstRows <= 0)
        return false;
    long long n = srcWidth / stepX;
    long long m = srcRows / stepY;
    // A sum of exactly 0 passes here and is rejected by the count check after clipping. Passing
    // also means that the part skipped below is never larger than the overlay.
    if (x + n < 0 || x >= dstWidth || y + m < 0 || y >= dstRows)
        return false;
    long long nSkipCols = 0, nSkipRows = 0;
    long long lx = x, ly = y;
    if (lx < 0) {
        // Each target column cut off at the left costs stepX overlay columns. With x -3, stepX 2
        // and srcWidth 11, 6 columns are skipped and (11 - 6) / 2 = 2 remain, read from columns 6
        // and 8.
        nSkipCols = -lx * stepX;
        n = (srcWidth + lx * stepX) / stepX;
        lx = 0;
    }
    if (lx + n > dstWidth)
        n = dstWidth - lx;
    if (ly < 0) {
        nSkipRows = -ly * stepY;
        m = (srcRows + ly * stepY) / stepY;
        ly = 0;
    }
    if (ly + m > dstRows)
        m = dstRows - ly;
    if (n <= 0 || m <= 0)
        return false;
    w.n = static_cast<int>(n);
    w.m = static_cast<int>(m);
    // Rows counted from the picture's top become storage rows here. A bottom-up plane of 4 rows
    // with pitch 16 and nothing skipped starts at row 3, byte 48, and steps by -16 when stepY is
    // 1.
    long long nSrcRow = srcTopDown ? nSkipRows : srcRows - 1 - nSkipRows;
    w.srcStart = static_cast<ptrdiff_t>(nSrcRow * srcPitch + nSkipCols * srcBpp);
    w.srcRowStep = static_cast<ptrdiff_t>(srcTopDown ? 1 : -1) * stepY * srcPitch;
    long long nDstRow = dstTopDown ? ly : dstRows - 1 - ly;
    w.dstStart = static_cast<ptrdiff_t>(nDstRow * dstPitch + lx * dstBpp);
    w.dstRowStep = static_cast<ptrdiff_t>(dstTopDown ? 1 : -1) * dstPitch;
    return true;
}

// With d 100, s 200 and a 128 the sum is 127 * 100 + 128 * 200 = 38300, and 38300 >> 8 gives 149.
// The weights add up to 255, so the sum stays within 65025 and the result fits a byte.
inline unsigned char Blend(unsigned d, unsigned s, unsigned a)
{
    return static_cast<unsigned char>(((255 - a) * d + a * s) >> 8);
}

// Two half-covering layers of 128 give 256 - 16384 / 255 = 192. If either value is 255 the result
// is 255, and it cannot go higher.
inline unsigned char Merge(unsigned d, unsigned s)
{
    return static_cast<unsigned char>(d + s - (d * s) / 255);
}

// x >> s rounded towards minus infinity, as an arithmetic shift gives it.
inline int FloorShift(int x, int s)
{
    // -3 with s 1 gives -((3 + 1) >> 1) = -2, where division would give -1.
    return x >= 0 ? (x >> s) : -((-x + (1 << s) - 1) >> s);
}

// A plane as DrawFrame reads it; false when the frame has no such plane or
// its numbers do not fit the blend's arithmetic.
struct Plane
{
    unsigned char* data = nullptr;
    int lineBytes = 0;
    int pitch = 0;
    int rows = 0;
};

// Sizes stop at INT_MAX because the blending functions take int, and a pitch below the line length
// would make rows overlap. p is written only on success.
bool GetPlane(IRawVideoFrame* pFrame, unsigned nIndex, Plane& p)
{
    unsigned nLine = 0, nPitch = 0, nRows = 0;
    unsigned char* pData = pFrame->GetBuffer(nIndex, &nLine, &nPitch, &nRows);
    if (!pData || nLine > INT_MAX || nPitch > INT_MAX || nRows > INT_MAX || nPitch < nLine)
        return false;
    p.data = pData;
    p.lineBytes = static_cast<int>(nLine);
    p.pitch = static_cast<int>(nPitch);
    p.rows = static_cast<int>(nRows);
    return true;
}

// One overlay plane of a 299 overlay onto one target plane.
void DrawPlane(IRawVideoFrame* pOverlay, IRawVideoFrame* pTarget, unsigned nPlane, int x, int y, int stepX, int stepY)
{
    Plane src, alpha, dst;
    if (!GetPlane(pOverlay, nPlane, src) || !GetPlane(pOverlay, 3, alpha) || !GetPlane(pTarget, nPlane, dst))
        return;
    // The alpha plane is read at the overlay plane's offsets.
    if (alpha.pitch != src.pitch || alpha.rows < src.rows || alpha.lineBytes < src.lineBytes)
        return;
    draw_component(dst.data, dst.pitch, dst.lineBytes, dst.rows, pTarget->IsTopDown(), src.data, src.pitch,
                   src.lineBytes, src.rows, pOverlay->IsTopDown(), stepX, stepY, alpha.data, x, y);
}

// Both alpha planes are taken at full resolution, so the position is not shifted even when the
// target's chroma is reduced.
void MergeAlphaPlane(IRawVideoFrame* pOverlay, IRawVideoFrame* pTarget, int x, int y)
{
    Plane src, dst;
    if (!GetPlane(pOverlay, 3, src) || !GetPlane(pTarget, 3, dst))
        return;
    composite_alpha_component(dst.data, dst.pitch, dst.lineBytes, dst.rows, pTarget->IsTopDown(), src.data, src.pitch,
                              src.lineBytes, src.rows, pOverlay->IsTopDown(), x, y);
}

// aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes become 112. The
// block must be released with std::free.
unsigned char* AllocPlane(size_t nBytes)
{
    size_t nRounded = (nBytes + 15) / 16 * 16;
    if (nRounded == 0)
        nRounded = 16;
    return static_cast<unsigned char*>(std::aligned_alloc(16, nRounded));
}

} // namespace

// ---------------------------------------------------------------------------
// Blending

void draw_component(unsigned char* dst, int dstPitch, int dstWidth, int dstRows, bool dstTopDown, unsigned char* src,
                    int srcPitch, int srcWidth, int srcRows, bool srcTopDown, int stepX, int stepY,
                    unsigned char* alpha, int x, int y)
{
    Walk w;
    if (!dst || !src || !alpha ||
        !ClipWalk(dstPitch, dstWidth, dstRows, dstTopDown, 1, srcPitch, srcWidth, srcRows, srcTopDown, 1, stepX, stepY,
                  x, y, w))
        return;
    for (int r = 0; r < w.m; ++r) {
        unsigned char* d = dst + w.dstStart + r * w.dstRowStep;
        const unsigned char* s = src + w.srcStart + r * w.srcRowStep;
        const unsigned char* a = alpha + w.srcStart + r * w.srcRowStep;
        for (int c = 0; c < w.n; ++c) {
            // The overlay sample at each step is taken as it is, without averaging its neighbours.
            d[c] = Blend(d[c], s[c * stepX], a[c * stepX]);
        }
    }
}

void draw_rgba32_to_rgba32(unsigned char* dst, int dstPitch, int dstWidth, int dstRows, bool dstTopDown,
                           unsigned char* src, int srcPitch, int srcWidth, int srcRows, bool srcTopDown, int x, int y)
{
    Walk w;
    if (!dst || !src ||
        !ClipWalk(dstPitch, dstWidth, dstRows, dstTopDown, 4, srcPitch, srcWidth, srcRows, srcTopDown, 4, 1, 1, x, y,
                  w))
        return;
    for (int r = 0; r < w.m; ++r) {
        unsigned char* d = dst + w.dstStart + r * w.dstRowStep;
        const unsigned char* s = src + w.srcStart + r * w.srcRowStep;
        for (int c = 0; c < w.n; ++c, d += 4, s += 4) {
            unsigned a = s[3];
            d[0] = Blend(d[0], s[0], a);
            d[1] = Blend(d[1], s[1], a);
            d[2] = Blend(d[2], s[2], a);
            // Merged, not blended: a target alpha of 0 becomes the overlay's alpha.
            d[3] = Merge(d[3], a);
        }
    }
}

void draw_rgba32_to_rgb24(unsigned char* dst, int dstPitch, int dstWidth, int dstRows, bool dstTopDown,
                          unsigned char* src, int srcPitch, int srcWidth, int srcRows, bool srcTopDown, int x, int y,
                          bool bSwap)
{
    Walk w;
    if (!dst || !src ||
        !ClipWalk(dstPitch, dstWidth, dstRows, dstTopDown, 3, srcPitch, srcWidth, srcRows, srcTopDown, 4, 1, 1, x, y,
                  w))
        return;
    // Green sits in the middle in both byte orders, so only the outer two indices change places.
    const int i0 = bSwap ? 2 : 0;
    const int i2 = bSwap ? 0 : 2;
    for (int r = 0; r < w.m; ++r) {
        unsigned char* d = dst + w.dstStart + r * w.dstRowStep;
        const unsigned char* s = src + w.srcStart + r * w.srcRowStep;
        for (int c = 0; c < w.n; ++c, d += 3, s += 4) {
            unsigned a = s[3];
            d[0] = Blend(d[0], s[i0], a);
            d[1] = Blend(d[1], s[1], a);
            d[2] = Blend(d[2], s[i2], a);
        }
    }
}

void composite_alpha_component(unsigned char* dst, int dstPitch, int dstWidth, int dstRows, bool dstTopDown,
                               unsigned char* src, int srcPitch, int srcWidth, int srcRows, bool srcTopDown, int x,
                               int y)
{
    Walk w;
    if (!dst || !src ||
        !ClipWalk(dstPitch, dstWidth, dstRows, dstTopDown, 1, srcPitch, srcWidth, srcRows, srcTopDown, 1, 1, 1, x, y,
                  w))
        return;
    for (int r = 0; r < w.m; ++r) {
        unsigned char* d = dst + w.dstStart + r * w.dstRowStep;
        const unsigned char* s = src + w.srcStart + r * w.srcRowStep;
        for (int c = 0; c < w.n; ++c)
            d[c] = Merge(d[c], s[c]);
    }
}

void CFrameDrawer::DrawFrame(short x, short y, IRawVideoFrame* pOverlay, IRawVideoFrame* pTarget)
{
    if (!pOverlay || !pTarget)
        return;
    const unsigned nOverlay = pOverlay->GetPixelFormat();
    const unsigned nTarget = pTarget->GetPixelFormat();
    if (nOverlay == PIXEL_FORMAT_RGBA32) {
        Plane src, dst;
        // Packed layouts keep all channels in plane 0. Dividing its line length by 3 or 4 below
        // gives the width in pixels.
        if (!GetPlane(pOverlay, 0, src) || !GetPlane(pTarget, 0, dst))
            return;
        bool bSrcDown = pOverlay->IsTopDown();
        bool bDstDown = pTarget->IsTopDown();
        switch (nTarget) {
        case PIXEL_FORMAT_RGBA32:
            draw_rgba32_to_rgba32(dst.data, dst.pitch, dst.lineBytes / 4, dst.rows, bDstDown, src.data, src.pitch,
                                  src.lineBytes / 4, src.rows, bSrcDown, x, y);
            break;
        case PIXEL_FORMAT_BGR24:
        case PIXEL_FORMAT_RGB24:
            draw_rgba32_to_rgb24(dst.data, dst.pitch, dst.lineBytes / 3, dst.rows, bDstDown, src.data, src.pitch,
                                 src.lineBytes / 4, src.rows, bSrcDown, x, y, nTarget == PIXEL_FORMAT_RGB24);
            break;
        default: break;
        }
        return;
    }
    if (nOverlay != PIXEL_FORMAT_YUVA444)
        return;
    // Chroma position shift and step of each target layout.
    int nShiftX, nShiftY;
    bool bMergeAlpha = false;
    // The shifts are the base-2 logarithms of the chroma reduction, such as 1 and 1 for 4:2:0 or 2
    // and 0 for 4:1:1. The merge is asked for only where the target has its own alpha plane.
    switch (nTarget) {
    case PIXEL_FORMAT_YUV420P:
    case PIXEL_FORMAT_YUVJ420P: nShiftX = 1, nShiftY = 1; break;
    case PIXEL_FORMAT_YUVA420P: nShiftX = 1, nShiftY = 1, bMergeAlpha = true; break;
    case PIXEL_FORMAT_YUV422P:
    case PIXEL_FORMAT_YUVJ422P: nShiftX = 1, nShiftY = 0; break;
    case PIXEL_FORMAT_YUV444P: nShiftX = 0, nShiftY = 0; break;
    case PIXEL_FORMAT_YUVA444: nShiftX = 0, nShiftY = 0, bMergeAlpha = true; break;
    case PIXEL_FORMAT_YUV410P: nShiftX = 2, nShiftY = 2; break;
    case PIXEL_FORMAT_YUV411P: nShiftX = 2, nShiftY = 0; break;
    default: return;
    }
    DrawPlane(pOverlay, pTarget, 0, x, y, 1, 1);
    // The overlay's chroma is full size, so it is stepped by the same factor that reduces the
    // position. For 4:2:0 at x 5 and y -3, cx is 2 and cy is -2 with steps of 2; luma skips 3
    // overlay rows and chroma 4.
    int cx = FloorShift(x, nShiftX), cy = FloorShift(y, nShiftY);
    DrawPlane(pOverlay, pTarget, 1, cx, cy, 1 << nShiftX, 1 << nShiftY);
    DrawPlane(pOverlay, pTarget, 2, cx, cy, 1 << nShiftX, 1 << nShiftY);
    if (bMergeAlpha)
        MergeAlphaPlane(pOverlay, pTarget, x, y);
}

// ---------------------------------------------------------------------------
// The drawer

CFrameDrawer::CFrameDrawer(unsigned short nWidth, unsigned short nHeight)
{
    // 0xFFFF in one size discards the other too, and no own converter is made. A size of 0 counts
    // as fixed and meets the parameter check in CMKImgCvt.
    bool bFixed = nWidth != 0xFFFF && nHeight != 0xFFFF;
    unsigned w = bFixed ? nWidth : 0;
    unsigned h = bFixed ? nHeight : 0;
    // Held here until the end because the drawer's destructor does not run if a later call in this
    // constructor throws.
    std::unique_ptr<CMKImgCvt> pOwn;
    if (bFixed)
        pOwn.reset(new CMKImgCvt(nWidth, nHeight));
    m_pTo299 = CreateImageConverterEx(PIXEL_FORMAT_YUVA444, w, h, 0);
    m_pTo30 = CreateImageConverterEx(PIXEL_FORMAT_RGBA32, w, h, 0);
    m_pOwnConverter = pOwn.release();
}

CFrameDrawer::~CFrameDrawer()
{
    if (m_pTo299)
        m_pTo299->Release();
    if (m_pTo30)
        m_pTo30->Release();
    delete m_pOwnConverter;
}

// The first picture sets the mode: RGB kinds are held as RGBA32, others as YUVA444. Later pictures
// follow that mode whatever their format, until a getter switches it. A null picture leaves the
// current overlay in place.
void CFrameDrawer::AttachFrame(IRawVideoFrame* pPicture)
{
    if (!pPicture)
        return;
    unsigned nFormat = pPicture->GetPixelFormat();
    if (m_nMode == 0) {
        // The range tests depend on the numeric order of the format constants.
        bool bRgb = nFormat == PIXEL_FORMAT_RGB24 || nFormat == PIXEL_FORMAT_BGR24 ||
                    (nFormat >= PIXEL_FORMAT_ARGB && nFormat <= PIXEL_FORMAT_RGBA32) ||
                    (nFormat >= PIXEL_FORMAT_RGB565BE && nFormat <= PIXEL_FORMAT_BGR555LE);
        m_nMode = bRgb ? 2 : 1;
    }
    if (m_nMode == 1) {
        if (nFormat == PIXEL_FORMAT_RGBA32 && m_pOwnConverter)
            m_pYUVA444 = m_pOwnConverter->Convert(pPicture);
        else
            m_pYUVA444 = m_pTo299 ? m_pTo299->Convert(pPicture) : nullptr;
        // Left set, this would still be the previous picture, and GetRGBA32Frame would return it
        // without converting.
        m_pRGBA32 = nullptr;
    } else {
        m_pRGBA32 = m_pTo30 ? m_pTo30->Convert(pPicture) : nullptr;
        m_pYUVA444 = nullptr;
    }
}

// The switch lasts, so the next AttachFrame converts straight to RGBA32. The YUVA444 frame is
// kept, and switching back needs no conversion until another picture arrives. Before the first
// picture the mode stays 0 and the result is null.
IRawVideoFrame* CFrameDrawer::GetRGBA32Frame()
{
    if (m_nMode == 1) {
        m_nMode = 2;
        if (!m_pRGBA32 && m_pYUVA444 && m_pTo30)
            m_pRGBA32 = m_pTo30->Convert(m_pYUVA444);
    }
    return m_nMode == 2 ? m_pRGBA32 : nullptr;
}

IRawVideoFrame* CFrameDrawer::GetYUVA444Frame()
{
    if (m_nMode == 2) {
        m_nMode = 1;
        // Goes through m_pTo299 even when a fixed-size own converter exists; only AttachFrame uses
        // that one.
        if (!m_pYUVA444 && m_pRGBA32 && m_pTo299)
            m_pYUVA444 = m_pTo299->Convert(m_pRGBA32);
    }
    return m_nMode == 1 ? m_pYUVA444 : nullptr;
}

void CFrameDrawer::ClearFrame()
{
    m_pRGBA32 = nullptr;
    m_pYUVA444 = nullptr;
}

// ---------------------------------------------------------------------------
// The own converter

CMKImgCvt::CMKImgCvt(int nWidth, int nHeight) : m_nWidth(nWidth), m_nHeight(nHeight)
{
    if (nWidth <= 0 || nHeight <= 0)
        QB_FAULT(QB_ERR_BAD_PARAM, "a drawer's converter of " + std::to_string(nWidth) + "x" + std::to_string(nHeight));
    // If a plane cannot be had, the destructor does not run: the frame goes with this unique_ptr
    // and the planes already made are freed by hand in the loop.
    std::unique_ptr<CRawVideoFrame> pFrame(new CRawVideoFrame(
        false, PIXEL_FORMAT_YUVA444, static_cast<unsigned>(nWidth), static_cast<unsigned>(nHeight), true));
    size_t nBytes = static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight);
    for (int i = 0; i < 4; ++i) {
        m_planes[i] = AllocPlane(nBytes);
        if (!m_planes[i]) {
            for (int k = 0; k < i; ++k)
                std::free(m_planes[k]);
            throw CBaseException(QB_ERR_NO_MEMORY, "No enough memory", __LINE__, "res_keeper");
        }
        RawVideoPlane& plane = pFrame->GetBuffer(static_cast<unsigned>(i));
        plane.data = m_planes[i];
        // No padding, so Convert can address a sample as row * m_nWidth + column.
        plane.pitch = static_cast<uint32_t>(nWidth);
        plane.lineBytes = static_cast<uint32_t>(nWidth);
        plane.rows = static_cast<uint32_t>(nHeight);
    }
    m_pFrame = pFrame.release();
}

CMKImgCvt::~CMKImgCvt()
{
    // The frame goes first because its planes point into the blocks freed next.
    delete m_pFrame;
    for (unsigned char* p : m_planes)
        std::free(p);
}

IRawVideoFrame* CMKImgCvt::Convert(IRawVideoFrame* pPicture)
{
    if (!pPicture)
        return nullptr;
    unsigned nPw = 0, nPh = 0, nLine = 0, nPitch = 0, nRows = 0;
    pPicture->GetDimension(&nPw, &nPh);
    const unsigned char* pSrc = pPicture->GetBuffer(0, &nLine, &nPitch, &nRows);
    // Only what the plane really holds is read.
    if (nPw > nLine / 4)
        nPw = nLine / 4;
    if (nPh > nRows)
        nPh = nRows;
    // A line shorter than 4 bytes has been cut to width 0 and ends here, before the converter's
    // frame is changed.
    if (!pSrc || nPw == 0 || nPh == 0 || nPitch < nLine)
        return nullptr;
    // Source pixels per output pixel: 100 columns onto 200 give 0.5, so each is used twice, while
    // 640 onto 320 give 2 and every second one is read. The constructor has ruled out a zero
    // divisor.
    const double dRowStep = static_cast<double>(nPh) / m_nHeight;
    const double dColStep = static_cast<double>(nPw) / m_nWidth;
    for (int r = 0; r < m_nHeight; ++r) {
        unsigned nSrcRow = static_cast<unsigned>(r * dRowStep);
        if (nSrcRow >= nPh)
            nSrcRow = nPh - 1;
        const unsigned char* pLine = pSrc + static_cast<size_t>(nSrcRow) * nPitch;
        size_t nOut = static_cast<size_t>(r) * static_cast<size_t>(m_nWidth);
        double dCol = 0.0;
        for (int c = 0; c < m_nWidth; ++c, dCol += dColStep) {
            unsigned nSrcCol = static_cast<unsigned>(dCol);
            // Keeps rounding in the accumulated dCol from indexing past the last source column.
            if (nSrcCol >= nPw)
                nSrcCol = nPw - 1;
            const unsigned char* px = pLine + 4 * static_cast<size_t>(nSrcCol);
            int B = px[0], G = px[1], R = px[2];
            // Integer BT.601 weights scaled by 256, with 128 added for rounding. White gives
            // (56100 + 128) >> 8 = 219, plus 16 makes 235; black gives 16.
            m_planes[0][nOut + c] = static_cast<unsigned char>(((66 * R + 129 * G + 25 * B + 128) >> 8) + 16);
            // The weights add up to 0, so greys give exactly 128. Pure red gives (-9690 + 128) >>
            // 8 = -38 and so 90, which relies on the shift rounding negative values down.
            m_planes[1][nOut + c] = static_cast<unsigned char>(((-38 * R - 74 * G + 112 * B + 128) >> 8) + 128);
            m_planes[2][nOut + c] = static_cast<unsigned char>(((112 * R - 94 * G - 18 * B + 128) >> 8) + 128);
            // The picture's own alpha: a transparent overlay stays transparent.
            m_planes[3][nOut + c] = px[3];
        }
    }
    m_pFrame->SetInterlaced(pPicture->IsInterlaced());
    m_pFrame->SetTimeStamp(pPicture->GetTimeStamp());
    // Rows were written in the source's storage order, so its direction must go along or DrawFrame
    // would read the overlay upside down.
    m_pFrame->SetTopDown(pPicture->IsTopDown());
    return m_pFrame;
}

} // namespace Moorland
