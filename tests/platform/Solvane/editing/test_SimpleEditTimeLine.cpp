// The simple-edit importer: the ".seix" description written and read back,
// damaged files refused with a recorded error, and the source that plays a
// description clip by clip.

#include "../SolvaneTestMedia.h"
#include "../../../CommaLocale.h"

#include "Failure.h"
#include "IAVImporter.h"
#include "IAVSource.h"
#include "IRawAudioFrame.h"
#include "IRawVideoFrame.h"
#include "ISimpleEditTimeLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <dirent.h>
#include <functional>
#include <sys/stat.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Moorland;

namespace {

// The failure the last refusal recorded (kind Unknown for a message that is
// none).
QuentaBased::Failure LastFailure()
{
    // The failure is parsed out of the text of the last message, so this has to be called before
    // anything else records a new one.
    QuentaBased::Failure failure;
    QuentaBased::ReadFailure(SolvaneTest::LastMessage(), &failure);
    return failure;
}

// Two clips made once: A has sound (48 kHz stereo), B has none.
struct EditMedia
{
    // The clips are encoded on the first call and shared by later tests in the same process.
    // Callers must check `ok`, since a failed encoding does not throw.
    static EditMedia& Get()
    {
        static EditMedia media;
        return media;
    }
    // The paths below are built from this one, and members are initialised in the order they are
    // declared, so it has to stay first.
    std::string dir = SolvaneTest::Media::Get().Dir();
    std::string a = dir + "/edit_a.mp4";
    std::string b = dir + "/edit_b.mp4";
    std::string c30 = dir + "/edit_c30.mp4";        // 30 fps, 1 s, no sound
    std::string longSound = dir + "/edit_long.mkv"; // 1 s of pictures, 2 s of sound
    // Becomes true only if the four encodings succeed. The chain stops at the first one that
    // fails, so later files may not exist then.
    bool ok = false;

private:
    EditMedia()
    {
        // -nostdin keeps ffmpeg from reading the terminal of the test run, and -y lets it replace
        // files from an earlier run without asking. With a key picture every 10 frames, a start
        // such as 520 ms in a 25 fps clip, its picture 13, falls between key pictures.
        const std::string ff = "ffmpeg -nostdin -v error -y ";
        ok = MediaTest::Run(ff +
                            "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 "
                            "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -ac 2 "
                            "-c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p -c:a aac '" +
                            a + "'") &&
             MediaTest::Run(ff +
                            "-f lavfi -i testsrc=size=320x240:rate=25:duration=1 "
                            "-c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p '" +
                            b + "'") &&
             MediaTest::Run(ff +
                            "-f lavfi -i testsrc=size=320x240:rate=30:duration=1 "
                            "-c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p '" +
                            c30 + "'") &&
             MediaTest::Run(ff +
                            "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 "
                            "-f lavfi -i sine=frequency=330:sample_rate=48000:duration=2 -ac 2 "
                            "-c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p -c:a flac '" +
                            longSound + "'");
    }
};

struct ImporterDeleter
{
    void operator()(IAVImporter* i) const
    {
        if (i)
            i->Release();
    }
};
using ImporterPtr = std::unique_ptr<IAVImporter, ImporterDeleter>;
struct SourceDeleter
{
    void operator()(IAVSource* s) const
    {
        if (s)
            s->Release();
    }
};
using SourcePtr = std::unique_ptr<IAVSource, SourceDeleter>;

// Gives a new, empty edit description. Tests use one for writing and another for reading, so that
// nothing can pass between them except through the file.
ImporterPtr NewEdit(SolvaneTest::ManagerHolder& m)
{
    return ImporterPtr(m->CreateImporterByName("SimpleEditImporter"));
}

// The pointer is borrowed from the importer: it is not released here and is used only while the
// importer lives.
ISimpleEditTimeLine* TimeLine(IAVImporter* importer)
{
    return static_cast<ISimpleEditTimeLine*>(importer->GetInterface("ISimpleEditTimeLine"));
}

// Reads in binary so that files can be compared byte for byte. A file that cannot be opened gives
// an empty string and no error of its own.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& text)
{
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the caller opens it by name.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

SimpleEditClipEntry Entry(const char* address, const char* importer, int start, int end)
{
    // Zeroes the margins and whatever else is not set below. The entry holds the caller's
    // pointers, not copies, so both strings must stay alive until the clip has been inserted.
    SimpleEditClipEntry e{};
    e.sourceAddress = address;
    e.importerName = importer;
    e.trimStartMs = start;
    e.trimEndMs = end;
    return e;
}

struct Recorder : IOnItemChangedCallBack
{
    // Clip indexes in the order they were announced, so both a missing and a repeated announcement
    // would show.
    std::vector<int> indexes;
    int OnItemChanged(ISimpleEditTimeLine*, int index, IAVSource*) override
    {
        indexes.push_back(index);
        return 1;
    }
};

} // namespace

TEST(SimpleEditTimeLine, WrittenDescriptionReadsBackAsWritten)
{
    SolvaneTest::ManagerHolder m;
    ImporterPtr writer = NewEdit(m);
    ASSERT_TRUE(writer);
    ISimpleEditTimeLine* t = TimeLine(writer.get());
    ASSERT_NE(t, nullptr);

    // Holds a non-ASCII letter, a space and the characters &, < and >, which have to be escaped in
    // XML. The query part must come back unchanged as well.
    const std::string address = "/v/é & <b>.mov?movieid=0&astreamid=1&vstreamid=0";
    SimpleEditClipEntry first = Entry(address.c_str(), "FFImporter", 250, 1750);
    first.leftMargin = 8;
    first.rightMargin = 4;
    first.bottomMargin = 2;
    // Index -1 adds the clip at the end. That is why the settings below address this clip as 0 and
    // the next one as 1.
    ASSERT_TRUE(t->InsertClip(-1, &first));
    // Names and values are parallel lists, each ended by a null pointer.
    const char* names[] = {"brightness", "contrast", "saturation", nullptr};
    const char* values[] = {"-5", "0", "12", nullptr};
    ASSERT_TRUE(t->AddClipEffect(0, t->GetClipEffectCount(0), "gray", nullptr, nullptr));
    // A filter is attached by clip index and clip handle, yet it counts with the effects: together
    // with "gray" it makes the 2 expected after reading.
    ASSERT_TRUE(t->AddClipFilter(0, t->GetClipHandle(0), "brightness_contrast", names, values));
    ASSERT_TRUE(t->SetReplaceAudio("/music/loop.wav", 0, 1));
    ASSERT_TRUE(t->SetClipVolume(0, 0.5));
    ASSERT_TRUE(t->SetClipInterlaced(0, 1));
    SimpleEditOutputFormat format{};
    format.width = 320;
    format.height = 240;
    // The first number is the denominator and the second the numerator, so this is 30000/1001,
    // about 29.97 fps.
    format.frameRate[0] = 1001;
    format.frameRate[1] = 30000;
    format.sampleRate = 48000;
    format.channels = 2;
    ASSERT_TRUE(t->SetOutputFormat(0, &format));
    SimpleEditClipEntry second = Entry("/img/black.png", "ImageImporter", 0, 3000);
    ASSERT_TRUE(t->InsertClip(-1, &second));
    ASSERT_TRUE(t->SetClipAudioSource(1, "/a/song.mp3", 0, -2));
    ASSERT_TRUE(t->SetFrameRate(29.97));

    const std::string dir = SolvaneTest::Media::Get().Dir();
    const std::string path = dir + "/round.seix";
    ASSERT_TRUE(t->SaveTimeLine(path.c_str())) << SolvaneTest::LastMessage();

    ImporterPtr reader = NewEdit(m);
    // Opened by a second importer, so what is checked below can only come from the file.
    ASSERT_TRUE(reader->Open(path.c_str())) << SolvaneTest::LastMessage();
    ISimpleEditTimeLine* r = TimeLine(reader.get());
    ASSERT_EQ(r->GetClipCount(), 2);
    SimpleEditClipEntry got{};
    ASSERT_TRUE(r->GetClip(0, &got));
    EXPECT_EQ(std::string(got.sourceAddress), address);
    EXPECT_STREQ(got.importerName, "FFImporter");
    EXPECT_EQ(got.trimStartMs, 250);
    EXPECT_EQ(got.trimEndMs, 1750);
    EXPECT_EQ(got.leftMargin, 8u);
    EXPECT_EQ(got.rightMargin, 4u);
    EXPECT_EQ(got.bottomMargin, 2u);
    EXPECT_EQ(r->GetClipEffectCount(0), 2);
    EXPECT_EQ(r->GetClipEffectCount(1), 0);
    // 1750 - 250 = 1500 ms for the first clip and 3000 ms for the second.
    EXPECT_EQ(r->GetDuration(), 1500u + 3000u);

    // Everything else survives too: saving what was read gives the same file.
    const std::string again = dir + "/round2.seix";
    // Volume, interlacing, sound sources and output format are not read back one by one. If one of
    // them were lost on reading, it would be absent from this second file and the two would
    // differ. It also shows that SaveToFile and SaveTimeLine write the same bytes here.
    ASSERT_TRUE(r->SaveToFile(again.c_str()));
    EXPECT_EQ(ReadAll(path), ReadAll(again));
    EXPECT_NE(ReadAll(path).find("version=\"1\""), std::string::npos);
}

TEST(SimpleEditTimeLine, BadCallsAreRefusedWithAReason)
{
    SolvaneTest::ManagerHolder m;
    ImporterPtr importer = NewEdit(m);
    ISimpleEditTimeLine* t = TimeLine(importer.get());
    SimpleEditClipEntry backwards = Entry("/v/a.mov", "", 2000, 1000);
    // Refused at insertion because the clip ends before it starts. The code is checked right after
    // each refusal, before the next call can replace it.
    EXPECT_FALSE(t->InsertClip(-1, &backwards));
    EXPECT_EQ(SolvaneTest::LastCode(), 10021010);
    // No clip has been inserted yet, as the backwards one was refused, so index 3 does not exist.
    EXPECT_FALSE(t->SetClipVolume(3, 1.0));
    EXPECT_EQ(SolvaneTest::LastCode(), 10021000);
    EXPECT_FALSE(t->AddTransition(0, "fade", 500));
    EXPECT_EQ(SolvaneTest::LastCode(), 10021017);
    SimpleEditClipEntry fine = Entry("/v/a.mov", "", 0, 1000);
    ASSERT_TRUE(t->InsertClip(-1, &fine));
    const char* names[] = {"mirror", nullptr};
    // The values end before the only name has got one. The call must fail as a whole, and the
    // count of 0 shows that no effect without its value was left behind.
    const char* values[] = {nullptr};
    EXPECT_FALSE(t->AddClipEffect(0, 0, "reverse", names, values));
    EXPECT_EQ(t->GetClipEffectCount(0), 0);
    // A save into a folder that does not exist fails and leaves nothing.
    EXPECT_FALSE(t->SaveTimeLine("/nonexistent-folder/x.seix"));
    EXPECT_EQ(SolvaneTest::LastCode(), 10021013);
}

TEST(SimpleEditTimeLine, DamagedFilesAreRefusedAndKeepTheOpenDescription)
{
    SolvaneTest::ManagerHolder m;
    const std::string dir = SolvaneTest::Media::Get().Dir();
    const std::string good = "<SimpleEditTimeLine version=\"1\"><Clip source=\"/v/a.mov\" trimStart=\"0\" "
                             "trimEnd=\"1000\"/></SimpleEditTimeLine>";
    // 5000 opened elements that are never closed, so a reader that goes one call deeper for each
    // level is put under strain.
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    // One clip with 65 effects. The elements are well formed, so their number is the reason for
    // the refusal.
    std::string manyEffects = "<SimpleEditTimeLine version=\"1\"><Clip source=\"x\">";
    for (int i = 0; i < 65; ++i)
        manyEffects += "<Effect name=\"gray\"/>";
    manyEffects += "</Clip></SimpleEditTimeLine>";
    // `why`: the edit description's refusal of it, text that is no
    // well-formed XML included ("" where the stored file's reader refuses it
    // before it is read at all).
    struct Case
    {
        const char* what;
        // A std::string and not a plain pointer, because the binary case contains a zero byte. Its
        // length is therefore given: 32 characters of the root element and 3 bytes after it make
        // 35.
        std::string text;
        int code;
        const char* why;
    } cases[] = {
        {"empty", "", 10021017, "Damaged"},
        {"not XML", "just some words", 10021017, "Damaged"},
        {"cut short", good.substr(0, good.size() / 2), 10021017, "Damaged"},
        {"another root", "<Project version=\"1\"/>", 10021017, "Damaged"},
        {"no version", "<SimpleEditTimeLine><Clip source=\"x\"/></SimpleEditTimeLine>", 10021017, "Damaged"},
        {"newer version", "<SimpleEditTimeLine version=\"2\"/>", 10021017, "Newer"},
        {"clip ends first",
         "<SimpleEditTimeLine version=\"1\"><Clip source=\"x\" trimStart=\"900\" "
         "trimEnd=\"100\"/></SimpleEditTimeLine>",
         10021017, "Damaged"},
        {"negative crop", "<SimpleEditTimeLine version=\"1\"><Clip source=\"x\" cropLeft=\"-3\"/></SimpleEditTimeLine>",
         10021017, "Damaged"},
        {"volume no number",
         "<SimpleEditTimeLine version=\"1\"><Clip source=\"x\" volume=\"loud\"/></SimpleEditTimeLine>", 10021017,
         "Damaged"},
        {"trim overflows",
         "<SimpleEditTimeLine version=\"1\"><Clip source=\"x\" trimEnd=\"99999999999\"/></SimpleEditTimeLine>",
         10021017, "Damaged"},
        {"clip without source", "<SimpleEditTimeLine version=\"1\"><Clip trimEnd=\"5\"/></SimpleEditTimeLine>",
         10021017, "Damaged"},
        {"too many effects", manyEffects, 10021017, "Damaged"},
        {"nested without end", deep, 10021017, "Damaged"},
        {"binary", std::string("<SimpleEditTimeLine version=\"1\">\0\x01\x02", 35), 10021017, "Damaged"},
        {"too large", std::string(9u << 20, ' '), 10021017, ""},
    };
    ImporterPtr importer = NewEdit(m);
    const std::string goodPath = dir + "/good.seix";
    WriteAll(goodPath, good);
    // The importer starts with a good description of one clip. Each failed Open below must leave
    // that one in place.
    ASSERT_TRUE(importer->Open(goodPath.c_str())) << SolvaneTest::LastMessage();
    for (const Case& c : cases) {
        const std::string path = dir + "/damaged.seix";
        WriteAll(path, c.text);
        EXPECT_FALSE(importer->Open(path.c_str())) << c.what;
        EXPECT_EQ(SolvaneTest::LastCode(), c.code) << c.what << ": " << SolvaneTest::LastMessage();
        // An empty `why` marks the 9 MiB file, for which only the code is checked.
        if (*c.why) {
            const QuentaBased::Failure failure = LastFailure();
            EXPECT_EQ(failure.kind, FailureKind::EditDescriptionRefused)
                << c.what << ": " << SolvaneTest::LastMessage();
            EXPECT_EQ(failure.Figure("why"), c.why) << c.what;
            EXPECT_EQ(failure.Figure("file"), path) << c.what;
            if (std::string(c.why) == "Newer") {
                // The refusal of a newer version must also say which version was found, here the 2
                // from the table.
                EXPECT_EQ(failure.Figure("version"), "2");
            }
        }
        // Checked after each case, so a refusal that cleared or half replaced the description
        // would be tied to the text that caused it.
        EXPECT_EQ(TimeLine(importer.get())->GetClipCount(), 1) << c.what;
    }
    EXPECT_FALSE(importer->Open((dir + "/missing.seix").c_str()));
    // A file that is not there has a code of its own, distinct from the 10021017 for damaged
    // content.
    EXPECT_EQ(SolvaneTest::LastCode(), 10021013);
    // An unknown element, attribute or text in the file's own version is
    // damage (skipping it would drop what it held without a word).
    const std::string later = dir + "/later.seix";
    // The texts are well-formed XML with a valid version, so only the unknown parts can be the
    // reason: an element under the root, an element in a clip, an attribute and loose text.
    for (const char* text : {"<SimpleEditTimeLine version=\"1\"><Title text=\"x\"/></SimpleEditTimeLine>",
                             "<SimpleEditTimeLine version=\"1\"><Clip source=\"/v/b.mov\"><Sticker/></Clip>"
                             "</SimpleEditTimeLine>",
                             "<SimpleEditTimeLine version=\"1\"><Clip source=\"/v/b.mov\" colour=\"red\" "
                             "trimEnd=\"40\"/></SimpleEditTimeLine>",
                             "<SimpleEditTimeLine version=\"1\"><Clip source=\"/v/b.mov\">loose words</Clip>"
                             "</SimpleEditTimeLine>"}) {
        WriteAll(later, text);
        EXPECT_FALSE(importer->Open(later.c_str())) << text;
        EXPECT_EQ(SolvaneTest::LastCode(), 10021017) << text;
        EXPECT_EQ(TimeLine(importer.get())->GetClipCount(), 1) << text;
    }
}

TEST(SimpleEditTimeLine, ABitFlippedInAWrittenDescriptionIsRefusedWithTheFileAndLine)
{
    SolvaneTest::ManagerHolder m;
    ImporterPtr writer = NewEdit(m);
    ISimpleEditTimeLine* t = TimeLine(writer.get());
    SimpleEditClipEntry clip = Entry("/v/a.mov", "FFImporter", 0, 2000);
    ASSERT_TRUE(t->InsertClip(-1, &clip));
    const char* names[] = {"brightness", nullptr};
    const char* values[] = {"12", nullptr};
    // The description is filled so that each element and attribute searched for below occurs in
    // the written file. A setting left out here would make the search fail.
    ASSERT_TRUE(t->AddClipFilter(0, t->GetClipHandle(0), "brightness_contrast", names, values));
    ASSERT_TRUE(t->AddClipEffect(0, t->GetClipEffectCount(0), "gray", nullptr, nullptr));
    ASSERT_TRUE(t->SetReplaceAudio("/music/loop.wav", 0, 1));
    ASSERT_TRUE(t->SetClipAudioSource(0, "/a/song.mp3", 0, 1));
    const std::string dir = SolvaneTest::Media::Get().Dir();
    const std::string path = dir + "/flipped.seix";
    ASSERT_TRUE(t->SaveTimeLine(path.c_str())) << SolvaneTest::LastMessage();
    const std::string written = ReadAll(path);

    // What one flipped bit makes of a written file: the "<" of an element
    // turned into text, or the first letter of an attribute's name into a
    // capital.
    const char* elements[] = {"<Output", "<Format", "<AudioSource", "<ReplaceAudio", "<Effect name=\"gray\"", "<Param"};
    // Each entry begins with a space, so that a whole attribute name is matched and not the end of
    // a longer one. The letter to change is then one place further on.
    const char* attributes[] = {" importer=", " path=", " volume=", " name=", " value=", " width=", " version=\"1\""};
    std::vector<std::pair<std::string, size_t>> flips; // the text and where the bit is
    for (const char* e : elements) {
        const size_t at = written.find(e);
        // An ASSERT, because the position is used as an index on the next lines and npos would lie
        // outside the text.
        ASSERT_NE(at, std::string::npos) << e << " in\n" << written;
        std::string text = written;
        // "<" is 0x3C, and flipping the lowest bit gives 0x3D, "=". The element then no longer
        // opens and its remains become text.
        text[at] ^= 0x01;
        flips.emplace_back(text, at);
    }
    for (const char* a : attributes) {
        const size_t at = written.find(a);
        ASSERT_NE(at, std::string::npos) << a << " in\n" << written;
        std::string text = written;
        // Bit 0x20 is the difference between small and capital ASCII letters, so "importer"
        // becomes "Importer", a name the format does not know.
        text[at + 1] ^= 0x20;
        flips.emplace_back(text, at);
    }
    ImporterPtr reader = NewEdit(m);
    for (const auto& flip : flips) {
        // Lines count from 1: the line number is one more than the line breaks before the changed
        // place. No flip touches a line break, so counting in the unchanged text gives the right
        // line.
        const std::string line = std::to_string(std::count(written.begin(), written.begin() + flip.second, '\n') + 1);
        SCOPED_TRACE(flip.first.substr(flip.second, 16));
        WriteAll(path, flip.first);
        EXPECT_FALSE(reader->Open(path.c_str()));
        EXPECT_EQ(SolvaneTest::LastCode(), 10021017);
        const QuentaBased::Failure failure = LastFailure();
        EXPECT_EQ(failure.kind, FailureKind::EditDescriptionRefused) << SolvaneTest::LastMessage();
        EXPECT_EQ(failure.Figure("why"), "Damaged");
        EXPECT_EQ(failure.Figure("file"), path);
        EXPECT_NE(failure.Figure("detail").find("line " + line), std::string::npos) << failure.Figure("detail");
    }
}

// A clip trimmed to less than one picture of its own rate is refused, as
// read (naming its line) and before it is written; one whole picture is not.
TEST(SimpleEditTimeLine, ClipsShorterThanOnePictureAreRefused)
{
    SolvaneTest::ManagerHolder m;
    const std::string dir = SolvaneTest::Media::Get().Dir();
    const auto clip = [](int start, int end) {
        return "<SimpleEditTimeLine version=\"1\">\n<Clip source=\"/v/a.mov\" trimStart=\"" + std::to_string(start) +
               "\" trimEnd=\"" + std::to_string(end) +
               "\"><Format width=\"320\" height=\"240\" frameRateNum=\"30000\" frameRateDen=\"1001\"/></Clip>\n"
               "</SimpleEditTimeLine>";
    };
    struct Case
    {
        // At 30000/1001 one picture lasts about 33.37 ms. 33 ms is still accepted and 32 ms is
        // not, so a shortfall of less than a millisecond is let through. The case from 500 to 534
        // shows that the length counts, not the end.
        int start, end;
        bool refused;
    } cases[] = {{1000, 1010, true}, {0, 32, true}, {0, 33, false}, {500, 534, false}};
    ImporterPtr importer = NewEdit(m);
    const std::string path = dir + "/short.seix";
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.start) + " to " + std::to_string(c.end);
        WriteAll(path, clip(c.start, c.end));
        // Refused and accepted lengths share this check. The accepted ones replace the importer's
        // description, which does not matter here because each case stands by itself.
        EXPECT_EQ(importer->Open(path.c_str()), !c.refused) << what << ": " << SolvaneTest::LastMessage();
        if (c.refused) {
            EXPECT_EQ(SolvaneTest::LastCode(), 10021017) << what;
            const QuentaBased::Failure failure = LastFailure();
            EXPECT_EQ(failure.kind, FailureKind::EditDescriptionRefused) << SolvaneTest::LastMessage();
            EXPECT_EQ(failure.Figure("file"), path);
            EXPECT_NE(failure.Figure("detail").find("(line 2)"), std::string::npos) << failure.Figure("detail");
            EXPECT_NE(failure.Figure("detail").find("shorter than one picture"), std::string::npos)
                << failure.Figure("detail");
        }
    }
    // The writer refuses what its reader would.
    ImporterPtr writer = NewEdit(m);
    ISimpleEditTimeLine* t = TimeLine(writer.get());
    Moorland::SimpleEditClipEntry entry{};
    entry.sourceAddress = "/v/a.mov";
    entry.importerName = "";
    entry.trimStartMs = 1000;
    entry.trimEndMs = 1010;
    // Inserting succeeds although the clip lasts just 10 ms, since its frame rate is not given
    // yet. The length is judged when the description is saved.
    ASSERT_TRUE(t->InsertClip(-1, &entry));
    Moorland::SimpleEditOutputFormat format{};
    format.width = 320;
    format.height = 240;
    // 25 over 1, so one picture lasts 40 ms and the 10 ms clip is too short.
    format.frameRate[1] = 25;
    format.frameRate[0] = 1;
    ASSERT_TRUE(t->SetOutputFormat(0, &format));
    EXPECT_FALSE(t->SaveTimeLine((dir + "/unwritten.seix").c_str()));
    // The writer reports another kind than the reader: here no file was at fault, the caller asked
    // for something that cannot be stored.
    EXPECT_EQ(LastFailure().kind, FailureKind::InternalFault) << SolvaneTest::LastMessage();
    EXPECT_NE(LastFailure().Figure("detail").find("shorter than one picture"), std::string::npos)
        << SolvaneTest::LastMessage();
}

TEST(SimpleEditTimeLine, TwoClipsPlayEveryFrameOnceWithSoundOfTheExactLength)
{
    SOLVANE_REQUIRE_MEDIA();
    EditMedia& media = EditMedia::Get();
    ASSERT_TRUE(media.ok);
    SolvaneTest::ManagerHolder m;
    ImporterPtr writer = NewEdit(m);
    ISimpleEditTimeLine* t = TimeLine(writer.get());
    // 520 to 1520 ms is 25 pictures at 25 fps and starts between two key pictures. With the 25 of
    // the second clip this makes the 50 expected below.
    SimpleEditClipEntry a = Entry(media.a.c_str(), "FFImporter", 520, 1520);
    SimpleEditClipEntry b = Entry(media.b.c_str(), "FFImporter", 0, 1000);
    ASSERT_TRUE(t->InsertClip(-1, &a));
    ASSERT_TRUE(t->InsertClip(-1, &b));
    const std::string path = media.dir + "/two.seix";
    ASSERT_TRUE(t->SaveTimeLine(path.c_str()));

    ImporterPtr player = NewEdit(m);
    Recorder recorder;
    // Registered before the source is made, so the announcement of the first clip is caught too.
    TimeLine(player.get())->RegisterItemChangedCallBack(&recorder);
    ASSERT_TRUE(player->Open(path.c_str()));
    MovieInfo* movie = player->GetMovieInfoAt(0);
    ASSERT_NE(movie, nullptr);
    // Stream 0 is the picture and stream 1 the sound, although the second clip has no sound of its
    // own.
    ASSERT_EQ(movie->streamCount, 2u);
    EXPECT_EQ(movie->streams[0].width, 320);
    EXPECT_EQ(movie->streams[1].sampleRate, 48000);
    SourcePtr source(player->CreateSource(0, 0, 0));
    ASSERT_TRUE(source) << SolvaneTest::LastMessage();
    EXPECT_EQ(source->GetDuration(), 2000u);

    std::vector<int> times;
    int64_t samples = 0, lastAudioEnd = 0;
    bool audioContiguous = true;
    IRawAudioFrame* audio = nullptr;
    IRawVideoFrame* video = nullptr;
    // One read may give a picture, a block of sound or both, so each is checked separately. The
    // loop also ends when a read fails, which is why IsEndOfStream is asked afterwards.
    while (source->ReadFrames(&audio, &video, nullptr, AVReadBoth)) {
        if (video) {
            unsigned w = 0, h = 0;
            video->GetDimension(&w, &h);
            EXPECT_EQ(w, 320u);
            EXPECT_EQ(h, 240u);
            times.push_back(video->GetTimeStamp());
        }
        if (audio) {
            EXPECT_EQ(audio->GetSampleRate(), 48000);
            EXPECT_EQ(audio->GetChannels(), 2);
            // Turns 100 ns units into a sample index: 1000000 units are 100 ms, and 1000000 *
            // 48000 / 10000000 = 4800.
            const int64_t start = audio->GetTimeStamp() * 48000 / 10000000;
            // Each block must start where the samples counted so far end. One sample of difference
            // is allowed, because the time stamp and the division both round.
            audioContiguous = audioContiguous && std::llabs(start - lastAudioEnd) <= 1;
            samples += audio->GetSampleCount();
            lastAudioEnd = samples;
        }
    }
    EXPECT_TRUE(source->IsEndOfStream()) << SolvaneTest::LastMessage();
    ASSERT_EQ(times.size(), 50u);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GT(times[i], times[i - 1]) << i;
    EXPECT_EQ(times.front(), 0);
    EXPECT_EQ(times[25], 1000); // the second clip's first picture follows at once
    EXPECT_EQ(samples, 96000);  // 2 s of sound, the second clip's silent second included
    EXPECT_TRUE(audioContiguous);
    // One announcement for each clip, in playing order, with none repeated while a clip goes on.
    EXPECT_EQ(recorder.indexes, (std::vector<int>{0, 1}));

    // A seek into the second clip starts there and says so.
    recorder.indexes.clear();
    // 1500 ms is 500 ms into the second clip. Its pictures stand every 40 ms from 1000, so the one
    // on show is at 1000 + 12 * 40 = 1480, inside the range checked below.
    ASSERT_TRUE(source->Seek(1500));
    ASSERT_TRUE(source->ReadFrames(&audio, &video, nullptr, AVReadVideoOnly));
    ASSERT_NE(video, nullptr);
    EXPECT_GE(video->GetTimeStamp(), 1460);
    EXPECT_LE(video->GetTimeStamp(), 1500);
    EXPECT_EQ(recorder.indexes, (std::vector<int>{1}));
}

TEST(SimpleEditTimeLine, ClipSettingsShapeThePictureAndSound)
{
    SOLVANE_REQUIRE_MEDIA();
    EditMedia& media = EditMedia::Get();
    ASSERT_TRUE(media.ok);
    SolvaneTest::ManagerHolder m;
    ImporterPtr writer = NewEdit(m);
    ISimpleEditTimeLine* t = TimeLine(writer.get());
    // Cropped to 200 x 160 and turned a quarter: the output keeps the crop's
    // shape, and the turned picture stands in it, 128 x 160 between bars.
    SimpleEditClipEntry a = Entry(media.a.c_str(), "FFImporter", 0, 400);
    // 320 - 60 - 60 = 200 and 240 - 40 - 40 = 160. After the turn the picture is 160 x 200, and
    // scaling it by 0.8 to fit a height of 160 gives 128 x 160, with bars of 36 on the left and
    // right.
    a.leftMargin = 60;
    a.rightMargin = 60;
    a.topMargin = 40;
    a.bottomMargin = 40;
    ASSERT_TRUE(t->InsertClip(-1, &a));
    const char* names[] = {"Rotate90XDerection", nullptr};
    const char* values[] = {"1", nullptr};
    ASSERT_TRUE(t->AddClipEffect(0, 0, "EffectNameRotate90X", names, values));
    ASSERT_TRUE(t->SetClipMute(0, 1));
    // The second clip keeps its shape inside the output, on black.
    SimpleEditClipEntry b = Entry(media.b.c_str(), "FFImporter", 0, 200);
    ASSERT_TRUE(t->InsertClip(-1, &b));
    const std::string path = media.dir + "/shaped.seix";
    ASSERT_TRUE(t->SaveTimeLine(path.c_str()));

    // The source is made straight from the file's address. The null pointers are results this test
    // does not need.
    SourcePtr source(
        m->CreateSourceFromAddress(path.c_str(), "SimpleEditImporter", nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(source) << SolvaneTest::LastMessage();
    IRawAudioFrame* audio = nullptr;
    IRawVideoFrame* video = nullptr;
    int pictures = 0;
    bool silent = true;
    while (source->ReadFrames(&audio, &video, nullptr, AVReadBoth)) {
        if (video) {
            unsigned w = 0, h = 0;
            video->GetDimension(&w, &h);
            EXPECT_EQ(w, 200u);
            EXPECT_EQ(h, 160u);
            unsigned bytes = 0, pitch = 0, rows = 0;
            const unsigned char* y = video->GetBuffer(0, &bytes, &pitch, &rows);
            // Tells the clips apart by time: the first fills 0 to 400 ms. Black luma in video
            // range is 16, so 20 leaves a little room for rounding. Columns 10 and 190 lie in the
            // bars of 36, and column 100 in the picture.
            if (video->GetTimeStamp() < 400) {
                EXPECT_LE(y[80 * pitch + 10], 20);  // left bar
                EXPECT_LE(y[80 * pitch + 190], 20); // right bar
                EXPECT_GT(y[80 * pitch + 100], 20); // picture
            } else {
                // 320 x 240 fitted into 200 x 160: 200 x 150 with black bars.
                EXPECT_LE(y[1 * pitch + 100], 20);  // top bar
                EXPECT_GT(y[80 * pitch + 100], 20); // picture
            }
            ++pictures;
        }
        // Sound is stamped in 100 ns units, so 4000000 is the 400 ms at which the muted clip ends.
        if (audio && audio->GetTimeStamp() < 4000000) {
            unsigned size = 0;
            const int16_t* s = reinterpret_cast<const int16_t*>(audio->GetBuffer(0, &size));
            // The size is in bytes; halving it gives the 16-bit samples of both channels together.
            for (unsigned i = 0; i < size / 2; ++i)
                silent = silent && s[i] == 0;
        }
    }
    EXPECT_TRUE(source->IsEndOfStream()) << SolvaneTest::LastMessage();
    // 400 ms and 200 ms at 25 fps give 10 and 5 pictures.
    EXPECT_EQ(pictures, 15);
    EXPECT_TRUE(silent);
}

TEST(SimpleEditTimeLine, AMissingClipFileFailsTheReadAndIsNoEnd)
{
    SolvaneTest::ManagerHolder m;
    const std::string dir = SolvaneTest::Media::Get().Dir();
    const std::string path = dir + "/missing-clip.seix";
    WriteAll(
        path,
        "<SimpleEditTimeLine version=\"1\"><Output width=\"64\" height=\"48\"/>"
        "<Clip source=\"" +
            dir +
            "/nothing-here.mp4\" trimStart=\"0\" trimEnd=\"1000\">"
            "<Format width=\"64\" height=\"48\" sampleRate=\"48000\" channels=\"2\"/></Clip></SimpleEditTimeLine>");
    ImporterPtr importer = NewEdit(m);
    // Opening and making a source both succeed, as the description itself is sound and gives the
    // size and sound format. The absent file comes to light at the first read.
    ASSERT_TRUE(importer->Open(path.c_str()));
    SourcePtr source(importer->CreateSource(0, 0, 0));
    ASSERT_TRUE(source) << SolvaneTest::LastMessage();
    IRawAudioFrame* audio = nullptr;
    IRawVideoFrame* video = nullptr;
    EXPECT_FALSE(source->ReadFrames(&audio, &video, nullptr, AVReadBoth));
    // A false result from a read is ambiguous alone. This is what lets a caller tell a broken clip
    // from a finished one, and a conversion from stopping early as if it were complete.
    EXPECT_FALSE(source->IsEndOfStream());
    EXPECT_NE(SolvaneTest::LastCode(), 0);
}

namespace {

// Plays the whole source; pictures counted, sound samples summed.
void PlayAll(IAVSource* source, int& pictures, int64_t& samples)
{
    // Both results are reset, so the caller's variables may hold anything before the call.
    pictures = 0;
    samples = 0;
    IRawAudioFrame* audio = nullptr;
    IRawVideoFrame* video = nullptr;
    while (source->ReadFrames(&audio, &video, nullptr, AVReadBoth)) {
        // The comparison adds 1 for a read that brought a picture and 0 otherwise.
        pictures += video != nullptr;
        if (audio)
            samples += audio->GetSampleCount();
    }
    // The end is asserted here, so a test using this helper cannot take the counts of a broken-off
    // run for a full one.
    EXPECT_TRUE(source->IsEndOfStream()) << SolvaneTest::LastMessage();
}

} // namespace

TEST(SimpleEditTimeLine, AWholeDescriptionPlaysInsideAnother)
{
    SOLVANE_REQUIRE_MEDIA();
    EditMedia& media = EditMedia::Get();
    ASSERT_TRUE(media.ok);
    SolvaneTest::ManagerHolder m;
    ImporterPtr inner = NewEdit(m);
    SimpleEditClipEntry a = Entry(media.a.c_str(), "FFImporter", 0, 1000);
    // 200 to 600 ms adds 400 ms to the 1000 ms of the first clip. That gives 1400 ms in all and 25
    // + 10 = 35 pictures.
    SimpleEditClipEntry b = Entry(media.b.c_str(), "FFImporter", 200, 600);
    ASSERT_TRUE(TimeLine(inner.get())->InsertClip(-1, &a));
    ASSERT_TRUE(TimeLine(inner.get())->InsertClip(-1, &b));
    const std::string innerPath = media.dir + "/inner.seix";
    ASSERT_TRUE(TimeLine(inner.get())->SaveTimeLine(innerPath.c_str()));

    // As an output task builds its job: the copied timeline is the one source.
    ImporterPtr outer = NewEdit(m);
    ISimpleEditTimeLine* t = TimeLine(outer.get());
    // The end of -1 means up to the end of the source: the outer duration below is the full 1400
    // ms of the inner description.
    ASSERT_TRUE(t->InsertSource(0, innerPath.c_str(), "SimpleEditImporter", 0, -1, 0, 0));
    ASSERT_TRUE(t->SetOutputStreams(0));
    ASSERT_TRUE(t->SetFrameRate(25));
    const std::string outerPath = media.dir + "/outer.seix";
    ASSERT_TRUE(t->SaveToFile(outerPath.c_str()));

    // Preset to -1, so that a stream index of 0 afterwards must have been written by the call.
    int movieId = -1, videoId = -1, audioId = -1;
    MovieInfo* movie = nullptr;
    SourcePtr source(
        m->CreateSourceFromAddress(outerPath.c_str(), "SimpleEditImporter", &movieId, &videoId, &audioId, &movie));
    ASSERT_TRUE(source) << SolvaneTest::LastMessage();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(videoId, 0);
    EXPECT_EQ(audioId, 1);
    EXPECT_EQ(source->GetDuration(), 1400u);
    int pictures = 0;
    int64_t samples = 0;
    PlayAll(source.get(), pictures, samples);
    EXPECT_EQ(pictures, 35);
    // 1400 ms at 48000 Hz are 67200 samples. This includes silence for the second inner clip,
    // whose file has no sound.
    EXPECT_EQ(samples, 48000 * 1400 / 1000);

    // Without an importer named, the file's name says it is a timeline, in
    // any letter case; a media importer named opens it as media, and refuses it.
    const std::string capitals = media.dir + "/OUTER.SEIX";
    ASSERT_TRUE(t->SaveToFile(capitals.c_str()));
    SourcePtr unnamed(m->CreateSourceFromAddress(capitals.c_str(), "", nullptr, nullptr, nullptr, nullptr));
    // The importer name was empty, so the ending ".SEIX" alone led to the right importer. The
    // duration confirms that it was read as a description.
    ASSERT_TRUE(unnamed) << SolvaneTest::LastMessage();
    EXPECT_EQ(unnamed->GetDuration(), 1400u);
    SourcePtr asMedia(m->CreateSourceFromAddress(outerPath.c_str(), "FFImporter", nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(asMedia);
}

TEST(SimpleEditTimeLine, ASoundClipPlaysOverAStillPicture)
{
    SOLVANE_REQUIRE_MEDIA();
    SolvaneTest::Media& files = SolvaneTest::Media::Get();
    SolvaneTest::ManagerHolder m;
    ImporterPtr writer = NewEdit(m);
    ISimpleEditTimeLine* t = TimeLine(writer.get());
    // As the timeline writes a sound-only clip: the picture is the black
    // background image, the sound its own file.
    const std::string picture = files.Picture();
    SimpleEditClipEntry clip = Entry(picture.c_str(), "ImageImporter", 0, 1000);
    ASSERT_TRUE(t->InsertClip(-1, &clip));
    // Ids that do not fit the file (its sound is no stream 7) still give its sound.
    ASSERT_TRUE(t->SetClipAudioSource(0, files.Tone().c_str(), 0, 7));
    const std::string path = files.Dir() + "/sound-only.seix";
    ASSERT_TRUE(t->SaveTimeLine(path.c_str()));
    SourcePtr source(
        m->CreateSourceFromAddress(path.c_str(), "SimpleEditImporter", nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(source) << SolvaneTest::LastMessage();
    int pictures = 0;
    int64_t samples = 0;
    PlayAll(source.get(), pictures, samples);
    // Only the presence of a picture is checked, because no output frame rate was set for the
    // still. The sound, on the other hand, must fill the clip's 1000 ms exactly.
    EXPECT_GT(pictures, 0);
    EXPECT_EQ(samples, 48000);
}

TEST(SimpleEditTimeLine, AnOutputFrameRateGivesEverySlotOnePicture)
{
    SOLVANE_REQUIRE_MEDIA();
    EditMedia& media = EditMedia::Get();
    ASSERT_TRUE(media.ok);
    SolvaneTest::ManagerHolder m;
    struct Case
    {
        // The clips last 1 s each, so the count is twice the rate. 25 fits the first clip, 30 the
        // second, and 12 makes both drop pictures.
        double fps;
        int pictures; // 1 s of 25 fps and 1 s of 30 fps
    } cases[] = {{25, 50}, {30, 60}, {12, 24}};
    // The rate written in the description, or given with its address as a
    // conversion job gives its own.
    for (const Case& c : cases) {
        for (bool byAddress : {false, true}) {
            ImporterPtr writer = NewEdit(m);
            ISimpleEditTimeLine* t = TimeLine(writer.get());
            SimpleEditClipEntry a = Entry(media.a.c_str(), "FFImporter", 0, 1000);
            SimpleEditClipEntry b = Entry(media.c30.c_str(), "FFImporter", 0, 1000);
            ASSERT_TRUE(t->InsertClip(-1, &a));
            ASSERT_TRUE(t->InsertClip(-1, &b));
            // For the address variant the saved file holds no rate, so the counts below can only
            // come from the query text.
            if (!byAddress) {
                ASSERT_TRUE(t->SetFrameRate(c.fps));
            }
            const std::string path = media.dir + "/cfr.seix";
            ASSERT_TRUE(t->SaveTimeLine(path.c_str()));
            // The rate is written as a fraction of thousandths, so 25 becomes
            // "?framerate=25000/1000".
            const std::string address =
                byAddress ? path + "?framerate=" + std::to_string(static_cast<int>(c.fps * 1000)) + "/1000" : path;
            SourcePtr source(
                m->CreateSourceFromAddress(address.c_str(), "SimpleEditImporter", nullptr, nullptr, nullptr, nullptr));
            ASSERT_TRUE(source) << SolvaneTest::LastMessage();
            std::vector<int> times;
            IRawAudioFrame* audio = nullptr;
            IRawVideoFrame* video = nullptr;
            while (source->ReadFrames(&audio, &video, nullptr, AVReadVideoOnly))
                if (video)
                    times.push_back(video->GetTimeStamp());
            EXPECT_TRUE(source->IsEndOfStream());
            ASSERT_EQ(static_cast<int>(times.size()), c.pictures) << c.fps << " by address " << byAddress;
            // Times are computed from the picture's number and not by adding a rounded step, so
            // errors do not pile up. At 30 fps the first pictures stand at 0, 33, 67 and 100 ms.
            for (size_t i = 0; i < times.size(); ++i)
                EXPECT_EQ(times[i], static_cast<int>(std::llround(i * 1000.0 / c.fps))) << c.fps << " #" << i;
        }
    }
    // A rate that is no rate is refused, not played at the clips' own.
    const std::string path = media.dir + "/cfr.seix";
    // In turn: a rate of zero, no denominator, a zero denominator, text after the number and a
    // negative rate. The file itself is the last one saved above and plays, so only the rate can
    // be the reason for the refusal.
    for (const char* rate : {"0/1", "25", "25/0", "25/1x", "-25/1"}) {
        const std::string address = path + "?framerate=" + rate;
        SourcePtr source(
            m->CreateSourceFromAddress(address.c_str(), "SimpleEditImporter", nullptr, nullptr, nullptr, nullptr));
        EXPECT_FALSE(source) << rate;
        EXPECT_EQ(GetQuentaException()->GetExceptionCode(), 10021010) << rate;
    }
}

TEST(SimpleEditTimeLine, AClipsLastPictureKeepsItsPixelsWhileItFillsTheClipsEnd)
{
    SOLVANE_REQUIRE_MEDIA();
    EditMedia& media = EditMedia::Get();
    ASSERT_TRUE(media.ok);
    SolvaneTest::ManagerHolder m;
    // B's pictures end at 1 s; its place on the time line lasts 1.5 s, so its
    // last picture is shown again after its file has been closed.
    ImporterPtr writer = NewEdit(m);
    ISimpleEditTimeLine* t = TimeLine(writer.get());
    // At 25 fps the 1500 ms hold slots 0 to 37, since slot 37 starts at 1480. The file fills 0 to
    // 24, and the other 13 must repeat picture 24.
    SimpleEditClipEntry b = Entry(media.b.c_str(), "FFImporter", 0, 1500);
    SimpleEditClipEntry a = Entry(media.a.c_str(), "FFImporter", 0, 400);
    ASSERT_TRUE(t->InsertClip(-1, &b));
    ASSERT_TRUE(t->InsertClip(-1, &a));
    ASSERT_TRUE(t->SetFrameRate(25));
    const std::string path = media.dir + "/held.seix";
    ASSERT_TRUE(t->SaveTimeLine(path.c_str()));
    SourcePtr source(
        m->CreateSourceFromAddress(path.c_str(), "SimpleEditImporter", nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(source) << SolvaneTest::LastMessage();
    // Copies the luma row by row, taking `line` bytes and skipping the padding up to the pitch,
    // whose content means nothing. A frame without a buffer gives an empty vector.
    auto luma = [](IRawVideoFrame* v) {
        unsigned line = 0, pitch = 0, rows = 0;
        const unsigned char* p = v->GetBuffer(0, &line, &pitch, &rows);
        std::vector<unsigned char> out;
        for (unsigned r = 0; p && r < rows; ++r)
            out.insert(out.end(), p + r * pitch, p + r * pitch + line);
        return out;
    };
    std::vector<std::vector<unsigned char>> pictures;
    std::vector<int> times;
    IRawAudioFrame* audio = nullptr;
    IRawVideoFrame* video = nullptr;
    while (source->ReadFrames(&audio, &video, nullptr, AVReadVideoOnly)) {
        if (!video)
            continue;
        // The pixels are copied at once, so the comparison below does not depend on what later
        // reads do to the frame.
        pictures.push_back(luma(video));
        times.push_back(video->GetTimeStamp());
    }
    // 1500 + 400 = 1900 ms at 25 fps is 47.5 slots. The started one counts, which makes 48.
    ASSERT_EQ(pictures.size(), 48u);
    // Without this the equality below would prove little, as a clip of identical pictures would
    // pass it too.
    EXPECT_NE(pictures[23], pictures[24]) << "the clip's pictures change";
    for (size_t i = 25; i < 38; ++i) {
        EXPECT_EQ(times[i], static_cast<int>(i * 40));
        EXPECT_TRUE(pictures[i] == pictures[24]) << "#" << i << " shows B's last picture";
    }
    // Slot 38 stands at 1520 ms, the first one past the 1500 ms where the second clip begins.
    EXPECT_FALSE(pictures[38] == pictures[24]) << "then A's first";
}

TEST(SimpleEditTimeLine, EditedPicturesAreSharedAndKeepTheirPixelsPastLaterReads)
{
    SOLVANE_REQUIRE_MEDIA();
    EditMedia& media = EditMedia::Get();
    ASSERT_TRUE(media.ok);
    SolvaneTest::ManagerHolder m;
    // A turned and brightened (fitted between bars), then B brightened only
    // (the output's own size), at a frame rate that repeats B's last picture:
    // a conversion queues every picture by a share of its pixels while the
    // source goes on making the next ones.
    ImporterPtr writer = NewEdit(m);
    ISimpleEditTimeLine* t = TimeLine(writer.get());
    SimpleEditClipEntry a = Entry(media.a.c_str(), "FFImporter", 0, 800);
    SimpleEditClipEntry b = Entry(media.b.c_str(), "FFImporter", 0, 1300);
    ASSERT_TRUE(t->InsertClip(-1, &a));
    ASSERT_TRUE(t->InsertClip(-1, &b));
    const char* turnNames[] = {"Rotate90XDerection", nullptr};
    const char* turnValues[] = {"2", nullptr};
    const char* levelNames[] = {"brightness", "contrast", "saturation", nullptr};
    const char* levelValues[] = {"20", "15", "30", nullptr};
    // The last effect index given to clip 0 is 1, so it is first brightened and then turned. Clip
    // 1 gets the levels only, which takes it along the path without bars.
    ASSERT_TRUE(t->AddClipEffect(0, 0, "brightness_contrast", levelNames, levelValues));
    ASSERT_TRUE(t->AddClipEffect(0, 1, "EffectNameRotate90X", turnNames, turnValues));
    ASSERT_TRUE(t->AddClipEffect(1, 0, "brightness_contrast", levelNames, levelValues));
    ASSERT_TRUE(t->SetFrameRate(25));
    const std::string path = media.dir + "/shared.seix";
    ASSERT_TRUE(t->SaveTimeLine(path.c_str()));
    SourcePtr source(
        m->CreateSourceFromAddress(path.c_str(), "SimpleEditImporter", nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(source) << SolvaneTest::LastMessage();
    // Joins the three planes into one vector, so that a change in chroma is noticed as well as one
    // in luma. Row padding is left out.
    auto planes = [](IRawVideoFrame* v) {
        std::vector<unsigned char> out;
        for (unsigned i = 0; i < 3; ++i) {
            unsigned line = 0, pitch = 0, rows = 0;
            const unsigned char* p = v->GetBuffer(i, &line, &pitch, &rows);
            for (unsigned r = 0; p && r < rows; ++r)
                out.insert(out.end(), p + r * pitch, p + r * pitch + line);
        }
        return out;
    };
    struct Free
    {
        void operator()(IRawVideoFrame* f) const { f->Free(); }
    };
    // Declared after the source, so the held pictures are freed before the source is released.
    std::vector<std::unique_ptr<IRawVideoFrame, Free>> held;
    std::vector<std::vector<unsigned char>> seen;
    IRawAudioFrame* audio = nullptr;
    IRawVideoFrame* video = nullptr;
    while (source->ReadFrames(&audio, &video, nullptr, AVReadBoth)) {
        if (!video)
            continue;
        // A picture that offers this interface can be kept by sharing its pixels. Without it, each
        // picture held on to would cost a full copy.
        EXPECT_NE(video->GetInterface(RAWVIDEO_INTERFACE_SHARED), nullptr)
            << "picture " << seen.size() << " would be copied to be kept";
        // The bytes are noted first and the picture is then held while reading goes on. If the
        // source wrote its next picture into pixels still shared, the comparison after the loop
        // would find the difference.
        seen.push_back(planes(video));
        held.emplace_back(ShareOrClone(video));
        ASSERT_TRUE(held.back());
        EXPECT_FALSE(held.back()->CanBeModified()) << "shared pixels are read-only";
    }
    // 800 + 1300 = 2100 ms at 25 fps is 52.5 slots, and the started one makes 53.
    ASSERT_EQ(seen.size(), 53u);
    EXPECT_NE(seen[5], seen[6]) << "the pictures change";
    // Runs after the last read, so each held picture has outlived the later ones, the change of
    // clip and the end of the source.
    for (size_t i = 0; i < held.size(); ++i)
        ASSERT_TRUE(planes(held[i].get()) == seen[i]) << "picture " << i << " changed after it was read";
}

TEST(SimpleEditTimeLine, PixelShapesAreKeptAcrossClips)
{
    SOLVANE_REQUIRE_MEDIA();
    EditMedia& media = EditMedia::Get();
    ASSERT_TRUE(media.ok);
    SolvaneTest::ManagerHolder m;
    ImporterPtr writer = NewEdit(m);
    ISimpleEditTimeLine* t = TimeLine(writer.get());
    // The first clip has 8:9 samples: 320 x 240 shown 284 x 240. The second,
    // square, is wider than that and gets bars above and below.
    const std::string narrow = SolvaneTest::Media::Get().Clip();
    SimpleEditClipEntry a = Entry(narrow.c_str(), "FFImporter", 0, 200);
    SimpleEditClipEntry b = Entry(media.b.c_str(), "FFImporter", 0, 200);
    ASSERT_TRUE(t->InsertClip(-1, &a));
    ASSERT_TRUE(t->InsertClip(-1, &b));
    const std::string path = media.dir + "/shapes.seix";
    ASSERT_TRUE(t->SaveTimeLine(path.c_str()));
    MovieInfo* movie = nullptr;
    SourcePtr source(m->CreateSourceFromAddress(path.c_str(), "SimpleEditImporter", nullptr, nullptr, nullptr, &movie));
    ASSERT_TRUE(source) << SolvaneTest::LastMessage();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->streams[0].width, 320);
    // A pixel shape is reported with the stream. The width stays at the 320 stored pixels, so a
    // player has to use the aspect to show it narrower.
    EXPECT_NE(movie->streams[0].aspect, 0u);
    IRawAudioFrame* audio = nullptr;
    IRawVideoFrame* video = nullptr;
    int second = 0;
    while (source->ReadFrames(&audio, &video, nullptr, AVReadVideoOnly)) {
        if (!video)
            continue;
        // 320 * 8 / 9 / 240 is about 1.185. It is asked of pictures from both clips, so the
        // square-pixel clip must be delivered in the first clip's shape too.
        EXPECT_NEAR(video->GetDAR(), 320.0 * 8 / 9 / 240, 0.01);
        // The first clip fills the picture and has no bars, so only pictures from 200 ms on are
        // looked at.
        if (video->GetTimeStamp() < 200)
            continue;
        ++second;
        unsigned bytes = 0, pitch = 0, rows = 0;
        const unsigned char* y = video->GetBuffer(0, &bytes, &pitch, &rows);
        EXPECT_LE(y[3 * pitch + 160], 20); // bar: 240 - 320 x (8/9) / (4/3) = 27 lines, about 13 each side
        EXPECT_LE(y[236 * pitch + 160], 20);
        EXPECT_GT(y[20 * pitch + 160], 20); // the picture starts below the bar
    }
    // 200 ms at 25 fps. The count also proves that the bar checks above did run.
    EXPECT_EQ(second, 5);
}

TEST(SimpleEditTimeLine, ReplacementSoundAndDeinterlacingApplyToTheirClip)
{
    SOLVANE_REQUIRE_MEDIA();
    EditMedia& media = EditMedia::Get();
    ASSERT_TRUE(media.ok);
    SolvaneTest::Media& files = SolvaneTest::Media::Get();
    SolvaneTest::ManagerHolder m;
    ImporterPtr writer = NewEdit(m);
    ISimpleEditTimeLine* t = TimeLine(writer.get());
    // A silent clip given the tone, then an interlaced clip to deinterlace.
    SimpleEditClipEntry b = Entry(media.b.c_str(), "FFImporter", 0, 600);
    ASSERT_TRUE(t->InsertClip(-1, &b));
    // Called while the silent clip is the only one, and the sound is expected in that clip alone.
    // The last 0 leaves looping off, which is enough as the tone lasts longer than 600 ms.
    ASSERT_TRUE(t->SetReplaceAudio(files.Tone().c_str(), 0, 0));
    ASSERT_TRUE(t->SetClipVolume(0, 0.5));
    const std::string interlaced = files.Interlaced();
    SimpleEditClipEntry c = Entry(interlaced.c_str(), "FFImporter", 0, 400);
    ASSERT_TRUE(t->InsertClip(-1, &c));
    ASSERT_TRUE(t->SetClipInterlaced(1, 1));
    const std::string path = media.dir + "/settings.seix";
    ASSERT_TRUE(t->SaveTimeLine(path.c_str()));
    SourcePtr source(
        m->CreateSourceFromAddress(path.c_str(), "SimpleEditImporter", nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(source) << SolvaneTest::LastMessage();
    IRawAudioFrame* audio = nullptr;
    IRawVideoFrame* video = nullptr;
    int64_t samples = 0;
    int peakFirst = 0, peakSecond = 0, pictures = 0;
    while (source->ReadFrames(&audio, &video, nullptr, AVReadBoth)) {
        if (video) {
            ++pictures;
            // Asked of the progressive clip's pictures too, since the output as a whole must not
            // be marked interlaced.
            EXPECT_FALSE(video->IsInterlaced());
        }
        if (!audio)
            continue;
        unsigned size = 0;
        const int16_t* s = reinterpret_cast<const int16_t*>(audio->GetBuffer(0, &size));
        // 6000000 units of 100 ns are 600 ms, the border between the clips. The reference lets one
        // loop fill either peak.
        int& peak = audio->GetTimeStamp() < 6000000 ? peakFirst : peakSecond;
        // The sample is widened to int before abs, because -32768 has no positive counterpart in
        // 16 bits.
        for (unsigned i = 0; i < size / 2; ++i)
            peak = std::max(peak, std::abs(static_cast<int>(s[i])));
        samples += audio->GetSampleCount();
    }
    EXPECT_TRUE(source->IsEndOfStream()) << SolvaneTest::LastMessage();
    EXPECT_EQ(samples, 48000);
    // The tone (full scale about 1/8) at half volume, then the silent clip.
    EXPECT_GT(peakFirst, 1000);
    // An eighth of full scale is about 4096 and half of that about 2048. The upper bound of 3200
    // would catch a volume that was not applied, the lower one of 1000 a missing tone.
    EXPECT_LT(peakFirst, 3200);
    // The second clip must not inherit the replacement sound.
    EXPECT_EQ(peakSecond, 0);
    EXPECT_EQ(pictures, 15 + 10);
}

TEST(SimpleEditTimeLine, AStillBackgroundDoesNotSetTheOutputSize)
{
    SOLVANE_REQUIRE_MEDIA();
    EditMedia& media = EditMedia::Get();
    ASSERT_TRUE(media.ok);
    SolvaneTest::Media& files = SolvaneTest::Media::Get();
    SolvaneTest::ManagerHolder m;
    ImporterPtr writer = NewEdit(m);
    ISimpleEditTimeLine* t = TimeLine(writer.get());
    const std::string picture = files.Picture(); // 64 x 48
    SimpleEditClipEntry sound = Entry(picture.c_str(), "ImageImporter", 0, 400);
    ASSERT_TRUE(t->InsertClip(-1, &sound));
    // With a sound source of its own, the still picture serves as the background of a sound clip.
    ASSERT_TRUE(t->SetClipAudioSource(0, files.Tone().c_str(), 0, 0));
    SimpleEditClipEntry a = Entry(media.a.c_str(), "FFImporter", 0, 400);
    ASSERT_TRUE(t->InsertClip(-1, &a));
    const std::string path = media.dir + "/still-first.seix";
    ASSERT_TRUE(t->SaveTimeLine(path.c_str()));
    ImporterPtr player = NewEdit(m);
    ASSERT_TRUE(player->Open(path.c_str()));
    MovieInfo* movie = player->GetMovieInfoAt(0);
    ASSERT_NE(movie, nullptr) << SolvaneTest::LastMessage();
    // Size and rate come from the second clip, although the 64 x 48 still stands first. Taking
    // them from the still would shrink the real video.
    EXPECT_EQ(movie->streams[0].width, 320);
    EXPECT_EQ(movie->streams[0].height, 240);
    EXPECT_EQ(movie->streams[0].frameRate, PackFrameRate(25, 1));
}

namespace {

// A description with every element the format knows, as the writer makes it.
std::string WrittenDescription(SolvaneTest::ManagerHolder& m, const std::string& path)
{
    ImporterPtr writer = NewEdit(m);
    ISimpleEditTimeLine* t = TimeLine(writer.get());
    SimpleEditClipEntry e = Entry("/v/a.mov", "FFImporter", 0, 2000);
    // Checked with EXPECT because this function returns a string, which the ASSERT macros do not
    // allow. Callers must therefore look at the text before building on it.
    EXPECT_TRUE(t->InsertClip(-1, &e));
    const char* names[] = {"mirror", nullptr};
    const char* values[] = {"1", nullptr};
    EXPECT_TRUE(t->AddClipEffect(0, 0, "reverse", names, values));
    EXPECT_TRUE(t->SetClipAudioSource(0, "/a/b.mp3", 0, 1));
    EXPECT_TRUE(t->SetReplaceAudio("/a/c.wav", 0, 1));
    EXPECT_TRUE(t->SaveTimeLine(path.c_str())) << SolvaneTest::LastMessage();
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// How a reader picks the kind of each read.
enum class Order { Both, Alternate, Lagging, PicturesFirst, SoundOnly, PicturesOnly };

// What one complete run through a source gave, so that runs with different reading orders can be
// compared.
struct ReadResult
{
    std::vector<int> pictureTimes;
    int64_t samples = 0;
    bool soundContiguous = true;
    bool ended = false;
};

// Reads to the end, choosing the mode of each read by `order`. `firstSample` is the sample index
// where the sound should start: 0 from the beginning, or the seek position in samples.
ReadResult ReadInOrder(IAVSource* source, Order order, int64_t firstSample)
{
    ReadResult r;
    int64_t expectedStart = firstSample;
    // Times in milliseconds of the latest picture and sound. Both start equal at -1, so the
    // Lagging order begins with a picture.
    int lastVideo = -1, lastAudio = -1;
    for (int n = 0;; ++n) {
        int mode = AVReadBoth;
        switch (order) {
        case Order::Both: break;
        case Order::Alternate: mode = n % 2 ? AVReadVideoOnly : AVReadAudioOnly; break;
        // Asks for the kind that is behind, as a player keeping both in step would. The
        // PicturesFirst order below asks for three pictures before each block of sound, so sound
        // piles up unread.
        case Order::Lagging: mode = lastVideo > lastAudio ? AVReadAudioOnly : AVReadVideoOnly; break;
        case Order::PicturesFirst: mode = n % 4 == 3 ? AVReadAudioOnly : AVReadVideoOnly; break;
        case Order::SoundOnly: mode = AVReadAudioOnly; break;
        case Order::PicturesOnly: mode = AVReadVideoOnly; break;
        }
        IRawAudioFrame* audio = nullptr;
        IRawVideoFrame* video = nullptr;
        // Covers both end and failure; `ended` is set after the loop to tell them apart.
        if (!source->ReadFrames(&audio, &video, nullptr, mode))
            break;
        // Picture and sound are both taken whatever mode was asked for. The expected counts are
        // full even for the orders that ask for one kind only, so a frame of the other kind must
        // not be ignored here.
        if (video) {
            lastVideo = video->GetTimeStamp();
            r.pictureTimes.push_back(lastVideo);
        }
        if (audio) {
            const int64_t start = audio->GetTimeStamp() * 48000 / 10000000;
            r.soundContiguous = r.soundContiguous && std::llabs(start - expectedStart) <= 1;
            r.samples += audio->GetSampleCount();
            // Worked out from the total so far and not from the block's own time stamp, so a slow
            // drift shows up instead of being followed.
            expectedStart = firstSample + r.samples;
            // 100 ns units divided by 10000 are milliseconds, the unit of the picture times it is
            // compared with.
            lastAudio = static_cast<int>(audio->GetTimeStamp() / 10000);
        }
    }
    r.ended = source->IsEndOfStream();
    return r;
}

} // namespace

TEST(SimpleEditTimeLine, HostileFilesEndInARecordedErrorWithinASecond)
{
    SolvaneTest::ManagerHolder m;
    const std::string dir = SolvaneTest::Media::Get().Dir() + "/hostile";
    // The folder is cleared first because mkfifo fails if the name exists already. The folder
    // named like a description is one of the cases below.
    ASSERT_TRUE(MediaTest::Run("rm -rf '" + dir + "' && mkdir -p '" + dir + "/folder.seix'"));
    const std::string good = WrittenDescription(m, dir + "/good.seix");
    ASSERT_NE(good.find("<Effect"), std::string::npos);

    const std::string fifo = dir + "/fifo.seix";
    // Nothing ever writes to this FIFO. An ordinary blocking open for reading would wait for a
    // writer without end, so the importer has to refuse it without waiting.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    // 40000 attributes with different names, so the text is not refused merely for naming one
    // twice.
    std::string attributes = "<SimpleEditTimeLine version=\"1\"><Clip source=\"x\"";
    for (int i = 0; i < 40000; ++i)
        attributes += " a" + std::to_string(i) + "=\"1\"";
    attributes += "/></SimpleEditTimeLine>";
    struct Case
    {
        std::string what;
        std::string path; // the file read; written from `text` when not given
        std::string text;
    };
    // In the two deep cases the closing tags inside the comment or the value are mere text. A
    // depth count over the raw bytes would set them against the real opening tags and miss the
    // nesting. Among the cuts added afterwards, those that keep the whole closing tag are left
    // out, since they are still complete descriptions.
    std::vector<Case> cases = {
        {"FIFO", fifo, ""},
        {"endless device", "/dev/zero", ""},
        {"folder", dir + "/folder.seix", ""},
        {"deep behind a comment", "",
         "<!--" + repeat("</x>", 40000) + "-->" + repeat("<x>", 40000) + repeat("</x>", 40000)},
        {"deep behind a value", "",
         "<SimpleEditTimeLine version=\"1\" v=\"" + repeat("</x>", 40000) + "\">" + repeat("<x>", 40000)},
        {"many attributes", "", attributes},
        {"opening brackets", "", repeat("<a", 100000)},
    };
    // Every point where the written file can be cut short.
    for (size_t n = 0; n < good.size(); ++n)
        if (good.substr(0, n).find("</SimpleEditTimeLine>") == std::string::npos)
            cases.push_back({"cut at " + std::to_string(n), "", good.substr(0, n)});
    // Every single-bit flip of every element name: a known element turned
    // into an unknown one must never read as a description without it.
    for (size_t at = good.find('<'); at != std::string::npos; at = good.find('<', at + 1)) {
        // `end` becomes the first letter of the name, after "<" or "</". Closing tags are
        // included, where a flip makes the names of a pair disagree.
        size_t end = at + 1;
        if (good[end] == '/')
            ++end;
        // The XML declaration is no element, so its letters are not flipped.
        if (good[end] == '?')
            continue;
        size_t stop = end;
        // The name runs as far as there are letters. The cast is needed because isalpha is
        // undefined for negative values, which plain char may hold.
        while (stop < good.size() && std::isalpha(static_cast<unsigned char>(good[stop])))
            ++stop;
        for (size_t i = end; i < stop; ++i)
            for (int bit = 0; bit < 8; ++bit) {
                // Eight cases for each letter, so the four letters of "Clip" alone give 32. Each
                // starts from the good text and differs from it by one bit.
                std::string flipped = good;
                flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
                cases.push_back({"bit " + std::to_string(bit) + " of byte " + std::to_string(i), "", flipped});
            }
    }

    ImporterPtr importer = NewEdit(m);
    ASSERT_TRUE(importer->Open((dir + "/good.seix").c_str())) << SolvaneTest::LastMessage();
    const int clips = TimeLine(importer.get())->GetClipCount();
    ASSERT_EQ(clips, 1);
    for (const Case& c : cases) {
        // Cases without a path are written to one file that is used again and again. The others
        // are read where they are, since a FIFO or a device must not be overwritten.
        const std::string path = c.path.empty() ? dir + "/damaged.seix" : c.path;
        if (c.path.empty())
            WriteAll(path, c.text);
        EXPECT_FALSE(importer->Open(path.c_str())) << c.what;
        const int code = SolvaneTest::LastCode();
        // Either code will do, as a case may fail while the file is fetched or while its text is
        // understood. Code 0 or another one would mean that the refusal was not recorded properly.
        EXPECT_TRUE(code == 10021017 || code == 10021013) << c.what << ": " << code;
        if (c.path.empty()) {
            EXPECT_NE(SolvaneTest::LastMessage().find(path), std::string::npos)
                << c.what << ": the message names the file: " << SolvaneTest::LastMessage();
        }
        // Compared with the count from before the loop, so the good description must survive the
        // whole series of failures.
        EXPECT_EQ(TimeLine(importer.get())->GetClipCount(), clips) << c.what;
    }
}

TEST(SimpleEditTimeLine, TheWriterWritesOnlyWhatItsReaderTakes)
{
    SolvaneTest::ManagerHolder m;
    const std::string dir = SolvaneTest::Media::Get().Dir();
    const std::string path = dir + "/bounds.seix";
    // The longest text the writer takes, and one byte more, so the limit is tested on both sides.
    const std::string longest(8192, 'p');
    const std::string tooLong(8193, 'p');
    const struct
    {
        const char* what;
        // Makes one change to a description that already has a clip 0. It must succeed even in the
        // refused cases, because these limits are checked on saving and not when the value is set.
        std::function<bool(ISimpleEditTimeLine*)> set;
        bool saved;
        const char* named; // part of the refusal
    } cases[] = {
        {"movie -2", [](ISimpleEditTimeLine* t) { return t->InsertSource(-1, "/v/a.mov", "", 0, -1, -2, 0); }, true,
         ""},
        {"movie -5", [](ISimpleEditTimeLine* t) { return t->InsertSource(-1, "/v/a.mov", "", 0, -1, -5, 0); }, false,
         "movie -5"},
        {"audio stream -2", [](ISimpleEditTimeLine* t) { return t->SetClipAudioSource(0, "/a.mp3", 0, -2); }, true, ""},
        {"audio stream -7", [](ISimpleEditTimeLine* t) { return t->SetClipAudioSource(0, "/a.mp3", 0, -7); }, false,
         "audio source stream -7"},
        {"frame rate 1000000/1001",
         [](ISimpleEditTimeLine* t) {
             SimpleEditOutputFormat f{};
             // Numerator at index 1 and denominator at index 0, so about 999 fps. A high rate is
             // accepted as long as its numbers are.
             f.frameRate[1] = 1000000;
             f.frameRate[0] = 1001;
             return t->SetOutputFormat(0, &f);
         },
         true, ""},
        {"frame rate 9900000/180089 (a variable-rate clip's average)",
         [](ISimpleEditTimeLine* t) {
             SimpleEditOutputFormat f{};
             // About 54.97 fps, with a denominator far from the usual 1 or 1001. The writer must
             // not insist on common rates.
             f.frameRate[1] = 9900000;
             f.frameRate[0] = 180089;
             return t->SetOutputFormat(0, &f);
         },
         true, ""},
        {"frame rate 3000000000/1001",
         [](ISimpleEditTimeLine* t) {
             SimpleEditOutputFormat f{};
             // Fits in an unsigned 32-bit number but lies above the signed limit of 2147483647.
             f.frameRate[1] = 3000000000u;
             f.frameRate[0] = 1001;
             return t->SetOutputFormat(0, &f);
         },
         false, "frame rate numerator 3000000000"},
        {"text of 8192 bytes", [&](ISimpleEditTimeLine* t) { return t->SetReplaceAudio(longest.c_str(), 0, 0); }, true,
         ""},
        {"text of 8193 bytes", [&](ISimpleEditTimeLine* t) { return t->SetReplaceAudio(tooLong.c_str(), 0, 0); }, false,
         "replacement audio is longer than 8192"},
        {"UTF-8 effect value",
         [](ISimpleEditTimeLine* t) {
             const char* names[] = {"text", nullptr};
             // The bytes C3 A9 are the letter é in UTF-8. The escape ends there because "t" is no
             // hexadecimal digit.
             const char* values[] = {"\xC3\xA9t\xC3\xA9", nullptr};
             return t->AddClipEffect(0, 0, "title", names, values);
         },
         true, ""},
        {"effect value not UTF-8",
         [](ISimpleEditTimeLine* t) {
             const char* names[] = {"text", nullptr};
             // E9 opens a three-byte sequence in UTF-8, and "t" cannot continue one, so this text
             // is invalid.
             const char* values[] = {"\xE9t\xE9", nullptr};
             return t->AddClipEffect(0, 0, "title", names, values);
         },
         false, "parameter text is not UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Known content is put in the file first, so that the end of the loop can prove a refused
        // save did not touch it.
        WriteAll(path, "earlier");
        ImporterPtr writer = NewEdit(m);
        ISimpleEditTimeLine* t = TimeLine(writer.get());
        // A first clip is needed because most of the changes address clip 0.
        ASSERT_TRUE(t->InsertSource(-1, "/v/first.mov", "", 0, -1, -2, 0));
        ASSERT_TRUE(c.set(t)) << SolvaneTest::LastMessage();
        const bool saved = t->SaveTimeLine(path.c_str());
        EXPECT_EQ(saved, c.saved) << SolvaneTest::LastMessage();
        if (saved) {
            // What was saved is opened again at once, so a value the writer lets through and the
            // reader refuses would be found.
            ImporterPtr reader = NewEdit(m);
            EXPECT_TRUE(reader->Open(path.c_str())) << SolvaneTest::LastMessage();
            EXPECT_EQ(TimeLine(reader.get())->GetClipCount(), t->GetClipCount());
        } else {
            EXPECT_EQ(SolvaneTest::LastCode(), 10021010);
            EXPECT_EQ(LastFailure().kind, FailureKind::InternalFault) << SolvaneTest::LastMessage();
            // The message must name the value at fault, so that a save refused for some other
            // reason does not pass.
            EXPECT_NE(LastFailure().Figure("detail").find(c.named), std::string::npos) << SolvaneTest::LastMessage();
            EXPECT_EQ(ReadAll(path), "earlier") << "a refused description leaves the file as it was";
        }
    }
}

TEST(SimpleEditTimeLine, NumbersAreStoredTheSameInEveryLocale)
{
    SolvaneTest::ManagerHolder m;
    const std::string dir = SolvaneTest::Media::Get().Dir();
    if (!MediaTest::UseCommaNumbers())
        GTEST_SKIP() << "no locale with a decimal comma can be had (localedef and de_DE missing)";
    ImporterPtr writer = NewEdit(m);
    ISimpleEditTimeLine* t = TimeLine(writer.get());
    ASSERT_TRUE(t->InsertSource(-1, "/v/a.mov", "", 0, -1, -2, 0));
    ASSERT_TRUE(t->SetClipVolume(0, 0.5));
    const std::string path = dir + "/comma.seix";
    // The result is kept and checked after the point locale is back. An ASSERT here could leave
    // the test with the comma still in force for the tests that follow.
    const bool saved = t->SaveTimeLine(path.c_str());
    // Read back in the comma locale too: the reader must not use it either.
    ImporterPtr reader = NewEdit(m);
    const bool readInComma = reader->Open(path.c_str());
    // Goes before the checks on both results, so that a failure among them cannot skip it.
    MediaTest::UsePointNumbers();
    ASSERT_TRUE(saved) << SolvaneTest::LastMessage();
    // With the locale's own formatting this would read "0,5".
    EXPECT_NE(ReadAll(path).find("volume=\"0.5\""), std::string::npos) << ReadAll(path);
    EXPECT_TRUE(readInComma) << SolvaneTest::LastMessage();
    // A file an earlier build wrote under a comma locale still reads.
    WriteAll(path, "<SimpleEditTimeLine version=\"1\"><Clip source=\"/v/a.mov\" volume=\"0,5\"/></SimpleEditTimeLine>");
    // Reading accepts a comma as well, even with the point locale in force, while writing uses the
    // point.
    EXPECT_TRUE(reader->Open(path.c_str())) << SolvaneTest::LastMessage();
}

TEST(SimpleEditTimeLine, EveryReadingOrderGivesEveryPictureAndSampleOnce)
{
    SOLVANE_REQUIRE_MEDIA();
    EditMedia& media = EditMedia::Get();
    ASSERT_TRUE(media.ok);
    SolvaneTest::ManagerHolder m;
    struct Clip
    {
        // Points to a path inside the shared media object, which lives until the program ends.
        const std::string* path;
        int start, end;
    };
    struct Case
    {
        const char* name;
        std::vector<Clip> clips;
        // On the time line, not in a clip's file: 600 ms here is 1120 ms of the first file. From
        // there 1400 ms remain, which are 35 pictures and 67200 samples.
        uint32_t seekMs;
        size_t pictures;
        // Sound runs to the end of the clip even where the pictures stop earlier. The long clip
        // gives 2 s, and the clip after it starts when that sound is over, hence 96000 + 48000 =
        // 144000.
        int64_t samples; // 48 kHz stereo
    } cases[] = {
        {"one whole clip", {{&media.a, 0, -1}}, 0, 50, 96000},
        {"two trimmed clips, the second silent", {{&media.a, 520, 1520}, {&media.b, 0, 1000}}, 0, 50, 96000},
        {"the same from inside the first clip", {{&media.a, 520, 1520}, {&media.b, 0, 1000}}, 600, 35, 67200},
        {"sound that outlasts the pictures", {{&media.longSound, 0, -1}}, 0, 25, 96000},
        {"sound that outlasts the pictures, then a clip",
         {{&media.longSound, 0, -1}, {&media.a, 0, 1000}},
         0,
         50,
         144000},
    };
    // Both has to stay first, because its picture times are the reference for the other orders.
    const Order orders[] = {Order::Both,          Order::Alternate, Order::Lagging,
                            Order::PicturesFirst, Order::SoundOnly, Order::PicturesOnly};
    for (const Case& c : cases) {
        ImporterPtr writer = NewEdit(m);
        ISimpleEditTimeLine* t = TimeLine(writer.get());
        for (const Clip& clip : c.clips) {
            SimpleEditClipEntry e = Entry(clip.path->c_str(), "FFImporter", clip.start, clip.end);
            ASSERT_TRUE(t->InsertClip(-1, &e)) << c.name;
        }
        const std::string path = media.dir + "/order.seix";
        ASSERT_TRUE(t->SaveTimeLine(path.c_str()));
        std::vector<int> reference;
        for (Order order : orders) {
            const int o = static_cast<int>(order);
            // Each order gets a source of its own, so no position or stored frame is carried over
            // from the run before.
            SourcePtr source(
                m->CreateSourceFromAddress(path.c_str(), "SimpleEditImporter", nullptr, nullptr, nullptr, nullptr));
            ASSERT_TRUE(source) << SolvaneTest::LastMessage();
            if (c.seekMs) {
                ASSERT_TRUE(source->Seek(c.seekMs));
            }
            // 48 samples make a millisecond at 48 kHz, so after a seek to 600 ms the sound must
            // start at sample 28800.
            const ReadResult r = ReadInOrder(source.get(), order, c.seekMs * 48);
            EXPECT_TRUE(r.ended) << c.name << " order " << o << ": " << SolvaneTest::LastMessage();
            EXPECT_EQ(r.pictureTimes.size(), c.pictures) << c.name << " order " << o;
            EXPECT_EQ(r.samples, c.samples) << c.name << " order " << o;
            EXPECT_TRUE(r.soundContiguous) << c.name << " order " << o;
            // Strictly rising times rule out a picture given twice. Together with the count above,
            // none can be missing either.
            for (size_t i = 1; i < r.pictureTimes.size(); ++i)
                ASSERT_GT(r.pictureTimes[i], r.pictureTimes[i - 1]) << c.name << " order " << o << " #" << i;
            if (order == Order::Both)
                reference = r.pictureTimes;
            else
                EXPECT_EQ(r.pictureTimes, reference) << c.name << " order " << o;
        }
    }
}
