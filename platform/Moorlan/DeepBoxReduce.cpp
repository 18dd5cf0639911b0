#include "DeepBoxReduce.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Moorland {

namespace {

// Planar YUV, little endian, every sample 9 to 16 bits in two bytes, and
// colour halved across and down at most once.
const AVPixFmtDescriptor* BoxableLayout(const AVFrame* deep)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(deep->format));
    const uint64_t excluded = AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                              AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_FLOAT |
                              AV_PIX_FMT_FLAG_BAYER | AV_PIX_FMT_FLAG_ALPHA;
    if (!d || (d->flags & excluded) || !(d->flags & AV_PIX_FMT_FLAG_PLANAR) || d->nb_components != 3 ||
        d->log2_chroma_w > 1 || d->log2_chroma_h > 1 || deep->width <= 0 || deep->height <= 0)
        return nullptr;
    for (int c = 0; c < 3; ++c) {
        const AVComponentDescriptor& comp = d->comp[c];
        if (comp.plane != c || comp.step != 2 || comp.offset != 0 || comp.shift != 0 || comp.depth < 9 ||
            comp.depth > 16 || !deep->data[c] || deep->linesize[c] <= 0)
            return nullptr;
    }
    return d;
}

struct PlaneBoxes
{
    int width = 0, rows = 0;  // of the deep plane
    int across = 1, down = 1; // a box's samples
    int outWidth = 0, outRows = 0;
    unsigned shift = 0; // bits above 8
};

uint8_t Level(uint32_t sum, float scale)
{
    return static_cast<uint8_t>(std::min(static_cast<float>(sum) * scale + 0.5f, 255.0f));
}

// The whole boxes of one row of column sums, `Across` wide; the side a
// constant, so that the sums of a box are added without a loop.
template <int Across> void WholeBoxes(const uint32_t* columns, uint8_t* out, int count, float scale)
{
    for (int ox = 0; ox < count; ++ox) {
        uint32_t sum = 0;
        for (int k = 0; k < Across; ++k)
            sum += columns[ox * Across + k];
        out[ox] = Level(sum, scale);
    }
}

void WholeBoxes(const uint32_t* columns, uint8_t* out, int count, int across, float scale)
{
    switch (across) {
    case 2: WholeBoxes<2>(columns, out, count, scale); return;
    case 3: WholeBoxes<3>(columns, out, count, scale); return;
    case 4: WholeBoxes<4>(columns, out, count, scale); return;
    case 6: WholeBoxes<6>(columns, out, count, scale); return;
    case 8: WholeBoxes<8>(columns, out, count, scale); return;
    default: break;
    }
    for (int ox = 0; ox < count; ++ox) {
        uint32_t sum = 0;
        for (int k = 0; k < across; ++k)
            sum += columns[ox * across + k];
        out[ox] = Level(sum, scale);
    }
}

// Rows read side by side, at most: the picture comes from memory, not the
// cache, and several rows read at once keep more of it on its way.
constexpr int kRowsAtOnce = 8;

// Adds `Rows` rows of samples to the column sums.
template <int Rows> void AddRows(const uint16_t* const* rows, uint32_t* sums, int n)
{
    for (int x = 0; x < n; ++x) {
        uint32_t sum = 0;
        for (int k = 0; k < Rows; ++k)
            sum += rows[k][x];
        sums[x] += sum;
    }
}

void AddRows(const uint16_t* const* rows, int count, uint32_t* sums, int n)
{
    switch (count) {
    case 1: AddRows<1>(rows, sums, n); return;
    case 2: AddRows<2>(rows, sums, n); return;
    case 3: AddRows<3>(rows, sums, n); return;
    case 4: AddRows<4>(rows, sums, n); return;
    case 5: AddRows<5>(rows, sums, n); return;
    case 6: AddRows<6>(rows, sums, n); return;
    case 7: AddRows<7>(rows, sums, n); return;
    default: AddRows<kRowsAtOnce>(rows, sums, n); return;
    }
}

// One plane, a row of boxes at a time: the box rows' samples are summed
// down each column first (wide, simple steps the compiler vectorises, up to
// eight rows in one pass), then across each box, and the sum is scaled to 8
// bits with rounding.
void ReducePlane(const uint8_t* from, int fromPitch, uint8_t* to, int toPitch, const PlaneBoxes& p)
{
    std::vector<uint32_t> columns(static_cast<size_t>(p.width));
    std::vector<uint16_t> copies(static_cast<size_t>(p.width) * kRowsAtOnce);
    const int whole = p.width / p.across;
    for (int oy = 0; oy < p.outRows; ++oy) {
        const int top = oy * p.down, bottom = std::min(p.rows, top + p.down);
        uint32_t* sums = columns.data();
        std::fill(columns.begin(), columns.end(), 0u);
        for (int y = top; y < bottom; y += kRowsAtOnce) {
            const int count = std::min(kRowsAtOnce, bottom - y);
            const uint16_t* rows[kRowsAtOnce];
            for (int k = 0; k < count; ++k) {
                const uint8_t* row = from + static_cast<ptrdiff_t>(y + k) * fromPitch;
                // Rows of a decoder's picture start aligned; any other start
                // is read through a copy.
                rows[k] = reinterpret_cast<const uint16_t*>(row);
                if (reinterpret_cast<uintptr_t>(row) % alignof(uint16_t)) {
                    uint16_t* copy = copies.data() + static_cast<size_t>(k) * p.width;
                    memcpy(copy, row, 2 * static_cast<size_t>(p.width));
                    rows[k] = copy;
                }
            }
            AddRows(rows, count, sums, p.width);
        }
        uint8_t* out = to + static_cast<ptrdiff_t>(oy) * toPitch;
        const float scale = 1.0f / static_cast<float>((bottom - top) << p.shift);
        WholeBoxes(sums, out, whole, p.across, scale / static_cast<float>(p.across));
        // The last box, narrower.
        if (whole < p.outWidth) {
            uint32_t sum = 0;
            for (int x = whole * p.across; x < p.width; ++x)
                sum += sums[x];
            out[whole] = Level(sum, scale / static_cast<float>(p.width - whole * p.across));
        }
    }
}

// Boxes of two or three a side save the scaler little, and their plain
// means stand furthest from its filters at sharp edges.
const int kLeastSide = 4;

} // namespace

int BoxSide(const AVFrame* deep, int dstW, int dstH)
{
    const AVPixFmtDescriptor* d = BoxableLayout(deep);
    if (!d || dstW <= 0 || dstH <= 0)
        return 1;
    int side = std::min(deep->width / dstW, deep->height / dstH);
    if (d->log2_chroma_w || d->log2_chroma_h)
        side &= ~1;
    return side >= kLeastSide ? side : 1;
}

bool BoxReduce(const AVFrame* deep, int side, AVFrame* out)
{
    const AVPixFmtDescriptor* d = BoxableLayout(deep);
    const int width = (deep->width + side - 1) / std::max(side, 1),
              rows = (deep->height + side - 1) / std::max(side, 1);
    if (!d || side < 2 || ((d->log2_chroma_w || d->log2_chroma_h) && side % 2) || width < 1 || rows < 1) {
        av_frame_unref(out);
        return false;
    }
    if (out->format != AV_PIX_FMT_YUV444P || out->width != width || out->height != rows || !out->buf[0] ||
        !av_frame_is_writable(out)) {
        av_frame_unref(out);
        out->format = AV_PIX_FMT_YUV444P;
        out->width = width;
        out->height = rows;
        if (av_frame_get_buffer(out, 0) < 0) {
            av_frame_unref(out);
            return false;
        }
    }
    for (int c = 0; c < 3; ++c) {
        PlaneBoxes p;
        const int cw = c ? d->log2_chroma_w : 0, ch = c ? d->log2_chroma_h : 0;
        p.width = AV_CEIL_RSHIFT(deep->width, cw);
        p.rows = AV_CEIL_RSHIFT(deep->height, ch);
        p.across = side >> cw;
        p.down = side >> ch;
        p.outWidth = width;
        p.outRows = rows;
        p.shift = static_cast<unsigned>(d->comp[c].depth - 8);
        ReducePlane(deep->data[c], deep->linesize[c], out->data[c], out->linesize[c], p);
    }
    if (av_frame_copy_props(out, deep) < 0) {
        av_frame_unref(out);
        return false;
    }
    return true;
}

} // namespace Moorland
