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
        EXPECT_EQ(f.kind, FailureKind::JoinRefused);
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
        // A kind of another build's: its name is kept.
        {"failure:DiskFull", true, "DiskFull", 0},
        {"failure:DiskFull; file=/out/a.mkv", true, "DiskFull", 1},
        {"failure:SourceCut; file=/a.mp4", true, "SourceCut", 1},
        // Cut inside its last figure: the value ends where the text does.
        {"failure:JoinRefused; clip=/a.mp4; firstClip=/b", true, "JoinRefused", 2},
        {"failure:JoinRefused; clip=/a.mp4; first", true, "JoinRefused", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Failure f;
        EXPECT_EQ(QuentaBased::ReadFailure(c.message, &f), c.failure);
        if (c.failure) {
            const std::string name =
                f.kind == FailureKind::Unknown ? f.unknownName : QuentaBased::FailureKindName(f.kind);
            EXPECT_EQ(name, c.kind);
            EXPECT_EQ(f.figures.size(), c.figures);
            // Written again, it reads the same: a record of another build's
            // passes through this one whole.
            Failure again;
            ASSERT_TRUE(QuentaBased::ReadFailure(QuentaBased::FailureMessage(f), &again));
            EXPECT_EQ(again.kind, f.kind);
            EXPECT_EQ(again.unknownName, f.unknownName);
            EXPECT_EQ(again.figures.size(), f.figures.size());
        }
    }
}

// Every kind and every step crosses by its own name and comes back as itself.
TEST(Failure, EveryKindAndStepReadsBackByItsName)
{
    bool fault = false;
    for (int32_t k = static_cast<int32_t>(FailureKind::Unknown) + 1;
         *QuentaBased::FailureKindName(static_cast<FailureKind>(k)); ++k) {
        const FailureKind kind = static_cast<FailureKind>(k);
        Failure f;
        ASSERT_TRUE(QuentaBased::ReadFailure(QuentaBased::FailureMessage(Failure(kind, {{"file", "/a.mp4"}})), &f));
        EXPECT_EQ(f.kind, kind) << QuentaBased::FailureKindName(kind);
        EXPECT_TRUE(f.unknownName.empty());
        fault = fault || kind == FailureKind::InternalFault;
    }
    EXPECT_TRUE(fault) << "the names stop before the last kinds";
    EXPECT_EQ(QuentaBased::FailureKindOf("Unknown"), FailureKind::Unknown);
    for (int32_t s = 0; *QuentaBased::MediaStepName(static_cast<MediaStep>(s)); ++s) {
        MediaStep step{};
        ASSERT_TRUE(QuentaBased::MediaStepOf(QuentaBased::MediaStepName(static_cast<MediaStep>(s)), &step));
        EXPECT_EQ(static_cast<int32_t>(step), s);
    }
    EXPECT_FALSE(QuentaBased::MediaStepOf("ReadTheMind", nullptr));
}

// A fault of our own names where it was found, by the file's name and line.
TEST(Failure, AFaultNamesWhereItWasFound)
{
    const int line = __LINE__ + 2;
    try {
        QB_FAULT(QB_ERR_UNEXPECTED, "the queue was empty");
        FAIL() << "nothing raised";
    } catch (const CBaseException& e) {
        Failure f;
        ASSERT_TRUE(QuentaBased::ReadFailure(e.GetMsg(), &f)) << e.GetMsg();
        EXPECT_EQ(f.kind, FailureKind::InternalFault);
        EXPECT_EQ(f.Figure("where"), "test_Failure.cpp:" + std::to_string(line));
        EXPECT_EQ(f.Figure("detail"), "the queue was empty");
        EXPECT_EQ(e.GetCode(), QB_ERR_UNEXPECTED);
    }
}
