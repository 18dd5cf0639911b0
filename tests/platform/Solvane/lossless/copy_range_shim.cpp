// Preloaded into a worker by test_KernelCopy: copy_file_range as a test
// wants it. FABLECUT_TEST_COPY_RANGE_ERRNO=N makes every call fail with the
// error number N (EXDEV: files the kernel can't copy between; ENOSPC: a
// full disk); otherwise the call goes to the C library, and with
// FABLECUT_TEST_COPY_RANGE_LOG=FILE each call appends its length to FILE.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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
