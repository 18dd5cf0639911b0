// The ffmpeg program's decode to nothing, answered in the test's process
// (CaptureDecode, ProbeOutput.h), says what the program says: the same words on
// its standard error and the same status, for whole files of several
// writers and for damaged ones, with and without -xerror, for each choice
// of streams the tables ask.

#include "../ProbeOutput.h"
#include "../TestFolder.h"

#include <gtest/gtest.h>

#include <string>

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
               MediaTest::Run(overwrite("sound_overwritten.m4a", "50"));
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
          "ffmpeg -nostdin -v error -i '" + path + "' -f framemd5 - 2>&1",
          "ffmpeg -nostdin -v error -xerror -i '" + path + "' -f null - 2>/dev/null",
          "ffmpeg -nostdin -i '" + path + "' -f null - 2>&1", "ffprobe -v error -i '" + path + "' -f null - 2>&1",
          "ffmpeg -nostdin -v error -i '" + s_folder->Path("sound.m4a") + "' -map 0:v:0 -f null - 2>&1",
          "ffmpeg -nostdin -v error -i '" + s_folder->Path("missing.mp4") + "' -f null - 2>&1"})
        EXPECT_FALSE(MediaTest::NullDecodeText(command, &text)) << command;
}

} // namespace
