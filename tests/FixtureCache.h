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
// it (MakeRecipeSources). One file made from others (the ffmpeg program's
// `-c copy` of a source into a container, a reference a check compares an
// output with) is known by its command and the bytes of the files it reads
// (MakeRecipeFile, FFmpegOnce). Without the cache folder each process makes
// its own sources, as when a test program is run by hand.
//
// With FABLECUT_RECIPE_LOG naming a file, every set and file asked for adds
// a line to it: the test program, the entry's key, whether it was made or
// taken, and the recipe's start (bench/suite_costs.py --recipes counts them).

#include "RunProgram.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// The running program's file name.
inline std::string ProgramName()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "?";
    const std::string name(path, static_cast<size_t>(n));
    return name.substr(name.rfind('/') + 1);
}

// Adds a line on the entry `entry` (a path in the cache) to the log the
// environment names, if any: made or taken, and the recipe's start.
inline void Note(const std::string& entry, const char* how, const std::string& recipe)
{
    const char* log = std::getenv("FABLECUT_RECIPE_LOG");
    if (!log || !*log)
        return;
    std::string shown = recipe.substr(0, 200);
    for (char& c : shown)
        c = c == '\n' || c == '\t' ? ' ' : c;
    const std::string line =
        ProgramName() + "\t" + entry.substr(entry.rfind('/') + 1) + "\t" + how + "\t" + shown + "\n";
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // One write a line: lines of processes writing at once don't mix.
    const ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}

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

// A set's recipe and its list of files, written in its cache folder.
const char* const kStampName = ".fablecut-recipe";
const char* const kListName = ".fablecut-files";

// The whole of the file `path` into `text`; false when it can't be read.
inline bool ReadWhole(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Whether the file `path` holds exactly `text`.
inline bool Holds(const std::string& path, const std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return in.good() || in.eof() ? held == text : false;
}

// The set's own list of what a folder of sources holds: each regular file
// under `dir`, by its path in it and its size, in order ("<size> <path>\n"
// each), the cache's own files left out. `ok` false when a level could not
// be read.
inline void ListSet(const std::string& dir, const std::string& under, std::string& list, bool& ok)
{
    DIR* d = opendir((dir + under).c_str());
    if (!d) {
        ok = false;
        return;
    }
    std::vector<std::string> names;
    while (struct dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && !(under.empty() && (name == kStampName || name == kListName)))
            names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = under + "/" + name;
        struct stat st
        {
        };
        if (lstat((dir + path).c_str(), &st) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode))
            ListSet(dir, path, list, ok);
        else
            list += std::to_string(static_cast<long long>(st.st_size)) + " " + path.substr(1) + "\n";
    }
}

inline std::string ListOfSet(const std::string& dir, bool& ok)
{
    std::string list;
    ok = true;
    ListSet(dir, "", list, ok);
    return list;
}

// Whether a list of ListOfSet names the file `name` (its path in the folder).
inline bool Listed(const std::string& list, const std::string& name)
{
    for (size_t at = 0; at < list.size();) {
        const size_t end = list.find('\n', at);
        const size_t space = list.find(' ', at);
        const size_t lineEnd = end == std::string::npos ? list.size() : end;
        if (space != std::string::npos && space < lineEnd && list.compare(space + 1, lineEnd - space - 1, name) == 0)
            return true;
        at = lineEnd + 1;
    }
    return false;
}

// Copies the bytes of the open file `in` into the open file `out`: by the
// kernel where it can (copy_file_range), else through a buffer.
inline bool CopyBytes(int in, int out)
{
    for (;;) {
        const ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
            return false;
        break;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += w;
        }
    }
}

// Copies what the folder `from` holds into the folder `to` (made when it is
// not there), as `cp -a` does for a set of sources: folders, regular files
// with their modes and times, and links as links. An existing file of the
// same name is written over.
inline bool CopyTree(const std::string& from, const std::string& to)
{
    struct stat top
    {
    };
    if (stat(from.c_str(), &top) != 0 || !S_ISDIR(top.st_mode))
        return false;
    if (mkdir(to.c_str(), top.st_mode & 07777) != 0 && !(errno == EEXIST && IsFolder(to)))
        return false;
    DIR* d = opendir(from.c_str());
    if (!d)
        return false;
    std::vector<std::string> names;
    while (struct dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(d);
    bool ok = true;
    for (const std::string& name : names) {
        const std::string source = from + "/" + name, target = to + "/" + name;
        struct stat st
        {
        };
        if (lstat(source.c_str(), &st) != 0) {
            ok = false;
        } else if (S_ISDIR(st.st_mode)) {
            ok = CopyTree(source, target) && ok;
        } else if (S_ISLNK(st.st_mode)) {
            std::vector<char> link(static_cast<size_t>(st.st_size) + 1);
            const ssize_t n = readlink(source.c_str(), link.data(), link.size());
            unlink(target.c_str());
            ok = n >= 0 && symlink(std::string(link.data(), static_cast<size_t>(n)).c_str(), target.c_str()) == 0 && ok;
        } else if (S_ISREG(st.st_mode)) {
            const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
            const int out = in < 0 ? -1 : open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            bool copied = in >= 0 && out >= 0 && CopyBytes(in, out);
            if (out >= 0) {
                const struct timespec times[2] = {st.st_atim, st.st_mtim};
                copied = fchmod(out, st.st_mode & 07777) == 0 && futimens(out, times) == 0 && copied;
                copied = close(out) == 0 && copied;
            }
            if (in >= 0)
                close(in);
            ok = copied && ok;
        }
    }
    const struct timespec times[2] = {top.st_atim, top.st_mtim};
    utimensat(AT_FDCWD, to.c_str(), times, 0);
    return ok;
}

// Removes the folder `path` and all it holds: a ".part" folder this cache
// made by that name.
inline void RemoveTree(const std::string& path)
{
    struct stat st
    {
    };
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* d = opendir(path.c_str())) {
            std::vector<std::string> names;
            while (struct dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            closedir(d);
            for (const std::string& name : names)
                RemoveTree(path + "/" + name);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// Fills `dir` from the cache folder `entry`, or, when no process made it
// yet, by `make` in `dir` and leaves a copy in `entry` for the others. The
// maker holds the entry's lock and copies into "<entry>.part", which it
// renames into place, so the entry appears whole or not at all; a ".part" a
// killed maker left is removed by that name by the next maker. `stamp`,
// written beside the sources, tells the entry's recipe, so an entry of
// another recipe under the same name is never taken. The list of the set's
// files and sizes, written beside it too, must match what the copy brought:
// a cache emptied while it is read (another test run starting on the same
// build folder) gives an incomplete copy, and the set is then made here.
inline bool FillFromEntry(const std::string& entry, const std::string& stamp, const std::string& dir,
                          const std::function<bool(const std::string& dir)>& make)
{
    Lock lock(entry + ".lock");
    if (!lock.Held())
        return make(dir);
    const std::string stampFile = entry + "/" + kStampName;
    const std::string listFile = entry + "/" + kListName;
    std::string list;
    if (IsFolder(entry) && Holds(stampFile, stamp) && ReadWhole(listFile, list)) {
        // The folder may hold sets this process made or took before; the
        // entry's list names what its maker's folder held, which may be
        // some of those too.
        bool readBefore = false;
        const std::string before = ListOfSet(dir, readBefore);
        const bool copied = CopyTree(entry, dir);
        bool ok = false;
        const std::string got = ListOfSet(dir, ok);
        std::remove((dir + "/" + kStampName).c_str());
        std::remove((dir + "/" + kListName).c_str());
        if (copied && ok && got == list) {
            Note(entry, "taken", stamp);
            return true;
        }
        // What the broken copy brought goes, by the set's own names, before
        // the set is made here; files the folder held before it stay.
        for (size_t at = 0; at < list.size();) {
            const size_t end = list.find('\n', at);
            const std::string line = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? list.size() : end + 1;
            const size_t space = line.find(' ');
            if (space == std::string::npos)
                continue;
            const std::string name = line.substr(space + 1);
            if (!readBefore || !Listed(before, name))
                std::remove((dir + "/" + name).c_str());
        }
        Note(entry, "incomplete", stamp);
    }
    if (!make(dir))
        return false;
    Note(entry, "made", stamp);
    if (IsFolder(entry))
        return true;
    const std::string part = entry + ".part";
    RemoveTree(part);
    bool kept = CopyTree(dir, part);
    if (kept) {
        bool listed = false;
        const std::string list = ListOfSet(part, listed);
        std::ofstream out(part + "/" + kStampName, std::ios::binary);
        out << stamp;
        out.close();
        std::ofstream listOut(part + "/" + kListName, std::ios::binary);
        listOut << list;
        listOut.close();
        kept = listed && out.good() && listOut.good() && std::rename(part.c_str(), entry.c_str()) == 0;
    }
    if (!kept)
        RemoveTree(part);
    return true;
}

// A stable key of the bytes of the file `path` (its size and their FNV-1a
// hash) added to `key`; false when it can't be read.
inline bool AddBytesKey(const std::string& path, std::string& key)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::uint64_t hash = 14695981039346656037ull, size = 0;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        const std::streamsize n = in.gcount();
        for (std::streamsize i = 0; i < n; ++i) {
            hash ^= static_cast<unsigned char>(buffer[i]);
            hash *= 1099511628211ull;
        }
        size += static_cast<std::uint64_t>(n);
    }
    if (in.bad())
        return false;
    char text[64];
    std::snprintf(text, sizeof text, "%llu:%016llx", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(hash));
    key += text;
    return true;
}

// Copies the file `from` to `to` in the process: into `part`, renamed to
// `to` once whole, so `to` is whole or not there. A `part` left by a copy
// that was killed is written over.
inline bool CopyFile(const std::string& from, const std::string& to, const std::string& part)
{
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return false;
    bool copied = false;
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        char buffer[65536];
        while (out && (in.read(buffer, sizeof buffer) || in.gcount() > 0))
            out.write(buffer, in.gcount());
        out.close();
        copied = out.good() && !in.bad();
    }
    if (copied && std::rename(part.c_str(), to.c_str()) == 0)
        return true;
    std::remove(part.c_str());
    return false;
}

// Writes `text` to `path` as CopyFile writes its copy.
inline bool WriteWhole(const std::string& path, const std::string& text)
{
    const std::string part = path + ".part";
    bool written = false;
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        written = out.good();
    }
    if (written && std::rename(part.c_str(), path.c_str()) == 0)
        return true;
    std::remove(part.c_str());
    return false;
}

// Makes the file `out` from the cache's file `entry`, or, when no process
// made it yet, by `make` and leaves a copy in `entry` for the others. The
// entry's stamp ("<entry>.recipe", `stamp` as written) is written only once
// the entry's file is whole and is taken away before the file is replaced,
// both under the entry's lock: an entry without its stamp is never taken.
inline bool FillFileFromEntry(const std::string& entry, const std::string& stamp, const std::string& out,
                              const std::function<bool()>& make)
{
    Lock lock(entry + ".lock");
    if (!lock.Held())
        return make();
    const std::string stampFile = entry + ".recipe";
    if (Holds(stampFile, stamp) && CopyFile(entry, out, out + ".part")) {
        Note(entry, "taken", stamp);
        return true;
    }
    if (!make())
        return false;
    Note(entry, "made", stamp);
    std::remove(stampFile.c_str());
    if (CopyFile(out, entry, entry + ".part"))
        WriteWhole(stampFile, stamp);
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

// Makes the one file `out` by `make` (true when it made it), once a test
// run for every test program that asks with the same `recipe` (the command
// that makes it, as it is, its output named by its extension only) and
// `inputs` (the files it reads, by their bytes): the first makes it, the
// others copy it. A file `make` fails on is not kept.
inline bool MakeRecipeFile(const std::string& recipe, const std::vector<std::string>& inputs, const std::string& out,
                           const std::function<bool()>& make)
{
    namespace D = FixtureCacheDetail;
    const std::string root = D::CacheRoot();
    if (root.empty())
        return make();
    std::string stamp = recipe;
    for (const std::string& input : inputs) {
        stamp += "\n";
        if (!D::AddBytesKey(input, stamp))
            return make();
    }
    return D::FillFileFromEntry(root + "/" + D::RecipeKey(stamp), stamp, out, make);
}

// Runs `ffmpeg -nostdin -v error -y <before> -i '<source>' <after> '<out>'`,
// a command that reads no file but `source` (the ffmpeg program's `-c copy`
// of a source into a container, a reference an output is compared with),
// once a test run for every test program that runs it on a source of the
// same bytes (MakeRecipeFile). True when it ended with 0.
inline bool FFmpegOnce(const std::string& before, const std::string& source, const std::string& after,
                       const std::string& out)
{
    const size_t name = out.rfind('/') == std::string::npos ? 0 : out.rfind('/') + 1;
    const size_t dot = out.rfind('.');
    const std::string ext = dot != std::string::npos && dot > name ? out.substr(dot) : "";
    const std::string start = "ffmpeg -nostdin -v error -y " + (before.empty() ? "" : before + " ");
    const std::string end = (after.empty() ? "" : after + " ");
    return MakeRecipeFile(start + "-i <source> " + end + "<output>" + ext, {source}, out, [&] {
        return FixtureCacheDetail::Shell(start + "-i '" + source + "' " + end + "'" + out + "'");
    });
}

} // namespace MediaTest
