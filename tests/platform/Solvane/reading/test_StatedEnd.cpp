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

// Made once per run: 2 s of pictures at 25 fps from 0 s, with sound.
std::string Clip(const std::string& name)
{
    static bool made = false;
    const std::string mp4 = Dir().Path("clip.mp4");
    if (!made) {
        made = MediaTest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=2 "
                              "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -c:v libx264 "
                              "-preset ultrafast -pix_fmt yuv420p -c:a aac '" +
                              mp4 + "'") &&
               // Pictures from 1 s to 3 s, sound from 0 s: the ffmpeg
               // program's tag states where the pictures end.
               MediaTest::Run("ffmpeg -nostdin -v error -y -itsoffset 1 -f lavfi "
                              "-i testsrc2=size=160x120:rate=25:duration=2 -f lavfi "
                              "-i sine=frequency=440:sample_rate=48000:duration=3 -c:v libx264 -preset ultrafast "
                              "-pix_fmt yuv420p -c:a aac '" +
                              Dir().Path("late-ffmpeg.mkv") + "'") &&
               // The same pictures moved 1 s on by mkvmerge, whose tag
               // states how long they last.
               MediaTest::Run("mkvmerge -q -o '" + Dir().Path("late-mkvmerge.mkv") + "' --sync 0:1000 '" + mp4 + "'") &&
               MediaTest::Run("ffmpeg -nostdin -v error -y -i '" + mp4 + "' -c copy '" + Dir().Path("clip.ts") + "'") &&
               MediaTest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=2 "
                              "-c:v mpeg4 '" +
                              Dir().Path("clip.avi") + "'");
    }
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
