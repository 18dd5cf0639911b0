#include "GstRead.h"

#include <gst/gst.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

namespace MediaTest {

namespace {

struct GstUnref
{
    void operator()(gpointer object) const
    {
        if (object)
            gst_object_unref(object);
    }
};
using ElementOwner = std::unique_ptr<GstElement, GstUnref>;

struct Reading;

// One branch's end: its buffers and the segment their times are on.
struct Collector
{
    Reading* reading = nullptr;
    size_t branch = 0;
    GstSegment segment{};
};

struct Reading
{
    const GstRequest* request = nullptr;
    GstElement* pipeline = nullptr;
    // Held by the streaming threads' callbacks; a branch made in one adds
    // elements, whose callback runs in the same thread.
    std::recursive_mutex lock;
    GstReading result;
    std::vector<std::unique_ptr<Collector>> collectors;
    std::string trouble; // what went wrong inside a callback
};

void Keep(Collector* c, GstBuffer* buffer)
{
    double at = -1;
    if (GST_BUFFER_PTS_IS_VALID(buffer)) {
        const GstSegment& s = c->segment;
        at = (static_cast<double>(GST_BUFFER_PTS(buffer)) - static_cast<double>(s.start)) / GST_SECOND +
             static_cast<double>(s.time) / GST_SECOND;
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    std::lock_guard<std::recursive_mutex> hold(c->reading->lock);
    GstStream& stream = c->reading->result.streams[c->branch];
    stream.times.push_back(at);
    stream.bytes.push_back(map.size);
    if (c->reading->request->branches[c->branch].keepData)
        stream.data.append(reinterpret_cast<const char*>(map.data), map.size);
    gst_buffer_unmap(buffer, &map);
}

GstPadProbeReturn AtTheEnd(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* c = static_cast<Collector*>(data);
    try {
        if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
            GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
            if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT)
                gst_event_copy_segment(event, &c->segment);
        } else if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
            Keep(c, GST_PAD_PROBE_INFO_BUFFER(info));
        } else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
            GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
            for (guint i = 0; i < gst_buffer_list_length(list); ++i)
                Keep(c, gst_buffer_list_get(list, i));
        }
    } catch (...) {
        std::lock_guard<std::recursive_mutex> hold(c->reading->lock);
        c->reading->trouble = "a buffer could not be kept";
    }
    return GST_PAD_PROBE_OK;
}

// The pad's kind: the first part of its caps' name ("video/x-raw": "video").
std::string KindOf(GstPad* pad)
{
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    std::string kind;
    if (caps && gst_caps_get_size(caps) > 0) {
        const std::string name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
        kind = name.substr(0, name.find('/'));
    }
    if (caps)
        gst_caps_unref(caps);
    if (kind.empty()) {
        // A demuxer's pad without caps yet: its name ("video_0") tells.
        gchar* name = gst_pad_get_name(pad);
        const std::string padName = name ? name : "";
        g_free(name);
        kind = padName.substr(0, padName.find('_'));
    }
    return kind;
}

// Ends the reading with `why`: a stream left without its branch would hold
// the file's other streams, and the reading would never end.
void Fail(Reading* r, const std::string& why)
{
    r->trouble = why;
    GError* error = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_FAILED, why.c_str());
    gst_element_post_message(r->pipeline, gst_message_new_error(GST_OBJECT(r->pipeline), error, nullptr));
    g_error_free(error);
}

// Links `pad` through `elements` to a sink that keeps nothing; `c`, when
// given, sees every buffer and event that reaches the sink. A queue without
// bounds leads every branch, so that no sink waiting for its first buffer
// holds a demuxer's other streams. False, with the reason kept, when the
// branch could not be made.
bool Branch(Reading* r, GstPad* pad, const std::string& elements, Collector* c)
{
    GError* error = nullptr;
    const std::string description = "queue max-size-buffers=0 max-size-bytes=0 max-size-time=0" +
                                    (elements.empty() ? std::string() : " ! " + elements) +
                                    " ! fakesink sync=false async=false name=end";
    GstElement* bin = gst_parse_bin_from_description(description.c_str(), TRUE, &error);
    const std::string why = error ? error->message : "no reason given";
    if (error)
        g_error_free(error);
    std::lock_guard<std::recursive_mutex> hold(r->lock);
    if (!bin) {
        Fail(r, "the elements \"" + elements + "\" could not be made: " + why);
        return false;
    }
    if (c) {
        ElementOwner end(gst_bin_get_by_name(GST_BIN(bin), "end"));
        GstPad* in = gst_element_get_static_pad(end.get(), "sink");
        gst_pad_add_probe(in,
                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                                       GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                          AtTheEnd, c, nullptr);
        gst_object_unref(in);
    }
    gst_bin_add(GST_BIN(r->pipeline), bin);
    gst_element_sync_state_with_parent(bin);
    GstPad* in = gst_element_get_static_pad(bin, "sink");
    const GstPadLinkReturn linked = gst_pad_link(pad, in);
    gst_object_unref(in);
    if (linked != GST_PAD_LINK_OK) {
        Fail(r, "a " + KindOf(pad) + " stream could not be linked to \"" + elements + "\"");
        return false;
    }
    return true;
}

void PadAdded(GstElement*, GstPad* pad, gpointer data)
{
    auto* r = static_cast<Reading*>(data);
    try {
        const std::string kind = KindOf(pad);
        const std::vector<GstBranch>& branches = r->request->branches;
        Collector* c = nullptr;
        std::string elements;
        {
            std::lock_guard<std::recursive_mutex> hold(r->lock);
            for (size_t i = 0; i < branches.size() && !c; ++i) {
                if (branches[i].kind != kind || r->result.streams[i].found)
                    continue;
                r->result.streams[i].found = true;
                r->collectors.emplace_back(new Collector);
                c = r->collectors.back().get();
                c->reading = r;
                c->branch = i;
                gst_segment_init(&c->segment, GST_FORMAT_TIME);
                elements = branches[i].elements;
            }
        }
        // A stream no branch takes ends in a sink of its own.
        Branch(r, pad, elements, c);
    } catch (...) {
        std::lock_guard<std::recursive_mutex> hold(r->lock);
        Fail(r, "a stream could not be taken");
    }
}

void ElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data)
{
    auto* r = static_cast<Reading*>(data);
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory)
        return;
    try {
        std::lock_guard<std::recursive_mutex> hold(r->lock);
        r->result.plugged.push_back(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)));
    } catch (...) {
        r->trouble = "an element's name could not be kept";
    }
}

// Builds the pipeline's head: the file and what splits (or decodes) it.
bool Build(Reading& r, std::string& why)
{
    const GstRequest& request = *r.request;
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* split =
        gst_element_factory_make(request.demuxer.empty() ? "decodebin" : request.demuxer.c_str(), nullptr);
    if (!source || !split) {
        why = "no element " + (request.demuxer.empty() ? std::string("decodebin") : request.demuxer);
        if (source)
            gst_object_unref(source);
        if (split)
            gst_object_unref(split);
        return false;
    }
    g_object_set(source, "location", request.path.c_str(), nullptr);
    gst_bin_add_many(GST_BIN(r.pipeline), source, split, nullptr);
    if (!gst_element_link(source, split)) {
        why = "the file could not be linked to " + std::string(GST_OBJECT_NAME(split));
        return false;
    }
    g_signal_connect(split, "pad-added", G_CALLBACK(PadAdded), &r);
    if (request.demuxer.empty())
        g_signal_connect(split, "deep-element-added", G_CALLBACK(ElementAdded), &r);
    return true;
}

// The ranks a request gives factories, for as long as it lives: decodebin
// orders the factories it may choose by rank when it is made.
class Ranks
{
public:
    explicit Ranks(const GstRequest& request)
    {
        for (const std::string& name : request.avoid)
            Set(name, GST_RANK_NONE);
        for (const std::string& name : request.prefer)
            Set(name, G_MAXINT);
    }
    ~Ranks()
    {
        for (auto it = m_before.rbegin(); it != m_before.rend(); ++it) {
            gst_plugin_feature_set_rank(it->first, it->second);
            gst_object_unref(it->first);
        }
    }
    Ranks(const Ranks&) = delete;
    Ranks& operator=(const Ranks&) = delete;

private:
    void Set(const std::string& name, guint rank)
    {
        GstPluginFeature* feature = gst_registry_lookup_feature(gst_registry_get(), name.c_str());
        if (!feature)
            return;
        m_before.emplace_back(feature, gst_plugin_feature_get_rank(feature));
        gst_plugin_feature_set_rank(feature, rank);
    }
    std::vector<std::pair<GstPluginFeature*, guint>> m_before;
};

} // namespace

GstReading GstRead(const GstRequest& request)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { gst_init(nullptr, nullptr); });
    // The ranks are the process's: one reading at a time.
    static std::mutex one;
    std::lock_guard<std::mutex> alone(one);
    const Ranks ranks(request);
    Reading r;
    r.request = &request;
    r.result.streams.resize(request.branches.size());
    ElementOwner pipeline(gst_pipeline_new(nullptr));
    r.pipeline = pipeline.get();
    std::string why;
    if (!Build(r, why)) {
        r.result.error = why;
        return r.result;
    }
    std::unique_ptr<GstBus, GstUnref> bus(gst_element_get_bus(r.pipeline));
    // A pipeline that did not start says why on its bus, if at all: its
    // words are taken as they stand, without waiting for more.
    const bool started = gst_element_set_state(r.pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    if (!started)
        r.result.error = "the pipeline did not start";
    // The pipeline ends with its end of stream or an error, however long it
    // takes: every stream reaches a sink.
    for (;;) {
        const auto ends = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
        GstMessage* message = started ? gst_bus_timed_pop_filtered(bus.get(), GST_CLOCK_TIME_NONE, ends)
                                      : gst_bus_pop_filtered(bus.get(), ends);
        if (!message && !started)
            break;
        if (!message)
            continue;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(message, &error, &debug);
            r.result.error += std::string(r.result.error.empty() ? "" : "; ") + GST_OBJECT_NAME(message->src) + ": " +
                              (error ? error->message : "an error") + (debug ? std::string(" (") + debug + ")" : "");
            if (error)
                g_error_free(error);
            g_free(debug);
        } else {
            r.result.ok = r.result.error.empty();
        }
        gst_message_unref(message);
        break;
    }
    gst_element_set_state(r.pipeline, GST_STATE_NULL);
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    if (!r.trouble.empty()) {
        r.result.ok = false;
        r.result.error += std::string(r.result.error.empty() ? "" : "; ") + r.trouble;
    }
    return r.result;
}

} // namespace MediaTest
