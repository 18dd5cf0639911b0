/*
 * Takes a profile and a path, describes the movie's tracks to the caller, and lends out one muxer
 * that does the writing. SetProfile comes first, then Open, then GetEncodingMuxer; the muxer calls
 * back here for the profile, path and plug-in. When its EndWriting succeeds it calls NoteWritten,
 * which opens the finished file with libavformat and keeps each track's figures for
 * GetWrittenStream. The stream ids set by Describe tie the two together: they number the described
 * tracks and key the figures read back.
 */
#include "CQTExporter.h"
#include "CQTEncodingMuxer.h"

#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "Failure.h"
#include "IProfile.h"
#include "IRawVideoFrame.h"
#include "SourceInput.h"
#include "orlendar/IOrlendar.h"
#include "sysutils_path.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/rational.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Solvane {

namespace {

// The copy comes from malloc, as FreeDescription releases it with std::free. Null text becomes an
// empty string.
char* Dup(const char* text)
{
    char* copy = strdup(text ? text : "");
    if (!copy)
        throw std::bad_alloc();
    return copy;
}

} // namespace

Moorland::AVInclude QTStreamsOf(IProfile* profile)
{
    IFileProfile* file = profile ? profile->GetFileProfile() : nullptr;
    return Moorland::AVIncludeFromValue(file ? file->GetAVInclude() : 0);
}

// --- exporter -----------------------------------------------------------------

const char* const CQTExporter::kName = "QTExporter";

CQTExporter::CQTExporter() = default;

CQTExporter::~CQTExporter()
{
    m_encoding.reset(); // the writer's code lives in the plug-in
    m_plugin.reset();
    FreeDescription();
}

// Open loads the plug-in once and Close keeps it, so this still succeeds after a Close, where
// RequireOpen fails.
const CQTPlugin& CQTExporter::Plugin() const
{
    if (!m_plugin)
        QB_FAULT(QB_ERR_UNEXPECTED, "the exporter is not open");
    return *m_plugin;
}

// Every check comes before the assignment, so a refused profile leaves the earlier one in place.
// Missing sound settings are not refused: Describe then leaves the sound track out.
bool CQTExporter::SetProfile(IProfile* profile)
{
    return QB_GUARDED(false, {
        if (!profile)
            QB_FAULT(QB_ERR_BAD_POINTER, "no profile");
        if (!profile->GetFileProfile())
            QB_FAULT(QB_ERR_UNEXPECTED, "a profile without its file settings");
        const Moorland::AVInclude include = QTStreamsOf(profile);
        if (include != Moorland::AVInclude::AudioOnly && !profile->GetVideoProfile())
            QB_FAULT(QB_ERR_UNEXPECTED, "a QuickTime movie's profile without its video settings");
        m_profile = profile;
        return true;
    });
}

// Ends with an emptied m_info, so a second call frees nothing twice.
void CQTExporter::FreeDescription()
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

// The movie's tracks: the picture first, then the sound, as the profile keeps them.
void CQTExporter::Describe()
{
    FreeDescription();
    m_videoId = m_audioId = -1;
    const Moorland::AVInclude include = QTStreamsOf(m_profile);
    IVideoProfile* vp = include != Moorland::AVInclude::AudioOnly ? m_profile->GetVideoProfile() : nullptr;
    IAudioProfile* ap = include != Moorland::AVInclude::VideoOnly ? m_profile->GetAudioProfile() : nullptr;
    // With both tracks the picture is 0 and the sound 1; in a movie of sound alone the sound is 0.
    const uint32_t count = (vp ? 1u : 0u) + (ap ? 1u : 0u);
    m_info.name = Dup(m_path.c_str());
    m_info.format = Dup("mov");
    if (count == 0)
        return;
    // Zeroed memory matters here: if a later Dup throws, the names not yet set are null and
    // FreeDescription can still free the array.
    m_info.streams = static_cast<Moorland::StreamInfo*>(std::calloc(count, sizeof(Moorland::StreamInfo)));
    if (!m_info.streams)
        throw std::bad_alloc();
    m_info.streamCount = count;
    int id = 0;
    if (vp) {
        Moorland::StreamInfo& s = m_info.streams[id];
        s.type = Moorland::StreamTypeVideo;
        s.id = m_videoId = id;
        s.codecName = Dup(vp->GetFourCC());
        s.width = vp->GetWidth();
        s.height = vp->GetHeight();
        // Turns the rate back into a fraction with both terms at most 1001000: 29.97002997...
        // becomes 30000/1001. The clamps below keep a negative term from wrapping to a huge
        // unsigned one.
        const AVRational r = av_d2q(vp->GetFrameRate(), 1001000);
        s.frameRate = Moorland::PackFrameRate(uint32_t(std::max(r.num, 0)), uint32_t(std::max(r.den, 0)));
        ++id;
    }
    if (ap) {
        Moorland::StreamInfo& s = m_info.streams[id];
        s.type = Moorland::StreamTypeAudio;
        s.id = m_audioId = id;
        s.codecName = Dup("pcm_f32be");
        s.sampleRate = ap->GetSampleRate();
        s.channels = ap->GetChannels();
    }
}

void CQTExporter::RequireOpen() const
{
    if (!m_open)
        QB_FAULT(QB_ERR_UNEXPECTED, "the exporter is not open");
}

// The arguments are checked before Close, so a refused call leaves the current job alone. m_open
// is set last: if loading the plug-in or Describe throws, the exporter stays closed.
bool CQTExporter::Open(const char* path)
{
    return QB_GUARDED(false, {
        if (!path)
            QB_FAULT(QB_ERR_BAD_POINTER, "no output path");
        if (!m_profile)
            QB_FAULT(QB_ERR_UNEXPECTED, "the exporter was opened before it had a profile");
        if (!*path)
            QB_FAULT(QB_ERR_BAD_PARAM, "the QuickTime exporter was given an empty output file name");
        Close();
        if (!m_plugin)
            m_plugin.reset(new CQTPlugin());
        m_path = path;
        Describe();
        m_open = true;
        return true;
    });
}

bool CQTExporter::OpenOutputStream(IQuentaStream* stream)
{
    return QB_GUARDED(false, {
        if (!stream)
            QB_FAULT(QB_ERR_BAD_POINTER, "no output stream");
        QB_FAULT(QB_ERR_UNEXPECTED, "the QuickTime exporter was asked to write to a stream, not to a file");
        return true;
    });
}

Moorland::MovieInfo* CQTExporter::GetOutputMovieInfo()
{
    // The description stays the exporter's own; the next successful Open frees its strings and
    // array, so callers must not keep pointers into it.
    return m_open ? &m_info : nullptr;
}

Moorland::IEncodingMuxer* CQTExporter::GetEncodingMuxer()
{
    // The same muxer serves every later Open, and the exporter owns it.
    return QB_GUARDED(static_cast<Moorland::IEncodingMuxer*>(nullptr), {
        RequireOpen();
        if (!m_encoding)
            m_encoding.reset(new CQTEncodingMuxer(*this));
        return static_cast<Moorland::IEncodingMuxer*>(m_encoding.get());
    });
}

Moorland::INoEncodingMuxer* CQTExporter::GetNoEncodingMuxer()
{
    return QB_GUARDED(static_cast<Moorland::INoEncodingMuxer*>(nullptr), {
        QB_FAULT(QB_ERR_UNEXPECTED, "the QuickTime exporter was asked to copy compressed streams");
        return static_cast<Moorland::INoEncodingMuxer*>(nullptr);
    });
}

Moorland::IMultiMuxer2* CQTExporter::GetMultiMuxer()
{
    return QB_GUARDED(static_cast<Moorland::IMultiMuxer2*>(nullptr), {
        QB_FAULT(QB_ERR_UNEXPECTED, "the QuickTime exporter was asked for more than one picture and one sound track");
        return static_cast<Moorland::IMultiMuxer2*>(nullptr);
    });
}

void CQTExporter::NoteWritten()
{
    m_written.clear();
    try {
        FF::InputFormatPtr movie = OpenSourceInput(m_path, nullptr);
        if (avformat_find_stream_info(movie.get(), nullptr) < 0)
            return;
        // The picture track first, then the sound, as Describe numbers them.
        bool video = false, audio = false;
        for (unsigned i = 0; i < movie->nb_streams; ++i) {
            const AVStream* st = movie->streams[i];
            const AVMediaType type = st->codecpar->codec_type;
            const bool picture = type == AVMEDIA_TYPE_VIDEO && !video && m_videoId != -1;
            const bool sound = type == AVMEDIA_TYPE_AUDIO && !audio && m_audioId != -1;
            // A track passed over here does not count as found, so a later one of the same type
            // can still take its place.
            if ((!picture && !sound) || st->start_time == AV_NOPTS_VALUE || st->duration == AV_NOPTS_VALUE)
                continue;
            Moorland::WrittenStreamInfo info{};
            // Where the container states no frame count (0), the entries of its index are counted
            // instead.
            info.packets = st->nb_frames > 0 ? uint64_t(st->nb_frames) : uint64_t(avformat_index_get_entries_count(st));
            info.firstMs = av_rescale_q(st->start_time, st->time_base, AVRational{1, 1000});
            // Start and duration are added before rescaling, so the end is rounded once: from 0,
            // 100100 ticks of 1/30000 s end at 3337 ms.
            info.endMs = av_rescale_q(st->start_time + st->duration, st->time_base, AVRational{1, 1000});
            m_written[picture ? m_videoId : m_audioId] = info;
            (picture ? video : audio) = true;
        }
    } catch (...) {
        // The movie is already finished, so a failed reading must not fail the export; tracks
        // noted before the failure are dropped too.
        m_written.clear();
    }
}

bool CQTExporter::GetWrittenStream(int streamId, Moorland::WrittenStreamInfo* info)
{
    const auto it = m_written.find(streamId);
    if (it == m_written.end() || !info)
        return false;
    *info = it->second;
    return true;
}

void CQTExporter::Close()
{
    // Drops the unfinished movie but keeps the muxer object, so a pointer handed out earlier stays
    // valid until the exporter is destroyed.
    if (m_encoding)
        m_encoding->Abandon();
    m_open = false;
}

void CQTExporter::Release()
{
    // The exporter must have been created with new, and nothing may use it or its muxer
    // afterwards.
    delete this;
}

} // namespace Solvane
