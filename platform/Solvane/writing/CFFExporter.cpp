/*
 * Prepares one output on libavformat and hands out the muxers that write it. Settings must come
 * first, then Open or OpenOutputStream, which try the container's muxer, describe the streams and
 * mark the exporter open; a muxer is given out only after that. Muxers are built on first request,
 * stay owned here and keep working for this exporter until Close destroys them. The free functions
 * at the end fill libav parameters, time bases and packets for streams that are copied, not
 * encoded.
 */
#include "CFFExporter.h"
#include "CFFNoEncodingMuxer.h"

#include "CBaseException.h"
#include "FFErrors.h"
#include "ICompressedFrame.h"
#include "IRawAudioFrame.h"
#include "IRawVideoFrame.h"
#include "MoorlanTypes.h"
#include "SolvaneFF.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Solvane {

const char* const CFFExporter::kName = "FFExporter";

namespace {

// Allocates with malloc because FreeDescription gives these strings back with free. Null stays
// null.
char* Dup(const char* s)
{
    if (!s)
        return nullptr;
    char* d = static_cast<char*>(std::malloc(std::strlen(s) + 1));
    if (!d)
        throw std::bad_alloc();
    std::strcpy(d, s);
    return d;
}

const AVRational k100ns{1, static_cast<int>(Moorland::kTicksPerSecond)};

} // namespace

// --- exporter -----------------------------------------------------------------

CFFExporter::CFFExporter() = default;

CFFExporter::~CFFExporter()
{
    // The muxers were built on a reference to this exporter, so they go while its members still
    // exist.
    m_encoding.reset();
    m_copying.reset();
    m_multi.reset();
    FreeDescription();
}

void CFFExporter::SetSettings(const ExportSettings& settings)
{
    m_settings = settings;
    m_hasSettings = true;
}

void CFFExporter::RequireOpen() const
{
    if (!m_open)
        QB_FAULT(QB_ERR_UNEXPECTED, "the exporter is not open");
}

bool CFFExporter::SetProfile(IProfile* profile)
{
    return QB_GUARDED(false, {
        if (!profile)
            QB_FAULT(QB_ERR_BAD_POINTER, "no profile");
        SetSettings(ReadExportSettings(profile));
        return true;
    });
}

// May run twice in a row: the record is zeroed at the end, so the next call sees no streams and
// frees only null pointers.
void CFFExporter::FreeDescription()
{
    for (uint32_t i = 0; i < m_info.streamCount; ++i) {
        std::free(m_info.streams[i].name);
        std::free(m_info.streams[i].codecName);
        std::free(m_info.streams[i].extraText);
    }
    std::free(m_info.streams);
    std::free(m_info.name);
    std::free(m_info.format);
    m_info = Moorland::MovieInfo{};
}

// The output's streams: the video first, then the sound, each when the
// profile has it and its stream selection keeps it. A container that is no
// file without a sound track (PSP players want one) keeps it for pictures
// without sound; the muxer fills it with silence.
void CFFExporter::Describe()
{
    FreeDescription();
    m_videoId = m_audioId = -1;
    const bool video = m_settings.video.present && Moorland::IncludesVideo(m_settings.avInclude);
    const bool audio =
        m_settings.audio.present && (Moorland::IncludesAudio(m_settings.avInclude) ||
                                     (video && Moorland::ContainerRules::WantsSoundTrack(m_settings.format)));
    const uint32_t count = (video ? 1u : 0u) + (audio ? 1u : 0u);
    m_info.name = Dup(m_path.c_str());
    m_info.format = Dup(m_settings.format.c_str());
    m_info.id = 0;
    if (count == 0)
        return;
    // calloc leaves every string pointer null, so FreeDescription can still free a half-filled
    // array when a Dup further down throws.
    m_info.streams = static_cast<Moorland::StreamInfo*>(std::calloc(count, sizeof(Moorland::StreamInfo)));
    if (!m_info.streams)
        throw std::bad_alloc();
    m_info.streamCount = count;
    // Ids follow the position in the array: with both streams the video is 0 and the sound 1,
    // while sound alone gets 0.
    int id = 0;
    if (video) {
        Moorland::StreamInfo& s = m_info.streams[id];
        s.type = Moorland::StreamTypeVideo;
        s.id = m_videoId = id;
        s.codecName = Dup(m_settings.video.codec.c_str());
        s.width = m_settings.video.width;
        s.height = m_settings.video.height;
        // Both parts of the fraction stay within 1001000: 25.0 gives 25/1, and 30000.0/1001 gives
        // 30000/1001. Negative parts are raised to 0, as the unsigned cast would make them huge.
        AVRational r = av_d2q(m_settings.video.frameRate, 1001000);
        s.frameRate = Moorland::PackFrameRate(static_cast<uint32_t>(std::max(r.num, 0)),
                                              static_cast<uint32_t>(std::max(r.den, 0)));
        s.bitRate = m_settings.video.bitrateKbps > 0 ? m_settings.video.bitrateKbps * 1000 : 0;
        ++id;
    }
    if (audio) {
        Moorland::StreamInfo& s = m_info.streams[id];
        s.type = Moorland::StreamTypeAudio;
        s.id = m_audioId = id;
        s.codecName = Dup(m_settings.audio.codec.c_str());
        s.sampleRate = m_settings.audio.sampleRate;
        s.channels = m_settings.audio.channels;
        s.bitRate = m_settings.audio.bitrate;
    }
}

// Bad arguments are refused before Close, so an output already open survives them. A failure after
// Close leaves the exporter closed, because m_open is set last.
bool CFFExporter::Open(const char* path)
{
    return QB_GUARDED(false, {
        if (!path || !*path)
            QB_FAULT(QB_ERR_BAD_POINTER, "no output path");
        if (!m_hasSettings)
            QB_FAULT(QB_ERR_UNEXPECTED, "the exporter was opened before it had a profile");
        Close();
        m_written.clear();
        m_path = path;
        m_stream = nullptr;
        // The muxer must exist for this name before anything is written.
        CFFOutputFile probe(m_path, nullptr, m_settings.format, m_settings.extension);
        Describe();
        m_open = true;
        return true;
    });
}

// Takes the same steps as Open with an empty path. The stream is kept as a bare pointer: it isn't
// freed here and must outlive the writing.
bool CFFExporter::OpenOutputStream(IQuentaStream* stream)
{
    return QB_GUARDED(false, {
        if (!stream)
            QB_FAULT(QB_ERR_BAD_POINTER, "no output stream");
        if (!m_hasSettings)
            QB_FAULT(QB_ERR_UNEXPECTED, "the exporter was opened before it had a profile");
        Close();
        m_written.clear();
        m_path.clear();
        m_stream = stream;
        CFFOutputFile probe(m_path, stream, m_settings.format, m_settings.extension);
        Describe();
        m_open = true;
        return true;
    });
}

// The record belongs to the exporter. The next opening frees and rebuilds it, so a pointer from
// before that must be dropped.
Moorland::MovieInfo* CFFExporter::GetOutputMovieInfo()
{
    return m_open ? &m_info : nullptr;
}

Moorland::IEncodingMuxer* CFFExporter::GetEncodingMuxer()
{
    return QB_GUARDED(static_cast<Moorland::IEncodingMuxer*>(nullptr), {
        RequireOpen();
        if (!m_encoding)
            m_encoding.reset(new CFFEncodingMuxer(*this));
        return static_cast<Moorland::IEncodingMuxer*>(m_encoding.get());
    });
}

Moorland::INoEncodingMuxer* CFFExporter::GetNoEncodingMuxer()
{
    return QB_GUARDED(static_cast<Moorland::INoEncodingMuxer*>(nullptr), {
        RequireOpen();
        if (!m_copying)
            m_copying.reset(new CFFNoEncodingMuxer(*this));
        return static_cast<Moorland::INoEncodingMuxer*>(m_copying.get());
    });
}

void CFFExporter::NoteWritten(int streamId, const CFFOutputFile& file, int index)
{
    Moorland::WrittenStreamInfo info{};
    if (streamId >= 0 && file.Written(index, &info.packets, &info.firstMs, &info.endMs))
        m_written[streamId] = info;
}

bool CFFExporter::GetWrittenStream(int streamId, Moorland::WrittenStreamInfo* info)
{
    const auto it = m_written.find(streamId);
    if (it == m_written.end() || !info)
        return false;
    *info = it->second;
    return true;
}

// Each muxer is abandoned before it is destroyed, so a file still being written gets no trailer.
// The figures in m_written stay readable after closing, until the next opening clears them.
void CFFExporter::Close()
{
    if (m_encoding)
        m_encoding->Abandon();
    if (m_copying)
        m_copying->Abandon();
    if (m_multi)
        m_multi->Abandon();
    m_encoding.reset();
    m_copying.reset();
    m_multi.reset();
    m_open = false;
}

void CFFExporter::Release()
{
    delete this;
}

Moorland::IMultiMuxer2* CFFExporter::GetMultiMuxer()
{
    return QB_GUARDED(static_cast<Moorland::IMultiMuxer2*>(nullptr), {
        RequireOpen();
        if (m_settings.streams.empty())
            QB_FAULT(QB_ERR_UNEXPECTED, "a multi-stream muxer for a profile without streams");
        if (!m_multi)
            m_multi.reset(new CFFMultiMuxer(*this));
        return static_cast<Moorland::IMultiMuxer2*>(m_multi.get());
    });
}

// `par` needs its codec id set already, for the Opus test below, and no extradata yet, since the
// pointer is replaced without freeing. The zeroed padding is there because libav's readers may
// read past the header's end.
void SetCopiedHeader(AVCodecParameters* par, const std::vector<uint8_t>& header)
{
    par->extradata = static_cast<uint8_t*>(av_mallocz(header.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata)
        throw std::bad_alloc();
    std::memcpy(par->extradata, header.data(), header.size());
    par->extradata_size = static_cast<int>(header.size());
    // Opus starts with samples its decoder drops (its pre-skip, at 48 kHz):
    // the muxer writes them as the stream's delay, so that its first sound
    // stays before the pictures' start as it is in the source.
    static const char kOpusHead[] = "OpusHead";
    // Bytes 10 and 11 hold the pre-skip, low byte first: 0x38 0x01 gives 56 + 256 = 312 samples.
    // The size test ensures both exist.
    if (par->codec_id == AV_CODEC_ID_OPUS && header.size() >= 12 &&
        std::memcmp(header.data(), kOpusHead, sizeof(kOpusHead) - 1) == 0)
        par->initial_padding = header[10] | header[11] << 8;
}

void SetCopiedAudioFormat(AVCodecParameters* par, const Moorland::AudioFormatInfo& format)
{
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = static_cast<AVCodecID>(format.codecId);
    par->sample_rate = format.sampleRate;
    par->format = format.sampleFormat;
    par->bits_per_coded_sample = format.bitsPerSample;
    par->block_align = format.blockAlign;
    par->bit_rate = format.bitRate;
    par->frame_size = format.frameSize;
    if (format.channelLayout)
        av_channel_layout_from_mask(&par->ch_layout, format.channelLayout);
    // The channel count wins over the mask: with no mask, or a mask of 2 channels for a 6-channel
    // source, the default layout for the count is used.
    if (par->ch_layout.nb_channels != format.channels)
        av_channel_layout_default(&par->ch_layout, format.channels);
}

int64_t SetCopiedVideoTiming(AVStream* st, double frameRate)
{
    const AVRational rate = av_d2q(frameRate > 0 ? frameRate : 25.0, 1001000);
    st->avg_frame_rate = rate;
    st->time_base = AVRational{1, 90000};
    // One frame lasts the inverse of the rate: 1/25 s, or 400000 units, at 25 frames per second,
    // which also stands in for a rate of 0 or less.
    return av_rescale_q(1, av_inv_q(rate), k100ns);
}

int64_t SetCopiedAudioTiming(AVStream* st)
{
    const AVCodecParameters* par = st->codecpar;
    st->time_base = AVRational{1, par->sample_rate > 0 ? par->sample_rate : 90000};
    // Needs the sample rate and frame size already in the parameters: 1024 samples at 48000 Hz
    // give 213333 units.
    return par->frame_size > 0 && par->sample_rate > 0
               ? av_rescale(par->frame_size, Moorland::kTicksPerSecond, par->sample_rate)
               : 0;
}

void CopyCompressedFrame(AVPacket* p, Moorland::ICompressedFrame* packet)
{
    const unsigned size = packet->GetSize();
    // av_new_packet resets the packet's fields, so callers set times and duration after this call,
    // and unref the packet when done.
    int err = av_new_packet(p, static_cast<int>(size));
    if (err < 0)
        QB_FAIL_AV(QB_ERR_NO_MEMORY, MediaStep::WriteOutput, err, "");
    if (size > 0)
        std::memcpy(p->data, packet->GetFrameData(), size);
    p->flags = packet->IsKeyFrame() ? AV_PKT_FLAG_KEY : 0;
}

} // namespace Solvane
