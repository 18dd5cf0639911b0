// Where decoded frames without a time of their own are placed.
#include "CFramePlacer.h"

#include <gtest/gtest.h>

using Solvane::CFramePlacer;

namespace {

AVFrame* Untimed(FF::FramePtr& frame)
{
    frame->pts = AV_NOPTS_VALUE;
    frame->best_effort_timestamp = AV_NOPTS_VALUE;
    return frame.get();
}

} // namespace

TEST(CFramePlacer, UntimedPicturesFollowInExactFrameTime)
{
    struct Case
    {
        AVRational rate;
        AVRational tb;
    };
    // Frame periods that are no whole number of milliseconds must not drift.
    const Case cases[] = {
        {{24000, 1001}, {1, 90000}},
        {{30000, 1001}, {1, 1000}},
        {{25, 1}, {1, 25}},
        {{60000, 1001}, {1, 10000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate.num) + "/" + std::to_string(c.rate.den));
        CFramePlacer placer;
        placer.Init(c.tb, c.rate, false, 0);
        FF::FramePtr frame = FF::MakeFrame();
        frame->pts = frame->best_effort_timestamp = 0;
        EXPECT_EQ(placer.Place(frame.get()), 0);
        int64_t last = 0;
        for (int k = 1; k <= 1000; ++k)
            last = placer.Place(Untimed(frame));
        const int64_t exact = av_rescale_q(1000, av_inv_q(c.rate), c.tb);
        EXPECT_EQ(last, exact);
        // A timed picture anchors the count again.
        frame->pts = frame->best_effort_timestamp = 5 * exact;
        EXPECT_EQ(placer.Place(frame.get()), 5 * exact);
        EXPECT_EQ(placer.Place(Untimed(frame)), 5 * exact + av_rescale_q(1, av_inv_q(c.rate), c.tb));
    }
}

TEST(CFramePlacer, UntimedSoundFollowsItsSamples)
{
    CFramePlacer placer;
    placer.Init(AVRational{1, 1000}, AVRational{0, 1}, true, 0);
    FF::FramePtr frame = FF::MakeFrame();
    frame->sample_rate = 44100;
    frame->nb_samples = 1152;
    int64_t last = 0;
    // The first block has no time either: it starts at the movie start.
    for (int k = 0; k < 100; ++k)
        last = placer.Place(Untimed(frame));
    EXPECT_EQ(last, av_rescale_q(99 * 1152, AVRational{1, 44100}, AVRational{1, 1000}));
    EXPECT_EQ(placer.Next(), av_rescale_q(100 * 1152, AVRational{1, 44100}, AVRational{1, 1000}));
    placer.Forget();
    EXPECT_FALSE(placer.HasPrevious());
}

// Sound whose times count its bytes (an AVI's MP3 stored by its bytes):
// frames of varying size come early or late by those times, never paused.
// Each follows the one before it by its samples; after a seek the first
// takes its own time again.
TEST(CFramePlacer, SoundTimedByItsBytesFollowsItsSamples)
{
    // 4,960 bytes a second: a 731-byte first frame "lasts" 0.147 s, a
    // 130-byte one 0.026 s, each holding 1,152 samples at 44.1 kHz.
    const AVRational bytes{1, 4960};
    const int sizes[] = {731, 182, 130, 130, 365, 104, 261};
    for (const bool followOn : {false, true}) {
        SCOPED_TRACE(followOn ? "following on" : "by its times");
        CFramePlacer placer;
        placer.Init(bytes, AVRational{0, 1}, true, 0);
        if (followOn)
            placer.FollowOn();
        FF::FramePtr frame = FF::MakeFrame();
        frame->sample_rate = 44100;
        frame->nb_samples = 1152;
        int64_t at = 0;
        for (size_t k = 0; k < sizeof(sizes) / sizeof(sizes[0]); ++k) {
            frame->pts = frame->best_effort_timestamp = at;
            const int64_t due = av_rescale_q(static_cast<int64_t>(k) * 1152, AVRational{1, 44100}, bytes);
            EXPECT_EQ(placer.Place(frame.get()), followOn ? due : at) << k;
            at += sizes[k];
        }
        placer.Forget();
        frame->pts = frame->best_effort_timestamp = 9000;
        EXPECT_EQ(placer.Place(frame.get()), 9000);
        frame->pts = frame->best_effort_timestamp = 9900;
        EXPECT_EQ(placer.Place(frame.get()), followOn ? 9000 + av_rescale_q(1152, AVRational{1, 44100}, bytes) : 9900);
    }
}
