// libCOrlendar.so as a media library meets it: loaded at run time, found by
// name, exporting nothing but its factory, its codec table and the error
// service, and keeping its errors in its own records.
#include "FakeProfile.h"
#include "orlendar/IOrlendar.h"
#include "MovieProbe.h"
#include "OrlendarScratch.h"
#include "OrlendarWriteJob.h"

#include "Basilvo/Basilvo.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

using namespace OrlendarTest;

namespace {

// Joined by the compiler from adjacent literals, so FABLECUT_BIN_DIR has to be defined as a quoted
// string.
const char kPlugin[] = FABLECUT_BIN_DIR "/libCOrlendar.so";

class COrlendarPlugin : public Scratch
{
protected:
    void SetUp() override
    {
        Scratch::SetUp();
        // RTLD_NOW makes a missing function fail here rather than in the middle of a test.
        // RTLD_LOCAL keeps the plugin's names out of the global scope, so they are reached through
        // this handle.
        m_lib = dlopen(kPlugin, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_lib, nullptr) << dlerror();
        // dlsym knows no types: this signature must be kept in step with the factory by hand.
        m_create = reinterpret_cast<IOrlendar* (*)()>(dlsym(m_lib, "Create_OrlendarImp"));
        // The symbol is the array itself, so its address is already that of the first row.
        m_table = static_cast<const CodecInfo*>(dlsym(m_lib, "CodecInfoArray"));
        ASSERT_TRUE(m_create && m_table);
    }
    // gtest calls this even when SetUp failed, hence the check for null. After dlclose, m_create
    // and m_table point at nothing usable, and a writer must have been deleted by then.
    void TearDown() override
    {
        if (m_lib)
            dlclose(m_lib);
        Scratch::TearDown();
    }

    void* m_lib = nullptr;
    IOrlendar* (*m_create)() = nullptr;
    const CodecInfo* m_table = nullptr;
};

} // namespace

// Reads the file with nm and readelf instead of loading it, so it needs no fixture. If nm printed
// nothing, the empty set would fail the comparison.
TEST(COrlendarPluginExports, OnlyTheFactoryAndTheTable)
{
    const std::string out =
        MediaTest::Capture(std::string("nm -D --defined-only '") + kPlugin + "' | awk '{print $3}'");
    std::set<std::string> names;
    std::istringstream in(out);
    for (std::string name; in >> name;)
        names.insert(name);
    const std::set<std::string> expected = {"CodecInfoArray", "Create_OrlendarImp"};
    EXPECT_EQ(names, expected) << out;
    // The media base library is loaded at run time, not linked; the error
    // service is the process's one.
    const std::string needed = MediaTest::Capture(std::string("readelf -d '") + kPlugin + "' | grep NEEDED");
    EXPECT_EQ(needed.find("Moorlan"), std::string::npos) << needed;
    // Also guards the check above, which empty readelf output would pass.
    EXPECT_NE(needed.find("libBasilvo.so"), std::string::npos) << needed;
}

TEST_F(COrlendarPlugin, CodecTableHas75DistinctRows)
{
    std::set<std::string> names, fourCCs;
    size_t rows = 0;
    // The table carries no count; a row with a null fourCC ends it.
    for (const CodecInfo* row = m_table; row->fourCC; ++row, ++rows) {
        // Must stop the test, since a std::string can't be made from a null name.
        ASSERT_NE(row->name, nullptr);
        // Short codes are padded with spaces, as in "rle " and "raw ".
        EXPECT_EQ(std::strlen(row->fourCC), 4u) << row->name;
        names.insert(row->name);
        fourCCs.insert(row->fourCC);
    }
    EXPECT_EQ(rows, 75u);
    EXPECT_EQ(m_table[75].name, nullptr);
    // The sets drop duplicates, so a size equal to the row count means that no name or code
    // repeats.
    EXPECT_EQ(names.size(), 75u);
    EXPECT_EQ(fourCCs.size(), 75u);
    // These rows pin the order as well: a row inserted or moved ahead of one would shift its
    // index.
    EXPECT_STREQ(m_table[0].name, "Animation");
    EXPECT_STREQ(m_table[0].fourCC, "rle ");
    EXPECT_STREQ(m_table[19].fourCC, "avc1");
    EXPECT_STREQ(m_table[38].name, "None");
    EXPECT_STREQ(m_table[38].fourCC, "raw ");
    EXPECT_STREQ(m_table[74].name, "Avid Packed Codec");
    EXPECT_STREQ(m_table[74].fourCC, "AVup");
}

TEST_F(COrlendarPlugin, WritesAMovieAndKeepsItsErrorsToItself)
{
    FakeProfile profile;
    profile.video.SetCodecName("H.264");
    IOrlendar* writer = m_create();
    ASSERT_NE(writer, nullptr);
    // Comes before the setters, which take no values of their own.
    writer->SetProfile(&profile);
    ASSERT_TRUE(writer->SetCodecByType());
    writer->SetVideoDimension();
    writer->SetFrameRate();
    writer->SetSampleRate();
    writer->SetAudioChannel();
    writer->SetCodecQuality();
    const std::string path = Path("plugin.mov");
    writer->SetFileName(path.c_str());
    ASSERT_TRUE(writer->BeginWriting()) << GetQuentaException()->GetExceptionMsg();
    Feeding f;
    // The lambdas hand each write's result back to Feed, which needs to know nothing of IOrlendar.
    ASSERT_TRUE(Feed(
        f, [&](Moorland::IRawVideoFrame* v) { return writer->WriteVideo(0, v); },
        [&](Moorland::IRawAudioFrame* a) { return writer->WriteAudio(1, a); }));
    ASSERT_TRUE(writer->EndWriting()) << GetQuentaException()->GetExceptionMsg();
    // The destructor's code lives in the plugin, so this has to run before TearDown unloads it.
    delete writer; // through the interface
    const auto streams = MovieProbe::Streams(path);
    const MovieProbe::Stream* v = MovieProbe::Find(streams, "video");
    const MovieProbe::Stream* a = MovieProbe::Find(streams, "audio");
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->at("codec_tag_string"), "avc1");
    EXPECT_EQ(MovieProbe::Num(*v, "nb_frames"), 50);
    EXPECT_EQ(a->at("codec_name"), "pcm_f32be");

    // A failure lands in the calling thread's own record, where the host
    // reads it.
    GetQuentaException()->Clear();
    FakeProfile unknown;
    // Differs from the name accepted above only in the case of its first letter, so names must
    // match exactly.
    unknown.video.SetCodecName("h.264");
    IOrlendar* other = m_create();
    other->SetProfile(&unknown);
    EXPECT_FALSE(other->SetCodecByType());
    // Set inside the plugin and read by the program: both use the same libBasilvo.so.
    EXPECT_STREQ(GetQuentaException()->GetExceptionMsg(), "SetCodecByType is error");
    EXPECT_NE(GetQuentaException()->GetExceptionCode(), 0);
    delete other;
}
