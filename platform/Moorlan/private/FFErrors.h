#pragma once

// FFmpeg's error numbers as the system's errors, for the layers of platform/:
// one helper, and the place recorded is the caller's.

#include "CBaseException.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>
#include <string>

namespace FF {

inline std::string ErrorText(int err)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, text, sizeof(text));
    return text;
}

// Throws CBaseException `code` with "<what>: <FFmpeg's error text>".
[[noreturn]] inline void ThrowError(int code, const std::string& what, int err, int line, const char* file)
{
    throw CBaseException(code, what + ": " + ErrorText(err), line, file);
}

// The same for work on the file `path`: where FFmpeg's error is the
// operating system's (a full disk, a file taken away), the failure is that
// system failure of the file. (FFmpeg's EINVAL is its own "invalid data or
// settings", not the system's.)
[[noreturn]] inline void ThrowFileError(int code, const std::string& what, int err, const std::string& path, int line,
                                        const char* file)
{
    if (err < 0 && err > -4096 && err != AVERROR(EINVAL))
        throw CBaseException(code, ::QuentaBased::ErrnoMessage(what, -err, path), line, file);
    ThrowError(code, what, err, line, file);
}

// Whether an opening's error is the operating system's refusal of the file
// (gone, not allowed, a folder, no such device), not a word on its data:
// demuxers say a short or damaged file with EOF and EIO too.
inline bool RefusedBySystem(int err)
{
    for (int code :
         {ENOENT, ENOTDIR, EACCES, EPERM, EISDIR, ENAMETOOLONG, ELOOP, ENXIO, ENODEV, EMFILE, ENFILE, ENOMEM})
        if (err == AVERROR(code))
            return true;
    return false;
}

} // namespace FF

#define QB_THROW_AV(code, what, err) ::FF::ThrowError((code), (what), (err), __LINE__, __FILE__)
#define QB_THROW_AV_FILE(code, what, err, path) ::FF::ThrowFileError((code), (what), (err), (path), __LINE__, __FILE__)
// Throws QB_ERR_MEDIA when `ret` is an FFmpeg failure.
#define QB_CHECK_AV(ret, what)                                                                                         \
    do {                                                                                                               \
        const int qbCheckedAV = (ret);                                                                                 \
        if (qbCheckedAV < 0)                                                                                           \
            ::FF::ThrowError(QB_ERR_MEDIA, (what), qbCheckedAV, __LINE__, __FILE__);                                   \
    } while (0)
