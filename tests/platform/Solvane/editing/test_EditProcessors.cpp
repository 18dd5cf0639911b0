// The named frame processors and audio effects of the media manager, on
// small generated pictures and sound blocks.

#include "../SolvaneTestMedia.h"

#include "IAVManager.h"
#include "IRawAudioFrame.h"
#include "IRawVideoFrame.h"
#include "IVideoProcessor.h"
#include "Moorlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Moorland;

namespace {

// Runs video processors and audio effects, picked by name, over small generated buffers and
// compares the bytes that come out. A filler describes a vector the test owns as a frame, so work
// done in place is read straight back from that vector, while a turn that changes the size comes
// back as a new frame read through its own pitch. Make creates a processor and sets its
// parameters, and the deleters hand objects back when a scope ends. The manager holder is declared
// before whatever is made from it, so it is destroyed last. Order matters inside a test too,
// because several effects are run on what the one before left in the buffer.
struct ProcessorDeleter
{
    void operator()(IVideoProcessor* p) const
    {
        // A unique_ptr does not call its deleter for a null pointer, so this check only matters if
        // the deleter is called directly. A refused name therefore gives an empty pointer that
        // needs no clean-up.
        if (p)
            p->Release();
    }
};
using ProcessorPtr = std::unique_ptr<IVideoProcessor, ProcessorDeleter>;
struct EffectDeleter
{
    void operator()(IAudioEffect* e) const
    {
        if (e)
            e->Release();
    }
};
using EffectPtr = std::unique_ptr<IAudioEffect, EffectDeleter>;
// For frames the test owns, which are those returned by ProcessFrame. They are given back with
// Free, not Release. Frames from a filler's GetFrame are passed on as plain pointers and must not
// be wrapped in this.
struct FrameDeleter
{
    void operator()(IRawVideoFrame* f) const
    {
        if (f)
            f->Free();
    }
};
using FramePtr = std::unique_ptr<IRawVideoFrame, FrameDeleter>;
struct FillerDeleter
{
    void operator()(IRawVideoFrameFiller* f) const
    {
        if (f)
            f->Release();
    }
};

// A packed 4-byte picture (bytes B, G, R, A) whose every pixel differs.
struct Bgra
{
    unsigned w, h;
    // The frame points into this vector, so it must not be resized while a frame made from it is
    // in use. In-place results are read from here.
    std::vector<uint8_t> px;
    std::unique_ptr<IRawVideoFrameFiller, FillerDeleter> filler{CreateRawVideoFrameFiller()};

    // Blue depends on the column alone and green on the row alone, so a misplaced pixel shows
    // which way it went. The values stay within a byte for the sizes used here: at 6 x 4 blue ends
    // at 110 and green at 150. Blue would wrap from column 13 and green from row 6.
    Bgra(unsigned width, unsigned height) : w(width), h(height), px(width * height * 4)
    {
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                uint8_t* p = At(x, y);
                p[0] = static_cast<uint8_t>(10 + 20 * x);
                p[1] = static_cast<uint8_t>(30 + 40 * y);
                p[2] = static_cast<uint8_t>(200 - 10 * x - 5 * y);
                p[3] = 255;
            }
    }
    // Rows are packed without padding, so in a picture 6 wide the pixel (1, 1) starts at byte (1 *
    // 6 + 1) * 4 = 28.
    uint8_t* At(unsigned x, unsigned y) { return &px[(y * w + x) * 4]; }
    // Describes px afresh on each call, so one picture can go through several processors in turn.
    // The format is set before the plane, and the pitch w * 4 matches the packing At relies on.
    IRawVideoFrame* Frame()
    {
        filler->SetFormat(PIXEL_FORMAT_RGBA32, w, h, 1);
        filler->SetPlane(0, px.data(), w * 4);
        return filler->GetFrame();
    }
};

// The pixel (x, y) of any packed 4-byte frame.
const uint8_t* Pixel(IRawVideoFrame* f, unsigned x, unsigned y)
{
    unsigned bytes = 0, pitch = 0, rows = 0;
    // The pitch is taken from the frame and not worked out as width * 4, because a frame made by a
    // processor may pad its rows. Only plane 0 is read, which is why this suits packed formats
    // alone.
    const uint8_t* data = f->GetBuffer(0, &bytes, &pitch, &rows);
    return data + y * pitch + x * 4;
}

// Returns an empty pointer for a name the manager refuses, so callers can check refusals with it
// as well. A rejected parameter is reported with EXPECT because ASSERT macros need a function
// returning void. The processor is still returned then, with that parameter not accepted.
ProcessorPtr Make(SolvaneTest::ManagerHolder& m, const char* name,
                  std::initializer_list<std::pair<const char*, const char*>> params = {})
{
    ProcessorPtr p(m->CreateVideoProcessor(name));
    if (p) {
        for (const auto& kv : params)
            EXPECT_TRUE(p->SetParameter(kv.first, kv.second)) << name << " " << kv.first;
    }
    return p;
}

} // namespace

TEST(EditProcessors, EveryNameIsMadeAndUnknownOnesAreRefused)
{
    SolvaneTest::ManagerHolder m;
    // Make is called without parameters here, so this proves that the names are known and not that
    // the defaults do anything useful.
    for (const char* name : {"brightness_contrast", "simple_gauss_blur", "simple_laplacian_sharpen", "gray",
                             "flip_color", "invert", "aged_film", "reverse", "EffectNameRotate90X", "2D_3D_TransForm"})
        EXPECT_TRUE(Make(m, name)) << name;
    for (const char* name : {"audio_volume", "audio_fader", "audio_replace"})
        EXPECT_TRUE(EffectPtr(m->CreateAudioEffect(name))) << name;
    // The code is read directly after the refusal, since LastCode tells about the latest failure
    // and a later call could replace it.
    EXPECT_FALSE(Make(m, "sepia_dream"));
    EXPECT_EQ(SolvaneTest::LastCode(), 10021005);
    EXPECT_FALSE(EffectPtr(m->CreateAudioEffect("echo")));
    // Parameters are set directly here because Make would report a refused one as a test failure.
    // The first call uses a name the processor does not know, the second a known name with a value
    // that is not accepted.
    ProcessorPtr reverse = Make(m, "reverse");
    EXPECT_FALSE(reverse->SetParameter("angle", "1"));
    EXPECT_FALSE(reverse->SetParameter("mirror", "yes"));
}

TEST(EditProcessors, ReverseWithBothFlipsIsAHalfTurn)
{
    SolvaneTest::ManagerHolder m;
    Bgra picture(5, 3);
    // A second picture of the same size holds the same bytes, so it serves as the untouched copy.
    // It is const and At is not, so its pixels are indexed by hand below.
    const Bgra original(5, 3);
    ProcessorPtr p = Make(m, "reverse", {{"mirror", "1"}, {"vertical", "1"}});
    ProcessParams params{};
    ASSERT_TRUE(p->ProcessFrameInPlace(&params, 0, picture.Frame())) << SolvaneTest::LastMessage();
    // Both flips together send (x, y) to (4 - x, 2 - y). The new top-left pixel must be the old
    // (4, 2), at byte (2 * 5 + 4) * 4 = 56, while the middle pixel (2, 1) stays where it is
    // because both sides are odd.
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 5; ++x)
            EXPECT_EQ(0, memcmp(picture.At(x, y), &original.px[((2 - y) * 5 + (4 - x)) * 4], 4)) << x << "," << y;
}

TEST(EditProcessors, QuarterTurnsSwapTheSizeAndMoveTheCorners)
{
    SolvaneTest::ManagerHolder m;
    Bgra picture(4, 2);
    struct Case
    {
        // In the 4 x 2 source the top-right pixel is (3, 0). Direction 1 sends it to (0, 0) and
        // the top-left one to (0, 3) of the 2 x 4 result; direction 2 sends them to (1, 3) and (1,
        // 0). Two corners are enough to tell a turn from a turn with a mirror. The last field has
        // an underscore because try is a keyword.
        const char* direction;
        // where the source's top-left and top-right pixels land: 1 turns
        // anticlockwise, 2 clockwise
        unsigned tlx, tly, trx, try_;
    } cases[] = {{"1", 0, 3, 0, 0}, {"2", 1, 0, 1, 3}};
    for (const Case& c : cases) {
        ProcessorPtr p = Make(m, "EffectNameRotate90X", {{"Rotate90XDerection", c.direction}});
        ProcessParams params{};
        // ProcessFrame makes a new frame and leaves the source as it was, so both directions can
        // be compared with the same picture.
        FramePtr turned(p->ProcessFrame(&params, 0, picture.Frame()));
        ASSERT_TRUE(turned) << SolvaneTest::LastMessage();
        unsigned w = 0, h = 0;
        turned->GetDimension(&w, &h);
        EXPECT_EQ(w, 2u);
        EXPECT_EQ(h, 4u);
        EXPECT_EQ(0, memcmp(Pixel(turned.get(), c.tlx, c.tly), picture.At(0, 0), 4)) << c.direction;
        EXPECT_EQ(0, memcmp(Pixel(turned.get(), c.trx, c.try_), picture.At(3, 0), 4)) << c.direction;
    }
    // A frame that cannot change its size is not turned in place, and says so.
    ProcessorPtr p = Make(m, "EffectNameRotate90X", {{"Rotate90XDerection", "1"}});
    ProcessParams params{};
    const std::vector<uint8_t> before = picture.px;
    // The picture is 4 x 2, so its turned form needs a 2 x 4 frame that this buffer's description
    // cannot become. The call must return false with its own code and not a half-done picture.
    EXPECT_FALSE(p->ProcessFrameInPlace(&params, 0, picture.Frame()));
    EXPECT_EQ(SolvaneTest::LastCode(), 10021017);
}

TEST(EditProcessors, QuarterTurnsMoveEveryPixelOfEveryLayout)
{
    SolvaneTest::ManagerHolder m;
    // Odd planes and pictures large enough to be turned in bands side by side.
    struct Case
    {
        unsigned format, width, height;
        // Differs from the source format for 4:2:2 only. Its chroma is halved across; after a
        // quarter turn it is halved downwards instead, which is the 4:4:0 layout.
        unsigned turnedFormat;
        int size;              // bytes a pixel of each plane
        // Single-plane cases give one divisor and leave the others 0. That is harmless only
        // because the loops below stop at `planes`, so a wrong plane count would divide by zero.
        unsigned cw[3], ch[3]; // plane sizes as divisors, rounded up
        int planes;
    } cases[] = {
        {PIXEL_FORMAT_YUV420P, 722, 578, PIXEL_FORMAT_YUV420P, 1, {1, 2, 2}, {1, 2, 2}, 3},
        {PIXEL_FORMAT_YUV420P, 1920, 1080, PIXEL_FORMAT_YUV420P, 1, {1, 2, 2}, {1, 2, 2}, 3},
        {PIXEL_FORMAT_YUV420P, 6, 4, PIXEL_FORMAT_YUV420P, 1, {1, 2, 2}, {1, 2, 2}, 3},
        {PIXEL_FORMAT_YUV422P, 640, 361, PIXEL_FORMAT_YUV440P, 1, {1, 2, 2}, {1, 1, 1}, 3},
        {PIXEL_FORMAT_RGB24, 513, 300, PIXEL_FORMAT_RGB24, 3, {1}, {1}, 1},
        {PIXEL_FORMAT_RGBA32, 300, 257, PIXEL_FORMAT_RGBA32, 4, {1}, {1}, 1},
        {PIXEL_FORMAT_GRAY8, 1001, 999, PIXEL_FORMAT_GRAY8, 1, {1}, {1}, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> planes[3];
        unsigned pw[3], ph[3];
        std::unique_ptr<IRawVideoFrameFiller, FillerDeleter> filler(CreateRawVideoFrameFiller());
        ASSERT_TRUE(filler->SetFormat(c.format, c.width, c.height, 1));
        for (int i = 0; i < c.planes; ++i) {
            // Adding the divisor less one rounds up, so an odd side keeps its last chroma column
            // or row. At 722 x 578 the chroma planes are 361 x 289, both odd, which exercises the
            // leftovers of any block-wise turning.
            pw[i] = (c.width + c.cw[i] - 1) / c.cw[i];
            ph[i] = (c.height + c.ch[i] - 1) / c.ch[i];
            planes[i].resize(static_cast<size_t>(pw[i]) * ph[i] * c.size);
            // The byte's index is scrambled so that neighbours differ, and the plane number is
            // mixed in so that swapping the two chroma planes would be noticed.
            for (size_t k = 0; k < planes[i].size(); ++k)
                planes[i][k] = static_cast<uint8_t>((k * 2654435761u) >> 13) ^ static_cast<uint8_t>(i * 77);
            filler->SetPlane(static_cast<unsigned>(i), planes[i].data(), pw[i] * c.size);
        }
        for (int direction : {1, 2}) {
            const std::string name = std::to_string(c.format) + " " + std::to_string(c.width) + "x" +
                                     std::to_string(c.height) + " direction " + std::to_string(direction);
            ProcessorPtr p = Make(m, "EffectNameRotate90X", {{"Rotate90XDerection", direction == 1 ? "1" : "2"}});
            ProcessParams params{};
            FramePtr turned(p->ProcessFrame(&params, 0, filler->GetFrame()));
            ASSERT_TRUE(turned) << name << ": " << SolvaneTest::LastMessage();
            EXPECT_EQ(turned->GetPixelFormat(), c.turnedFormat) << name;
            unsigned w = 0, h = 0;
            turned->GetDimension(&w, &h);
            // These are ASSERTs because the loops below index the turned planes by the expected
            // sizes, and a smaller frame would be read past its end.
            ASSERT_EQ(w, c.height) << name;
            ASSERT_EQ(h, c.width) << name;
            for (int i = 0; i < c.planes; ++i) {
                unsigned bytes = 0, pitch = 0, rows = 0;
                const uint8_t* out = turned->GetBuffer(static_cast<unsigned>(i), &bytes, &pitch, &rows);
                // `bytes` is the used part of a row and must match exactly, while the pitch may be
                // larger. Width and height of the source plane have changed places here.
                ASSERT_EQ(bytes, ph[i] * c.size) << name << " plane " << i;
                ASSERT_EQ(rows, pw[i]) << name << " plane " << i;
                for (unsigned y = 0; y < ph[i]; ++y)
                    for (unsigned x = 0; x < pw[i]; ++x) {
                        // Clockwise the top-left corner goes to the top right.
                        const unsigned nx = direction == 2 ? ph[i] - 1 - y : y;
                        // For the 6 x 4 luma plane, the source pixel (5, 0) goes to (3, 5)
                        // clockwise and to (0, 0) anticlockwise. Each plane is turned within its
                        // own size, so chroma uses its own pw and ph.
                        const unsigned ny = direction == 2 ? x : pw[i] - 1 - x;
                        // Stops at the first wrong pixel, since a bad turn of the 1920 x 1080
                        // picture could otherwise report some two million. The offsets are widened
                        // to size_t before they are multiplied.
                        ASSERT_EQ(0, memcmp(out + static_cast<size_t>(ny) * pitch + nx * c.size,
                                            &planes[i][(static_cast<size_t>(y) * pw[i] + x) * c.size], c.size))
                            << name << " plane " << i << " pixel " << x << "," << y;
                    }
            }
        }
    }
}

TEST(EditProcessors, ColourEffectsOnPackedPictures)
{
    SolvaneTest::ManagerHolder m;
    ProcessParams params{};
    {
        Bgra picture(6, 4);
        // The processor is a temporary that lives until the end of the full statement, so it is
        // still there while the frame is processed and is released straight afterwards.
        ASSERT_TRUE(Make(m, "gray")->ProcessFrameInPlace(&params, 0, picture.Frame()));
        for (unsigned y = 0; y < 4; ++y)
            for (unsigned x = 0; x < 6; ++x) {
                const uint8_t* p = picture.At(x, y);
                EXPECT_EQ(p[0], p[1]);
                EXPECT_EQ(p[1], p[2]);
                EXPECT_EQ(p[3], 255);
            }
    }
    {
        Bgra picture(6, 4);
        const std::vector<uint8_t> original = picture.px;
        ProcessorPtr invert = Make(m, "invert");
        ASSERT_TRUE(invert->ProcessFrameInPlace(&params, 0, picture.Frame()));
        // Blue at (1, 1) is 10 + 20 = 30, so 225 is expected.
        EXPECT_EQ(picture.At(1, 1)[0], 255 - original[(1 * 6 + 1) * 4]);
        EXPECT_EQ(picture.At(1, 1)[3], 255); // alpha untouched
        ASSERT_TRUE(invert->ProcessFrameInPlace(&params, 0, picture.Frame()));
        // Inverting twice gives 255 - (255 - v) = v, so comparing the whole buffer covers the
        // pixels and channels that were not looked at singly.
        EXPECT_EQ(picture.px, original);
    }
    {
        Bgra picture(6, 4);
        const std::vector<uint8_t> original = picture.px;
        ASSERT_TRUE(Make(m, "flip_color")->ProcessFrameInPlace(&params, 0, picture.Frame()));
        // Pixel (2, 3) starts with blue 50 and red 200 - 20 - 15 = 165, which must have changed
        // places.
        EXPECT_EQ(picture.At(2, 3)[0], original[(3 * 6 + 2) * 4 + 2]);
        EXPECT_EQ(picture.At(2, 3)[2], original[(3 * 6 + 2) * 4 + 0]);
    }
    {
        // Brightness lifts, contrast -100 flattens to grey, saturation -100 is grey.
        struct Case
        {
            const char* b;
            const char* c;
            const char* s;
        } cases[] = {{"50.000", "0.000", "0.000"}, {"0.000", "-100.000", "0.000"}, {"0", "0", "-100"}};
        for (const Case& c : cases) {
            Bgra picture(6, 4);
            const std::vector<uint8_t> original = picture.px;
            ASSERT_TRUE(Make(m, "brightness_contrast", {{"brightness", c.b}, {"contrast", c.c}, {"saturation", c.s}})
                            ->ProcessFrameInPlace(&params, 0, picture.Frame()));
            // This pixel starts as blue 70, green 110 and red 160, a sum of 340, so the brightness
            // case must end above 490. The branches below pick the case by the text of its values,
            // so changing a string in the table means changing it there too.
            const uint8_t* p = picture.At(3, 2);
            const uint8_t* o = &original[(2 * 6 + 3) * 4];
            if (std::string(c.b) == "50.000")
                EXPECT_GT(p[0] + p[1] + p[2], o[0] + o[1] + o[2] + 150);
            else if (std::string(c.c) == "-100.000")
                EXPECT_TRUE(p[0] == 128 && p[1] == 128 && p[2] == 128);
            else
                EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]);
        }
    }
}

TEST(EditProcessors, BlurSpreadsADotAndSharpenDeepensAnEdge)
{
    SolvaneTest::ManagerHolder m;
    ProcessParams params{};
    std::vector<uint8_t> grey(9 * 9, 0);
    // One white dot in the middle of a black 9 x 9 picture. Whatever light is found elsewhere
    // afterwards must have come from it.
    grey[4 * 9 + 4] = 255;
    std::unique_ptr<IRawVideoFrameFiller, FillerDeleter> filler(CreateRawVideoFrameFiller());
    filler->SetFormat(PIXEL_FORMAT_GRAY8, 9, 9, 1);
    filler->SetPlane(0, grey.data(), 9);
    ASSERT_TRUE(Make(m, "simple_gauss_blur")->ProcessFrameInPlace(&params, 0, filler->GetFrame()));
    EXPECT_LT(grey[4 * 9 + 4], 255);
    EXPECT_GT(grey[4 * 9 + 5], 0);
    // Two rows below the dot, so the blur has to reach further than the direct neighbours. The
    // corner, four away in both directions, must stay black.
    EXPECT_GT(grey[6 * 9 + 4], 0);
    EXPECT_EQ(grey[0], 0);
    EXPECT_EQ(grey[4 * 9 + 5], grey[5 * 9 + 4]); // the same both ways

    std::vector<uint8_t> edge(8 * 4);
    for (unsigned i = 0; i < edge.size(); ++i)
        edge[i] = (i % 8) < 4 ? 100 : 150;
    filler->SetFormat(PIXEL_FORMAT_GRAY8, 8, 4, 1);
    filler->SetPlane(0, edge.data(), 8);
    ASSERT_TRUE(Make(m, "simple_laplacian_sharpen")->ProcessFrameInPlace(&params, 0, filler->GetFrame()));
    EXPECT_EQ(edge[1 * 8 + 1], 100); // flat parts stay
    // Column 3 is the last dark one and column 4 the first bright one. Row 1 is used so that the
    // picture's own border does not affect the result.
    EXPECT_LT(edge[1 * 8 + 3], 100); // the edge overshoots on both sides
    EXPECT_GT(edge[1 * 8 + 4], 150);
}

TEST(EditProcessors, PlanarPicturesKeepTheirLayout)
{
    SolvaneTest::ManagerHolder m;
    ProcessParams params{};
    // 4:2:0, 4 x 4: Y 0..15, U 100.., V 200..
    std::vector<uint8_t> y(16), u(4), v(4);
    for (int i = 0; i < 16; ++i)
        y[i] = static_cast<uint8_t>(i * 10);
    for (int i = 0; i < 4; ++i) {
        u[i] = static_cast<uint8_t>(100 + i);
        v[i] = static_cast<uint8_t>(200 + i);
    }
    std::unique_ptr<IRawVideoFrameFiller, FillerDeleter> filler(CreateRawVideoFrameFiller());
    filler->SetFormat(PIXEL_FORMAT_YUV420P, 4, 4, 1);
    filler->SetPlane(0, y.data(), 4);
    filler->SetPlane(1, u.data(), 2);
    filler->SetPlane(2, v.data(), 2);
    // The steps below work on the same three planes one after another, so these copies are the
    // only record of the starting values.
    const std::vector<uint8_t> y0 = y, u0 = u;
    ASSERT_TRUE(
        Make(m, "reverse", {{"mirror", "1"}, {"vertical", "0"}})->ProcessFrameInPlace(&params, 0, filler->GetFrame()));
    // Luma is mirrored over 4 columns and chroma over its own 2, so y[0] becomes 30 and u[0]
    // becomes 101.
    EXPECT_EQ(y[0], y0[3]);
    EXPECT_EQ(u[0], u0[1]);
    ASSERT_TRUE(Make(m, "gray")->ProcessFrameInPlace(&params, 0, filler->GetFrame()));
    // 128 is the neutral chroma value, so grey in a planar picture means flat chroma planes. The
    // luma keeps its mirrored order, which the turn at the end depends on.
    EXPECT_EQ(u, std::vector<uint8_t>(4, 128));
    EXPECT_EQ(v, std::vector<uint8_t>(4, 128));
    // Levels on a planar picture: contrast 100 doubles the distance from mid-grey,
    // brightness 50 adds 64 levels, saturation 100 doubles the chroma's distance.
    std::vector<uint8_t> levels(16, 100), chroma(4, 100), chroma2(4, 160);
    filler->SetFormat(PIXEL_FORMAT_YUV420P, 4, 4, 1);
    filler->SetPlane(0, levels.data(), 4);
    filler->SetPlane(1, chroma.data(), 2);
    filler->SetPlane(2, chroma2.data(), 2);
    ASSERT_TRUE(Make(m, "brightness_contrast", {{"brightness", "0"}, {"contrast", "100"}, {"saturation", "100"}})
                    ->ProcessFrameInPlace(&params, 0, filler->GetFrame()));
    // 100 lies 28 below 128, and doubling that gives 128 - 56 = 72. The chroma plane of 160 lies
    // 32 above and goes to 192.
    EXPECT_EQ(levels[5], 72);
    EXPECT_EQ(chroma[1], 72);
    EXPECT_EQ(chroma2[1], 192);
    ASSERT_TRUE(Make(m, "brightness_contrast", {{"brightness", "50"}, {"contrast", "0"}, {"saturation", "0"}})
                    ->ProcessFrameInPlace(&params, 0, filler->GetFrame()));
    // This run starts from the 72 left by the one before, not from 100. With saturation 0 the
    // chroma stays as it was.
    EXPECT_EQ(levels[5], 72 + 64);
    EXPECT_EQ(chroma[1], 72);
    filler->SetFormat(PIXEL_FORMAT_YUV420P, 4, 4, 1);
    filler->SetPlane(0, y.data(), 4);
    filler->SetPlane(1, u.data(), 2);
    filler->SetPlane(2, v.data(), 2);
    ProcessorPtr turn = Make(m, "EffectNameRotate90X", {{"Rotate90XDerection", "2"}});
    // A square picture turns in place without changing size.
    ASSERT_TRUE(turn->ProcessFrameInPlace(&params, 0, filler->GetFrame())) << SolvaneTest::LastMessage();
    EXPECT_EQ(y[0 * 4 + 3], y0[3]); // mirrored top-left (old top-right) went to the top-right
}

TEST(EditProcessors, AnaglyphTakesItsChannelsFromTheShiftedViews)
{
    SolvaneTest::ManagerHolder m;
    ProcessParams params{};
    // 100 x 2, 24-bit RGB: red = x, green = 2x, blue = 255 - x.
    const unsigned w = 100;
    std::vector<uint8_t> rgb(w * 2 * 3), original;
    for (unsigned yy = 0; yy < 2; ++yy)
        for (unsigned x = 0; x < w; ++x) {
            // With x below 100 none of the three values wraps, so each channel tells exactly which
            // column it was taken from.
            uint8_t* p = &rgb[(yy * w + x) * 3];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(2 * x);
            p[2] = static_cast<uint8_t>(255 - x);
        }
    original = rgb;
    std::unique_ptr<IRawVideoFrameFiller, FillerDeleter> filler(CreateRawVideoFrameFiller());
    struct Case
    {
        const char* type;
        int greenFromRight; // 1: green comes from the right view, 0: green is 0
    } cases[] = {{"1", 0}, {"2", 1}};
    for (const Case& c : cases) {
        // The effect overwrites the picture, so each case starts from a fresh copy. The filler is
        // then set up again for it.
        rgb = original;
        filler->SetFormat(PIXEL_FORMAT_RGB24, w, 2, 1);
        filler->SetPlane(0, rgb.data(), w * 3);
        // depth 100 on 100 pixels: 10 pixels in all, 5 each way.
        ASSERT_TRUE(Make(m, "2D_3D_TransForm", {{"2d_3d_depth", "100"}, {"2d_3d_type", c.type}})
                        ->ProcessFrameInPlace(&params, 0, filler->GetFrame()))
            << SolvaneTest::LastMessage();
        // A column in the middle, so that a shift of 5 either way stays inside the row. Red must
        // then be 50 + 5 = 55, and green of the right view 2 * 45 = 90 or its blue 255 - 45 = 210.
        const unsigned x = 50;
        const uint8_t* p = &rgb[(1 * w + x) * 3];
        EXPECT_EQ(p[0], original[(w + x + 5) * 3 + 0]) << c.type; // red of the left view
        if (c.greenFromRight) {
            EXPECT_EQ(p[1], original[(w + x - 5) * 3 + 1]);
            EXPECT_EQ(p[2], 0);
        } else {
            EXPECT_EQ(p[1], 0);
            EXPECT_EQ(p[2], original[(w + x - 5) * 3 + 2]); // blue of the right view
        }
    }
}

namespace {

struct AudioFillerDeleter
{
    void operator()(IRawAudioFrameFiller* f) const
    {
        if (f)
            f->Release();
    }
};

struct Sound
{
    std::vector<int16_t> samples;
    std::unique_ptr<IRawAudioFrameFiller, AudioFillerDeleter> filler{CreateRawAudioFrameFiller()};
    IRawAudioFrame* Frame(int64_t timeStamp)
    {
        // At 1000 Hz mono the index of a sample is its time in milliseconds within the block,
        // which keeps the expected positions below easy to work out.
        filler->SetFormat(QUENTA_SAMPLE_S16, 1000, 1);
        // The size is given in bytes, two for each 16-bit sample. The frame points at the vector,
        // so the effects change `samples` itself.
        filler->SetBuffer(samples.data(), static_cast<unsigned>(samples.size() * 2));
        filler->SetTimeStamp(timeStamp);
        return filler->GetFrame();
    }
};

} // namespace

TEST(EditProcessors, VolumeAndFaderScaleTheSamples)
{
    SolvaneTest::ManagerHolder m;
    Sound sound;
    sound.samples.assign(100, 10000);
    EffectPtr volume(m->CreateAudioEffect("audio_volume"));
    ASSERT_TRUE(volume->SetParameter("audio_volume", "50"));
    ASSERT_TRUE(volume->ProcessFrameInPlace(sound.Frame(0)));
    EXPECT_EQ(sound.samples[7], 5000);
    ASSERT_TRUE(volume->SetParameter("audio_volume", "400"));
    ASSERT_TRUE(volume->ProcessFrameInPlace(sound.Frame(0)));
    // The second volume is applied to the 5000 left by the first, and 5000 * 4 = 20000 still fits
    // in 16 bits.
    EXPECT_EQ(sound.samples[7], 20000);

    // 1000 Hz mono: one sample a millisecond. Fade in from 20 ms over 50 ms.
    sound.samples.assign(100, 10000);
    EffectPtr fader(m->CreateAudioEffect("audio_fader"));
    for (auto kv : {std::make_pair("fader_start_time", "20"), std::make_pair("fader_duration", "50"),
                    std::make_pair("fader_start_scale", "0"), std::make_pair("fader_end_scale", "1.00")})
        ASSERT_TRUE(fader->SetParameter(kv.first, kv.second));
    ASSERT_TRUE(fader->ProcessFrameInPlace(sound.Frame(0)));
    EXPECT_EQ(sound.samples[10], 0);
    // 45 ms is 25 ms into the 50 ms fade, so the scale is about 0.5. Before 20 ms the start scale
    // holds, and after 70 ms the end scale.
    EXPECT_NEAR(sound.samples[45], 5000, 10);
    EXPECT_EQ(sound.samples[90], 10000);
}

TEST(EditProcessors, ReplacementSoundLoopsWhenAsked)
{
    SOLVANE_REQUIRE_MEDIA();
    SolvaneTest::ManagerHolder m;
    // The fixture tone is 1 s; two seconds of frames need it twice.
    for (const char* loop : {"0", "1"}) {
        EffectPtr replace(m->CreateAudioEffect("audio_replace"));
        ASSERT_TRUE(replace->SetParameter("audio_replace_path", SolvaneTest::Media::Get().Tone().c_str()));
        ASSERT_TRUE(replace->SetParameter("audio_replace_loop", loop));
        replace->SetTimePosition(0);
        Sound sound;
        int64_t loud = 0;
        // Twenty blocks of 100 samples are 2 s. Time stamps count 100 ns units, so 1000000 is the
        // 100 ms that one block lasts.
        for (int block = 0; block < 20; ++block) {
            // The block is silent before the effect runs, so anything heard afterwards comes from
            // the replacement file.
            sound.samples.assign(100, 0);
            ASSERT_TRUE(replace->ProcessFrameInPlace(sound.Frame(block * 1000000LL))) << SolvaneTest::LastMessage();
            // Block 12 starts at 1.2 s, which leaves 200 ms after the end of the tone before
            // silence is demanded.
            if (block >= 12)
                for (int16_t s : sound.samples)
                    loud += std::abs(s);
        }
        if (std::string(loop) == "1")
            EXPECT_GT(loud, 0) << "looped sound goes on";
        else
            EXPECT_EQ(loud, 0) << "silence after the end";
    }
}

TEST(EditProcessors, OtherLayoutsAreWorkedOnThroughAConversion)
{
    SolvaneTest::ManagerHolder m;
    ProcessParams params{};
    // Packed 4:2:2 (Y0 U Y1 V), 8 x 2, strongly coloured.
    std::vector<uint8_t> yuyv(8 * 2 * 2);
    // Each group of four bytes holds two pixels, which share the U at offset 1 and the V at offset
    // 3.
    for (size_t i = 0; i < yuyv.size(); i += 4) {
        yuyv[i] = 120;
        yuyv[i + 1] = 60;
        yuyv[i + 2] = 140;
        yuyv[i + 3] = 200;
    }
    std::unique_ptr<IRawVideoFrameFiller, FillerDeleter> filler(CreateRawVideoFrameFiller());
    filler->SetFormat(PIXEL_FORMAT_YUYV422, 8, 2, 1);
    filler->SetPlane(0, yuyv.data(), 16);
    ASSERT_TRUE(Make(m, "gray")->ProcessFrameInPlace(&params, 0, filler->GetFrame())) << SolvaneTest::LastMessage();
    for (size_t i = 0; i < yuyv.size(); i += 4) {
        // The result is found in the caller's own 4:2:2 buffer, so it has been converted back. A
        // tolerance is needed because converting there and back rounds.
        EXPECT_NEAR(yuyv[i + 1], 128, 3);
        EXPECT_NEAR(yuyv[i + 3], 128, 3);
    }
    EXPECT_NEAR(yuyv[0], 120, 12); // the brightness stays about as it was
}
