/*
 * Holds one clip of a media file: what the file contains, which movie and streams are chosen, the
 * edits made to it and its thumbnail. OpenImporter probes the file, and UpdateMovieInfos passes
 * the importer's records to SetMovieInfos, which copies them, indexes the streams by kind and
 * derives duration, trims, frame size and crop in that order, each step using earlier ones.
 * UpdateAVSource then makes a playable source for the chosen streams, and UpdateSeixFile writes
 * the clip with its edits as a description file. A source is released before the importer that
 * made it.
 */
#include "cmediasourceitem.h"

#include "cmovieinfoserializer.h"
#include "seixwriting.h"

#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "CTmpFile.h"
#include "IAVImporter.h"
#include "IAVManager.h"
#include "IAVSource.h"
#include "ISimpleEditTimeLine.h"
#include "moorlan_srcutils/moorlan_url.h"
#include "sysutils_string.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace Fablecut {

namespace {

// A refusal of the media manager keeps the code callers know and the
// manager's own reason, which is what the user reads.
[[noreturn]] void ThrowRefusal()
{
    // The reason is put into a string of its own before the new error is raised, so it does not
    // depend on the old record's text. An empty or absent reason becomes "Bad pointer".
    IQuentaException* error = GetQuentaException();
    const char* reason = error->GetExceptionCode() != 0 ? error->GetExceptionMsg() : nullptr;
    QB_THROW(QB_ERR_BAD_POINTER, reason && *reason ? std::string(reason) : std::string("Bad pointer"));
}

// Qt takes a PNG's quality as the opposite of compression: higher is faster and larger. The pixels
// are lossless at any value.
constexpr int kThumbnailPngQuality = 80;

// A NaN fails both comparisons and comes back unchanged, which is why SetCrop tests for it
// separately.
float Clamp(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

// Gives the filter name that UpdateSeixFile writes for an effect. Null means the description gets
// no effect filter.
const char* FilterNameOf(EffectType type)
{
    switch (type) {
    case EffectSimpleGaussBlur: return "simple_gauss_blur";
    case EffectSimpleLaplacianSharpen: return "simple_laplacian_sharpen";
    case EffectGray: return "gray";
    case EffectFlipColor: return "flip_color";
    case EffectInvert: return "invert";
    case EffectAgedFilm: return "aged_film";
    default: return nullptr;
    }
}

} // namespace

// ---------------------------------------------------------------- StreamIndex

const std::vector<int32_t>* StreamIndex::List(Moorland::StreamType type) const
{
    // Each list holds positions in the movie's streams array, in file order. Other stream kinds
    // have no list, so they are neither added nor counted.
    switch (type) {
    case Moorland::StreamTypeAudio: return &m_audio;
    case Moorland::StreamTypeVideo: return &m_video;
    case Moorland::StreamTypeSubtitle: return &m_subtitle;
    default: return nullptr;
    }
}

void StreamIndex::AddStreamIndex(Moorland::StreamType type, unsigned int position)
{
    // The cast only lets the const lookup be shared; this method is not const, so the list may be
    // changed.
    auto* list = const_cast<std::vector<int32_t>*>(List(type));
    if (list)
        list->push_back(static_cast<int32_t>(position));
}

// Turns "the n-th stream of this kind" into a position in the streams array. For streams video,
// audio, audio the audio list is {1, 2}, so audio stream 1 is at position 2. Gives -1 past the end
// or for a kind without a list.
int StreamIndex::GetStreamIndex(Moorland::StreamType type, unsigned int n) const
{
    const auto* list = List(type);
    if (!list || n >= list->size())
        return -1;
    return (*list)[n];
}

int StreamIndex::GetStreamsCount(Moorland::StreamType type) const
{
    const auto* list = List(type);
    return list ? static_cast<int>(list->size()) : 0;
}

int StreamIndex::GetTotalStreamsCount() const
{
    return static_cast<int>(m_audio.size() + m_video.size() + m_subtitle.size());
}

// ------------------------------------------------------------ lifetime, copies

QString CMediaSourceItem::NewSeixPath()
{
    return NewEditDescriptionPath();
}

// Each clip takes a description path of its own because its destructor deletes the file there. A
// shared path would let one clip remove another's file.
CMediaSourceItem::CMediaSourceItem() : m_seixPath(NewSeixPath()) {}

// The path is made anew, not copied, and the copy starts without importer or source; it opens its
// own when needed.
CMediaSourceItem::CMediaSourceItem(const CMediaSourceItem& other)
    : IDCPlaySourceItem(), ISourceDataItem(), m_seixPath(NewSeixPath())
{
    CopyFrom(other);
}

CMediaSourceItem& CMediaSourceItem::operator=(const CMediaSourceItem& other)
{
    // Without this test the clip would free its own movie records and then try to copy from them.
    if (this == &other)
        return *this;
    // CopyFrom appends to the movie list and does not touch importer or source, so all three have
    // to be emptied first.
    ReleaseSource();
    ReleaseImporter();
    ClearMovieInfos();
    CopyFrom(other);
    return *this;
}

CMediaSourceItem::~CMediaSourceItem()
{
    ClearMovieInfos();
    ReleaseSource();
    ReleaseImporter();
    if (m_seixWriter) {
        m_seixWriter->Release();
        m_seixWriter = nullptr;
    }
    // The description is a working file of this object and goes with it.
    if (!m_seixPath.isEmpty() && QFile::exists(m_seixPath))
        QFile::remove(m_seixPath);
}

// Copies the clip's data and edits but not its importer, source, description writer or path. The
// movie list must be empty on entry, since records are appended. Movie records are copied in depth
// because each clip frees its own.
void CMediaSourceItem::CopyFrom(const CMediaSourceItem& other)
{
    m_duration = other.m_duration;
    m_startPoint = other.m_startPoint;
    m_name = other.m_name;
    m_path = other.m_path;
    m_itemType = other.m_itemType;
    m_trim = other.m_trim;
    m_crop = other.m_crop;
    m_turn = other.m_turn;
    m_audio = other.m_audio;
    m_effect = other.m_effect;
    m_3d = other.m_3d;
    m_interlaced = other.m_interlaced;
    m_manager = other.m_manager;
    m_importerName = other.m_importerName;
    m_pixelWidth = other.m_pixelWidth;
    m_pixelHeight = other.m_pixelHeight;
    m_viewWidth = other.m_viewWidth;
    m_viewHeight = other.m_viewHeight;
    m_thumbnail = other.m_thumbnail;
    m_thumbnailPng = other.m_thumbnailPng;
    m_thumbnailDecoded = other.m_thumbnailDecoded;
    m_movies.reserve(other.m_movies.size());
    for (Moorland::MovieInfo* movie : other.m_movies) {
        // Zeroed memory gives CopyMovieInfo an empty record to fill. The record joins the list
        // only once complete, so until then it has to be freed here.
        auto* copy = static_cast<Moorland::MovieInfo*>(calloc(1, sizeof(Moorland::MovieInfo)));
        if (!copy)
            QB_THROW(QB_ERR_NO_MEMORY, "No enough memory");
        try {
            CopyMovieInfo(*movie, *copy);
        } catch (...) {
            free(copy);
            throw;
        }
        m_movies.push_back(copy);
    }
    m_streamIndex = other.m_streamIndex;
    m_curMovie = other.m_curMovie;
    m_curAudio = other.m_curAudio;
    m_curVideo = other.m_curVideo;
    m_curSubtitle = other.m_curSubtitle;
    m_srcVideoId = other.m_srcVideoId;
    m_srcAudioId = other.m_srcAudioId;
    m_modified = other.m_modified;
    m_fileSize = other.m_fileSize;
    m_frameValue = other.m_frameValue;
}

void CMediaSourceItem::Free()
{
    // The clip must have been made with new, as CloneDataItem does, and must not be used after
    // this call.
    delete this;
}

ISourceDataItem* CMediaSourceItem::CloneDataItem()
{
    return new CMediaSourceItem(*this);
}

// ------------------------------------------------------------------ accessors

void* CMediaSourceItem::GetInterFace(const char* name)
{
    // The result is a void pointer, so each cast picks the exact base or member the name stands
    // for. The caller has to cast back to that same interface type, because bases of one object
    // can lie at different addresses.
    if (!name)
        return nullptr;
    if (strcmp(name, DC_PLAYSOURCE_INTERFACE) == 0)
        return static_cast<IDCPlaySourceItem*>(this);
    if (strcmp(name, IDCDATAITEMEX_INTERFACE) == 0)
        return static_cast<ISourceDataItem*>(this);
    if (strcmp(name, EDITINFO_TRIM_INTERFACE) == 0)
        return static_cast<IEditInfoTrim*>(&m_trim);
    if (strcmp(name, EDITINFO_AUDIOEDIT_INTERFACE) == 0)
        return static_cast<IEditInfoAudioEdit*>(&m_audio);
    // Only clips with a picture (type 0) offer the picture edits below; trim and audio edits above
    // are open to every type.
    if (m_itemType != 0)
        return nullptr;
    if (strcmp(name, EDITINFO_VIDEOEFFECT_INTERFACE) == 0)
        return static_cast<IEditInfoVideoEffect*>(&m_effect);
    if (strcmp(name, EDITINFO_VIDEOTURN_INTERFACE) == 0)
        return static_cast<IEditInfoVideoTurn*>(&m_turn);
    if (strcmp(name, EDITINFO_3DEFFECT_INTERFACE) == 0)
        return static_cast<IEditInfo3DEffect*>(&m_3d);
    return nullptr;
}

// Records the file's time and size along with the path; a missing file gives an invalid date and
// size 0. An importer already open is not changed, and OpenImporter keeps using it, so call
// CloseImporter first when moving to another file.
void CMediaSourceItem::SetSrcFileFullPath(QString path)
{
    m_path = path;
    QFileInfo info(path);
    if (info.exists()) {
        m_modified = info.lastModified();
        m_fileSize = info.size();
    } else {
        m_modified = QDateTime();
        m_fileSize = 0;
    }
}

void CMediaSourceItem::SetThumbnailPic(QString path)
{
    // A file that cannot be loaded gives a null image, which then stands for no thumbnail.
    SetThumbnailPic(QImage(path));
}

void CMediaSourceItem::SetThumbnailPic(const QImage& image)
{
    m_thumbnail = image;
    // The old bytes would belong to another picture, and GetThumbnailPng prefers bytes over the
    // image. Marking the image decoded keeps GetThumbnailData from loading over it.
    m_thumbnailPng.clear();
    m_thumbnailDecoded = true;
}

void CMediaSourceItem::SetThumbnailPng(const QByteArray& png)
{
    // The bytes are decoded only when GetThumbnailData first asks for the picture. Empty bytes
    // count as decoded, as there is nothing to load.
    m_thumbnail = QImage();
    m_thumbnailPng = png;
    m_thumbnailDecoded = png.isEmpty();
}

const QImage* CMediaSourceItem::GetThumbnailData() const
{
    // Decodes on first use and changes members although the method is const, so two threads must
    // not make the first call at the same time. The pointer itself is not null, but the image it
    // points to may be.
    if (!m_thumbnailDecoded) {
        // Damaged bytes leave no thumbnail, as a failed grab would.
        m_thumbnail.loadFromData(m_thumbnailPng, "PNG");
        // Set even when loading fails, so damaged bytes are not decoded again on each call.
        m_thumbnailDecoded = true;
    }
    return &m_thumbnail;
}

QByteArray CMediaSourceItem::GetThumbnailPng() const
{
    // Stored bytes are returned as they are, without a new encoding. With neither bytes nor a
    // picture the result is empty.
    if (!m_thumbnailPng.isEmpty() || m_thumbnail.isNull())
        return m_thumbnailPng;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A light compression: every imported file pays for it, and the file
    // grows only a little.
    m_thumbnail.save(&buffer, "PNG", kThumbnailPngQuality);
    return png;
}

void CMediaSourceItem::CacheThumbnailPng()
{
    // Keeps the encoded bytes, so later calls of GetThumbnailPng need not compress the picture
    // again.
    m_thumbnailPng = GetThumbnailPng();
}

QString CMediaSourceItem::GetSourceFormat() const
{
    const Moorland::MovieInfo* movie = GetCurMovieInfo();
    if (!movie || !movie->format)
        return QString("");
    return QString::fromUtf8(movie->format);
}

// ------------------------------------------------------------ crop and trims

void CMediaSourceItem::SetCrop(const rect_t& r)
{
    const float w = static_cast<float>(m_pixelWidth);
    const float h = static_cast<float>(m_pixelHeight);
    const rect_t previous = m_crop;
    // Every edge lies in the frame; a crop wider than a tiny frame cannot be had.
    const float minW = w < 40.0f ? w : 40.0f;
    const float minH = h < 40.0f ? h : 40.0f;

    rect_t c{Clamp(r.left, 0, w), Clamp(r.top, 0, h), Clamp(r.right, 0, w), Clamp(r.bottom, 0, h)};
    // Clamp lets NaN through, so such an edge falls back to the frame's edge on its side.
    if (std::isnan(r.left))
        c.left = 0;
    if (std::isnan(r.top))
        c.top = 0;
    if (std::isnan(r.right))
        c.right = w;
    if (std::isnan(r.bottom))
        c.bottom = h;
    // Crossed edges collapse to zero width and then meet the minimum test below. In a 1920 wide
    // frame, left 500 and right 300 give 300 and 300, and the previous left and right come back.
    if (c.left > c.right)
        c.left = c.right;
    if (c.top > c.bottom)
        c.top = c.bottom;
    if (c.right - c.left < minW) {
        if (c.right < minW) {
            c.right = minW;
        } else if (c.left + minW > w) {
            // Near the right edge there is no room to widen to the right, so the left edge moves.
            // In a 1920 wide frame, 1900 to 1920 becomes 1880 to 1920.
            c.left = c.right - minW;
        } else {
            // Elsewhere a crop that is too narrow is refused by restoring the previous left and
            // right. The vertical edges are judged on their own, so they may still change.
            c.left = previous.left;
            c.right = previous.right;
        }
    }
    if (c.bottom - c.top < minH) {
        if (c.bottom < minH) {
            c.bottom = minH;
        } else if (c.top + minH > h) {
            c.top = c.bottom - minH;
        } else {
            c.top = previous.top;
            c.bottom = previous.bottom;
        }
    }
    m_crop = c;
}

void CMediaSourceItem::SetCrop(float left, float top, float right, float bottom)
{
    SetCrop(rect_t{left, top, right, bottom});
}

double CMediaSourceItem::GetPictureSeconds() const
{
    const Moorland::MovieInfo* movie = GetCurMovieInfo();
    for (uint32_t i = 0; movie && i < movie->streamCount; ++i) {
        const Moorland::StreamInfo& s = movie->streams[i];
        // A picture's length is the inverse of its rate: 30000/1001 gives 1001/30000, about 0.033
        // s. The first video stream with a usable rate decides, and both halves must be nonzero,
        // as either would spoil the division or its result.
        if (s.type == Moorland::StreamTypeVideo && Moorland::FrameRateNum(s.frameRate) &&
            Moorland::FrameRateDen(s.frameRate))
            return double(Moorland::FrameRateDen(s.frameRate)) / Moorland::FrameRateNum(s.frameRate);
    }
    // Without a known rate, 25 pictures a second are assumed.
    return 0.04;
}

// Trims keep at least one picture: a piece shorter than that would play as
// nothing, or be written as the whole file.
void CMediaSourceItem::SetTrimStartPoint(const CBaseTime& time, bool bExact)
{
    CBaseTime v = time;
    // An exact time is stored as given, outside the limits if need be; only the other path clamps.
    if (!bExact) {
        if (v > m_duration)
            v = m_duration;
        if (v > m_trim.GetTrimEndPoint() - GetPictureSeconds())
            v = m_trim.GetTrimEndPoint() - GetPictureSeconds();
        // Zero is tested last because the step before can go below it: an end of 0.02 s less a
        // picture of 0.04 s gives -0.02.
        if (v < 0.0)
            v = 0.0;
    }
    m_trim.SetTrimStartPoint(v);
    // The stored length is derived from both ends, so it has to be renewed whenever either of them
    // moves.
    m_trim.SetTrimDuration(m_trim.GetTrimEndPoint() - m_trim.GetTrimStartPoint());
}

void CMediaSourceItem::SetTrimEndPoint(const CBaseTime& time, bool bExact)
{
    CBaseTime v = time;
    if (!bExact) {
        if (v < m_trim.GetTrimStartPoint() + GetPictureSeconds())
            v = m_trim.GetTrimStartPoint() + GetPictureSeconds();
        // The file's end wins over the one-picture minimum, so it is tested after it. With start
        // 9.98, a picture of 0.04 and a duration of 10, an end of 9.99 is first raised to 10.02
        // and then cut to 10.
        if (v > m_duration)
            v = m_duration;
        if (v < 0.0)
            v = 0.0;
    }
    m_trim.SetTrimEndPoint(v);
    m_trim.SetTrimDuration(m_trim.GetTrimEndPoint() - m_trim.GetTrimStartPoint());
}

void CMediaSourceItem::UpdateTrimInfo()
{
    // Zero is accepted whatever the old end was, and the new end is then measured from that zero,
    // not from an old start. The duration must be up to date before this call.
    SetTrimStartPoint(CBaseTime(0.0), false);
    SetTrimEndPoint(m_duration, false);
}

void CMediaSourceItem::SetRotationAngle(int angle)
{
    // Cuts the angle down to a quarter turn from 0 to 270. 450 gives 5 quarters and is stored as
    // 90; -90 gives -90 and is stored as 270; 100 is stored as 90.
    const int q = angle / 90;
    int stored = (q % 4) * 90;
    if (stored < 0)
        stored += 360;
    m_turn.SetRotationAngle(stored);
}

bool CMediaSourceItem::EditInfoEqualWith(const CMediaSourceItem& other) const
{
    // Crop edges are floats that may have been through calculations, so tiny differences count as
    // equal. Only edits and the start point are compared, not the file, streams or thumbnail.
    auto near = [](float a, float b) { return std::fabs(a - b) < 0.0001f; };
    return m_trim == other.m_trim && m_startPoint == other.m_startPoint && near(m_crop.left, other.m_crop.left) &&
           near(m_crop.top, other.m_crop.top) && near(m_crop.right, other.m_crop.right) &&
           near(m_crop.bottom, other.m_crop.bottom) && m_turn == other.m_turn && m_audio == other.m_audio &&
           m_effect == other.m_effect && m_3d == other.m_3d;
}

// ------------------------------------------------------------------- probing

bool CMediaSourceItem::OpenImporter()
{
    // The old error and refusal are cleared even when an importer is already open, so whatever is
    // recorded afterwards comes from this call.
    GetQuentaException()->Clear();
    m_refusal = QuentaBased::Failure();
    // An open importer is kept and returned as success at once. A new one stays in the holder
    // until a picture stream has been found, so m_importer is never set to a file that was
    // refused.
    const bool ok = QB_GUARDED(false, {
        if (m_importer)
            return true;
        if (!m_manager)
            QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
        const QByteArray path = m_path.toUtf8();
        Moorland::IAVImporter* importer = m_manager->CreateImporter(path.constData());
        if (!importer)
            ThrowRefusal();
        ImporterHolder guard(importer);

        const Moorland::ImporterInfo* info = importer->GetInfo();
        m_importerName = info && info->name ? info->name : "";

        m_interlaced = false;
        auto* ext = static_cast<Moorland::IMovieInfoExt*>(importer->GetInterface("IMovieInfoExt"));
        if (ext) {
            // The importer answers in text, and any number but 0 means interlaced. Without an
            // answer the clip stays progressive.
            const char* value = ext->GetValue("is_interlace");
            if (value)
                m_interlaced = QuentaBased::StrToInt(value) != 0;
        }

        uint32_t videoStreams = 0;
        const uint32_t movies = importer->GetMovieCount();
        for (uint32_t i = 0; i < movies; ++i) {
            const Moorland::MovieInfo* movie = importer->GetMovieInfoAt(i);
            if (!movie || !movie->streams)
                continue;
            // Streams are counted over all movies, so a picture in any of them is enough.
            for (uint32_t j = 0; j < movie->streamCount; ++j)
                if (movie->streams[j].type == Moorland::StreamTypeVideo)
                    ++videoStreams;
        }
        if (videoStreams == 0) {
            // The structured refusal is kept beside the thrown error, so a caller can tell a file
            // without a picture from other failures.
            m_refusal =
                QuentaBased::Failure{FailureKind::NotMedia, {{"file", m_path.toStdString()}, {"why", "NoPicture"}}};
            QB_THROW(QB_ERR_MEDIA, "No Video StreamInfo");
        }
        m_importer = guard.release();
        return true;
    });
    // The same type that SetMovieInfos gives a clip with neither picture nor sound. It also closes
    // the picture interfaces in GetInterFace.
    if (!ok)
        m_itemType = 64;
    return ok;
}

void CMediaSourceItem::ReleaseSource()
{
    if (m_source) {
        m_source->Release();
        m_source = nullptr;
    }
}

void CMediaSourceItem::ReleaseImporter()
{
    if (m_importer) {
        m_importer->Release();
        m_importer = nullptr;
    }
}

void CMediaSourceItem::CloseImporter()
{
    // The source was created by the importer, so it goes first.
    ReleaseSource();
    ReleaseImporter();
}

void CMediaSourceItem::UpdateMovieInfos()
{
    // Without an importer the records already held stay as they are. Otherwise the importer's own
    // records are only passed on; SetMovieInfos makes the copies that the clip keeps.
    if (!m_importer)
        return;
    std::vector<Moorland::MovieInfo*> movies;
    const uint32_t count = m_importer->GetMovieCount();
    for (uint32_t i = 0; i < count; ++i) {
        Moorland::MovieInfo* movie = m_importer->GetMovieInfoAt(i);
        if (movie)
            movies.push_back(movie);
    }
    SetMovieInfos(movies.data(), static_cast<unsigned int>(movies.size()));
}

void CMediaSourceItem::CopyMovieInfo(const Moorland::MovieInfo& from, Moorland::MovieInfo& to)
{
    // The helper takes the target first and a source that is not const, hence the swapped order
    // and the cast.
    Fablecut::CopyMovieInfo(to, const_cast<Moorland::MovieInfo&>(from));
}

void CMediaSourceItem::ClearMovieInfos()
{
    for (Moorland::MovieInfo* movie : m_movies)
        FreeMovieInfo(movie);
    // Records and stream index run in parallel by movie number, so they are emptied together. The
    // chosen movie and streams are left, for SetMovieInfos to fit to new records.
    m_movies.clear();
    m_streamIndex.clear();
}

// Copies the given records into m_movies, which must already have one null slot for each, and
// builds the index beside them. It may throw halfway; SetMovieInfos then frees what was made.
void CMediaSourceItem::InitMovieState(Moorland::MovieInfo** movies)
{
    const size_t count = m_movies.size();
    m_streamIndex.assign(count, StreamIndex());
    // A clip without a choice starts with its first movie; an earlier choice is kept.
    if (m_curMovie == -1 && count > 0)
        m_curMovie = 0;
    for (size_t i = 0; i < count; ++i) {
        Moorland::MovieInfo* copy = static_cast<Moorland::MovieInfo*>(calloc(1, sizeof(Moorland::MovieInfo)));
        if (!copy)
            QB_THROW(QB_ERR_NO_MEMORY, "No enough memory");
        try {
            CopyMovieInfo(*movies[i], *copy);
        } catch (...) {
            free(copy);
            throw;
        }
        // Stored at once, so that a failure on a later movie still finds this copy in the list and
        // frees it.
        m_movies[i] = copy;
        const bool current = static_cast<int>(i) == m_curMovie;
        StreamIndex& index = m_streamIndex[i];
        const uint32_t streams = copy->streams ? copy->streamCount : 0;
        for (uint32_t j = 0; j < streams; ++j) {
            const auto type = static_cast<Moorland::StreamType>(copy->streams[j].type);
            int32_t* cur = nullptr;
            if (type == Moorland::StreamTypeVideo)
                cur = &m_curVideo;
            else if (type == Moorland::StreamTypeAudio)
                cur = &m_curAudio;
            else if (type == Moorland::StreamTypeSubtitle)
                cur = &m_curSubtitle;
            else
                continue;
            // The count before adding is this stream's number within its kind, 0 for the first.
            // After AddStreamIndex it would be one too high.
            if (current && *cur == -1)
                *cur = index.GetStreamsCount(type);
            index.AddStreamIndex(type, j);
        }
    }
}

bool CMediaSourceItem::SetMovieInfos(Moorland::MovieInfo** movies, unsigned int count)
{
    // Only memory can fail here; the clip is then left without movies.
    return QB_GUARDED(false, {
        // The movies given may be this clip's own records: copy before clearing.
        std::vector<Moorland::MovieInfo*> given;
        std::vector<Moorland::MovieInfo*> owned;
        if (movies) {
            for (unsigned int i = 0; i < count; ++i)
                if (movies[i])
                    given.push_back(movies[i]);
        }
        const bool ownArray = movies && !m_movies.empty() && movies == m_movies.data();
        if (ownArray) {
            // The given records are this clip's own, so they are set aside and freed only after
            // copying. Just the array that GetMovieInfos returns is recognised; its records passed
            // in another array would be freed before they are copied.
            owned.swap(m_movies);
            m_streamIndex.clear();
        } else {
            ClearMovieInfos();
        }

        // Choices carried over (a copy or an earlier call) must fit the new movies.
        if (m_curMovie >= static_cast<int>(given.size()) || m_curMovie < -1)
            ResetStreamChoice();
        m_movies.assign(given.size(), nullptr);
        try {
            InitMovieState(given.data());
        } catch (...) {
            // Both the records set aside and the copies made so far belong to the clip here, and
            // no list would hold them after the throw.
            for (Moorland::MovieInfo* movie : owned)
                FreeMovieInfo(movie);
            for (Moorland::MovieInfo*& movie : m_movies)
                FreeMovieInfo(movie);
            m_movies.clear();
            m_streamIndex.clear();
            ResetStreamChoice();
            throw;
        }
        for (Moorland::MovieInfo* movie : owned)
            FreeMovieInfo(movie);

        // A stream choice past the new counts falls back to the first of its kind.
        if (m_curMovie >= 0) {
            const StreamIndex& index = m_streamIndex[m_curMovie];
            auto fit = [&index](int32_t& cur, Moorland::StreamType type) {
                const int n = index.GetStreamsCount(type);
                // A carried-over choice of stream 3 where only 2 exist becomes 0, or -1 when the
                // movie has none of that kind. An unset choice becomes 0 as soon as there is a
                // stream.
                if (cur >= n || cur < -1)
                    cur = n > 0 ? 0 : -1;
                else if (cur == -1 && n > 0)
                    cur = 0;
            };
            fit(m_curVideo, Moorland::StreamTypeVideo);
            fit(m_curAudio, Moorland::StreamTypeAudio);
            fit(m_curSubtitle, Moorland::StreamTypeSubtitle);
        } else {
            // Without a movie no stream number means anything.
            m_curVideo = m_curAudio = m_curSubtitle = -1;
        }

        UpdateDurationInfo();
        UpdateTrimInfo();
        UpdateVideoFrameInfo();
        UpdateCropInfo();
        if (GetStreamCount(Moorland::StreamTypeVideo) > 0)
            m_itemType = 0;
        else if (GetStreamCount(Moorland::StreamTypeAudio) > 0)
            m_itemType = 1;
        else
            m_itemType = 64;
        return true;
    });
}

void CMediaSourceItem::ResetStreamChoice()
{
    m_curMovie = -1;
    m_curVideo = m_curAudio = m_curSubtitle = -1;
}

// The array and its records stay the clip's and last until its movies are set, cleared or assigned
// again. An empty clip gives null and a count of 0.
Moorland::MovieInfo** CMediaSourceItem::GetMovieInfos(int& count)
{
    count = static_cast<int>(m_movies.size());
    return m_movies.empty() ? nullptr : m_movies.data();
}

Moorland::MovieInfo* CMediaSourceItem::GetMovieInfo(int index) const
{
    // As unsigned, a negative index becomes a huge number, so one comparison covers both ends.
    if (static_cast<unsigned int>(index) >= m_movies.size())
        return nullptr;
    return m_movies[index];
}

Moorland::MovieInfo* CMediaSourceItem::GetCurMovieInfo() const
{
    if (m_curMovie < 0)
        return nullptr;
    return GetMovieInfo(m_curMovie);
}

const Moorland::StreamInfo* CMediaSourceItem::GetStreamInfo(Moorland::StreamType type, int n) const
{
    // n counts within one kind; the index turns it into a position in the streams array, which is
    // checked against the record before use. The pointer leads into the clip's own record and must
    // not outlive it.
    const Moorland::MovieInfo* movie = GetCurMovieInfo();
    if (!movie || n < 0 || static_cast<size_t>(m_curMovie) >= m_streamIndex.size())
        return nullptr;
    const int position = m_streamIndex[m_curMovie].GetStreamIndex(type, static_cast<unsigned int>(n));
    if (position < 0 || !movie->streams || static_cast<uint32_t>(position) >= movie->streamCount)
        return nullptr;
    return &movie->streams[position];
}

int CMediaSourceItem::GetStreamCount(Moorland::StreamType type) const
{
    // The movie choice must fit both the records and the index before either is used.
    if (!GetCurMovieInfo() || static_cast<size_t>(m_curMovie) >= m_streamIndex.size())
        return 0;
    return m_streamIndex[m_curMovie].GetStreamsCount(type);
}

int CMediaSourceItem::GetCurStreamIndex(Moorland::StreamType type) const
{
    switch (type) {
    case Moorland::StreamTypeVideo: return m_curVideo;
    case Moorland::StreamTypeAudio: return m_curAudio;
    case Moorland::StreamTypeSubtitle: return m_curSubtitle;
    default: return -1;
    }
}

const Moorland::StreamInfo* CMediaSourceItem::GetCurStreamInfo(Moorland::StreamType type) const
{
    return GetStreamInfo(type, GetCurStreamIndex(type));
}

// An id is what the importer calls the movie or stream, and CreateSource takes ids. The chosen
// numbers kept in this clip are only positions, so they are translated here and in the two methods
// below.
int CMediaSourceItem::GetCurMovieID() const
{
    const Moorland::MovieInfo* movie = GetCurMovieInfo();
    return movie ? movie->id : -1;
}

int CMediaSourceItem::GetCurVideoStreamID() const
{
    const Moorland::StreamInfo* stream = GetCurStreamInfo(Moorland::StreamTypeVideo);
    return stream ? stream->id : -1;
}

int CMediaSourceItem::GetCurAudioStreamID() const
{
    const Moorland::StreamInfo* stream = GetCurStreamInfo(Moorland::StreamTypeAudio);
    return stream ? stream->id : -1;
}

bool CMediaSourceItem::SetCurStreamIndex(Moorland::StreamType type, int index)
{
    // False also means that nothing changed, so it is not by itself a failure.
    if (index == GetCurStreamIndex(type))
        return false;
    // The unsigned comparison refuses -1 too, so a chosen stream cannot be switched off here.
    if (!GetCurMovieInfo() || static_cast<unsigned int>(index) >= static_cast<unsigned int>(GetStreamCount(type)))
        return false;
    switch (type) {
    case Moorland::StreamTypeVideo:
        // Another picture may have another length and size, so trims and crop go back to the
        // whole. The duration comes before the trims that are limited by it, and the frame size
        // before the crop that is taken from it.
        m_curVideo = index;
        UpdateDurationInfo();
        UpdateTrimInfo();
        UpdateVideoFrameInfo();
        UpdateCropInfo();
        break;
    case Moorland::StreamTypeAudio: {
        m_curAudio = index;
        UpdateDurationInfo();
        // A new sound stream leaves the picture as it was, so the user's trims are kept and only
        // fitted to the new duration. Trims of 2 to 10 s become 2 to 8 s when the duration falls
        // to 8.
        const CBaseTime start = m_trim.GetTrimStartPoint();
        const CBaseTime end = m_trim.GetTrimEndPoint();
        SetTrimStartPoint(start, false);
        SetTrimEndPoint(end, false);
        break;
    }
    case Moorland::StreamTypeSubtitle: m_curSubtitle = index; break;
    default: return false;
    }
    return true;
}

void CMediaSourceItem::UpdateDurationInfo()
{
    // A whole clip spans its file: from the first start of the movie's
    // pictures and sound to the last end of the streams it plays. Each
    // stream record holds its own start (100 ns units) beside its own
    // length, so a stream that starts late ends that much later.
    const Moorland::MovieInfo* movie = GetCurMovieInfo();
    auto plays = [](const Moorland::StreamInfo& s) {
        return (s.type == Moorland::StreamTypeVideo || s.type == Moorland::StreamTypeAudio) && s.duration > 0;
    };
    // The origin is taken over every picture and sound stream of the movie, chosen or not, so
    // switching streams does not shift the clip's zero.
    int64_t origin = INT64_MAX;
    for (uint32_t i = 0; movie && movie->streams && i < movie->streamCount; ++i) {
        if (plays(movie->streams[i]))
            origin = std::min(origin, movie->streams[i].extraValue);
    }
    double span = 0.0;
    for (const Moorland::StreamType type : {Moorland::StreamTypeAudio, Moorland::StreamTypeVideo}) {
        const int32_t cur = type == Moorland::StreamTypeAudio ? m_curAudio : m_curVideo;
        const Moorland::StreamInfo* s = cur >= 0 ? GetCurStreamInfo(type) : nullptr;
        if (!s || s->duration <= 0)
            continue;
        // With a picture from 0 for 10 s and sound from 5,000,000 (0.5 s) for 10 s, the sound is
        // 0.5 s late and ends at 10.5 s, which becomes the span.
        const double late = plays(*s) && s->extraValue > origin
                                ? (static_cast<double>(s->extraValue) - static_cast<double>(origin)) / 1e7
                                : 0.0;
        span = std::max(span, late + s->duration);
    }
    m_duration = span;
}

void CMediaSourceItem::UpdateVideoFrameInfo()
{
    const Moorland::StreamInfo* video = GetCurStreamInfo(Moorland::StreamTypeVideo);
    const uint32_t w = video && video->width > 0 ? static_cast<uint32_t>(video->width) : 0;
    const uint32_t h = video && video->height > 0 ? static_cast<uint32_t>(video->height) : 0;
    // The display size starts as the pixel size and stays so when the stream has no usable aspect.
    // Without a video stream all four become 0.
    m_pixelWidth = m_viewWidth = w;
    m_pixelHeight = m_viewHeight = h;
    if (!video || w == 0 || h == 0)
        return;
    // The pixel aspect x:y is packed into one word, x in the upper 16 bits and y in the lower. The
    // test below accepts it only when neither is 0.
    const uint32_t x = video->aspect >> 16;
    const uint32_t y = video->aspect & 0xFFFFu;
    if (video->aspect >= 0x10000u && y != 0) {
        // The display size stretches the height by y/x.
        const uint32_t yh = y * h;
        // The width is kept and the height takes the whole correction. For 720x576 with 16:15, yh
        // is 8640, the ratio 11520/8640 or 4:3, and the display height 540.
        const double ratio = (static_cast<double>(x) * w) / static_cast<double>(yh);
        const double viewH = static_cast<double>(w) / ratio;
        if (viewH >= 0 && viewH < 4294967296.0)
            m_viewHeight = static_cast<uint32_t>(viewH);
    }
}

void CMediaSourceItem::UpdateCropInfo()
{
    // The whole frame, in stored pixels and not in display size.
    m_crop = rect_t{0, 0, static_cast<float>(m_pixelWidth), static_cast<float>(m_pixelHeight)};
}

// ---------------------------------------------------------- playable source

void CMediaSourceItem::FreeAVSource()
{
    // The importer stays open, so the next UpdateAVSource need not probe the file again.
    ReleaseSource();
}

bool CMediaSourceItem::NeedUpdateSource()
{
    // Compares stream ids only: it tells whether the choice has moved since a source was last
    // made, not whether a source is held.
    return GetCurVideoStreamID() != m_srcVideoId || GetCurAudioStreamID() != m_srcAudioId;
}

bool CMediaSourceItem::UpdateAVSource()
{
    GetQuentaException()->Clear();
    // A source that already plays the chosen streams is kept; one made for other streams is
    // released and replaced. The ids are stored only after CreateSource succeeds, so a failed
    // attempt does not look like a finished switch.
    return QB_GUARDED(false, {
        OpenImporter();
        if (!m_importer)
            QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
        GetQuentaException()->Clear();
        const int video = GetCurVideoStreamID();
        const int audio = GetCurAudioStreamID();
        if (m_source && (video != m_srcVideoId || audio != m_srcAudioId))
            ReleaseSource();
        const Moorland::MovieInfo* movie = GetCurMovieInfo();
        if (!movie || movie->id == -1)
            QB_THROW(QB_ERR_NOT_FOUND, "cannot locate current movie");
        if (m_source)
            return true;
        if (video == -1 && audio == -1)
            QB_THROW(QB_ERR_MEDIA, "The clip has no picture or sound to play");
        auto* property = static_cast<Moorland::IAVSourceSetProperty*>(m_importer->GetInterface("IAVSourceSetProperty"));
        if (property)
            property->SetProperty(1, 1);
        Moorland::IAVSource* source = m_importer->CreateSource(movie->id, video, audio);
        if (!source)
            ThrowRefusal();
        // Only a source that exists says which streams it plays.
        m_source = source;
        m_srcVideoId = video;
        m_srcAudioId = audio;
        return true;
    });
}

// -------------------------------------------------------- edit description

void CMediaSourceItem::UpdateSeixFile(bool bWithEdit)
{
    // Without a movie there is nothing to describe, and any file written earlier is left alone.
    if (m_curMovie == -1)
        return;
    // Trims, interlacing and output format are written on every call; bWithEdit adds crop, filters
    // and audio edits. A missing stream is written into the address as -2, whereas UpdateAVSource
    // passes -1. The entry only points at the address and importer name, so both strings must live
    // until InsertClip returns.
    QB_GUARDED_VOID({
        if (!m_manager)
            QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
        if (!m_seixWriter)
            m_seixWriter = m_manager->CreateImporterByName("SimpleEditImporter");
        // The writer lives for this call only, whatever happens below.
        ImporterHolder writer(m_seixWriter);
        m_seixWriter = nullptr;
        if (!writer)
            QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
        auto* timeline = static_cast<Moorland::ISimpleEditTimeLine*>(writer->GetInterface("ISimpleEditTimeLine"));
        if (!timeline)
            QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
        timeline->ClearTimeLine();

        const Moorland::StreamInfo* video = GetCurStreamInfo(Moorland::StreamTypeVideo);
        const Moorland::StreamInfo* audio = GetCurStreamInfo(Moorland::StreamTypeAudio);
        Moorland::CSourceURL url(m_path.toUtf8().toStdString());
        url.SetMovieID(GetCurMovieID());
        url.SetAudioStreamID(audio ? audio->id : -2);
        url.SetVideoStreamID(video ? video->id : -2);
        const std::string address = url.GetURL();

        Moorland::SimpleEditClipEntry entry{};
        entry.sourceAddress = address.c_str();
        entry.importerName = m_importerName.c_str();
        entry.trimStartMs = TrimMillisecond(m_trim.GetTrimStartPoint());
        entry.trimEndMs = TrimMillisecond(m_trim.GetTrimEndPoint());
        if (bWithEdit && video) {
            // The description wants the distance cut from each side, while the crop holds edge
            // positions. For a width of 1920 and a right edge of 1800 the right margin is 120.
            entry.leftMargin = CropMarginOf(m_crop.left);
            entry.topMargin = CropMarginOf(m_crop.top);
            entry.rightMargin = CropMarginOf(static_cast<double>(video->width) - m_crop.right);
            entry.bottomMargin = CropMarginOf(static_cast<double>(video->height) - m_crop.bottom);
        }
        timeline->InsertClip(0, &entry);

        if (bWithEdit) {
            // Filters are added in a fixed order: effect, colour, then reversal. Changing it would
            // change the order in which they stand in the description.
            if (const char* filter = FilterNameOf(GetEffectType()))
                timeline->AddClipFilter(0, timeline->GetClipHandle(0), filter, nullptr, nullptr);
            // One filter carries all three values, so it is added as soon as one of them is not 0.
            if (GetBrightness() != 0 || GetContrast() != 0 || GetSaturation() != 0) {
                // The value array below holds pointers into these strings, so they need names and
                // must outlive the call. Both arrays end with a null instead of a count.
                const std::string b = std::to_string(GetBrightness());
                const std::string c = std::to_string(GetContrast());
                const std::string s = std::to_string(GetSaturation());
                const char* names[] = {"brightness", "contrast", "saturation", nullptr};
                const char* values[] = {b.c_str(), c.c_str(), s.c_str(), nullptr};
                timeline->AddClipFilter(0, timeline->GetClipHandle(0), "brightness_contrast", names, values);
            }
            // Both directions share one filter, and each is written as "1" or "0".
            if (IsMirror() || IsVerReverse()) {
                const char* names[] = {"mirror", "vertical", nullptr};
                const char* values[] = {IsMirror() ? "1" : "0", IsVerReverse() ? "1" : "0", nullptr};
                timeline->AddClipFilter(0, timeline->GetClipHandle(0), "reverse", names, values);
            }
            if (IsEnableAudioReplace()) {
                // Keeps the converted path alive while the timeline reads the pointer to it.
                const QByteArray replace = GetAudioReplaceFullPath().toUtf8();
                timeline->SetReplaceAudio(replace.constData(), 0, IsAudioReplaceLoop() ? 1 : 0);
            }
            // 1.0 leaves the sound unchanged, so a volume within 0.0001 of it is not written.
            if (std::fabs(GetVolume() - 1.0) > 0.0001)
                timeline->SetClipVolume(0, GetVolume());
            if (GetMute())
                timeline->SetClipMute(0, 1);
        }
        timeline->SetClipInterlaced(0, m_interlaced ? 1 : 0);

        Moorland::SimpleEditOutputFormat format;
        FillOutputFormat(format, video, audio);
        timeline->SetOutputFormat(0, &format);
        if (GetStreamCount(Moorland::StreamTypeVideo) == 0)
            timeline->DisableStreamType(Moorland::StreamTypeVideo);
        else if (GetStreamCount(Moorland::StreamTypeAudio) == 0)
            timeline->DisableStreamType(Moorland::StreamTypeAudio);

        SaveDescriptionOver(timeline, m_seixPath);
    });
}

} // namespace Fablecut
