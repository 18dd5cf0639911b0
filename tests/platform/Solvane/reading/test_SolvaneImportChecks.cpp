// What opening a file for the library answers, through the media manager:
// Matroska with crafted bytes at its end answers at once, a transport stream
// whose last stretch brings a new stream keeps its length, and a file whose
// second part was never written (a download that took its room at full
// size) is refused naming where its data ends, beside whole files of every
// shape that still open.
#include "../SolvaneTestMedia.h"
#include "../../../DamagedTimes.h"
#include "../../../ProbeOutput.h"

#include "CBaseException.h"
#include "Failure.h"
#include "IRawAudioFrame.h"
#include "IRawVideoFrame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using namespace SolvaneTest;
using namespace DamagedTimes;

namespace {

// The bytes this process has read so far: what an open reads of a file is
// the same however busy the machine is, where its time is not.
uint64_t BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

struct Opened
{
    bool ok = false;
    std::string message;
    uint64_t bytesRead = 0;   // by the open
    double length = 0;        // the first movie's, in s
    int video = 0, audio = 0; // its streams of each kind
};

Opened Open(Moorland::IAVManager* manager, const std::string& path)
{
    Opened out;
    GetQuentaException()->Clear();
    const uint64_t before = BytesReadSoFar();
    Moorland::IAVImporter* importer = manager->CreateImporter(path.c_str());
    out.bytesRead = BytesReadSoFar() - before;
    out.message = LastMessage();
    if (!importer)
        return out;
    out.ok = true;
    if (Moorland::MovieInfo* movie = importer->GetMovieInfoAt(0)) {
        out.length = importer->GetMovieDuration(movie->id) / 1000.0;
        for (uint32_t s = 0; s < movie->streamCount; ++s) {
            out.video += movie->streams[s].type == Moorland::StreamTypeVideo;
            out.audio += movie->streams[s].type == Moorland::StreamTypeAudio;
        }
    }
    importer->Release();
    return out;
}

// Reads a source of the file to its end: the pictures read, or -1 when it
// fails before the end.
int PicturesToTheEnd(Moorland::IAVManager* manager, const std::string& path)
{
    Moorland::IAVSource* source =
        manager->CreateSourceFromAddress(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!source)
        return -1;
    int pictures = 0;
    for (int i = 0; i < 5000; ++i) {
        Moorland::IRawAudioFrame* a = nullptr;
        Moorland::IRawVideoFrame* v = nullptr;
        if (!source->ReadFrames(&a, &v, nullptr, Moorland::AVReadBoth))
            break;
        pictures += v != nullptr;
    }
    const bool ended = source->IsEndOfStream();
    source->Release();
    return ended ? pictures : -1;
}

std::string Ff()
{
    return "cd '" + Media::Get().Dir() + "' && ffmpeg -nostdin -v error -y ";
}

} // namespace

TEST(SolvaneImportChecks, CraftedMatroskaTailsAnswerAtOnceAndWholeFilesKeepTheirLength)
{
    SOLVANE_REQUIRE_MEDIA();
    const std::string two = "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -f lavfi -i sine=duration=2 "
                            "-c:v mpeg4 -c:a aac ";
    // Written to a file (cues and lengths), as a stream (neither) and live.
    const char* bases[] = {"seekable.mkv", "streamed.mkv", "live.mkv"};
    ASSERT_TRUE(MediaTest::Run(Ff() + two + "seekable.mkv"));
    ASSERT_TRUE(MediaTest::Run(Ff() + two + "-f matroska - > streamed.mkv"));
    ASSERT_TRUE(MediaTest::Run(Ff() + two + "-live 1 live.mkv"));
    ManagerHolder manager;
    for (const char* base : bases) {
        const std::string whole = MediaTest::ReadBytes(Media::Get().Path(base));
        ASSERT_FALSE(whole.empty());
        for (const size_t tail : {size_t(0), size_t(300000), size_t(3000000), size_t(60000000)}) {
            const std::string path = Media::Get().Path(("crafted-" + std::to_string(tail) + "-" + base).c_str());
            SCOPED_TRACE(path);
            ASSERT_TRUE(MediaTest::WriteBytes(path, tail ? whole + MediaTest::CraftedMatroskaBytes(tail) : whole));
            const Opened opened = Open(manager.manager, path);
            // A scan that walks back for each cluster it seems to see reads
            // the tail over and over (51 s for 3 MB, no end for 60 MB); one
            // look reads each byte about once.
            EXPECT_LT(opened.bytesRead, 2 * (whole.size() + tail) + (16u << 20));
            // The clusters they seem to hold are none: the pictures and
            // sound of the file are all there.
            ASSERT_TRUE(opened.ok) << opened.message;
            EXPECT_NEAR(opened.length, 2.0, 0.1);
            EXPECT_EQ(opened.video, 1);
            EXPECT_EQ(opened.audio, 1);
            if (tail == 0) {
                EXPECT_EQ(PicturesToTheEnd(manager.manager, path), 50);
            }
            std::remove(path.c_str());
        }
    }
}

TEST(SolvaneImportChecks, ALookAtTheEndThatFFmpegWouldWalkForLongGivesUp)
{
    SOLVANE_REQUIRE_MEDIA();
    // A Matroska written as a stream, 4 GB of nothing (a hole, which takes
    // no room) and some crafted bytes: no cluster in the last stretch, and
    // FFmpeg's reader, going back to the clusters it knew, would walk the
    // whole hole a byte at a time.
    ASSERT_TRUE(MediaTest::Run(Ff() +
                               "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -f lavfi -i sine=duration=2 "
                               "-c:v mpeg4 -c:a aac -f matroska - > holey.mkv"));
    const std::string path = Media::Get().Path("holey.mkv");
    ASSERT_TRUE(MediaTest::Run("truncate -s 4G '" + path + "'"));
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        const std::string crafted = MediaTest::CraftedMatroskaBytes(100000);
        out.write(crafted.data(), static_cast<std::streamsize>(crafted.size()));
        ASSERT_TRUE(out.good());
    }
    ManagerHolder manager;
    const Opened opened = Open(manager.manager, path);
    std::remove(path.c_str());
    // The look gives up after 2 s of processor time with the clusters it has
    // read (however busy the machine, it reads as far): nowhere near the
    // whole hole.
    EXPECT_LT(opened.bytesRead, uint64_t(2) << 30);
    ASSERT_TRUE(opened.ok) << opened.message;
    EXPECT_NEAR(opened.length, 2.0, 0.1);
}

TEST(SolvaneImportChecks, AStreamThatComesOnlyInTheLastStretchIsNoPartOfTheFile)
{
    SOLVANE_REQUIRE_MEDIA();
    // Twelve seconds of pictures in three pieces, the second of which brings,
    // with a new version of the stream table, a sound stream the open never
    // sees: past what it reads from the start, and before the last bytes
    // FFmpeg reads for the length.
    const std::string pictures = "-f lavfi -i testsrc2=size=160x120:rate=25:duration=";
    const std::string coded = " -vf noise=alls=40:allf=t -c:v mpeg2video -q:v 6 -streamid 0:256 ";
    ASSERT_TRUE(MediaTest::Run(Ff() + pictures + "9" + coded + "-f mpegts head.ts"));
    ASSERT_TRUE(MediaTest::Run(Ff() + pictures + "1 -f lavfi -i sine=duration=1" + coded +
                               "-c:a mp2 -streamid 1:300 -output_ts_offset 9 -tables_version 1 -f mpegts sound.ts"));
    ASSERT_TRUE(
        MediaTest::Run(Ff() + pictures + "1" + coded + "-output_ts_offset 9 -tables_version 1 -f mpegts nosound.ts"));
    ASSERT_TRUE(
        MediaTest::Run(Ff() + pictures + "2" + coded + "-output_ts_offset 10 -tables_version 2 -f mpegts tail.ts"));
    struct Case
    {
        const char* name;
        const char* pieces;
    };
    const Case cases[] = {
        {"pictures.ts", "head.ts nosound.ts tail.ts"},
        {"late-sound.ts", "head.ts sound.ts tail.ts"},
    };
    ManagerHolder manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MediaTest::Run("cd '" + Media::Get().Dir() + "' && cat " + c.pieces + " > " + c.name));
        const std::string path = Media::Get().Path(c.name);
        const Opened opened = Open(manager.manager, path);
        ASSERT_TRUE(opened.ok) << opened.message;
        EXPECT_NEAR(opened.length, 12.0, 0.1);
        EXPECT_EQ(opened.video, 1);
        EXPECT_EQ(opened.audio, 0);
        EXPECT_GE(PicturesToTheEnd(manager.manager, path), 295);
    }
}

namespace {

// Twelve seconds in each container whose header states its length, written
// by FFmpeg and by GStreamer, made so that half of the file is more than its
// last stretch.
struct ZeroCase
{
    const char* name;
    std::string make; // run in the media folder
};

std::vector<ZeroCase> ZeroCases()
{
    const std::string ff = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=12 "
                           "-f lavfi -i sine=frequency=440:duration=12 ";
    const std::string gst = "gst-launch-1.0 -q videotestsrc num-buffers=300 pattern=snow ! "
                            "video/x-raw,width=160,height=120,framerate=25/1 ! ";
    const std::string sound = " audiotestsrc num-buffers=517 samplesperbuffer=1024 ! audio/x-raw,rate=44100 ! "
                              "audioconvert ! ";
    const std::string x264 = "x264enc speed-preset=ultrafast bitrate=400 key-int-max=25 ! ";
    return {
        {"twelve.mkv", ff + "-c:v libx264 -preset ultrafast -g 25 -b:v 400k -c:a aac twelve.mkv"},
        {"twelve.webm",
         ff + "-c:v libvpx -deadline realtime -cpu-used 16 -threads 1 -b:v 400k -g 25 -c:a libopus twelve.webm"},
        {"twelve.avi", ff + "-c:v mpeg4 -g 25 -b:v 400k -c:a pcm_s16le twelve.avi"},
        {"twelve.flv", ff + "-c:v flv1 -g 25 -b:v 400k -c:a mp3 -ar 44100 twelve.flv"},
        {"twelve.mp4", ff + "-c:v libx264 -preset ultrafast -g 25 -b:v 400k -c:a aac -movflags +faststart twelve.mp4"},
        // As cameras write them: pictures beside uncompressed sound.
        {"twelve.mov",
         ff + "-c:v libx264 -preset ultrafast -g 25 -b:v 400k -c:a pcm_s16le -movflags +faststart twelve.mov"},
        {"gst.mkv",
         gst + x264 + "queue ! matroskamux name=m ! filesink location=gst.mkv" + sound + "vorbisenc ! queue ! m."},
        {"gst.webm", gst +
                         "vp8enc deadline=1 target-bitrate=400000 keyframe-max-dist=25 ! queue ! webmmux name=m ! "
                         "filesink location=gst.webm" +
                         sound + "vorbisenc ! queue ! m."},
        {"gst.avi", gst + "avenc_mpeg4 bitrate=400000 ! queue ! avimux name=m ! filesink location=gst.avi" + sound +
                        "audio/x-raw,format=S16LE ! queue ! m."},
        {"gst.flv", gst + x264 +
                        "video/x-h264,stream-format=avc,alignment=au ! queue ! flvmux name=m ! "
                        "filesink location=gst.flv" +
                        sound + "lamemp3enc ! mpegaudioparse ! queue ! m."},
    };
}

// The failure a refusal raised, by its kind and figures.
QuentaBased::Failure FailureOf(const std::string& message)
{
    QuentaBased::Failure failure;
    QuentaBased::ReadFailure(message, &failure);
    return failure;
}

// Where a cut file's data ends, in seconds: its "reached" figure.
double SecondsNamed(const std::string& message)
{
    const QuentaBased::Failure failure = FailureOf(message);
    return failure.kind == FailureKind::SourceCut ? std::atof(failure.Figure("reached").c_str()) : -1;
}

} // namespace

TEST(SolvaneImportChecks, ZeroTailedFilesAreRefusedNamingWhereTheirDataEnds)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;
    for (const ZeroCase& c : ZeroCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MediaTest::Run("cd '" + Media::Get().Dir() + "' && " + c.make));
        const std::string whole = MediaTest::ReadBytes(Media::Get().Path(c.name));
        ASSERT_GT(whole.size(), 600000u);
        const size_t half = whole.size() / 2;
        const std::string zeroTailed = Media::Get().Path((std::string("zero-tailed-") + c.name).c_str());
        ASSERT_TRUE(MediaTest::ZeroTheSecondHalf(Media::Get().Path(c.name), zeroTailed));
        // Zeros after a whole file's data are no missing data.
        const std::string padded = Media::Get().Path((std::string("padded-") + c.name).c_str());
        ASSERT_TRUE(MediaTest::WriteBytes(padded, whole + std::string(1 << 20, '\0')));

        for (const std::string& path : {Media::Get().Path(c.name), padded}) {
            const Opened opened = Open(manager.manager, path);
            ASSERT_TRUE(opened.ok) << path << ": " << opened.message;
            EXPECT_NEAR(opened.length, 12.0, 0.2) << path;
        }
        const Opened opened = Open(manager.manager, zeroTailed);
        EXPECT_FALSE(opened.ok);
        EXPECT_EQ(LastCode(), QB_ERR_MEDIA);
        const std::string& message = opened.message;
        EXPECT_NE(message.find(zeroTailed), std::string::npos) << message;
        EXPECT_EQ(FailureOf(message).kind, FailureKind::SourceCut) << message;
        // Half the bytes hold some of the time, all of it at the sound
        // where a muxer writes the sound ahead of the pictures (GStreamer's
        // AVI): the time named is where the data of the file stops.
        EXPECT_GT(SecondsNamed(message), 1.0) << message;
        EXPECT_LT(SecondsNamed(message), 10.0) << message;
        const QuentaBased::Failure cut = FailureOf(message);
        ASSERT_TRUE(cut.Has("zerosFrom")) << message;
        const size_t dataEnd = std::strtoull(cut.Figure("zerosFrom").c_str(), nullptr, 10);
        EXPECT_LE(dataEnd, half) << message;
        EXPECT_GT(dataEnd + 65536, half) << message;
        EXPECT_EQ(cut.Figure("size"), std::to_string(whole.size())) << message;
    }
}

TEST(SolvaneImportChecks, AStreamedMatroskaWithZerosAfterItLastsAsLongAsItsData)
{
    SOLVANE_REQUIRE_MEDIA();
    // Written as a stream it states no length: nothing to refuse, and its
    // length is that of its data, however far the zeros after it reach.
    ASSERT_TRUE(MediaTest::Run(Ff() +
                               "-f lavfi -i testsrc2=size=160x120:rate=25:duration=12 -f lavfi -i sine=duration=12 "
                               "-c:v libx264 -preset ultrafast -g 25 -b:v 400k -c:a aac -f matroska - > "
                               "streamed-twelve.mkv"));
    const std::string whole = Media::Get().Path("streamed-twelve.mkv");
    const std::string half = Media::Get().Path("streamed-half.mkv");
    const std::string gigabyte = Media::Get().Path("streamed-gigabyte.mkv");
    ASSERT_TRUE(MediaTest::ZeroTheSecondHalf(whole, half));
    // A file without holes takes no room for its zeros.
    ASSERT_TRUE(MediaTest::Run("cp '" + whole + "' '" + gigabyte + "' && truncate -s 1G '" + gigabyte + "'"));
    struct Case
    {
        std::string path;
        double length, within;
    };
    const Case cases[] = {{whole, 12.0, 0.1}, {gigabyte, 12.0, 0.1}, {half, 6.0, 2.0}};
    ManagerHolder manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Opened opened = Open(manager.manager, c.path);
        ASSERT_TRUE(opened.ok) << opened.message;
        EXPECT_LT(opened.bytesRead, uint64_t(64) << 20) << "the zeros after the data are not read through";
        EXPECT_NEAR(opened.length, c.length, c.within);
    }
    std::remove(gigabyte.c_str());
}

// The check of an FLV's end enters its last stretch by bytes. There the
// inside of a picture may look like the start of a tag: one at 0 s, whose
// size runs past the file's end, made a whole file look cut at 0 s.
TEST(SolvaneImportChecks, AWholeFlvWhoseLastStretchHoldsBytesLikeATagOpensWhole)
{
    SOLVANE_REQUIRE_MEDIA();
    const std::string dir = Media::Get().Dir();
    ASSERT_TRUE(MediaTest::Run("cd '" + dir + "' && ffmpeg -nostdin -v error -y -f lavfi " +
                               "-i testsrc2=size=160x120:rate=25:duration=12 -f lavfi -i sine=duration=12 " +
                               "-c:v flv1 -g 25 -b:v 400k -c:a mp3 -ar 44100 tag-like.flv"));
    std::string bytes = MediaTest::ReadBytes(dir + "/tag-like.flv");
    ASSERT_GT(bytes.size(), 600000u);
    const auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    // The pictures' data: from just after each video tag's header to its end.
    std::vector<std::pair<size_t, size_t>> pictures;
    for (size_t tag = (at(5) << 24 | at(6) << 16 | at(7) << 8 | at(8)) + 4; tag + 11 <= bytes.size();) {
        const size_t size = at(tag + 1) << 16 | at(tag + 2) << 8 | at(tag + 3);
        if ((at(tag) & 0x1F) == 9)
            pictures.emplace_back(tag + 11, tag + 11 + size);
        tag += 11 + size + 4;
    }
    ASSERT_GT(pictures.size(), 250u);
    // Where the look at the end starts: as far before the end as four
    // seconds of the file's rate, at least 256 KiB.
    const int64_t rate =
        static_cast<int64_t>(MediaTest::ReadFacts(dir + "/tag-like.flv").format.Number("bit_rate")) / 8;
    const int64_t window = std::min<int64_t>(std::max<int64_t>(rate * 4, 256 << 10), 16 << 20);
    ASSERT_LT(window, static_cast<int64_t>(bytes.size()));
    const size_t entry = bytes.size() - static_cast<size_t>(window);
    const auto inside = std::find_if(pictures.begin(), pictures.end(), [&](const std::pair<size_t, size_t>& p) {
        return p.first + 1 <= entry && entry + 11 < p.second;
    });
    ASSERT_NE(inside, pictures.end()) << "the look starts between pictures at " << entry;
    // A video tag of 16 MiB at 0 s, stream 0, inside a picture's data.
    const unsigned char tagLike[11] = {0x09, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0};
    bytes.replace(entry, sizeof tagLike, reinterpret_cast<const char*>(tagLike), sizeof tagLike);
    ASSERT_TRUE(MediaTest::WriteBytes(dir + "/tag-like.flv", bytes));

    ManagerHolder manager;
    const Opened opened = Open(manager.manager, dir + "/tag-like.flv");
    ASSERT_TRUE(opened.ok) << opened.message;
    EXPECT_NEAR(opened.length, 12.0, 0.2);
}

TEST(SolvaneImportChecks, WholeFilesOfEveryShapeOpenWhole)
{
    SOLVANE_REQUIRE_MEDIA();
    const std::string four = "-f lavfi -i testsrc2=size=160x120:rate=25:duration=4 ";
    const std::string sound = "-f lavfi -i sine=frequency=440:duration=4 ";
    const std::string gst = "gst-launch-1.0 -q videotestsrc num-buffers=100 ! "
                            "video/x-raw,width=160,height=120,framerate=25/1 ! ";
    const std::string gstSound = " audiotestsrc num-buffers=173 samplesperbuffer=1024 ! audio/x-raw,rate=44100 ! "
                                 "audioconvert ! vorbisenc ! queue ! m.";
    const std::string vp8 = "-c:v libvpx -deadline realtime -cpu-used 16 -threads 1 ";
    struct Case
    {
        const char* name;
        std::string make; // run in the media folder
        double length;
        int pictures;
    };
    const Case cases[] = {
        // Sound that starts a second after the pictures, pictures half a
        // second after the sound.
        {"late-sound.mkv", Ff() + four + "-itsoffset 1 -f lavfi -i sine=duration=3 -c:v mpeg4 -c:a aac late-sound.mkv",
         4.0, 100},
        {"late-sound.flv",
         Ff() + four + "-itsoffset 1 -f lavfi -i sine=duration=3 -c:v flv1 -c:a mp3 -ar 44100 late-sound.flv", 4.0,
         100},
        {"late-pictures.webm",
         Ff() + "-itsoffset 0.5 -f lavfi -i testsrc2=size=160x120:rate=25:duration=3.5 " + sound + vp8 +
             "-c:a libopus late-pictures.webm",
         4.0, 88},
        // A stream copy cut between key frames: an edit list leaves pictures out.
        {"edit.mp4",
         Ff() + four +
             "-c:v libx264 -preset ultrafast -g 50 whole-edit.mp4 && ffmpeg -nostdin -v error -y -ss 0.5 "
             "-i whole-edit.mp4 -t 3 -c copy edit.mp4",
         3.0, 75},
        // Lines from 0.1 s to 0.9 s of the film.
        {"subtitled.mkv", Ff() + four + "-i lines.srt -c:v mpeg4 -c:s srt subtitled.mkv", 4.0, 100},
        {"subtitled.webm", Ff() + four + "-i lines.srt " + vp8 + "-c:s webvtt subtitled.webm", 4.0, 100},
        // Its last two seconds of sound are silence, stored uncompressed
        // after the pictures end: zeros to the end of the file.
        {"silent-end.mov",
         Ff() + "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -f lavfi -i "
                "\"aevalsrc=sin(440*2*PI*t)*lt(t\\,2)|sin(440*2*PI*t)*lt(t\\,2):s=48000:d=4\" -c:v libx264 "
                "-preset ultrafast -c:a pcm_s16le -movflags +faststart silent-end.mov",
         4.0, 50},
        // Written as a stream, with more packets (small frames of sound)
        // than a reader looking for its end from its start would read.
        {"dense-streamed.mkv",
         Ff() + "-f lavfi -i testsrc2=size=64x48:rate=10:duration=40 -f lavfi -i sine=duration=40:samples_per_frame=64 "
                "-c:v mpeg4 -c:a pcm_s16le -f matroska - > dense-streamed.mkv",
         40.0, -1},
        // Written as streams, with no cues and no length.
        {"streamed.flv", Ff() + four + sound + "-c:v flv1 -c:a mp3 -ar 44100 -f flv - > streamed.flv", 4.0, 100},
        {"gst-stream.webm",
         "cd '" + Media::Get().Dir() + "' && " + gst +
             "vp8enc deadline=1 ! queue ! webmmux streamable=true name=m ! filesink location=gst-stream.webm" +
             gstSound,
         4.0, 100},
        // mkvmerge laces eight frames of sound into a block: the last one
        // starts before the last picture and ends after it, as the file's
        // length says.
        {"mkvmerge-late.mkv",
         Ff() + "-f lavfi -i testsrc2=size=160x120:rate=25:duration=3.44 -c:v mpeg4 mkvmerge-pictures.mkv && " + Ff() +
             "-f lavfi -i sine=duration=4 -ar 48000 -c:a aac mkvmerge-sound.mkv && cd '" + Media::Get().Dir() +
             "' && mkvmerge -q -o mkvmerge-late.mkv --sync 0:560 mkvmerge-pictures.mkv mkvmerge-sound.mkv",
         4.03, 86},
        {"gst.avi",
         "cd '" + Media::Get().Dir() + "' && " + gst +
             "avenc_mpeg4 ! queue ! avimux name=m ! filesink location=gst.avi audiotestsrc num-buffers=173 "
             "samplesperbuffer=1024 ! audio/x-raw,rate=44100,format=S16LE ! queue ! m.",
         4.0, 100},
    };
    ManagerHolder manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MediaTest::Run(c.make));
        const std::string path = Media::Get().Path(c.name);
        const Opened opened = Open(manager.manager, path);
        ASSERT_TRUE(opened.ok) << opened.message;
        EXPECT_NEAR(opened.length, c.length, 0.15);
        // (Too many frames of sound to read them all here.)
        if (c.pictures >= 0) {
            EXPECT_NEAR(PicturesToTheEnd(manager.manager, path), c.pictures, 2);
        }
    }
}

// Each stream of a Matroska file lasts from its own first to its own last
// time, whichever writer stated its length: the ffmpeg program's length tag
// is where the stream ends on the file's clock, mkvmerge's statistics tag
// how long it lasts. Sound that starts 0.96 s after the pictures and ends
// 1 s after them, written by both and copied by the ffmpeg program from
// mkvmerge's file; pictures mkvmerge made 0.56 s late.
TEST(SolvaneImportChecks, MatroskaStreamsLastAsLongAsTheirWriterStates)
{
    SOLVANE_REQUIRE_MEDIA();
    const std::string dir = Media::Get().Dir();
    const std::string late = "-f lavfi -i testsrc2=size=160x120:rate=25:duration=8 -itsoffset 0.978 -f lavfi -i "
                             "sine=r=48000:duration=8.022 -c:v libx264 -preset ultrafast -c:a aac ";
    struct Case
    {
        const char* name;
        std::string make;    // run in the media folder
        double video, audio; // each stream's own length, s
    };
    const Case cases[] = {
        {"tagged-late-sound.mkv", Ff() + late + "tagged-late-sound.mkv", 8.0, 8.064},
        {"statistics-late-sound.mkv",
         Ff() + late + "late-sound-source.mp4 && cd '" + dir +
             "' && mkvmerge -q -o statistics-late-sound.mkv late-sound-source.mp4",
         8.0, 8.064},
        {"statistics-late-pictures.mkv",
         "cd '" + dir + "' && mkvmerge -q -o statistics-late-pictures.mkv --sync 0:560 late-sound-source.mp4", 8.0,
         8.064},
        // The ffmpeg program's copy keeps mkvmerge's statistics tags beside
        // a length tag of its own.
        {"copied-statistics.mkv", Ff() + "-i statistics-late-sound.mkv -c copy copied-statistics.mkv", 8.0, 8.064},
    };
    ManagerHolder manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MediaTest::Run(c.make));
        Moorland::IAVImporter* importer = manager.manager->CreateImporter(Media::Get().Path(c.name).c_str());
        ASSERT_NE(importer, nullptr) << LastMessage();
        Moorland::MovieInfo* movie = importer->GetMovieInfoAt(0);
        ASSERT_NE(movie, nullptr);
        for (uint32_t i = 0; i < movie->streamCount; ++i) {
            const Moorland::StreamInfo& st = movie->streams[i];
            if (st.type == Moorland::StreamTypeVideo) {
                EXPECT_NEAR(st.duration, c.video, 0.03) << "the pictures' own length";
            } else if (st.type == Moorland::StreamTypeAudio) {
                EXPECT_NEAR(st.duration, c.audio, 0.03) << "the sound's own length";
            }
        }
        importer->Release();
    }
}

namespace {

// Zeros a writer puts after a file's data, each in the container's own
// padding: MP4's "free" atom, Matroska's Void element, AVI's JUNK chunk
// (inside the RIFF, whose size grows with it); bare zeros where the
// container has none (FLV).
std::string PaddedWith(std::string bytes, const std::string& kind, size_t zeros)
{
    std::string head;
    if (kind == "free") {
        const uint32_t size = static_cast<uint32_t>(zeros + 8);
        head = {static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                static_cast<char>(size)};
        head += "free";
    } else if (kind == "Void") {
        head = "\xEC\x01";
        for (int i = 6; i >= 0; --i)
            head += static_cast<char>((static_cast<uint64_t>(zeros) >> (8 * i)) & 0xFF);
    } else if (kind == "JUNK") {
        head = "JUNK";
        for (int i = 0; i < 4; ++i)
            head += static_cast<char>((static_cast<uint32_t>(zeros) >> (8 * i)) & 0xFF);
        const uint32_t riff = static_cast<uint32_t>(bytes.size() + head.size() + zeros - 8);
        for (int i = 0; i < 4; ++i)
            bytes[4 + static_cast<size_t>(i)] = static_cast<char>((riff >> (8 * i)) & 0xFF);
    }
    return bytes + head + std::string(zeros, '\0');
}

// One packet of a file as ffprobe reads it.
struct ProbedPacket
{
    double time; // its presentation time, from the file's start
    int64_t pos, size;
};

// The packets of pictures and sound of the file at `path`, and its length
// as ffprobe states it, read at once (MediaTest::ProbeFile).
std::vector<ProbedPacket> ProbePackets(const std::string& path, double* length)
{
    const MediaTest::ProbedFile file = MediaTest::ProbeFile(
        path, "start_time", "format=duration,start_time:packet=codec_type,pts_time,dts_time,pos,size");
    std::vector<ProbedPacket> packets;
    if (file.format.empty())
        return packets;
    auto field = [](const MediaTest::ProbedFile::Values& values, const char* key) {
        const auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    };
    *length = std::atof(field(file.format, "duration").c_str());
    const double start = std::atof(field(file.format, "start_time").c_str());
    for (const MediaTest::ProbedFile::Values& packet : file.packets) {
        const std::string type = field(packet, "codec_type");
        std::string time = field(packet, "pts_time");
        if (time.empty() || time == "N/A")
            time = field(packet, "dts_time");
        if ((type != "video" && type != "audio") || time.empty() || time == "N/A" || field(packet, "pos") == "N/A")
            continue;
        packets.push_back({std::atof(time.c_str()) - start, std::atoll(field(packet, "pos").c_str()),
                           std::atoll(field(packet, "size").c_str())});
    }
    return packets;
}

// Where the data of `bytes` kept up to `cut` (the rest lost or zeros) ends:
// the time of the first packet it does not hold whole.
double TimeOfFirstPacketPast(const std::vector<ProbedPacket>& packets, int64_t end)
{
    double first = 1e9;
    for (const ProbedPacket& p : packets) {
        if (p.pos + p.size > end)
            first = std::min(first, p.time);
    }
    return first;
}

} // namespace

// Zeros inside a file's data are no tail of zeros: room a writer kept for
// its index (a zero "free" atom, a Void), stuffing of constant-rate
// MPEG-2, black pictures, padding after the data. Whole files holding them
// open whole; their twins cut at 10 to 99 %, or zeroed from there to the
// end, are refused, naming where their data really ends.
TEST(SolvaneImportChecks, ZerosInsideTheDataAreNoTailAndCutTwinsAreRefused)
{
    SOLVANE_REQUIRE_MEDIA();
    const std::string dir = Media::Get().Dir();
    const std::string ff = "ffmpeg -nostdin -v error -y ";
    // Ten seconds: a tenth of it is more than the half second a file may
    // fall short of its stated length.
    const std::string ten = "-f lavfi -i testsrc2=size=160x120:rate=25:duration=10 -f lavfi -i "
                            "sine=frequency=440:duration=10 -vf noise=alls=30:allf=t ";
    const std::string x264 = "-c:v libx264 -preset ultrafast -g 25 -b:v 1M -maxrate 1M -bufsize 1M ";
    // Five pictures a second at 4 Mbit/s: each black one is some 90 KB of stuffing.
    const std::string stuffed = "-f lavfi -i testsrc2=size=160x120:rate=5:duration=10 -f lavfi -i sine=duration=10 "
                                "-vf \"drawbox=enable='gte(t,5)':color=black:t=fill\" -c:v mpeg2video -b:v 4M "
                                "-minrate 4M -maxrate 4M -bufsize 1M ";
    const std::string snow = "gst-launch-1.0 -q videotestsrc num-buffers=250 pattern=snow ! "
                             "video/x-raw,width=160,height=120,framerate=25/1 ! x264enc speed-preset=ultrafast "
                             "bitrate=1000 key-int-max=25 ! ";
    const std::string gstSound = " audiotestsrc num-buffers=431 samplesperbuffer=1024 ! audio/x-raw,rate=44100 ! "
                                 "audioconvert ! ";
    struct Case
    {
        const char* name;
        std::string make;    // run in the media folder
        const char* padding; // appended after the data: "free", "Void", "JUNK" or bare zeros
    };
    const Case cases[] = {
        {"room.mp4", ff + ten + x264 + "-c:a aac -moov_size 300000 room.mp4", "free"},
        {"room.mkv", ff + ten + x264 + "-c:a aac -reserve_index_space 300000 room.mkv", "Void"},
        // A cluster every five seconds, as HandBrake and melt write them:
        // longer than the last stretch a cut file's rate suggests.
        {"long-clusters.mkv",
         ff + ten +
             "-c:v libx264 -preset ultrafast -g 125 -b:v 1M -maxrate 1M -bufsize 1M -c:a aac "
             "-cluster_time_limit 5000 -cluster_size_limit 20000000 long-clusters.mkv",
         "Void"},
        {"room.webm",
         ff + ten +
             "-c:v libvpx -deadline realtime -cpu-used 16 -threads 1 -b:v 1M -g 25 -c:a libopus "
             "-reserve_index_space 300000 room.webm",
         "Void"},
        {"plain.flv", ff + ten + "-c:v flv1 -g 25 -b:v 1M -c:a mp3 -ar 44100 plain.flv", ""},
        // Pictures stored out of their order: an FLV tag's time is when its
        // picture is decoded, up to three pictures before it is shown.
        {"bframes.flv", ff + ten + x264 + "-bf 3 -c:a aac bframes.flv", ""},
        // Its last picture's stuffing ends the file: a zero tail of its own.
        {"stuffed.mp4", ff + stuffed + "-an -movflags +faststart stuffed.mp4", "free"},
        {"stuffed.avi", ff + stuffed + "-c:a mp2 stuffed.avi", "JUNK"},
        {"dnxhr.mov",
         ff + "-f lavfi -i testsrc2=size=256x144:rate=25:duration=10 -f lavfi -i sine=duration=10 "
              "-vf \"drawbox=enable='gte(t,5)':color=black:t=fill,format=yuv422p\" -c:v dnxhd -profile:v dnxhr_lb "
              "-c:a pcm_s16le dnxhr.mov",
         "free"},
        {"mkvmerge.mkv", ff + stuffed + "-c:a aac stuffed-source.mp4 && mkvmerge -q -o mkvmerge.mkv stuffed-source.mp4",
         "Void"},
        {"gst-room.mov",
         snow +
             "qtmux name=m reserved-max-duration=200000000000 reserved-moov-update-period=1000000000 ! "
             "filesink location=gst-room.mov" +
             gstSound + "audio/x-raw,format=S16LE ! queue ! m.",
         "free"},
        {"gst.mkv",
         snow + "queue ! matroskamux name=m ! filesink location=gst.mkv" + gstSound + "vorbisenc ! queue ! m.", "Void"},
    };
    ManagerHolder manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MediaTest::Run("cd '" + dir + "' && " + c.make));
        const std::string made = dir + "/" + c.name;
        const std::string data = MediaTest::ReadBytes(made);
        ASSERT_GT(data.size(), 600000u);
        const std::string whole = PaddedWith(data, c.padding, 100000);
        ASSERT_TRUE(MediaTest::WriteBytes(made, whole));
        double stated = 0;
        const std::vector<ProbedPacket> packets = ProbePackets(made, &stated);
        ASSERT_GT(packets.size(), 10u);
        ASSERT_GT(stated, 9.5);

        const Opened opened = Open(manager.manager, made);
        ASSERT_TRUE(opened.ok) << opened.message;
        EXPECT_NEAR(opened.length, stated, 0.25);
        // Padding of any size: a look that went back from the end in steps
        // took the stuffing or the room it met there for a tail.
        const std::string padded = dir + "/padded-" + c.name;
        for (const size_t zeros : {70000, 150000, 300000, 600000, 1200000}) {
            SCOPED_TRACE(std::to_string(zeros) + " bytes of padding");
            ASSERT_TRUE(MediaTest::WriteBytes(padded, PaddedWith(data, c.padding, zeros)));
            const Opened more = Open(manager.manager, padded);
            ASSERT_TRUE(more.ok) << more.message;
            EXPECT_NEAR(more.length, stated, 0.25);
        }
        std::remove(padded.c_str());

        const std::string twin = dir + "/twin-" + c.name;
        for (const int percent : {10, 30, 50, 60, 70, 90, 95, 99}) {
            const size_t cut = data.size() * static_cast<size_t>(percent) / 100;
            // Cut there, or zeros from there on: the data ends at the cut, or
            // at its last byte that is no zero before it.
            const size_t lastData = whole.find_last_not_of('\0', cut - 1) + 1;
            for (const bool zeroed : {false, true}) {
                SCOPED_TRACE(std::to_string(percent) + (zeroed ? " % zeroed" : " % cut"));
                ASSERT_TRUE(
                    MediaTest::WriteBytes(twin, zeroed ? whole.substr(0, cut) + std::string(whole.size() - cut, '\0')
                                                       : whole.substr(0, cut)));
                const Opened refused = Open(manager.manager, twin);
                // Zeros over what was zeros already (the stuffing of the last
                // picture): the twin's data is the whole file's.
                if (zeroed && data.find_first_not_of('\0', cut) == std::string::npos) {
                    ASSERT_TRUE(refused.ok) << refused.message;
                    EXPECT_NEAR(refused.length, stated, 0.25);
                    continue;
                }
                ASSERT_FALSE(refused.ok) << "opened as " << refused.length << " s";
                EXPECT_EQ(LastCode(), QB_ERR_MEDIA);
                EXPECT_NE(refused.message.find(twin), std::string::npos) << refused.message;
                const QuentaBased::Failure failure = FailureOf(refused.message);
                if (failure.kind != FailureKind::SourceCut) {
                    // Cut before its first picture, or its index at the end
                    // lost: refused as no media it can read.
                    EXPECT_TRUE(failure.kind == FailureKind::NotMedia || failure.kind == FailureKind::SourceUnreadable)
                        << refused.message;
                    continue;
                }
                const double named = SecondsNamed(refused.message);
                const double expected =
                    std::min(stated, TimeOfFirstPacketPast(packets, static_cast<int64_t>(lastData)));
                EXPECT_NEAR(named, expected, 1.0) << refused.message;
                // A tenth of a second of ten lost from the 99 % cut on.
                EXPECT_LT(named, stated - (percent < 95 ? 0.4 : 0.02)) << refused.message;
                // The zeros the twin ends in, when they are more than padding.
                if ((zeroed ? whole.size() : cut) - lastData >= 65536) {
                    ASSERT_TRUE(failure.Has("zerosFrom")) << refused.message;
                    EXPECT_EQ(std::strtoull(failure.Figure("zerosFrom").c_str(), nullptr, 10), lastData)
                        << refused.message;
                } else {
                    EXPECT_FALSE(failure.Has("zerosFrom")) << refused.message;
                }
            }
        }
        std::remove(twin.c_str());
    }
}

// One stray time or a damaged table of offsets: the file is refused naming
// the damage, or it lasts as long as its pictures and sound do and reads
// to that end, or fails saying why; never a length of days.
TEST(SolvaneImportChecks, DamagedTimesNeverGiveALengthTheDataDoesNotHave)
{
    SOLVANE_REQUIRE_MEDIA();
    const std::string dir = Media::Get().Dir();
    const std::string ten = Ff() + "-f lavfi -i testsrc2=size=160x120:rate=25:duration=10 -f lavfi -i "
                                   "sine=frequency=440:duration=10 ";
    ASSERT_TRUE(MediaTest::Run(ten + "-c:v flv1 -g 25 -c:a mp3 -ar 44100 times.flv"));
    ASSERT_TRUE(MediaTest::Run(ten + "-c:v libx264 -preset ultrafast -bf 2 -g 25 -c:a aac times.mp4"));
    ASSERT_TRUE(MediaTest::Run(ten + "-c:v mpeg2video -bf 2 -g 25 -c:a mp2 times.ts"));
    const std::string flv = MediaTest::ReadBytes(dir + "/times.flv");
    const std::string mp4 = MediaTest::ReadBytes(dir + "/times.mp4");
    const std::string ts = MediaTest::ReadBytes(dir + "/times.ts");
    struct Case
    {
        const char* name;
        std::string bytes;
        bool damaged;
        // Whether a read to the end must fail at the damage: a time far
        // past what a header states, or before the start.
        bool readFails = false;
        // Whether the import sees the damage: among the last packets.
        bool refused = false;
    };
    std::vector<Case> cases = {{"whole.flv", flv, true}, {"whole.mp4", mp4, true}, {"whole.ts", ts, true}};
    // 24.8 and 49.7 days, near the end (among the packets whose times tell
    // a file's end) and half-way.
    for (const uint32_t ms : {0x7FFFFFFFu, 0xFFFFFFF0u}) {
        for (const int nth : {-3, 125}) {
            Case c{"stray.flv", flv, false};
            c.damaged = StrayFlvTime(c.bytes, nth, ms);
            c.readFails = nth > 0;
            c.refused = nth < 0;
            cases.push_back(c);
        }
    }
    for (const uint32_t offset : {0x40000000u, 0x00100000u, 0xFFF00000u}) {
        Case c{"offsets.mp4", mp4, false};
        c.damaged = DamagedCompositionOffset(c.bytes, 10, offset);
        // FFmpeg's reader drops a table with offsets beyond 2^28 whole, as
        // if the pictures came in their order.
        c.readFails = offset != 0x40000000u;
        cases.push_back(c);
    }
    for (const int nth : {125, 245}) {
        Case c{"stray.ts", ts, false};
        c.damaged = StrayTsTime(c.bytes, nth, 36000);
        c.refused = nth > 200;
        cases.push_back(c);
    }
    ManagerHolder manager;
    const std::string path = dir + "/damaged-times";
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(i) + ": " + c.name);
        ASSERT_TRUE(c.damaged) << "the damage could not be made";
        const std::string file = path + "-" + c.name;
        ASSERT_TRUE(MediaTest::WriteBytes(file, c.bytes));
        const Opened opened = Open(manager.manager, file);
        EXPECT_EQ(opened.ok, !c.refused) << opened.message;
        if (!opened.ok) {
            EXPECT_EQ(FailureOf(opened.message).kind, FailureKind::SourceTimesDamaged) << opened.message;
            EXPECT_NE(opened.message.find(file), std::string::npos) << opened.message;
            std::remove(file.c_str());
            continue;
        }
        EXPECT_NEAR(opened.length, 10.0, 0.3);
        GetQuentaException()->Clear();
        const int pictures = PicturesToTheEnd(manager.manager, file);
        EXPECT_EQ(pictures < 0, c.readFails) << LastMessage();
        if (pictures >= 0) {
            EXPECT_NEAR(pictures, 250, 3);
        } else {
            // Read through to the damage, and failed there naming it.
            EXPECT_EQ(FailureOf(LastMessage()).kind, FailureKind::SourceTimesDamaged) << LastMessage();
            EXPECT_NE(LastMessage().find(file), std::string::npos) << LastMessage();
        }
        if (c.bytes == flv || c.bytes == mp4 || c.bytes == ts) {
            EXPECT_NEAR(pictures, 250, 1);
        }
        std::remove(file.c_str());
    }
}

namespace {

// Six seconds of AVI as each of its writers makes it: short enough that a
// cut at 99.5 % lacks less than the end of a picture or two.
struct AviWriter
{
    const char* name;
    std::string make; // run in the media folder
};

std::vector<AviWriter> AviWriters()
{
    const std::string ff = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=6 ";
    const std::string sound = "-f lavfi -i sine=frequency=440:duration=6 ";
    const std::string mpeg4 = "-c:v mpeg4 -g 25 -b:v 400k ";
    std::vector<AviWriter> writers = {
        {"six-pcm.avi", ff + sound + mpeg4 + "-c:a pcm_s16le six-pcm.avi"},
        {"six-mp3.avi", ff + sound + mpeg4 + "-c:a libmp3lame -ar 44100 six-mp3.avi"},
        {"six-gst.avi", "gst-launch-1.0 -q videotestsrc num-buffers=150 pattern=snow ! "
                        "video/x-raw,width=160,height=120,framerate=25/1 ! avenc_mpeg4 bitrate=400000 ! queue ! "
                        "avimux name=m ! filesink location=six-gst.avi audiotestsrc num-buffers=259 "
                        "samplesperbuffer=1024 ! audio/x-raw,rate=44100,format=S16LE ! queue ! m."},
    };
    // Xvid with B-pictures beside MP3, as mencoder writes them.
    if (MediaTest::Run("command -v mencoder >/dev/null"))
        writers.push_back({"six-mencoder.avi", ff + "-pix_fmt yuv420p six.y4m && ffmpeg -nostdin -v error -y " + sound +
                                                   "-c:a pcm_s16le six.wav && mencoder -really-quiet six.y4m "
                                                   "-audiofile six.wav -ovc xvid -xvidencopts "
                                                   "bitrate=400:max_key_interval=25 -oac mp3lame -o six-mencoder.avi "
                                                   ">/dev/null 2>&1; s=$?; rm -f six.y4m six.wav; exit $s"});
    return writers;
}

void PutLittle32(std::string& bytes, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// The file with its RIFF size stating `size` bytes after the size field.
std::string StatingRiffSize(std::string bytes, uint32_t size)
{
    PutLittle32(bytes, 4, size);
    return bytes;
}

// An OpenDML file's further part after the whole first one: a "RIFF AVIX"
// holding a list of movie data with `room` bytes of room (as a writer
// keeps it, not zeros).
std::string WithSecondPart(const std::string& bytes, uint32_t room)
{
    std::string part = "RIFF0000AVIXLIST0000moviJUNK0000" + std::string(room, '\x55');
    PutLittle32(part, 4, static_cast<uint32_t>(part.size() - 8));
    PutLittle32(part, 16, static_cast<uint32_t>(part.size() - 20));
    PutLittle32(part, 28, room);
    return bytes + part;
}

} // namespace

// An AVI that holds less than its RIFF parts state is cut, however near its
// end it was cut: FFmpeg's reckoning of the rest comes within a picture or
// two of the length its header states. Bytes after the last part and
// padding inside the stated size are no cut.
TEST(SolvaneImportChecks, AnAviHoldingLessThanItsRiffStatesIsCut)
{
    SOLVANE_REQUIRE_MEDIA();
    const std::string dir = Media::Get().Dir();
    ManagerHolder manager;
    for (const AviWriter& w : AviWriters()) {
        SCOPED_TRACE(w.name);
        ASSERT_TRUE(MediaTest::Run("cd '" + dir + "' && " + w.make));
        const std::string made = dir + "/" + w.name;
        const std::string whole = MediaTest::ReadBytes(made);
        ASSERT_GT(whole.size(), 200000u);
        const Opened plain = Open(manager.manager, made);
        ASSERT_TRUE(plain.ok) << plain.message;
        EXPECT_NEAR(plain.length, 6.0, 0.2);

        struct Case
        {
            const char* what;
            std::string bytes;
            size_t statedSize; // 0: whole
        };
        const uint32_t riff = static_cast<uint32_t>(whole.size() - 8);
        std::vector<Case> cases = {
            {"zeros after the RIFF", whole + std::string(1 << 20, '\0'), 0},
            {"a JUNK chunk inside the RIFF", PaddedWith(whole, "JUNK", 100000), 0},
            {"zeros inside the RIFF", StatingRiffSize(whole, riff + 100000) + std::string(100000, '\0'), 0},
            // Written as a stream: no size stated.
            {"RIFF size 0", StatingRiffSize(whole, 0), 0},
            {"RIFF size all ones", StatingRiffSize(whole, UINT32_MAX), 0},
            {"an OpenDML second part", WithSecondPart(whole, 300000), 0},
        };
        const std::string twoParts = WithSecondPart(whole, 60000);
        cases.push_back(
            {"cut inside an OpenDML second part", twoParts.substr(0, whole.size() + 30000), twoParts.size()});
        for (const int perMille : {950, 970, 980, 990, 995}) {
            const size_t cut = whole.size() * static_cast<size_t>(perMille) / 1000;
            cases.push_back({"cut", whole.substr(0, cut), whole.size()});
        }
        const std::string path = dir + "/riff-" + w.name;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.bytes.size()) + " of " +
                         std::to_string(whole.size()) + " bytes");
            ASSERT_TRUE(MediaTest::WriteBytes(path, c.bytes));
            const Opened opened = Open(manager.manager, path);
            if (c.statedSize == 0) {
                EXPECT_TRUE(opened.ok) << opened.message;
                if (opened.ok) {
                    EXPECT_NEAR(opened.length, plain.length, 0.05);
                }
                continue;
            }
            EXPECT_FALSE(opened.ok) << "opened as " << opened.length << " s";
            if (opened.ok)
                continue;
            EXPECT_EQ(LastCode(), QB_ERR_MEDIA);
            EXPECT_NE(opened.message.find(path), std::string::npos) << opened.message;
            const QuentaBased::Failure cut = FailureOf(opened.message);
            EXPECT_EQ(cut.kind, FailureKind::SourceCut) << opened.message;
            if (cut.Has("reachedBytes")) {
                // All the pictures and sound there, the index after them cut.
                EXPECT_EQ(cut.Figure("reachedBytes"), std::to_string(c.bytes.size())) << opened.message;
                EXPECT_EQ(cut.Figure("statedBytes"), std::to_string(c.statedSize)) << opened.message;
                continue;
            }
            // The pictures' length (mencoder's sound lasts a little longer).
            const double stated = std::atof(cut.Figure("stated").c_str());
            EXPECT_NEAR(stated, plain.length, 0.2) << opened.message;
            EXPECT_LT(SecondsNamed(opened.message), stated) << opened.message;
            EXPECT_GT(SecondsNamed(opened.message), stated * 0.9) << opened.message;
        }
        std::remove(path.c_str());
    }
}

// An AVI stream header states where its stream starts and how long it
// lasts. A start past all the data is a damaged time: as the ffmpeg
// program copies it, a 4 s file lasts 1,049 s with nothing in all but the
// last 4; it is refused when it is opened, by every reader. A start inside
// the data is a late stream, and a length of 0 pictures, or of fewer than
// the index holds, yields to the index, as that copy takes it.
TEST(SolvaneImportChecks, AnAviStreamStartPastItsDataIsADamagedTime)
{
    SOLVANE_REQUIRE_MEDIA();
    const std::string dir = Media::Get().Dir();
    const std::string ff = "cd '" + dir +
                           "' && ffmpeg -nostdin -v error -y -f lavfi -i "
                           "testsrc2=size=160x120:rate=25:duration=4 -f lavfi -i sine=frequency=440:duration=4 "
                           "-c:v mpeg4 -g 25 ";
    ASSERT_TRUE(MediaTest::Run(ff + "-c:a pcm_s16le start-pcm.avi"));
    ASSERT_TRUE(MediaTest::Run(ff + "-c:a libmp3lame -ar 44100 start-mp3.avi"));
    const std::string pcm = MediaTest::ReadBytes(dir + "/start-pcm.avi");
    const std::string mp3 = MediaTest::ReadBytes(dir + "/start-mp3.avi");
    const size_t kStart = 28, kLength = 32;
    struct Case
    {
        const char* what;
        std::string bytes;
        size_t stream, field;
        uint32_t value;
        const char* damaged; // the stream named, or null: opens
        double length;
        int pictures;
    };
    const Case cases[] = {
        {"pictures from 1,044.88 s", pcm, 0, kStart, 26122, "video", 0, 0},
        {"sound from 1,044.90 s", pcm, 1, kStart, 46080090, "audio", 0, 0},
        {"MP3 sound from 1,044.90 s", mp3, 1, kStart, 40000, "audio", 0, 0},
        // 38 frames of 1152 samples: a second later than the pictures.
        {"MP3 sound from 0.99 s", mp3, 1, kStart, 38, nullptr, 5.0, 100},
        {"no pictures counted", pcm, 0, kLength, 0, nullptr, 4.0, 100},
        // A header that counts other than the index holds (a writer that
        // left a figure of its own there): the index measures the streams.
        {"50 of 100 pictures counted", pcm, 0, kLength, 50, nullptr, 4.0, 100},
        {"200 of 100 pictures counted", pcm, 0, kLength, 200, nullptr, 4.0, 100},
    };
    ManagerHolder manager;
    const std::string path = dir + "/stream-header.avi";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = c.bytes;
        ASSERT_TRUE(AviStreamHeaderField(bytes, c.stream, c.field, c.value));
        ASSERT_TRUE(MediaTest::WriteBytes(path, bytes));
        const Opened opened = Open(manager.manager, path);
        if (!c.damaged) {
            EXPECT_TRUE(opened.ok) << opened.message;
            if (opened.ok) {
                EXPECT_NEAR(opened.length, c.length, 0.1);
                EXPECT_EQ(PicturesToTheEnd(manager.manager, path), c.pictures) << LastMessage();
            }
            continue;
        }
        EXPECT_FALSE(opened.ok) << "opened as " << opened.length << " s";
        if (opened.ok)
            continue;
        const QuentaBased::Failure failure = FailureOf(opened.message);
        EXPECT_EQ(failure.kind, FailureKind::SourceTimesDamaged) << opened.message;
        EXPECT_EQ(failure.Figure("file"), path) << opened.message;
        EXPECT_EQ(failure.Figure("stream"), c.damaged) << opened.message;
        EXPECT_GT(std::atof(failure.Figure("stamped").c_str()), 1000.0) << opened.message;
        EXPECT_NEAR(std::atof(failure.Figure("stated").c_str()), 4.0, 0.1) << opened.message;
        // A source for a job is refused alike, before any of it is read.
        GetQuentaException()->Clear();
        EXPECT_EQ(manager->CreateSourceFromAddress(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
        EXPECT_EQ(FailureOf(LastMessage()).kind, FailureKind::SourceTimesDamaged) << LastMessage();
    }
    std::remove(path.c_str());
}

namespace {

void PutBig32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
}

// An MP4 (its movie header last) with `tracks` more tracks, each a copy of
// its first with no samples.
bool EmptyTracksAdded(std::string& bytes, int tracks)
{
    const size_t moov = bytes.rfind("moov");
    const size_t trak = bytes.find("trak", moov);
    if (moov == std::string::npos || moov < 4 || trak == std::string::npos ||
        moov - 4 + Big32(bytes, moov - 4) != bytes.size())
        return false;
    std::string empty = bytes.substr(trak - 4, Big32(bytes, trak - 4));
    // Its tables count no entries (what they held after is let be).
    for (const char* table : {"stts", "stss", "ctts", "stsc", "stco"}) {
        const size_t at = empty.find(table);
        if (at != std::string::npos)
            PutBig32(empty, at + 8, 0);
    }
    const size_t sizes = empty.find("stsz");
    if (sizes == std::string::npos)
        return false;
    PutBig32(empty, sizes + 8, 0);
    PutBig32(empty, sizes + 12, 0);
    const size_t header = empty.find("tkhd");
    for (int n = 0; n < tracks; ++n) {
        // Each its own number (in a header of version 0).
        PutBig32(empty, header + 16, static_cast<uint32_t>(2 + n));
        bytes += empty;
    }
    PutBig32(bytes, moov - 4, static_cast<uint32_t>(bytes.size() - (moov - 4)));
    return true;
}

// An MP4 whose `table` (of the first track) states `entries` entries.
bool TableStates(std::string& bytes, const char* table, uint32_t entries)
{
    const size_t at = bytes.find(table);
    if (at == std::string::npos)
        return false;
    PutBig32(bytes, at + 8, entries);
    return true;
}

// An H.264 stream whose sequence parameter set states the id 32 (at most 31
// are allowed): its pictures refer to a set that is not there.
bool ParameterSetOutOfRange(std::string& bytes)
{
    const size_t sps = bytes.find(std::string("\x00\x00\x01\x67", 4));
    if (sps == std::string::npos || sps + 8 >= bytes.size())
        return false;
    // After the profile, its constraints and the level: the id as an
    // unsigned Exp-Golomb number, 1 for 0. Five zeros start one above 31.
    bytes[sps + 7] = '\x04';
    return true;
}

} // namespace

// Each damaged source is refused at open as its true kind, naming its file:
// times that go back are damaged times, not a cut; a table too large to
// read, more tracks than a reader takes, or a parameter set out of range is
// damage, not a shortage of memory nor no media. Their whole twins, among
// them the FLVs with B-pictures whose tags are stamped with when each is
// decoded (x264's own writer and the ffmpeg program's), open whole.
TEST(SolvaneImportChecks, EachDamagedSourceIsRefusedAsItsTrueKindAndItsWholeTwinOpens)
{
    SOLVANE_REQUIRE_MEDIA();
    const std::string dir = Media::Get().Dir();
    auto pictures = [](int seconds, int rate) {
        return "-f lavfi -i testsrc2=size=160x120:rate=" + std::to_string(rate) +
               ":duration=" + std::to_string(seconds) + " ";
    };
    const std::string sound = "-f lavfi -i sine=frequency=440:duration=6 ";
    auto x264 = [&](int seconds, int rate, const std::string& name) {
        return Ff() + pictures(seconds, rate) + "-f yuv4mpegpipe - | x264 --quiet --no-progress --demuxer y4m -o '" +
               dir + "/" + name + "' - 2>/dev/null";
    };
    ASSERT_TRUE(MediaTest::Run(Ff() + pictures(6, 25) + sound + "-c:v flv1 -g 25 -c:a mp3 -ar 44100 back.flv"));
    ASSERT_TRUE(MediaTest::Run(Ff() + pictures(6, 25) + sound +
                               "-c:v libx264 -preset ultrafast -g 25 -c:a aac -cluster_time_limit 900 back.mkv"));
    ASSERT_TRUE(MediaTest::Run(Ff() + pictures(6, 25) + "-c:v libx264 -preset ultrafast tracks.mp4"));
    ASSERT_TRUE(MediaTest::Run(Ff() + pictures(6, 25) + "-c:v libx264 -bf 0 sets.h264"));
    const std::string flv = MediaTest::ReadBytes(dir + "/back.flv");
    const std::string mkv = MediaTest::ReadBytes(dir + "/back.mkv");
    const std::string mp4 = MediaTest::ReadBytes(dir + "/tracks.mp4");
    const std::string h264 = MediaTest::ReadBytes(dir + "/sets.h264");
    struct Case
    {
        std::string name;
        std::string make;  // run in the media folder, else
        std::string bytes; // written as the file
        bool made;
        FailureKind kind; // Unknown: whole
        double length;
        int pictures;
    };
    std::vector<Case> cases = {
        {"x264-bframes.flv", x264(6, 25, "x264-bframes.flv"), "", true, FailureKind::Unknown, 6.0, 150},
        {"x264-bframes-30.flv", x264(20, 30, "x264-bframes-30.flv"), "", true, FailureKind::Unknown, 20.0, 600},
        {"ffmpeg-bframes.flv", Ff() + pictures(6, 25) + "-c:v libx264 ffmpeg-bframes.flv", "", true,
         FailureKind::Unknown, 6.0, 150},
        {"ffmpeg-bframes-30.flv", Ff() + pictures(20, 30) + "-c:v libx264 ffmpeg-bframes-30.flv", "", true,
         FailureKind::Unknown, 20.0, 600},
        {"whole-back.flv", "", flv, true, FailureKind::Unknown, 6.0, 150},
        {"whole-back.mkv", "", mkv, true, FailureKind::Unknown, 6.0, 150},
        {"whole-tracks.mp4", "", mp4, true, FailureKind::Unknown, 6.0, 150},
        {"whole-sets.h264", "", h264, true, FailureKind::Unknown, 6.0, 150},
    };
    Case c{"few-empty-tracks.mp4", "", mp4, false, FailureKind::Unknown, 6.0, 150};
    c.made = EmptyTracksAdded(c.bytes, 3);
    cases.push_back(c);
    c = {"times-back.flv", "", flv, false, FailureKind::SourceTimesDamaged, 0, 0};
    c.made = FlvTimesGoBack(c.bytes, 3000, 2500);
    cases.push_back(c);
    c = {"clusters-back.mkv", "", mkv, false, FailureKind::SourceTimesDamaged, 0, 0};
    c.made = MoveMatroskaClusters(c.bytes, 3000, -2500);
    cases.push_back(c);
    // More tracks than FFmpeg's reader takes (1,000), and a table of more
    // entries than it allocates at once.
    c = {"many-empty-tracks.mp4", "", mp4, false, FailureKind::SourceUnreadable, 0, 0};
    c.made = EmptyTracksAdded(c.bytes, 1200);
    cases.push_back(c);
    c = {"table-too-large.mp4", "", mp4, false, FailureKind::SourceUnreadable, 0, 0};
    c.made = TableStates(c.bytes, "stts", 0x3FFFFFFF);
    cases.push_back(c);
    c = {"set-out-of-range.h264", "", h264, false, FailureKind::SourceUnreadable, 0, 0};
    c.made = ParameterSetOutOfRange(c.bytes);
    cases.push_back(c);
    ManagerHolder manager;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.made) << "the damage could not be made";
        const std::string path = dir + "/" + row.name;
        if (row.make.empty()) {
            ASSERT_TRUE(MediaTest::WriteBytes(path, row.bytes));
        } else {
            ASSERT_TRUE(MediaTest::Run(row.make));
        }
        const Opened opened = Open(manager.manager, path);
        if (row.kind != FailureKind::Unknown) {
            EXPECT_FALSE(opened.ok);
            EXPECT_EQ(FailureOf(opened.message).kind, row.kind) << opened.message;
            EXPECT_EQ(FailureOf(opened.message).Figure("file"), path) << opened.message;
            continue;
        }
        EXPECT_TRUE(opened.ok) << opened.message;
        if (!opened.ok)
            continue;
        EXPECT_NEAR(opened.length, row.length, 0.15);
        EXPECT_EQ(PicturesToTheEnd(manager.manager, path), row.pictures);
    }
}

// An AVI past 1 GiB goes on in OpenDML parts: one whole opens whole, and
// its twin without the second part (a copy that stopped where the first
// part ends, a RIFF whole in itself) is refused as cut, naming how far its
// parts reach of what its super index states.
TEST(SolvaneImportChecks, AnOpenDmlAviMissingAPartIsCutAndAWholeOneOpensWhole)
{
    SOLVANE_REQUIRE_MEDIA();
    // Uncompressed pictures of 3 MB each: 400 of them pass 1 GiB.
    ASSERT_TRUE(MediaTest::Run(Ff() + "-f lavfi -i color=black:size=1920x1080:rate=25:duration=16 -c:v rawvideo "
                                      "-pix_fmt yuv420p opendml.avi"));
    const std::string path = Media::Get().Path("opendml.avi");
    ManagerHolder manager;
    {
        const Opened opened = Open(manager.manager, path);
        ASSERT_TRUE(opened.ok) << opened.message;
        EXPECT_NEAR(opened.length, 16.0, 0.1);
        EXPECT_EQ(PicturesToTheEnd(manager.manager, path), 400);
    }
    std::string head(8, '\0');
    {
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in.read(&head[0], 8));
    }
    ASSERT_EQ(head.substr(0, 4), "RIFF");
    const uint64_t firstPart = 8 + (static_cast<uint64_t>(static_cast<uint8_t>(head[4])) |
                                    static_cast<uint64_t>(static_cast<uint8_t>(head[5])) << 8 |
                                    static_cast<uint64_t>(static_cast<uint8_t>(head[6])) << 16 |
                                    static_cast<uint64_t>(static_cast<uint8_t>(head[7])) << 24);
    ASSERT_TRUE(MediaTest::Run("truncate -s " + std::to_string(firstPart) + " '" + path + "'"));
    const Opened opened = Open(manager.manager, path);
    EXPECT_FALSE(opened.ok);
    const QuentaBased::Failure cut = FailureOf(opened.message);
    EXPECT_EQ(cut.kind, FailureKind::SourceCut) << opened.message;
    EXPECT_EQ(cut.Figure("file"), path);
    EXPECT_EQ(cut.Figure("stated"), "16.00") << opened.message;
    // The first part holds the pictures of its gigabyte.
    EXPECT_NEAR(std::atof(cut.Figure("reached").c_str()), 1024.0 * 1024 * 1024 / (1920 * 1080 * 3 / 2) / 25, 0.5)
        << opened.message;
    std::remove(path.c_str());
}
