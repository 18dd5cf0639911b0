// The exporter's write side: encoders by the profile's codec names into
// containers by format, checked with ffprobe; two passes; a copy of the
// compressed packets that keeps every byte; a refusing disk; a caller's
// output stream.

#include "CFFExporter.h"
#include "CFFOutputFile.h"
#include "Failure.h"
#include "../SolvaneTestMedia.h"
#include "../../../ProbeOutput.h"

#include "ICompressedFrame.h"
#include "IRawAudioFrame.h"
#include "IRawVideoFrame.h"
#include "MoorlanTypes.h"
#include "quenta_base_streams.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

using namespace Moorland;
using Solvane::CFFExporter;
using Solvane::ExportSettings;

namespace {

using MediaTest::Capture;

// The values of the first stream of a kind and of the file, its frames
// counted.
std::map<std::string, std::string> Probe(const std::string& path, const char* kind)
{
    // nb_read_frames is ffprobe's count of frames it has really read, so a file whose header
    // promises more than it holds fails the tests that expect 50.
    return MediaTest::Probe(path, kind,
                            "stream=codec_name,width,height,r_frame_rate,sample_rate,"
                            "channels,nb_read_frames:format=duration",
                            true);
}

// The same of the first picture and the first sound stream at once.
MediaTest::ProbedFile Streams(const std::string& path)
{
    return MediaTest::ProbeFile(path, "codec_name,width,height,r_frame_rate,sample_rate,channels,nb_read_frames",
                                "format=duration", true);
}

// The result is one text covering picture and sound. The copy test compares it between files of
// different containers, so it has to depend on the streams and not on how they are wrapped.
std::string StreamHashes(const std::string& path)
{
    return MediaTest::HashStreams({path, {":v", ":a"}}, true);
}

// A null codec name leaves that kind of stream absent from the settings, which is how a test asks
// for a file without sound. The tests change single fields afterwards, so the 320x240, 25 fps and
// stereo 44100 Hz given here are the base that their expected figures rest on.
ExportSettings Settings(const char* format, const char* video, const char* audio)
{
    ExportSettings s;
    s.format = format;
    if (video) {
        s.video.present = true;
        s.video.codec = video;
        s.video.width = 320;
        s.video.height = 240;
        s.video.frameRate = 25.0;
        s.video.bitrateKbps = 400;
    }
    if (audio) {
        s.audio.present = true;
        s.audio.codec = audio;
        s.audio.bitrate = 96000;
        s.audio.sampleRate = 44100;
        s.audio.channels = 2;
    }
    return s;
}

// Lets std::unique_ptr hold the media interfaces, which are given back through Release() and not
// through delete. The call operator is a template, so one deleter serves sources, importers and
// packet sources alike.
struct Released
{
    template <typename T> void operator()(T* p) const
    {
        if (p)
            p->Release();
    }
};

// The failure a message carries; an empty one (of kind Unknown) when it
// carries none.
QuentaBased::Failure Failed(const std::string& message)
{
    // The check is an EXPECT because gtest's ASSERT macros return without a value and so can't
    // stand in a function that returns one. After a mismatch the caller goes on with the default
    // failure, and its own comparisons then fail too.
    QuentaBased::Failure failure;
    EXPECT_TRUE(QuentaBased::ReadFailure(message, &failure)) << message;
    return failure;
}

// gtest builds a new fixture for each test, so the manager isn't shared between tests. The folder
// behind Out() comes from the common media object, so output names have to differ wherever one
// test must not meet another's file.
class ExporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SOLVANE_REQUIRE_MEDIA();
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use the
        // manager without checking it again.
        ASSERT_NE(manager.manager, nullptr);
    }

    std::string Out(const std::string& name) const { return SolvaneTest::Media::Get().Path(name.c_str()); }

    // Reads the fixture clip into an encoding muxer, pass after pass. The
    // first failure's message, or "" when every call succeeded.
    std::string Transcode(CFFExporter& exporter, int passes)
    {
        // The number of passes is set once, before the first BeginWriting. Then every pass is a
        // full round of new source, BeginWriting, frames and EndWriting, and Close comes after the
        // last one. An early return skips EndWriting and Close, which leaves the clean-up to the
        // exporter's destructor.
        IEncodingMuxer* muxer = exporter.GetEncodingMuxer();
        if (!muxer || !muxer->SetEncodingPass(passes))
            return SolvaneTest::LastMessage();
        for (int pass = 0; pass < passes; ++pass) {
            // The source is opened anew for each pass, because the pass before has read its own to
            // the end and both passes must see the same frames.
            std::unique_ptr<IAVSource, Released> source(manager->CreateSourceFromAddress(
                SolvaneTest::Media::Get().Clip().c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
            if (!source)
                return SolvaneTest::LastMessage();
            if (!muxer->BeginWriting())
                return SolvaneTest::LastMessage();
            IRawAudioFrame* audio = nullptr;
            IRawVideoFrame* video = nullptr;
            void* other = nullptr;
            while (source->ReadFrames(&audio, &video, &other, AVReadBoth)) {
                // A stream that the settings leave out has the id -1, so its frames are read and
                // dropped here. That lets a profile without sound use the same loop.
                if (video && exporter.VideoStreamId() >= 0 && !muxer->WriteVideo(exporter.VideoStreamId(), video))
                    return SolvaneTest::LastMessage();
                if (audio && exporter.AudioStreamId() >= 0 && !muxer->WriteAudio(exporter.AudioStreamId(), audio))
                    return SolvaneTest::LastMessage();
            }
            // The last ReadFrames may have left a message behind. Clearing it first makes the code
            // read after EndWriting speak of EndWriting alone, whose return value isn't looked at.
            GetQuentaException()->Clear();
            muxer->EndWriting();
            if (SolvaneTest::LastCode() != 0)
                return SolvaneTest::LastMessage();
        }
        // Closing belongs to the successful path, so the callers can probe the file as soon as
        // this returns an empty text.
        exporter.Close();
        return "";
    }

    SolvaneTest::ManagerHolder manager;
};

// One row of the table: what the profile asks for and what ffprobe must then report. The two
// differ where a profile name is an encoder or an alias, as libx264 gives h264 and libmp3lame
// gives mp3.
struct CodecCase
{
    const char* file;
    const char* format;
    const char* video;
    const char* audio;
    const char* videoName; // as ffprobe names it
    const char* audioName;
};

TEST_F(ExporterTest, EncodesEveryEverydayCodecIntoItsContainer)
{
    // The names are of several sorts on purpose of coverage: FFmpeg encoders such as libx264, the
    // plain codec name h264, and profile names such as "Apple ProRes 422(LT)" and "pcm", which
    // must end up as prores and pcm_s16le. The last row states no format, so the container has to
    // follow from the .mkv ending.
    const CodecCase cases[] = {
        {"x264.mp4", "mp4", "libx264", "aac", "h264", "aac"},
        {"h264alias.mkv", "matroska", "h264", "flac", "h264", "flac"},
        {"xvid.avi", "avi", "mpeg4", "libmp3lame", "mpeg4", "mp3"},
        {"vp8.webm", "webm", "libvpx", "libopus", "vp8", "opus"},
        {"prores.mov", "mov", "Apple ProRes 422(LT)", "pcm", "prores", "pcm_s16le"},
        {"dvd.mpg", "dvd", "mpeg2video", "ac3", "mpeg2video", "ac3"},
        {"flash.flv", "flv", "flv", "libmp3lame", "flv1", "mp3"},
        {"windows.wmv", "asf", "wmv2", "wmav2", "wmv2", "wmav2"},
        {"photo.mkv", "", "mjpeg", "libvorbis", "mjpeg", "vorbis"},
    };
    for (const CodecCase& c : cases) {
        SCOPED_TRACE(c.file);
        CFFExporter exporter;
        exporter.SetSettings(Settings(c.format, c.video, c.audio));
        ASSERT_TRUE(exporter.Open(Out(c.file).c_str())) << SolvaneTest::LastMessage();
        MovieInfo* info = exporter.GetOutputMovieInfo();
        ASSERT_NE(info, nullptr);
        // One picture and one sound stream, already known after Open and before anything is
        // written.
        EXPECT_EQ(info->streamCount, 2u);
        ASSERT_EQ(Transcode(exporter, 1), "");

        MediaTest::ProbedFile probed = Streams(Out(c.file));
        // A reference to a map that isn't const, so reading a key ffprobe didn't report gives an
        // empty text. The comparison then fails with a readable message instead of throwing.
        auto& v = probed.video;
        EXPECT_EQ(v["codec_name"], c.videoName);
        EXPECT_EQ(v["width"], "320");
        EXPECT_EQ(v["height"], "240");
        EXPECT_EQ(v["r_frame_rate"], "25/1");
        // Two seconds at 25 fps make 50 pictures. The length below may lie between 1.9 and 2.1 s,
        // since sound comes in whole codec frames (1024 samples of AAC are about 23 ms) and
        // needn't end with the last picture.
        EXPECT_EQ(v["nb_read_frames"], "50");
        EXPECT_NEAR(std::atof(v["duration"].c_str()), 2.0, 0.1);
        auto& a = probed.audio;
        EXPECT_EQ(a["codec_name"], c.audioName);
        // The sample rate isn't compared, because it can't be the same for every row: Opus has no
        // 44100 Hz mode.
        EXPECT_EQ(a["channels"], "2");
    }
}

TEST_F(ExporterTest, ChangesSizeRateAndAspectAsTheProfileAsks)
{
    ExportSettings s = Settings("mp4", "libx264", nullptr);
    s.video.width = 161; // odd sizes are made even for 4:2:0
    s.video.height = 120;
    s.video.frameRate = 12.5;
    s.video.aspect = "16:9";
    CFFExporter exporter;
    exporter.SetSettings(s);
    ASSERT_TRUE(exporter.Open(Out("small.mp4").c_str()));
    // Settings() was given no sound codec, and Transcode relies on this negative id to skip the
    // clip's sound.
    EXPECT_EQ(exporter.AudioStreamId(), -1);
    ASSERT_EQ(Transcode(exporter, 1), "");
    MediaTest::ProbedFile probed = MediaTest::ProbeFile(
        Out("small.mp4"), "codec_name,width,height,r_frame_rate,nb_read_frames,display_aspect_ratio", "", true);
    auto& v = probed.video;
    EXPECT_EQ(v["width"], "160");
    EXPECT_EQ(v["height"], "120");
    EXPECT_EQ(v["r_frame_rate"], "25/2");
    // Half the rate over the same two seconds: 2 x 12.5 = 25 pictures, so pictures must be dropped
    // and not merely shown for longer.
    EXPECT_EQ(v["nb_read_frames"], "25");
    // 160x120 is 4:3 in square pixels. To be shown as 16:9 the file has to carry a pixel aspect of
    // (16/9) / (4/3) = 4:3, so this checks that the aspect is stored and the size left alone.
    EXPECT_EQ(v["display_aspect_ratio"], "16:9");
    EXPECT_TRUE(probed.audio.count("codec_name") == 0);
}

TEST_F(ExporterTest, TwoPassesWriteOneFileAndLeaveNoStatistics)
{
    // Statistics go to the temporary folder; a private one shows what this
    // export leaves behind whatever other programs do in /tmp meanwhile.
    const std::string statsDir = Out("twopass-tmp");
    // A folder left from an earlier run is accepted, hence EEXIST counts as success.
    ASSERT_EQ(::mkdir(statsDir.c_str(), 0700) == 0 || errno == EEXIST, true);
    const char* oldTmp = std::getenv("TMPDIR");
    // The value is copied before setenv runs, since the pointer from getenv may no longer be valid
    // once the environment changes.
    const std::string savedTmp = oldTmp != nullptr ? oldTmp : "";
    ::setenv("TMPDIR", statsDir.c_str(), 1);
    // A failed ASSERT returns from the test at once, so the variable is put back by a destructor.
    // The flag tells an unset variable from one set to an empty text, which need different calls
    // to restore.
    struct RestoreTmp
    {
        std::string value;
        bool had;
        ~RestoreTmp() { had ? ::setenv("TMPDIR", value.c_str(), 1) : ::unsetenv("TMPDIR"); }
    } restore{savedTmp, oldTmp != nullptr};
    // These two encoders hand over their first-pass figures differently in FFmpeg: x264 can write
    // a statistics file itself, while mpeg4 gives its caller text in stats_out. Both ways must
    // leave the folder clean.
    for (const char* codec : {"libx264", "mpeg4"}) {
        SCOPED_TRACE(codec);
        CFFExporter exporter;
        exporter.SetSettings(Settings("mp4", codec, "aac"));
        const std::string path = Out(std::string("twopass-") + codec + ".mp4");
        ASSERT_TRUE(exporter.Open(path.c_str()));
        ASSERT_EQ(Transcode(exporter, 2), "");
        MediaTest::ProbedFile probed = Streams(path);
        EXPECT_EQ(probed.video["nb_read_frames"], "50");
        EXPECT_EQ(probed.audio["codec_name"], "aac");
        // grep -c prints 0 and a newline when nothing matches, also for an empty folder, so the
        // expected text is exactly that. It is checked while the exporter still exists, which
        // means the statistics must be gone once Transcode has closed it.
        EXPECT_EQ(Capture("ls '" + statsDir + "' | grep -c fablecut-2pass"), "0\n");
    }
}

// A first pass writes no file, yet both encoding muxers report what its
// encoder has made, so a two-pass job shows progress from its start.
TEST_F(ExporterTest, TheFirstOfTwoPassesReportsWhatItHasEncoded)
{
    SOLVANE_REQUIRE_MEDIA();
    for (bool multi : {false, true}) {
        SCOPED_TRACE(multi ? "multi-stream muxer" : "encoding muxer");
        ExportSettings settings = Settings("mp4", "mpeg4", "aac");
        if (multi) {
            Solvane::StreamExportSettings video;
            video.type = StreamTypeVideo;
            video.video = settings.video;
            Solvane::StreamExportSettings audio;
            audio.type = StreamTypeAudio;
            audio.audio = settings.audio;
            // The order sets the stream numbers used below: the pictures are stream 0, which
            // WriteFrame and GetDataRateStats are given directly for the multi-stream muxer.
            settings.streams = {video, audio};
        }
        CFFExporter exporter;
        exporter.SetSettings(settings);
        const std::string path = Out(multi ? "firstpass-multi.mp4" : "firstpass.mp4");
        ASSERT_TRUE(exporter.Open(path.c_str()));
        // Exactly one of the two pointers is asked for in each round, and every later call picks
        // its muxer by the same flag.
        IEncodingMuxer* encoding = multi ? nullptr : exporter.GetEncodingMuxer();
        IMultiMuxer2* streams = multi ? exporter.GetMultiMuxer() : nullptr;
        ASSERT_TRUE(multi ? streams != nullptr : encoding != nullptr) << SolvaneTest::LastMessage();
        ASSERT_TRUE(multi ? streams->SetEncodingPass(2) : encoding->SetEncodingPass(2));
        ASSERT_TRUE(multi ? streams->BeginWriting() : encoding->BeginWriting()) << SolvaneTest::LastMessage();
        std::unique_ptr<IAVSource, Released> source(manager->CreateSourceFromAddress(
            SolvaneTest::Media::Get().Clip().c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(source, nullptr) << SolvaneTest::LastMessage();
        IRawAudioFrame* audio = nullptr;
        IRawVideoFrame* video = nullptr;
        // The loop header has no step because a read may return without a picture. Counting
        // happens in the body, so the loop ends after 25 real pictures or when the clip runs out.
        for (int pictures = 0; pictures < 25 && source->ReadFrames(&audio, &video, nullptr, AVReadVideoOnly);) {
            if (!video)
                continue;
            ++pictures;
            ASSERT_TRUE(multi ? streams->WriteFrame(0, false, StreamTypeVideo, video)
                              : encoding->WriteVideo(exporter.VideoStreamId(), video))
                << SolvaneTest::LastMessage();
        }
        uint64_t bytes = 0;
        uint32_t ms = 0;
        if (multi)
            streams->GetDataRateStats(0, &bytes, &ms);
        else
            encoding->GetDataRateStats(exporter.VideoStreamId(), &bytes, &ms);
        EXPECT_GT(bytes, 0u);
        // 25 pictures at 25 fps are 1000 ms. An encoder may hold some back, and the lower bound
        // leaves room for five of them: 5 x 40 ms = 200 ms. The figures are read before
        // EndWriting, as a progress display would read them in the middle of a pass.
        EXPECT_GE(ms, 800u);
        EXPECT_LE(ms, 1000u);
        EXPECT_FALSE(std::ifstream(path).good()) << "a first pass writes no file";
        // The pass is given up without EndWriting, so Close has to cope with a job stopped
        // halfway.
        exporter.Close();
    }
}

TEST_F(ExporterTest, RefusedSettingsAndWritesComeBackWithTheirReason)
{
    {
        CFFExporter exporter;
        exporter.SetSettings(Settings("mp4", "nosuchcodec", "aac"));
        // Open succeeds although the encoder doesn't exist. The codec is looked up later, so the
        // refusal must come out of Transcode.
        ASSERT_TRUE(exporter.Open(Out("bad.mp4").c_str()));
        EXPECT_NE(Transcode(exporter, 1).find("failure:CodecMissing; codec=nosuchcodec; role=encoder; stream=video"),
                  std::string::npos);
    }
    {
        CFFExporter exporter;
        // Neither the format nor the file's ending names a container here, and this is refused by
        // Open itself, before any muxer is asked for.
        exporter.SetSettings(Settings("", "libx264", "aac"));
        EXPECT_FALSE(exporter.Open(Out("noformat.unknownext").c_str()));
        const QuentaBased::Failure failure = Failed(SolvaneTest::LastMessage());
        EXPECT_EQ(failure.kind, FailureKind::OutputContainerUnknown);
        EXPECT_EQ(failure.Figure("file"), Out("noformat.unknownext"));
    }
    {
        // A disk that takes nothing: the failure names the file and the
        // reason; nothing is reported as written.
        CFFExporter exporter;
        exporter.SetSettings(Settings("matroska", "libx264", "aac"));
        // On Linux every write to /dev/full fails with ENOSPC while opening it works, so the error
        // can't appear before data is written out. The format is stated because the name has no
        // ending to choose by.
        ASSERT_TRUE(exporter.Open("/dev/full"));
        const std::string message = Transcode(exporter, 1);
        EXPECT_NE(message.find("/dev/full"), std::string::npos) << message;
        EXPECT_NE(message.find("No space left"), std::string::npos) << message;
    }
    {
        CFFExporter exporter;
        exporter.SetSettings(Settings("mp4", "libx264", "aac"));
        // The folder isn't there, yet Open succeeds: the file is created later, so ENOENT arrives
        // through Transcode. The failure must carry the error number and the path as figures of
        // their own.
        ASSERT_TRUE(exporter.Open(Out("missing-folder/x.mp4").c_str()));
        const QuentaBased::Failure failure = Failed(Transcode(exporter, 1));
        EXPECT_EQ(failure.kind, FailureKind::SystemFailure);
        EXPECT_EQ(failure.Figure("errno"), std::to_string(ENOENT));
        EXPECT_EQ(failure.Figure("file"), Out("missing-folder/x.mp4"));
    }
}

TEST_F(ExporterTest, WritesIntoACallersStream)
{
    const std::string path = Out("stream.mkv");
    // The stream stays the caller's. The inner scope destroys the exporter first, so nothing can
    // still write to the stream when it is freed, and the exporter must not free it as well.
    auto* stream = new QuentaBased::CFileStream(path, 0xFFFF);
    {
        CFFExporter exporter;
        exporter.SetSettings(Settings("matroska", "mpeg4", "aac"));
        ASSERT_TRUE(exporter.OpenOutputStream(stream));
        ASSERT_EQ(Transcode(exporter, 1), "");
    }
    stream->Free();
    EXPECT_EQ(Probe(path, "v")["nb_read_frames"], "50");
}

TEST_F(ExporterTest, CopiedPacketsKeepEveryByte)
{
    const std::string clip = SolvaneTest::Media::Get().Clip();
    std::unique_ptr<IAVImporter, Released> importer(manager->CreateImporter(clip.c_str()));
    ASSERT_NE(importer, nullptr);
    MovieInfo* movie = importer->GetMovieInfoAt(0);
    ASSERT_NE(movie, nullptr);
    // Index 0 stands for pictures and 1 for sound throughout this test, with -1 meaning not found.
    // If the clip had several streams of a kind, the last would win. The pointer kept beside it
    // refers to the importer's own data and is valid only as long as the importer lives.
    int ids[2] = {-1, -1};
    const StreamInfo* video = nullptr;
    for (uint32_t i = 0; i < movie->streamCount; ++i) {
        if (movie->streams[i].type == StreamTypeVideo) {
            ids[0] = movie->streams[i].id;
            video = &movie->streams[i];
        }
        if (movie->streams[i].type == StreamTypeAudio)
            ids[1] = movie->streams[i].id;
    }
    ASSERT_NE(video, nullptr);
    std::unique_ptr<IAVCompressedSource, Released> packets(importer->CreatePacketSource(movie->id, 2, ids));
    ASSERT_NE(packets, nullptr);

    for (const char* name : {"copy.mkv", "copy.mp4"}) {
        SCOPED_TRACE(name);
        // The first round reads the packets to the end, so the second one has to go back to the
        // start or it would copy nothing.
        ASSERT_TRUE(packets->Seek(0));
        // The picture codec is named after the clip's own, since packets are passed on unencoded
        // and the container must describe what they really hold. With no format stated, the ending
        // of each name chooses it.
        ExportSettings s = Settings("", video->codecName, "aac");
        s.video.frameRate = 25.0;
        CFFExporter exporter;
        exporter.SetSettings(s);
        ASSERT_TRUE(exporter.Open(Out(name).c_str()));
        INoEncodingMuxer* muxer = exporter.GetNoEncodingMuxer();
        ASSERT_NE(muxer, nullptr);
        // Headers and the sound format go in before BeginWriting, because a container states its
        // streams' parameters in its header. A stream without a header of its own is left as it
        // is.
        for (int k = 0; k < 2; ++k) {
            int size = 0;
            const uint8_t* header = packets->GetStreamHeader(ids[k], &size);
            if (header)
                muxer->SetStreamHeader(k == 0 ? exporter.VideoStreamId() : exporter.AudioStreamId(), header, size);
        }
        AudioFormatInfo format{};
        ASSERT_TRUE(packets->GetAudioFormat(ids[1], &format));
        muxer->SetAudioFormat(exporter.AudioStreamId(), &format);
        ASSERT_TRUE(muxer->BeginWriting()) << SolvaneTest::LastMessage();
        int id = -1, reserved = 0;
        // The packet source was created for just these two ids, so a packet that isn't a picture
        // must be sound. The id is mapped to the exporter's numbering, which needn't match the
        // clip's.
        while (ICompressedFrame* p = packets->ReadPacket(&id, &reserved))
            ASSERT_TRUE(muxer->WritePacket(id == ids[0] ? exporter.VideoStreamId() : exporter.AudioStreamId(), p))
                << SolvaneTest::LastMessage();
        GetQuentaException()->Clear();
        muxer->EndWriting();
        EXPECT_EQ(SolvaneTest::LastCode(), 0) << SolvaneTest::LastMessage();
        exporter.Close();
        EXPECT_EQ(StreamHashes(Out(name)), StreamHashes(clip));
    }
}

} // namespace

namespace {

// A 16x16 MPEG-4 picture stream counted in milliseconds, enough for the
// output file's own checks.
void AddSmallVideoStream(Solvane::CFFOutputFile& out)
{
    // No codec header is set. The time base is a request that a muxer may replace when the file's
    // header is written, so the tests pass each packet's time base to Write and never assume the
    // stored one.
    AVStream* st = out.AddStream();
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_MPEG4;
    st->codecpar->width = 16;
    st->codecpar->height = 16;
    st->time_base = AVRational{1, 1000};
}

// Where the first box of a kind begins in an MP4 file; npos when none.
size_t BoxOffset(const std::string& path, const char* box)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return std::string::npos;
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    std::fclose(f);
    // What is found is the box's four-letter type, which follows its 32-bit size, so the offset
    // lies 4 bytes past the box's true start. Every offset is shifted alike and comparing two of
    // them still gives the order of the boxes.
    return bytes.find(box);
}

// The most pictures from one key frame to the next, and how many key frames.
std::pair<int, int> KeyFrameSpacing(const std::string& path)
{
    // Works on one row of flags per packet, where K marks a key frame. For the rows K _ _ K _ the
    // second key closes a run of 3, the last run is 2, and the result is {3, 2}.
    std::istringstream flags(MediaTest::PacketRows(path, "v:0", {"flags"}));
    int longest = 0, run = 0, keys = 0;
    bool started = false;
    for (std::string line; std::getline(flags, line);) {
        if (line.find('K') != std::string::npos) {
            // Packets ahead of the first key frame belong to no group, so their run is dropped and
            // not measured.
            if (started)
                longest = std::max(longest, run);
            started = true;
            run = 0;
            ++keys;
        }
        ++run;
    }
    // The last group has no key frame after it to close it, so its run is taken in here. With no
    // key frame at all the result is the number of packets, which makes a bound on the spacing
    // fail.
    return {std::max(longest, run), keys};
}

// One profile and what its file must show. An empty fourcc or pixelFormat, or a kbps of 0, states
// nothing and leaves the choice to the exporter and the encoder.
struct OptionCase
{
    const char* name;
    const char* format;
    const char* codec;
    int width, height;
    double fps;
    int kbps;
    const char* fourcc;
    const char* pixelFormat;
    Solvane::FFOptions video;
    Solvane::FFOptions muxer;
    // What ffprobe must say of the video stream.
    std::map<std::string, std::string> expect;
    int longestGop; // 0: not checked
};

// One file per stated setting: H.264's profile and level, intra MPEG-2
// 4:2:2, ProRes and DNxHD flavours, DV, HEVC's tag, DVD and fast start.
std::vector<OptionCase> StatedSettingCases()
{
    // The rate reaches the exporter as a double of about 29.97, and the DV row expects ffprobe to
    // show 30000/1001, so the exact fraction has to be recovered from it.
    const double ntsc = 30000.0 / 1001;
    // Some rows hold a second check. prores-hq gives no profile option, so HQ must follow from the
    // FourCC apch. dv-ntsc-default gives no picture format, and yuv411p must be chosen for it. The
    // DVD row asks for 12000 kbit/s, more than a disc allows, to show the limit at work. Level
    // "3.0" comes back from ffprobe as 30. The number ending a row bounds the key frame distance:
    // 1 for intra only, 18 for the DVD.
    return {
        {"baseline.mp4",
         "mp4",
         "h264",
         320,
         240,
         25,
         800,
         "",
         "yuv420p",
         {{"preset", "veryfast"}, {"profile", "baseline"}, {"level", "3.0"}},
         {},
         {{"profile", "Constrained Baseline"}, {"level", "30"}, {"has_b_frames", "0"}, {"pix_fmt", "yuv420p"}},
         0},
        {"intra422.mov",
         "mov",
         "mpeg2video",
         320,
         240,
         25,
         8000,
         "",
         "yuv422p",
         {{"g", "1"}},
         {},
         {{"pix_fmt", "yuv422p"}, {"profile", "4:2:2"}},
         1},
        {"prores-hq.mov",
         "mov",
         "prores_ks",
         320,
         240,
         25,
         0,
         "apch",
         "yuv422p10le",
         {},
         {},
         {{"codec_tag_string", "apch"}, {"profile", "HQ"}},
         0},
        {"prores-proxy.mov",
         "mov",
         "prores_ks",
         320,
         240,
         25,
         0,
         "apco",
         "yuv422p10le",
         {{"profile", "0"}},
         {},
         {{"codec_tag_string", "apco"}, {"profile", "Proxy"}},
         0},
        {"dnxhd.mov",
         "mov",
         "dnxhd",
         1280,
         720,
         25,
         90000,
         "AVdn",
         "yuv422p",
         {},
         {},
         {{"profile", "DNXHD"}, {"codec_tag_string", "AVdn"}},
         0},
        {"dv-ntsc.mov",
         "mov",
         "dvvideo",
         720,
         480,
         ntsc,
         0,
         "dvc ",
         "yuv411p",
         {},
         {},
         {{"pix_fmt", "yuv411p"}, {"r_frame_rate", "30000/1001"}},
         0},
        {"hvc1.mp4",
         "mp4",
         "hevc",
         320,
         240,
         25,
         500,
         "hvc1",
         "yuv420p",
         {{"preset", "ultrafast"}},
         {},
         {{"codec_tag_string", "hvc1"}},
         0},
        {"dv-ntsc-default.dv", "dv", "dvvideo", 720, 480, ntsc, 0, "", "", {}, {}, {{"pix_fmt", "yuv411p"}}, 0},
        {"dvd.vob",
         "dvd",
         "mpeg2video",
         720,
         480,
         ntsc,
         12000,
         "",
         "yuv420p",
         {},
         {},
         {{"codec_name", "mpeg2video"}},
         18},
        {"faststart.mp4",
         "mp4",
         "mpeg4",
         320,
         240,
         25,
         400,
         "",
         "",
         {},
         {{"movflags", "+faststart"}},
         {{"codec_name", "mpeg4"}},
         0},
    };
}

} // namespace

// What a profile states beyond codec, size and rate reaches the file: the
// encoder's and the muxer's options, the picture format, the FourCC, and the
// flavours the FourCC or the bitrate names; the exporter's own defaults keep
// within what a disc player reads.
TEST_F(ExporterTest, EveryStatedSettingReachesTheFile)
{
    const std::vector<OptionCase> cases = StatedSettingCases();
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExportSettings s = Settings(c.format, c.codec, "aac");
        // The sound follows the container: ac3 for DVD, 16-bit PCM for mov and dv, and AAC from
        // Settings() for mp4. Raw DV also gets 48000 Hz in place of the common 44100.
        if (std::string(c.format) == "mov" || std::string(c.format) == "dvd" || std::string(c.format) == "dv")
            s.audio.codec = std::string(c.format) == "dvd" ? "ac3" : "pcm_s16le";
        if (std::string(c.format) == "dv")
            s.audio.sampleRate = 48000;
        s.video.width = c.width;
        s.video.height = c.height;
        s.video.frameRate = c.fps;
        s.video.bitrateKbps = c.kbps;
        s.video.fourcc = c.fourcc;
        s.video.pixelFormat = c.pixelFormat;
        s.video.options = c.video;
        // Asked for every format by name, not just for DVD, so a row for another container also
        // shows that its limits don't get in the way.
        s.video.limits = Moorland::ContainerRules::DiscVideoLimits(c.format);
        s.formatOptions = c.muxer;
        CFFExporter exporter;
        exporter.SetSettings(s);
        // The prefix keeps these files apart from those of other tests in the shared folder. The
        // checks after the loop open three of them again by the same names.
        const std::string path = Out(std::string("stated-") + c.name);
        ASSERT_TRUE(exporter.Open(path.c_str()));
        ASSERT_EQ(Transcode(exporter, 1), "");
        std::map<std::string, std::string> v = MediaTest::Probe(
            path, "v", "stream=codec_name,codec_tag_string,profile,level,pix_fmt,has_b_frames,r_frame_rate");
        // Just the values a row names are compared, so the expectations stay free of details that
        // an FFmpeg build may choose for itself.
        for (const auto& [key, value] : c.expect)
            EXPECT_EQ(v[key], value) << key;
        if (c.longestGop > 0) {
            EXPECT_LE(KeyFrameSpacing(path).first, c.longestGop);
        }
        // Decodes the whole file and throws the result away. With errors alone printed and the
        // error stream captured, an empty text means that the decoder had nothing to object to.
        EXPECT_EQ(Capture("ffmpeg -v error -xerror -i '" + path + "' -f null - 2>&1"), "");
    }
    // The index before the data only where the profile asks for it.
    EXPECT_LT(BoxOffset(Out("stated-faststart.mp4"), "moov"), BoxOffset(Out("stated-faststart.mp4"), "mdat"));
    // An MP4 index is complete only when the last packet is known, so by default it lands behind
    // the data. This is the counterpart that shows the option, and not a habit of the exporter,
    // moved it in the file above.
    EXPECT_GT(BoxOffset(Out("stated-baseline.mp4"), "moov"), BoxOffset(Out("stated-baseline.mp4"), "mdat"));
    // DVD players take at most 9.8 Mbit/s of video, whatever the profile's rate.
    const std::string rate = MediaTest::StreamRows(Out("stated-dvd.vob"), "v:0", "stream=max_bit_rate");
    // The profile asked for 12000 kbit/s, that is 12,000,000 bit/s, so a rate passed through
    // unchanged would exceed this bound.
    EXPECT_LE(std::atol(rate.c_str()), 9800000) << rate;
}

TEST_F(ExporterTest, AnOptionFFmpegDoesNotKnowFailsTheJobByName)
{
    struct Case
    {
        Solvane::FFOptions video, audio, muxer;
        const char* text;
    };
    // The rows fail at different points: a name the encoder lacks, a value that is refused when
    // the encoder is opened, and a text where a number is needed. The last two rows do the same
    // for the sound encoder and the muxer. The profile says h264, but the message must name the
    // encoder really used, libx264.
    const Case cases[] = {
        {{{"no_such_option", "1"}}, {}, {}, "video encoder libx264 has no option \"no_such_option\""},
        {{{"profile", "no-such-profile"}}, {}, {}, "libx264 with the options profile=no-such-profile"},
        {{{"g", "many"}}, {}, {}, "refuses \"many\" for its option \"g\""},
        {{}, {{"no_such_audio_option", "2"}}, {}, "audio encoder aac has no option \"no_such_audio_option\""},
        {{}, {}, {{"no_such_muxer_option", "3"}}, "muxer mp4 has no option \"no_such_muxer_option\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ExportSettings s = Settings("mp4", "h264", "aac");
        s.video.options = c.video;
        s.audio.options = c.audio;
        s.formatOptions = c.muxer;
        CFFExporter exporter;
        exporter.SetSettings(s);
        ASSERT_TRUE(exporter.Open(Out("unknown-option.mp4").c_str()));
        // A setting of the profile's: the window says so, the log which one.
        const QuentaBased::Failure failure = Failed(Transcode(exporter, 1));
        EXPECT_EQ(failure.kind, FailureKind::MediaStepFailed);
        EXPECT_EQ(failure.Figure("why"), "BadSettings");
        EXPECT_NE(failure.Figure("detail").find(c.text), std::string::npos) << failure.Figure("detail");
    }
    // A picture format is checked apart from the options, since it is a field of its own. FFmpeg's
    // mpeg4 encoder takes yuv420p, and with no sound in the profile the failure can only come from
    // the pictures.
    ExportSettings s = Settings("mp4", "mpeg4", nullptr);
    s.video.pixelFormat = "yuv444p";
    CFFExporter exporter;
    exporter.SetSettings(s);
    ASSERT_TRUE(exporter.Open(Out("bad-pixfmt.mp4").c_str()));
    const QuentaBased::Failure failure = Failed(Transcode(exporter, 1));
    EXPECT_EQ(failure.Figure("step"), "EncodePictures");
    EXPECT_EQ(failure.Figure("why"), "BadSettings");
    EXPECT_NE(failure.Figure("detail").find("can't take yuv444p pictures"), std::string::npos);
}

namespace {

// Sound of its own buffer whose layout the caller chooses; its copies are
// heap frames that free themselves.
class OwnSound final : public IRawAudioFrame
{
public:
    // Room for 1024 samples x 2 channels x 2 bytes = 4096 zero bytes, which is silence in 16-bit
    // sound. The buffer is the same whatever format is claimed, so a bad format changes nothing
    // but the answer of GetSampleFormat.
    OwnSound(int format, int64_t time) : m_format(format), m_time(time), m_bytes(1024 * 2 * 2, 0) {}
    void Free() override
    {
        // Objects on the stack have the flag unset, so Free leaves them to their scope; only
        // clones delete themselves.
        if (m_heap)
            delete this;
    }
    IRawAudioFrame* Clone() override
    {
        // The copy has its own buffer and lives on after the test's local frame is gone, which
        // matters because sound is encoded beside the pictures and may be used after WriteAudio
        // returns. Whoever holds it has to call Free.
        auto* copy = new OwnSound(*this);
        copy->m_heap = true;
        return copy;
    }
    int GetSampleFormat() override { return m_format; }
    int GetSampleRate() override { return 44100; }
    int GetChannels() override { return 2; }
    unsigned GetSampleCount() override { return 1024; }
    unsigned GetBufferCount() override { return 1; }
    unsigned char* GetBuffer(unsigned index, unsigned* size) override
    {
        if (size)
            *size = index == 0 ? static_cast<unsigned>(m_bytes.size()) : 0;
        return index == 0 ? m_bytes.data() : nullptr;
    }
    int64_t GetTimeStamp() override { return m_time; }
    void SetTimeStamp(int64_t t) override { m_time = t; }
    // Times count units of 100 ns: 1024 x 10000000 / 44100 = 232199, about 23.2 ms. The LL keeps
    // the product, 10,240,000,000, from overflowing a 32-bit int.
    int64_t GetDuration() override { return 1024LL * 10000000 / 44100; }

private:
    int m_format;
    int64_t m_time;
    std::vector<unsigned char> m_bytes;
    bool m_heap = false;
};

} // namespace

// The sound is encoded beside the pictures: its encoder's failure still
// reaches the writer with its reason, by a later write or at the end.
TEST_F(ExporterTest, ASoundEncoderFailureReachesTheWriter)
{
    struct Case
    {
        int badFrom;  // the first sound frame the encoder can't take
        bool thenEnd; // the writer stops writing right after it
    };
    // The failure comes with the first sound, in mid-file, and in mid-file with the writer
    // stopping. In the last case the 21st picture brings sounds 40 and 41, the count reaches 42
    // and the loop ends, so there may be no later write left to report it.
    const Case cases[] = {{0, false}, {40, false}, {40, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.badFrom);
        SCOPED_TRACE(c.thenEnd);
        CFFExporter exporter;
        exporter.SetSettings(Settings("matroska", "mpeg4", "aac"));
        ASSERT_TRUE(exporter.Open(Out("sound-fails.mkv").c_str()));
        IEncodingMuxer* muxer = exporter.GetEncodingMuxer();
        ASSERT_NE(muxer, nullptr);
        ASSERT_TRUE(muxer->SetEncodingPass(1));
        std::unique_ptr<IAVSource, Released> source(manager->CreateSourceFromAddress(
            SolvaneTest::Media::Get().Clip().c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(muxer->BeginWriting());
        std::string failure;
        int sounds = 0;
        IRawAudioFrame* audio = nullptr;
        IRawVideoFrame* video = nullptr;
        void* other = nullptr;
        // Pictures alone are read from the clip, as the sound is made below. The loop also ends as
        // soon as any write has brought back a failure.
        while (failure.empty() && source->ReadFrames(&audio, &video, &other, AVReadVideoOnly) && video) {
            // A refusal here may belong to the sound: its encoder works at its own pace, and the
            // next call of either kind can be the one that reports it.
            if (!muxer->WriteVideo(exporter.VideoStreamId(), video)) {
                failure = SolvaneTest::LastMessage();
                break;
            }
            // Two sound frames (2 x 1024 samples at 44.1 kHz) per picture at 25 fps.
            for (int i = 0; i < 2 && failure.empty(); ++i, ++sounds) {
                const int format = sounds >= c.badFrom ? 99 : QUENTA_SAMPLE_S16;
                // The time is worked out from the frame's number and not by adding up rounded
                // lengths, so the rounding doesn't grow: frame 40 starts at 9287981, about 0.93 s.
                OwnSound sound(format, sounds * 1024LL * 10000000 / 44100);
                if (!muxer->WriteAudio(exporter.AudioStreamId(), &sound))
                    failure = SolvaneTest::LastMessage();
            }
            if (c.thenEnd && sounds > c.badFrom)
                break;
        }
        // If no write reported the failure, EndWriting is the last chance, and the message is
        // cleared first so that it can't be one left by the source. Otherwise the first message is
        // kept and EndWriting merely finishes the job.
        if (failure.empty()) {
            GetQuentaException()->Clear();
            muxer->EndWriting();
            failure = SolvaneTest::LastMessage();
        } else {
            muxer->EndWriting();
        }
        QuentaBased::Failure read;
        ASSERT_TRUE(QuentaBased::ReadFailure(failure, &read)) << failure;
        EXPECT_EQ(read.kind, FailureKind::InternalFault) << failure;
        EXPECT_NE(read.Figure("detail").find("sound without a sample format"), std::string::npos) << failure;
        exporter.Close();
    }
}

namespace {

// A decoding time that goes back is no refusal: it is written just after
// the one before, in the stream's own time base, and shown no earlier, as
// the ffmpeg program's stream copy writes it.
TEST(CFFOutputFile, ADecodingTimeThatGoesBackIsWrittenAfterTheOneBefore)
{
    const MediaTest::Folder folder("solvane-refused");
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.Path("back.mp4");
    std::string message;
    {
        Solvane::CFFOutputFile out(path, nullptr, "mp4", ".mp4");
        AddSmallVideoStream(out);
        out.Begin();
        auto write = [&](int64_t ms) {
            // Every packet is a key frame with equal pts and dts, so the decoding time is the one
            // thing out of order in this test.
            FF::PacketPtr p = FF::MakePacket();
            ASSERT_EQ(av_new_packet(p.get(), 4), 0);
            std::memset(p->data, 0, 4);
            p->pts = p->dts = ms;
            p->flags = AV_PKT_FLAG_KEY;
            out.Write(p.get(), AVRational{1, 1000});
        };
        write(40);
        // A refusal would come as an exception. It is caught so that the file is still ended, with
        // End told whether the writing succeeded, and the message is checked afterwards.
        try {
            write(20);
        } catch (const CBaseException& e) {
            message = e.GetMsg();
        }
        out.End(message.empty());
    }
    EXPECT_EQ(message, "");
    // "pts,dts" of each packet, in seconds.
    std::vector<double> times;
    std::istringstream lines(MediaTest::PacketRows(path, "", {"pts_time", "dts_time"}));
    for (std::string line; std::getline(lines, line);) {
        double pts = 0, dts = 0;
        if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &dts) == 2) {
            times.push_back(pts);
            times.push_back(dts);
        }
    }
    // Two packets with two times each, so both were kept. times[1] and times[3] are the decoding
    // times and times[2] is when the second picture is shown.
    ASSERT_EQ(times.size(), 4u);
    EXPECT_GT(times[3], times[1]);
    // One step of a 1/1000 time base is 1 ms, and a finer base gives less, so 2 ms allows for a
    // single step. Comparing with the first packet keeps the check independent of where the file's
    // times begin.
    EXPECT_LT(times[3], times[1] + 0.002);
    EXPECT_GE(times[2], times[3]);
}

// The file an output is written to may be there already: the empty working
// file a job made for it, or an old file. An empty one is opened as it is:
// a truncation, though it cuts nothing, makes ext4 write the whole output
// out to the disk when it is closed, as for a file rewritten in place. An
// old one loses every byte it held. Either way the file holds what a new
// file would.
TEST(CFFOutputFile, AFileThereAlreadyHoldsWhatANewOneWould)
{
    const MediaTest::Folder there("solvane-there");
    ASSERT_TRUE(there.Ok());
    const std::string& folder = there.Dir();
    // A file that can't be opened reads as empty, which the size check on the first file then
    // catches.
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Creates the file as the writers do; whether that changed the size of
    // what was there (a truncation sends a modify event where nothing has
    // been written yet).
    auto write = [&](const std::string& path, bool* modified) {
        // Non-blocking, so that the read below returns at once when no event has come instead of
        // waiting for one. A path that doesn't exist can't be watched, hence the check for the
        // file before the watch is added.
        const int watch = inotify_init1(IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        const bool there = access(path.c_str(), F_OK) == 0;
        if (there) {
            ASSERT_GE(inotify_add_watch(watch, path.c_str(), IN_MODIFY), 0);
        }
        Solvane::CFFOutputFile out(path, nullptr, "mp4", ".mp4");
        AddSmallVideoStream(out);
        // Create is called apart from Begin so that the events can be read in between. Once the
        // header and the packets are written, modify events would come from those and say nothing
        // about the opening.
        out.Create();
        alignas(struct inotify_event) char events[4096];
        *modified = there && read(watch, events, sizeof events) > 0;
        close(watch);
        out.Begin();
        // Five packets at 0, 40, 80, 120 and 160 ms, each filled with its own time as the byte
        // value, so a lost or swapped packet changes the file's bytes.
        for (int64_t ms = 0; ms < 200; ms += 40) {
            FF::PacketPtr p = FF::MakePacket();
            ASSERT_EQ(av_new_packet(p.get(), 64), 0);
            std::memset(p->data, static_cast<int>(ms), 64);
            p->pts = p->dts = ms;
            p->duration = 40;
            p->flags = AV_PKT_FLAG_KEY;
            out.Write(p.get(), AVRational{1, 1000});
        }
        out.End(true);
    };
    bool modified = false;
    write(folder + "/new.mp4", &modified);
    const std::string made = bytes(folder + "/new.mp4");
    ASSERT_GT(made.size(), 0u);
    struct Case
    {
        const char* name;
        std::string held; // what the file holds before
        bool cut;         // whether opening it cuts what it held
    };
    // The long file would leave a tail of x behind the new data if it weren't cut. The short one
    // would be covered completely by the new data, so there it is the modify event that shows the
    // cut.
    const Case cases[] = {
        {"empty", "", false},
        {"old", std::string(made.size() * 3, 'x'), true},
        {"shorter", std::string(made.size() / 2, 'x'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name + ".mp4";
        // The temporary stream is closed at the end of the statement, so the old content is in
        // place and its events are over before the watch begins.
        std::ofstream(path, std::ios::binary) << c.held;
        write(path, &modified);
        EXPECT_EQ(modified, c.cut);
        // Equality needs the writer to produce the same bytes each time for the same packets.
        // EXPECT_TRUE with the two sizes keeps binary content out of the failure message.
        EXPECT_TRUE(bytes(path) == made) << bytes(path).size() << " bytes against " << made.size();
    }
}

} // namespace
