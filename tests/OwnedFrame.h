#pragma once

// An FFmpeg picture a test owns: made with its buffer for the format and
// size asked, freed with its owner.

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <memory>

namespace MediaTest {

struct FrameFree
{
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using OwnedFrame = std::unique_ptr<AVFrame, FrameFree>;

inline OwnedFrame NewFrame(AVPixelFormat format, int w, int h)
{
    OwnedFrame f(av_frame_alloc());
    f->format = format;
    f->width = w;
    f->height = h;
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    return f;
}

} // namespace MediaTest
