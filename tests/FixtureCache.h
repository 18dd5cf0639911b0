#pragma once

// Sources that the processes of one test program make alike, made once a
// test run. ctest runs a long table as many processes of the same program
// (one a job kind, a source ...), and each would otherwise make every source
// of the table again with the ffmpeg program. When the environment names a
// cache folder (FABLECUT_FIXTURE_CACHE: ctest's fixture "fixture_cache"
// makes it empty before the run and removes it after), the first process
// that needs a set of sources makes them in its own folder as before and
// leaves a copy in the cache; the others wait for it and copy the set into
// their folders. A set is known by its name and the test program's file:
// another build of the program makes its own. Without the cache folder each
// process makes its own sources, as when a test program is run by hand.

#include "RunProgram.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace MediaTest {

namespace FixtureCacheDetail {

inline bool Shell(const std::string& command)
{
    return RunProgram(ShellCommand(command, false)).Clean();
}

inline bool IsFolder(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The running program's file: its path, size and time, so that sets made by
// another build of it are not taken.
inline std::string ProgramStamp()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "";
    path[n] = '\0';
    struct stat st
    {
    };
    if (stat(path, &st) != 0)
        return "";
    const std::string name(path);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "-%zx-%lld-%lld.%09ld", std::hash<std::string>()(name),
                  static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
    return name.substr(name.rfind('/') + 1) + stamp;
}

// Holds an exclusive lock on a file while it lives.
class Lock
{
public:
    explicit Lock(const std::string& path) : m_fd(open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644))
    {
        while (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                close(m_fd);
                m_fd = -1;
            }
        }
    }
    ~Lock()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd;
};

} // namespace FixtureCacheDetail

// Fills the empty folder `dir` with the sources `make` writes into it (true
// when all were made): from the cache when another process of this test
// program made the set `name` in this run, else by `make`, leaving a copy in
// the cache for the others. A set `make` fails on is not kept.
inline bool MakeSharedSources(const std::string& name, const std::string& dir,
                              const std::function<bool(const std::string& dir)>& make)
{
    namespace D = FixtureCacheDetail;
    const char* root = std::getenv("FABLECUT_FIXTURE_CACHE");
    const std::string program = D::ProgramStamp();
    if (!root || !*root || !D::IsFolder(root) || program.empty() || name.find('/') != std::string::npos)
        return make(dir);
    const std::string entry = std::string(root) + "/" + program + "-" + name;
    D::Lock lock(entry + ".lock");
    if (!lock.Held())
        return make(dir);
    if (D::IsFolder(entry) && D::Shell("cp -a '" + entry + "/.' '" + dir + "/'"))
        return true;
    if (!make(dir))
        return false;
    // The copy appears whole or not at all.
    const std::string part = entry + ".part";
    if (!D::Shell("rm -rf '" + part + "' && cp -a '" + dir + "' '" + part + "'") ||
        std::rename(part.c_str(), entry.c_str()) != 0)
        D::Shell("rm -rf '" + part + "'");
    return true;
}

} // namespace MediaTest
