/*
 * Exercises how an error travels from a throw to the calling thread's last-error record and back
 * into an exception object. QB_GUARDED is the boundary: it turns whatever is thrown inside it into
 * a fallback result plus a recorded code and message. The record is shared by all code on one
 * thread, so a test that reads it has to clear or overwrite it first.
 */
#include "CBaseException.h"
#include "Basilvo/Basilvo.h"
#include "Failure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Picks the kind of throw by number: 0 the library's own, 1 a standard exception, 2 a plain int.
// Other values throw nothing and return 7; a throw makes the guard return -1.
int FailingOperation(int which)
{
    return QB_GUARDED(-1, {
        if (which == 0)
            QB_THROW(QB_ERR_BAD_PARAM, "Bad param");
        if (which == 1)
            throw std::runtime_error("standard failure");
        if (which == 2)
            throw 42;
        return 7;
    });
}

} // namespace

TEST(CBaseException, NullTextsBecomeEmpty)
{
    CBaseException e(5, nullptr, 12, nullptr);
    int line = 0;
    EXPECT_STREQ("", e.GetExceptionMsg());
    EXPECT_STREQ("", e.GetExceptionSource(&line));
    EXPECT_EQ(12, line);
    EXPECT_EQ(5, e.GetCode());
}

TEST(CBaseException, ClearKeepsSourceAndCopyOntoItselfIsNoop)
{
    CBaseException e(10021013, "file_read error", 33, "file.cpp");
    // A copy that emptied its target before reading the source would lose everything here.
    e.Copy(&e);
    EXPECT_EQ(10021013, e.GetExceptionCode());
    e.Clear();
    int line = 0;
    EXPECT_EQ(0, e.GetExceptionCode());
    EXPECT_STREQ("", e.GetExceptionMsg());
    EXPECT_STREQ("file.cpp", e.GetExceptionSource(&line));
    EXPECT_EQ(33, line);
}

TEST(CBaseException, RecordRoundTripCarriesAllFourValues)
{
    CBaseException thrown(10021016, "End of file", 99, "src.cpp");
    GetQuentaException()->Copy(&thrown);
    CBaseException again(GetQuentaException());
    int line = 0;
    EXPECT_EQ(10021016, again.GetCode());
    EXPECT_STREQ("End of file", again.GetMsg());
    EXPECT_STREQ("src.cpp", again.GetExceptionSource(&line));
    EXPECT_EQ(99, line);
}

TEST(CBaseException, BoundaryRecordsEachKindOfException)
{
    struct Case
    {
        int which;
        int result;
        int code;
        const char* msg;
    };
    // The standard exception's message comes from what(); an int carries no text, so a fixed
    // message stands in.
    const Case cases[] = {
        {0, -1, 10021010, "Bad param"},
        {1, -1, 10021015, "standard failure"},
        {2, -1, 10021008, "Unknown exception"},
    };
    for (const Case& c : cases) {
        // Clearing keeps a code left by the previous row from passing for this one.
        GetQuentaException()->Clear();
        EXPECT_EQ(c.result, FailingOperation(c.which));
        EXPECT_EQ(c.code, GetQuentaException()->GetExceptionCode());
        EXPECT_STREQ(c.msg, GetQuentaException()->GetExceptionMsg());
    }
    EXPECT_EQ(7, FailingOperation(3));
}

TEST(CBaseException, ErrnoMessageShape)
{
    // A failure of its kind, with the operation, the number, the system's
    // own text and the file where one is named.
    const std::string msg = QuentaBased::ErrnoMessage("file_close error", 9);
    EXPECT_EQ(0u, msg.find("failure:SystemFailure; operation=file_close error; errno=9; system="));
    // Being longer than the fixed prefix proves that some system text follows "system=".
    EXPECT_GT(msg.size(), std::string("failure:SystemFailure; operation=file_close error; errno=9; system=").size());
    EXPECT_EQ(std::string::npos, msg.find("; file="));
    // The path holds a semicolon, the same character that separates the fields, so reading it back
    // shows that such values survive whole.
    const std::string named = QuentaBased::ErrnoMessage("open /a;b.mp4 error", 2, "/a;b.mp4");
    QuentaBased::Failure failure;
    ASSERT_TRUE(QuentaBased::ReadFailure(named, &failure)) << named;
    EXPECT_EQ(failure.kind, FailureKind::SystemFailure);
    EXPECT_EQ(failure.Figure("operation"), "open /a;b.mp4 error");
    EXPECT_EQ(failure.Figure("errno"), "2");
    EXPECT_EQ(failure.Figure("system"), std::strerror(2));
    EXPECT_EQ(failure.Figure("file"), "/a;b.mp4");
}

TEST(QuentaExceptionRecord, OnePerThreadAndFreshAfterRelease)
{
    IQuentaException* mine = GetQuentaException();
    EXPECT_EQ(mine, GetQuentaException());
    IQuentaException* other = nullptr;
    // Only the address is compared afterwards, as the thread that obtained the record has already
    // ended.
    std::thread([&] { other = GetQuentaException(); }).join();
    EXPECT_NE(mine, other);

    mine->SetException(1, "x", 2, "y");
    ReleaseQuentaException();
    // The record is fetched again after the release; mine is not used past that point. A fresh
    // record reports line -1, not 0.
    IQuentaException* fresh = GetQuentaException();
    int line = 0;
    EXPECT_EQ(0, fresh->GetExceptionCode());
    EXPECT_STREQ("", fresh->GetExceptionMsg());
    EXPECT_STREQ("", fresh->GetExceptionSource(&line));
    EXPECT_EQ(-1, line);
    // Releasing must also work on a thread that never asked for a record.
    std::thread([] { ReleaseQuentaException(); }).join();
}
