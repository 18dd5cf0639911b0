// Deep-colour pictures averaged down in whole boxes before the scaler: the
// box side each shape gets, every sample the rounded mean of its box (the
// last column's and row's boxes holding what is left), and the shapes and
// sides it refuses.

#include "DeepBoxReduce.h"
#include "../../OwnedFrame.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

using Moorland::BoxReduce;
using Moorland::BoxSide;

namespace {

using Frame = MediaTest::OwnedFrame;

// Samples over the whole range that differ from row to row and plane to
// plane; the last row's and column's boxes are the partial ones.
Frame Deep(AVPixelFormat format, int w, int h)
{
    Frame f = MediaTest::NewFrame(format, w, h);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    // The largest sample value at the format's depth: 1023 for 10 bits, 65535 for 16.
    const int top = (1 << d->comp[0].depth) - 1;
    for (int p = 0; p < 3; ++p) {
        // Colour plane sizes round up: a 101 x 47 picture in 4:2:0 has colour planes of 51 x 24.
        // Rounding down would leave their last column and row unset, and those feed the partial
        // boxes.
        const int pw = p ? AV_CEIL_RSHIFT(w, d->log2_chroma_w) : w, ph = p ? AV_CEIL_RSHIFT(h, d->log2_chroma_h) : h;
        for (int y = 0; y < ph; ++y) {
            // linesize counts bytes, so the row is found on the byte pointer before the cast to
            // 16-bit samples.
            auto* row = reinterpret_cast<uint16_t*>(f->data[p] + y * f->linesize[p]);
            // The remainder keeps values in range and makes them jump: in row 0 of a 10-bit luma
            // plane, x = 27 gives 999 and x = 28 gives 1036 - 1024 = 12.
            for (int x = 0; x < pw; ++x)
                row[x] = static_cast<uint16_t>((x * 37 + y * 101 + p * 211) % (top + 1));
        }
    }
    return f;
}

} // namespace

TEST(DeepBoxReduce, TheSideLeavesAtLeastTheShownSizeAndIsWholeForTheColourPlanes)
{
    // The expected side is the smaller of w / dstW and h / dstH, rounded down, and made even where
    // colour is halved; ratios below 4 give 1, meaning no reduction. So 3840 / 768 = 5 becomes 4
    // in 4:2:0 but stays 5 in 4:4:4, while 2160 / 600 = 3.6 gives 1.
    const struct
    {
        const char* what;
        AVPixelFormat format;
        int w, h, dstW, dstH, side;
    } cases[] = {
        {"4K shown turned in a 960 x 640 player", AV_PIX_FMT_YUV420P10LE, 3840, 2160, 560, 315, 6},
        {"4K shown at a quarter", AV_PIX_FMT_YUV420P10LE, 3840, 2160, 960, 540, 4},
        {"the smaller ratio decides", AV_PIX_FMT_YUV420P10LE, 3840, 2160, 300, 540, 4},
        {"an odd side is made even where colour is halved", AV_PIX_FMT_YUV420P10LE, 3840, 2160, 768, 432, 4},
        {"and stays odd where it is not", AV_PIX_FMT_YUV444P12LE, 3840, 2160, 768, 432, 5},
        {"4:2:2", AV_PIX_FMT_YUV422P10LE, 1920, 1080, 320, 180, 6},
        {"more than a quarter of the size goes to the scaler whole", AV_PIX_FMT_YUV420P10LE, 3840, 2160, 1000, 600, 1},
        {"so does a picture the size of its place", AV_PIX_FMT_YUV420P10LE, 640, 360, 640, 360, 1},
        {"8-bit pictures are not deep", AV_PIX_FMT_YUV420P, 3840, 2160, 560, 315, 1},
        {"big-endian samples", AV_PIX_FMT_YUV420P10BE, 3840, 2160, 560, 315, 1},
        {"4:1:1 colour", AV_PIX_FMT_YUV410P, 3840, 2160, 560, 315, 1},
        {"deep gray", AV_PIX_FMT_GRAY10LE, 3840, 2160, 560, 315, 1},
        {"deep RGB planes", AV_PIX_FMT_GBRP10LE, 3840, 2160, 560, 315, 1},
        {"with alpha", AV_PIX_FMT_YUVA420P10LE, 3840, 2160, 560, 315, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the shape and layout are read: no pixels are needed.
        Frame f(av_frame_alloc());
        f->format = c.format;
        f->width = c.w;
        f->height = c.h;
        // Gives the planes a non-null address. The frame has no buf entries, so freeing it leaves
        // this stack array alone.
        uint8_t sample[2] = {0, 0};
        for (int p = 0; p < 4; ++p) {
            f->data[p] = sample;
            f->linesize[p] = 2 * c.w;
        }
        EXPECT_EQ(BoxSide(f.get(), c.dstW, c.dstH), c.side);
        // A zero width has no ratio to divide by, so the answer is 1 even for the shapes that
        // otherwise get 6.
        EXPECT_EQ(BoxSide(f.get(), 0, c.dstH), 1) << "a destination of no size";
    }
}

TEST(DeepBoxReduce, EverySampleIsTheRoundedMeanOfItsBox)
{
    const struct
    {
        const char* what;
        AVPixelFormat format;
        int w, h, side;
    } cases[] = {
        {"10-bit 4:2:0, whole boxes", AV_PIX_FMT_YUV420P10LE, 96, 48, 6},
        {"10-bit 4:2:0, partial last boxes, odd size", AV_PIX_FMT_YUV420P10LE, 101, 47, 4},
        {"10-bit 4:2:2", AV_PIX_FMT_YUV422P10LE, 70, 38, 4},
        {"12-bit 4:4:4, an odd side", AV_PIX_FMT_YUV444P12LE, 53, 29, 5},
        {"16-bit 4:2:0", AV_PIX_FMT_YUV420P16LE, 40, 24, 8},
        {"10-bit 4:2:0, boxes of more rows than are summed at once", AV_PIX_FMT_YUV420P10LE, 150, 70, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Frame deep = Deep(c.format, c.w, c.h);
        deep->color_range = AVCOL_RANGE_MPEG;
        deep->colorspace = AVCOL_SPC_BT709;
        Frame out(av_frame_alloc());
        ASSERT_TRUE(BoxReduce(deep.get(), c.side, out.get()));
        // Rounded up, so a partial box still yields a sample: 101 x 47 with side 4 gives 26 x 12.
        const int ow = (c.w + c.side - 1) / c.side, oh = (c.h + c.side - 1) / c.side;
        // The result is 8-bit 4:4:4 whatever the source's colour layout, because the colour boxes
        // shrink with the colour planes and each plane ends up with the same number of boxes.
        ASSERT_EQ(out->format, AV_PIX_FMT_YUV444P);
        ASSERT_EQ(out->width, ow);
        ASSERT_EQ(out->height, oh);
        EXPECT_EQ(out->colorspace, AVCOL_SPC_BT709) << "the picture's colour properties go with it";
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(c.format);
        // Brings deep values to the 8-bit scale: divide by 4 for 10 bits, 16 for 12 bits, 256 for
        // 16 bits.
        const double scale = 1 << (d->comp[0].depth - 8);
        for (int p = 0; p < 3; ++p) {
            const int cw = p ? d->log2_chroma_w : 0, ch = p ? d->log2_chroma_h : 0;
            const int pw = AV_CEIL_RSHIFT(c.w, cw), ph = AV_CEIL_RSHIFT(c.h, ch);
            // Box size in this plane's own samples. In 4:2:0 a side of 4 covers 2 x 2 colour
            // samples, so a 51 x 24 plane also gives 26 x 12 boxes; in 4:2:2 it covers 2 x 4.
            const int across = c.side >> cw, down = c.side >> ch;
            int wrong = 0;
            for (int oy = 0; oy < oh; ++oy)
                for (int ox = 0; ox < ow; ++ox) {
                    double sum = 0;
                    int n = 0;
                    // The limits cut the last boxes at the plane's edge, and n counts what is
                    // really summed. For 101 x 47 luma with side 4, the corner box is column 100
                    // and rows 44 to 46, so n is 3, not 16.
                    for (int y = oy * down; y < std::min(ph, (oy + 1) * down); ++y)
                        for (int x = ox * across; x < std::min(pw, (ox + 1) * across); ++x, ++n)
                            sum += reinterpret_cast<const uint16_t*>(deep->data[p] + y * deep->linesize[p])[x];
                    const double want = sum / n / scale;
                    const int got = out->data[p][oy * out->linesize[p] + ox];
                    // Half a step is the rounding itself, and the small excess absorbs
                    // floating-point error. A mean of 514 at 10 bits wants 128.5, so 128 and 129
                    // both pass.
                    wrong += std::fabs(got - want) > 0.5001;
                }
            EXPECT_EQ(wrong, 0) << "plane " << p;
        }
        // A second picture of the same shape is written into the first's
        // pixels, which nothing else holds.
        const uint8_t* pixels = out->data[0];
        ASSERT_TRUE(BoxReduce(deep.get(), c.side, out.get()));
        EXPECT_EQ(out->data[0], pixels);
    }
}

TEST(DeepBoxReduce, RefusesSidesThatSplitAColourSampleOrDoNothing)
{
    Frame deep = Deep(AV_PIX_FMT_YUV420P10LE, 64, 32);
    Frame out(av_frame_alloc());
    // Fills the output first, so that the refusal below has pixels to drop.
    ASSERT_TRUE(BoxReduce(deep.get(), 4, out.get()));
    // 5 would cut a halved colour sample in two, 1 would reduce nothing, and 0 and -2 are not box
    // sizes.
    for (int side : {5, 1, 0, -2}) {
        SCOPED_TRACE(side);
        EXPECT_FALSE(BoxReduce(deep.get(), side, out.get()));
        EXPECT_EQ(out->buf[0], nullptr) << "the refused picture is left with no pixels";
    }
    Frame plain(av_frame_alloc());
    plain->format = AV_PIX_FMT_YUV420P;
    plain->width = 64;
    plain->height = 32;
    // Real buffers are attached so that the refusal comes from the 8-bit format and not from
    // absent pixels; side 4 at this size was accepted for the deep picture.
    ASSERT_EQ(av_frame_get_buffer(plain.get(), 0), 0);
    EXPECT_FALSE(BoxReduce(plain.get(), 4, out.get())) << "an 8-bit picture";
}
