// The library's own sound frame: the copy of part of another frame, in every
// layout, with its time, its reused buffers and the frames it refuses.
#include "CBaseException.h"
#include "CMoorlanAudioFrame.h"
#include "MoorlanTypes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Moorland;

namespace {

// A frame of `samples` sample frames whose every byte tells where it sits:
// buffer b, sample s, byte k of that sample holds (b * 7 + s * 3 + k) & 0xFF.
void FillNumbered(CMoorlanAudioFrame& frame, int format, int rate, int channels, unsigned samples)
{
    frame.SetFormat(format, rate, channels);
    frame.Allocate(samples);
    for (unsigned b = 0; b < frame.GetBufferCount(); ++b) {
        unsigned size = 0;
        unsigned char* data = frame.GetBuffer(b, &size);
        const unsigned step = size / samples;
        for (unsigned s = 0; s < samples; ++s)
            for (unsigned k = 0; k < step; ++k)
                data[s * step + k] = static_cast<unsigned char>(b * 7 + s * 3 + k);
    }
}

// Checks that `part` holds samples [first, first + count) of a numbered frame.
void ExpectNumbered(CMoorlanAudioFrame& part, unsigned first, unsigned count, unsigned step, unsigned buffers)
{
    ASSERT_EQ(part.GetSampleCount(), count);
    ASSERT_EQ(part.GetBufferCount(), buffers);
    for (unsigned b = 0; b < buffers; ++b) {
        unsigned size = 0;
        const unsigned char* data = part.GetBuffer(b, &size);
        ASSERT_EQ(size, count * step);
        ASSERT_TRUE(count == 0 || data != nullptr);
        for (unsigned s = 0; s < count; ++s)
            for (unsigned k = 0; k < step; ++k)
                ASSERT_EQ(data[s * step + k], static_cast<unsigned char>(b * 7 + (first + s) * 3 + k))
                    << "buffer " << b << " sample " << s << " byte " << k;
    }
}

// A source frame whose buffers the test sets freely, to break them.
class LooseFrame final : public IRawAudioFrame
{
public:
    void Free() override {}
    IRawAudioFrame* Clone() override { return nullptr; }
    int GetSampleFormat() override { return format; }
    int GetSampleRate() override { return 48000; }
    int GetChannels() override { return channels; }
    unsigned GetSampleCount() override { return samples; }
    unsigned GetBufferCount() override { return static_cast<unsigned>(buffers.size()); }
    unsigned char* GetBuffer(unsigned index, unsigned* size) override
    {
        if (index >= buffers.size())
            return nullptr;
        *size = static_cast<unsigned>(buffers[index].size());
        return buffers[index].empty() ? nullptr : buffers[index].data();
    }
    int64_t GetTimeStamp() override { return 0; }
    void SetTimeStamp(int64_t) override {}
    int64_t GetDuration() override { return 0; }

    int format = QUENTA_SAMPLE_S16;
    int channels = 2;
    unsigned samples = 100;
    std::vector<std::vector<unsigned char>> buffers;
};

} // namespace

TEST(CMoorlanAudioFrame, CopiesSamplesOfEveryLayout)
{
    struct Case
    {
        int format, channels;
        unsigned step, buffers; // bytes of one sample frame in one buffer; buffer count
    };
    const Case layouts[] = {
        {QUENTA_SAMPLE_U8, 1, 1, 1},   {QUENTA_SAMPLE_S16, 2, 4, 1},  {QUENTA_SAMPLE_S16P, 2, 2, 2},
        {QUENTA_SAMPLE_S24, 3, 9, 1},  {QUENTA_SAMPLE_S24P, 6, 3, 6}, {QUENTA_SAMPLE_FLT, 2, 8, 1},
        {QUENTA_SAMPLE_DBLP, 5, 8, 5},
    };
    struct Range
    {
        unsigned first, end, count; // count: what the copy holds
    };
    // The frame holds 1001 samples: ranges inside, at either end, past the
    // end, reversed and empty.
    const Range ranges[] = {{0, 1001, 1001},  {1, 1001, 1000}, {0, 1000, 1000}, {317, 318, 1},
                            {500, 5000, 501}, {1001, 1001, 0}, {900, 10, 0},    {2000, 3000, 0}};
    for (const Case& c : layouts) {
        CMoorlanAudioFrame source(false);
        FillNumbered(source, c.format, 44100, c.channels, 1001);
        for (const Range& r : ranges) {
            SCOPED_TRACE("format " + std::to_string(c.format) + " [" + std::to_string(r.first) + ", " +
                         std::to_string(r.end) + ")");
            CMoorlanAudioFrame part(false);
            part.CopySamples(source, r.first, r.end);
            EXPECT_EQ(part.GetSampleFormat(), c.format);
            EXPECT_EQ(part.GetSampleRate(), 44100);
            EXPECT_EQ(part.GetChannels(), c.channels);
            EXPECT_EQ(part.GetDuration(), int64_t(r.count) * kTicksPerSecond / 44100);
            const unsigned first = r.count ? r.first : 0;
            ExpectNumbered(part, first, r.count, c.step, c.buffers);
        }
    }
}

TEST(CMoorlanAudioFrame, CopyStartsAtTheTimeOfItsFirstSample)
{
    struct Case
    {
        int64_t time;
        int rate;
        unsigned first;   // the first sample copied
        int64_t expected; // the copy's time
    };
    const Case cases[] = {
        {0, 48000, 0, 0},
        {0, 48000, 480, 100000},
        {5000000, 44100, 1, 5000227}, // 226.76 ticks: rounded to the nearer
        {5000000, 44100, 3, 5000680}, // 680.27
        {-2000000, 22050, 11025, 3000000},
        {INT64_MIN, 48000, 480, INT64_MIN}, // a frame without a time stays without
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.time) + " + " + std::to_string(c.first) + " at " + std::to_string(c.rate));
        CMoorlanAudioFrame source(false);
        FillNumbered(source, QUENTA_SAMPLE_S16, c.rate, 1, 20000);
        source.SetTimeStamp(c.time);
        CMoorlanAudioFrame part(false);
        part.CopySamples(source, c.first, 20000);
        EXPECT_EQ(part.GetTimeStamp(), c.expected);
        EXPECT_EQ(source.GetTimeStamp(), c.time);
    }
}

TEST(CMoorlanAudioFrame, CopyReusesItsBuffersAndCanCopyItself)
{
    CMoorlanAudioFrame source(false);
    FillNumbered(source, QUENTA_SAMPLE_S16P, 48000, 2, 1000);
    CMoorlanAudioFrame part(false);
    part.CopySamples(source, 0, 900);
    const unsigned char* before = part.GetBuffer(1, nullptr);
    // A smaller part of the next frame goes into the same memory.
    part.CopySamples(source, 600, 1000);
    EXPECT_EQ(part.GetBuffer(1, nullptr), before);
    ExpectNumbered(part, 600, 400, 2, 2);

    // A part of itself: the overlapping bytes move down intact.
    source.SetTimeStamp(0);
    source.CopySamples(source, 10, 1000);
    ExpectNumbered(source, 10, 990, 2, 2);
    EXPECT_EQ(source.GetTimeStamp(), 10 * kTicksPerSecond / 48000);

    // Its clone is a frame of its own, freed by its holder.
    IRawAudioFrame* clone = part.Clone();
    ASSERT_NE(clone, nullptr);
    part.CopySamples(source, 0, 5);
    unsigned size = 0;
    const unsigned char* data = clone->GetBuffer(0, &size);
    ASSERT_EQ(size, 800u);
    EXPECT_EQ(data[0], static_cast<unsigned char>(600 * 3));
    clone->Free();
    part.Free(); // not self-freeing: nothing happens
    EXPECT_EQ(part.GetSampleCount(), 5u);
}

TEST(CMoorlanAudioFrame, CopyRefusesFramesThatDoNotHoldTheirSamples)
{
    struct Case
    {
        const char* name;
        int format, channels;
        std::vector<unsigned> sizes; // bytes of each buffer; 0: none
        int code;                    // 0: copied
    };
    // 100 samples of two channels.
    const std::vector<Case> cases = {
        {"whole interleaved", QUENTA_SAMPLE_S16, 2, {400}, 0},
        {"whole planar", QUENTA_SAMPLE_FLTP, 2, {400, 400}, 0},
        {"longer buffer", QUENTA_SAMPLE_S16, 2, {404}, 0},
        {"short buffer", QUENTA_SAMPLE_S16, 2, {399}, QB_ERR_BAD_PARAM},
        {"short second channel", QUENTA_SAMPLE_S16P, 2, {200, 198}, QB_ERR_BAD_PARAM},
        {"planar in one buffer", QUENTA_SAMPLE_S16P, 2, {400}, QB_ERR_BAD_PARAM},
        {"interleaved in two", QUENTA_SAMPLE_S16, 2, {200, 200}, QB_ERR_BAD_PARAM},
        {"no buffers", QUENTA_SAMPLE_S16, 2, {}, QB_ERR_BAD_PARAM},
        {"missing buffer", QUENTA_SAMPLE_S16P, 2, {200, 0}, QB_ERR_BAD_POINTER},
        {"unknown layout", 13, 2, {400}, QB_ERR_BAD_PARAM},
        {"no layout", QUENTA_SAMPLE_NONE, 2, {400}, QB_ERR_BAD_PARAM},
        {"65 channels", QUENTA_SAMPLE_S16P, 65, std::vector<unsigned>(65, 200), QB_ERR_BAD_PARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LooseFrame source;
        source.format = c.format;
        source.channels = c.channels;
        for (unsigned size : c.sizes)
            source.buffers.emplace_back(size, static_cast<unsigned char>(0x5A));
        CMoorlanAudioFrame part(false);
        int code = 0;
        try {
            part.CopySamples(source, 10, 60);
        } catch (const CBaseException& e) {
            code = e.GetCode();
        }
        EXPECT_EQ(code, c.code);
        if (c.code == 0) {
            EXPECT_EQ(part.GetSampleCount(), 50u);
            EXPECT_EQ(part.GetBuffer(0, nullptr)[0], 0x5A);
        }
    }
}
