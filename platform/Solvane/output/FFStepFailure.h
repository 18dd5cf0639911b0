#pragma once

// A step of the writing refused without an error of FFmpeg's: the output's
// settings (a profile's value its encoder or container does not take) or a
// way of making it this program does not handle.

#include "FFErrors.h"

#include <string>

namespace Solvane {

// Throws a MediaStepFailed of `step` whose "why" is `why` ("BadSettings",
// "NotHandled"), naming the file and stream where given; `detail` says what
// was found, for the log.
[[noreturn]] inline void FailStepFor(int code, MediaStep step, const char* why, const std::string& path,
                                     const char* stream, const std::string& detail, int line, const char* file)
{
    QuentaBased::Failure failure{FailureKind::MediaStepFailed, {{"step", QuentaBased::MediaStepName(step)}}};
    if (!path.empty())
        failure.figures.push_back({"file", path});
    if (stream && *stream)
        failure.figures.push_back({"stream", stream});
    failure.figures.push_back({"why", why});
    if (!detail.empty())
        failure.figures.push_back({"detail", detail});
    throw CBaseException(code, QuentaBased::FailureMessage(failure), line, file);
}

} // namespace Solvane

// The output's settings don't fit the step: its stream "video", "audio" or "".
#define QB_FAIL_SETTINGS(code, step, path, stream, detail)                                                             \
    ::Solvane::FailStepFor((code), (step), "BadSettings", (path), (stream), (detail), __LINE__, __FILE__)
// The step can't be done the way the output asks.
#define QB_FAIL_NOT_HANDLED(code, step, path, detail)                                                                  \
    ::Solvane::FailStepFor((code), (step), "NotHandled", (path), "", (detail), __LINE__, __FILE__)
// An FFmpeg error of the step, with what was tried, for the log.
#define QB_FAIL_AV_DETAIL(code, step, err, path, stream, detail)                                                       \
    ::FF::FailStep((code), (step), (err), (path), (stream), (detail), __LINE__, __FILE__)
