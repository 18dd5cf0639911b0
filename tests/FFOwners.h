#pragma once

// Who frees what the tests' own readers take from FFmpeg's libraries: each
// for a std::unique_ptr.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace MediaTest {

struct CloseInput
{
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct FreeDecoder
{
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FreePacket
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FreeFrame
{
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct FreeScaler
{
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

} // namespace MediaTest
