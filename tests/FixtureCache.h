#pragma once

// Sources that the processes of one test program (or of several) make
// alike, made once a test run. ctest runs a long table as many processes of the same program
// (one a job kind, a source ...), and each would otherwise make every source
// of the table again with the ffmpeg program. When the environment names a
// cache folder (FABLECUT_FIXTURE_CACHE: ctest's fixture "fixture_cache"
// makes it empty before the run and removes it after), the first process
// that needs a set of sources makes them in its own folder as before and
// leaves a copy in the cache; the others wait for it and copy the set into
// their folders. A set is known by its name and the test program's file:
// another build of the program makes its own. A set several programs make
// alike is known by its recipe instead, the text of the commands that make
// it (MakeRecipeSources). Without the cache folder each process makes its
// own sources, as when a test program is run by hand.

#include "RunProgram.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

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

// A short stable name of a recipe's text (FNV-1a, 64 bits), the same in
// every program and build.
inline std::string RecipeKey(const std::string& recipe)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : recipe) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char key[32];
    std::snprintf(key, sizeof key, "recipe-%016llx", static_cast<unsigned long long>(hash));
    return key;
}

// Whether the file `path` holds exactly `text`.
inline bool Holds(const std::string& path, const std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return in.good() || in.eof() ? held == text : false;
}

// Fills `dir` from the cache folder `entry`, or, when no process made it
// yet, by `make` in `dir` and leaves a copy in `entry` for the others. The
// maker holds the entry's lock and copies into "<entry>.part", which it
// renames into place, so the entry appears whole or not at all; a ".part" a
// killed maker left is removed by that name by the next maker. `stamp`,
// written beside the sources, tells the entry's recipe, so an entry of
// another recipe under the same name is never taken.
inline bool FillFromEntry(const std::string& entry, const std::string& stamp, const std::string& dir,
                          const std::function<bool(const std::string& dir)>& make)
{
    Lock lock(entry + ".lock");
    if (!lock.Held())
        return make(dir);
    const std::string stampFile = entry + "/.fablecut-recipe";
    if (IsFolder(entry) && Holds(stampFile, stamp) &&
        Shell("cp -a '" + entry + "/.' '" + dir + "/' && rm -f '" + dir + "/.fablecut-recipe'"))
        return true;
    if (!make(dir))
        return false;
    if (IsFolder(entry))
        return true;
    const std::string part = entry + ".part";
    bool kept = Shell("rm -rf '" + part + "' && cp -a '" + dir + "' '" + part + "'");
    if (kept) {
        std::ofstream out(part + "/.fablecut-recipe", std::ios::binary);
        out << stamp;
        out.close();
        kept = out.good() && std::rename(part.c_str(), entry.c_str()) == 0;
    }
    if (!kept)
        Shell("rm -rf '" + part + "'");
    return true;
}

// The cache folder of this run, or empty when there is none.
inline std::string CacheRoot()
{
    const char* root = std::getenv("FABLECUT_FIXTURE_CACHE");
    return root && *root && IsFolder(root) ? root : "";
}

} // namespace FixtureCacheDetail

// Fills the empty folder `dir` with the sources `make` writes into it (true
// when all were made): from the cache when another process of this test
// program made the set `name` in this run, else by `make`, leaving it in the
// cache for the others. A set `make` fails on is not kept.
inline bool MakeSharedSources(const std::string& name, const std::string& dir,
                              const std::function<bool(const std::string& dir)>& make)
{
    namespace D = FixtureCacheDetail;
    const std::string root = D::CacheRoot();
    const std::string program = D::ProgramStamp();
    if (root.empty() || program.empty() || name.find('/') != std::string::npos)
        return make(dir);
    const std::string entry = root + "/" + program + "-" + name;
    return D::FillFromEntry(entry, entry, dir, make);
}

// Fills the empty folder `dir` with the sources `make` writes into it, made
// once a test run for every test program that asks with the same `recipe`:
// the text that decides what `make` writes (the commands it runs, as they
// are). Where several programs need the same sources (a short H.264 and AAC
// clip ...), the first makes them and the others copy them.
inline bool MakeRecipeSources(const std::string& recipe, const std::string& dir,
                              const std::function<bool(const std::string& dir)>& make)
{
    namespace D = FixtureCacheDetail;
    const std::string root = D::CacheRoot();
    if (root.empty())
        return make(dir);
    return D::FillFromEntry(root + "/" + D::RecipeKey(recipe), recipe, dir, make);
}

// Runs the shell commands `commands` one after the other in the empty folder
// `dir` (true when all ended with 0), once a test run for every test program
// that runs the same commands: the first makes the files, the others copy
// them (MakeRecipeSources, the commands being the recipe). The commands name
// their files relative to the folder.
inline bool MakeRecipeFiles(const std::string& dir, const std::vector<std::string>& commands)
{
    std::string recipe;
    for (const std::string& command : commands)
        recipe += command + "\n";
    return MakeRecipeSources(recipe, dir, [&](const std::string& into) {
        for (const std::string& command : commands)
            if (!FixtureCacheDetail::Shell("cd '" + into + "' && " + command))
                return false;
        return true;
    });
}

} // namespace MediaTest
