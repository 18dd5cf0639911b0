// The ffmpeg program's decode to nothing, answered in the test's process
// (CaptureDecode, ProbeOutput.h), says what the program says: the same words on
// its standard error and the same status, for whole files of several
// writers and for damaged ones, with and without -xerror, for each choice
// of streams the tables ask. Its copy of streams into their hashes
// (CaptureStreamHash) prints the same hashes too.

#include "../PictureHashes.h"
#include "../ProbeOutput.h"
#include "../TestFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Source
{
    const char* name;
    bool whole; // the program decodes it without a word
};

const Source kSources[] = {
    {"whole.mp4", true},        {"whole.ts", true},
    {"two_sounds.mkv", true},   {"whole.avi", true},
    {"pictures.mp4", true},     {"sound.m4a", true},
    {"overwritten.mp4", false}, {"overwritten.ts", false},
    {"cut.mp4", false},         {"sound_overwritten.m4a", false},
    {"overwritten.ogg", false},
};

// Every source above, made once for the suite.
class NullDecode : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = new MediaTest::Folder("null-decode");
        const std::string ff = s_folder->FFmpeg();
        const std::string v = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 ";
        const std::string a = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 ";
        const std::string h264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p ";
        const std::string dir = "cd '" + s_folder->Dir() + "' && ";
        // 3000 bytes of one value over a file from `at` (a share of its size).
        auto overwrite = [&](const std::string& name, const char* at) {
            return dir + "head -c 3000 /dev/zero | tr '\\0' '\\125' | dd of=" + name + " bs=1 seek=$(( $(stat -c %s " +
                   name + ") * " + at + " / 100 )) conv=notrunc status=none";
        };
        s_ok = MediaTest::Run(ff + v + a + h264 + "-c:a aac -movflags +faststart whole.mp4") &&
               MediaTest::Run(ff + v + a + h264 + "-c:a mp2 whole.ts") &&
               MediaTest::Run(ff + v + a +
                              "-f lavfi -i sine=frequency=880:sample_rate=44100:duration=2 -map 0 -map 1 "
                              "-map 2 -ac:1 1 " +
                              h264 + "-c:a libvorbis two_sounds.mkv") &&
               MediaTest::Run(ff + v + a + "-c:v mpeg4 -q:v 5 -c:a libmp3lame whole.avi") &&
               MediaTest::Run(ff + v + h264 + "pictures.mp4") && MediaTest::Run(ff + a + "-c:a aac sound.m4a") &&
               // Damaged Ogg pages: the same words again and again, to the end.
               MediaTest::Run(ff + v + a + "-c:v libtheora -q:v 5 -c:a libvorbis overwritten.ogg") &&
               MediaTest::Run(overwrite("overwritten.ogg", "50")) &&
               MediaTest::Run(dir + "cp whole.mp4 overwritten.mp4 && cp whole.ts overwritten.ts && cp whole.mp4 "
                                    "cut.mp4 && truncate -s $(( $(stat -c %s whole.mp4) * 6 / 10 )) cut.mp4 && cp "
                                    "sound.m4a sound_overwritten.m4a") &&
               MediaTest::Run(overwrite("overwritten.mp4", "40")) &&
               MediaTest::Run(overwrite("overwritten.ts", "50")) &&
               MediaTest::Run(overwrite("sound_overwritten.m4a", "50")) &&
               // A transport stream from the middle of a group on, a key
               // picture with its parameter sets every 12 pictures.
               MediaTest::Run(ff + v + a + h264 + "-g 12 -c:a mp2 groups.ts") &&
               MediaTest::Run(dir +
                              "tail -c +$(( $(stat -c %s groups.ts) / 188 * 2 / 5 * 188 + 1 )) groups.ts > late.ts") &&
               // A raw H.264 stream, whole and cut short inside a picture.
               MediaTest::Run(ff + v + h264 + "-f h264 whole.h264") &&
               MediaTest::Run(dir + "cp whole.h264 cut.h264 && truncate -s $(( $(stat -c %s whole.h264) * 6 / 10 )) "
                                    "cut.h264");
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    static MediaTest::Folder* s_folder;
    static bool s_ok;
};

MediaTest::Folder* NullDecode::s_folder = nullptr;
bool NullDecode::s_ok = false;

// A source the program reads without a word: the copies of one it has
// words for (damage, a stream starting inside a group) are its to answer.
bool Whole(const std::string& name)
{
    for (const Source& source : kSources)
        if (name == source.name)
            return source.whole;
    return false;
}

// One command of the tables' forms a row: each file with -xerror and the
// program's choice of streams, and the other forms where they matter.
struct Ask
{
    const char* source;
    const char* options; // before -i
    const char* streams; // after the file
    const char* tail;
};

const Ask kAsks[] = {
    {"whole.mp4", "-xerror ", "", " -f null - 2>&1; echo rc=$?"},
    {"whole.mp4", "", "", " -f null - 2>&1"},
    {"whole.ts", "-xerror ", "", " -f null - 2>&1; echo rc=$?"},
    {"two_sounds.mkv", "-xerror ", "", " -f null - 2>&1; echo rc=$?"},
    {"two_sounds.mkv", "-xerror ", " -map 0:v? -map 0:a?", " -f null - 2>&1; echo rc=$?"},
    {"whole.avi", "-xerror ", "", " -f null - 2>&1; echo rc=$?"},
    {"pictures.mp4", "-xerror ", " -map 0:v? -map 0:a?", " -f null - 2>&1; echo rc=$?"},
    {"sound.m4a", "-xerror ", "", " -f null - 2>&1; echo rc=$?"},
    {"overwritten.mp4", "-xerror ", "", " -f null - 2>&1; echo rc=$?"},
    {"overwritten.mp4", "", "", " -f null - 2>&1; echo rc=$?"},
    {"overwritten.ts", "-xerror ", " -map 0:v? -map 0:a?", " -f null - 2>&1; echo rc=$?"},
    {"overwritten.ts", "", " -map 0:v:0", " -f null - 2>&1; echo rc=$?"},
    {"cut.mp4", "-xerror ", " -map 0:v? -map 0:a?", " -f null - 2>&1; echo rc=$?"},
    {"cut.mp4", "", " -map 0:v:0", " -f null - 2>&1"},
    {"sound_overwritten.m4a", "-xerror ", "", " -f null - 2>&1; echo rc=$?"},
    {"sound_overwritten.m4a", "", " -map 0:v? -map 0:a?", " -f null - 2>&1; echo rc=$?"},
    {"overwritten.ogg", "-xerror ", "", " -f null - 2>&1; echo rc=$?"},
    {"overwritten.ogg", "", "", " -f null - 2>&1"},
    {"two_sounds.mkv", "-xerror ", " -map 0", " -f null - 2>&1; echo rc=$?"},
    {"overwritten.ts", "-xerror ", " -map 0", " -f null - 2>&1; echo rc=$?"},
};

TEST_F(NullDecode, SaysWhatTheProgramSaysOfWholeAndDamagedFiles)
{
    ASSERT_TRUE(s_ok) << "ffmpeg could not make the sources";
    for (const Source& source : kSources) {
        bool heardDamage = false;
        for (const Ask& ask : kAsks) {
            if (std::string(ask.source) != source.name)
                continue;
            const std::string command = std::string("ffmpeg -nostdin -v error ") + ask.options + "-i '" +
                                        s_folder->Path(source.name) + "'" + ask.streams + ask.tail;
            SCOPED_TRACE(command);
            std::string here;
            ASSERT_TRUE(MediaTest::NullDecodeText(command, &here));
            const MediaTest::ProgramExit ran = MediaTest::RunProgram(MediaTest::ShellCommand(command));
            EXPECT_EQ(MediaTest::WithoutAddresses(here), MediaTest::WithoutAddresses(ran.out));
            const bool clean = here.empty() || here == "rc=0\n";
            if (source.whole) {
                EXPECT_TRUE(clean) << here;
            }
            heardDamage = heardDamage || !clean;
        }
        EXPECT_EQ(heardDamage, !source.whole) << source.name << ": the damage is heard";
    }
}

TEST_F(NullDecode, OtherCommandsAreTheProgramsToAnswer)
{
    const std::string path = s_folder->Path("whole.mp4");
    std::string text;
    for (const std::string& command :
         {"ffmpeg -nostdin -v error -i '" + path + "' -f null -",
          "ffmpeg -nostdin -v error -i '" + path + "' -map 0:a -f null - 2>&1",
          "ffmpeg -nostdin -v error -i '" + path + "' -map 0:0 -f null - 2>&1",
          "ffmpeg -nostdin -v error -i '" + path + "' -f framemd5 - 2>&1",
          "ffmpeg -nostdin -v error -xerror -i '" + path + "' -f null - 2>/dev/null",
          "ffmpeg -nostdin -i '" + path + "' -f null - 2>&1", "ffprobe -v error -i '" + path + "' -f null - 2>&1",
          "ffmpeg -nostdin -v error -i '" + s_folder->Path("sound.m4a") + "' -map 0:v:0 -f null - 2>&1",
          "ffmpeg -nostdin -v error -i '" + s_folder->Path("missing.mp4") + "' -f null - 2>&1"})
        EXPECT_FALSE(MediaTest::NullDecodeText(command, &text)) << command;
}

// The ffmpeg program's copy of streams into their hashes, answered in the
// test's process (CaptureStreamHash), prints what the program prints: each
// -map's streams in order, from each stream's first key packet on, for
// whole, damaged and cut files and one that starts inside a group.
TEST_F(NullDecode, HashesTheStreamsTheProgramCopies)
{
    ASSERT_TRUE(s_ok) << "ffmpeg could not make the sources";
    const char* const kMaps[][2] = {
        {"whole.mp4", " -map 0"},
        {"whole.mp4", " -map 0:v -map 0:a"},
        {"whole.ts", " -map 0:a -map 0:v"},
        {"two_sounds.mkv", " -map 0:a:1"},
        {"two_sounds.mkv", " -map 0 -map 0:v"},
        {"whole.avi", " -map 0"},
        {"sound.m4a", " -map 0:a"},
        {"overwritten.mp4", " -map 0"},
        {"overwritten.ts", " -map 0"},
        {"cut.mp4", " -map 0:v -map 0:a"},
        {"late.ts", " -map 0"},
        {"overwritten.ogg", " -map 0"},
    };
    for (const auto& [name, maps] : kMaps) {
        for (const char* start : {"ffmpeg -nostdin -v error", "ffmpeg -v error"}) {
            for (const char* tail : {" 2>/dev/null", " 2>&1"}) {
                const std::string command = std::string(start) + " -i '" + s_folder->Path(name) + "'" + maps +
                                            " -c copy -f streamhash -hash md5 -" + tail;
                SCOPED_TRACE(command);
                std::string here;
                const bool answered = MediaTest::StreamHashText(command, &here);
                EXPECT_TRUE(answered || !Whole(name));
                if (!answered)
                    continue;
                const MediaTest::ProgramExit ran = MediaTest::RunProgram(MediaTest::ShellCommand(command));
                EXPECT_EQ(MediaTest::WithoutAddresses(here), MediaTest::WithoutAddresses(ran.out));
                EXPECT_NE(here.find(",MD5="), std::string::npos);
            }
        }
    }
}

TEST_F(NullDecode, OtherCopiesAreTheProgramsToAnswer)
{
    const std::string path = s_folder->Path("whole.mp4");
    std::string text;
    for (const std::string& command :
         {"ffmpeg -nostdin -v error -i '" + path + "' -map 0:a:1 -c copy -f streamhash -hash md5 - 2>&1",
          "ffmpeg -nostdin -v error -i '" + path + "' -map 0:s -c copy -f streamhash -hash md5 - 2>&1",
          "ffmpeg -nostdin -v error -i '" + path + "' -map 0 -c copy -f streamhash -hash sha256 - 2>&1",
          "ffmpeg -nostdin -v error -i '" + path + "' -map 0 -c copy -f framemd5 - 2>&1",
          "ffmpeg -nostdin -v error -i '" + path + "' -c copy -f streamhash -hash md5 - 2>&1",
          "ffmpeg -nostdin -v error -i '" + path + "' -map 0 -c copy -f streamhash -hash md5 -",
          "ffmpeg -nostdin -v error -i '" + s_folder->Path("missing.mp4") +
              "' -map 0 -c copy -f streamhash -hash md5 - 2>&1"})
        EXPECT_FALSE(MediaTest::StreamHashText(command, &text)) << command;
}

// Each packet the program copies of one stream, its size and hash as its
// framemd5 listing gives them (CapturePacketHashes), listed the same in the
// test's process.
TEST_F(NullDecode, ListsThePacketsTheProgramCopies)
{
    ASSERT_TRUE(s_ok) << "ffmpeg could not make the sources";
    const char* const kStreams[][2] = {
        {"whole.mp4", ":v:0"}, {"whole.mp4", ":a:0"},       {"whole.ts", ":v:0"},       {"late.ts", ":v:0"},
        {"late.ts", ":a:0"},   {"two_sounds.mkv", ":a:1"},  {"whole.avi", ":v:0"},      {"cut.mp4", ":v:0"},
        {"sound.m4a", ":a:0"}, {"overwritten.mp4", ":v:0"}, {"overwritten.ts", ":v:0"},
    };
    for (const auto& [name, map] : kStreams) {
        const std::string command = "ffmpeg -nostdin -v error -i '" + s_folder->Path(name) + "' -map 0" + map +
                                    " -c copy -f framemd5 - 2>/dev/null";
        SCOPED_TRACE(command);
        std::vector<std::string> here;
        const bool answered = MediaTest::CopiedPacketHashes(s_folder->Path(name), map, &here);
        EXPECT_TRUE(answered || !Whole(name));
        if (!answered)
            continue;
        std::vector<std::string> listed;
        for (const std::vector<std::string>& cells :
             MediaTest::ListingRows(MediaTest::RunProgram(MediaTest::ShellCommand(command)).out))
            if (cells.size() >= 6)
                listed.push_back(cells[4] + " " + cells[5]);
        EXPECT_FALSE(listed.empty());
        EXPECT_EQ(here, listed);
    }
    std::vector<std::string> rows;
    EXPECT_FALSE(MediaTest::CopiedPacketHashes(s_folder->Path("two_sounds.mkv"), "", &rows)) << "more than one stream";
    EXPECT_FALSE(MediaTest::CopiedPacketHashes(s_folder->Path("sound.m4a"), ":v:0", &rows)) << "no such stream";
}

// The pictures of a file as the tests hash them in their own process
// (HashPictures, PictureHashes.h), held to the ffmpeg program's framemd5
// listing of them: the same hashes, and a decode as clean, for whole files
// and damaged ones, a raw H.264 stream through that demuxer among them.
// Asked to stop at damage (the program's -xerror), a decode the program
// ends with a failure ends short of the file's end, not ok; damage the
// program reads past (a file cut short between pictures, an Ogg page) is
// still heard.
TEST_F(NullDecode, HashesThePicturesTheProgramDecodes)
{
    ASSERT_TRUE(s_ok) << "ffmpeg could not make the sources";
    struct Row
    {
        const char* name;
        const char* format; // the demuxer, "" the file's own
        bool whole;         // its pictures decode without a word at the error level
        bool stops;         // -xerror ends the program at its damage
    };
    const Row rows[] = {
        {"whole.mp4", "", true, false},
        {"whole.ts", "", true, false},
        {"two_sounds.mkv", "", true, false},
        {"whole.avi", "", true, false},
        {"whole.h264", "h264", true, false},
        // Packets of its pictures come marked damaged: the program warns
        // of them below its error level, and -xerror stops at them.
        {"overwritten.ts", "", true, true},
        {"overwritten.mp4", "", false, true},
        {"cut.mp4", "", false, false},
        {"overwritten.ogg", "", false, false},
        {"cut.h264", "h264", false, true},
    };
    auto hashes = [](const std::vector<MediaTest::HashedPicture>& pictures) {
        std::vector<std::string> out;
        for (const MediaTest::HashedPicture& p : pictures)
            out.push_back(p.hash);
        return out;
    };
    for (const Row& row : rows) {
        size_t decodedWhole = 0;
        for (const bool stop : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (stop ? " stopping at damage" : ""));
            MediaTest::PictureHashRequest request;
            request.path = s_folder->Path(row.name);
            request.format = row.format;
            request.stopAtDamage = stop;
            const MediaTest::HashedPictures here = MediaTest::HashPictures(request);
            MediaTest::Program ffmpeg;
            ffmpeg.path = "ffmpeg";
            ffmpeg.args = {"-nostdin", "-v", "error"};
            if (stop)
                ffmpeg.args.push_back("-xerror");
            if (*row.format)
                ffmpeg.args.insert(ffmpeg.args.end(), {"-f", row.format});
            ffmpeg.args.insert(ffmpeg.args.end(), {"-i", request.path, "-map", "0:v:0", "-pix_fmt", "yuv420p",
                                                   "-fps_mode", "passthrough", "-f", "framemd5", "-"});
            const MediaTest::ProgramExit ran = MediaTest::RunProgram(ffmpeg);
            std::vector<std::string> listed;
            for (const std::vector<std::string>& cells : MediaTest::ListingRows(ran.out))
                if (cells.size() >= 6)
                    listed.push_back(cells[5]);
            const bool clean = row.whole && !(stop && row.stops);
            EXPECT_EQ(here.ok && here.words.empty(), clean) << here.error << "\n" << here.words;
            EXPECT_EQ(ran.Clean() && ran.err.empty(), clean) << ran.How() << "\n" << ran.err;
            EXPECT_FALSE(here.pictures.empty());
            if (!stop)
                decodedWhole = here.pictures.size();
            // Stopped by damage, the program lists what it wrote before it
            // ended: the pictures up to it, fewer with more threads.
            if (!stop || !row.stops) {
                EXPECT_TRUE(here.ok) << here.error;
                EXPECT_EQ(hashes(here.pictures), listed);
                continue;
            }
            EXPECT_FALSE(here.ok) << "the damage ends the decode";
            EXPECT_FALSE(ran.Clean()) << "the program ends at the damage";
            EXPECT_LT(here.pictures.size(), decodedWhole) << "the decode ends at the damage";
        }
    }
}

} // namespace
