/*
 * Decodes up to one video and one audio stream of a file, passes each through a libavfilter graph
 * and keeps the results: a time and mean level for a picture, 16-bit samples and metadata tags for
 * sound. Each kind has a Chain that holds its decoder, graph and clocks between calls. A packet
 * goes through Feed to the decoder, and each frame through Filter, which times it, builds the
 * graph at the first one, and has Drain collect the output. Finish must follow the last packet,
 * since decoders and filters may hold frames back. A step that returns false ends the whole
 * reading.
 */
#include "FilteredDecode.h"
#include "FFOwners.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>

namespace MediaTest {

namespace {

// Freeing a graph frees the filters in it too, so Chain's `source` and `sink` are plain pointers
// that are valid only as long as `graph`.
struct FreeGraph
{
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
struct FreeInOut
{
    void operator()(AVFilterInOut* io) const { avfilter_inout_free(&io); }
};

std::string Words(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// One stream from its decoder through its filters, the filters made for its
// first decoded frame as the ffmpeg program makes them.
struct Chain
{
    // Stays -1 until OpenDecoder succeeds. Packets' stream indexes count from 0, so a chain left
    // at -1 is fed nothing, and the end of the reading skips it.
    int index = -1;
    const AVStream* stream = nullptr;
    std::unique_ptr<AVCodecContext, FreeDecoder> decoder;
    std::string filters;
    std::unique_ptr<AVFilterGraph, FreeGraph> graph;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    // The sound's times put on its samples' clock, rounding carried from
    // frame to frame (the program's filter_in_rescale_delta_last).
    int64_t lastDelta = AV_NOPTS_VALUE;
    int64_t lastPacketPts = AV_NOPTS_VALUE;
    // Where the next sound frame starts, counted in samples; used when neither the frame nor its
    // packet has a time.
    int64_t nextPts = AV_NOPTS_VALUE;
    // A picture's decode time to come (stream time base), and those of the
    // calls that drain the decoder at the end: a picture drained without a
    // time of its own takes the first (the program's dts_buffer).
    int64_t nextDts = AV_NOPTS_VALUE;
    std::deque<int64_t> drainDts;
    bool stopAtDamage = false;
};

// Sets `stream` and `index` last, once the decoder is open, because callers take an index of 0 or
// more to mean a chain ready for use.
bool OpenDecoder(Chain* c, const AVStream* st, std::string* error)
{
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    c->decoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!c->decoder || avcodec_parameters_to_context(c->decoder.get(), st->codecpar) < 0) {
        *error = "no decoder for stream " + std::to_string(st->index);
        return false;
    }
    // Tells the decoder which clock the packets' times are on; libavcodec needs it, for one, to
    // move a sound frame's time when it trims samples off its front.
    c->decoder->pkt_timebase = st->time_base;
    const int opened = avcodec_open2(c->decoder.get(), codec, nullptr);
    if (opened < 0) {
        *error = "the decoder of stream " + std::to_string(st->index) + ": " + Words(opened);
        return false;
    }
    c->stream = st;
    c->index = st->index;
    return true;
}

// The filter graph from the frame's own parameters to the chain's filters'
// end, with the scaler's flags the program gives the scalers it inserts.
bool MakeGraph(Chain* c, const AVFrame& f, int channels, std::string* error)
{
    const bool sound = c->stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    char args[512];
    std::string filters = c->filters;
    if (sound) {
        char layout[128] = {};
        if (f.ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_describe(&f.ch_layout, layout, sizeof layout);
        // The source's clock is one tick a sample, the clock PlaceFrame puts sound times on.
        // Stereo float at 48 kHz gives
        // "time_base=1/48000:sample_rate=48000:sample_fmt=fltp:channel_layout=stereo". Filter has
        // already filled in the usual layouts, so "channels=" serves only counts that have none.
        std::snprintf(args, sizeof args, "time_base=1/%d:sample_rate=%d:sample_fmt=%s:%s%s", f.sample_rate,
                      f.sample_rate, av_get_sample_fmt_name(static_cast<AVSampleFormat>(f.format)),
                      layout[0] ? "channel_layout=" : "channels=",
                      layout[0] ? layout : std::to_string(f.ch_layout.nb_channels).c_str());
        // Drain reads one plane of two-byte samples, so the chain has to end in packed s16
        // whatever the request's filters give. With `channels` 1 the ending becomes
        // ",aformat=sample_fmts=s16:channel_layouts=mono".
        filters += ",aformat=sample_fmts=s16";
        if (channels > 0) {
            AVChannelLayout wanted{};
            av_channel_layout_default(&wanted, channels);
            char name[128] = {};
            av_channel_layout_describe(&wanted, name, sizeof name);
            av_channel_layout_uninit(&wanted);
            filters += std::string(":channel_layouts=") + name;
        }
    } else {
        const AVRational tb = c->stream->time_base;
        std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", f.width,
                      f.height, f.format, tb.num, tb.den, f.sample_aspect_ratio.num,
                      f.sample_aspect_ratio.den ? f.sample_aspect_ratio.den : 1);
    }
    c->graph.reset(avfilter_graph_alloc());
    if (!c->graph)
        return false;
    // The graph frees this string itself, hence the copy. It must be set before
    // avfilter_graph_config, which is where missing scalers are inserted.
    c->graph->scale_sws_opts = av_strdup("flags=bicubic");
    int made = avfilter_graph_create_filter(&c->source, avfilter_get_by_name(sound ? "abuffer" : "buffer"), "in", args,
                                            nullptr, c->graph.get());
    if (made >= 0)
        made = avfilter_graph_create_filter(&c->sink, avfilter_get_by_name(sound ? "abuffersink" : "buffersink"), "out",
                                            nullptr, nullptr, c->graph.get());
    std::unique_ptr<AVFilterInOut, FreeInOut> outputs(avfilter_inout_alloc());
    std::unique_ptr<AVFilterInOut, FreeInOut> inputs(avfilter_inout_alloc());
    if (made >= 0 && outputs && inputs) {
        // The names are seen from outside the filter text: the source's open output feeds the
        // text's first input, labelled "in" by default, and the text's last output goes to the
        // sink, "out".
        outputs->name = av_strdup("in");
        outputs->filter_ctx = c->source;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = c->sink;
        // The parser may free or replace these lists through the pointers it is given, so
        // ownership is dropped for the call and whatever it leaves is taken back after it.
        AVFilterInOut* in = inputs.release();
        AVFilterInOut* out = outputs.release();
        made = avfilter_graph_parse_ptr(c->graph.get(), filters.c_str(), &in, &out, nullptr);
        inputs.reset(in);
        outputs.reset(out);
    }
    if (made >= 0)
        made = avfilter_graph_config(c->graph.get(), nullptr);
    if (made < 0)
        *error = "the filters " + filters + ": " + Words(made);
    return made >= 0;
}

// Takes what reached the chain's end.
void Drain(Chain* c, AVFrame* f, FilteredDecode* out)
{
    while (av_buffersink_get_frame(c->sink, f) >= 0) {
        if (c->stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            const AVDictionaryEntry* tag = nullptr;
            while ((tag = av_dict_get(f->metadata, "", tag, AV_DICT_IGNORE_SUFFIX)))
                out->soundTags.emplace_back(tag->key, tag->value);
            // Bytes are samples by channels by two: 1024 stereo samples add 4096.
            out->samples.append(reinterpret_cast<const char*>(f->data[0]),
                                static_cast<size_t>(f->nb_samples) * static_cast<size_t>(f->ch_layout.nb_channels) * 2);
        } else {
            FilteredPicture p;
            p.time = f->pts == AV_NOPTS_VALUE
                         ? 0.0
                         : static_cast<double>(f->pts) * av_q2d(av_buffersink_get_time_base(c->sink));
            uint64_t sum = 0;
            for (int y = 0; y < f->height; ++y) {
                // Rows are found by `linesize`, which may be wider than the picture; the padding
                // is not summed. Only the first plane is read, one byte a pixel, which is the luma
                // of 8-bit planar YUV. No pixel format is forced here, so the request's filters
                // decide what the level measures. Two pixels of 16 and 235 give 125.5.
                const uint8_t* line = f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0];
                for (int x = 0; x < f->width; ++x)
                    sum += line[x];
            }
            const double pixels = static_cast<double>(f->width) * static_cast<double>(f->height);
            p.level = pixels > 0 ? static_cast<double>(sum) / pixels : 0.0;
            out->pictures.push_back(std::move(p));
        }
        av_frame_unref(f);
    }
}

// One picture's length on its stream's clock: its packet's, else one
// picture at the decoder's rate.
int64_t PictureLength(const Chain& c, const AVPacket* sent)
{
    if (sent && sent->duration)
        return sent->duration;
    const AVRational rate = c.decoder->framerate;
    // At 25 pictures a second on a 1/90000 clock this is 3600. An unknown rate gives 0, and the
    // predicted decode time then stands still.
    return rate.num && rate.den ? av_rescale_q(1, av_inv_q(rate), c.stream->time_base) : 0;
}

// A decoded frame's time as the program gives it to the filters: a
// picture's best guess on its stream's clock (one drained at the end
// without a time, the decode time the drain was called at), a sound
// frame's on its samples' clock.
void PlaceFrame(Chain* c, AVFrame* f, const AVPacket* sent)
{
    if (c->stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        // The queue is filled only by Finish, so while packets are still being fed a picture
        // without a time stays without one.
        if (f->best_effort_timestamp == AV_NOPTS_VALUE && !c->drainDts.empty()) {
            f->best_effort_timestamp = c->drainDts.front();
            c->drainDts.pop_front();
        }
        if (f->best_effort_timestamp != AV_NOPTS_VALUE)
            f->pts = f->best_effort_timestamp;
        return;
    }
    const AVRational samples = {1, f->sample_rate};
    AVRational base = c->stream->time_base;
    if (f->pts == AV_NOPTS_VALUE && sent && sent->pts != AV_NOPTS_VALUE) {
        f->pts = sent->pts;
    } else if (f->pts == AV_NOPTS_VALUE) {
        f->pts = c->nextPts;
        base = samples;
    }
    // A jump longer than the packet breaks the carried rounding, so that the frame lands at its
    // own time. With packets of 1024 ticks, one at 4096 after one at 0 is such a jump.
    if (sent && sent->duration && c->lastPacketPts != AV_NOPTS_VALUE && sent->pts != AV_NOPTS_VALUE &&
        sent->pts - c->lastPacketPts > sent->duration)
        c->lastDelta = AV_NOPTS_VALUE;
    if (sent)
        c->lastPacketPts = sent->pts;
    if (f->pts != AV_NOPTS_VALUE) {
        // Keeps frames end to end when the stream's clock is coarser than a sample. With
        // milliseconds at 44100 Hz and 1024-sample frames, the second frame's time of 23 alone
        // would round to sample 1014; the carried value puts it at 1024, where the first one
        // ended.
        f->pts = av_rescale_delta(base, f->pts, samples, f->nb_samples, &c->lastDelta, samples);
        c->nextPts = f->pts + f->nb_samples;
    }
}

// Gives a decoded frame to the filters and takes what comes out.
bool Filter(Chain* c, AVFrame* f, const AVPacket* sent, int channels, FilteredDecode* out)
{
    // A layout the decoder leaves unstated is the usual one for its
    // channels, as the program guesses it.
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC && f->ch_layout.nb_channels > 0)
        av_channel_layout_default(&f->ch_layout, f->ch_layout.nb_channels);
    if (c->stopAtDamage && (f->decode_error_flags || (f->flags & AV_FRAME_FLAG_CORRUPT))) {
        out->error = "stream " + std::to_string(c->index) + ": a damaged frame";
        return false;
    }
    PlaceFrame(c, f, sent);
    // Built once, from the first frame, and kept for the later ones. The layout must be settled by
    // now, as it is written into the source's arguments.
    if (!c->graph && !MakeGraph(c, *f, channels, &out->error))
        return false;
    // On success the source takes over the frame's data and leaves `f` blank; on failure the data
    // is still in `f`, so the unref covers both.
    const int added = av_buffersrc_add_frame(c->source, f);
    av_frame_unref(f);
    if (added < 0) {
        out->error = "the filters refused a frame: " + Words(added);
        return false;
    }
    Drain(c, f, out);
    return true;
}

// Sends a packet through the chain and takes what comes out.
bool Feed(Chain* c, const AVPacket* p, AVFrame* f, int channels, FilteredDecode* out)
{
    const bool pictures = c->stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO;
    if (p->dts != AV_NOPTS_VALUE)
        c->nextDts = p->dts;
    // A damaged packet is passed over, as the program passes it, unless
    // damage ends the reading.
    const int sent = avcodec_send_packet(c->decoder.get(), p);
    if (c->stopAtDamage && sent < 0 && sent != AVERROR(EAGAIN)) {
        out->error = "stream " + std::to_string(c->index) + ": " + Words(sent);
        return false;
    }
    const AVPacket* from = p;
    int received = 0;
    // Takes frames until the decoder has no more to give, which leaves it ready to accept the next
    // packet.
    while ((received = avcodec_receive_frame(c->decoder.get(), f)) >= 0) {
        if (!Filter(c, f, from, channels, out))
            return false;
        // Only the first frame out may use the packet's time. Further sound frames without their
        // own go on from `nextPts`; otherwise they would all start at the same sample.
        from = nullptr;
    }
    if (c->stopAtDamage && received != AVERROR(EAGAIN) && received != AVERROR_EOF) {
        out->error = "stream " + std::to_string(c->index) + ": " + Words(received);
        return false;
    }
    // Predicts the decode time after this packet: a dts of 7200 and a length of 3600 leave 10800.
    // The next packet's own dts replaces it, and at the end Finish starts from it.
    if (pictures && c->nextDts != AV_NOPTS_VALUE)
        c->nextDts += PictureLength(*c, p);
    return true;
}

// Drains the decoder and the filters at the file's end.
bool Finish(Chain* c, AVFrame* f, int channels, FilteredDecode* out)
{
    const bool pictures = c->stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO;
    // A null packet puts the decoder into draining, after which it gives up the frames it held
    // back for reordering or delay.
    avcodec_send_packet(c->decoder.get(), nullptr);
    for (;;) {
        // One time is queued before each call, so a picture received finds at least its own there:
        // from 10800 with a length of 3600, the calls queue 10800, then 14400.
        if (pictures)
            c->drainDts.push_back(c->nextDts);
        const int received = avcodec_receive_frame(c->decoder.get(), f);
        if (received < 0 && c->stopAtDamage && received != AVERROR_EOF) {
            out->error = "stream " + std::to_string(c->index) + ": " + Words(received);
            return false;
        }
        // Unless damage ends the reading, an error here closes the draining just as the end does.
        if (received < 0)
            break;
        if (!Filter(c, f, nullptr, channels, out))
            return false;
        if (pictures && c->nextDts != AV_NOPTS_VALUE)
            c->nextDts += PictureLength(*c, nullptr);
    }
    // Without a single decoded frame there is no graph, and so nothing to flush. The null frame
    // marks the end of the input, on which filters release what they buffered.
    if (c->graph) {
        const int ended = av_buffersrc_add_frame(c->source, nullptr);
        if (ended < 0) {
            out->error = "the filters' end: " + Words(ended);
            return false;
        }
        Drain(c, f, out);
    }
    return true;
}

} // namespace

// On failure the result still holds the pictures and samples gathered up to then, so callers must
// look at `ok` first.
FilteredDecode DecodeThroughFilters(const FilteredDecodeRequest& request)
{
    FilteredDecode out;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "scan_all_pmts", "1", 0);
    AVFormatContext* opened = nullptr;
    const int error = avformat_open_input(&opened, request.path.c_str(), nullptr, &options);
    // avformat_open_input leaves the options it didn't use in the dictionary, so it is freed
    // whether or not opening worked. A failed open frees the context itself, so `in` takes
    // ownership only after the check.
    av_dict_free(&options);
    if (error < 0) {
        out.error = request.path + ": " + Words(error);
        return out;
    }
    std::unique_ptr<AVFormatContext, CloseInput> in(opened);
    if (avformat_find_stream_info(opened, nullptr) < 0) {
        out.error = request.path + ": its streams could not be read";
        return out;
    }
    // Every time is counted from the file's start.
    const int64_t offset = opened->start_time == AV_NOPTS_VALUE ? 0 : -opened->start_time;
    Chain pictures, sound;
    pictures.filters = request.pictureFilters;
    sound.filters = request.soundFilters;
    pictures.stopAtDamage = sound.stopAtDamage = request.stopAtDamage;
    for (unsigned i = 0; i < opened->nb_streams; ++i) {
        const AVStream* st = opened->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        Chain* c = type == AVMEDIA_TYPE_VIDEO ? &pictures : type == AVMEDIA_TYPE_AUDIO ? &sound : nullptr;
        // The first stream of a kind is taken, and only where filters were given for that kind.
        // The rest are discarded, so the demuxer needn't return their packets.
        if (c && c->index < 0 && !c->filters.empty() && !OpenDecoder(c, st, &out.error))
            return out;
        if (!c || c->index != static_cast<int>(i))
            opened->streams[i]->discard = AVDISCARD_ALL;
    }
    if ((!request.pictureFilters.empty() && pictures.index < 0) || (!request.soundFilters.empty() && sound.index < 0)) {
        out.error = request.path + ": no stream of a kind asked for";
        return out;
    }
    std::unique_ptr<AVPacket, FreePacket> p(av_packet_alloc());
    std::unique_ptr<AVFrame, FreeFrame> f(av_frame_alloc());
    if (!p || !f)
        return out;
    for (;;) {
        const int read = av_read_frame(opened, p.get());
        if (read == AVERROR_EOF)
            break;
        if (read < 0) {
            out.error = request.path + ": " + Words(read);
            return out;
        }
        Chain* c = p->stream_index == pictures.index ? &pictures : p->stream_index == sound.index ? &sound : nullptr;
        if (c) {
            // The offset is in microseconds and has to be put on the stream's clock: a file
            // starting at 1.4 s shifts a 1/90000 stream by -126000, so a packet at 126000 moves to
            // 0.
            const int64_t shift = av_rescale_q(offset, AV_TIME_BASE_Q, c->stream->time_base);
            if (p->pts != AV_NOPTS_VALUE)
                p->pts += shift;
            if (p->dts != AV_NOPTS_VALUE)
                p->dts += shift;
        }
        const bool fed = !c || Feed(c, p.get(), f.get(), request.channels, &out);
        // Done before `fed` is looked at, so that the packet is released on either path.
        av_packet_unref(p.get());
        if (!fed)
            return out;
    }
    for (Chain* c : {&pictures, &sound})
        if (c->index >= 0 && !Finish(c, f.get(), request.channels, &out))
            return out;
    out.ok = true;
    return out;
}

} // namespace MediaTest
