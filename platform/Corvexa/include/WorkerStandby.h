#pragma once

// A convworker started before its job. Run with kWorkerStandbyWord as its only
// argument, it loads what every job needs and then reads the words of its
// command line from its standard input: each word ended by a zero byte, the
// words the engine would otherwise start it with (program name left out),
// until the engine closes the input. An input closed before any word means
// the engine let the worker go: it exits at once with 0.

#include <cstddef>
#include <string>
#include <vector>

namespace Moorland {

constexpr const char* kWorkerStandbyWord = "--standby";
// Far more than any job's words; a worker refuses more.
constexpr size_t kWorkerStandbyMaxBytes = size_t(1) << 20;

// The bytes that hand a worker on standby the words of args after the
// program name.
std::string StandbyWords(const std::vector<std::string>& args);

// The words a worker on standby is given on descriptor fd, read to its end;
// none when the engine let the worker go. False on a read error, past
// kWorkerStandbyMaxBytes, or when the last word has no end.
bool ReadStandbyWords(int fd, std::vector<std::string>& words);

} // namespace Moorland
