// Preloaded into a worker by test_KernelCopy: copy_file_range as a test
// wants it. FABLECUT_TEST_COPY_RANGE_ERRNO=N makes every call fail with the
// error number N (EXDEV: files the kernel can't copy between; ENOSPC: a
// full disk); otherwise the call goes to the C library, and with
// FABLECUT_TEST_COPY_RANGE_LOG=FILE each call appends its length to FILE.
// Preloaded by test_LosslessJob too: with FABLECUT_TEST_OPEN_LOG=FILE each
// opening of a file FABLECUT_TEST_OPEN_PATH names (several: separated by
// ':') appends its name as a line to FILE.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Whether `path` is one of the ':'-separated names of `watched`.
bool Watched(const char* path, const char* watched)
{
    const size_t length = std::strlen(path);
    for (const char* at = watched; *at;) {
        const char* end = std::strchr(at, ':');
        const size_t size = end ? static_cast<size_t>(end - at) : std::strlen(at);
        if (size == length && std::strncmp(at, path, length) == 0)
            return true;
        if (!end)
            break;
        at = end + 1;
    }
    return false;
}

void NoteOpening(const char* path)
{
    const char* log = std::getenv("FABLECUT_TEST_OPEN_LOG");
    const char* watched = std::getenv("FABLECUT_TEST_OPEN_PATH");
    if (!log || !watched || !path || !Watched(path, watched))
        return;
    if (FILE* f = std::fopen(log, "a")) {
        std::fprintf(f, "%s\n", path);
        std::fclose(f);
    }
}

using RealOpen = int (*)(const char*, int, ...);

int OpenThrough(const char* name, const char* path, int flags, va_list more)
{
    // The mode is there only where the call creates a file.
    int mode = 0;
    if (flags & (O_CREAT | O_TMPFILE))
        mode = va_arg(more, int);
    NoteOpening(path);
    const RealOpen real = reinterpret_cast<RealOpen>(dlsym(RTLD_NEXT, name));
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(path, flags, mode);
}

} // namespace

extern "C" int open(const char* path, int flags, ...)
{
    va_list more;
    va_start(more, flags);
    const int fd = OpenThrough("open", path, flags, more);
    va_end(more);
    return fd;
}

extern "C" int open64(const char* path, int flags, ...)
{
    va_list more;
    va_start(more, flags);
    const int fd = OpenThrough("open64", path, flags, more);
    va_end(more);
    return fd;
}

extern "C" ssize_t copy_file_range(int in, off64_t* inAt, int out, off64_t* outAt, size_t size, unsigned flags)
{
    if (const char* refusal = std::getenv("FABLECUT_TEST_COPY_RANGE_ERRNO")) {
        errno = std::atoi(refusal);
        return -1;
    }
    using Real = ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "copy_file_range"));
    if (const char* log = std::getenv("FABLECUT_TEST_COPY_RANGE_LOG")) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%zu\n", size);
            std::fclose(f);
        }
    }
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(in, inAt, out, outAt, size, flags);
}
