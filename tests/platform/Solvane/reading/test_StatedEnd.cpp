// Where a stream ends as its file states it, asked four ways, on files of
// several writers: the container's promise, the end a read must reach,
// where a clip that runs to its source's end stops, and the length the
// library gives it at import. A Matroska length tag is the stream's end
// when the ffmpeg program wrote it and its length when mkvmerge did; both
// files below end their pictures at 3 s.
#include "StatedEnd.h"
#include "../../../TestFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace Solvane;

namespace {

const MediaTest::Folder& Dir()
{
    static const MediaTest::Folder dir("stated-end");
    return dir;
}

// Made once a run for every process of the test: 2 s of pictures at 25 fps
// from 0 s, with sound, and the files below written from them.
std::string Clip(const std::string& name)
{
    static const bool made = [] {
        const std::string ff = "ffmpeg -nostdin -v error -y ";
        return MediaTest::MakeRecipeFiles(
            Dir().Dir(), {ff + "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 "
                               "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -c:v libx264 "
                               "-preset ultrafast -pix_fmt yuv420p -c:a aac clip.mp4",
                          // Pictures from 1 s to 3 s, sound from 0 s: the ffmpeg
                          // program's tag states where the pictures end.
                          ff + "-itsoffset 1 -f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -f lavfi "
                               "-i sine=frequency=440:sample_rate=48000:duration=3 -c:v libx264 -preset ultrafast "
                               "-pix_fmt yuv420p -c:a aac late-ffmpeg.mkv",
                          // The same pictures moved 1 s on by mkvmerge, whose tag
                          // states how long they last.
                          "mkvmerge -q -o late-mkvmerge.mkv --sync 0:1000 clip.mp4", ff + "-i clip.mp4 -c copy clip.ts",
                          ff + "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v mpeg4 clip.avi"});
    }();
    return made ? Dir().Path(name) : std::string();
}

struct Opened
{
    AVFormatContext* ctx = nullptr;
    ~Opened() { avformat_close_input(&ctx); }
};

const double kNone = NAN;

} // namespace

TEST(StatedEnd, EachQuestionOnFilesOfSeveralWriters)
{
    struct Case
    {
        const char* file;
        EndAsked asked;
        double measured; // s on the file's clock; kNone: unknown
        double expected; // s on the file's clock; kNone: nothing stated
        bool measures;   // the answer needs the measured end
    };
    const Case cases[] = {
        {"clip.mp4", EndAsked::HeaderPromises, kNone, 2.0, false},
        {"clip.mp4", EndAsked::ReadMustReach, 2.5, 2.5, true},
        {"clip.mp4", EndAsked::ReadMustReach, 1.5, 2.0, true},
        {"clip.mp4", EndAsked::ReadMustReach, kNone, 2.0, true},
        {"clip.mp4", EndAsked::ClipEnds, kNone, 2.0, false},
        {"late-ffmpeg.mkv", EndAsked::HeaderPromises, kNone, 3.0, false},
        {"late-ffmpeg.mkv", EndAsked::ClipEnds, kNone, 3.0, false},
        {"late-mkvmerge.mkv", EndAsked::HeaderPromises, kNone, 3.0, false},
        {"late-mkvmerge.mkv", EndAsked::ClipEnds, kNone, 3.0, false},
        // A transport stream promises nothing: its times are all it has.
        {"clip.ts", EndAsked::HeaderPromises, kNone, kNone, false},
        {"clip.ts", EndAsked::ReadMustReach, 2.0, 2.0, true},
        {"clip.avi", EndAsked::HeaderPromises, kNone, 2.0, false},
        {"clip.avi", EndAsked::ClipEnds, kNone, 2.0, false},
        // The library's length: the promise where there is one, else the
        // times FFmpeg met, cut back to where the last packets ended (one
        // stray time at the end, 3.5 s, tells nothing).
        {"clip.mp4", EndAsked::LibraryLength, 2.5, 2.0, true},
        {"late-ffmpeg.mkv", EndAsked::LibraryLength, kNone, 3.0, true},
        {"late-mkvmerge.mkv", EndAsked::LibraryLength, kNone, 3.0, true},
        {"clip.ts", EndAsked::LibraryLength, 2.0, 2.0, true},
        {"clip.ts", EndAsked::LibraryLength, 1.5, 1.5, true},
        {"clip.ts", EndAsked::LibraryLength, kNone, 2.0, true},
        {"clip.avi", EndAsked::LibraryLength, kNone, 2.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " asked " + std::to_string(static_cast<int>(c.asked)));
        const std::string path = Clip(c.file);
        ASSERT_FALSE(path.empty());
        Opened file;
        ASSERT_EQ(avformat_open_input(&file.ctx, path.c_str(), nullptr, nullptr), 0);
        ASSERT_GE(avformat_find_stream_info(file.ctx, nullptr), 0);
        const int index = av_find_best_stream(file.ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        ASSERT_GE(index, 0);
        const AVStream* st = file.ctx->streams[index];
        // Seconds on the file's clock, from its first time.
        const int64_t origin = file.ctx->start_time != AV_NOPTS_VALUE ? file.ctx->start_time : 0;
        const double originS = origin / double(AV_TIME_BASE);
        int calls = 0;
        const std::function<int64_t()> measured = [&] {
            ++calls;
            if (std::isnan(c.measured))
                return int64_t(AV_NOPTS_VALUE);
            return av_rescale_q(std::llround((c.measured + originS) * 1000), AVRational{1, 1000}, st->time_base);
        };
        const StatedEnd end = StreamStatedEnd(file.ctx, st, c.asked, measured);
        EXPECT_EQ(calls > 0, c.measures) << "the measured end is read only where the answer needs it";
        if (std::isnan(c.expected)) {
            EXPECT_EQ(end.at, AV_NOPTS_VALUE);
            continue;
        }
        ASSERT_NE(end.at, AV_NOPTS_VALUE);
        EXPECT_FALSE(end.filesLength);
        // Within a millisecond, or the one picture's length a writer may
        // round the stated length by.
        EXPECT_NEAR(end.at * av_q2d(st->time_base) - originS, c.expected, 0.041);
    }
}

// How long the library says a stream lasts at import, on the same files: the
// length of the end above, from the stream's own first time; the span the
// reading of every packet found where every packet was read; and for a
// stream that states no length and whose last packets were not found, the
// span of its movie from the stream's start (or the movie's, where that is
// later). The transport stream's pictures are given no length of their own
// for the movie's rows.
TEST(StatedEnd, TheLengthAtImport)
{
    struct Case
    {
        const char* file;
        bool read;                 // every packet was read at the open
        bool unstated;             // the stream's own length is taken away
        double measured;           // s from the stream's start; kNone: unknown
        double movieFrom, movieTo; // s from the stream's start; kNone: no movie
        double expected;           // s
    };
    const Case cases[] = {
        {"clip.mp4", false, false, kNone, kNone, kNone, 2.0},
        {"clip.mp4", false, false, 2.5, kNone, kNone, 2.0},
        {"clip.mp4", true, false, 1.5, kNone, kNone, 1.5},
        {"late-mkvmerge.mkv", false, false, kNone, kNone, kNone, 2.0},
        {"clip.ts", false, false, 1.5, kNone, kNone, 1.5},
        {"clip.avi", false, false, kNone, kNone, kNone, 2.0},
        // A movie from the stream's start, from before it, from after it,
        // and one that ends before the stream starts.
        {"clip.ts", false, true, kNone, 0.0, 3.0, 3.0},
        {"clip.ts", false, true, kNone, -1.0, 3.0, 3.0},
        {"clip.ts", false, true, kNone, 1.0, 3.0, 2.0},
        {"clip.ts", false, true, kNone, -3.0, -1.0, 2.0},
        // Nothing at all tells.
        {"clip.ts", false, true, kNone, kNone, kNone, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.read ? " read" : "") + (c.unstated ? " unstated" : "") + " from " +
                     std::to_string(c.movieFrom));
        const std::string path = Clip(c.file);
        ASSERT_FALSE(path.empty());
        Opened file;
        ASSERT_EQ(avformat_open_input(&file.ctx, path.c_str(), nullptr, nullptr), 0);
        ASSERT_GE(avformat_find_stream_info(file.ctx, nullptr), 0);
        const int index = av_find_best_stream(file.ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        ASSERT_GE(index, 0);
        AVStream* st = file.ctx->streams[index];
        if (c.unstated)
            st->duration = AV_NOPTS_VALUE;
        const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        const std::function<int64_t()> measured = [&] {
            if (std::isnan(c.measured))
                return int64_t(AV_NOPTS_VALUE);
            return start + av_rescale_q(std::llround(c.measured * 1000), AVRational{1, 1000}, st->time_base);
        };
        MovieSpan movie;
        if (!std::isnan(c.movieFrom)) {
            const int64_t startUs = av_rescale_q(start, st->time_base, AV_TIME_BASE_Q);
            movie.origin = startUs + std::llround(c.movieFrom * AV_TIME_BASE);
            movie.end = startUs + std::llround(c.movieTo * AV_TIME_BASE);
        }
        EXPECT_NEAR(StreamLengthSeconds(file.ctx, st, c.read, measured, movie), c.expected, 0.041);
    }
}
