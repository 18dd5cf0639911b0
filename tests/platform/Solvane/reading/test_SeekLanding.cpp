// Where a trim starts: the decoding source of a plain transcode and the
// multi-stream source of a multi-stream job judge a seek's landing by one
// rule, so one trim gives the same first picture and the same first sound
// whichever job reads it.

#include "../../../MediaTestFolder.h"

#include "IAVImporter.h"
#include "ICompressedFrame.h"
#include "IAVSource.h"
#include "IRawAudioFrame.h"
#include "IRawVideoFrame.h"
#include "MoorlanTypes.h"
#include "moorlan_srcutils/MultiStreamAddress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using MediaTest::ManagerHolder;
using MediaTest::Run;

// Every fixture: 6 s of 25 fps pictures with a key frame each 2 s, and 5 s
// of sound that starts 0.6 s after the pictures.
struct Row
{
    const char* file;
    const char* make; // the ffmpeg arguments after the two inputs
};

const Row kRows[] = {
    // Sound placed late by its own stream start.
    {"late.mkv", "-c:v mpeg4 -g 50 -c:a aac"},
    {"late.ts", "-c:v mpeg2video -g 50 -c:a mp2"},
    {"late.avi", "-c:v mpeg4 -g 50 -c:a mp3"},
    {"late.ogg", "-c:v libtheora -g 50 -c:a libvorbis"},
    // Sound written 1.5 s ahead of its pictures: the sound of the target
    // lies before the key frame the demuxer lands on.
    {"ahead.mkv", "-c:v mpeg4 -g 50 -c:a aac -audio_preload 1500000"},
    {"ahead.nut", "-c:v mpeg4 -g 50 -c:a aac -audio_preload 1500000"},
};

class Fixtures
{
public:
    static Fixtures& Get()
    {
        static Fixtures f;
        return f;
    }
    std::string Path(const char* name) const { return m_folder.Path(name); }
    bool Ok() const { return m_ok; }

private:
    Fixtures()
    {
        m_ok = !m_folder.Dir().empty();
        for (const Row& row : kRows) {
            m_ok = m_ok && Run(m_folder.FFmpeg() +
                               "-f lavfi -i testsrc=size=160x120:rate=25:duration=6 -itsoffset 0.6 "
                               "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=5 " +
                               row.make + " " + row.file);
        }
        // H.264 with B-pictures in a transport stream: its clock starts
        // late, its sound before its pictures, its pictures decoded before
        // they are shown.
        m_ok = m_ok && Run(m_folder.FFmpeg() +
                           "-f lavfi -i testsrc=size=160x120:rate=25:duration=6 "
                           "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=6 -c:v libx264 -bf 2 -g 50 "
                           "-keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p -c:a aac -f mpegts bframes.ts");
    }
    MediaTest::Folder m_folder{"seek-landing"};
    bool m_ok = false;
};

struct Start
{
    int pictureMs = -1;
    int64_t sound100ns = -1;
    int64_t soundEnd100ns = -1; // where the first sound block ends
};

int64_t BlockEnd(Moorland::IRawAudioFrame* audio)
{
    return audio->GetTimeStamp() +
           static_cast<int64_t>(audio->GetSampleCount()) * 10000000 / std::max(1, audio->GetSampleRate());
}

struct ImporterHolder
{
    Moorland::IAVImporter* importer;
    ~ImporterHolder()
    {
        if (importer)
            importer->Release();
    }
};

// The first picture and sound after a seek to `target`; a negative target
// reads a fresh source without seeking.
Start SingleStart(Moorland::IAVImporter* importer, const Moorland::MovieInfo* movie, int videoId, int audioId,
                  int64_t target)
{
    Start start;
    std::unique_ptr<Moorland::IAVSource, void (*)(Moorland::IAVSource*)> source(
        importer->CreateSource(movie->id, videoId, audioId), [](Moorland::IAVSource* s) { s->Release(); });
    EXPECT_NE(source, nullptr) << GetQuentaException()->GetExceptionMsg();
    if (!source)
        return start;
    if (target >= 0) {
        EXPECT_TRUE(source->Seek(static_cast<uint32_t>(target))) << GetQuentaException()->GetExceptionMsg();
    }
    for (int guard = 0; guard < 400 && (start.pictureMs < 0 || start.sound100ns < 0); ++guard) {
        Moorland::IRawAudioFrame* audio = nullptr;
        Moorland::IRawVideoFrame* video = nullptr;
        if (!source->ReadFrames(&audio, &video, nullptr, Moorland::AVReadBoth))
            break;
        if (video && start.pictureMs < 0)
            start.pictureMs = video->GetTimeStamp();
        if (audio && start.sound100ns < 0) {
            start.sound100ns = audio->GetTimeStamp();
            start.soundEnd100ns = BlockEnd(audio);
        }
    }
    return start;
}

Start MultiStart(Moorland::IAVImporter* importer, const Moorland::MovieInfo* movie, int videoId, int audioId,
                 uint32_t target)
{
    Start start;
    Moorland::SMItemInfo items[2];
    items[0].nStreamID = videoId;
    items[0].eStreamType = Moorland::StreamTypeVideo;
    items[1].nStreamID = audioId;
    items[1].eStreamType = Moorland::StreamTypeAudio;
    std::unique_ptr<Moorland::IAVSource2, void (*)(Moorland::IAVSource2*)> multi(
        importer->CreateMultiSource(movie->id, items, 2), [](Moorland::IAVSource2* m) { m->Release(); });
    EXPECT_NE(multi, nullptr) << GetQuentaException()->GetExceptionMsg();
    if (!multi)
        return start;
    EXPECT_TRUE(multi->Seek(target)) << GetQuentaException()->GetExceptionMsg();
    Moorland::FrameInfo info{};
    for (int guard = 0; guard < 400 && (start.pictureMs < 0 || start.sound100ns < 0); ++guard) {
        if (!multi->ReadFrame(&info, 0, 0))
            break;
        if (info.type == Moorland::StreamTypeVideo && start.pictureMs < 0)
            start.pictureMs = static_cast<Moorland::IRawVideoFrame*>(info.frame)->GetTimeStamp();
        if (info.type == Moorland::StreamTypeAudio && start.sound100ns < 0) {
            auto* audio = static_cast<Moorland::IRawAudioFrame*>(info.frame);
            start.sound100ns = audio->GetTimeStamp();
            start.soundEnd100ns = BlockEnd(audio);
        }
    }
    return start;
}

// A fixture opened by the media manager, with its movie's first picture and
// first sound stream.
struct OpenedFixture
{
    OpenedFixture(Moorland::IAVManager* manager, const std::string& file)
        : importer{manager->CreateImporter(Fixtures::Get().Path(file.c_str()).c_str())}
    {
        EXPECT_NE(importer.importer, nullptr) << GetQuentaException()->GetExceptionMsg();
        movie = importer.importer ? importer.importer->GetMovieInfoAt(0) : nullptr;
        for (uint32_t i = 0; movie && i < movie->streamCount; ++i) {
            if (movie->streams[i].type == Moorland::StreamTypeVideo && videoId < 0)
                videoId = movie->streams[i].id;
            if (movie->streams[i].type == Moorland::StreamTypeAudio && audioId < 0)
                audioId = movie->streams[i].id;
        }
    }
    OpenedFixture(const OpenedFixture&) = delete;
    OpenedFixture& operator=(const OpenedFixture&) = delete;
    bool Ok() const { return movie && videoId >= 0 && audioId >= 0; }

    ImporterHolder importer;
    const Moorland::MovieInfo* movie = nullptr;
    int videoId = -1, audioId = -1;
};

TEST(SeekLanding, ATrimStartsAtTheSamePictureAndSoundInEverySource)
{
    ASSERT_TRUE(Fixtures::Get().Ok()) << "ffmpeg could not make the test media";
    ManagerHolder manager;
    ASSERT_NE(manager.manager, nullptr);
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.file);
        const OpenedFixture f(manager.manager, row.file);
        ASSERT_TRUE(f.Ok());
        // Before the sound starts, just after it, just after a key frame
        // and between key frames.
        for (uint32_t target : {200u, 1000u, 2040u, 3000u, 4520u}) {
            SCOPED_TRACE("trim start " + std::to_string(target) + " ms");
            const Start single = SingleStart(f.importer.importer, f.movie, f.videoId, f.audioId, target);
            const Start multi = MultiStart(f.importer.importer, f.movie, f.videoId, f.audioId, target);
            EXPECT_EQ(single.pictureMs, multi.pictureMs);
            EXPECT_EQ(single.sound100ns, multi.sound100ns);
            EXPECT_LE(single.pictureMs, static_cast<int>(target));
            EXPECT_GT(single.pictureMs + 40, static_cast<int>(target));
            // Past the sound's start, the first sound block holds the target.
            if (target > 2000) {
                EXPECT_LE(single.sound100ns, static_cast<int64_t>(target) * 10000);
            }
        }
    }
}

// Sound written ahead of its pictures lies in the file before the first key
// frame: a trim at the start, or anywhere before the sound that follows that
// key frame in the file, still starts with the sound of its target.
TEST(SeekLanding, ATrimNearTheStartKeepsTheSoundStoredBeforeTheFirstKeyFrame)
{
    ASSERT_TRUE(Fixtures::Get().Ok()) << "ffmpeg could not make the test media";
    ManagerHolder manager;
    ASSERT_NE(manager.manager, nullptr);
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.file);
        const OpenedFixture f(manager.manager, row.file);
        ASSERT_TRUE(f.Ok());
        // The file read from its start without any seek.
        const Start whole = SingleStart(f.importer.importer, f.movie, f.videoId, f.audioId, -1);
        ASSERT_EQ(whole.pictureMs, 0);
        ASSERT_GE(whole.sound100ns, 0);
        for (uint32_t target : {0u, 1u, 40u, 200u, 1000u, 1400u}) {
            SCOPED_TRACE("trim start " + std::to_string(target) + " ms");
            const Start single = SingleStart(f.importer.importer, f.movie, f.videoId, f.audioId, target);
            const Start multi = MultiStart(f.importer.importer, f.movie, f.videoId, f.audioId, target);
            EXPECT_EQ(single.pictureMs, multi.pictureMs);
            EXPECT_EQ(single.sound100ns, multi.sound100ns);
            EXPECT_EQ(single.soundEnd100ns, multi.soundEnd100ns);
            EXPECT_LE(single.pictureMs, static_cast<int>(target));
            EXPECT_GT(single.pictureMs + 40, static_cast<int>(target));
            const int64_t at = static_cast<int64_t>(target) * 10000;
            if (at <= whole.sound100ns) {
                // Before the sound starts: all of it, from its first sample.
                EXPECT_EQ(single.sound100ns, whole.sound100ns);
                EXPECT_EQ(single.soundEnd100ns, whole.soundEnd100ns);
            } else {
                // The first sound block holds the target.
                EXPECT_LE(single.sound100ns, at);
                EXPECT_GT(single.soundEnd100ns, at);
            }
        }
    }
}

// Every sound sample a source gives from `target` (a negative target: a
// fresh source, no seek), after reading `readFirst` frames it then throws away.
int64_t SoundSamples(Moorland::IAVImporter* importer, const Moorland::MovieInfo* movie, int videoId, int audioId,
                     int64_t target, int readFirst, bool multiStream)
{
    int64_t samples = 0;
    if (!multiStream) {
        std::unique_ptr<Moorland::IAVSource, void (*)(Moorland::IAVSource*)> source(
            importer->CreateSource(movie->id, videoId, audioId), [](Moorland::IAVSource* s) { s->Release(); });
        EXPECT_NE(source, nullptr) << GetQuentaException()->GetExceptionMsg();
        if (!source)
            return -1;
        for (int read = 0;; ++read) {
            if (read == readFirst && target >= 0) {
                EXPECT_TRUE(source->Seek(static_cast<uint32_t>(target))) << GetQuentaException()->GetExceptionMsg();
                samples = 0;
            }
            Moorland::IRawAudioFrame* audio = nullptr;
            Moorland::IRawVideoFrame* video = nullptr;
            if (!source->ReadFrames(&audio, &video, nullptr, Moorland::AVReadBoth))
                break;
            if (audio)
                samples += audio->GetSampleCount();
        }
        return samples;
    }
    Moorland::SMItemInfo items[2];
    items[0].nStreamID = videoId;
    items[0].eStreamType = Moorland::StreamTypeVideo;
    items[1].nStreamID = audioId;
    items[1].eStreamType = Moorland::StreamTypeAudio;
    std::unique_ptr<Moorland::IAVSource2, void (*)(Moorland::IAVSource2*)> multi(
        importer->CreateMultiSource(movie->id, items, 2), [](Moorland::IAVSource2* m) { m->Release(); });
    EXPECT_NE(multi, nullptr) << GetQuentaException()->GetExceptionMsg();
    if (!multi)
        return -1;
    Moorland::FrameInfo info{};
    for (int read = 0;; ++read) {
        if (read == readFirst && target >= 0) {
            EXPECT_TRUE(multi->Seek(static_cast<uint32_t>(target))) << GetQuentaException()->GetExceptionMsg();
            samples = 0;
        }
        if (!multi->ReadFrame(&info, 0, 0))
            break;
        if (info.type == Moorland::StreamTypeAudio)
            samples += static_cast<Moorland::IRawAudioFrame*>(info.frame)->GetSampleCount();
    }
    return samples;
}

// A conversion from the start reads the whole file: a fresh source, one sought
// to 0 (a trim at the start) and one sought back to 0 after reading a while give
// every sound sample of it, in both kinds of source.
TEST(SeekLanding, AConversionFromTheStartKeepsAllTheSound)
{
    ASSERT_TRUE(Fixtures::Get().Ok()) << "ffmpeg could not make the test media";
    ManagerHolder manager;
    ASSERT_NE(manager.manager, nullptr);
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.file);
        const OpenedFixture f(manager.manager, row.file);
        ASSERT_TRUE(f.Ok());
        const int64_t whole = SoundSamples(f.importer.importer, f.movie, f.videoId, f.audioId, -1, 0, false);
        // 5 s at 44.1 kHz, give or take a coder's last block.
        EXPECT_GE(whole, 5 * 44100 - 1152);
        EXPECT_LE(whole, 5 * 44100 + 2048);
        for (bool multiStream : {false, true}) {
            SCOPED_TRACE(multiStream ? "multi-stream source" : "decoding source");
            EXPECT_EQ(SoundSamples(f.importer.importer, f.movie, f.videoId, f.audioId, 0, 0, multiStream), whole);
            EXPECT_EQ(SoundSamples(f.importer.importer, f.movie, f.videoId, f.audioId, 0, 40, multiStream), whole);
        }
    }
}

// Where a copy of packets starts after a seek: the first copied picture and
// the first copied sound packet.
struct CopyStart
{
    int64_t key100ns = -1;      // the first key picture, shown at
    int64_t soundEnd100ns = -1; // where the first sound packet ends
};

CopyStart CopyStartOf(const std::function<Moorland::ICompressedFrame*(bool* video)>& next)
{
    CopyStart start;
    for (int guard = 0; guard < 1000 && (start.key100ns < 0 || start.soundEnd100ns < 0); ++guard) {
        bool video = false;
        Moorland::ICompressedFrame* packet = next(&video);
        if (!packet)
            break;
        if (video && packet->IsKeyFrame() && start.key100ns < 0)
            start.key100ns = packet->GetPresentTimeStamp();
        if (!video && start.soundEnd100ns < 0)
            start.soundEnd100ns = packet->GetPresentTimeStamp() + std::max<int64_t>(packet->GetDuration(), 0);
    }
    return start;
}

// A copy of packets starts its pictures at a key picture: after a seek the
// first copied key picture is the last one shown at or before the target,
// and the copied sound starts with it, in every container, the transport
// stream whose seek lands past that key picture or goes back to the file's
// start too. Both sources that copy agree: the multi-stream source (the
// pictures before that key picture are left to the job, which waits for a
// key picture) and the packet source of a remux.
TEST(SeekLanding, CopiedPicturesStartAtTheKeyPictureBeforeTheTarget)
{
    ASSERT_TRUE(Fixtures::Get().Ok()) << "ffmpeg could not make the test media";
    ManagerHolder manager;
    ASSERT_NE(manager.manager, nullptr);
    std::vector<std::string> files{"bframes.ts"};
    for (const Row& row : kRows)
        files.push_back(row.file);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const OpenedFixture f(manager.manager, file);
        ASSERT_TRUE(f.Ok());
        // Just after a key picture, between two, and just after the last.
        for (uint32_t target : {2040u, 3000u, 4040u}) {
            SCOPED_TRACE("trim start " + std::to_string(target) + " ms");
            Moorland::SMItemInfo items[2];
            items[0].nStreamID = f.videoId;
            items[0].eStreamType = Moorland::StreamTypeVideo;
            items[0].bCompress = true;
            items[1].nStreamID = f.audioId;
            items[1].eStreamType = Moorland::StreamTypeAudio;
            items[1].bCompress = true;
            std::unique_ptr<Moorland::IAVSource2, void (*)(Moorland::IAVSource2*)> multi(
                f.importer.importer->CreateMultiSource(f.movie->id, items, 2),
                [](Moorland::IAVSource2* m) { m->Release(); });
            ASSERT_NE(multi, nullptr) << GetQuentaException()->GetExceptionMsg();
            ASSERT_TRUE(multi->Seek(target)) << GetQuentaException()->GetExceptionMsg();
            const CopyStart copied = CopyStartOf([&](bool* video) -> Moorland::ICompressedFrame* {
                Moorland::FrameInfo info{};
                if (!multi->ReadFrame(&info, 0, 0) || !info.compressed)
                    return nullptr;
                *video = info.type == Moorland::StreamTypeVideo;
                return static_cast<Moorland::ICompressedFrame*>(info.frame);
            });
            const int ids[2] = {f.videoId, f.audioId};
            std::unique_ptr<Moorland::IAVCompressedSource, void (*)(Moorland::IAVCompressedSource*)> packets(
                f.importer.importer->CreatePacketSource(f.movie->id, 2, ids),
                [](Moorland::IAVCompressedSource* p) { p->Release(); });
            ASSERT_NE(packets, nullptr) << GetQuentaException()->GetExceptionMsg();
            ASSERT_TRUE(packets->Seek(target)) << GetQuentaException()->GetExceptionMsg();
            const CopyStart remuxed = CopyStartOf([&](bool* video) {
                int id = -1, reserved = 0;
                Moorland::ICompressedFrame* packet = packets->ReadPacket(&id, &reserved);
                *video = id == f.videoId;
                return packet;
            });
            const std::pair<const char*, CopyStart> starts[] = {{"multi-stream source", copied},
                                                                {"packet source", remuxed}};
            for (const auto& [name, start] : starts) {
                SCOPED_TRACE(name);
                // Key pictures every 2 s: the one before the target, not an earlier one.
                EXPECT_LE(start.key100ns, static_cast<int64_t>(target) * 10000);
                EXPECT_GT(start.key100ns, static_cast<int64_t>(target) * 10000 - 20000000);
                // The sound from before the pictures start stays out.
                EXPECT_GT(start.soundEnd100ns, start.key100ns);
            }
        }
    }
}

} // namespace
