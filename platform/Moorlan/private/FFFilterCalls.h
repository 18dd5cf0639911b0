#pragma once

// libavfilter's calls, taken from the library when the first filter graph is
// made rather than when the media layers load. It brings some thirty
// libraries of its own (speech, lighting, GPU, sound stretching) whose
// loading every process pays at its start; most processes that load the
// media layers (the worker copying a file, the importer) never filter a
// picture.

#include <cstdint>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace FF {

struct FilterCalls
{
    decltype(&avfilter_graph_alloc) graphAlloc = nullptr;
    decltype(&avfilter_graph_free) graphFree = nullptr;
    decltype(&avfilter_graph_config) graphConfig = nullptr;
    decltype(&avfilter_graph_create_filter) createFilter = nullptr;
    decltype(&avfilter_graph_alloc_filter) allocFilter = nullptr;
    decltype(&avfilter_get_by_name) getByName = nullptr;
    decltype(&avfilter_init_str) initStr = nullptr;
    decltype(&avfilter_link) link = nullptr;
    decltype(&av_buffersrc_add_frame_flags) addFrame = nullptr;
    decltype(&av_buffersink_get_frame) getFrame = nullptr;
};

// The calls of the library, loaded once for the process and kept loaded;
// null when the library or one of its calls is missing (a text saying
// which is in `why` then).
const FilterCalls* LoadFilterCalls(const char** why = nullptr);

} // namespace FF
