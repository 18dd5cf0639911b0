// The one seek to a file's start of every reader: after it, a copy of the
// packets and a player read what the file opened afresh gives, or are told
// to open it again.
#include "SourceInput.h"
#include "CFFDemuxer.h"
#include "../../../TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Solvane;

namespace {

// Files of the writers and shapes whose start a seek gets wrong most
// easily: pictures stored ahead of the sound that starts first (FLV),
// sound ahead of late pictures (MP4, mkvmerge's Matroska, mencoder's AVI),
// priming behind an edit list, a transport stream whose pictures start
// late, GStreamer's Matroska and a raw stream without times.
bool MakeSources(const std::string& dir)
{
    const std::string ff = "cd '" + dir + "' && ffmpeg -nostdin -v error -y ";
    const std::string pictures = "-f lavfi -i testsrc2=size=160x120:rate=25 ";
    const std::string sound = "-f lavfi -i sine=r=48000 ";
    const std::string h264 = "-c:v libx264 -bf 2 -g 25 -pix_fmt yuv420p ";
    return MediaTest::Run(ff + pictures + sound + "-t 2 " + h264 + "-c:a aac -shortest edit-list.mp4") &&
           MediaTest::Run(ff + pictures + sound + "-t 2 " + h264 + "-c:a aac -shortest h264.flv") &&
           MediaTest::Run(ff + "-itsoffset 0.5 " + pictures + sound + "-t 2 -map 0:v -map 1:a " + h264 +
                          "-c:a aac -t 2.5 sound-first.mp4") &&
           MediaTest::Run(ff + "-itsoffset 1 " + pictures + sound + "-t 2 -map 0:v -map 1:a " + h264 +
                          "-c:a aac -t 3 late-pictures.ts") &&
           MediaTest::Run(ff + pictures + "-t 2 -pix_fmt yuv420p -f yuv4mpegpipe x.y4m && cd '" + dir +
                          "' && x264 --quiet --bframes 2 --b-adapt 0 --keyint 25 --no-scenecut -o x.264 x.y4m") &&
           MediaTest::Run(ff + sound + "-t 2.5 -c:a aac x.aac && cd '" + dir +
                          "' && mkvmerge -q -o sound-first.mkv --default-duration 0:25fps --sync 0:500 x.264 x.aac") &&
           MediaTest::Run(ff + pictures + sound +
                          "-t 2 -c:v mpeg4 -q:v 4 -g 25 -c:a libmp3lame -shortest "
                          "-avoid_negative_ts disabled together.avi && cd '" +
                          dir +
                          "' && mencoder -really-quiet -ovc copy -oac copy -audio-delay 0.504 -o late-sound.avi "
                          "together.avi >/dev/null 2>&1") &&
           MediaTest::Run("cd '" + dir +
                          "' && gst-launch-1.0 -q videotestsrc num-buffers=50 ! "
                          "video/x-raw,width=160,height=120,framerate=25/1 ! x264enc bframes=2 key-int-max=25 "
                          "b-adapt=false ! h264parse ! matroskamux name=m ! filesink location=gst.mkv audiotestsrc "
                          "num-buffers=90 ! audioconvert ! vorbisenc ! m.");
}

const MediaTest::Folder& Sources()
{
    static const MediaTest::Folder folder("source-input-test", MakeSources);
    return folder;
}

enum class Streams { All, Pictures };

// The context as a reader opens it, with only `streams` read.
FF::InputFormatPtr Open(const std::string& path, Streams streams)
{
    FF::InputFormatPtr in = OpenSourceInput(path, nullptr);
    EXPECT_GE(avformat_find_stream_info(in.get(), nullptr), 0);
    TakeHeaderStarts(in.get());
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const bool read = streams == Streams::All || in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        in->streams[i]->discard = read ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    return in;
}

// Every packet of the streams read, from where the context is, up to `limit`.
std::vector<std::string> Packets(AVFormatContext* ctx, int limit = 1 << 20)
{
    std::vector<std::string> packets;
    FF::PacketPtr packet = FF::MakePacket();
    for (int n = 0; n < limit && av_read_frame(ctx, packet.get()) >= 0; ++n) {
        // A fresh context also hands out what its probe read of every stream.
        if (ctx->streams[packet->stream_index]->discard != AVDISCARD_ALL)
            packets.push_back(std::to_string(packet->stream_index) + " pts " + std::to_string(packet->pts) + " dts " +
                              std::to_string(packet->dts) + " size " + std::to_string(packet->size));
        av_packet_unref(packet.get());
    }
    return packets;
}

struct StartCase
{
    const char* file;
    Streams streams;
    bool everyPacket;
    bool readAgain; // the answer: only opening the file again starts it
};

} // namespace

// Read well into the file and sought back to its start, a copy of the
// packets (every packet of every stream it reads) and a player read the
// packets a fresh opening gives, or are told to open the file again: a
// copy always for Matroska, whose seeks go no earlier than its first cue,
// a player where sound it reads starts well ahead of that cue.
TEST(SourceInput, TheSeekToTheFileStartReadsWhatAFreshOpeningReads)
{
    ASSERT_TRUE(Sources().Ok());
    const StartCase cases[] = {
        {"h264.flv", Streams::All, true, false},
        {"h264.flv", Streams::Pictures, true, false},
        {"h264.flv", Streams::All, false, false},
        {"edit-list.mp4", Streams::All, true, false},
        {"edit-list.mp4", Streams::All, false, false},
        {"sound-first.mp4", Streams::All, true, false},
        {"sound-first.mp4", Streams::All, false, false},
        {"sound-first.mp4", Streams::Pictures, false, false},
        {"late-pictures.ts", Streams::All, true, false},
        {"late-pictures.ts", Streams::All, false, false},
        {"late-sound.avi", Streams::All, true, false},
        {"late-sound.avi", Streams::Pictures, false, false},
        {"x.264", Streams::All, true, false},
        {"sound-first.mkv", Streams::All, true, true},
        {"sound-first.mkv", Streams::All, false, true},
        {"sound-first.mkv", Streams::Pictures, false, false},
        {"gst.mkv", Streams::All, true, true},
        {"gst.mkv", Streams::All, false, false},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.streams == Streams::All ? " all streams" : " pictures") +
                     (c.everyPacket ? " every packet" : " player"));
        const std::string path = Sources().Path(c.file);
        FF::InputFormatPtr fresh = Open(path, c.streams);
        const std::vector<std::string> expected = Packets(fresh.get());
        FF::InputFormatPtr in = Open(path, c.streams);
        Packets(in.get(), 40);
        FileStartReading reading;
        for (unsigned i = 0; i < in->nb_streams; ++i)
            reading.used.push_back(in->streams[i]->discard != AVDISCARD_ALL);
        reading.lead = std::max(0, av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0));
        reading.everyPacket = c.everyPacket;
        const FileStartLanding landing = SeekToFileStart(in.get(), reading);
        EXPECT_EQ(landing.err, 0);
        EXPECT_EQ(landing.readAgain, c.readAgain);
        if (!landing.readAgain) {
            EXPECT_EQ(Packets(in.get()), expected);
        }
    }
}
