#pragma once

// What FFmpeg logs about a file while the test's process reads it, kept as
// the ffmpeg program's log writer prints it at -v error: a reading in the
// test's process says what the program would say of the same file.

#include <mutex>
#include <string>

namespace MediaTest {

// What the program's log writer keeps from line to line: whether the next
// message starts a line, and the last line with how often it came again.
struct LogHearing
{
    std::mutex lock;
    std::string* words = nullptr;
    int printPrefix = 1;
    std::string previous;
    int repeated = 0;
    bool installed = false;
};

// Keeps what FFmpeg logs at the error level or above while it lives: on
// this thread, and on the threads of decoders whose `opaque` is Mark().
// Messages of anything else go where FFmpeg sends them by default.
class LogListening
{
public:
    explicit LogListening(std::string* words);
    ~LogListening();
    LogListening(const LogListening&) = delete;
    LogListening& operator=(const LogListening&) = delete;
    void* Mark() { return &m_hearing; }
    // The program's last words as it ends: how often its last line came
    // again, where it did.
    void End();

private:
    LogHearing m_hearing;
};

} // namespace MediaTest
