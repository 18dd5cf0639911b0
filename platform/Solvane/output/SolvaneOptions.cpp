#include "SolvaneOptions.h"

#include "CBaseException.h"
#include "FFErrors.h"
#include "FFStepFailure.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace Solvane {

namespace {

// Hands options to an FFmpeg object by their FFmpeg name: the object's own
// (private) options first, as the ffmpeg program does, then the generic
// ones. An option FFmpeg does not know, or a value it refuses, fails with
// the option's name: nothing the profile states is dropped. The failure is
// one of the output's settings for `step` of the file `path` (its `stream`).
template <typename Context>
void ApplyOptionsTo(Context* ctx, const FFOptions& options, const std::string& what, MediaStep step,
                    const std::string& path, const char* stream)
{
    for (const auto& [name, value] : options) {
        int err = AVERROR_OPTION_NOT_FOUND;
        if (ctx->priv_data && *static_cast<const AVClass**>(ctx->priv_data))
            err = av_opt_set(ctx->priv_data, name.c_str(), value.c_str(), 0);
        if (err == AVERROR_OPTION_NOT_FOUND)
            err = av_opt_set(ctx, name.c_str(), value.c_str(), 0);
        if (err == AVERROR_OPTION_NOT_FOUND)
            QB_FAIL_SETTINGS(QB_ERR_BAD_PARAM, step, path, stream, "the " + what + " has no option \"" + name + "\"");
        // A value out of the option's range is ERANGE: the setting's, not
        // the system's.
        if (err < 0)
            QB_FAIL_SETTINGS(QB_ERR_BAD_PARAM, step, path, stream,
                             "the " + what + " refuses \"" + value + "\" for its option \"" + name +
                                 "\": " + FF::ErrorText(err));
    }
}

} // namespace

void ApplyOptions(AVCodecContext* c, const FFOptions& options, const std::string& what)
{
    const bool video = c->codec_type == AVMEDIA_TYPE_VIDEO;
    ApplyOptionsTo(c, options, what, video ? MediaStep::EncodePictures : MediaStep::EncodeSound, "",
                   video ? "video" : "audio");
}

void ApplyOptions(AVFormatContext* ctx, const FFOptions& options, const std::string& what)
{
    ApplyOptionsTo(ctx, options, what, MediaStep::OpenOutput, ctx->url ? ctx->url : "", "");
}

} // namespace Solvane
