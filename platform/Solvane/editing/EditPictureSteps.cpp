/*
 * Holds the picture-editing processors and the factory that makes them by name. A caller sets
 * numeric parameters and then passes frames to ProcessFrame, which edits a copy, or
 * ProcessFrameInPlace; both go through Run, which hands frames in a directly supported layout to
 * the processor's Process and takes others through BGRA and back. The pixel work is done by the
 * plane and channel helpers at the top. Processors keep converters and pictures between frames,
 * without a lock here, so one object should not work on two frames at once.
 */
#include "EditProcessors.h"

#include "../../Moorlan/MoorlanPixelMap.h"
#include "CBaseException.h"
#include "Failure.h"
#include "CEditVideoFrame.h"
#include "CThreadedScaler.h"
#include "VideoComposite.h"
#include "EditPictures.h"
#include "FFScale.h"
#include "Moorlan.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Solvane {

namespace {

using namespace edit;

// For packed pictures: all three channels lie in plane 0 at the offsets r, g and b. The callback
// gets references into the picture, so what it assigns is stored at once, and a fourth byte such
// as alpha is left alone.
template <typename F> void ForEachPixel(Picture& p, F fn)
{
    Plane& pl = p.plane[0];
    for (unsigned y = 0; y < pl.rows; ++y) {
        uint8_t* px = pl.data + static_cast<size_t>(y) * pl.pitch;
        for (unsigned x = 0; x < pl.width; ++x, px += p.bpp)
            fn(px[p.r], px[p.g], px[p.b]);
    }
}

// v' = clamp(((v * mul) >> 7) + add) with mul in 0..256 (7-bit fraction) and
// add in whole levels: 16-bit lanes, so the compiler vectorises it eight or
// sixteen pixels at a time.
void LinearPlane(const Plane& pl, int mul, int add)
{
    // Copied so that the lambda can capture the plane by value.
    const Plane plane = pl;
    ParallelRows(
        pl.rows, static_cast<size_t>(pl.rows) * pl.width,
        [plane, mul, add](unsigned first, unsigned last) {
            // Locals, not captures by reference: byte stores could alias them
            // and would keep the loop from being vectorised.
            const uint16_t m = static_cast<uint16_t>(mul);
            const int16_t a = static_cast<int16_t>(add);
            const unsigned width = plane.width;
            for (unsigned y = first; y < last; ++y) {
                uint8_t* __restrict px = plane.data + static_cast<size_t>(y) * plane.pitch;
                for (unsigned x = 0; x < width; ++x) {
                    // The largest product, 255 * 256 = 65280, still fits sixteen unsigned bits; a
                    // larger mul would wrap. With mul 160 and add -32, a value of 200 gives 32000
                    // >> 7 = 250, then 218.
                    const uint16_t scaled = static_cast<uint16_t>(static_cast<uint16_t>(px[x] * m) >> 7);
                    const int16_t v = static_cast<int16_t>(scaled + a);
                    px[x] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
                }
            }
        },
        8u << 20);
}

// Replaces bytes in place through a table that must have 256 entries. With the default step and
// offset it takes every byte of the plane's width.
void ApplyLut(const Plane& pl, const uint8_t* lut, int step = 1, int offset = 0)
{
    for (unsigned y = 0; y < pl.rows; ++y) {
        uint8_t* px = pl.data + static_cast<size_t>(y) * pl.pitch + offset;
        for (unsigned x = 0; x < pl.width; ++x, px += step)
            *px = lut[*px];
    }
}

// One channel of a plane: pixels `step` bytes apart starting at `offset`.
struct Channel
{
    uint8_t* data;
    unsigned pitch, width, rows;
    int step;
};

// Lets the blur and the sharpening treat packed and planar pictures alike. A packed picture gives
// three channels that share plane 0, alpha left out, and lumaOnly has no effect on it. The
// channels point into the picture and are valid only as long as its pixels are.
std::vector<Channel> Channels(Picture& p, bool lumaOnly)
{
    std::vector<Channel> out;
    if (p.kind == Kind::Packed) {
        for (int off : {p.r, p.g, p.b})
            out.push_back({p.plane[0].data + off, p.plane[0].pitch, p.plane[0].width, p.plane[0].rows, p.bpp});
    } else {
        const int n = lumaOnly ? 1 : p.planes;
        for (int i = 0; i < n; ++i)
            out.push_back({p.plane[i].data, p.plane[i].pitch, p.plane[i].width, p.plane[i].rows, 1});
    }
    return out;
}

// A 1-4-6-4-1 blur done in two passes, across into a 16-bit buffer and then down back into the
// channel. Each pass has weights that add up to 16, so nothing is rounded until the end, where 128
// is added and the sum divided by 256. A flat area of 100 goes 1600, 25600, and back to 100.
void BlurChannel(const Channel& c)
{
    const int w = static_cast<int>(c.width), h = static_cast<int>(c.rows);
    // Every entry is written before it is read: no need to clear it.
    std::unique_ptr<uint16_t[]> tmp(new uint16_t[static_cast<size_t>(w) * h]);
    const size_t bytes = static_cast<size_t>(w) * h;
    uint16_t* const tmpData = tmp.get();
    // The whole first pass must be done before the second starts: the second reads up to two rows
    // above and below its own, and it overwrites the source pixels.
    ParallelRows(static_cast<unsigned>(h), bytes, [c, w, tmpData](unsigned first, unsigned last) {
        for (int y = static_cast<int>(first); y < static_cast<int>(last); ++y) {
            const uint8_t* __restrict row = c.data + static_cast<size_t>(y) * c.pitch;
            uint16_t* __restrict t = tmpData + static_cast<size_t>(y) * w;
            auto at = [&](int x) { return row[static_cast<size_t>(std::min(std::max(x, 0), w - 1)) * c.step]; };
            auto tap = [&](int x) {
                return static_cast<uint16_t>(at(x - 2) + 4 * at(x - 1) + 6 * at(x) + 4 * at(x + 1) + at(x + 2));
            };
            // The split below treats two pixels at each end apart; a row under five pixels has no
            // inside left, and for a single pixel w - 2 would lie before the row. Packed channels
            // take this loop too, as their samples are not adjacent.
            if (c.step != 1 || w < 5) {
                for (int x = 0; x < w; ++x)
                    t[x] = tap(x);
                continue;
            }
            t[0] = tap(0);
            t[1] = tap(1);
            // The inside needs no clamping: a plain loop the compiler vectorises.
            for (int x = 2; x < w - 2; ++x)
                t[x] = static_cast<uint16_t>(row[x - 2] + 4 * row[x - 1] + 6 * row[x] + 4 * row[x + 1] + row[x + 2]);
            t[w - 2] = tap(w - 2);
            t[w - 1] = tap(w - 1);
        }
    });
    ParallelRows(static_cast<unsigned>(h), bytes, [c, w, h, tmpData](unsigned first, unsigned last) {
        const int step = c.step;
        for (int y = static_cast<int>(first); y < static_cast<int>(last); ++y) {
            const uint16_t* r[5];
            // Rows beyond the picture repeat the edge row: for y = 0 the five are 0, 0, 0, 1 and
            // 2.
            for (int k = -2; k <= 2; ++k)
                r[k + 2] = tmpData + static_cast<size_t>(std::min(std::max(y + k, 0), h - 1)) * w;
            const uint16_t* __restrict r0 = r[0];
            const uint16_t* __restrict r1 = r[1];
            const uint16_t* __restrict r2 = r[2];
            const uint16_t* __restrict r3 = r[3];
            const uint16_t* __restrict r4 = r[4];
            uint8_t* __restrict out = c.data + static_cast<size_t>(y) * c.pitch;
            // Adjacent samples get a loop of their own with plain indexing; the one below does the
            // same sum for samples a pixel apart.
            if (step == 1) {
                for (int x = 0; x < w; ++x)
                    out[x] = static_cast<uint8_t>((r0[x] + 4 * r1[x] + 6 * r2[x] + 4 * r3[x] + r4[x] + 128) >> 8);
                continue;
            }
            for (int x = 0; x < w; ++x)
                out[static_cast<size_t>(x) * step] =
                    static_cast<uint8_t>((r[0][x] + 4 * r[1][x] + 6 * r[2][x] + 4 * r[3][x] + r[4][x] + 128) >> 8);
        }
    });
}

// Five times the pixel less its four neighbours. The weights add up to 1, so flat areas stay as
// they are, while a 100 whose left neighbour is 80 and whose others are 100 becomes 500 - 380 =
// 120. The sum can lie anywhere from -1020 to 1275, hence the clamp.
void SharpenChannel(const Channel& c)
{
    const int w = static_cast<int>(c.width), h = static_cast<int>(c.rows);
    // The channel is rewritten in place, so the sums read from a copy; otherwise the pixels above
    // and to the left would already be sharpened.
    std::vector<uint8_t> src(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            src[static_cast<size_t>(y) * w + x] =
                c.data[static_cast<size_t>(y) * c.pitch + static_cast<size_t>(x) * c.step];
    auto at = [&](int x, int y) {
        return static_cast<int>(
            src[static_cast<size_t>(std::min(std::max(y, 0), h - 1)) * w + std::min(std::max(x, 0), w - 1)]);
    };
    for (int y = 0; y < h; ++y) {
        uint8_t* out = c.data + static_cast<size_t>(y) * c.pitch;
        for (int x = 0; x < w; ++x)
            out[static_cast<size_t>(x) * c.step] =
                Clamp(5 * at(x, y) - at(x - 1, y) - at(x + 1, y) - at(x, y - 1) - at(x, y + 1));
    }
}

// Elements of `size` bytes of one plane, flipped.
void FlipPlane(const Plane& pl, int size, bool mirror, bool vertical)
{
    // Swaps whole elements from both ends towards the middle; a middle one stays. The counters are
    // unsigned, so the plane must have at least one column here, and at least one row below, or
    // the minus one wraps round.
    if (mirror) {
        for (unsigned y = 0; y < pl.rows; ++y) {
            uint8_t* row = pl.data + static_cast<size_t>(y) * pl.pitch;
            for (unsigned l = 0, r = pl.width - 1; l < r; ++l, --r)
                std::swap_ranges(row + static_cast<size_t>(l) * size, row + static_cast<size_t>(l + 1) * size,
                                 row + static_cast<size_t>(r) * size);
        }
    }
    // Rows are swapped over their pixel bytes only, not the padding up to the pitch. After a
    // mirror this makes a half turn.
    if (vertical) {
        const size_t bytes = static_cast<size_t>(pl.width) * size;
        for (unsigned t = 0, b = pl.rows - 1; t < b; ++t, --b)
            std::swap_ranges(pl.data + static_cast<size_t>(t) * pl.pitch,
                             pl.data + static_cast<size_t>(t) * pl.pitch + bytes,
                             pl.data + static_cast<size_t>(b) * pl.pitch);
    }
}

// The picture of a frame at its whole size, for FFmpeg's converters. The
// frame's planes hold what the layout table gives them, which drops an odd
// last chroma column or row; FFmpeg reads that column and row, so a frame
// described for it is cut to whole chroma blocks, and a converter working in
// place would leave the last pixel column or row as it was. A frame of such
// a size is copied into a picture FFmpeg allocated, the missing chroma made
// from its neighbour, and copied back after the work.
class CWholePicture
{
public:
    // The picture to work on: `described` (the frame as DescribeFrame gives
    // it) when it covers the whole frame, else the copy.
    AVFrame* Take(Moorland::IRawVideoFrame* frame, AVFrame* described)
    {
        unsigned w = 0, h = 0;
        frame->GetDimension(&w, &h);
        // Cleared first, so that Give does nothing when the frame itself is worked on or when the
        // copying below throws.
        m_frame = nullptr;
        if (static_cast<unsigned>(described->width) == w && static_cast<unsigned>(described->height) == h)
            return described;
        const AVPixelFormat fmt = static_cast<AVPixelFormat>(described->format);
        AVFrame* own = m_copy.Picture(fmt, static_cast<int>(w), static_cast<int>(h));
        if (!own)
            QB_FAIL(QB_ERR_NO_MEMORY, FailureKind::NoMemory);
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
        for (int i = 0; i < av_pix_fmt_count_planes(fmt) && own->data[i]; ++i) {
            // Gives this plane's sizes in the frame and in the whole picture. For 4:2:0 of 1081
            // rows the picture needs 541 chroma rows where the frame may hold 540.
            const Span s = Spans(frame, own, d, i);
            uint8_t* to = own->data[i];
            for (int y = 0; y < s.rows; ++y) {
                uint8_t* row = to + static_cast<ptrdiff_t>(y) * own->linesize[i];
                if (y < s.frameRows) {
                    memcpy(row, s.from + static_cast<ptrdiff_t>(y) * s.pitch, static_cast<size_t>(s.frameBytes));
                    // Whole chroma blocks of the last one.
                    for (int x = s.frameBytes; x < s.bytes; ++x)
                        row[x] = row[x - s.step];
                } else {
                    // A row the frame lacks repeats the one above. Spans refuses planes without
                    // rows, so there is always one above to copy.
                    memcpy(row, row - own->linesize[i], static_cast<size_t>(s.bytes));
                }
            }
        }
        // The frame is kept as a bare pointer, so it must stay alive until Give has run.
        m_frame = frame;
        m_own = own;
        return own;
    }

    // Back into the frame, when the work was done on the copy.
    void Give()
    {
        // A null frame means that the work went straight into the frame's own planes.
        if (!m_frame)
            return;
        const AVFrame* own = m_own;
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(own->format));
        for (int i = 0; i < av_pix_fmt_count_planes(static_cast<AVPixelFormat>(own->format)) && own->data[i]; ++i) {
            const Span s = Spans(m_frame, own, d, i);
            uint8_t* to = const_cast<uint8_t*>(s.from);
            // Limited to the rows and bytes the frame really has; the chroma added by Take is
            // dropped again here.
            for (int y = 0; y < s.frameRows; ++y)
                memcpy(to + static_cast<ptrdiff_t>(y) * s.pitch,
                       own->data[i] + static_cast<ptrdiff_t>(y) * own->linesize[i], static_cast<size_t>(s.frameBytes));
        }
        // Ends the pairing, so a second Give does not write into a frame that may be gone.
        m_frame = nullptr;
    }

private:
    // One plane measured twice, as the frame stores it and as the whole picture needs it.
    struct Span
    {
        const uint8_t* from; // the frame's plane
        int pitch, frameBytes, frameRows;
        int bytes, rows; // of the whole picture's plane
        int step;        // bytes of one chroma block across
    };
    static Span Spans(Moorland::IRawVideoFrame* frame, const AVFrame* own, const AVPixFmtDescriptor* d, int i)
    {
        unsigned bytes = 0, pitch = 0, rows = 0;
        Span s{};
        s.from = frame->GetBuffer(static_cast<unsigned>(i), &bytes, &pitch, &rows);
        if (!s.from)
            QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
        const AVPixelFormat fmt = static_cast<AVPixelFormat>(own->format);
        // Planes 1 and 2 are subsampled in YUV formats only; in planar RGB they are full-size
        // colour planes.
        const bool chroma = (i == 1 || i == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
        s.bytes = av_image_get_linesize(fmt, own->width, i);
        s.rows = chroma ? AV_CEIL_RSHIFT(own->height, d->log2_chroma_h) : own->height;
        s.pitch = static_cast<int>(pitch);
        // Never more than the whole picture's plane holds, so the copies in either direction stay
        // inside both.
        s.frameBytes = std::min(static_cast<int>(bytes), s.bytes);
        s.frameRows = std::min(static_cast<int>(rows), s.rows);
        s.step = 1;
        // The largest component step in this plane is the distance between like samples: 2 in an
        // interleaved UV plane, so U is repeated from U and V from V.
        for (int c = 0; c < d->nb_components; ++c)
            if (d->comp[c].plane == i)
                s.step = std::max(s.step, d->comp[c].step);
        // Held to the bytes the row has, so that looking one step back from the first missing byte
        // stays within the row.
        s.step = std::min(s.step, std::max(s.frameBytes, 1));
        if (s.frameBytes <= 0 || s.frameRows <= 0)
            QB_FAULT(QB_ERR_BAD_PARAM, "a plane of no size");
        return s;
    }

    FF::CScaledCopy m_copy;
    Moorland::IRawVideoFrame* m_frame = nullptr; // the frame whose copy was taken
    AVFrame* m_own = nullptr;
};

// ---- the processors --------------------------------------------------------------------

class CVideoProcessorBase : public Moorland::IVideoProcessor
{
public:
    // The name also goes into the error messages.
    explicit CVideoProcessorBase(const char* name) : m_name(name) {}
    void* QueryInterface(const char*) override { return nullptr; }
    void Release() override { delete this; }
    // Takes only names the processor accepts and keeps the value as a number for Param, a later
    // one replacing the former. strtod reads the leading number, so "50%" counts as 50; text that
    // starts with no number, an infinity or a NaN is refused.
    bool SetParameter(const char* name, const char* value) override
    {
        return QB_GUARDED(false, {
            if (!name || !value)
                QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
            if (!Accepts(name))
                QB_FAULT(QB_ERR_BAD_PARAM, m_name + " has no parameter \"" + name + "\"");
            char* end = nullptr;
            const double v = strtod(value, &end);
            if (end == value || !std::isfinite(v))
                QB_FAULT(QB_ERR_BAD_PARAM, m_name + ": \"" + std::string(value).substr(0, 32) + "\" is no number");
            m_params[name] = v;
            return true;
        });
    }
    // The effects here do not depend on time.
    void SetTimePosition(int32_t) override {}
    // Leaves the given frame unedited and returns an edited copy that the caller then owns. Until
    // the work has succeeded the copy sits in a unique_ptr, so a failure frees it.
    Moorland::IRawVideoFrame* ProcessFrame(Moorland::ProcessParams* params, uint32_t flags,
                                           Moorland::IRawVideoFrame* frame) override
    {
        return QB_GUARDED(static_cast<Moorland::IRawVideoFrame*>(nullptr), {
            std::unique_ptr<CEditVideoFrame> copy(CEditVideoFrame::CopyOf(frame, true, m_copies));
            Run(params, flags, copy.get());
            return static_cast<Moorland::IRawVideoFrame*>(copy.release());
        });
    }
    // Edits the caller's frame itself. A failure partway through may leave it partly edited, as no
    // copy is kept to go back to.
    bool ProcessFrameInPlace(Moorland::ProcessParams* params, uint32_t flags, Moorland::IRawVideoFrame* frame) override
    {
        return QB_GUARDED(false, {
            Run(params, flags, frame);
            return true;
        });
    }

protected:
    // Protected, so that code holding a base pointer ends the object through Release.
    virtual ~CVideoProcessorBase() = default;
    // False for processors that change the picture's size (they cannot
    // work through a converted copy and write it back).
    virtual bool KeepsSize() const { return true; }
    void Run(Moorland::ProcessParams* params, uint32_t flags, Moorland::IRawVideoFrame* frame)
    {
        if (!frame)
            QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
        // Needed only as a place for PackedOffsets to write to; the processor describes the frame
        // again for itself.
        Picture probe;
        const unsigned f = frame->GetPixelFormat();
        // Size-changing processors go straight to Process whatever the layout, since the route
        // below writes back into a picture of the same size.
        if (IsPlanarYuv(f) || f == Moorland::PIXEL_FORMAT_GRAY8 || PackedOffsets(f, probe) || !KeepsSize()) {
            Process(params, flags, frame);
            return;
        }
        // Other layouts (packed YUV, 16-bit RGB ...) are worked on as BGRA
        // and converted back into the frame.
        if (!frame->CanBeModified())
            QB_FAULT(QB_ERR_BAD_PARAM, m_name + ": a frame that cannot be changed in place");
        FF::FramePtr described = FF::MakeFrame();
        Moorland::DescribeFrame(frame, described.get());
        // May be the frame's own planes or a padded copy, so the size and format are read from
        // what it returns, not from the frame.
        AVFrame* desc = m_whole.Take(frame, described.get());
        const int w = desc->width, h = desc->height;
        const AVPixelFormat fmt = static_cast<AVPixelFormat>(desc->format);
        // sws_getCachedContext either returns the context it is given or frees it and makes a new
        // one, so ownership has to be released to it first. Both conversions keep the size, which
        // is why point sampling is enough.
        m_toBgra.reset(sws_getCachedContext(m_toBgra.release(), w, h, fmt, w, h, AV_PIX_FMT_BGRA, SWS_POINT, nullptr,
                                            nullptr, nullptr));
        m_fromBgra.reset(sws_getCachedContext(m_fromBgra.release(), w, h, AV_PIX_FMT_BGRA, w, h, fmt, SWS_POINT,
                                              nullptr, nullptr, nullptr));
        if (!m_toBgra || !m_fromBgra)
            QB_FAIL_STEP(QB_ERR_MEDIA, MediaStep::ConvertPictures, "",
                         m_name + ": pixel format " + std::to_string(f) + " is not handled");
        // A scratch picture for this call; its edited pixels reach the frame through the
        // conversion back.
        CEditVideoFrame bgra(false, Moorland::PIXEL_FORMAT_RGBA32, static_cast<unsigned>(w), static_cast<unsigned>(h));
        sws_scale(m_toBgra.get(), desc->data, desc->linesize, 0, h, bgra.Frame()->data, bgra.Frame()->linesize);
        Process(params, flags, &bgra);
        // The frame's own rows may end where its pixels do: the scaler
        // writes beside them and only the picture is copied in.
        if (!m_back.Scale(m_fromBgra.get(), bgra.Frame()->data, bgra.Frame()->linesize, h, fmt, w, h, desc->data,
                          desc->linesize))
            QB_FAIL(QB_ERR_NO_MEMORY, FailureKind::NoMemory);
        // Must follow the conversion back, which wrote into the copy if Take made one.
        m_whole.Give();
    }
    virtual bool Accepts(const std::string&) const { return false; }
    virtual void Process(Moorland::ProcessParams* params, uint32_t flags, Moorland::IRawVideoFrame* frame) = 0;
    // Gives the fallback for a parameter that was never set, so each effect states its own
    // defaults where it reads them.
    double Param(const char* name, double fallback) const
    {
        auto it = m_params.find(name);
        return it == m_params.end() ? fallback : it->second;
    }
    const char* Name() const { return m_name.c_str(); }

private:
    std::string m_name;
    // Kept from frame to frame until set again.
    std::map<std::string, double> m_params;
    // The pictures ProcessFrame makes, turned or not, drawn from one pool: a
    // player that has every picture it shows edited anew makes none afresh.
    std::shared_ptr<CLockedPicturePool> m_copies = std::make_shared<CLockedPicturePool>(32, 2, false);
    // The two contexts are kept between frames, so a run of pictures of one size and format does
    // not build them anew.
    FF::SwsPtr m_toBgra;
    FF::SwsPtr m_fromBgra;
    FF::CScaledCopy m_back;
    CWholePicture m_whole;
};

class CColourProcessor final : public CVideoProcessorBase
{
public:
    CColourProcessor() : CVideoProcessorBase("brightness_contrast") {}

private:
    bool Accepts(const std::string& n) const override
    {
        return n == "brightness" || n == "contrast" || n == "saturation";
    }
    // Packed pictures go through a table for brightness and contrast and then a saturation step
    // around each pixel's luma. Planar ones get the same lines in fixed point, luma and chroma
    // apart.
    void Process(Moorland::ProcessParams*, uint32_t, Moorland::IRawVideoFrame* frame) override
    {
        Picture p = Describe(frame, Name(), true);
        // Values beyond -100 to 100 are pulled to the limit, which also keeps the multipliers
        // below within 0 to 256.
        const double b = std::max(-100.0, std::min(100.0, Param("brightness", 0)));
        const double c = std::max(-100.0, std::min(100.0, Param("contrast", 0)));
        const double s = std::max(-100.0, std::min(100.0, Param("saturation", 0)));
        const double cf = (100.0 + c) / 100.0, sf = (100.0 + s) / 100.0;
        uint8_t level[256];
        for (int v = 0; v < 256; ++v) {
            // Contrast stretches around the middle level 128, and brightness adds up to 127
            // levels. With contrast 25, level 200 becomes 72 * 1.25 + 128 = 218.
            level[v] = Clamp(static_cast<int>(std::lround((v - 128) * cf + 128 + b * 1.27)));
        }
        if (p.kind == Kind::Packed) {
            // Saturation with an 8-bit fraction: 256 leaves colours alone, 0 gives grey and 512
            // doubles the distance from luma.
            const int sfx = static_cast<int>(std::lround(sf * 256));
            ForEachPixel(p, [&](uint8_t& r, uint8_t& g, uint8_t& bl) {
                const int R = level[r], G = level[g], B = level[bl];
                // Taken after the level table, so saturation works on the adjusted pixel. With
                // luma 100 and a factor of 512, a red of 150 becomes 100 + 50 * 2 = 200.
                const int L = Luma(R, G, B);
                r = Clamp(L + (((R - L) * sfx) >> 8));
                g = Clamp(L + (((G - L) * sfx) >> 8));
                bl = Clamp(L + (((B - L) * sfx) >> 8));
            });
            return;
        }
        // The same lines as the table above, in fixed point.
        const int levelMul = static_cast<int>(std::lround(cf * 128));
        // The multiplier has seven fraction bits. Contrast 25 gives 160 and an addition of 128 -
        // 160 = -32, which takes 200 to 218 just as the table does.
        const int levelAdd = static_cast<int>(std::lround(128 - 128 * cf + b * 1.27));
        const int chromaMul = static_cast<int>(std::lround(sf * 128));
        // Chosen so that neutral chroma stays neutral: saturation 50 gives 192 and -64, and 128 *
        // 192 >> 7 is 192, less 64 is 128 again.
        const int chromaAdd = static_cast<int>(std::lround(128 - 128 * sf));
        // Planes whose settings are zero are skipped, since the pass would change nothing.
        if (b != 0 || c != 0)
            LinearPlane(p.plane[0], levelMul, levelAdd);
        // Other planar pictures, such as plain grey, have no chroma planes to touch.
        if (p.kind == Kind::Yuv && s != 0) {
            LinearPlane(p.plane[1], chromaMul, chromaAdd);
            LinearPlane(p.plane[2], chromaMul, chromaAdd);
        }
    }
};

class CPictureEffect final : public CVideoProcessorBase
{
public:
    enum Effect { Blur, Sharpen, Gray, FlipColor, Invert, AgedFilm };
    CPictureEffect(const char* name, Effect effect) : CVideoProcessorBase(name), m_effect(effect) {}

private:
    // Each effect has a packed form working on RGB and a planar form working on luma and chroma.
    // Those that alter only colour leave a grey picture as it is.
    void Process(Moorland::ProcessParams*, uint32_t, Moorland::IRawVideoFrame* frame) override
    {
        Picture p = Describe(frame, Name(), true);
        switch (m_effect) {
        case Blur:
            for (const Channel& c : Channels(p, false))
                BlurChannel(c);
            break;
        case Sharpen:
            // On planar pictures only luma is sharpened; on packed ones all three colours are.
            for (const Channel& c : Channels(p, true))
                SharpenChannel(c);
            break;
        case Gray:
            if (p.kind == Kind::Packed) {
                ForEachPixel(
                    p, [](uint8_t& r, uint8_t& g, uint8_t& b) { r = g = b = static_cast<uint8_t>(Luma(r, g, b)); });
            } else if (p.kind == Kind::Yuv) {
                // Luma already is the grey picture, so it is enough to set both chroma planes to
                // the neutral 128.
                for (int i = 1; i < 3; ++i)
                    for (unsigned y = 0; y < p.plane[i].rows; ++y)
                        memset(p.plane[i].data + static_cast<size_t>(y) * p.plane[i].pitch, 128, p.plane[i].width);
            }
            break;
        case FlipColor:
            if (p.kind == Kind::Packed) {
                ForEachPixel(p, [](uint8_t& r, uint8_t&, uint8_t& b) { std::swap(r, b); });
            } else if (p.kind == Kind::Yuv) {
                // Swapping the U and V samples is the planar counterpart of swapping red and blue.
                // Both planes are walked with the size of plane 1, so they must be equally large.
                for (unsigned y = 0; y < p.plane[1].rows; ++y)
                    std::swap_ranges(p.plane[1].data + static_cast<size_t>(y) * p.plane[1].pitch,
                                     p.plane[1].data + static_cast<size_t>(y) * p.plane[1].pitch + p.plane[1].width,
                                     p.plane[2].data + static_cast<size_t>(y) * p.plane[2].pitch);
            }
            break;
        case Invert: {
            uint8_t lut[256];
            // On planar pictures this table is used for chroma as well, which turns each colour
            // towards its opposite while luma is reversed.
            for (int v = 0; v < 256; ++v)
                lut[v] = static_cast<uint8_t>(255 - v);
            if (p.kind == Kind::Packed)
                ForEachPixel(p, [&](uint8_t& r, uint8_t& g, uint8_t& b) {
                    r = lut[r];
                    g = lut[g];
                    b = lut[b];
                });
            else
                for (int i = 0; i < p.planes; ++i)
                    ApplyLut(p.plane[i], lut);
            break;
        }
        case AgedFilm: {
            if (p.kind == Kind::Packed) {
                ForEachPixel(p, [](uint8_t& r, uint8_t& g, uint8_t& b) {
                    // All three results need the original colours, so these are saved before r is
                    // overwritten. A grey of 128 comes out as 171, 150, 117, and black as 20, 16,
                    // 12.
                    const int R = r, G = g, B = b;
                    // Sepia, then faded towards a warm grey like old prints.
                    r = Clamp(((R * 101 + G * 197 + B * 48) >> 8) * 7 / 8 + 20);
                    g = Clamp(((R * 89 + G * 176 + B * 43) >> 8) * 7 / 8 + 16);
                    b = Clamp(((R * 70 + G * 137 + B * 34) >> 8) * 7 / 8 + 12);
                });
            } else {
                uint8_t lut[256];
                // Squeezes luma into 18 to 241: black is lifted and white is dulled.
                for (int v = 0; v < 256; ++v)
                    lut[v] = Clamp(v * 7 / 8 + 18);
                ApplyLut(p.plane[0], lut);
                if (p.kind == Kind::Yuv) {
                    const uint8_t tone[2] = {110, 146}; // U below and V above neutral: brown
                    // The chroma of the picture is thrown away for one constant tone, so
                    // everything takes the same tint.
                    for (int i = 1; i < 3; ++i)
                        for (unsigned y = 0; y < p.plane[i].rows; ++y)
                            memset(p.plane[i].data + static_cast<size_t>(y) * p.plane[i].pitch, tone[i - 1],
                                   p.plane[i].width);
                }
            }
            break;
        }
        }
    }

    Effect m_effect;
};

class CReverseProcessor final : public CVideoProcessorBase
{
public:
    CReverseProcessor() : CVideoProcessorBase("reverse") {}

private:
    bool Accepts(const std::string& n) const override { return n == "mirror" || n == "vertical"; }
    void Process(Moorland::ProcessParams*, uint32_t, Moorland::IRawVideoFrame* frame) override
    {
        // Any value but 0 turns a direction on. With both off the frame is left before it is even
        // described.
        const bool mirror = Param("mirror", 0) != 0, vertical = Param("vertical", 0) != 0;
        if (!mirror && !vertical)
            return;
        Picture p = Describe(frame, Name(), true);
        // Packed pixels move as a whole, so their channels keep their order; in planar pictures
        // each element is one byte.
        for (int i = 0; i < p.planes; ++i)
            FlipPlane(p.plane[i], p.kind == Kind::Packed ? p.bpp : 1, mirror, vertical);
    }
};

class CRotateProcessor final : public CVideoProcessorBase
{
public:
    CRotateProcessor() : CVideoProcessorBase("EffectNameRotate90X") {}

private:
    // A quarter turn swaps width and height, so Run must not send this one through its BGRA copy.
    bool KeepsSize() const override { return false; }
    bool Accepts(const std::string& n) const override { return n == "Rotate90XDerection"; }
    // Turning changes which direction the chroma is subsampled in, so some formats need another
    // one for the result. UINT32_MAX marks those this processor refuses; the rest keep theirs.
    static unsigned TurnedFormat(unsigned f)
    {
        switch (f) {
        case 4:
        case 74: return 33; // 4:2:2 turned is 4:4:0
        case 33: return 4;
        case 7:
        case 13: return UINT32_MAX;
        default: return f;
        }
    }
    void Process(Moorland::ProcessParams*, uint32_t, Moorland::IRawVideoFrame* frame) override
    {
        // 1 turns anticlockwise and 2 clockwise; anything else, the default 0 included, leaves the
        // picture as it is.
        const int direction = static_cast<int>(Param("Rotate90XDerection", 0));
        if (direction != 1 && direction != 2)
            return;
        Picture p = Describe(frame, Name(), true);
        const unsigned format = TurnedFormat(frame->GetPixelFormat());
        if (format == UINT32_MAX)
            QB_FAIL_STEP(QB_ERR_MEDIA, MediaStep::ConvertPictures, "",
                         std::string(Name()) + ": pixel format " + std::to_string(frame->GetPixelFormat()) +
                             " cannot be turned");
        const int size = p.kind == Kind::Packed ? p.bpp : 1;
        // The edit side's own pictures take new pixels and are turned
        // straight into them from the old ones, which the frame keeps alive
        // meanwhile.
        if (auto* edit = dynamic_cast<CEditVideoFrame*>(frame)) {
            // The planes in p still point at the old pixels, so `before` has to live until the
            // turning is done. Width and height are passed swapped.
            FF::FramePtr before = edit->Reshape(format, p.height, p.width);
            Picture q = Describe(frame, Name(), true);
            bool fits = q.planes == p.planes;
            // Direct turning needs each new plane to be exactly the old one with its sides
            // swapped, since TurnPlane does not check this itself.
            for (int i = 0; fits && i < q.planes; ++i)
                fits = q.plane[i].width == p.plane[i].rows && q.plane[i].rows == p.plane[i].width;
            if (fits) {
                for (int i = 0; i < q.planes; ++i)
                    TurnPlane(p.plane[i], q.plane[i], size, direction == 2);
                return;
            }
            // Reached when the plane sizes do not match, as rounding of odd chroma sizes can
            // cause. Goes through tightly packed planes, and WriteTurned takes from them what the
            // new planes ask for.
            WriteTurned(Turned(p, size, direction), q, size);
            return;
        }
        // For frames of other classes the turned pixels are built in memory first, because
        // resizing or overwriting the frame would lose the source.
        std::vector<std::vector<uint8_t>> turned = Turned(p, size, direction);
        // A square picture that keeps its format can take the result in the buffers it has.
        if (p.width != p.height || format != frame->GetPixelFormat()) {
            auto* resizable =
                static_cast<Moorland::IResizableRawVideoFrame*>(frame->GetInterface(RAWVIDEO_INTERFACE_RESIZABLE));
            if (!resizable)
                QB_FAULT(QB_ERR_MEDIA, std::string(Name()) + ": a frame that cannot change its size in place");
            if (!resizable->Resize(format, p.height, p.width))
                QuentaBased::ThrowLastError();
        }
        // Described anew, as the planes in p date from before the resize.
        WriteTurned(turned, Describe(frame, Name(), true), size);
    }

    // The turned planes, each packed tightly.
    static std::vector<std::vector<uint8_t>> Turned(const Picture& p, int size, int direction)
    {
        std::vector<std::vector<uint8_t>> turned(static_cast<size_t>(p.planes));
        for (int i = 0; i < p.planes; ++i) {
            const Plane& pl = p.plane[i];
            // The turned plane's width is the old number of rows, its height the old width.
            const unsigned tw = pl.rows, th = pl.width;
            std::vector<uint8_t>& t = turned[static_cast<size_t>(i)];
            t.resize(static_cast<size_t>(tw) * th * size);
            for (unsigned y = 0; y < pl.rows; ++y) {
                const uint8_t* row = pl.data + static_cast<size_t>(y) * pl.pitch;
                for (unsigned x = 0; x < pl.width; ++x) {
                    // 2 is a quarter clockwise: the top-left corner goes to the top right.
                    const unsigned nx = direction == 2 ? pl.rows - 1 - y : y;
                    const unsigned ny = direction == 2 ? x : pl.width - 1 - x;
                    // In a plane 3 wide and 2 high, the pixel at x = 0, y = 0 goes clockwise to
                    // column 1 of row 0, index 1, and anticlockwise to column 0 of row 2, index 4.
                    memcpy(&t[(static_cast<size_t>(ny) * tw + nx) * size], row + static_cast<size_t>(x) * size,
                           static_cast<size_t>(size));
                }
            }
        }
        return turned;
    }

    // Copies the packed rows into planes that have a pitch of their own. The row length comes from
    // the destination, and a source with too few bytes for it is refused before that plane is
    // written.
    void WriteTurned(const std::vector<std::vector<uint8_t>>& turned, const Picture& q, int size)
    {
        for (int i = 0; i < q.planes; ++i) {
            const Plane& pl = q.plane[i];
            const std::vector<uint8_t>& t = turned[static_cast<size_t>(i)];
            const size_t line = static_cast<size_t>(pl.width) * size;
            if (t.size() < line * pl.rows)
                QB_FAULT(QB_ERR_MEDIA, std::string(Name()) + ": a turned plane that does not fit");
            for (unsigned y = 0; y < pl.rows; ++y)
                memcpy(pl.data + static_cast<size_t>(y) * pl.pitch, &t[y * line], line);
        }
    }

    // Turns `from` into `to` (its width the other's rows), in square tiles
    // so that both sides stay in the cache, in bands of rows side by side.
    template <int N>
    static void TurnTiles(const Plane& from, const Plane& to, bool clockwise, unsigned first, unsigned last)
    {
        // A struct of bytes has an alignment of 1, so the output row may start at any address; N
        // is known at compile time, which makes each memcpy a fixed-size copy.
        struct Pixel
        {
            uint8_t b[N];
        };
        const unsigned kTile = 32;
        // first and last are rows of the turned plane, so bands running side by side write
        // separate rows and only read the source.
        for (unsigned r0 = first; r0 < last; r0 += kTile) {
            const unsigned r1 = std::min(last, r0 + kTile);
            for (unsigned c0 = 0; c0 < to.width; c0 += kTile) {
                const unsigned c1 = std::min(to.width, c0 + kTile);
                for (unsigned r = r0; r < r1; ++r) {
                    // Row r of the turned plane is a column of the other,
                    // read upwards for a clockwise turn.
                    const unsigned column = clockwise ? r : from.width - 1 - r;
                    // The column's pixel in the source's top row; the inner loop steps from it by
                    // whole pitches.
                    const uint8_t* const top = from.data + static_cast<size_t>(column) * N;
                    Pixel* __restrict out = reinterpret_cast<Pixel*>(to.data + static_cast<size_t>(r) * to.pitch);
                    for (unsigned c = c0; c < c1; ++c) {
                        // Clockwise, the turned row begins with the source's bottom row, so c = 0
                        // reads row from.rows - 1.
                        const unsigned row = clockwise ? from.rows - 1 - c : c;
                        memcpy(&out[c], top + static_cast<size_t>(row) * from.pitch, N);
                    }
                }
            }
        }
    }

    // Eight rows of eight bytes, each row a word (its first byte lowest),
    // swapped across the diagonal: byte j of word i becomes byte i of word j.
    static void SwapAcrossDiagonal(uint64_t (&w)[8])
    {
        static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word's first byte is its lowest");
        const auto swap = [&](int a, int b, unsigned shift, uint64_t mask) {
            // An exchange by exclusive or: t holds the bits in which the two fields differ, and
            // applying it to both words swaps them without touching the bits outside the mask.
            const uint64_t t = ((w[a] >> shift) ^ w[b]) & mask;
            w[b] ^= t;
            w[a] ^= t << shift;
        };
        // Three rounds swap single bytes, then pairs, then halves, between words 1, 2 and 4 apart.
        // Byte 7 of word 0 moves to byte 6 of word 1, then to byte 4 of word 3, and ends as byte 0
        // of word 7.
        for (int i = 0; i < 8; i += 2)
            swap(i, i + 1, 8, 0x00FF00FF00FF00FFull);
        // These are the words whose partner two further on lies in the same group of four.
        for (int i : {0, 1, 4, 5})
            swap(i, i + 2, 16, 0x0000FFFF0000FFFFull);
        for (int i = 0; i < 4; ++i)
            swap(i, i + 4, 32, 0x00000000FFFFFFFFull);
    }

    // A plane of one byte a pixel turned as TurnTiles<1> turns it, eight by
    // eight bytes at a time: the player turns every picture it shows, and
    // byte by byte the turn cost as much as all its other edits together.
    static void TurnByteTiles(const Plane& from, const Plane& to, bool clockwise, unsigned first, unsigned last)
    {
        // Counted from the start of the band, not of the plane: a band of rows 16 to 29 gets one
        // block, up to 24, and leaves six rows for the end.
        const unsigned wholeRows = first + (last - first) / 8 * 8;
        const unsigned wholeColumns = to.width / 8 * 8;
        for (unsigned r = first; r < wholeRows; r += 8) {
            // The turned rows r..r+7 are the source's columns from `column`
            // on; clockwise they are read upwards and come out in order,
            // anticlockwise downwards and come out last first.
            const unsigned column = clockwise ? r : from.width - 8 - r;
            for (unsigned c = 0; c < wholeColumns; c += 8) {
                uint64_t w[8];
                for (unsigned j = 0; j < 8; ++j) {
                    // The eight source rows are loaded in the order in which they become columns
                    // of the output.
                    const unsigned row = clockwise ? from.rows - 1 - c - j : c + j;
                    memcpy(&w[j], from.data + static_cast<size_t>(row) * from.pitch + column, 8);
                }
                SwapAcrossDiagonal(w);
                // After the swap, word i holds source column `column` + i. Anticlockwise the first
                // turned row is the last of those columns, hence 7 - i.
                for (unsigned i = 0; i < 8; ++i)
                    memcpy(to.data + static_cast<size_t>(r + i) * to.pitch + c, &w[clockwise ? i : 7 - i], 8);
            }
        }
        // What is left of the rows and columns, pixel by pixel.
        if (wholeColumns < to.width) {
            // The strip to the right of the blocks is described as a plane of its own, so that
            // TurnTiles can count its columns from 0.
            Plane right = to;
            right.data += wholeColumns;
            right.width -= wholeColumns;
            // Clockwise they come from the source's top rows, anticlockwise
            // from its bottom ones.
            Plane source = from;
            // Shortening the source by the columns already done keeps the clockwise sum right:
            // column 0 of the strip then reads row from.rows - 1 - wholeColumns, as it would in
            // the full plane.
            source.rows -= wholeColumns;
            if (!clockwise)
                source.data += static_cast<size_t>(wholeColumns) * from.pitch;
            TurnTiles<1>(source, right, clockwise, first, wholeRows);
        }
        // The rows below the last whole block, over their full width; nothing happens when the
        // band divides evenly by eight.
        TurnTiles<1>(from, to, clockwise, wholeRows, last);
    }

    // Expects the sides of `to` to be those of `from` swapped; the source columns are worked out
    // from its rows without a check.
    static void TurnPlane(const Plane& from, const Plane& to, int size, bool clockwise)
    {
        auto turn = [&](auto tile) {
            ParallelRows(
                to.rows, static_cast<size_t>(to.rows) * to.width * size,
                [&](unsigned first, unsigned last) { tile(from, to, clockwise, first, last); }, 256u << 10);
        };
        // The pixel size picks a compiled version of the loop. One-byte pixels, thus all planar
        // pictures, take the eight-by-eight path; a size without a version is an error.
        switch (size) {
        case 1: turn(TurnByteTiles); break;
        case 2: turn(TurnTiles<2>); break;
        case 3: turn(TurnTiles<3>); break;
        case 4: turn(TurnTiles<4>); break;
        case 6: turn(TurnTiles<6>); break;
        case 8: turn(TurnTiles<8>); break;
        default: QB_FAULT(QB_ERR_MEDIA, "EffectNameRotate90X: pixels of " + std::to_string(size) + " bytes");
        }
    }
};

class CAnaglyphProcessor final : public CVideoProcessorBase
{
public:
    CAnaglyphProcessor() : CVideoProcessorBase("2D_3D_TransForm") {}

private:
    bool Accepts(const std::string& n) const override { return n == "2d_3d_depth" || n == "2d_3d_type"; }
    // Builds a red-and-blue or red-and-green picture from one image by taking its colours from
    // places shifted apart. Works in RGB24, whatever the frame's format, and converts back at the
    // same size.
    void Process(Moorland::ProcessParams*, uint32_t, Moorland::IRawVideoFrame* frame) override
    {
        // Type 1 combines red with blue, type 2 red with green; any other leaves the frame
        // unchanged.
        const int type = static_cast<int>(Param("2d_3d_type", 1));
        const int depth = std::max(0, std::min(100, static_cast<int>(Param("2d_3d_depth", 0))));
        if (type != 1 && type != 2)
            return;
        // Run checks this only on its BGRA route, and this processor writes into the frame on the
        // direct route as well.
        if (!frame || !frame->CanBeModified())
            QB_FAULT(QB_ERR_BAD_PARAM, std::string(Name()) + ": a frame that cannot be changed in place");
        FF::FramePtr described = FF::MakeFrame();
        Moorland::DescribeFrame(frame, described.get());
        AVFrame* desc = m_whole.Take(frame, described.get());
        const int w = desc->width, h = desc->height;
        const AVPixelFormat fmt = static_cast<AVPixelFormat>(desc->format);
        // The conversions run on the shared picture threads, the same to the
        // bit as on one; the edited RGB picture is allocated as FFmpeg
        // allocates, as the scaler writes whole blocks past a row's end.
        AVFrame* rgb = m_toRgb.ScaleToOwn(desc->data, desc->linesize, w, h, fmt, w, h, AV_PIX_FMT_RGB24, SWS_POINT);
        if (!rgb)
            QB_FAIL_STEP(QB_ERR_MEDIA, MediaStep::ConvertPictures, "",
                         std::string(Name()) + ": pixel format " + std::to_string(fmt) + " is not handled");
        // A second picture, as each pixel is made from neighbours up to the shift away, which
        // editing in place would already have overwritten.
        AVFrame* out = m_edited.Picture(AV_PIX_FMT_RGB24, w, h);
        if (!out)
            QB_FAIL(QB_ERR_NO_MEMORY, FailureKind::NoMemory);
        // Depth is in thousandths of the width: depth 10 at 1920 pixels gives 19. Any depth above
        // 0 shifts by at least one pixel, so a small picture still shows the effect.
        const int shift = std::max(depth > 0 ? 1 : 0, depth * w / 1000);
        // An odd shift is shared unevenly: 19 becomes 9 and 10, so the two views together are
        // always the full shift apart.
        const int half = shift / 2, rest = shift - half;
        const AVFrame* from = rgb;
        ParallelRows(static_cast<unsigned>(h), static_cast<size_t>(w) * h * 3, [=](unsigned first, unsigned last) {
            for (int y = static_cast<int>(first); y < static_cast<int>(last); ++y) {
                const uint8_t* s = from->data[0] + static_cast<ptrdiff_t>(y) * from->linesize[0];
                uint8_t* d = out->data[0] + static_cast<ptrdiff_t>(y) * out->linesize[0];
                for (int x = 0; x < w; ++x) {
                    // Red comes from the right of x and the other colour from the left. At the
                    // picture's sides the last or first pixel is repeated instead of reading
                    // outside the row.
                    const uint8_t* left = s + static_cast<size_t>(std::min(x + half, w - 1)) * 3;
                    const uint8_t* right = s + static_cast<size_t>(std::max(x - rest, 0)) * 3;
                    d[x * 3] = left[0];
                    // The colour not chosen by the type is written as 0, so every byte of the new
                    // picture is set.
                    d[x * 3 + 1] = type == 2 ? right[1] : 0;
                    d[x * 3 + 2] = type == 1 ? right[2] : 0;
                }
            }
        });
        if (!m_fromRgb.Scale(out->data, out->linesize, w, h, AV_PIX_FMT_RGB24, desc->data, desc->linesize, w, h, fmt,
                             SWS_POINT))
            QB_FAIL_STEP(QB_ERR_MEDIA, MediaStep::ConvertPictures, "",
                         std::string(Name()) + ": the picture could not be converted back");
        // Puts the converted pixels back into the frame if Take had to make a padded copy.
        m_whole.Give();
    }

    // One scaler for each direction: a shared one would meet a different request each time and
    // rebuild its context twice a frame.
    CThreadedScaler m_toRgb;
    CThreadedScaler m_fromRgb;
    FF::CScaledCopy m_edited;
    // Separate from the one Run uses, which may be holding its own copy, still to be given back,
    // while Process runs.
    CWholePicture m_whole;
};

} // namespace

// Names are compared exactly, and an unknown one is an error. Each call makes a new processor with
// parameters of its own, to be ended with Release. The manager is passed on to the composite
// processor alone.
Moorland::IVideoProcessor* CreateNamedVideoProcessor(Moorland::IAVManager* manager, const char* name)
{
    return QB_GUARDED(static_cast<Moorland::IVideoProcessor*>(nullptr), {
        if (!name)
            QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
        const std::string n = name;
        Moorland::IVideoProcessor* p = nullptr;
        if (n == "brightness_contrast")
            p = new CColourProcessor;
        else if (n == "simple_gauss_blur")
            p = new CPictureEffect(name, CPictureEffect::Blur);
        else if (n == "simple_laplacian_sharpen")
            p = new CPictureEffect(name, CPictureEffect::Sharpen);
        else if (n == "gray")
            p = new CPictureEffect(name, CPictureEffect::Gray);
        else if (n == "flip_color")
            p = new CPictureEffect(name, CPictureEffect::FlipColor);
        else if (n == "invert")
            p = new CPictureEffect(name, CPictureEffect::Invert);
        else if (n == "aged_film")
            p = new CPictureEffect(name, CPictureEffect::AgedFilm);
        else if (n == "reverse")
            p = new CReverseProcessor;
        else if (n == "EffectNameRotate90X")
            p = new CRotateProcessor;
        else if (n == "2D_3D_TransForm")
            p = new CAnaglyphProcessor;
        else if (n == "VideoComposite")
            p = CreateVideoCompositeProcessor(manager);
        if (!p)
            QB_FAULT(QB_ERR_NOT_FOUND, "no video processor is named \"" + n + "\"");
        return p;
    });
}

} // namespace Solvane
