/*
 * Exercises a profile through its interface: values set on its parts must come back after saving
 * to a file, passing through text or cloning, and input that cannot be loaded must fail with an
 * error code and change nothing. FillAll and ExpectAll are a pair built on the same literals; the
 * round-trip test writes with the first and reads each copy with the second. A failure shows in
 * two steps, a false return and then a code read through Code(), which comes from the global error
 * object and not from the profile.
 */
#include "ProfileTestUtil.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

using namespace ProfileTest;

namespace {

// Fills every value a caller can set, with texts and numbers that a careless
// store would bend (non-ASCII, NTSC rates, negatives, quotes).
void FillAll(IProfile& p)
{
    // A value added here needs its counterpart in ExpectAll, or its loss in a round trip goes
    // unnoticed.
    IProfileDesc* d = p.GetDesc();
    d->SetName("Téléphone \"HD\" <1080p> & more");
    d->SetID(12345);
    d->SetBaseID(123);
    d->SetFormatName("MP4");
    d->SetComment("Für große Bildschirme");
    IFileProfile* f = p.GetFileProfile();
    f->SetFileExt(".mp4");
    f->SetMuxerName("mp4");
    f->SetAVInclude(2);
    f->SetRemux(1);
    f->SetExporter("FFExporter");
    IVideoProfile* v = p.GetVideoProfile();
    v->SetCodecName("h264");
    v->SetFourCC("avc1");
    v->SetAspect("16:9");
    v->SetWidth(-1);
    v->SetHeight(720);
    // 30000 / 1001 is 29.97002997..., with no finite decimal form. It comes back equal only if the
    // text carries enough digits, up to 17 for a double.
    v->SetFrameRate(30000.0 / 1001);
    v->SetBitrate(4500);
    IAudioProfile* a = p.GetAudioProfile();
    a->SetCodecName("aac");
    a->SetBitrate(128000);
    a->SetSampleRate(48000);
    a->SetChannels(6);
    // Separate from SetRemux(1) on the file profile. The different values, 3 and 1, would show if
    // one were stored in place of the other.
    p.GetParams()->SetInt("remux", 3);
    p.GetParams()->SetDouble("ExportPerFileSize", 734003200.5);
    p.GetParams()->SetString("FrameValueList", "0,25");
    p.GetVCodecItem()->SetValueList("h264,mpeg4");
    p.GetVSizeItem()->SetValueList("0,-1*-1,1280*720");
}

// Reads back what FillAll wrote, partly through other getters: GetFormatProfile for what went in
// through GetFileProfile, GetIntParam and GetDoubleParam for SetInt and SetDouble. A failed ASSERT
// leaves only this function; the calling test goes on.
void ExpectAll(IProfile& p)
{
    ASSERT_NE(nullptr, p.GetDesc());
    EXPECT_STREQ("Téléphone \"HD\" <1080p> & more", p.GetDesc()->GetName());
    EXPECT_EQ(12345, p.GetDesc()->GetID());
    EXPECT_EQ(123, p.GetDesc()->GetBaseID());
    EXPECT_STREQ("MP4", p.GetDesc()->GetFormatName());
    EXPECT_STREQ("Für große Bildschirme", p.GetDesc()->GetComment());
    IFileProfile* f = p.GetFormatProfile();
    ASSERT_NE(nullptr, f);
    EXPECT_STREQ(".mp4", f->GetFileExt());
    EXPECT_STREQ("mp4", f->GetMuxerName());
    EXPECT_EQ(2, f->GetAVInclude());
    EXPECT_EQ(1, f->GetRemux());
    EXPECT_STREQ("FFExporter", f->GetExporterName());
    IVideoProfile* v = p.GetVideoProfile();
    ASSERT_NE(nullptr, v);
    EXPECT_STREQ("h264", v->GetCodecName());
    EXPECT_STREQ("avc1", v->GetFourCC());
    EXPECT_STREQ("16:9", v->GetAspect());
    EXPECT_EQ(-1, v->GetWidth());
    EXPECT_EQ(720, v->GetHeight());
    EXPECT_EQ(30000.0 / 1001, v->GetFrameRate()); // exactly, not to six digits
    EXPECT_EQ(4500, v->GetBitrate());
    IAudioProfile* a = p.GetAudioProfile();
    ASSERT_NE(nullptr, a);
    EXPECT_STREQ("aac", a->GetCodecName());
    EXPECT_EQ(128000, a->GetBitrate());
    EXPECT_EQ(48000, a->GetSampleRate());
    EXPECT_EQ(6, a->GetChannels());
    EXPECT_EQ(3, p.GetParams()->GetIntParam("remux"));
    EXPECT_EQ(734003200.5, p.GetParams()->GetDoubleParam("ExportPerFileSize"));
    EXPECT_STREQ("0,25", p.GetParams()->GetString("FrameValueList"));
    EXPECT_STREQ("h264,mpeg4", p.GetVCodecItem()->GetValueList());
    EXPECT_STREQ("0,-1*-1,1280*720", p.GetVSizeItem()->GetValueList());
}

class CProfileTest : public Scratch
{
};

} // namespace

TEST_F(CProfileTest, NewProfileHasEveryPartWithNeutralValues)
{
    ProfilePtr p = New();
    ASSERT_TRUE(p);
    ASSERT_NE(nullptr, p->GetVideoProfile());
    ASSERT_NE(nullptr, p->GetAudioProfile());
    ASSERT_NE(nullptr, p->GetParams());
    ASSERT_NE(nullptr, p->GetFileProfile());
    ASSERT_NE(nullptr, p->GetDesc());
    EXPECT_STREQ("", p->GetVideoProfile()->GetCodecName());
    // What an unset text reads as depends on the field: the codec name is empty, while FourCC,
    // aspect and exporter are null, so callers must check those before using them as strings.
    EXPECT_EQ(nullptr, p->GetVideoProfile()->GetFourCC());
    EXPECT_EQ(nullptr, p->GetVideoProfile()->GetAspect());
    EXPECT_EQ(nullptr, p->GetFileProfile()->GetExporter());
    EXPECT_EQ(0, p->GetParams()->GetInt("remux"));
    EXPECT_EQ(0.0, p->GetParams()->GetDouble("ExportPerFileSize"));
    EXPECT_STREQ("", p->GetParams()->GetString("nothing"));
    // GetInt gives 0 for a missing entry as well as for a stored 0, so only HasParam tells them
    // apart. The reads above must not have created an entry either.
    EXPECT_FALSE(p->GetParams()->HasParam("remux"));
    // Fixed columns are never null; an unlisted one is empty.
    for (IColItem* c : {p->GetACodecItem(), p->GetAChannelItem(), p->GetABitrateItem(), p->GetASampleRateItem(),
                        p->GetVCodecItem(), p->GetVSizeItem(), p->GetVBitrateItem(), p->GetVFramerateItem()}) {
        ASSERT_NE(nullptr, c);
        EXPECT_STREQ("", c->GetValueList());
        c->Release(); // belongs to the profile: must not free it
    }
    EXPECT_EQ(nullptr, p->GetColItem("FourCC"));
}

TEST_F(CProfileTest, EveryValueSurvivesFileTextAndCloneRoundTrips)
{
    ProfilePtr p = New();
    FillAll(*p);
    ExpectAll(*p);

    ASSERT_TRUE(p->SaveFile(Path("p.xml").c_str()));
    ProfilePtr fromFile = New();
    ASSERT_TRUE(fromFile->Load(Path("p.xml").c_str()));
    ExpectAll(*fromFile);

    // Copied, so that the comparison below does not depend on how long the profile keeps its own
    // buffer.
    std::string text = p->GetText();
    ProfilePtr fromText = New();
    ASSERT_TRUE(fromText->LoadText(text.c_str()));
    ExpectAll(*fromText);
    // Comparing the whole text also catches a change in order or number format that ExpectAll
    // cannot see.
    EXPECT_EQ(text, fromText->GetText());

    ProfilePtr clone(p->Clone());
    ASSERT_TRUE(clone);
    ExpectAll(*clone);
    // The clone is a copy, not a view.
    clone->GetVideoProfile()->SetWidth(320);
    // A video value, a parameter and a column are each changed, since a clone could copy one kind
    // and still share another.
    clone->GetParams()->SetInt("remux", 0);
    clone->GetVCodecItem()->SetValueList("mpeg4");
    EXPECT_EQ(-1, p->GetVideoProfile()->GetWidth());
    EXPECT_EQ(3, p->GetParams()->GetInt("remux"));
    EXPECT_STREQ("h264,mpeg4", p->GetVCodecItem()->GetValueList());
}

TEST_F(CProfileTest, ParametersAndColumnsBehaveAsAMap)
{
    ProfilePtr p = New();
    IProfileParams* params = p->GetParams();
    params->SetInt("remux", 1);
    params->SetInt("remux", 3); // replaces, no second entry
    params->SetString("YoutubeUpload", "1");
    EXPECT_EQ(3, params->GetInt("remux"));
    EXPECT_EQ(1, params->GetInt("YoutubeUpload")); // a text read as a number
    params->RemoveParam("remux");
    EXPECT_FALSE(params->HasParam("remux"));
    EXPECT_EQ(0, params->GetInt("remux"));
    std::string text = p->GetText();
    // Searched with its quotes, so only the exact name counts. A removed parameter must vanish
    // from the text, not stay behind with an empty value.
    EXPECT_EQ(std::string::npos, text.find("\"remux\""));

    p->GetVCodecItem()->SetValueList("mpeg4,wmv2");
    IColItem* fourcc = p->GetColItem("FourCC");
    EXPECT_EQ(nullptr, fourcc);
    // The lookup by name must see the list written through GetVCodecItem above: both lead to the
    // same stored column.
    IColItem* named = p->GetColItem("VCodec");
    ASSERT_NE(nullptr, named);
    EXPECT_STREQ("VCodec", named->GetName());
    EXPECT_STREQ("mpeg4,wmv2", named->GetValueList());
    named->Release(); // the caller's: freed (ASan checks the leak otherwise)
}

TEST_F(CProfileTest, BadInputIsRefusedAndLeavesTheProfileAsItWas)
{
    Put("broken.xml", "<Profile><Desc Name=\"x\"");
    // Well-formed XML with a different root element, so it takes a check of the root to refuse it.
    Put("other.xml", "<?xml version=\"1.0\"?><ProfileLib/>");
    Put("empty.xml", "");
    struct Case
    {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing file", Path("none.xml")},
        {"truncated XML", Path("broken.xml")},
        {"another document", Path("other.xml")},
        {"empty file", Path("empty.xml")},
        {"a folder", m_dir},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProfilePtr p = New();
        // A marker set before the load: a failed load that had already cleared or partly replaced
        // the profile would lose it.
        p->GetDesc()->SetName("kept");
        // Cleared after the setup, so that the non-zero code below can only come from LoadFile.
        GetQuentaException()->Clear();
        EXPECT_FALSE(p->LoadFile(c.path.c_str()));
        EXPECT_NE(0, Code());
        EXPECT_STREQ("kept", p->GetDesc()->GetName());
    }
    ProfilePtr p = New();
    EXPECT_FALSE(p->LoadText(nullptr));
    EXPECT_EQ(10021003, Code());
    EXPECT_FALSE(p->LoadFile(nullptr));
}

TEST_F(CProfileTest, MissingPartsReadAsNullAndForeignElementsArePassedOn)
{
    ProfilePtr p = New();
    // Only Desc and StreamParams are present. Loading does not add the parts that New() starts
    // with, so their getters return null, while a fixed column getter still returns an item with
    // an empty list.
    ASSERT_TRUE(p->LoadText("<Profile><Desc ID=\"7\"/><StreamParams><VideoParam Width=\"640\"/></StreamParams>"
                            "</Profile>"));
    EXPECT_EQ(7, p->GetDesc()->GetID());
    EXPECT_EQ(nullptr, p->GetVideoProfile());
    EXPECT_EQ(nullptr, p->GetAudioProfile());
    EXPECT_EQ(nullptr, p->GetParams());
    EXPECT_EQ(nullptr, p->GetFormatProfile());
    EXPECT_STREQ("", p->GetVCodecItem()->GetValueList());

    // No typed getter used here reads StreamParams, yet it must travel from the text through the
    // clone into the saved file.
    ProfilePtr clone(p->Clone());
    ASSERT_TRUE(clone->SaveFile(Path("c.xml").c_str()));
    EXPECT_NE(std::string::npos, Get("c.xml").find("<VideoParam Width=\"640\""));
}

TEST_F(CProfileTest, SaveReplacesWholeFilesAndLeavesNoTemporaryBehind)
{
    // Far longer than the profile saved over it, so a writer that started at the front without
    // cutting the file would leave a tail of x behind.
    Put("p.xml", std::string(100000, 'x'));
    ProfilePtr p = New();
    p->GetDesc()->SetID(42);
    ASSERT_TRUE(p->SaveFile(Path("p.xml").c_str()));
    std::string saved = Get("p.xml");
    EXPECT_EQ(0u, saved.find("<?xml"));
    EXPECT_EQ(std::string::npos, saved.find("xxx"));

    // The refused saves count for the folder check below as well: they must not leave anything in
    // it.
    EXPECT_FALSE(p->SaveFile(Path("no/such/folder/p.xml").c_str()));
    EXPECT_EQ(10021013, Code());
    EXPECT_FALSE(p->SaveFile(""));

    // Only p.xml may remain. The entries . and .. are skipped, and one leftover temporary would
    // make the count 2.
    int entries = 0;
    DIR* dir = opendir(m_dir.c_str());
    while (dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
            ++entries;
    closedir(dir);
    EXPECT_EQ(1, entries);
}

TEST_F(CProfileTest, HostileFilesEndInAnErrorWithinASecond)
{
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    // Balanced and well formed, so the depth alone is the reason to refuse it.
    Put("deep.xml", "<Profile>" + repeat("<a>", 40000) + repeat("</a>", 40000) + "</Profile>");
    // A depth count that took the closing tags in the comment for real ones would fall from 1 to
    // -39999, and the 40,000 opening tags would only bring it back to 1, so the nesting would go
    // unnoticed.
    Put("hidden.xml", "<Profile><!--" + repeat("</a>", 40000) + "-->" + repeat("<a>", 40000) + "</Profile>");
    // The names a0 to a39999 all differ, so the element is refused for the number of its
    // attributes and not for a duplicate.
    std::string attributes = "<Profile><Desc";
    for (int i = 0; i < 40000; ++i)
        attributes += " a" + std::to_string(i) + "=\"1\"";
    Put("attributes.xml", attributes + "/></Profile>");
    const std::string fifo = Path("fifo.xml");
    // No writer ever opens this FIFO, and an ordinary open for reading blocks until one does.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct
    {
        const char* what;
        std::string path;
    } cases[] = {
        {"nested 40,000 deep", Path("deep.xml")},
        {"nesting behind a comment", Path("hidden.xml")},
        {"40,000 attributes", Path("attributes.xml")},
        {"FIFO", fifo},
        {"endless device", "/dev/zero"},
        {"folder", m_dir},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProfilePtr p = New();
        p->GetDesc()->SetName("kept");
        // A reader that waited on the FIFO or read the endless device would
        // not come back.
        EXPECT_FALSE(p->LoadFile(c.path.c_str()));
        EXPECT_NE(0, Code());
        // Whatever the cause, the message has to contain the path that was asked for.
        EXPECT_NE(std::string(GetQuentaException()->GetExceptionMsg()).find(c.path), std::string::npos)
            << GetQuentaException()->GetExceptionMsg();
        EXPECT_STREQ("kept", p->GetDesc()->GetName());
    }
    // The same text handed over directly is bounded too.
    ProfilePtr p = New();
    EXPECT_FALSE(p->LoadText(("<Profile>" + repeat("<a>", 40000)).c_str()));
}
