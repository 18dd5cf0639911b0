// Whole lossless copies through convworker whose samples the kernel copies
// from file to file: the output is the very file the worker writes when it
// reads and writes every byte itself (FABLECUT_KERNEL_COPY=0), also where
// the kernel refuses to copy between the two files, and its packets are
// those of the ffmpeg program's stream copy. A full disk fails the job as
// the system's failure of the file and leaves nothing behind. The kernel's
// answers come from a preloaded copy_file_range (copy_range_shim.cpp).

#include "MemFileMapping.h"
#include "../../../worker/WorkerTestSources.h"
#include "../../../FixtureCache.h"
#include "../../../MediaTestFolder.h"
#include "../../../ProbeOutput.h"

#include "Basilvo/Basilvo.h"
#include "IProfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using MediaTest::Capture;

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each packet of the first picture and sound streams: stream, times, size, flags.
std::string Packets(const std::string& path)
{
    return MediaTest::PacketRows(path, "", {"stream_index", "pts", "dts", "size", "flags"});
}

// Each packet's stream, times and flags, whatever its size.
std::string Times(const std::string& path)
{
    return MediaTest::PacketRows(path, "", {"stream_index", "pts", "dts", "flags"});
}

// What the packets hold, whatever their times.
std::string PacketData(const std::string& path)
{
    std::istringstream in(
        Capture("ffmpeg -nostdin -v error -i '" + path + "' -map 0:v:0 -map 0:a:0 -c copy -f framemd5 - 2>/dev/null"));
    std::string rows, line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t hash = line.rfind(',');
        const size_t stream = line.find(',');
        rows += line.substr(0, stream) + line.substr(hash) + "\n";
    }
    return rows;
}

// Variables set for one run of the worker and taken away after it.
class Environment
{
public:
    void Set(const std::string& name, const std::string& value)
    {
        const char* before = std::getenv(name.c_str());
        m_saved.push_back({name, before ? before : "", before != nullptr});
        setenv(name.c_str(), value.c_str(), 1);
    }
    ~Environment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->had)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }

private:
    struct Saved
    {
        std::string name;
        std::string value;
        bool had;
    };
    std::vector<Saved> m_saved;
};

// How the worker's copy_file_range answers.
enum class Kernel {
    Copies,   // as the kernel does, each call's length logged
    Refuses,  // EXDEV: files on two file systems
    DiskFull, // ENOSPC
    Unused,   // the worker reads and writes every byte (FABLECUT_KERNEL_COPY=0)
};

class KernelCopy : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = new MediaTest::Folder(
            "kernel-copy",
            [](const std::string& dir) {
                const std::string ff = "cd '" + dir + "' && ffmpeg -nostdin -v error -y ";
                const std::string src = "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=f=440:r=44100 ";
                return MediaTest::Run(ff + src +
                                      "-t 6 -c:v libx264 -bf 2 -g 50 -pix_fmt yuv420p -c:a aac -shortest "
                                      "h264.mp4") &&
                       MediaTest::Run(ff + "-i h264.mp4 -c copy -movflags +faststart faststart.mp4") &&
                       MediaTest::Run(ff + "-i h264.mp4 -c copy h264.mov") &&
                       MediaTest::Run(ff + "-i h264.mp4 -c copy -movflags frag_keyframe+empty_moov fragmented.mp4") &&
                       MediaTest::Run(ff + "-i h264.mp4 -c copy h264.mkv") &&
                       // Every key picture with the description's parameter sets.
                       MediaTest::Run(ff + src +
                                      "-t 6 -c:v libx264 -x264-params repeat-headers=1 -bf 2 -g 50 "
                                      "-pix_fmt yuv420p -c:a aac -shortest sets.mp4") &&
                       // Two encoders' pictures joined: the second's carry
                       // sets of their own, which the exact copy renumbers
                       // (large pictures: the joined file's samples lie in
                       // runs long enough for the kernel).
                       MediaTest::Run(ff + src +
                                      "-t 4 -c:v libx264 -profile:v main -crf 2 -x264-params repeat-headers=1:ref=2 "
                                      "-bf 2 -g 50 -pix_fmt yuv420p -c:a aac -shortest main.mp4") &&
                       MediaTest::Run("cd '" + dir +
                                      "' && printf \"file 'sets.mp4'\\nfile 'main.mp4'\\n\" > joined.txt") &&
                       MediaTest::Run(ff + "-f concat -safe 0 -i joined.txt -c copy newsets.mp4") &&
                       // Another writer's order: sound and pictures in chunks of their own.
                       MediaTest::Run("cd '" + dir +
                                      "' && gst-launch-1.0 -q filesrc location=h264.mp4 ! qtdemux name=d d.video_0 ! "
                                      "queue ! h264parse ! mp4mux name=m ! filesink location=gstreamer.mp4 d.audio_0 ! "
                                      "queue ! aacparse ! m.") &&
                       // Pictures of noise, kept whole: a file of many
                       // runs handed to the copying thread one by one.
                       MediaTest::Run(ff + "-f lavfi -i 'nullsrc=size=320x240:rate=25,geq=random(1)*255:128:128' "
                                           "-f lavfi -i sine=f=440:r=44100 -t 8 -c:v libx264 -preset ultrafast -qp 0 "
                                           "-bf 2 -g 50 -pix_fmt yuv420p -c:a aac -shortest noise.mp4") &&
                       MediaTest::Run(ff + src +
                                      "-t 4 -c:v libx265 -x265-params log-level=error:keyint=50:bframes=2 "
                                      "-tag:v hvc1 -pix_fmt yuv420p -c:a aac -shortest hevc.mp4") &&
                       // Open groups: the key pictures after the first are
                       // I pictures with a recovery point, no IDR pictures.
                       MediaTest::Run(ff + "-f lavfi -i 'testsrc2=size=320x240:rate=25,hue=H=t*3' "
                                           "-f lavfi -i sine=f=440:r=44100 -t 10 -c:v libx264 "
                                           "-x264-params open-gop=1:keyint=40:min-keyint=5 -bf 3 -pix_fmt yuv420p "
                                           "-c:a aac -shortest -movflags +faststart opengop.mp4") &&
                       // The same without its list of key pictures (the box
                       // renamed): by the index every picture is a key
                       // picture, by the pictures themselves a few.
                       MediaTest::Run(
                           "cd '" + dir +
                           "' && cp opengop.mp4 nokeys.mp4 && perl -0777 -pi -e 's/stss/free/' nokeys.mp4") &&
                       // Intra refresh: recovery points on P pictures.
                       MediaTest::Run(ff + src +
                                      "-t 8 -c:v libx264 -x264-params intra-refresh=1:keyint=30 -pix_fmt yuv420p "
                                      "-c:a aac -shortest refresh.mp4");
            },
            "KERNEL_COPY_KEEP_FIXTURES");
        s_ok = s_folder->Ok();
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_ok) << "ffmpeg could not make the test sources"; }
    void TearDown() override { CMemFileMapping::FreeInstance(); }

    static std::string Path(const std::string& name) { return s_folder->Dir() + "/" + name; }

    // A whole clip copied by a lossless job into `dst`; the lengths of the
    // kernel's copies go to `calls` (Kernel::Copies).
    WorkerTest::JobOutcome Copy(const std::string& source, const std::string& muxer, bool exact, const std::string& dst,
                                Kernel kernel, std::vector<size_t>* calls = nullptr)
    {
        struct Release
        {
            void operator()(IProfile* p) const { p->Release(); }
        };
        std::unique_ptr<IProfile, Release> p(CreateProfile());
        p->GetFileProfile()->SetMuxerName(muxer.c_str());
        p->GetFileProfile()->SetFileExt(".*");
        p->GetFileProfile()->SetRemux(1);
        p->GetVideoProfile()->SetCodecName("");
        p->GetAudioProfile()->SetCodecName("");
        p->GetParams()->SetInt("remux", 3);
        if (exact)
            p->GetParams()->SetInt("AccurateTrimMode", 1);
        const std::string n = std::to_string(++m_count);
        const std::string timeline = Path("timeline-" + n + ".seix");
        std::ofstream(timeline) << "<SimpleEditTimeLine version=\"1\">\n<Output streams=\"0\"/>\n<Clip source=\""
                                << Path(source) << "\" trimStart=\"0\" trimEnd=\"-1\"/>\n</SimpleEditTimeLine>\n";
        WorkerTest::Job job;
        job.source = timeline;
        job.destination = dst;
        job.profile = Path("profile-" + n + ".xml");
        EXPECT_TRUE(p->SaveFile(job.profile.c_str()));
        const std::string log = Path("copies-" + n + ".txt");
        Environment env;
        if (kernel == Kernel::Unused) {
            env.Set("FABLECUT_KERNEL_COPY", "0");
        } else {
            env.Set("LD_PRELOAD", COPY_RANGE_SHIM);
            // The preloaded library comes before the sanitizers' runtime.
            const char* asan = std::getenv("ASAN_OPTIONS");
            env.Set("ASAN_OPTIONS",
                    std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0");
            if (kernel == Kernel::Copies)
                env.Set("FABLECUT_TEST_COPY_RANGE_LOG", log);
            else
                env.Set("FABLECUT_TEST_COPY_RANGE_ERRNO", kernel == Kernel::Refuses ? "18" : "28");
        }
        WorkerTest::JobOutcome o = WorkerTest::RunJob(job, *s_folder, m_count);
        if (calls) {
            calls->clear();
            std::ifstream in(log);
            for (size_t size = 0; in >> size;)
                calls->push_back(size);
        }
        return o;
    }

    static MediaTest::Folder* s_folder;
    static bool s_ok;
    int m_count = 0;
};

MediaTest::Folder* KernelCopy::s_folder = nullptr;
bool KernelCopy::s_ok = false;

// MP4 and QuickTime files of one index, their header first or last, are
// copied in the kernel in runs as long as their samples' order allows (a
// long run in pieces, copied on a thread of their own while the worker goes on);
// fragmented MP4 and Matroska are read and written by the worker. Either way the output is the file the
// worker writes itself, byte for byte, also where the kernel refuses, and
// its packets are the ffmpeg program's stream copy's. Its key pictures are
// the ones the pictures themselves name (an IDR picture, a recovery point),
// as in the worker's own copy, also where the file's index names others.
TEST_F(KernelCopy, WholeCopiesAreTheFilesTheWorkerWritesItself)
{
    struct Case
    {
        const char* source;
        const char* muxer;
        bool exact;
        // Copies in the kernel at least and at most (0, 0: none).
        size_t leastRuns, mostRuns;
        // Pictures with sets other than the description's, renumbered:
        // the stream copy's packets at the same times, not of the same bytes.
        bool renumbered = false;
    };
    // The ffmpeg program's files lie in the order the copy writes them: one
    // run carries nearly all. GStreamer's lie otherwise: a run a chunk,
    // which for small pictures is a few hundred bytes (the kernel would copy
    // such a file in hundreds of calls): that file is copied the ordinary
    // way. So is a file whose pictures bring sets of their own after its
    // first ones: the kernel's copy begins, finds them as it reads the
    // pictures, gives up what it wrote and copies the file again the
    // ordinary way.
    const Case cases[] = {
        {"h264.mp4", "mp4", true, 1, 4},
        {"h264.mp4", "mp4", false, 1, 4},
        {"faststart.mp4", "mp4", true, 1, 4},
        {"h264.mov", "mov", true, 1, 4},
        {"hevc.mp4", "mp4", true, 1, 4},
        {"sets.mp4", "mp4", true, 1, 4},
        {"gstreamer.mp4", "mp4", true, 0, 0},
        {"fragmented.mp4", "mp4", true, 0, 0},
        {"h264.mkv", "matroska", true, 0, 0},
        {"noise.mp4", "mp4", true, 3, 8},
        // Whether the kernel's copy starts before the new sets are found
        // depends on how far the reading has come: none or several runs.
        {"newsets.mp4", "mp4", true, 0, 8, true},
        // Key pictures as the pictures tell them, wherever the index says otherwise.
        {"opengop.mp4", "mp4", true, 1, 4},
        {"nokeys.mp4", "mp4", true, 1, 4},
        {"nokeys.mp4", "mp4", false, 1, 4},
        {"refresh.mp4", "mp4", true, 1, 4},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.source) + (c.exact ? "-exact" : "-gop");
        SCOPED_TRACE(name);
        const std::string ext = std::string(c.source).substr(std::string(c.source).rfind('.'));
        const std::string kernel = Path("kernel-" + name + ext);
        const std::string plain = Path("plain-" + name + ext);
        const std::string refused = Path("refused-" + name + ext);
        std::vector<size_t> calls;
        WorkerTest::JobOutcome o = Copy(c.source, c.muxer, c.exact, kernel, Kernel::Copies, &calls);
        ASSERT_EQ(o.state, 5) << o.error;
        o = Copy(c.source, c.muxer, c.exact, plain, Kernel::Unused);
        ASSERT_EQ(o.state, 5) << o.error;
        o = Copy(c.source, c.muxer, c.exact, refused, Kernel::Refuses);
        ASSERT_EQ(o.state, 5) << o.error;

        const std::string bytes = FileBytes(plain);
        ASSERT_GT(bytes.size(), 100000u);
        if (std::string(c.muxer) != "matroska") {
            EXPECT_TRUE(FileBytes(kernel) == bytes) << "the kernel's copy differs from the worker's own";
            EXPECT_TRUE(FileBytes(refused) == bytes) << "the copy with reads and writes differs from the worker's own";
        } else {
            // Matroska's writer gives every file ids of its own: the packets are the same.
            EXPECT_EQ(Packets(kernel), Packets(plain));
            EXPECT_EQ(PacketData(kernel), PacketData(plain));
        }
        EXPECT_GE(calls.size(), c.leastRuns);
        EXPECT_LE(calls.size(), c.mostRuns);

        const std::string copy = Path("ffcopy-" + name + ext);
        ASSERT_TRUE(MediaTest::FFmpegOnce("", Path(c.source),
                                          std::string("-map 0:v:0 -map 0:a:0 -c copy -f ") + c.muxer, copy));
        const std::string data = PacketData(kernel);
        EXPECT_GT(data.size(), 1000u);
        if (c.renumbered) {
            EXPECT_EQ(Times(kernel), Times(copy));
            EXPECT_TRUE(data != PacketData(copy)) << "the second encoder's sets were not renumbered";
            continue;
        }
        EXPECT_EQ(Packets(kernel), Packets(copy));
        EXPECT_EQ(data, PacketData(copy));
    }
}

// A disk that fills while the kernel copies: the job fails with the system's
// failure of the file the user named, and leaves no file behind.
TEST_F(KernelCopy, AFullDiskFailsTheJobAndLeavesNothing)
{
    const std::string folder = Path("full");
    std::filesystem::create_directory(folder);
    const std::string dst = folder + "/whole.mp4";
    const WorkerTest::JobOutcome o = Copy("h264.mp4", "mp4", true, dst, Kernel::DiskFull);
    EXPECT_EQ(o.state, 4);
    EXPECT_NE(o.error.find("failure:SystemFailure"), std::string::npos) << o.error;
    EXPECT_NE(o.error.find("; errno=28; system=No space left on device; file=" + dst), std::string::npos) << o.error;
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "a failed copy left a file";
}

} // namespace
