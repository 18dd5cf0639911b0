/*
 * Feeds the importer files that are missing, empty, cut, damaged, shrunk while open or spliced
 * together, and checks whether reading ends normally or fails with a recorded reason. The media
 * lies in the folder behind Media::Get(), made by ffmpeg or by passing a good file's bytes through
 * ReadAll and WriteAll. Exercise pushes one file through decoding, multi-stream and packet sources
 * with few demands on the outcome, while ReadToTheEnd reports how one decoding source stopped.
 * Failure reasons are read from the record behind GetQuentaException(), which has to be cleared
 * before the step whose outcome is checked.
 */
#include "../SolvaneTestMedia.h"

#include "Basilvo/QuentaLogger.h"
#include "CBaseException.h"
#include "IRawAudioFrame.h"
#include "IRawVideoFrame.h"
#include "moorlan_srcutils/MultiStreamAddress.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace SolvaneTest;

namespace {

// A file that cannot be opened gives an empty vector, not an error, so callers that index into the
// bytes check the size first or rely on a file they have just made.
std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Rewrites the file in place: an existing file is emptied and refilled rather than replaced, so a
// reader that already has it open sees the new, perhaps shorter, content. The tests that cut a
// file under an open importer depend on this. The stream closes on return, so the bytes are
// written out before the next step opens the file.
void WriteAll(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Opens, probes, decodes, seeks and decodes again; either works or leaves a
// recorded reason.
void Exercise(Moorland::IAVManager* manager, const std::string& path)
{
    SCOPED_TRACE(path);
    // Without this, a reason left by the previous file could pass for the reason of this one.
    GetQuentaException()->Clear();
    Moorland::IAVImporter* importer = manager->CreateImporter(path.c_str());
    // A refusal is a valid outcome for a damaged file, but it has to leave both a code and a
    // message.
    if (!importer) {
        EXPECT_NE(LastCode(), 0);
        EXPECT_FALSE(LastMessage().empty());
        return;
    }
    for (uint32_t m = 0; m < importer->GetMovieCount(); ++m) {
        Moorland::MovieInfo* movie = importer->GetMovieInfoAt(m);
        // ASSERT_NE returns from the enclosing function, which is why Exercise must return void.
        ASSERT_NE(movie, nullptr);
        // The first stream of each kind wins through the "< 0" tests; a kind the movie lacks stays
        // at -1 and is passed on like that.
        int video = -1, audio = -1;
        for (uint32_t s = 0; s < movie->streamCount; ++s) {
            if (movie->streams[s].type == Moorland::StreamTypeVideo && video < 0)
                video = movie->streams[s].id;
            if (movie->streams[s].type == Moorland::StreamTypeAudio && audio < 0)
                audio = movie->streams[s].id;
        }
        GetQuentaException()->Clear();
        Moorland::IAVSource* source = importer->CreateSource(movie->id, video, audio);
        // A movie may be unreadable while the next one is fine, so a refused source needs just a
        // code and the loop goes on.
        if (!source) {
            EXPECT_NE(LastCode(), 0);
            continue;
        }
        // Stops at the limit or at the first failed read, whether that is the end or an error,
        // since both are acceptable here. The limit also bounds a damaged file that keeps giving
        // frames.
        auto drain = [source](int limit) {
            for (int i = 0; i < limit; ++i) {
                Moorland::IRawAudioFrame* a = nullptr;
                Moorland::IRawVideoFrame* v = nullptr;
                if (!source->ReadFrames(&a, &v, nullptr, Moorland::AVReadBoth))
                    break;
                // Asking for the size and the buffer makes the test touch the decoded picture
                // itself, so a picture with a broken layout shows up here.
                if (v) {
                    unsigned w = 0, h = 0, line = 0, pitch = 0, rows = 0;
                    v->GetDimension(&w, &h);
                    v->GetBuffer(0, &line, &pitch, &rows);
                }
            }
        };
        drain(400);
        // The seek comes after up to 400 reads, so on a short file it starts from the end or from
        // a failed read. Its answer is ignored because a damaged file may refuse to seek; the
        // reads that follow must cope either way.
        source->Seek(500);
        drain(20);
        source->Seek(0);
        drain(5);
        source->Release();
    }
    // The multi-stream pass covers the first movie alone, but takes every one of its streams at
    // once.
    if (Moorland::MovieInfo* movie = importer->GetMovieInfoAt(0)) {
        std::vector<Moorland::SMItemInfo> items(movie->streamCount);
        for (uint32_t s = 0; s < movie->streamCount; ++s) {
            items[s].nStreamID = movie->streams[s].id;
            items[s].eStreamType = static_cast<Moorland::StreamType>(movie->streams[s].type);
            // Streams at odd positions are asked for as packets and the others decoded, so of
            // three streams 0 and 2 are decoded and 1 is copied, and both paths run inside one
            // source.
            items[s].bCompress = s % 2 == 1;
        }
        if (Moorland::IAVSource2* multi =
                importer->CreateMultiSource(movie->id, items.data(), static_cast<int>(items.size()))) {
            Moorland::FrameInfo info{};
            // The work is in the condition: reading stops at the first failed read or after 600
            // frames.
            for (int i = 0; i < 600 && multi->ReadFrame(&info, 0, -1); ++i) {
            }
            multi->Seek(300);
            for (int i = 0; i < 20 && multi->ReadFrame(&info, 0, -1); ++i) {
            }
            multi->Release();
        }
    }
    const int ids[2] = {0, 1};
    // The count is 1, so of the two ids just stream 0 is read. No source at all is accepted too.
    if (Moorland::IAVCompressedSource* packets =
            importer->CreatePacketSource(importer->GetMovieInfoAt(0)->id, 1, ids)) {
        int id = 0;
        for (int i = 0; i < 1000 && packets->ReadPacket(&id, nullptr); ++i) {
        }
        packets->Release();
    }
    importer->Release();
}

} // namespace

// Each unusable file is tried through three entrances: the manager's CreateImporter, Open on an
// importer created by name, and CreateSourceFromAddress. All three must refuse it, with the same
// code for the same file.
TEST(SolvaneBadInput, UnusableFilesGiveAClearReason)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;
    Media& m = Media::Get();
    WriteAll(m.Path("empty.mp4"), {});
    const std::string text = "This is a note, not a movie.\n";
    WriteAll(m.Path("note.mp4"), std::vector<char>(text.begin(), text.end()));
    // This is the header of FFmpeg's own metadata text format, so the file is recognised and
    // opened but holds a title and no streams. That separates the NoStreams case from note.mp4,
    // which no format recognises.
    const std::string meta = ";FFMETADATA1\ntitle=nothing\n";
    WriteAll(m.Path("nostreams.txt"), std::vector<char>(meta.begin(), meta.end()));
    // A Matroska file cut inside its header: FFmpeg says the end of the
    // file, or an input error, of its data.
    const std::vector<char> head = ReadAll(m.Subtitled());
    // The copies below take the first 40 and 60 bytes, so begin() + 60 has to lie inside the
    // vector.
    ASSERT_GT(head.size(), 60u);
    WriteAll(m.Path("head40.mkv"), std::vector<char>(head.begin(), head.begin() + 40));
    WriteAll(m.Path("head60.mkv"), std::vector<char>(head.begin(), head.begin() + 60));

    struct Case
    {
        std::string path;
        int code;
        // Looked for anywhere in the message, so a row can give just the part that identifies its
        // reason.
        std::string words;
    };
    // missing.mp4 is the one file that is not created above, and it has a code of its own; the
    // other six rows share one code and are told apart by their words.
    const Case cases[] = {
        {m.Path("missing.mp4"), 10021013, "No such file"},
        {m.Path("empty.mp4"), 10021017, "; why=Empty"},
        {m.Path("note.mp4"), 10021017, "; why=Unreadable"},
        {m.Path("nostreams.txt"), 10021017, "; why=NoStreams"},
        {m.Dir(), 10021017, "; why=Folder"},
        {m.Path("head40.mkv"), 10021017,
         "failure:SourceUnreadable; file=" + m.Path("head40.mkv") + "; error=End of file"},
        {m.Path("head60.mkv"), 10021017,
         "failure:SourceUnreadable; file=" + m.Path("head60.mkv") + "; error=Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        GetQuentaException()->Clear();
        EXPECT_EQ(manager->CreateImporter(c.path.c_str()), nullptr);
        EXPECT_EQ(LastCode(), c.code);
        EXPECT_NE(LastMessage().find(c.words), std::string::npos) << LastMessage();

        // This importer exists before any file is opened, so a failed Open leaves a live object
        // that still has to be released.
        Moorland::IAVImporter* byName = manager->CreateImporterByName("FFImporter");
        ASSERT_NE(byName, nullptr);
        GetQuentaException()->Clear();
        EXPECT_FALSE(byName->Open(c.path.c_str()));
        EXPECT_EQ(LastCode(), c.code);
        // An importer whose Open failed has no movie to read, and must answer a request for a
        // source with null.
        EXPECT_EQ(byName->CreateSource(0, 0, -1), nullptr);
        byName->Release();

        EXPECT_EQ(manager->CreateSourceFromAddress(c.path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr),
                  nullptr);
        EXPECT_EQ(LastCode(), c.code);
    }
}

// Exercise accepts success and refusal alike, so what this test mainly proves is that the process
// survives cut and altered bytes in two different containers.
TEST(SolvaneBadInput, TruncatedAndDamagedFilesNeverCrash)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;
    Media& m = Media::Get();
    for (const std::string& original : {m.Clip(), m.TwoPrograms()}) {
        const std::vector<char> bytes = ReadAll(original);
        // Keeps the arithmetic below in range: the cuts at 3000 and at size - 333 both lie inside
        // the file, and size / 200 gives at least 20 damaging steps.
        ASSERT_GT(bytes.size(), 4096u);
        // Takes the last three characters, so a name ending in ".mp4" gives "mp4" and the copies
        // keep the suffix of their container. It relies on three-letter extensions.
        const std::string ext = original.substr(original.size() - 3);
        // The cuts run from a few bytes of header, through the early structures and the middle, to
        // a file that lacks just its last 333 bytes.
        for (size_t cut :
             {size_t(16), size_t(700), size_t(3000), bytes.size() / 3, bytes.size() / 2, bytes.size() - 333}) {
            const std::string path = m.Path(("cut" + std::to_string(cut) + "." + ext).c_str());
            WriteAll(path, std::vector<char>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
            Exercise(manager.manager, path);
        }
        for (unsigned seed : {1u, 2u, 3u}) {
            std::vector<char> damaged = bytes;
            // A small generator with fixed seeds damages the same bytes on each run, so a failure
            // can be repeated. Unsigned arithmetic wraps, which the generator needs.
            unsigned x = seed * 2654435761u;
            // One step for every 200 bytes: a file of 100000 bytes gets 500 steps. Positions can
            // repeat, so the number of changed bytes may be a little lower.
            for (size_t i = 0; i < damaged.size() / 200; ++i) {
                x = x * 1103515245u + 12345u;
                // The mask gives 0 to 127 and the added 1 makes it 1 to 128, so the XOR value is
                // not zero and each step does change its byte.
                damaged[(x >> 4) % damaged.size()] ^= static_cast<char>(1 + (x & 0x7F));
            }
            const std::string path = m.Path(("flip" + std::to_string(seed) + "." + ext).c_str());
            WriteAll(path, damaged);
            Exercise(manager.manager, path);
        }
    }
}

namespace {

// How a run of reads stopped. lastRead true means the read limit was reached first; lastRead false
// with ended true is a normal end; lastRead false with ended false is a failure, explained by code
// and message.
struct ReadOutcome
{
    int pictures = 0;
    bool lastRead = true; // the last ReadFrames answer
    bool ended = false;   // IsEndOfStream after it
    int code = 0;
    std::string message;
};

// Reads a source to its last frame (at most `limit` reads).
ReadOutcome ReadToTheEnd(Moorland::IAVSource* source, int limit = 2000)
{
    ReadOutcome out;
    for (int i = 0; i < limit; ++i) {
        Moorland::IRawAudioFrame* a = nullptr;
        Moorland::IRawVideoFrame* v = nullptr;
        // Cleared before each read, so the code and message kept afterwards belong to the last
        // read and not to an earlier one.
        GetQuentaException()->Clear();
        if (!source->ReadFrames(&a, &v, nullptr, Moorland::AVReadBoth)) {
            out.lastRead = false;
            break;
        }
        // A read may bring sound without a picture, so pictures are counted by frame and not by
        // read.
        if (v)
            ++out.pictures;
    }
    // The record is copied before IsEndOfStream is called, so that call cannot change what is
    // reported.
    out.code = LastCode();
    out.message = LastMessage();
    out.ended = source->IsEndOfStream();
    return out;
}

// A 4 s clip (100 pictures) in each container with its index in front or
// its lengths in the header, whole and cut in half.
struct CutCase
{
    // Serves as the name of the cut copy and, after "whole-", of the full file; its extension also
    // tells ffmpeg which container to write.
    const char* name;
    const char* args;
};

// At 25 fps, "-g 25" gives a key frame at least once a second, so half a file still has pictures
// that decode. Without "+faststart" the MP4 index would lie at the end and be lost with the second
// half.
const CutCase kCutCases[] = {
    {"cut.mp4", "-c:v libx264 -preset ultrafast -g 25 -c:a aac -movflags +faststart"},
    {"cut.mkv", "-c:v libx264 -preset ultrafast -g 25 -c:a aac"},
    {"cut.avi", "-c:v mpeg4 -g 25 -c:a pcm_s16le"},
};

// Returns the path of the new file, or an empty string when ffmpeg fails, which callers must check
// before reading it. "-y" overwrites the file, so several tests can make the same one.
std::string MakeFourSeconds(const CutCase& c)
{
    Media& m = Media::Get();
    const std::string path = m.Path((std::string("whole-") + c.name).c_str());
    const std::string command = "cd '" + m.Dir() +
                                "' && ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=4 "
                                "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=4 " +
                                c.args + " '" + path + "'";
    return MediaTest::Run(command) ? path : std::string();
}

} // namespace

// The same half file is met in two ways: already cut when it is opened, which must be refused, and
// cut between the opening and the reading, which must give some pictures and then fail. The whole
// file goes through the same steps to show that a normal end is not taken for a failure.
TEST(SolvaneBadInput, ACutFileIsAFailureAfterThePicturesBeforeTheCut)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;
    for (const CutCase& c : kCutCases) {
        SCOPED_TRACE(c.name);
        const std::string whole = MakeFourSeconds(c);
        ASSERT_FALSE(whole.empty());
        const std::vector<char> bytes = ReadAll(whole);
        const std::string cut = Media::Get().Path(c.name);
        const std::vector<char> half(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));

        // Cut already: refused when it is opened, naming the file.
        WriteAll(cut, half);
        GetQuentaException()->Clear();
        EXPECT_EQ(manager->CreateImporter(cut.c_str()), nullptr);
        EXPECT_EQ(LastCode(), QB_ERR_MEDIA);
        EXPECT_NE(LastMessage().find(cut), std::string::npos) << LastMessage();
        // rfind with position 0 looks at the start alone, so the message has to begin with these
        // words and not merely contain them.
        EXPECT_EQ(LastMessage().rfind("failure:SourceCut;", 0), 0u) << LastMessage();

        // Cut after it was opened: its reading fails at the cut.
        WriteAll(cut, bytes);
        // The cut path holds all its bytes again at this point, so both files open normally.
        for (const std::string& path : {whole, cut}) {
            SCOPED_TRACE(path);
            Moorland::IAVImporter* importer = manager->CreateImporter(path.c_str());
            ASSERT_NE(importer, nullptr) << LastMessage();
            // The order matters: the importer has seen the full file and its stated length, and
            // the sources created next find half of the data.
            if (path == cut)
                WriteAll(cut, half);
            Moorland::IAVSource* source = importer->CreateSource(-2, -2, -2);
            ASSERT_NE(source, nullptr) << LastMessage();
            const ReadOutcome read = ReadToTheEnd(source);
            EXPECT_FALSE(read.lastRead);
            if (path == whole) {
                // 4 s at 25 pictures a second.
                EXPECT_EQ(read.pictures, 100);
                EXPECT_TRUE(read.ended);
            } else {
                // The pictures up to the damage arrive; then a failure that names the file.
                EXPECT_GE(read.pictures, 30);
                // All 100 pictures would mean that the cut had taken nothing away.
                EXPECT_LT(read.pictures, 100);
                // Running out of data at the cut must not look like the normal end of the file.
                EXPECT_FALSE(read.ended);
                EXPECT_EQ(read.code, QB_ERR_MEDIA);
                EXPECT_NE(read.message.find(path), std::string::npos) << read.message;
            }
            source->Release();

            // The packet source and the multi-stream source tell the same apart.
            const int ids[1] = {0};
            Moorland::IAVCompressedSource* packets = importer->CreatePacketSource(-2, 1, ids);
            ASSERT_NE(packets, nullptr) << LastMessage();
            int id = 0, count = 0;
            // Cleared once before the loop, so code 0 afterwards means that the packets simply ran
            // out.
            GetQuentaException()->Clear();
            // The cap of 5000 ends the test even if a source keeps giving packets.
            while (packets->ReadPacket(&id, nullptr) && count < 5000)
                ++count;
            EXPECT_EQ(LastCode(), path == whole ? 0 : QB_ERR_MEDIA) << LastMessage();
            packets->Release();

            // Pictures are decoded and sound is copied as packets, so one source meets the cut on
            // both paths.
            Moorland::SMItemInfo items[2];
            items[0].nStreamID = 0;
            items[0].eStreamType = Moorland::StreamTypeVideo;
            items[1].nStreamID = 1;
            items[1].eStreamType = Moorland::StreamTypeAudio;
            items[1].bCompress = true;
            Moorland::IAVSource2* multi = importer->CreateMultiSource(-2, items, 2);
            ASSERT_NE(multi, nullptr) << LastMessage();
            Moorland::FrameInfo info{};
            count = 0;
            while (multi->ReadFrame(&info, 0, -1) && count < 5000)
                ++count;
            EXPECT_EQ(LastCode(), path == whole ? 0 : QB_ERR_MEDIA) << LastMessage();
            multi->Release();
            importer->Release();
        }
    }
}

// Here the file shrinks under a source that is already reading, whereas the previous test cuts it
// before the source exists.
TEST(SolvaneBadInput, BytesThatVanishWhileReadingAreAFailure)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;
    for (const CutCase& c : kCutCases) {
        SCOPED_TRACE(c.name);
        const std::string whole = MakeFourSeconds(c);
        ASSERT_FALSE(whole.empty());
        const std::string path = Media::Get().Path((std::string("vanish-") + c.name).c_str());
        const std::vector<char> bytes = ReadAll(whole);
        WriteAll(path, bytes);
        Moorland::IAVImporter* importer = manager->CreateImporter(path.c_str());
        ASSERT_NE(importer, nullptr) << LastMessage();
        Moorland::IAVSource* source = importer->CreateSource(-2, -2, -2);
        ASSERT_NE(source, nullptr) << LastMessage();
        const ReadOutcome first = ReadToTheEnd(source, 10);
        // Stopping at the limit of 10 with the last read still good proves that the source is in
        // the middle of the file when the bytes go.
        ASSERT_TRUE(first.lastRead);
        // truncate shortens the same file in place, so a reader that holds it open meets the new
        // end. A file of 300000 bytes keeps its first 100000.
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(bytes.size() / 3)), 0);
        const ReadOutcome rest = ReadToTheEnd(source);
        EXPECT_FALSE(rest.lastRead);
        EXPECT_FALSE(rest.ended);
        EXPECT_EQ(rest.code, QB_ERR_MEDIA) << rest.message;
        // The second run goes on where the first stopped, so the two counts add up. Data read
        // ahead may still give pictures after the truncation, hence a bound on the sum and no
        // exact number.
        EXPECT_LT(first.pictures + rest.pictures, 100);
        source->Release();
        importer->Release();
    }
}

TEST(SolvaneBadInput, FFmpegsOwnWarningsGoToTheLogNamingTheFile)
{
    SOLVANE_REQUIRE_MEDIA();
    IQuentaLogger* logger = GetQuentaLogger();
    const std::string log = Media::Get().Path("ffmpeg.log");
    // The log, once set, stays for the process: a repeated run finds it set.
    if (!logger->GetLogFile()) {
        ASSERT_TRUE(logger->SetLogFile(log.c_str(), false));
    }
    // If the process already logs to another file, the lines looked for below would not be in this
    // one, so the test is skipped instead of failing.
    if (std::string(logger->GetLogFile()) != log)
        GTEST_SKIP() << "the process logs elsewhere";
    logger->EnableLog(true);
    const std::string whole = MakeFourSeconds(kCutCases[0]);
    ASSERT_FALSE(whole.empty());
    const std::vector<char> bytes = ReadAll(whole);
    const std::string cut = Media::Get().Path("logged-cut.mp4");
    WriteAll(cut, bytes);
    ManagerHolder manager;
    Moorland::IAVImporter* importer = manager->CreateImporter(cut.c_str());
    ASSERT_NE(importer, nullptr) << LastMessage();
    // Cut after a successful opening, so that the reading runs into the missing half and gives
    // FFmpeg something to warn about.
    WriteAll(cut, std::vector<char>(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)));
    Moorland::IAVSource* source = importer->CreateSource(-2, -2, -1);
    ASSERT_NE(source, nullptr) << LastMessage();
    // The outcome is dropped, because this test looks at the log alone.
    ReadToTheEnd(source);
    source->Release();
    importer->Release();
    const std::vector<char> text = ReadAll(log);
    const std::string logged(text.begin(), text.end());
    // The tag must be followed directly by the path, which ties the warning to this file. On a
    // failure at most the first 2000 characters of the log are printed.
    EXPECT_NE(logged.find("[FR=FFmpeg] [MG=" + cut + ": "), std::string::npos) << logged.substr(0, 2000);
}

// The counterpart of the cut tests: a check on missing data that merely compared the stated length
// with what was read would wrongly report these files.
TEST(SolvaneBadInput, WholeFilesWhoseLengthIsUncertainEndQuietly)
{
    SOLVANE_REQUIRE_MEDIA();
    // Files whose stated or guessed length differs from their data, though
    // nothing is missing: each must end, not fail.
    struct Case
    {
        const char* name;
        const char* make; // run in the media folder
        // In each row one of the two is -1 and a single stream is read. For short.mkv that is
        // stream 0, whose pictures stop at 2 s while the file lasts 3 s.
        int videoId, audioId;
    };
    // In vbr.mp3 the tone lasts for the first second and quieter noise follows, so the bit rate
    // changes on the way; the backslash keeps the comma from splitting the filter. edit.mp4 needs
    // clip.mp4 in the media folder. The sound of late.mkv runs from 0.8 s to 2.8 s, so its end and
    // its length of 2 s differ.
    const Case cases[] = {
        // VBR sound without a header: the length is a guess from the first bit rate.
        {"vbr.mp3",
         "ffmpeg -nostdin -v error -y -f lavfi -i \"aevalsrc=sin(440*2*PI*t)*lt(t\\,1)+0.3*random(0):d=3\" "
         "-c:a libmp3lame -q:a 0 -write_xing 0 vbr.mp3",
         -1, 0},
        // A stream copy cut between key frames: an edit list leaves samples out.
        {"edit.mp4", "ffmpeg -nostdin -v error -y -ss 0.5 -i clip.mp4 -t 1 -c copy edit.mp4", 0, -1},
        // Pictures that stop a second before the sound.
        {"short.mkv",
         "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -f lavfi -i sine=d=3 "
         "-c:v mpeg4 -c:a aac short.mkv",
         0, -1},
        // Sound that starts late, as mkvmerge writes a delay: its length tag
        // is where it ends, not how long it lasts.
        {"late.mkv",
         "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=3 -itsoffset 0.8 -f lavfi "
         "-i sine=d=2 -c:v mpeg4 -c:a aac late.mkv",
         -1, 1},
    };
    ManagerHolder manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MediaTest::Run("cd '" + Media::Get().Dir() + "' && " + c.make));
        const std::string path = Media::Get().Path(c.name);
        Moorland::IAVImporter* importer = manager->CreateImporter(path.c_str());
        ASSERT_NE(importer, nullptr) << LastMessage();
        Moorland::IAVSource* source = importer->CreateSource(-2, c.videoId, c.audioId);
        ASSERT_NE(source, nullptr) << LastMessage();
        // Reading must stop by itself before 5000 reads; reaching the limit would leave lastRead
        // true and fail the next check.
        const ReadOutcome read = ReadToTheEnd(source, 5000);
        EXPECT_FALSE(read.lastRead);
        EXPECT_TRUE(read.ended) << read.message;
        source->Release();
        importer->Release();
    }
}

namespace {

// Transport streams put together from pieces (a recording resumed, a cut
// spliced on) announce streams the probe never saw: one appears while the
// file is read, or only in its last stretch, which the import reads to
// check the length. Each is made of a six-second stream and one-second
// pieces that go on from it, each with a new version of the stream table
// that brings a sound stream of a new number.
struct LateStreamCase
{
    const char* name;
    const char* pieces; // after head.ts
};

const LateStreamCase kLateStreamCases[] = {
    // Seen by nothing at the open: eight seconds of pictures follow it.
    {"late-mid.ts", "tail1.ts rest.ts"},
    {"late-end.ts", "tail1.ts tail2.ts"},
    {"late-back.ts", "tail2.ts tail1.ts"},
};

// Stops at the first ffmpeg run that fails and returns false. The offsets of 6 and 7 s continue
// the clock of head.ts, and the rising table versions make a reader take each new stream table as
// a change. Pictures keep number 256, the muxer's default first number, so they go on as one
// stream, while the sound comes as 300 and then 301.
bool MakeLateStreamPieces()
{
    const std::string ff = "cd '" + Media::Get().Dir() + "' && ffmpeg -nostdin -v error -y ";
    return MediaTest::Run(ff +
                          "-f lavfi -i testsrc=size=160x120:rate=25:duration=6 -c:v mpeg2video -f mpegts head.ts") &&
           MediaTest::Run(ff + "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i sine=duration=1 "
                               "-c:v mpeg2video -c:a mp2 -streamid 0:256 -streamid 1:300 -output_ts_offset 6 "
                               "-tables_version 1 -f mpegts tail1.ts") &&
           MediaTest::Run(ff + "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i sine=duration=1 "
                               "-c:v mpeg2video -c:a mp2 -streamid 0:256 -streamid 1:301 -output_ts_offset 7 "
                               "-tables_version 2 -f mpegts tail2.ts") &&
           MediaTest::Run(ff + "-f lavfi -i testsrc=size=160x120:rate=25:duration=8 -c:v mpeg2video -b:v 2M "
                               "-output_ts_offset 7 -tables_version 3 -f mpegts rest.ts");
}

} // namespace

// Both outcomes are allowed for such files, success or refusal, but a source that stops early must
// say so and not pretend that the file ended.
TEST(SolvaneBadInput, StreamsThatAppearLateAreReadPastWithoutHarm)
{
    SOLVANE_REQUIRE_MEDIA();
    ASSERT_TRUE(MakeLateStreamPieces());
    ManagerHolder manager;
    const std::string dir = Media::Get().Dir();
    for (const LateStreamCase& c : kLateStreamCases) {
        SCOPED_TRACE(c.name);
        const std::string path = Media::Get().Path(c.name);
        // A transport stream is a run of self-contained packets, so joining the files with cat
        // gives a readable stream.
        ASSERT_TRUE(MediaTest::Run("cd '" + dir + "' && cat head.ts " + c.pieces + " > '" + c.name + "'"));
        // Every reader of the file: the sources of its movies and streams.
        Exercise(manager.manager, path);
        GetQuentaException()->Clear();
        Moorland::IAVImporter* importer = manager->CreateImporter(path.c_str());
        if (!importer) {
            // Refused at the import: with a reason that names the file.
            EXPECT_NE(LastMessage().find(path), std::string::npos) << LastMessage();
            continue;
        }
        // Opened by address while the importer still holds the same file; the two are separate and
        // each is released.
        Moorland::IAVSource* source =
            manager->CreateSourceFromAddress(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(source, nullptr) << LastMessage();
        const ReadOutcome out = ReadToTheEnd(source);
        source->Release();
        importer->Release();
        // Either the whole file (the six seconds and the pieces' pictures
        // on the stream read from the start) or a clear failure after the
        // first part.
        if (out.ended) {
            // 150 pictures are the 6 s of head.ts at 25 fps; the pieces may add more, but the
            // check does not count on them.
            EXPECT_GE(out.pictures, 150) << out.message;
        } else {
            // 100 pictures are 4 of the 6 s of head.ts, so a failure may come near the join but
            // not early in the first part.
            EXPECT_GE(out.pictures, 100);
            EXPECT_EQ(out.code, QB_ERR_MEDIA);
            EXPECT_NE(out.message.find(path), std::string::npos) << out.message;
        }
    }
}
