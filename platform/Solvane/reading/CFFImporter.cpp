/*
 * Opens a media file or a still picture and hands out the sources that read it. OpenFile probes
 * the file and AdoptFile makes it the current one. In still mode PrepareStill then decodes the
 * picture and rewrites the stream facts, so the movie reads as a video of the asked duration. The
 * Create methods resolve the movie through MovieOrThrow and need an open file, while the plain
 * getters answer null or 0 without one. Options and properties are kept in the importer and shape
 * the sources made after they are set.
 */
#include "CFFImporter.h"

#include "CBaseException.h"
#include "Failure.h"
#include "CFFMultiSource.h"
#include "CFFPacketSource.h"
#include "CImageSource.h"

// The stream item record the worker passes to CreateMultiSource.
#include "moorlan_srcutils/MultiStreamAddress.h"

#include <algorithm>
#include <cstddef>
#include <cctype>
#include <cstring>

// CreateMultiSource reads the caller's array directly through these members, so a changed offset
// would make it take wrong ids and types without any error.
static_assert(offsetof(Moorland::SMItemInfo, nStreamID) == 0 && offsetof(Moorland::SMItemInfo, eStreamType) == 4 &&
                  offsetof(Moorland::SMItemInfo, bCompress) == 8,
              "stream item record as the worker lays it out");

namespace Solvane {

namespace {

// Used when no "duration" option was given or its text holds no positive number.
const uint32_t kDefaultStillMs = 5000;
const unsigned kStillFrameMs = 40; // 25 pictures a second

// Compares the last five characters without regard to case, so "show.TiVo" matches. The length
// check comes first because size() - 5 would wrap around on a shorter path and substr would throw.
bool IsTiVoPath(const std::string& path)
{
    if (path.size() < 5)
        return false;
    std::string ext = path.substr(path.size() - 5);
    // The unsigned char parameter matters: tolower has undefined behaviour for negative values,
    // which bytes of a UTF-8 name can be where char is signed.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".tivo";
}

} // namespace

const char* const CFFImporter::kName = "FFImporter";
const char* const CFFImporter::kImageName = "ImageImporter";

const Moorland::ImporterInfo* CFFImporter::Info(bool still)
{
    // Static, so the pointer handed out stays valid after the importer that gave it is released.
    static const Moorland::ImporterInfo media{sizeof(Moorland::ImporterInfo), kName,
                                              "Video and audio files through libavformat"};
    static const Moorland::ImporterInfo image{sizeof(Moorland::ImporterInfo), kImageName,
                                              "A still picture played as video"};
    return still ? &image : &media;
}

CFFImporter::CFFImporter(bool still, const ImporterSettings& settings) : m_still(still), m_settings(settings) {}

CFFImporter::~CFFImporter() = default;

void CFFImporter::RequireOpen() const
{
    if (!m_file)
        QB_FAULT(QB_ERR_UNEXPECTED, "the importer has no file open");
}

void CFFImporter::OpenFile(const std::string& path)
{
    // Tested before the file is opened, so that a missing key is reported as such and not as
    // whatever error the demuxer would meet.
    if (IsTiVoPath(path) && m_settings.tivoKey.empty())
        QB_FAIL(QB_ERR_MEDIA, FailureKind::TiVoKeyNeeded, {"file", path});
    std::shared_ptr<CFFMediaFile> file;
    try {
        // Opened into a local pointer: when this throws, the file adopted earlier stays in use.
        file = CFFMediaFile::Open(path, m_settings.keepProbe);
    } catch (const CBaseException& e) {
        // Recordings still encrypted for the TiVo cannot be read by the demuxer.
        if (IsTiVoPath(path))
            QB_FAIL(QB_ERR_MEDIA, FailureKind::TiVoKeyNeeded, {"file", path}, {"keyRefused", "1"},
                    {"error", e.GetMsg()});
        throw;
    }
    AdoptFile(file);
}

// Replaces the current file and all that was derived from it. The picture must go too, since
// PrepareStill decodes only when none is kept. Clearing the values ends the life of pointers
// GetValue gave out. The options stay, so a duration set before opening still counts.
void CFFImporter::AdoptFile(std::shared_ptr<CFFMediaFile> file)
{
    m_file.reset();
    m_picture.reset();
    m_values.clear();
    m_file = std::move(file);
    if (m_still) {
        try {
            PrepareStill();
        } catch (...) {
            // A still whose picture can't be decoded leaves the importer with no file open, not
            // with a half-prepared one.
            m_file.reset();
            m_picture.reset();
            throw;
        }
    }
}

uint32_t CFFImporter::StillDurationMs() const
{
    auto it = m_options.find("duration");
    if (it == m_options.end())
        return kDefaultStillMs;
    // "2500" gives 2500 ms; "abc", "0" and "-1" give the default of 5000 ms. Larger numbers are
    // capped at INT32_MAX.
    long ms = strtol(it->second.c_str(), nullptr, 10);
    return ms > 0 ? static_cast<uint32_t>(std::min<long>(ms, INT32_MAX)) : kDefaultStillMs;
}

// Runs when a still is adopted and again at each change of its duration. The second run finds the
// picture kept and only rewrites the stream facts.
void CFFImporter::PrepareStill()
{
    const FFMovie* movie = m_file->MovieAt(0);
    const int videoId = movie ? CFFMediaFile::FirstStreamId(*movie, Moorland::StreamTypeVideo) : -1;
    if (videoId < 0)
        QB_FAIL(QB_ERR_MEDIA, FailureKind::NotMedia, {"file", m_file->Path()}, {"why", "NoPicture"});
    if (!m_picture) {
        DecoderChoice single;
        single.multiThread = false;
        CFFSource reader(m_file, *movie, videoId, -1, single);
        Moorland::IRawVideoFrame* frame = nullptr;
        Moorland::IRawAudioFrame* none = nullptr;
        if (!reader.ReadFrames(&none, &frame, nullptr, Moorland::AVReadVideoOnly) || !frame)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::NotMedia, {"file", m_file->Path()}, {"why", "PictureUndecodable"});
        // The clone is kept after the local reader is gone; the deleter gives it back through
        // Free() instead of delete.
        m_picture.reset(static_cast<CFFVideoFrame*>(frame->Clone()), [](CFFVideoFrame* f) { f->Free(); });
        // A display matrix is nine 32-bit integers, 36 bytes; a shorter block counts as no matrix.
        // AddMetaData leaves an existing "rotate" entry as it is.
        const AVFrameSideData* matrix = av_frame_get_side_data(m_picture->Frame(), AV_FRAME_DATA_DISPLAYMATRIX);
        if (const int turn = ClockwiseTurn(matrix && matrix->size >= 36 ? matrix->data : nullptr))
            CFFMediaFile::AddMetaData(*movie, "rotate", std::to_string(turn).c_str());
    }
    // The file describes one picture; the movie describes it as a stream of
    // pictures lasting the asked duration.
    for (uint32_t i = 0; i < movie->info->streamCount; ++i) {
        Moorland::StreamInfo& s = movie->info->streams[i];
        if (s.type != Moorland::StreamTypeVideo)
            continue;
        // 1000 / 40 is 25, packed as 25/1. The division is in integers, so a frame time that does
        // not divide 1000 would state a wrong rate.
        s.frameRate = Moorland::PackFrameRate(1000 / kStillFrameMs, 1);
        s.duration = StillDurationMs() / 1000.0;
    }
}

// Takes -2 as the first movie and any other number as a movie's id, not its position. The
// reference points into the open file, so it must not be used after another file is adopted.
const FFMovie& CFFImporter::MovieOrThrow(int movieId) const
{
    RequireOpen();
    const FFMovie* movie = movieId == -2 ? m_file->MovieAt(0) : m_file->MovieById(movieId);
    if (!movie)
        QB_FAULT(QB_ERR_UNEXPECTED, "Can't find the movie in the file");
    return *movie;
}

Moorland::IAVSource* CFFImporter::MakeSource(int movieId, int videoStreamId, int audioStreamId,
                                             Moorland::MovieInfo** movieInfo)
{
    const FFMovie& movie = MovieOrThrow(movieId);
    // -2 becomes the first stream of its kind, or -1 when the movie has none.
    if (videoStreamId == -2)
        videoStreamId = CFFMediaFile::FirstStreamId(movie, Moorland::StreamTypeVideo);
    if (audioStreamId == -2)
        audioStreamId = CFFMediaFile::FirstStreamId(movie, Moorland::StreamTypeAudio);
    if (movieInfo)
        *movieInfo = movie.info;
    // A still needs a valid video stream; the audio id is ignored.
    if (m_still) {
        if (videoStreamId < 0 || CFFMediaFile::StreamIndexOf(movie, videoStreamId, Moorland::StreamTypeVideo) < 0)
            QB_FAULT(QB_ERR_BAD_PARAM, "Bad stream id");
        return new CImageSource(m_picture, m_file, movie.info, videoStreamId, StillDurationMs(), kStillFrameMs);
    }
    return new CFFSource(m_file, movie, videoStreamId, audioStreamId, m_settings.decoder);
}

const Moorland::ImporterInfo* CFFImporter::GetInfo()
{
    return Info(m_still);
}

void* CFFImporter::GetInterface(const char* name)
{
    if (!name)
        return nullptr;
    // Each cast picks the exact base before the pointer turns into void*. With several bases their
    // addresses can differ, so the caller must cast back to the very interface it named.
    if (strcmp(name, "IMovieInfoExt") == 0)
        return static_cast<Moorland::IMovieInfoExt*>(this);
    if (strcmp(name, "IAVSourceSetProperty") == 0)
        return static_cast<Moorland::IAVSourceSetProperty*>(this);
    return nullptr;
}

bool CFFImporter::Open(const char* path)
{
    return QB_GUARDED(false, {
        if (!path)
            QB_FAULT(QB_ERR_BAD_POINTER, "Bad pointer");
        OpenFile(path);
        return true;
    });
}

const char* CFFImporter::GetFilePath()
{
    return m_file ? m_file->Path().c_str() : nullptr;
}

uint32_t CFFImporter::GetMovieCount()
{
    return m_file ? m_file->MovieCount() : 0;
}

Moorland::MovieInfo* CFFImporter::GetMovieInfoAt(uint32_t index)
{
    const FFMovie* movie = m_file ? m_file->MovieAt(index) : nullptr;
    return movie ? movie->info : nullptr;
}

Moorland::IAVCompressedSource* CFFImporter::CreatePacketSource(int movieId, int count, const int* streamIds)
{
    return QB_GUARDED(static_cast<Moorland::IAVCompressedSource*>(nullptr), {
        if (m_still)
            QB_FAULT(QB_ERR_MEDIA, "a still picture has no packets to copy");
        const FFMovie& movie = MovieOrThrow(movieId);
        return static_cast<Moorland::IAVCompressedSource*>(new CFFPacketSource(m_file, movie, count, streamIds));
    });
}

// With writable frames asked for, passes the wish on as property 0 of the new source; a source
// without that interface is returned unchanged.
Moorland::IAVSource* CFFImporter::CreateSource(int movieId, int videoStreamId, int audioStreamId)
{
    return QB_GUARDED(static_cast<Moorland::IAVSource*>(nullptr), {
        Moorland::IAVSource* source = MakeSource(movieId, videoStreamId, audioStreamId, nullptr);
        if (m_writableFrames)
            if (auto* setter =
                    static_cast<Moorland::IAVSourceSetProperty*>(source->GetInterface("IAVSourceSetProperty")))
                setter->SetProperty(0, 1);
        return source;
    });
}

uint32_t CFFImporter::GetMovieDuration(int movieId)
{
    if (!m_file)
        return 0;
    // Looks up by id alone: -2 has no special meaning here and gives 0, as an unknown id does.
    const FFMovie* movie = m_file->MovieById(movieId);
    if (!movie)
        return 0;
    return CFFMediaFile::EndMs(*movie, [](const Moorland::StreamInfo&) { return true; });
}

// A null value is stored as an empty text, which for "duration" means the default length. A new
// duration on an open still updates its stream facts at once.
bool CFFImporter::SetOption(const char* name, const char* value)
{
    return QB_GUARDED(false, {
        if (!name)
            QB_FAULT(QB_ERR_BAD_POINTER, "Bad pointer");
        m_options[name] = value ? value : "";
        // Set before the file is opened: the reader that opens it stays open
        // for the one source made next, which reads on with it.
        if (strcmp(name, Moorland::kKeepProbe) == 0)
            m_settings.keepProbe = value && strcmp(value, "1") == 0;
        if (m_still && m_file && strcmp(name, "duration") == 0)
            PrepareStill();
        return true;
    });
}

void CFFImporter::Release()
{
    // The importer must have been made with new, and nothing may touch it after this call.
    delete this;
}

Moorland::IAVSource2* CFFImporter::CreateMultiSource(int movieId, Moorland::SMItemInfo* items, int count)
{
    return QB_GUARDED(static_cast<Moorland::IAVSource2*>(nullptr), {
        if (m_still)
            QB_FAULT(QB_ERR_MEDIA, "a still picture has no streams to export");
        if (!items || count <= 0)
            QB_FAULT(QB_ERR_BAD_PARAM, "No video or audio streams");
        const FFMovie& movie = MovieOrThrow(movieId);
        std::vector<MultiItem> wanted;
        for (int i = 0; i < count; ++i)
            wanted.push_back(MultiItem{items[i].nStreamID, static_cast<int>(items[i].eStreamType), items[i].bCompress});
        // Item indexes stay those of the worker's list, so a subtitle-only
        // read keeps every item and leaves the others unread.
        if (m_settings.subtitlesOnly) {
            // With video, audio and subtitle items at 0, 1 and 2, the first two are marked and the
            // subtitle item keeps index 2.
            for (MultiItem& item : wanted) {
                if (item.type != Moorland::StreamTypeSubtitle)
                    item.skip = true;
            }
        }
        return static_cast<Moorland::IAVSource2*>(new CFFMultiSource(m_file, movie, wanted, m_settings.decoder));
    });
}

const char* CFFImporter::GetValue(const char* key)
{
    if (!key || !m_file)
        return nullptr;
    std::string value;
    if (strcmp(key, "is_interlace") == 0)
        value = m_file->IsInterlaced() ? "1" : "0";
    else if (strcmp(key, "format") == 0)
        value = m_file->FormatName();
    else if (strcmp(key, "duration") == 0)
        value = std::to_string(m_file->DurationMs());
    else
        return nullptr;
    // The map holds the text so that the returned pointer outlives this call. It lasts until the
    // same key is asked again or another file is adopted; asking other keys does not move it.
    std::string& kept = m_values[key];
    kept = value;
    return kept.c_str();
}

// Property 0 asks for writable frames, property 1 for multithreaded decoding. Both reach only
// sources made afterwards.
bool CFFImporter::SetProperty(int property, int value)
{
    switch (property) {
    case 0: m_writableFrames = value != 0; return true;
    case 1: m_settings.decoder.multiThread = value != 0; return true;
    default: return false;
    }
}

int CFFImporter::GetProperty(int property)
{
    switch (property) {
    case 0: return m_writableFrames ? 1 : 0;
    case 1: return m_settings.decoder.multiThread ? 1 : 0;
    // -1 marks an unknown property, apart from the 0 of one that is switched off.
    default: return -1;
    }
}

} // namespace Solvane
