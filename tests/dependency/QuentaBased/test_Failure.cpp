// A failure raised as a kind and its figures reads back whole from its
// message, whatever its values hold, and from the front of a record's text
// that was cut short; any other message is no failure.

#include "CBaseException.h"
#include "Failure.h"

#include <gtest/gtest.h>

#include <string>

using QuentaBased::Failure;

TEST(Failure, RaisedFiguresReadBackWhole)
{
    const std::string path = "/media/a; b=100%\nc.mp4";
    try {
        QB_FAIL(QB_ERR_MEDIA, FailureKind::JoinRefused, {"clip", path}, {"value", "2.5"}, {"firstValue", ""});
        FAIL() << "nothing raised";
    } catch (const CBaseException& e) {
        EXPECT_EQ(e.GetCode(), QB_ERR_MEDIA);
        const std::string message = e.GetMsg();
        EXPECT_EQ(message.find('\n'), std::string::npos) << "one line: " << message;
        Failure f;
        ASSERT_TRUE(QuentaBased::ReadFailure(message, &f)) << message;
        EXPECT_EQ(f.kind, "JoinRefused");
        ASSERT_EQ(f.figures.size(), 3u);
        EXPECT_EQ(f.Figure("clip"), path);
        EXPECT_EQ(f.Figure("value"), "2.5");
        EXPECT_TRUE(f.Has("firstValue"));
        EXPECT_EQ(f.Figure("firstValue"), "");
        EXPECT_FALSE(f.Has("parameter"));
        // As the job record keeps it: where it was raised follows on its own lines.
        Failure inRecord;
        ASSERT_TRUE(QuentaBased::ReadFailure(message + "\nFile: a.cpp\nLine: 12", &inRecord));
        EXPECT_EQ(inRecord.Figure("firstValue"), "");
        EXPECT_EQ(inRecord.figures.size(), 3u);
    }
}

TEST(Failure, OtherMessagesAndCutOnesRead)
{
    const struct
    {
        const char* message;
        bool failure;
        const char* kind;
        size_t figures;
    } cases[] = {
        {"The file /a.mp4 is damaged", false, "", 0},
        {"", false, "", 0},
        {"failure:", false, "", 0},
        {"failure:DiskFull", true, "DiskFull", 0},
        {"failure:DiskFull; file=/out/a.mkv", true, "DiskFull", 1},
        // Cut inside its last figure: the value ends where the text does.
        {"failure:JoinRefused; clip=/a.mp4; firstClip=/b", true, "JoinRefused", 2},
        {"failure:JoinRefused; clip=/a.mp4; first", true, "JoinRefused", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Failure f;
        EXPECT_EQ(QuentaBased::ReadFailure(c.message, &f), c.failure);
        if (c.failure) {
            EXPECT_EQ(f.kind, c.kind);
            EXPECT_EQ(f.figures.size(), c.figures);
        }
    }
}
