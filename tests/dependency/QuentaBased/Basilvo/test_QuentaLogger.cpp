/*
 * Checks the process-wide logger by giving it an in-memory stream and reading what arrives there.
 * The stream is installed once, since the logger refuses a second one, and the fixture resets
 * text, counter, mode and switches before each test. Tests log a line, split the captured text at
 * CR LF and compare the part behind the time and thread fields, which change from run to run. The
 * error record behind GetQuentaException takes part as well, because copying an exception into it
 * writes a log line.
 */
#include "Basilvo/QuentaLogger.h"
#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "quenta_base_streams.h"
#include "sysutils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace QuentaBased;

namespace {

// What the logger writes goes here. Its Write can be told to fail the way a
// broken file does, to log on its own, or to throw.
class CaptureStream : public CQuentaStreamImpl
{
public:
    enum Mode { Normal, FailLikeAFile, LogAgain, Throw };

    unsigned int Write(const void* buffer, unsigned int count) override
    {
        // Counted before the mode is looked at, so that writes which fail or throw are counted
        // too.
        ++entered;
        switch (mode) {
        case FailLikeAFile:
            // The write of a closed descriptor records its error on this thread.
            return static_cast<unsigned int>(file_write(-1, buffer, count));
        // The mode stays set during the nested call, so a logger that came back in here would
        // recurse without end.
        case LogAgain: GetQuentaLogger()->Log(LOG_ERROR, "inner", "inner", nullptr, 0); break;
        case Throw: throw std::runtime_error("disk gone");
        case Normal: break;
        }
        text.append(static_cast<const char*>(buffer), count);
        return count;
    }
    unsigned int Read(void*, unsigned int) override { return STREAM_ERROR; }
    long long Seek(long long, SeekOrigin) override { return 0; }
    bool Eof() override { return true; }

    // Has no lock of its own: the test with several threads relies on the logger letting one
    // writer in at a time.
    std::string text;
    std::atomic<int> entered{0};
    Mode mode = Normal;
};

CaptureStream* gCapture = nullptr; // lives for the process, like any log stream

// Splits at CR LF and keeps the ending on each line. Text left over after the last ending fails
// the check, so a torn or unfinished line is noticed.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    for (size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        lines.push_back(text.substr(pos, end + 2 - pos));
    EXPECT_EQ(pos, text.size()) << "every line ends in CR LF";
    return lines;
}

// The part of a line behind the time and thread fields.
std::string Tail(const std::string& line)
{
    // The offset of 3 skips "] [", so the result starts at "LV=". A line without the marker comes
    // back whole and then fails the comparison in the caller.
    const size_t at = line.find("] [LV=");
    return at == std::string::npos ? line : line.substr(at + 3);
}

class Logger : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The guard is needed because SetLogStream returns false once a stream is set.
        if (gCapture == nullptr) {
            gCapture = new CaptureStream();
            ASSERT_TRUE(GetQuentaLogger()->SetLogStream(gCapture));
        }
        gCapture->text.clear();
        gCapture->entered = 0;
        gCapture->mode = CaptureStream::Normal;
        GetQuentaLogger()->EnableLog(true);
        GetQuentaLogger()->EnableExpLog(true);
        GetQuentaException()->Clear();
    }
    // Also runs after a failed assertion, so a switch that a test turned off does not stay off in
    // the shared logger.
    void TearDown() override
    {
        GetQuentaLogger()->EnableLog(true);
        GetQuentaLogger()->EnableExpLog(true);
    }
    IQuentaLogger* L() { return GetQuentaLogger(); }
};

// Throws inside a guarded block: the guard catches the exception, records it and yields the
// fallback value -1.
int Guarded(int code)
{
    return QB_GUARDED(-1, {
        QB_THROW(code, "inner failure");
        return 0;
    });
}

// Raises the recorded error again inside a second guard, so one failure passes two boundaries.
int GuardedTwice()
{
    return QB_GUARDED(-1, {
        if (Guarded(QB_ERR_FILE_IO) == -1)
            ThrowLastError();
        return 0;
    });
}

} // namespace

TEST_F(Logger, LineFormat)
{
    L()->Log(LOG_WARN, "main", "a\nb\rc", nullptr, 0);
    const std::vector<std::string> lines = Lines(gCapture->text);
    ASSERT_EQ(1u, lines.size());
    const std::string& line = lines[0];
    // "[TM=" + the asctime form without its line feed, e.g. "Wed Dec  9 19:47:09 2026".
    ASSERT_EQ(0u, line.find("[TM="));
    // Skips the 4 characters of "[TM=" and takes the 24 of the time, which is why the rest of the
    // line is compared from offset 28.
    const std::string time = line.substr(4, 24);
    struct tm parsed = {};
    const char* end = strptime(time.c_str(), "%a %b %e %H:%M:%S %Y", &parsed);
    ASSERT_NE(nullptr, end) << time;
    // The parser must have used up all 24 characters, not just a valid beginning.
    EXPECT_EQ('\0', *end) << time;
    EXPECT_EQ("] [TH=" + std::to_string(gettid()) + "] [LV=WARN ] [FR=main] [MG=a\\nb\\rc] [BN=NULL]\r\n",
              line.substr(28));

    struct Case
    {
        LogLevel level;
        const char* from;
        const char* msg;
        std::string tail;
    };
    // Level names are padded to five characters. A null text is written as NULL but an empty one
    // as nothing, and backslashes and tabs pass unchanged, unlike line breaks.
    const Case cases[] = {
        {LOG_DEBUG, "x", "y", "LV=DEBUG] [FR=x] [MG=y] [BN=NULL]\r\n"},
        {LOG_INFO, nullptr, nullptr, "LV=INFO ] [FR=NULL] [MG=NULL] [BN=NULL]\r\n"},
        {LOG_EXP, "e", "", "LV=EXP  ] [FR=e] [MG=] [BN=NULL]\r\n"},
        {LOG_ERROR, "back\\slash", "tab\t", "LV=ERROR] [FR=back\\slash] [MG=tab\t] [BN=NULL]\r\n"},
        {LOG_FATAL, "f", "g", "LV=FATAL] [FR=f] [MG=g] [BN=NULL]\r\n"},
    };
    for (const Case& c : cases) {
        gCapture->text.clear();
        L()->Log(c.level, c.from, c.msg, nullptr, 0);
        EXPECT_EQ(c.tail, Tail(gCapture->text));
    }
}

TEST_F(Logger, ByteDump)
{
    std::vector<unsigned char> big(1500);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>(i);
    // The expected dump is built here from the bytes, three characters for each: 0x1A becomes "1A
    // ". Only the first 1024 of the 1500 bytes may appear.
    std::string first1024;
    for (size_t i = 0; i < 1024; ++i) {
        static const char d[] = "0123456789ABCDEF";
        first1024 += d[big[i] >> 4];
        first1024 += d[big[i] & 15];
        first1024 += ' ';
    }
    const unsigned char two[] = {0x0A, 0xFF};
    struct Case
    {
        const unsigned char* bin;
        unsigned int len;
        std::string dump;
    };
    const Case cases[] = {
        {two, 2, "0A FF "},
        {two, 0, "NULL"},
        {nullptr, 5, "NULL"},
        {big.data(), 1500, first1024},
    };
    for (const Case& c : cases) {
        gCapture->text.clear();
        L()->Log(LOG_INFO, "d", "m", c.bin, c.len);
        EXPECT_EQ("LV=INFO ] [FR=d] [MG=m] [BN=" + c.dump + "]\r\n", Tail(gCapture->text)) << c.len;
    }
}

TEST_F(Logger, SwitchesLevelsAndStreamRules)
{
    struct Case
    {
        bool log;
        bool exp;
        int level;
        bool written;
    };
    // Levels outside the enumeration, 6 and -1, are dropped. An EXP line needs both switches on,
    // while the second switch has no effect on WARN.
    const Case cases[] = {
        {true, true, 6, false},        {true, true, -1, false},         {true, false, LOG_EXP, false},
        {true, false, LOG_WARN, true}, {false, true, LOG_FATAL, false}, {false, true, LOG_EXP, false},
        {true, true, LOG_EXP, true},
    };
    for (const Case& c : cases) {
        gCapture->text.clear();
        L()->EnableLog(c.log);
        L()->EnableExpLog(c.exp);
        EXPECT_EQ(c.exp, L()->IsExpLogEnabled());
        L()->Log(static_cast<LogLevel>(c.level), "s", "m", nullptr, 0);
        EXPECT_EQ(c.written, !gCapture->text.empty()) << c.log << c.exp << c.level;
    }

    // The refusal matters here: this stream is a local object, and the logger would keep a
    // dangling pointer to it after the test.
    CaptureStream other;
    EXPECT_FALSE(L()->SetLogStream(&other));
    EXPECT_FALSE(L()->SetLogStream(nullptr));
    EXPECT_FALSE(L()->SetLogFile("/tmp/never-used.log", false));
    EXPECT_FALSE(L()->SetLogFile(nullptr, false));
    EXPECT_EQ(gCapture, L()->GetLogStream());
    EXPECT_EQ(nullptr, L()->GetLogFile());
    EXPECT_FALSE(L()->IsLogging(nullptr));
    // Starts with an arbitrary number so that the thread id found later must have been written by
    // the call. Logging is on at this point because the last table row turned both switches on.
    unsigned int writer = 12345;
    L()->Log(LOG_INFO, "s", "m", nullptr, 0);
    EXPECT_FALSE(L()->IsLogging(&writer));
    EXPECT_EQ(static_cast<unsigned int>(gettid()), writer) << "the last writer stays known";
}

TEST_F(Logger, CopiedErrorsAreLoggedAsExp)
{
    // Line and file end up in the FR field, and the message gets the same escaping of line breaks
    // as an ordinary one.
    CBaseException e(10021013, "file_read error\nsecond", 12, "src/file.cpp");
    GetQuentaException()->Copy(&e);
    std::vector<std::string> lines = Lines(gCapture->text);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("LV=EXP  ] [FR=File: src/file.cpp Line: 12] [MG=file_read error\\nsecond] [BN=NULL]\r\n", Tail(lines[0]));

    gCapture->text.clear();
    GetQuentaException()->SetException(1, "direct", 1, "f");
    GetQuentaException()->Clear();
    EXPECT_EQ("", gCapture->text) << "storing or clearing a record never logs";

    L()->EnableExpLog(false);
    GetQuentaException()->Copy(&e);
    EXPECT_EQ("", gCapture->text);
    // Needed for the next step, which counts EXP lines. The captured text is known to be empty
    // here, so both lines come from that step.
    L()->EnableExpLog(true);

    // One failure carried through two boundaries is logged at both.
    EXPECT_EQ(-1, GuardedTwice());
    lines = Lines(gCapture->text);
    ASSERT_EQ(2u, lines.size());
    // Compared from the level on, because the time may differ. Equal text means that the second
    // line still names the place of the first throw.
    EXPECT_EQ(lines[0].substr(lines[0].find("[LV=")), lines[1].substr(lines[1].find("[LV=")));

    // Standard and unknown exceptions are recorded without a line.
    gCapture->text.clear();
    EXPECT_EQ(-1, QB_GUARDED(-1, {
        throw std::runtime_error("std");
        return 0;
    }));
    EXPECT_EQ(QB_ERR_STD_EXCEPTION, GetQuentaException()->GetExceptionCode());
    EXPECT_EQ("", gCapture->text);
}

TEST_F(Logger, FailingWriteNeitherRecursesNorBlocks)
{
    gCapture->mode = CaptureStream::FailLikeAFile;
    L()->Log(LOG_ERROR, "x", "y", nullptr, 0);
    // The failed write records its own error while the logger is still busy. Had that error been
    // logged as well, the stream would have been entered twice.
    EXPECT_EQ(1, gCapture->entered.load()) << "the write's own error is not logged again";
    EXPECT_EQ(QB_ERR_FILE_IO, GetQuentaException()->GetExceptionCode());
    // A result of 0 means that the message begins with this text.
    EXPECT_EQ(0u, std::string(GetQuentaException()->GetExceptionMsg())
                      .find("failure:SystemFailure; operation=file_write error; errno="));

    gCapture->mode = CaptureStream::LogAgain;
    gCapture->entered = 0;
    L()->Log(LOG_ERROR, "x", "y", nullptr, 0);
    EXPECT_EQ(1, gCapture->entered.load()) << "a stream that logs while writing is not re-entered";

    gCapture->mode = CaptureStream::Throw;
    gCapture->entered = 0;
    // The exception must not leave Log, or the test would end here.
    L()->Log(LOG_ERROR, "x", "y", nullptr, 0);
    EXPECT_EQ(1, gCapture->entered.load());
    EXPECT_FALSE(L()->IsLogging(nullptr));

    // The mutex was released on every way out: another thread can still write.
    gCapture->mode = CaptureStream::Normal;
    gCapture->text.clear();
    // Uses a second thread because a lock still held by this one might let its own thread pass. If
    // it had not been released, the join would hang.
    std::thread other([] { GetQuentaLogger()->Log(LOG_INFO, "other", "thread", nullptr, 0); });
    other.join();
    EXPECT_EQ("LV=INFO ] [FR=other] [MG=thread] [BN=NULL]\r\n", Tail(gCapture->text));
}

TEST_F(Logger, LinesFromManyThreadsStayWhole)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                const std::string msg = "t" + std::to_string(t) + "-" + std::to_string(i);
                GetQuentaLogger()->Log(LOG_DEBUG, "mt", msg.c_str(), nullptr, 0);
            }
        });
    // All threads must have ended before the text is read, since reading it takes no lock.
    for (auto& t : threads)
        t.join();
    const std::vector<std::string> lines = Lines(gCapture->text);
    // Four threads with 50 messages each. The order between threads is left open; only the
    // wholeness of each line is checked.
    ASSERT_EQ(200u, lines.size());
    for (const std::string& line : lines) {
        const std::string tail = Tail(line);
        // The first dash lies inside the message, as in "t2-17", since no earlier field contains
        // one. The next bracket therefore closes the message, and what follows must be exactly the
        // end of the line.
        const size_t dash = tail.find('-');
        EXPECT_EQ(0u, tail.find("LV=DEBUG] [FR=mt] [MG=t")) << line;
        ASSERT_NE(std::string::npos, dash) << line;
        EXPECT_EQ("] [BN=NULL]\r\n", tail.substr(tail.find(']', dash))) << line;
    }
}
