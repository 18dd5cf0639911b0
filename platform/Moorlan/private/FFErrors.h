#pragma once

// FFmpeg's error numbers as the system's errors, for the layers of platform/:
// one helper, and the place recorded is the caller's.

#include "CBaseException.h"
#include "Failure.h"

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

// Fails a step of the media work: a MediaStepFailed naming the step, the
// file and stream (where given) and why, from FFmpeg's error `err` (0: none
// given; `detail`, for the log, says what was found). FFmpeg's text of the
// error goes to the log only. An error that is the operating system's (a
// full disk, a file taken away) is that SystemFailure of the file, and
// memory not had is NoMemory.
[[noreturn]] inline void FailStep(int code, MediaStep step, int err, const std::string& path, const char* stream,
                                  const std::string& detail, int line, const char* file)
{
    using QuentaBased::FailureFigure;
    if (err == AVERROR(ENOMEM))
        ::QuentaBased::RaiseFailure(QB_ERR_NO_MEMORY, FailureKind::NoMemory, {}, line, file);
    if (err < 0 && err > -4096 && err != AVERROR(EINVAL) && err != AVERROR(ENOSYS))
        throw CBaseException(code, ::QuentaBased::ErrnoMessage(::QuentaBased::MediaStepName(step), -err, path), line,
                             file);
    QuentaBased::Failure failure{FailureKind::MediaStepFailed, {{"step", ::QuentaBased::MediaStepName(step)}}};
    if (!path.empty())
        failure.figures.push_back({"file", path});
    if (stream && *stream)
        failure.figures.push_back({"stream", stream});
    const char* why = "Other";
    if (err == AVERROR_INVALIDDATA)
        why = "DamagedData";
    else if (err == AVERROR_EOF)
        why = "DataEnded";
    else if (err == AVERROR_PATCHWELCOME || err == AVERROR(ENOSYS) || err == AVERROR_DECODER_NOT_FOUND ||
             err == AVERROR_ENCODER_NOT_FOUND || err == AVERROR_MUXER_NOT_FOUND)
        why = "NotHandled";
    else if (err == AVERROR(EINVAL))
        why = "BadSettings";
    failure.figures.push_back({"why", why});
    if (err != 0) {
        failure.figures.push_back({"averror", std::to_string(err)});
        failure.figures.push_back({"error", ErrorText(err)});
    }
    if (!detail.empty())
        failure.figures.push_back({"detail", detail});
    throw CBaseException(code, ::QuentaBased::FailureMessage(failure), line, file);
}

} // namespace FF

// A step of the media work failed with FFmpeg's error `err` on the file
// `path` ("" where none is concerned).
#define QB_FAIL_AV(code, step, err, path) ::FF::FailStep((code), (step), (err), (path), "", "", __LINE__, __FILE__)
// The same for one of its streams ("video", "audio", "subtitle").
#define QB_FAIL_AV_STREAM(code, step, err, path, stream)                                                               \
    ::FF::FailStep((code), (step), (err), (path), (stream), "", __LINE__, __FILE__)
// A step of the media work failed without an FFmpeg error: `detail` says
// what was found, for the log.
#define QB_FAIL_STEP(code, step, path, detail)                                                                         \
    ::FF::FailStep((code), (step), 0, (path), "", (detail), __LINE__, __FILE__)
