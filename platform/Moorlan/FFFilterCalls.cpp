/*
 * Opens the libavfilter shared library at run time and gathers the addresses of its functions in
 * one table, so callers reach it through pointers. The first LoadFilterCalls runs Load, which
 * calls Bind for each name, and a static keeps the outcome for later calls. Callers get the table
 * only when every name was found, otherwise null and a reason.
 */
#include "FFFilterCalls.h"

#include <dlfcn.h>

#include <string>

extern "C" {
#include <libavutil/macros.h>
}

namespace FF {

namespace {

// The library of the major version this code was built against.
const char* const kLibrary = "libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR);

struct Loaded
{
    FilterCalls calls;
    std::string why;
    bool whole = false;
};

template <typename Call> bool Bind(void* library, const char* name, Call& call, std::string& why)
{
    call = reinterpret_cast<Call>(::dlsym(library, name));
    // Only the first missing name is kept; later failures leave the text as it is.
    if (!call && why.empty())
        why = std::string(kLibrary) + " has no " + name;
    return call != nullptr;
}

Loaded Load()
{
    Loaded loaded;
    // Kept for the process's life: graphs made from it may live until exit.
    void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror may return null, which std::string can't be built from.
        const char* text = ::dlerror();
        loaded.why = std::string("can't load ") + kLibrary + ": " + (text ? text : "");
        return loaded;
    }
    FilterCalls& c = loaded.calls;
    std::string& why = loaded.why;
    bool whole = Bind(library, "avfilter_graph_alloc", c.graphAlloc, why);
    // Bind stands left of && so that it still runs after an earlier failure.
    whole = Bind(library, "avfilter_graph_free", c.graphFree, why) && whole;
    whole = Bind(library, "avfilter_graph_config", c.graphConfig, why) && whole;
    whole = Bind(library, "avfilter_graph_create_filter", c.createFilter, why) && whole;
    whole = Bind(library, "avfilter_graph_alloc_filter", c.allocFilter, why) && whole;
    whole = Bind(library, "avfilter_get_by_name", c.getByName, why) && whole;
    whole = Bind(library, "avfilter_init_str", c.initStr, why) && whole;
    whole = Bind(library, "avfilter_link", c.link, why) && whole;
    whole = Bind(library, "av_buffersrc_add_frame_flags", c.addFrame, why) && whole;
    whole = Bind(library, "av_buffersink_get_frame", c.getFrame, why) && whole;
    loaded.whole = whole;
    return loaded;
}

} // namespace

// A failed load is final, since the static is not made again. On success `why` points to an empty
// string, not null.
const FilterCalls* LoadFilterCalls(const char** why)
{
    // Made once, by whichever thread asks first; the others wait for it.
    static const Loaded loaded = Load();
    if (why)
        *why = loaded.why.c_str();
    return loaded.whole ? &loaded.calls : nullptr;
}

} // namespace FF
