// The demuxer under every source: a stop from another thread and the end of
// the data as its header promises it.
#include "CFFDemuxer.h"
#include "../../../TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Solvane::CFFDemuxer;

namespace {

// Gives an empty string when ffmpeg fails, so callers assert on the path before opening it. The
// name goes into a single-quoted shell argument and must not hold a quote itself.
std::string MakeClip(const std::string& name)
{
    // Made once per run and removed at exit.
    static const MediaTest::Folder dir("demuxer-test");
    const std::string path = dir.Path(name);
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=2 "
                                "-c:v mpeg4 -g 10 '" +
                                path + "'";
    return MediaTest::Run(command) ? path : std::string();
}

// Counts packets until a read gives anything else and leaves that result in `last`, so the caller
// can tell the end from a failure.
int ReadAll(CFFDemuxer& demux, CFFDemuxer::ReadResult& last)
{
    FF::PacketPtr packet = FF::MakePacket();
    int count = 0;
    while ((last = demux.Read(packet.get())) == CFFDemuxer::ReadResult::Packet) {
        // The same packet is filled again by the next read, so its data is released first.
        av_packet_unref(packet.get());
        ++count;
    }
    return count;
}

} // namespace

TEST(CFFDemuxer, ReadsToTheEndAndAgainAfterASeek)
{
    const std::string path = MakeClip("clip.avi");
    ASSERT_FALSE(path.empty());
    CFFDemuxer demux(path);
    CFFDemuxer::ReadResult last;
    // 2 s at 25 pictures a second, one packet each and no sound: 50.
    EXPECT_EQ(ReadAll(demux, last), 50);
    EXPECT_EQ(last, CFFDemuxer::ReadResult::End);
    EXPECT_FALSE(demux.Failed());
    // The demuxer stands at its end here; the second count is 50 only if the seek clears that
    // state and goes back to the first packet.
    demux.Seek(0, 0, true, 0);
    EXPECT_EQ(ReadAll(demux, last), 50);
}

TEST(CFFDemuxer, AStopMakesReadsFailNotEnd)
{
    const std::string path = MakeClip("stop.avi");
    ASSERT_FALSE(path.empty());
    CFFDemuxer demux(path);
    FF::PacketPtr packet = FF::MakePacket();
    // A good read first shows that the later failure comes from the stop, not from the file.
    ASSERT_EQ(demux.Read(packet.get()), CFFDemuxer::ReadResult::Packet);
    av_packet_unref(packet.get());
    demux.Stop();
    EXPECT_EQ(demux.Read(packet.get()), CFFDemuxer::ReadResult::Failed);
    EXPECT_TRUE(demux.Failed());
    try {
        demux.ThrowIfFailed();
        // Without this, a call that throws nothing would skip both message checks and pass.
        ADD_FAILURE() << "no failure recorded";
    } catch (const CBaseException& e) {
        EXPECT_NE(std::string(e.GetMsg()).find("Stopped"), std::string::npos) << e.GetMsg();
        EXPECT_NE(std::string(e.GetMsg()).find(path), std::string::npos) << e.GetMsg();
    }
}

TEST(CFFDemuxer, OnlyTheStreamsInUseAreRead)
{
    // Only this clip's folder is used: two.mkv is written beside it and removed with it.
    const std::string dir = MakeClip("two.avi");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir.substr(0, dir.rfind('/')) + "/two.mkv";
    ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=1 "
                               "-f lavfi -i sine=duration=1 -c:v mpeg4 -c:a pcm_s16le '" +
                               path + "'"));
    CFFDemuxer demux(path);
    // Stream 0 holds the pictures, stream 1 the sound.
    demux.Use({1});
    FF::PacketPtr packet = FF::MakePacket();
    int count = 0;
    while (demux.Read(packet.get()) == CFFDemuxer::ReadResult::Packet) {
        EXPECT_EQ(packet->stream_index, 1);
        av_packet_unref(packet.get());
        ++count;
    }
    // With no packets at all, the loop's check would never run.
    EXPECT_GT(count, 0);
    EXPECT_FALSE(demux.Failed());
}
