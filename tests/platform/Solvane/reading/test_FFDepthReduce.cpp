// Deep-colour pictures brought to 8 bits in their own layout: every sample
// within one level of what the scaler made of it before, each flat level
// kept on average (the dither neither darkens nor brightens), nothing
// written past a row's last pixel, and layouts it does not take refused
// untouched.

#include "FFDepthReduce.h"
#include "../../../OwnedFrame.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using Solvane::DepthReducible;
using Solvane::ReduceDepth;

namespace {

using Frame = MediaTest::OwnedFrame;

Frame Picture(AVPixelFormat format, int w, int h, uint8_t fill)
{
    Frame f = MediaTest::NewFrame(format, w, h);
    for (int p = 0; p < 4 && f->buf[p]; ++p)
        memset(f->buf[p]->data, fill, f->buf[p]->size);
    return f;
}

int Rows(AVPixelFormat format, int plane, int h)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    return plane == 1 || plane == 2 ? AV_CEIL_RSHIFT(h, d->log2_chroma_h) : h;
}

int SampleAt(const AVFrame* f, int plane, int x, int y)
{
    uint16_t v;
    memcpy(&v, f->data[plane] + y * f->linesize[plane] + 2 * x, 2);
    return v;
}

int Depth(AVPixelFormat format)
{
    return av_pix_fmt_desc_get(format)->comp[0].depth;
}

// Samples of the whole range in a pattern that differs from row to row,
// or one level everywhere (`level` >= 0).
Frame Deep(AVPixelFormat format, int w, int h, int level)
{
    Frame f = Picture(format, w, h, 0);
    const int top = (1 << Depth(format)) - 1;
    for (int p = 0; p < 4 && f->data[p]; ++p) {
        const int width = av_image_get_linesize(format, w, p) / 2;
        for (int y = 0; y < Rows(format, p, h); ++y) {
            auto* row = reinterpret_cast<uint16_t*>(f->data[p] + y * f->linesize[p]);
            for (int x = 0; x < width; ++x)
                row[x] = static_cast<uint16_t>(level >= 0 ? level : (x * 37 + y * 101 + p * 211) % (top + 1));
        }
    }
    return f;
}

// What the scaler writes for the same picture, one thread, as before.
Frame Scaled(const AVFrame* src, AVPixelFormat to)
{
    SwsContext* sws = sws_getContext(src->width, src->height, static_cast<AVPixelFormat>(src->format), src->width,
                                     src->height, to, SWS_BILINEAR, nullptr, nullptr, nullptr);
    EXPECT_NE(sws, nullptr);
    Frame out = Picture(to, src->width, src->height, 0);
    sws_scale(sws, src->data, src->linesize, 0, src->height, out->data, out->linesize);
    sws_freeContext(sws);
    return out;
}

struct Case
{
    const char* name;
    AVPixelFormat from, to;
    int w, h;
};

const Case kCases[] = {
    {"phone clip 10-bit 4:2:0, several bands", AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV420P, 1920, 1088},
    {"10-bit 4:2:0, odd size", AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV420P, 97, 35},
    {"10-bit 4:2:2", AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV422P, 130, 66},
    {"12-bit 4:4:4", AV_PIX_FMT_YUV444P12LE, AV_PIX_FMT_YUV444P, 64, 48},
    {"16-bit 4:2:0", AV_PIX_FMT_YUV420P16LE, AV_PIX_FMT_YUV420P, 72, 40},
    {"9-bit 4:2:0", AV_PIX_FMT_YUV420P9LE, AV_PIX_FMT_YUV420P, 40, 24},
    {"10-bit gray", AV_PIX_FMT_GRAY10LE, AV_PIX_FMT_GRAY8, 50, 20},
};

} // namespace

TEST(FFDepthReduce, EverySampleWithinOneLevelOfTheScalersAndNothingPastTheRows)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(DepthReducible(c.from, c.to));
        Frame deep = Deep(c.from, c.w, c.h, -1);
        Frame before = Scaled(deep.get(), c.to);
        Frame after = Picture(c.to, c.w, c.h, 0xAA);
        ASSERT_TRUE(ReduceDepth(deep.get(), after.get()));
        for (int p = 0; p < 4 && after->data[p]; ++p) {
            const int width = av_image_get_linesize(c.to, c.w, p);
            int far = 0;
            for (int y = 0; y < Rows(c.to, p, c.h); ++y) {
                const uint8_t* a = after->data[p] + y * after->linesize[p];
                const uint8_t* b = before->data[p] + y * before->linesize[p];
                for (int x = 0; x < width; ++x)
                    far += std::abs(a[x] - b[x]) > 1;
                for (int x = width; x < after->linesize[p]; ++x)
                    ASSERT_EQ(a[x], 0xAA) << "plane " << p << " row " << y << " written past its end at " << x;
            }
            EXPECT_EQ(far, 0) << "plane " << p;
        }
    }
}

// Each 8-bit sample is its own deep sample plus the ordered dither's offset
// at its place, shifted down and 255 at most, whatever the row's width
// (whole groups of sixteen, of eight, and single samples at its end) and
// whatever the sample, also one with bits set above the layout's depth, up
// to 65535: a 16-bit sample near the top must not wrap round to black.
namespace {

const uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

int Dithered(int sample, int x, int y, int shift)
{
    const int offset = shift <= 6 ? kBayer[y & 7][x & 7] >> (6 - shift) : kBayer[y & 7][x & 7] << (shift - 6);
    return std::min(255, (sample + offset) >> shift);
}

// Samples over the whole 16-bit range, the top ones in every column.
Frame Wild(AVPixelFormat format, int w, int h)
{
    Frame f = Picture(format, w, h, 0);
    for (int p = 0; p < 4 && f->data[p]; ++p)
        for (int y = 0; y < Rows(format, p, h); ++y) {
            auto* row = reinterpret_cast<uint16_t*>(f->data[p] + y * f->linesize[p]);
            for (int x = 0; x < av_image_get_linesize(format, w, p) / 2; ++x)
                row[x] =
                    static_cast<uint16_t>(y % 5 == 4 ? 65535 - (x % 300) : (x * 4099 + y * 257 + p * 911) & 0xFFFF);
        }
    return f;
}

} // namespace

TEST(FFDepthReduce, EachSampleIsItsDitheredDeepSample)
{
    const Case cases[] = {
        {"10-bit 4:2:0, 1080p in bands", AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV420P, 1920, 1088},
        {"10-bit 4:2:0, rows of 16 + 8 + 7", AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV420P, 62, 18},
        {"9-bit 4:2:0, rows of 32 + 1", AV_PIX_FMT_YUV420P9LE, AV_PIX_FMT_YUV420P, 33, 10},
        {"12-bit 4:4:4", AV_PIX_FMT_YUV444P12LE, AV_PIX_FMT_YUV444P, 50, 16},
        {"16-bit 4:2:0", AV_PIX_FMT_YUV420P16LE, AV_PIX_FMT_YUV420P, 72, 40},
        {"10-bit gray, narrower than a group", AV_PIX_FMT_GRAY10LE, AV_PIX_FMT_GRAY8, 7, 9},
        // The brightness of a 10-bit 4:4:4 clip made 4:2:0 for the encoder.
        {"10-bit 4:4:4 to 4:2:0, 1080p", AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_YUV420P, 1920, 1080},
        {"16-bit 4:4:4 to 4:2:0", AV_PIX_FMT_YUV444P16LE, AV_PIX_FMT_YUV420P, 40, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool halving = av_pix_fmt_desc_get(c.from)->log2_chroma_w != av_pix_fmt_desc_get(c.to)->log2_chroma_w;
        const int shift = Depth(c.from) - 8;
        Frame deep = Wild(c.from, c.w, c.h);
        Frame out = Picture(c.to, c.w, c.h, 0xAA);
        ASSERT_TRUE(halving ? Solvane::ReduceDepthHalvingColour(deep.get(), out.get())
                            : ReduceDepth(deep.get(), out.get()));
        for (int p = 0; p < (halving ? 1 : 4) && out->data[p]; ++p) {
            int wrong = 0, firstX = -1, firstY = -1;
            for (int y = 0; y < Rows(c.to, p, c.h); ++y)
                for (int x = 0; x < av_image_get_linesize(c.to, c.w, p); ++x)
                    if (out->data[p][y * out->linesize[p] + x] !=
                            Dithered(SampleAt(deep.get(), p, x, y), x, y, shift) &&
                        wrong++ == 0) {
                        firstX = x;
                        firstY = y;
                    }
            EXPECT_EQ(wrong, 0) << "plane " << p << ", the first at " << firstX << "," << firstY;
        }
    }
}

TEST(FFDepthReduce, AFlatLevelKeepsItsMean)
{
    for (const Case& c : kCases) {
        const int shift = Depth(c.from) - 8;
        // Whole dither periods: 8 x 8 blocks of every plane.
        const int w = 64, h = 32;
        for (int level : {4, 514, 517, (255 << shift) + 1}) {
            SCOPED_TRACE(std::string(c.name) + ", level " + std::to_string(level));
            Frame deep = Deep(c.from, w, h, level);
            Frame out = Picture(c.to, w, h, 0);
            ASSERT_TRUE(ReduceDepth(deep.get(), out.get()));
            double sum = 0;
            const int rows = Rows(c.to, 0, h);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < w; ++x)
                    sum += out->data[0][y * out->linesize[0] + x];
            const double expected = std::min(255.0, static_cast<double>(level) / (1 << shift));
            // The 8 x 8 dither has 64 steps: exact for up to 6 bits dropped.
            EXPECT_NEAR(sum / (rows * w), expected, shift <= 6 ? 1e-9 : 1.0 / 64);
        }
    }
}

TEST(FFDepthReduce, LayoutsItDoesNotTakeAreRefusedUntouched)
{
    const struct
    {
        const char* name;
        AVPixelFormat from, to;
        int toWidth;
    } refused[] = {
        {"colour subsampling changes", AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV444P, 32},
        {"big endian samples", AV_PIX_FMT_YUV420P10BE, AV_PIX_FMT_YUV420P, 32},
        {"two planes (P010)", AV_PIX_FMT_P010LE, AV_PIX_FMT_YUV420P, 32},
        {"already 8 bits", AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P, 32},
        {"planar RGB", AV_PIX_FMT_GBRP10LE, AV_PIX_FMT_GBRP, 32},
        {"alpha plane lost", AV_PIX_FMT_YUVA420P10LE, AV_PIX_FMT_YUV420P, 32},
        {"another size", AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV420P, 30},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        Frame deep = Picture(c.from, 32, 16, 0x11);
        Frame out = Picture(c.to, c.toWidth, 16, 0xAA);
        EXPECT_FALSE(ReduceDepth(deep.get(), out.get()));
        for (int p = 0; p < 4 && out->buf[p]; ++p)
            for (size_t i = 0; i < out->buf[p]->size; ++i)
                ASSERT_EQ(out->buf[p]->data[i], 0xAA) << "byte " << i;
    }
}

// Deep-colour pictures made 8-bit with their colour planes halved (a 10-bit
// 4:4:4 clip made 4:2:0 for the encoder): each sample within one level of
// the mean of those it covers (a lone last column or row counted twice), a
// smooth picture what the scaler made of it within two levels, and nothing
// written past a row's last pixel.
namespace {

// Samples that change smoothly across and down: a quarter of the range
// over the picture, so that where a scaler places the colour samples it
// takes (half a sample apart at most) moves them by less than a level.
Frame Smooth(AVPixelFormat format, int w, int h)
{
    Frame f = Picture(format, w, h, 0);
    const int top = (1 << Depth(format)) - 1;
    for (int p = 0; p < 3; ++p) {
        const int width = av_image_get_linesize(format, w, p) / 2;
        const int rows = Rows(format, p, h);
        for (int y = 0; y < rows; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(f->data[p] + y * f->linesize[p]);
            for (int x = 0; x < width; ++x)
                row[x] = static_cast<uint16_t>(top / 4 * (x + y + p) / (width + rows + 2) + top / 3);
        }
    }
    return f;
}

const Case kHalvedCases[] = {
    {"10-bit 4:4:4 to 4:2:0, several bands", AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_YUV420P, 1920, 1088},
    {"10-bit 4:4:4 to 4:2:0, odd size", AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_YUV420P, 97, 35},
    {"10-bit 4:2:2 to 4:2:0, odd height", AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV420P, 130, 67},
    {"12-bit 4:4:4 to 4:2:2", AV_PIX_FMT_YUV444P12LE, AV_PIX_FMT_YUV422P, 65, 48},
    {"16-bit 4:4:4 to 4:2:0", AV_PIX_FMT_YUV444P16LE, AV_PIX_FMT_YUV420P, 72, 40},
    {"10-bit 4:2:0 kept 4:2:0", AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV420P, 40, 24},
};

} // namespace

TEST(FFDepthReduce, HalvedColourIsTheMeanOfWhatItCovers)
{
    for (const Case& c : kHalvedCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Solvane::ColourHalvable(c.from, c.to));
        const AVPixFmtDescriptor* s = av_pix_fmt_desc_get(c.from);
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(c.to);
        const int shift = Depth(c.from) - 8;
        for (bool smooth : {false, true}) {
            SCOPED_TRACE(smooth ? "smooth" : "pattern");
            Frame deep = smooth ? Smooth(c.from, c.w, c.h) : Deep(c.from, c.w, c.h, -1);
            Frame after = Picture(c.to, c.w, c.h, 0xAA);
            ASSERT_TRUE(Solvane::ReduceDepthHalvingColour(deep.get(), after.get()));
            const int fx = d->log2_chroma_w - s->log2_chroma_w, fy = d->log2_chroma_h - s->log2_chroma_h;
            const int inW = AV_CEIL_RSHIFT(c.w, s->log2_chroma_w), inH = AV_CEIL_RSHIFT(c.h, s->log2_chroma_h);
            for (int p = 0; p < 3; ++p) {
                const int width = av_image_get_linesize(c.to, c.w, p);
                int far = 0;
                for (int y = 0; y < Rows(c.to, p, c.h); ++y) {
                    const uint8_t* a = after->data[p] + y * after->linesize[p];
                    for (int x = 0; x < width; ++x) {
                        double mean = SampleAt(deep.get(), p, x, y);
                        if (p > 0) {
                            const int x1 = std::min((x << fx) + fx, inW - 1), y1 = std::min((y << fy) + fy, inH - 1);
                            mean = (SampleAt(deep.get(), p, x << fx, y << fy) + SampleAt(deep.get(), p, x1, y << fy) +
                                    SampleAt(deep.get(), p, x << fx, y1) + SampleAt(deep.get(), p, x1, y1)) /
                                   4.0;
                        }
                        far += std::fabs(a[x] - std::min(255.0, mean / (1 << shift))) > 1.0;
                    }
                    for (int x = width; x < after->linesize[p]; ++x)
                        ASSERT_EQ(a[x], 0xAA) << "plane " << p << " row " << y << " written past its end at " << x;
                }
                EXPECT_EQ(far, 0) << "plane " << p;
            }
            if (!smooth)
                continue;
            // The scaler, which did this work before, sees the same picture.
            Frame before = Scaled(deep.get(), c.to);
            for (int p = 0; p < 3; ++p) {
                int far = 0;
                for (int y = 0; y < Rows(c.to, p, c.h); ++y)
                    for (int x = 0; x < av_image_get_linesize(c.to, c.w, p); ++x)
                        far += std::abs(after->data[p][y * after->linesize[p] + x] -
                                        before->data[p][y * before->linesize[p] + x]) > 2;
                EXPECT_EQ(far, 0) << "plane " << p;
            }
        }
    }
}

TEST(FFDepthReduce, HalvingRefusesWhatItDoesNotTakeUntouched)
{
    const struct
    {
        const char* name;
        AVPixelFormat from, to;
        int toWidth;
    } refused[] = {
        {"colour made finer", AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV444P, 32},
        {"colour quartered across", AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_YUV411P, 32},
        {"already 8 bits", AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV420P, 32},
        {"big endian samples", AV_PIX_FMT_YUV444P10BE, AV_PIX_FMT_YUV420P, 32},
        {"planar RGB", AV_PIX_FMT_GBRP10LE, AV_PIX_FMT_YUV420P, 32},
        {"alpha plane", AV_PIX_FMT_YUVA444P10LE, AV_PIX_FMT_YUVA420P, 32},
        {"to a deep layout", AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_YUV420P10LE, 32},
        {"another size", AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_YUV420P, 30},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        Frame deep = Picture(c.from, 32, 16, 0x11);
        Frame out = Picture(c.to, c.toWidth, 16, 0xAA);
        EXPECT_FALSE(Solvane::ReduceDepthHalvingColour(deep.get(), out.get()));
        for (int p = 0; p < 4 && out->buf[p]; ++p)
            for (size_t i = 0; i < out->buf[p]->size; ++i)
                ASSERT_EQ(out->buf[p]->data[i], 0xAA) << "byte " << i;
    }
}
