#include "FFDepthReduce.h"

#include "CPictureBands.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Solvane {

namespace {

using Matrix = std::array<std::array<uint8_t, 8>, 8>;

// The 8 x 8 ordered-dither (Bayer) matrix, entries 0 to 63: each 2 x 2 cell
// of the matrix of half the size splits into four, 4m, 4m + 2, 4m + 3, 4m + 1.
Matrix MakeBayer()
{
    Matrix m{};
    for (int n = 1; n < 8; n *= 2)
        for (int y = n - 1; y >= 0; --y)
            for (int x = n - 1; x >= 0; --x) {
                const uint8_t v = static_cast<uint8_t>(m[y][x] * 4);
                m[y][x] = v;
                m[y][x + n] = static_cast<uint8_t>(v + 2);
                m[y + n][x] = static_cast<uint8_t>(v + 3);
                m[y + n][x + n] = static_cast<uint8_t>(v + 1);
            }
    return m;
}

const Matrix& Bayer()
{
    static const Matrix bayer = MakeBayer();
    return bayer;
}

// The first samples of a row in whole groups of sixteen, as ReduceRow below
// gives them; returns how many it wrote. A sum past 16 bits saturates,
// which still comes out as 255: a sample is shifted down by 8 bits at most.
int ReduceRowWide(const uint16_t* in, uint8_t* out, int width, unsigned shift, const uint32_t offsets[8])
{
#if defined(__SSE2__)
    if (shift == 0 || shift > 8)
        return 0;
    uint16_t lanes[8];
    for (int k = 0; k < 8; ++k) {
        if (offsets[k] > UINT16_MAX)
            return 0;
        lanes[k] = static_cast<uint16_t>(offsets[k]);
    }
    const __m128i add = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + 8));
        // Shifted down by at least one bit the lanes are positive as signed
        // 16-bit values: the saturating pack clamps them at 255.
        const __m128i low = _mm_srl_epi16(_mm_adds_epu16(a, add), count);
        const __m128i high = _mm_srl_epi16(_mm_adds_epu16(b, add), count);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
    return x;
#else
    (void)in, (void)out, (void)width, (void)shift, (void)offsets;
    return 0;
#endif
}

// One row: each sample plus its dither offset, shifted down, 255 at most.
// The rest in whole groups of eight (the dither's period) so that the compiler keeps
// the offsets in one register and works on many samples at a time.
void ReduceRow(const uint16_t* in, uint8_t* out, int width, unsigned shift, const uint32_t offsets[8])
{
    int x = ReduceRowWide(in, out, width, shift, offsets);
    for (; x + 8 <= width; x += 8)
        for (int k = 0; k < 8; ++k) {
            const uint32_t v = (static_cast<uint32_t>(in[x + k]) + offsets[k]) >> shift;
            out[x + k] = static_cast<uint8_t>(std::min<uint32_t>(v, 255));
        }
    for (; x < width; ++x) {
        const uint32_t v = (static_cast<uint32_t>(in[x]) + offsets[x & 7]) >> shift;
        out[x] = static_cast<uint8_t>(std::min<uint32_t>(v, 255));
    }
}

// Dither offsets of row `y` for samples shifted down by `shift` bits.
void RowOffsets(int y, unsigned shift, uint32_t offsets[8])
{
    const Matrix& bayer = Bayer();
    for (int k = 0; k < 8; ++k)
        offsets[k] = shift <= 6 ? static_cast<uint32_t>(bayer[y & 7][k] >> (6 - shift))
                                : static_cast<uint32_t>(bayer[y & 7][k]) << (shift - 6);
}

struct PlaneShape
{
    int width = 0, rows = 0;
    unsigned shift = 0;
};

// The rows [top, bottom) of one plane, each row dithered by its own place
// in the picture, so that the bands' cut makes no difference.
void ReducePlane(const AVFrame* from, AVFrame* to, int plane, const PlaneShape& shape, int top, int bottom)
{
    for (int y = top; y < bottom; ++y) {
        uint32_t offsets[8];
        RowOffsets(y, shape.shift, offsets);
        const uint8_t* row = from->data[plane] + static_cast<ptrdiff_t>(y) * from->linesize[plane];
        uint16_t local[64];
        // Rows of a decoder's picture start aligned; any other start is read
        // through a copy, a piece at a time.
        if (reinterpret_cast<uintptr_t>(row) % alignof(uint16_t) == 0) {
            ReduceRow(reinterpret_cast<const uint16_t*>(row),
                      to->data[plane] + static_cast<ptrdiff_t>(y) * to->linesize[plane], shape.width, shape.shift,
                      offsets);
            continue;
        }
        for (int x = 0; x < shape.width; x += 64) {
            const int n = std::min(64, shape.width - x);
            memcpy(local, row + 2 * static_cast<ptrdiff_t>(x), 2 * static_cast<size_t>(n));
            ReduceRow(local, to->data[plane] + static_cast<ptrdiff_t>(y) * to->linesize[plane] + x, n, shape.shift,
                      offsets);
        }
    }
}

// Samples up to this deep are summed in 16-bit lanes: a column's two
// samples then still fit one signed lane.
constexpr unsigned kDeepestSummedInLanes = 14;

// The first outputs of a colour row halved across, in whole groups of
// eight, each the sum of two input columns of two rows; the scalar loop
// below writes the same values one at a time. Returns how many it wrote.
// The offsets' period is eight, so each group takes them in their order.
int HalvePairsWide(const uint8_t* top, const uint8_t* bottom, int pairs, uint8_t* out, unsigned shift,
                   const uint32_t offsets[8])
{
#if defined(__SSE2__)
    if (shift > kDeepestSummedInLanes - 8 + 2)
        return 0;
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + 4));
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
    int x = 0;
    for (; x + 8 <= pairs; x += 8) {
        const auto load = [](const uint8_t* row, int at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * static_cast<ptrdiff_t>(at)));
        };
        // Top plus bottom per column, then the columns summed in pairs.
        const __m128i low = _mm_madd_epi16(_mm_add_epi16(load(top, x), load(bottom, x)), ones);
        const __m128i high = _mm_madd_epi16(_mm_add_epi16(load(top, x + 4), load(bottom, x + 4)), ones);
        const __m128i a = _mm_srl_epi32(_mm_add_epi32(low, first), count);
        const __m128i b = _mm_srl_epi32(_mm_add_epi32(high, second), count);
        // Saturating packs: 255 at most, as the scalar clamp.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x),
                         _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_setzero_si128()));
    }
    return x;
#else
    (void)top, (void)bottom, (void)pairs, (void)out, (void)shift, (void)offsets;
    return 0;
#endif
}

// One colour row of the halved plane: each output sample is the sum of the
// `across` x `down` input samples it covers (the last column or row taken
// twice where the input has no second), dithered and shifted down by
// `shift` bits, the sum's own extra bits included.
void HalveRow(const uint8_t* top, const uint8_t* bottom, int inWidth, bool across, uint8_t* out, int width,
              unsigned shift, const uint32_t offsets[8])
{
    const auto sample = [](const uint8_t* row, int x) {
        uint16_t v;
        memcpy(&v, row + 2 * static_cast<ptrdiff_t>(x), sizeof v);
        return static_cast<uint32_t>(v);
    };
    const auto put = [&](int x, uint32_t sum) {
        out[x] = static_cast<uint8_t>(std::min<uint32_t>((sum + offsets[x & 7]) >> shift, 255));
    };
    if (!across) {
        for (int x = 0; x < width; ++x)
            put(x, sample(top, x) + sample(bottom, x));
        return;
    }
    // Whole pairs first, then a last column that has no second.
    const int pairs = std::min(width, inWidth / 2);
    for (int x = HalvePairsWide(top, bottom, pairs, out, shift, offsets); x < pairs; ++x)
        put(x, sample(top, 2 * x) + sample(top, 2 * x + 1) + sample(bottom, 2 * x) + sample(bottom, 2 * x + 1));
    for (int x = pairs; x < width; ++x)
        put(x, 2 * (sample(top, inWidth - 1) + sample(bottom, inWidth - 1)));
}

// Whether `from` and `to` are pictures of one size with the first `planes`
// planes of each there to read and write.
bool SameSizeWithPlanes(const AVFrame* from, const AVFrame* to, int planes)
{
    if (from->width != to->width || from->height != to->height || from->width <= 0 || from->height <= 0)
        return false;
    for (int p = 0; p < planes; ++p)
        if (!from->data[p] || !to->data[p] || from->linesize[p] <= 0 || to->linesize[p] <= 0)
            return false;
    return true;
}

} // namespace

bool DepthReducible(AVPixelFormat from, AVPixelFormat to)
{
    const AVPixFmtDescriptor* s = av_pix_fmt_desc_get(from);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(to);
    const uint64_t excluded = AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                              AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_FLOAT |
                              AV_PIX_FMT_FLAG_BAYER;
    // Gray layouts have one plane and are not marked planar.
    const auto planar = [](const AVPixFmtDescriptor* f) {
        return (f->flags & AV_PIX_FMT_FLAG_PLANAR) || f->nb_components == 1;
    };
    if (!s || !d || (s->flags & excluded) || (d->flags & excluded) || !planar(s) || !planar(d) ||
        s->nb_components != d->nb_components || s->log2_chroma_w != d->log2_chroma_w ||
        s->log2_chroma_h != d->log2_chroma_h || av_pix_fmt_count_planes(from) != s->nb_components ||
        av_pix_fmt_count_planes(to) != d->nb_components)
        return false;
    for (int c = 0; c < s->nb_components; ++c) {
        const AVComponentDescriptor& a = s->comp[c];
        const AVComponentDescriptor& b = d->comp[c];
        if (a.plane != b.plane || a.step != 2 || a.offset != 0 || a.shift != 0 || a.depth < 9 || a.depth > 16 ||
            b.step != 1 || b.offset != 0 || b.shift != 0 || b.depth != 8)
            return false;
    }
    return true;
}

bool ReduceDepth(const AVFrame* from, AVFrame* to)
{
    const AVPixelFormat format = static_cast<AVPixelFormat>(from->format);
    const int planes = av_pix_fmt_count_planes(format);
    if (!DepthReducible(format, static_cast<AVPixelFormat>(to->format)) || !SameSizeWithPlanes(from, to, planes))
        return false;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    PlaneShape shapes[4];
    for (int c = 0; c < desc->nb_components; ++c) {
        const int p = desc->comp[c].plane;
        const bool chroma = c == 1 || c == 2;
        shapes[p].width = chroma ? AV_CEIL_RSHIFT(from->width, desc->log2_chroma_w) : from->width;
        shapes[p].rows = chroma ? AV_CEIL_RSHIFT(from->height, desc->log2_chroma_h) : from->height;
        shapes[p].shift = static_cast<unsigned>(desc->comp[c].depth - 8);
    }
    // Bands of whole chroma rows; a small picture is one band.
    CPictureBands& bands = CPictureBands::Shared();
    const int chromaRows = 1 << desc->log2_chroma_h;
    const int count =
        static_cast<size_t>(from->width) * from->height < (1u << 18) ? 1 : static_cast<int>(bands.Width());
    const int step = ((from->height + count - 1) / count + chromaRows - 1) / chromaRows * chromaRows;
    bands.Run(static_cast<unsigned>((from->height + step - 1) / step), [&](unsigned band) {
        const int first = static_cast<int>(band) * step, last = std::min(from->height, first + step);
        for (int p = 0; p < planes; ++p) {
            const int shift = p == 1 || p == 2 ? desc->log2_chroma_h : 0;
            ReducePlane(from, to, p, shapes[p], first >> shift, std::min(shapes[p].rows, -((-last) >> shift)));
        }
    });
    return true;
}

bool ColourHalvable(AVPixelFormat from, AVPixelFormat to)
{
    const AVPixFmtDescriptor* s = av_pix_fmt_desc_get(from);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(to);
    if (!s || !d || s->nb_components != 3 || d->nb_components != 3 || d->log2_chroma_w < s->log2_chroma_w ||
        d->log2_chroma_h < s->log2_chroma_h || d->log2_chroma_w > s->log2_chroma_w + 1 ||
        d->log2_chroma_h > s->log2_chroma_h + 1)
        return false;
    // The layouts ReduceDepth takes, told apart only by their colour planes'
    // size: `from` one ReduceDepth brings to the 8-bit layout of its own
    // colour planes, `to` the 8-bit layout of its.
    const auto eightBit = [](const AVPixFmtDescriptor* f) {
        for (AVPixelFormat e : {AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV440P, AV_PIX_FMT_YUV420P,
                                AV_PIX_FMT_YUV411P, AV_PIX_FMT_YUV410P}) {
            const AVPixFmtDescriptor* x = av_pix_fmt_desc_get(e);
            if (x->log2_chroma_w == f->log2_chroma_w && x->log2_chroma_h == f->log2_chroma_h)
                return e;
        }
        return AV_PIX_FMT_NONE;
    };
    const AVPixelFormat own = eightBit(s);
    const AVPixelFormat other = eightBit(d);
    return own != AV_PIX_FMT_NONE && other != AV_PIX_FMT_NONE && DepthReducible(from, own) &&
           std::memcmp(d->comp, av_pix_fmt_desc_get(other)->comp, sizeof d->comp) == 0 &&
           d->flags == av_pix_fmt_desc_get(other)->flags;
}

bool ReduceDepthHalvingColour(const AVFrame* from, AVFrame* to)
{
    const AVPixelFormat format = static_cast<AVPixelFormat>(from->format);
    if (!ColourHalvable(format, static_cast<AVPixelFormat>(to->format)) || !SameSizeWithPlanes(from, to, 3))
        return false;
    const AVPixFmtDescriptor* s = av_pix_fmt_desc_get(format);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(to->format));
    const unsigned shift = static_cast<unsigned>(s->comp[0].depth - 8);
    const bool across = d->log2_chroma_w > s->log2_chroma_w, down = d->log2_chroma_h > s->log2_chroma_h;
    const unsigned sumShift = shift + (across ? 1 : 0) + 1;
    PlaneShape luma;
    luma.width = from->width;
    luma.rows = from->height;
    luma.shift = shift;
    const int inWidth = AV_CEIL_RSHIFT(from->width, s->log2_chroma_w);
    const int inRows = AV_CEIL_RSHIFT(from->height, s->log2_chroma_h);
    const int outWidth = AV_CEIL_RSHIFT(from->width, d->log2_chroma_w);
    const int outRows = AV_CEIL_RSHIFT(from->height, d->log2_chroma_h);
    // Bands of whole output colour rows; a small picture is one band.
    CPictureBands& bands = CPictureBands::Shared();
    const int chromaRows = 1 << d->log2_chroma_h;
    const int count =
        static_cast<size_t>(from->width) * from->height < (1u << 18) ? 1 : static_cast<int>(bands.Width());
    const int step = ((from->height + count - 1) / count + chromaRows - 1) / chromaRows * chromaRows;
    bands.Run(static_cast<unsigned>((from->height + step - 1) / step), [&](unsigned band) {
        const int first = static_cast<int>(band) * step, last = std::min(from->height, first + step);
        ReducePlane(from, to, 0, luma, first, last);
        const int top = first >> d->log2_chroma_h, bottom = std::min(outRows, -((-last) >> d->log2_chroma_h));
        for (int p = 1; p < 3; ++p) {
            for (int y = top; y < bottom; ++y) {
                uint32_t offsets[8];
                RowOffsets(y, sumShift, offsets);
                // Without halving down each row is taken twice: the sum
                // then always has one more bit.
                const int a = down ? 2 * y : y, b = down ? std::min(a + 1, inRows - 1) : a;
                HalveRow(from->data[p] + static_cast<ptrdiff_t>(a) * from->linesize[p],
                         from->data[p] + static_cast<ptrdiff_t>(b) * from->linesize[p], inWidth, across,
                         to->data[p] + static_cast<ptrdiff_t>(y) * to->linesize[p], outWidth, sumShift, offsets);
            }
        }
    });
    return true;
}

} // namespace Solvane
