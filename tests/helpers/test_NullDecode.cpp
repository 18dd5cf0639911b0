// The ffmpeg program's decode to nothing, answered in the test's process
// (NullDecode, DecodeChecks.h), says what the program says: the same words on
// its standard error and the same status, for whole files of several
// writers and for damaged ones, with and without -xerror, for each choice
// of streams the tables ask. Its copy of streams into their hashes
// (StreamHash) prints the same hashes too.

#include "../PictureHashes.h"
#include "../DecodeChecks.h"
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

// One decode of the tables' forms a row: each file with -xerror and the
// program's choice of streams, and the other forms where they matter;
// whether its status is held to the program's too.
using Streams = MediaTest::NullDecodeRequest::Streams;

struct Ask
{
    const char* source;
    bool xerror;
    Streams streams;
    bool status;
};

const Ask kAsks[] = {
    {"whole.mp4", true, Streams::Chosen, true},
    {"whole.mp4", false, Streams::Chosen, false},
    {"whole.ts", true, Streams::Chosen, true},
    {"two_sounds.mkv", true, Streams::Chosen, true},
    {"two_sounds.mkv", true, Streams::AllPicturesAndSound, true},
    {"whole.avi", true, Streams::Chosen, true},
    {"pictures.mp4", true, Streams::AllPicturesAndSound, true},
    {"sound.m4a", true, Streams::Chosen, true},
    {"overwritten.mp4", true, Streams::Chosen, true},
    {"overwritten.mp4", false, Streams::Chosen, true},
    {"overwritten.ts", true, Streams::AllPicturesAndSound, true},
    {"overwritten.ts", false, Streams::FirstPictures, true},
    {"cut.mp4", true, Streams::AllPicturesAndSound, true},
    {"cut.mp4", false, Streams::FirstPictures, false},
    {"sound_overwritten.m4a", true, Streams::Chosen, true},
    {"sound_overwritten.m4a", false, Streams::AllPicturesAndSound, true},
    {"overwritten.ogg", true, Streams::Chosen, true},
    {"overwritten.ogg", false, Streams::Chosen, false},
    {"two_sounds.mkv", true, Streams::Every, true},
    {"overwritten.ts", true, Streams::Every, true},
};

TEST_F(NullDecode, SaysWhatTheProgramSaysOfWholeAndDamagedFiles)
{
    ASSERT_TRUE(s_ok) << "ffmpeg could not make the sources";
    for (const Source& source : kSources) {
        bool heardDamage = false;
        for (const Ask& ask : kAsks) {
            if (std::string(ask.source) != source.name)
                continue;
            const MediaTest::NullDecodeRequest request{s_folder->Path(source.name), ask.xerror, ask.streams};
            const MediaTest::Program program = MediaTest::NullDecodeProgram(request);
            std::string shown = program.path;
            for (const std::string& arg : program.args)
                shown += " " + arg;
            SCOPED_TRACE(shown);
            MediaTest::NullDecodeSaid said;
            ASSERT_TRUE(MediaTest::NullDecode(request, &said));
            const MediaTest::ProgramExit ran = MediaTest::RunProgram(program);
            EXPECT_EQ(MediaTest::WithoutAddresses(said.words), MediaTest::WithoutAddresses(ran.err));
            if (ask.status) {
                EXPECT_EQ(said.status, ran.Code());
            }
            const bool clean = said.words.empty() && said.status == 0;
            if (source.whole) {
                EXPECT_TRUE(clean) << said.WordsAndStatus();
            }
            heardDamage = heardDamage || !clean;
        }
        EXPECT_EQ(heardDamage, !source.whole) << source.name << ": the damage is heard";
    }
}

// A decode the process can't answer as the program would is the program's
// (DecodeToNothing runs it): a file it can't open, a choice of streams that
// names none, or a map whose failure is the program's to tell.
TEST_F(NullDecode, DecodesItCannotFollowAreTheProgramsToAnswer)
{
    const std::string whole = s_folder->Path("whole.mp4");
    const MediaTest::NullDecodeRequest requests[] = {
        {s_folder->Path("missing.mp4"), false, Streams::Chosen},
        {s_folder->Path("sound.m4a"), false, Streams::FirstPictures},
        {whole, false, Streams::Pictures},
        {whole, true, Streams::PicturesThenSound},
    };
    for (const MediaTest::NullDecodeRequest& request : requests) {
        SCOPED_TRACE(request.path);
        MediaTest::NullDecodeSaid said;
        EXPECT_FALSE(MediaTest::NullDecode(request, &said));
        const MediaTest::ProgramExit ran = MediaTest::RunProgram(MediaTest::NullDecodeProgram(request));
        const MediaTest::NullDecodeSaid answered = MediaTest::DecodeToNothing(request);
        EXPECT_EQ(MediaTest::WithoutAddresses(answered.words), MediaTest::WithoutAddresses(ran.err));
        EXPECT_EQ(answered.status, ran.Code());
    }
    // The whole file's pictures, and its pictures then its sound, decode
    // clean by the program; the missing file does not.
    EXPECT_EQ(MediaTest::DecodeToNothing(requests[2]).WordsAndStatus(), "rc=0\n");
    EXPECT_EQ(MediaTest::DecodeToNothing(requests[3]).WordsAndStatus(), "rc=0\n");
    EXPECT_NE(MediaTest::DecodeToNothing(requests[0]).status, 0);
}

// The ffmpeg program's copy of streams into their hashes, answered in the
// test's process (StreamHash), prints what the program prints: each
// -map's streams in order, from each stream's first key packet on, for
// whole, damaged and cut files and one that starts inside a group.
TEST_F(NullDecode, HashesTheStreamsTheProgramCopies)
{
    ASSERT_TRUE(s_ok) << "ffmpeg could not make the sources";
    struct Maps
    {
        const char* name;
        std::vector<std::string> maps;
    };
    const Maps kMaps[] = {
        {"whole.mp4", {""}},
        {"whole.mp4", {":v", ":a"}},
        {"whole.ts", {":a", ":v"}},
        {"two_sounds.mkv", {":a:1"}},
        {"two_sounds.mkv", {"", ":v"}},
        {"whole.avi", {""}},
        {"sound.m4a", {":a"}},
        {"overwritten.mp4", {""}},
        {"overwritten.ts", {""}},
        {"cut.mp4", {":v", ":a"}},
        {"late.ts", {""}},
        {"overwritten.ogg", {""}},
    };
    for (const auto& [name, maps] : kMaps) {
        const MediaTest::StreamHashRequest request{s_folder->Path(name), maps};
        for (const bool wordsToo : {false, true}) {
            SCOPED_TRACE(std::string(name) + (wordsToo ? " with its words" : ""));
            MediaTest::NullDecodeSaid said;
            std::string hashes;
            const bool answered = MediaTest::StreamHash(request, &said, &hashes);
            EXPECT_TRUE(answered || !Whole(name));
            if (!answered)
                continue;
            const std::string here = (wordsToo ? said.words : std::string()) + hashes;
            const MediaTest::ProgramExit ran = MediaTest::RunProgram(MediaTest::StreamHashProgram(request));
            EXPECT_EQ(MediaTest::WithoutAddresses(here),
                      MediaTest::WithoutAddresses((wordsToo ? ran.err : std::string()) + ran.out));
            EXPECT_NE(here.find(",MD5="), std::string::npos);
            EXPECT_EQ(MediaTest::HashStreams(request, wordsToo), here);
        }
    }
}

// Copies the process can't follow are the program's (HashStreams runs it):
// a map that names no stream, the program's own choice of streams, a file
// it can't open.
TEST_F(NullDecode, OtherCopiesAreTheProgramsToAnswer)
{
    const std::string path = s_folder->Path("whole.mp4");
    const MediaTest::StreamHashRequest requests[] = {
        {path, {":a:1"}},
        {path, {":s"}},
        {path, {}},
        {s_folder->Path("missing.mp4"), {""}},
    };
    for (const MediaTest::StreamHashRequest& request : requests) {
        MediaTest::NullDecodeSaid said;
        std::string hashes;
        EXPECT_FALSE(MediaTest::StreamHash(request, &said, &hashes)) << request.path << " " << request.maps.size();
    }
    // Left to it, the program hashes the streams it chooses.
    EXPECT_NE(MediaTest::HashStreams(requests[2]).find(",MD5="), std::string::npos);
}

// Each packet the program copies of one stream, its size and hash as its
// framemd5 listing gives them (PacketHashes), listed the same in the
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
        SCOPED_TRACE(std::string(name) + " " + map);
        std::vector<std::string> here;
        const bool answered = MediaTest::CopiedPacketHashes(s_folder->Path(name), map, &here);
        EXPECT_TRUE(answered || !Whole(name));
        if (!answered)
            continue;
        std::vector<std::string> listed;
        for (const std::vector<std::string>& cells : MediaTest::ListingRows(
                 MediaTest::RunProgram(MediaTest::PacketListingProgram(s_folder->Path(name), map)).out))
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
