#pragma once

// The one way the tests start a program: its path (or name on PATH), its
// arguments as they are (no shell quoting), variables to set in its
// environment, and what it printed on its standard output and error, with how
// it ended. The run waits for the program however long it takes: only the
// test's ctest TIMEOUT ends a hang. Shell commands (the ffmpeg program's
// pipelines) run through it as "/bin/sh -c".

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace MediaTest {

// A program to run.
struct Program
{
    std::string path; // a path, or a name looked up on PATH
    std::vector<std::string> args;
    // Variables set (or replaced) in the environment it inherits.
    std::vector<std::pair<std::string, std::string>> env;
    // Whether what it prints is kept (else it goes where the test's own
    // output goes).
    bool capture = true;
};

// How a program ended and what it printed.
struct ProgramExit
{
    int status = -1; // as waitpid gives it; -1 when it could not be started
    std::string out;
    std::string err;

    bool Exited() const { return status != -1 && WIFEXITED(status); }
    // The exit code as the program gave it (a signed byte), -100 when it did
    // not exit on its own.
    int Code() const { return Exited() ? static_cast<int8_t>(WEXITSTATUS(status)) : -100; }
    bool Clean() const { return Exited() && WEXITSTATUS(status) == 0; }
    std::string How() const
    {
        return status == -1          ? "could not be started"
               : WIFEXITED(status)   ? "exited with " + std::to_string(Code())
               : WIFSIGNALED(status) ? "was ended by signal " + std::to_string(WTERMSIG(status))
                                     : "ended with status " + std::to_string(status);
    }
};

namespace RunProgramDetail {

// The test's environment with `set` laid over it.
inline std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& set)
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const auto& kv : set)
            replaced |= entry.compare(0, kv.first.size() + 1, kv.first + "=") == 0;
        if (!replaced)
            env.push_back(entry);
    }
    for (const auto& kv : set)
        env.push_back(kv.first + "=" + kv.second);
    return env;
}

inline std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> p;
    for (std::string& s : strings)
        p.push_back(&s[0]);
    p.push_back(nullptr);
    return p;
}

// Reads what is there to read on `fd` into `to`; false at its end.
inline bool Drain(int fd, std::string& to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            to.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && errno == EAGAIN;
    }
}

} // namespace RunProgramDetail

// Starts `program`, keeps what it prints while it runs and waits for its end.
// A process it leaves behind holding its output open does not hold the run:
// what is there once the program has ended is read, no more.
inline ProgramExit RunProgram(const Program& program)
{
    namespace D = RunProgramDetail;
    ProgramExit e;
    std::vector<std::string> argv{program.path};
    argv.insert(argv.end(), program.args.begin(), program.args.end());
    std::vector<std::string> env = D::Environment(program.env);
    std::vector<char*> argp = D::Pointers(argv), envp = D::Pointers(env);
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    // Only the test's ends read without waiting: the program writes to a
    // full pipe as to any, waiting until the test has read.
    if (program.capture && (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 ||
                            ::fcntl(out[0], F_SETFL, O_NONBLOCK) != 0 || ::fcntl(err[0], F_SETFL, O_NONBLOCK) != 0)) {
        for (int fd : {out[0], out[1], err[0], err[1]})
            if (fd >= 0)
                ::close(fd);
        return e;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (program.capture) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    }
    pid_t pid = -1;
    const int started = ::posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (program.capture) {
        ::close(out[1]);
        ::close(err[1]);
    }
    bool ended = false;
    if (started == 0 && program.capture) {
        bool outOpen = true, errOpen = true;
        while ((outOpen || errOpen) && !ended) {
            pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
            // The wait wakes to see whether the program has ended: a child
            // of it may hold the pipes open past its end.
            ::poll(fds, 2, 100);
            if (outOpen)
                outOpen = D::Drain(out[0], e.out);
            if (errOpen)
                errOpen = D::Drain(err[0], e.err);
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                e.status = status;
                ended = true;
                D::Drain(out[0], e.out);
                D::Drain(err[0], e.err);
            }
        }
    }
    if (program.capture) {
        ::close(out[0]);
        ::close(err[0]);
    }
    if (started == 0 && !ended) {
        int status = 0;
        pid_t got;
        while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (got == pid)
            e.status = status;
    }
    return e;
}

// A shell command line, run by "/bin/sh -c".
inline Program ShellCommand(const std::string& command, bool capture = true)
{
    Program p;
    p.path = "/bin/sh";
    p.args = {"-c", command};
    p.capture = capture;
    return p;
}

// Runs a shell command whose output goes where the test's does; true when it
// ended with 0.
inline bool Run(const std::string& command)
{
    return RunProgram(ShellCommand(command, false)).Clean();
}

} // namespace MediaTest
