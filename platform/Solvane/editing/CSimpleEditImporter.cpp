/*
 * Holds an edit description, a list of clips with trims, crops, effects and output settings, and
 * offers it both as an importable movie and as an editable time line. A description comes from a
 * .seix path or is built up clip by clip; the editing calls change it in memory, and saving writes
 * it out. Durations, clip positions and movie info are worked out from the description on each
 * request, so they follow the edits made before it. Work that can fail runs inside QB_GUARDED,
 * whose first argument is what the caller gets on failure.
 */
#include "CSimpleEditImporter.h"

#include "CBaseException.h"
#include "Failure.h"
#include "CSimpleEditSource.h"
#include "EditDescriptionSource.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Solvane {

const char* const CSimpleEditImporter::kName = Moorland::kSimpleEditImporterName;

CSimpleEditImporter::CSimpleEditImporter(Moorland::IAVManager* manager) : m_manager(manager) {}

CSimpleEditImporter::~CSimpleEditImporter()
{
    FreeMovie();
}

// The info is a function static shared by all importers, so callers keep the pointer without
// freeing it.
const Moorland::ImporterInfo* CSimpleEditImporter::Info()
{
    static const Moorland::ImporterInfo info{sizeof(Moorland::ImporterInfo), kName, "Edit descriptions (.seix)"};
    return &info;
}

void* CSimpleEditImporter::GetInterface(const char* name)
{
    // The cast picks the time line base before the pointer becomes void*, since a base can sit at
    // another address than the object. The caller must cast the result back to exactly
    // ISimpleEditTimeLine.
    if (name && strcmp(name, "ISimpleEditTimeLine") == 0)
        return static_cast<Moorland::ISimpleEditTimeLine*>(this);
    return nullptr;
}

// The description is loaded into a local first, so a load that fails leaves the present time line,
// path and movie info as they were. On success the movie info of the former description is freed,
// and pointers from GetMovieInfoAt die with it. The last clip becomes the current one for
// SetReplaceAudio, or -1 when there are no clips.
bool CSimpleEditImporter::Open(const char* path)
{
    return QB_GUARDED(false, {
        if (!path)
            QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
        SeixDescription d = LoadSeix(path);
        m_desc = std::move(d);
        m_path = path;
        m_lastClip = static_cast<int>(m_desc.clips.size()) - 1;
        FreeMovie();
        return true;
    });
}

// Clearing the pointer keeps a later Open, GetMovieInfoAt or the destructor from freeing the same
// info twice.
void CSimpleEditImporter::FreeMovie()
{
    FreeEditMovie(m_movie);
    m_movie = nullptr;
}

// There is one movie, at index 0; another index gives null without raising a fault. The new info
// is built before the old one is freed, so a failure while resolving the output leaves the earlier
// pointer valid. The importer owns the result, which lasts until the next successful call here,
// the next successful Open or the importer's end.
Moorland::MovieInfo* CSimpleEditImporter::GetMovieInfoAt(uint32_t index)
{
    return QB_GUARDED(static_cast<Moorland::MovieInfo*>(nullptr), {
        if (index != 0)
            return static_cast<Moorland::MovieInfo*>(nullptr);
        Moorland::MovieInfo* movie = NewEditMovie(ResolveEditOutput(m_manager, m_desc));
        FreeMovie();
        m_movie = movie;
        return m_movie;
    });
}

// An edit description has no compressed stream of its own to hand out, so this fails for every
// argument and the caller gets null.
Moorland::IAVCompressedSource* CSimpleEditImporter::CreatePacketSource(int, int, const int*)
{
    return QB_GUARDED(static_cast<Moorland::IAVCompressedSource*>(nullptr), {
        QB_FAULT(QB_ERR_MEDIA, "a packet source asked of an edit description");
        return static_cast<Moorland::IAVCompressedSource*>(nullptr);
    });
}

// Movie ids 0 and -2 both stand for the whole time line. A stream id of -1 leaves that kind of
// stream out; other values only switch it on, as the number itself is not passed further. A time
// line without clips is refused here, before a source is made.
Moorland::IAVSource* CSimpleEditImporter::CreateSource(int movieId, int videoStreamId, int audioStreamId)
{
    return QB_GUARDED(static_cast<Moorland::IAVSource*>(nullptr), {
        if (movieId != 0 && movieId != -2)
            QB_FAULT(QB_ERR_BAD_PARAM, "movie id " + std::to_string(movieId));
        if (m_desc.clips.empty())
            QB_FAIL(QB_ERR_MEDIA, FailureKind::EditDescriptionRefused, {"file", m_path}, {"why", "NoClips"});
        return static_cast<Moorland::IAVSource*>(
            new CSimpleEditSource(m_manager, m_desc, videoStreamId != -1, audioStreamId != -1, this, m_callBack));
    });
}

uint32_t CSimpleEditImporter::GetMovieDuration(int)
{
    return GetDuration();
}

bool CSimpleEditImporter::SetOption(const char*, const char*)
{
    return false;
}

// The importer must have been made with new, and nothing may touch it afterwards. Its movie info
// goes with it.
void CSimpleEditImporter::Release()
{
    delete this;
}

Moorland::IAVSource2* CSimpleEditImporter::CreateMultiSource(int, Moorland::SMItemInfo*, int)
{
    return QB_GUARDED(static_cast<Moorland::IAVSource2*>(nullptr), {
        QB_FAULT(QB_ERR_MEDIA, "a multi-stream source asked of an edit description");
        return static_cast<Moorland::IAVSource2*>(nullptr);
    });
}

// ---- the description ---------------------------------------------------------------

SeixClip& CSimpleEditImporter::ClipAt(int index)
{
    const int count = static_cast<int>(m_desc.clips.size());
    // A negative index means the last clip: with 3 clips, -1 and -5 both become 2.
    if (index < 0)
        index = count - 1;
    // The lower bound still matters after the step above: on an empty time line a negative index
    // becomes -1 again and is refused here.
    if (index < 0 || index >= count)
        QB_FAULT(QB_ERR_INDEX, "index out of range");
    // The reference points into the clip vector, so it must not be used after a clip is inserted,
    // removed or moved.
    return m_desc.clips[static_cast<size_t>(index)];
}

// Saving does not change m_path, so a later refusal in CreateSource still names the path last
// opened.
bool CSimpleEditImporter::SaveTimeLine(const char* path)
{
    return QB_GUARDED(false, {
        if (!path)
            QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
        SaveSeix(m_desc, path);
        return true;
    });
}

// Each type looks at whether the other stream is still wanted. Disabling type 1 stores 2 while
// audio is wanted, disabling type 2 stores 1 while video is wanted, and either stores 3 when the
// other is not wanted. Other types change nothing.
void CSimpleEditImporter::DisableStreamType(int type)
{
    if (type == 1)
        m_desc.streams = m_desc.WantsAudio() ? 2 : 3;
    else if (type == 2)
        m_desc.streams = m_desc.WantsVideo() ? 1 : 3;
}

// ClipAt is called for its check alone: it refuses an empty list, so size() - 1 below cannot wrap
// round. The current clip is then held within the shorter list; with 3 clips and the last one
// current, 2 becomes 1, and removing the only clip gives -1.
bool CSimpleEditImporter::RemoveClip(int index)
{
    return QB_GUARDED(false, {
        ClipAt(index);
        const size_t at = index < 0 ? m_desc.clips.size() - 1 : static_cast<size_t>(index);
        m_desc.clips.erase(m_desc.clips.begin() + static_cast<std::ptrdiff_t>(at));
        m_lastClip = std::min(m_lastClip, static_cast<int>(m_desc.clips.size()) - 1);
        return true;
    });
}

// `to` is the clip's place in the finished list, as it is inserted after the erase: moving 0 to 2
// in A B C gives B C A, and 2 to 0 gives C A B. Negative indexes are refused here rather than
// taken as the last clip.
bool CSimpleEditImporter::MoveClip(int from, int to)
{
    return QB_GUARDED(false, {
        const int count = static_cast<int>(m_desc.clips.size());
        if (from < 0 || from >= count || to < 0 || to >= count)
            QB_FAULT(QB_ERR_INDEX, "index out of range");
        SeixClip clip = std::move(m_desc.clips[static_cast<size_t>(from)]);
        m_desc.clips.erase(m_desc.clips.begin() + from);
        m_desc.clips.insert(m_desc.clips.begin() + to, std::move(clip));
        return true;
    });
}

// The entry is reset first, so fields not filled below hold their defaults and not what the caller
// left there. A trimEndMs of -1 means that no end is set.
bool CSimpleEditImporter::GetClip(int index, Moorland::SimpleEditClipEntry* entry)
{
    return QB_GUARDED(false, {
        if (!entry)
            QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
        SeixClip& clip = ClipAt(index);
        *entry = Moorland::SimpleEditClipEntry{};
        // The texts stay the description's, valid until the clip changes.
        entry->sourceAddress = clip.source.c_str();
        entry->importerName = clip.importer.c_str();
        entry->trimStartMs = clip.trimStartMs;
        entry->trimEndMs = clip.trimEndMs;
        entry->leftMargin = clip.crop[0];
        entry->topMargin = clip.crop[1];
        entry->rightMargin = clip.crop[2];
        entry->bottomMargin = clip.crop[3];
        return true;
    });
}

bool CSimpleEditImporter::SetClipAudioSource(int index, const char* path, int movieId, int streamId)
{
    return QB_GUARDED(false, {
        if (!path || !*path)
            QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
        SeixClip& clip = ClipAt(index);
        clip.audioPath = path;
        clip.audioMovieId = movieId;
        clip.audioStreamId = streamId;
        return true;
    });
}

// Acts on the current clip, the one last inserted or the last one after Open, and not on an index
// from the caller. An empty path is accepted here, whereas SetClipAudioSource refuses one.
bool CSimpleEditImporter::SetReplaceAudio(const char* path, int, int loop)
{
    return QB_GUARDED(false, {
        if (!path)
            QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
        SeixClip& clip = ClipAt(m_lastClip);
        clip.replacePath = path;
        clip.replaceLoop = loop ? 1 : 0;
        return true;
    });
}

// The total is 64-bit and is capped at UINT32_MAX, about 49.7 days, instead of wrapping to a short
// time. A failure gives 0.
uint32_t CSimpleEditImporter::GetDuration()
{
    return QB_GUARDED(0u, {
        const EditOutput out = ResolveEditOutput(m_manager, m_desc);
        return static_cast<uint32_t>(std::min<int64_t>(out.totalMs, UINT32_MAX));
    });
}

int CSimpleEditImporter::GetClipEffectCount(int index)
{
    return QB_GUARDED(-1, { return static_cast<int>(ClipAt(index).effects.size()); });
}

// A negative index or one equal to the count appends. Trims are normalised: a start below 0
// becomes 0 and an end of 0 or less becomes -1, no end. So 2000 to 0 is accepted as open-ended,
// while 2000 to 2000 is refused. Crop margins are cut to 16384 rather than refused. The clip is
// built aside and inserted last, so a refused entry leaves the time line unchanged. The new clip
// becomes the current one, which SetReplaceAudio and InsertSource rely on.
bool CSimpleEditImporter::InsertClip(int index, const Moorland::SimpleEditClipEntry* entry)
{
    return QB_GUARDED(false, {
        if (!entry || !entry->sourceAddress || !*entry->sourceAddress)
            QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
        const int count = static_cast<int>(m_desc.clips.size());
        if (index > count)
            QB_FAULT(QB_ERR_INDEX, "index out of range");
        if (count >= static_cast<int>(kSeixMaxClips))
            QB_FAULT(QB_ERR_BAD_PARAM, "more than " + std::to_string(kSeixMaxClips) + " clips");
        SeixClip clip;
        clip.source = entry->sourceAddress;
        clip.importer = entry->importerName ? entry->importerName : "";
        clip.trimStartMs = std::max(entry->trimStartMs, 0);
        clip.trimEndMs = entry->trimEndMs > 0 ? entry->trimEndMs : -1;
        if (clip.trimEndMs != -1 && clip.trimEndMs <= clip.trimStartMs)
            QB_FAULT(QB_ERR_BAD_PARAM, "a clip that ends before it starts");
        clip.crop[0] = entry->leftMargin;
        clip.crop[1] = entry->topMargin;
        clip.crop[2] = entry->rightMargin;
        clip.crop[3] = entry->bottomMargin;
        for (uint32_t& c : clip.crop)
            c = std::min<uint32_t>(c, 16384);
        const int at = index < 0 ? count : index;
        m_desc.clips.insert(m_desc.clips.begin() + at, std::move(clip));
        m_lastClip = at;
        return true;
    });
}

// Filters and effects share one list, so this also removes what AddClipEffect put in. The handle
// is ignored, and a negative filterIndex is refused, unlike a negative clip index.
bool CSimpleEditImporter::RemoveClipFilter(int index, void*, int filterIndex)
{
    return QB_GUARDED(false, {
        SeixClip& clip = ClipAt(index);
        if (filterIndex < 0 || filterIndex >= static_cast<int>(clip.effects.size()))
            QB_FAULT(QB_ERR_INDEX, "index out of range");
        clip.effects.erase(clip.effects.begin() + filterIndex);
        return true;
    });
}

// Follows the same trim rules as InsertClip, and replaces both ends at once. The check comes
// before the writes, so a refused pair keeps the old trim.
bool CSimpleEditImporter::SetClipTrim(int index, int32_t startMs, int32_t endMs)
{
    return QB_GUARDED(false, {
        SeixClip& clip = ClipAt(index);
        startMs = std::max(startMs, 0);
        endMs = endMs > 0 ? endMs : -1;
        if (endMs != -1 && endMs <= startMs)
            QB_FAULT(QB_ERR_BAD_PARAM, "a clip that ends before it starts");
        clip.trimStartMs = startMs;
        clip.trimEndMs = endMs;
        return true;
    });
}

bool CSimpleEditImporter::SetClipCrop(int index, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom)
{
    return QB_GUARDED(false, {
        SeixClip& clip = ClipAt(index);
        const uint32_t crop[4] = {left, top, right, bottom};
        for (int i = 0; i < 4; ++i)
            clip.crop[i] = std::min<uint32_t>(crop[i], 16384);
        return true;
    });
}

// A clip ends where the next entry of clipStartMs begins, so the last entry serves only as an end.
// With 0, 5000 and 8000, a time of 4999 gives clip 0, 5000 gives clip 1, and 8000 gives -1. A
// failure also gives -1.
int CSimpleEditImporter::GetClipIndexAt(uint32_t ms)
{
    return QB_GUARDED(-1, {
        const EditOutput out = ResolveEditOutput(m_manager, m_desc);
        for (size_t i = 0; i + 1 < out.clipStartMs.size(); ++i)
            if (ms < out.clipStartMs[i + 1])
                return static_cast<int>(i);
        return -1;
    });
}

// Output size, frame rate and stream choice return to their defaults along with the clips. Movie
// info already handed out stays allocated.
void CSimpleEditImporter::ClearTimeLine()
{
    m_desc = SeixDescription();
    m_lastClip = -1;
}

// The finite test is needed because NaN compares false with both bounds and would otherwise pass.
bool CSimpleEditImporter::SetClipVolume(int index, double volume)
{
    return QB_GUARDED(false, {
        if (!std::isfinite(volume) || volume < 0.0 || volume > 64.0)
            QB_FAULT(QB_ERR_BAD_PARAM, "value out of range");
        ClipAt(index).volume = volume;
        return true;
    });
}

bool CSimpleEditImporter::SetClipMute(int index, int mute)
{
    return QB_GUARDED(false, {
        ClipAt(index).mute = mute ? 1 : 0;
        return true;
    });
}

bool CSimpleEditImporter::SetClipInterlaced(int index, int interlaced)
{
    return QB_GUARDED(false, {
        ClipAt(index).interlaced = interlaced ? 1 : 0;
        return true;
    });
}

// Nothing is stored: a speed of exactly 1.0 succeeds as a no-op and any other fails. The index is
// checked first, so a wrong one is reported as such.
bool CSimpleEditImporter::SetClipSpeed(int index, double speed)
{
    return QB_GUARDED(false, {
        ClipAt(index);
        if (speed != 1.0)
            QB_FAULT(QB_ERR_MEDIA, "clip speed " + std::to_string(speed));
        return true;
    });
}

// The handle is the address of the clip inside the vector. Inserting, removing or moving clips can
// leave it dangling or pointing at another clip, so fetch it again after such a change.
void* CSimpleEditImporter::GetClipHandle(int index)
{
    return QB_GUARDED(static_cast<void*>(nullptr), { return static_cast<void*>(&ClipAt(index)); });
}

// `names` and `values` run in parallel up to a null name; both may be null for an effect without
// parameters, but not just one. The effect is built aside and inserted last, so a refusal leaves
// the clip as it was. A negative position or one past the end appends: with 2 effects, -1 and 9
// both give 2, and 0 puts it first.
bool CSimpleEditImporter::AddEffect(int index, int position, const char* name, const char** names, const char** values)
{
    return QB_GUARDED(false, {
        if (!name || !*name)
            QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
        if ((names == nullptr) != (values == nullptr))
            QB_FAULT(QB_ERR_BAD_PARAM, "value out of range");
        SeixClip& clip = ClipAt(index);
        if (clip.effects.size() >= kSeixMaxEffects)
            QB_FAULT(QB_ERR_BAD_PARAM, "more than " + std::to_string(kSeixMaxEffects) + " effects on a clip");
        SeixEffect effect;
        effect.name = name;
        for (size_t i = 0; names && names[i]; ++i) {
            // A null value before the names end means the value list is shorter; stopping here
            // also keeps the loop from reading beyond its terminator.
            if (!values[i])
                QB_FAULT(QB_ERR_BAD_PARAM, "parameter lists of different lengths");
            // Exactly kSeixMaxParams parameters pass; the test fails on the next one, before it is
            // added.
            if (i >= kSeixMaxParams)
                QB_FAULT(QB_ERR_BAD_PARAM, "more than " + std::to_string(kSeixMaxParams) + " parameters");
            effect.params.emplace_back(names[i], values[i]);
        }
        const size_t at =
            position < 0 ? clip.effects.size() : std::min(static_cast<size_t>(position), clip.effects.size());
        clip.effects.insert(clip.effects.begin() + static_cast<std::ptrdiff_t>(at), std::move(effect));
        return true;
    });
}

bool CSimpleEditImporter::AddClipFilter(int index, void* clipHandle, const char* filter, const char** names,
                                        const char** values)
{
    // The handle names the same clip as the index; the index decides.
    (void)clipHandle;
    // Position -1 puts the filter after the clip's existing effects.
    return AddEffect(index, -1, filter, names, values);
}

bool CSimpleEditImporter::AddClipEffect(int index, int position, const char* effect, const char** names,
                                        const char** values)
{
    return AddEffect(index, position, effect, names, values);
}

// Raises the fault inside the guard, so that the caller gets false together with an error that
// names the feature, such as "Transitions asked of an edit description".
bool CSimpleEditImporter::NotSupported(const char* what)
{
    return QB_GUARDED(false, {
        QB_FAULT(QB_ERR_MEDIA, std::string(what) + " asked of an edit description");
        return false;
    });
}

bool CSimpleEditImporter::AddTransition(int, const char*, uint32_t)
{
    return NotSupported("Transitions");
}
bool CSimpleEditImporter::RemoveTransition(int)
{
    return NotSupported("Transitions");
}
bool CSimpleEditImporter::AddSubtitle(const char*)
{
    return NotSupported("Subtitles");
}
bool CSimpleEditImporter::RemoveSubtitle()
{
    return NotSupported("Subtitles");
}
bool CSimpleEditImporter::AddBackgroundAudio(const char*, int)
{
    return NotSupported("Background sounds");
}
bool CSimpleEditImporter::RemoveBackgroundAudio()
{
    return NotSupported("Background sounds");
}
bool CSimpleEditImporter::SetBackgroundAudioVolume(double)
{
    return NotSupported("Background sounds");
}

// Width and height must be both zero or both set: 0 x 0 is accepted, 640 x 0 is refused.
bool CSimpleEditImporter::SetOutputSize(int width, int height)
{
    return QB_GUARDED(false, {
        if (width < 0 || height < 0 || width > 16384 || height > 16384 || (width == 0) != (height == 0))
            QB_FAULT(QB_ERR_BAD_PARAM, "value out of range");
        m_desc.outWidth = width;
        m_desc.outHeight = height;
        return true;
    });
}

// A numerator of 0 is accepted but a denominator of 0 is not. This call keeps a fraction such as
// 30000/1001 exactly, which SetFrameRate cannot.
bool CSimpleEditImporter::SetOutputFrameRate(uint32_t num, uint32_t den)
{
    return QB_GUARDED(false, {
        if (num > 1000000 || den == 0 || den > 1000000)
            QB_FAULT(QB_ERR_BAD_PARAM, "value out of range");
        m_desc.frameRateNum = num;
        m_desc.frameRateDen = den;
        return true;
    });
}

// 29.97 is stored as 29970/1000 and 23.976 as 23976/1000. The rate is rounded to the nearest
// thousandth, so one below 0.0005 becomes 0. The limit of 1000 keeps the numerator within the
// 1000000 that SetOutputFrameRate allows.
bool CSimpleEditImporter::SetFrameRate(double frameRate)
{
    return QB_GUARDED(false, {
        if (!std::isfinite(frameRate) || frameRate < 0.0 || frameRate > 1000.0)
            QB_FAULT(QB_ERR_BAD_PARAM, "value out of range");
        // NTSC rates come as 29.97 and the like: kept to a thousandth.
        m_desc.frameRateNum = static_cast<uint32_t>(std::lround(frameRate * 1000.0));
        m_desc.frameRateDen = 1000;
        if (m_desc.frameRateNum % 1000 == 0) {
            // Whole rates are reduced, so 25.0 ends as 25/1 and not 25000/1000.
            m_desc.frameRateNum /= 1000;
            m_desc.frameRateDen = 1;
        }
        return true;
    });
}

// The format belongs to one clip, while SetOutputSize sets the whole time line's size. Each field
// is checked by itself, so here a width may be given with a height of 0.
bool CSimpleEditImporter::SetOutputFormat(int index, const Moorland::SimpleEditOutputFormat* format)
{
    return QB_GUARDED(false, {
        if (!format)
            QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
        if (format->width < 0 || format->height < 0 || format->width > 16384 || format->height > 16384 ||
            format->sampleRate < 0 || format->sampleRate > 768000 || format->channels < 0 || format->channels > 64)
            QB_FAULT(QB_ERR_BAD_PARAM, "value out of range");
        ClipAt(index).format = *format;
        return true;
    });
}

// InsertClip has its own guard and reports failure as false, so its error is raised again here to
// reach this call's guard. On success m_lastClip is the new clip's real index, even when `index`
// was negative, and the movie id goes there. Crop margins start at 0, and the last argument is
// ignored.
bool CSimpleEditImporter::InsertSource(int index, const char* path, const char* importerName, int32_t trimStartMs,
                                       int32_t trimEndMs, int movieId, int)
{
    return QB_GUARDED(false, {
        if (!path || !*path)
            QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
        Moorland::SimpleEditClipEntry entry{};
        entry.sourceAddress = path;
        entry.importerName = importerName ? importerName : "";
        entry.trimStartMs = trimStartMs;
        entry.trimEndMs = trimEndMs;
        if (!InsertClip(index, &entry))
            QuentaBased::ThrowLastError();
        ClipAt(m_lastClip).movieId = movieId;
        return true;
    });
}

// Takes 0 to 2 only; the 3 that DisableStreamType can store is refused here.
bool CSimpleEditImporter::SetOutputStreams(int streams)
{
    return QB_GUARDED(false, {
        if (streams < 0 || streams > 2)
            QB_FAULT(QB_ERR_BAD_PARAM, "value out of range");
        m_desc.streams = streams;
        return true;
    });
}

} // namespace Solvane
