/*
 * Keeps the ordered clips of one timeline and writes them out as an edit description. Clips enter
 * as clones, which the timeline owns and frees. An edit typically changes the list, lets
 * updateTimeInfo lay the clips end to end, and has UpdateSeixFile rewrite the description from the
 * whole list. The split methods trim a clip in place and insert a changed copy behind it. The rest
 * answers for output: average bitrates, frame values, and whether the clips can be joined
 * losslessly.
 */
#include "ctimelineitem.h"

#include "cclipsettings.h"
#include "cmediaitemgrappic.h"
#include "cmediasourceitem.h"
#include "seixwriting.h"

#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "CTmpFile.h"
#include "Failure.h"
#include "IAVImporter.h"
#include "IAVManager.h"
#include "IAVSource.h"
#include "ISimpleEditTimeLine.h"
#include "JoinDifference.h"
#include "moorlan_srcutils/moorlan_url.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using Fablecut::CMediaSourceItem;
using Fablecut::CropMarginOf;
using Fablecut::FillOutputFormat;
using Fablecut::ImporterHolder;
using Fablecut::ISourceDataItem;
using Fablecut::SaveDescriptionOver;
using Fablecut::TrimMillisecond;

namespace {

// Gives null both for a null item and for one that isn't a CMediaSourceItem, so callers need a
// single test.
CMediaSourceItem* AsMediaClip(ISourceDataItem* item)
{
    return dynamic_cast<CMediaSourceItem*>(item);
}

// One effect with its parameters; numbers are written as decimal text.
void AddEffect(Moorland::ISimpleEditTimeLine* timeline, int index, const char* name,
               const std::vector<std::pair<std::string, std::string>>& params)
{
    // The call takes two parallel arrays, each closed by a null pointer. They point into the
    // strings of params, which must stay unchanged until the call returns.
    std::vector<const char*> names;
    std::vector<const char*> values;
    for (const auto& p : params) {
        names.push_back(p.first.c_str());
        values.push_back(p.second.c_str());
    }
    names.push_back(nullptr);
    values.push_back(nullptr);
    // An effect without parameters passes null for both arrays, not arrays that hold just the
    // closing null.
    const bool none = params.size() == 0;
    // The current effect count serves as the index, so effects line up in the order they are
    // added.
    timeline->AddClipEffect(index, timeline->GetClipEffectCount(index), name, none ? nullptr : names.data(),
                            none ? nullptr : values.data());
}

} // namespace

// Puts item before position index; a negative index, or one equal to the size, appends. A null
// item or an index past the size leaves the list unchanged without a word: PlaceCopy notices that
// by comparing sizes.
void insert_a_to_b_by_index(int index, ISourceDataItem* item, std::vector<ISourceDataItem*>& items)
{
    if (!item || index > static_cast<int>(items.size()))
        return;
    if (index < 0 || index == static_cast<int>(items.size()))
        items.push_back(item);
    else
        items.insert(items.begin() + index, item);
}

// Writes one clip into the description: first the address and importer, then the entry, then the
// settings. The settings calls name the clip by the index it got from the insert, so none of them
// can move ahead of InsertClip.
void insert_childitem_seixinfo::operator()(ISourceDataItem* item) const
{
    CMediaSourceItem* clip = AsMediaClip(item);
    if (!clip || !timeline)
        return;
    const bool audioOnly = clip->GetItemType() == 1;
    const Moorland::StreamInfo* video = clip->GetCurStreamInfo(Moorland::StreamTypeVideo);
    const Moorland::StreamInfo* audio = clip->GetCurStreamInfo(Moorland::StreamTypeAudio);

    Moorland::CSourceURL url(clip->GetSrcFileFullPath().toUtf8().toStdString());
    // A clip of item type 1 gets a still picture to go with its sound: the address points at
    // blackBG, read by the ImageImporter, and the clip's real file is attached as the audio source
    // further down.
    if (audioOnly)
        url.SetFilePath(blackBG.toUtf8().toStdString());
    url.SetMovieID(clip->GetCurMovieID());
    url.SetAudioStreamID(audio ? audio->id : -2);
    url.SetVideoStreamID(video ? video->id : -2);
    url.SetParam("acuracy_seek", bWithEdit ? "1" : "0");
    // The address and importer strings are named locals because entry holds only their c_str
    // pointers, which must stay valid through InsertClip.
    const std::string address = url.GetURL();
    const std::string importer =
        audioOnly ? std::string("ImageImporter") : clip->GetImporterName().toUtf8().toStdString();

    Moorland::SimpleEditOutputFormat format;
    FillOutputFormat(format, video, audio);

    Moorland::SimpleEditClipEntry entry{};
    entry.sourceAddress = address.c_str();
    entry.importerName = importer.c_str();
    entry.trimStartMs = TrimMillisecond(clip->GetTrimStartPoint());
    entry.trimEndMs = TrimMillisecond(clip->GetTrimEndPoint());
    // The crop holds edge positions while the entry takes margins, so right and bottom are
    // measured from the far side: with a width of 1920 and crop.right at 1800, 120 goes to
    // CropMarginOf. Without edits or a video stream the margins stay zero from the entry's
    // initialiser.
    if (bWithEdit && video) {
        const rect_t crop = clip->GetCrop();
        entry.leftMargin = CropMarginOf(crop.left);
        entry.topMargin = CropMarginOf(crop.top);
        entry.rightMargin = CropMarginOf(static_cast<double>(video->width) - crop.right);
        entry.bottomMargin = CropMarginOf(static_cast<double>(video->height) - crop.bottom);
    }
    // A clip the description refuses (of no picture, say) fails the whole
    // description: the settings below would else land on the clip before.
    GetQuentaException()->Clear();
    if (!timeline->InsertClip(-1, &entry)) {
        // The exception was cleared just before the insert, so a code found here belongs to this
        // clip. Without one, an error naming the file is thrown instead.
        if (GetQuentaException()->GetExceptionCode() != 0)
            QuentaBased::ThrowLastError();
        QB_THROW(QB_ERR_MEDIA,
                 "The clip " + clip->GetSrcFileFullPath().toUtf8().toStdString() + " can't be placed on the timeline");
    }
    const int index = timeline->GetClipCount() - 1;

    if (bWithEdit) {
        // The players read the same value: the file goes through the same
        // processors in the same order as the picture on screen, and sounds
        // as the player did.
        const CClipSettings settings = CClipSettings::Of(*clip);
        for (const EffectStep& step : settings.PictureSteps())
            AddEffect(timeline, index, step.name.c_str(), step.params);
        const CClipSoundLines& sound = settings.SoundLines();
        if (sound.replace) {
            const QByteArray path = sound.replacePath.toUtf8();
            // The clip's own index, so the sound replaced is this clip's.
            timeline->SetReplaceAudio(path.constData(), index, sound.replaceLoop ? 1 : 0);
        }
        // A volume within 0.0001 of 1.0 counts as unchanged: 1.00005 is left out, 0.99 is written.
        if (std::fabs(sound.volume - 1.0) > 0.0001)
            timeline->SetClipVolume(index, sound.volume);
        if (sound.mute)
            timeline->SetClipMute(index, 1);
    }
    if (audioOnly) {
        const QByteArray path = clip->GetSrcFileFullPath().toUtf8();
        timeline->SetClipAudioSource(index, path.constData(), 0, 0);
    }
    // Interlacing and output format are written with or without edits.
    timeline->SetClipInterlaced(index, clip->GetSrcInterlaced() ? 1 : 0);
    timeline->SetOutputFormat(index, &format);
}

// ------------------------------------------------------------------ lifetime

struct CTimelineItem::InPointGrab
{
    QString path;
    int movie = -1;
    int video = -1;
    qint64 size = -1;
    QDateTime modified;
    std::unique_ptr<CDCMediaItemPicGrapper> grapper;
};

CTimelineItem::CTimelineItem()
{
    // The path stays the same for the object's life: each UpdateSeixFile writes to it, and the
    // destructor removes the file.
    m_seixPath = Fablecut::NewEditDescriptionPath();
}

CTimelineItem::~CTimelineItem()
{
    // The grabber was handed a pointer to a clip, so it goes before the clips are freed.
    m_inPointGrab.reset();
    QFile::remove(m_seixPath);
    for (ISourceDataItem* item : m_items)
        item->Free();
    m_items.clear();
}

// ------------------------------------------------------------ data answers

unsigned int CTimelineItem::GetPixelHeight() const
{
    // The sizes and the interlaced answer are those of the current clip, not of the whole
    // timeline, so they change with m_curItem; with no current clip they are 0 and false.
    return m_curItem ? m_curItem->GetPixelHeight() : 0;
}
unsigned int CTimelineItem::GetPixelWidth() const
{
    return m_curItem ? m_curItem->GetPixelWidth() : 0;
}
unsigned int CTimelineItem::GetViewHeight() const
{
    return m_curItem ? m_curItem->GetViewHeight() : 0;
}
unsigned int CTimelineItem::GetViewWidth() const
{
    return m_curItem ? m_curItem->GetViewWidth() : 0;
}
bool CTimelineItem::Interlaced() const
{
    return m_curItem ? m_curItem->Interlaced() : false;
}

void* CTimelineItem::GetInterFace(const char* name)
{
    return InterfaceOfTimeline(this, m_curItem, name);
}

void* CTimelineItem::InterfaceOfTimeline(IDCPlaySourceItem* timeline, Fablecut::ISourceDataItem* curItem,
                                         const char* name)
{
    if (!name)
        return nullptr;
    // The parameter is already an IDCPlaySourceItem pointer, so the void pointer carries the
    // address of that base, and the caller has to cast back to exactly that type.
    if (strcmp(name, DC_PLAYSOURCE_INTERFACE) == 0)
        return timeline;
    // Without this test the two names would fall through to the current clip, and the caller would
    // take one clip's interface for the timeline's.
    if (strcmp(name, IDCDATAITEMEX_INTERFACE) == 0 || strcmp(name, "EDITINFO_TRIM_INTERFACE") == 0)
        return nullptr;
    return curItem ? curItem->GetInterFace(name) : nullptr;
}

// ------------------------------------------------------------------ lookups

ISourceDataItem* CTimelineItem::getItemByIndex(int index) const
{
    // An index at or past the count gives null, while a negative one gives the last clip.
    if (m_items.empty() || index >= static_cast<int>(m_items.size()))
        return nullptr;
    return index < 0 ? m_items.back() : m_items[index];
}

int CTimelineItem::IndexOfItem(ISourceDataItem* item) const
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() || !item ? -1 : static_cast<int>(it - m_items.begin());
}

// Finds the first clip that ends at or after time, so a moment shared by two clips belongs to the
// earlier one. With clips of 4 and 6 seconds, 4 gives the first, 4.5 the second and 11 null; a
// negative time gives the first. The start points must be current, so updateTimeInfo has to have
// run since the last change.
ISourceDataItem* CTimelineItem::getItemByTime(CBaseTime time) const
{
    for (ISourceDataItem* item : m_items)
        if (time <= item->GetStartPoint() + item->GetTrimDuration())
            return item;
    return nullptr;
}

// The same file may stand on the timeline several times. The matches come in timeline order and
// stay owned by the timeline.
std::vector<ISourceDataItem*> CTimelineItem::getItemsByFullPath(QString path) const
{
    std::vector<ISourceDataItem*> found;
    for (ISourceDataItem* item : m_items)
        if (item->GetSrcFileFullPath() == path)
            found.push_back(item);
    return found;
}

void CTimelineItem::setCurItem(ISourceDataItem* item)
{
    // Null clears the current clip; a pointer that isn't on the timeline is ignored.
    if (!item || IndexOfItem(item) >= 0)
        m_curItem = item;
}

// ------------------------------------------------------------- bookkeeping

void CTimelineItem::updateTimeInfo()
{
    // Start points are a running sum of the trimmed lengths: clips of 4 and 6 seconds start at 0
    // and 4, and m_duration ends at 10. Look-ups by time read these values, so this has to follow
    // each change to the list or to a trim.
    m_duration = 0.0;
    for (ISourceDataItem* item : m_items) {
        item->SetStartPoint(m_duration);
        m_duration += item->GetTrimDuration();
    }
}

// The timeline's picture is the first clip's, so it goes stale when another clip takes position 0
// or when that clip's own thumbnail changes.
void CTimelineItem::updateThumbnaiPic()
{
    if (m_items.empty())
        m_thumbnail = QImage();
    else
        m_thumbnail = *m_items.front()->GetThumbnailData();
}

// --------------------------------------------------------------- inserting

bool CTimelineItem::PlaceCopy(ISourceDataItem* item, int index, bool* placed)
{
    // The caller keeps its item and the timeline owns the clone. Until the clone is in the list
    // nothing else would free it, so both the exception path and the refused index do so here.
    ISourceDataItem* copy = item->CloneDataItem();
    if (!copy)
        return false;
    const size_t before = m_items.size();
    try {
        insert_a_to_b_by_index(index, copy, m_items);
    } catch (...) {
        copy->Free();
        throw;
    }
    if (m_items.size() == before) {
        copy->Free();
        *placed = false;
        return false;
    }
    if (CMediaSourceItem* clip = AsMediaClip(copy)) {
        // These two switches are turned on in the copy whatever the source item had; the source
        // itself isn't written to.
        CClipSettingsChange on;
        on.videoEffectOn = true;
        on.videoTurnOn = true;
        on.WriteTo(*clip);
    }
    *placed = true;
    return true;
}

bool CTimelineItem::InsertItemByIndex(ISourceDataItem* item, int index)
{
    if (!item)
        return false;
    // Worked out before the insert: afterwards the list is no longer empty, and an append to an
    // empty timeline would look like any other.
    const bool landsFirst = index == 0 || m_items.empty();
    bool placed = false;
    if (!PlaceCopy(item, index, &placed))
        return false;
    updateTimeInfo();
    if (landsFirst)
        updateThumbnaiPic();
    UpdateSeixFile(false);
    return true;
}

bool CTimelineItem::AppendItem(ISourceDataItem* item)
{
    return InsertItemByIndex(item, -1);
}

bool CTimelineItem::InsertItemsByIndex(QList<ISourceDataItem*> items, int index)
{
    if (items.isEmpty() || index > static_cast<int>(m_items.size()))
        return false;
    // A negative index becomes a real position once, before the loop: on a timeline of 3 clips, -1
    // becomes 3, and two items go to 3 and 4 in the order given.
    int position = index < 0 ? static_cast<int>(m_items.size()) : index;
    for (ISourceDataItem* item : items) {
        bool placed = false;
        if (item)
            PlaceCopy(item, position, &placed);
        ++position;
    }
    // Start points and description are rebuilt once for the whole batch, not once per item.
    updateTimeInfo();
    UpdateSeixFile(false);
    return true;
}

// Turns a time into an insert position and accepts only the joints between clips and the two ends.
// With clips of 4 and 6 seconds, 0 gives 0, 4 gives 1, 10 gives -1 for an append, and 5 gives -2.
// Callers must stop at -2: passed on as an index it would append like any negative number.
int CTimelineItem::IndexForTime(const CBaseTime& time) const
{
    if (m_items.empty())
        return time == 0.0 ? -1 : -2;
    for (size_t i = 0; i < m_items.size(); ++i) {
        ISourceDataItem* item = m_items[i];
        if (time == item->GetStartPoint())
            return static_cast<int>(i);
        if (i + 1 == m_items.size() && time == item->GetStartPoint() + item->GetTrimDuration())
            return -1;
    }
    return -2;
}

bool CTimelineItem::InsertItemsByTime(QList<ISourceDataItem*> items, CBaseTime time)
{
    const int index = IndexForTime(time);
    return index == -2 ? false : InsertItemsByIndex(items, index);
}

bool CTimelineItem::InsertItemByTime(ISourceDataItem* item, CBaseTime time)
{
    const int index = IndexForTime(time);
    return index == -2 ? false : InsertItemByIndex(item, index);
}

// ----------------------------------------------------------------- deleting

bool CTimelineItem::deleteItemByIndex(int index)
{
    ISourceDataItem* item = getItemByIndex(index);
    if (!item)
        return false;
    // The item was already found by the negative index; erase and the test for position 0 need the
    // real one.
    if (index < 0)
        index = static_cast<int>(m_items.size()) - 1;
    m_items.erase(m_items.begin() + index);
    item->Free();
    // The grabber may last have been pointed at the deleted clip, so it isn't kept past a
    // deletion.
    m_inPointGrab.reset();
    updateTimeInfo();
    if (index == 0)
        updateThumbnaiPic();
    // The current clip must not stay on the freed one: it moves to the first clip left, or to
    // none.
    if (m_curItem == item)
        m_curItem = m_items.empty() ? nullptr : m_items.front();
    UpdateSeixFile(false);
    return true;
}

bool CTimelineItem::deleteItemByTime(CBaseTime time)
{
    ISourceDataItem* item = getItemByTime(time);
    if (!item)
        return false;
    return deleteItemByIndex(IndexOfItem(item));
}

bool CTimelineItem::deleteItem(ISourceDataItem* item)
{
    const int index = IndexOfItem(item);
    return index >= 0 ? deleteItemByIndex(index) : false;
}

bool CTimelineItem::deleteItems(std::vector<ISourceDataItem*> items)
{
    if (items.empty())
        return false;
    bool firstRemoved = false;
    for (ISourceDataItem* item : items) {
        // The position is looked up afresh on each pass, since earlier erasures shift it. A
        // pointer listed twice is found once, then answers -1 and is skipped, so no clip is freed
        // twice.
        const int index = IndexOfItem(item);
        if (index < 0)
            continue;
        m_items.erase(m_items.begin() + index);
        if (m_curItem == item)
            m_curItem = m_items.empty() ? nullptr : m_items.front();
        item->Free();
        if (index == 0)
            firstRemoved = true;
    }
    m_inPointGrab.reset();
    updateTimeInfo();
    if (firstRemoved)
        updateThumbnaiPic();
    return true;
}

bool CTimelineItem::deleteItemsByFullPath(QString path)
{
    std::vector<ISourceDataItem*> items = getItemsByFullPath(path);
    return items.empty() ? false : deleteItems(items);
}

bool CTimelineItem::deleteItemsByFullPaths(QStringList paths)
{
    // All matches are gathered before the first deletion. A path listed twice yields repeated
    // pointers, which deleteItems passes over.
    std::vector<ISourceDataItem*> items;
    for (const QString& path : paths) {
        std::vector<ISourceDataItem*> found = getItemsByFullPath(path);
        items.insert(items.end(), found.begin(), found.end());
    }
    return items.empty() ? false : deleteItems(items);
}

void CTimelineItem::clearAllItems()
{
    // The list and the current clip are emptied before the first Free, so neither refers to a
    // freed clip in the meantime.
    std::vector<ISourceDataItem*> items;
    items.swap(m_items);
    m_curItem = nullptr;
    for (ISourceDataItem* item : items)
        item->Free();
    m_inPointGrab.reset();
    updateTimeInfo();
    updateThumbnaiPic();
    UpdateSeixFile(false);
    m_curItem = nullptr;
}

// ------------------------------------------------------------------ moving

bool CTimelineItem::Move(int from, int to)
{
    const int count = static_cast<int>(m_items.size());
    // Negative positions are refused here; they don't mean the last clip as they do in
    // getItemByIndex.
    if (from < 0 || from >= count || to < 0 || to >= count)
        return false;
    if (from == to)
        return true;
    ISourceDataItem* item = m_items[from];
    m_items.erase(m_items.begin() + from);
    // The target is the position in the finished list: moving 0 to 2 in A, B, C gives B, C, A.
    // After the erase it is at most the new size, so the insert stays in range.
    m_items.insert(m_items.begin() + to, item);
    updateTimeInfo();
    if (from == 0 || to == 0)
        updateThumbnaiPic();
    UpdateSeixFile(false);
    return true;
}

// ---------------------------------------------------------------- trimming

bool CTimelineItem::SetItemTrimEndPos(ISourceDataItem* item, const CBaseTime& time)
{
    if (!item || !AsMediaClip(item) || IndexOfItem(item) < 0)
        return false;
    // A new end doesn't change the picture at the in point, so no thumbnail is grabbed here.
    item->SetTrimEndPoint(time, false);
    updateTimeInfo();
    UpdateSeixFile(false);
    return true;
}

bool CTimelineItem::SetItemTrimStartPos(ISourceDataItem* item, const CBaseTime& time)
{
    CMediaSourceItem* clip = AsMediaClip(item);
    if (!clip || IndexOfItem(item) < 0)
        return false;
    item->SetTrimStartPoint(time, false);
    updateTimeInfo();
    const QImage* old = clip->GetThumbnailData();
    // Only a clip of item type 0 that already has a thumbnail gets a new one, at the size of the
    // old.
    if (clip->GetItemType() == 0 && old && !old->isNull()) {
        // A failed grab keeps the old thumbnail; the trim itself stands, and
        // the next trim opens the file afresh.
        QImage image;
        if (InPointGrapper(clip).GrapPic(image, old->width(), old->height(), true, true) && !image.isNull())
            clip->SetThumbnailPic(image);
        else
            m_inPointGrab.reset();
    }
    // The timeline's picture is taken from the clip's, so this has to come after the grab.
    if (IndexOfItem(item) == 0)
        updateThumbnaiPic();
    UpdateSeixFile(false);
    return true;
}

// Keeps one grabber between calls, so a run of trims on one file can share it. File size and
// modification time are part of the match, so a file rewritten under the same path gets a new
// grabber. The returned reference holds only until m_inPointGrab is next reset or replaced.
CDCMediaItemPicGrapper& CTimelineItem::InPointGrapper(CMediaSourceItem* clip)
{
    const QFileInfo file(clip->GetSrcFileFullPath());
    InPointGrab* kept = m_inPointGrab.get();
    const bool same = kept && kept->path == clip->GetSrcFileFullPath() && kept->movie == clip->GetCurMovieID() &&
                      kept->video == clip->GetCurVideoStreamID() && kept->size == file.size() &&
                      kept->modified == file.lastModified();
    if (!same) {
        auto grab = std::make_unique<InPointGrab>();
        grab->path = clip->GetSrcFileFullPath();
        grab->movie = clip->GetCurMovieID();
        grab->video = clip->GetCurVideoStreamID();
        grab->size = file.size();
        grab->modified = file.lastModified();
        grab->grapper = std::make_unique<CDCMediaItemPicGrapper>(m_manager, clip);
        // The thumbnail is grabbed from the bare picture, with neither crop nor effects.
        grab->grapper->SetEnableCrop(false);
        grab->grapper->SetEnableEffect(false);
        m_inPointGrab = std::move(grab);
        // The queued call runs once control is back in the event loop, so the grabber lasts for
        // one burst of work only. With m_inPointRelease as the context object, Qt drops a pending
        // call when that object is destroyed, and the lambda can't run on a dead timeline.
        QMetaObject::invokeMethod(
            &m_inPointRelease, [this] { m_inPointGrab.reset(); }, Qt::QueuedConnection);
    }
    // A kept grabber may have been made for another clip of the same file and stream, so it is
    // pointed at this one each time.
    m_inPointGrab->grapper->SetItem(clip);
    return *m_inPointGrab->grapper;
}

// ------------------------------------------------------------- duplicating

bool CTimelineItem::CloneItem(ISourceDataItem* item)
{
    if (!item || !AsMediaClip(item))
        return false;
    const int index = IndexOfItem(item);
    if (index < 0)
        return false;
    // The clone goes right behind its original; behind the last clip that is an append.
    return InsertItemByIndex(item, index + 1 == static_cast<int>(m_items.size()) ? -1 : index + 1);
}

bool CTimelineItem::CloneItemByTime(const CBaseTime& time)
{
    ISourceDataItem* item = getItemByTime(time);
    if (!item || !AsMediaClip(item))
        return false;
    return CloneItem(item);
}

// --------------------------------------------------------------- splitting

namespace {

// Whether a piece of a clip from a to b holds at least one picture: a
// shorter one would play as nothing, or as the whole file.
bool HoldsAPicture(const CBaseTime& a, const CBaseTime& b, double picture)
{
    // The slack of 0.00001 seconds absorbs rounding: at 25 pictures a second one picture lasts
    // 0.04, and a piece of 0.039995 still counts.
    return (b.ToSeconds() - a.ToSeconds()) + 0.00001 >= picture;
}

// The part of a timeline picture that shows this clip. The timeline fits
// every clip into its one frame, with bars beside a clip of another shape
// (a phone's tall picture in a wide timeline): a piece's thumbnail is the
// clip's picture without them, at the shape it is shown at.
QImage ClipPart(const QImage& shown, const CMediaSourceItem& clip)
{
    double w = clip.GetViewWidth(), h = clip.GetViewHeight();
    const double pw = clip.GetPixelWidth(), ph = clip.GetPixelHeight();
    if (w <= 0 || h <= 0) {
        w = pw;
        h = ph;
    }
    const rect_t crop = clip.GetCrop();
    // The crop is in pixels while w and h are view sizes, so each side is scaled by the share that
    // is kept: 960 of 1920 pixels halves w.
    if (pw > 0 && ph > 0 && crop.right > crop.left && crop.bottom > crop.top) {
        w *= (crop.right - crop.left) / pw;
        h *= (crop.bottom - crop.top) / ph;
    }
    // A quarter turn swaps the sides. This comes after the crop, whose edges are measured on the
    // unturned picture.
    if (clip.GetRotationAngle() % 180 != 0)
        std::swap(w, h);
    if (shown.isNull() || w <= 0 || h <= 0)
        return shown;
    // The clip's shape is fitted into the picture and the middle cut out: a 1080 by 1920 clip in a
    // 1920 by 1080 picture becomes 608 by 1080, taken from x 656. If both sides come within two
    // pixels of the whole picture, it is returned uncut.
    const QSize part = QSizeF(w, h).scaled(QSizeF(shown.size()), Qt::KeepAspectRatio).toSize();
    if (part.isEmpty() ||
        (std::abs(part.width() - shown.width()) <= 2 && std::abs(part.height() - shown.height()) <= 2))
        return shown;
    return shown.copy(
        QRect((shown.width() - part.width()) / 2, (shown.height() - part.height()) / 2, part.width(), part.height()));
}

} // namespace

bool CTimelineItem::SplitItemByTime(const CBaseTime& time, const QImage& thumbnail)
{
    ISourceDataItem* item = getItemByTime(time);
    CMediaSourceItem* clip = AsMediaClip(item);
    if (!clip)
        return false;
    const CBaseTime start = clip->GetStartPoint();
    const CBaseTime end = start + clip->GetTrimDuration();
    // At a joint getItemByTime gives the earlier clip, whose end equals time, so a split there is
    // refused.
    if (time == start || time == end)
        return false;
    // Timeline time becomes time in the source: for a clip that starts at 10 with its trim start
    // at 2, a split at 13 cuts at 5.
    const CBaseTime cut = (time - start) + clip->GetTrimStartPoint();
    const double picture = clip->GetPictureSeconds();
    if (!HoldsAPicture(clip->GetTrimStartPoint(), cut, picture) ||
        !HoldsAPicture(cut, clip->GetTrimEndPoint(), picture))
        return false;
    // The copy is taken while the clip still has its old trim end, which becomes the end of the
    // second part. It lives on the stack: InsertItemByIndex clones it, so the list never holds its
    // address.
    CMediaSourceItem copy(*clip);
    copy.SetStartPoint(time);
    copy.SetThumbnailPic(ClipPart(thumbnail, *clip));
    copy.SetTrimStartPoint(cut, false);
    copy.SetFrameValue(0);
    clip->SetTrimEndPoint(cut, false);
    const int index = IndexOfItem(clip);
    return InsertItemByIndex(&copy, index + 1 == static_cast<int>(m_items.size()) ? -1 : index + 1);
}

// Weighs two cuts: exactTime, given in source time, is preferred, and the asked timeline time is
// the fallback. The split goes ahead if either leaves a picture on both sides, and a refusal
// leaves the clip's trim end where it was.
bool CTimelineItem::SplitItemByAccurateTime(const CBaseTime& time, const CBaseTime& exactTime, const int& frameValue,
                                            const QImage& thumbnail)
{
    ISourceDataItem* item = getItemByTime(time);
    CMediaSourceItem* clip = AsMediaClip(item);
    if (!clip)
        return false;
    const CBaseTime start = clip->GetStartPoint();
    const CBaseTime end = start + clip->GetTrimDuration();
    if (time == start || time == end)
        return false;
    const CBaseTime oldTrimEnd = clip->GetTrimEndPoint();
    const CBaseTime trimStart = clip->GetTrimStartPoint();
    const double picture = clip->GetPictureSeconds();
    const CBaseTime askedCut = (time - start) + trimStart;
    // Each part keeps at least one picture; else nothing is cut.
    const bool exactFits = !(exactTime > oldTrimEnd) && !(exactTime < trimStart) &&
                           HoldsAPicture(trimStart, exactTime, picture) &&
                           HoldsAPicture(exactTime, oldTrimEnd, picture);
    const bool askedFits = HoldsAPicture(trimStart, askedCut, picture) && HoldsAPicture(askedCut, oldTrimEnd, picture);
    if (!exactFits && !askedFits)
        return false;
    CMediaSourceItem copy(*clip);
    bool exact = false;
    // A boundary past the clip's end or before its start would leave one
    // half with a negative length: the cut then falls at the asked time.
    if (exactFits) {
        // The exact end is tried on the clip itself and judged by where the joint then lands.
        // Asked for 13, a joint at 14.5 is accepted; one at 17 is more than 3 seconds off and
        // rejected.
        clip->SetTrimEndPoint(exactTime, true);
        const CBaseTime newEnd = start + clip->GetTrimDuration();
        const double away = newEnd.ToSeconds() - time.ToSeconds();
        exact = !(away < -3.0 || away > 3.0);
        // With no asked cut to fall back on, the old trim end is put back before refusing.
        if (!exact && !askedFits) {
            clip->SetTrimEndPoint(oldTrimEnd, true);
            return false;
        }
    }
    copy.SetThumbnailPic(ClipPart(thumbnail, *clip));
    // This start point is provisional: the insert runs updateTimeInfo, which places the second
    // part at the first part's new end, and after an exact cut that may differ from time.
    copy.SetStartPoint(time);
    if (exact) {
        copy.SetTrimStartPoint(exactTime, true);
        copy.SetFrameValue(frameValue);
    } else {
        const CBaseTime cut = (time - start) + clip->GetTrimStartPoint();
        copy.SetTrimStartPoint(cut, false);
        copy.SetFrameValue(0);
        // The clip may still carry the rejected exact end, so the old end is restored before the
        // asked cut is set.
        clip->SetTrimEndPoint(oldTrimEnd, true);
        clip->SetTrimEndPoint(cut, false);
    }
    const int index = IndexOfItem(clip);
    return InsertItemByIndex(&copy, index + 1 == static_cast<int>(m_items.size()) ? -1 : index + 1);
}

// -------------------------------------------------------------- for output

void CTimelineItem::GetFrameValueList(std::vector<int>& values) const
{
    // Appends to values without clearing it, one entry per clip in timeline order. An item that
    // isn't a media clip still adds a 0, so that positions keep matching the clips.
    for (ISourceDataItem* item : m_items) {
        const CMediaSourceItem* clip = dynamic_cast<const CMediaSourceItem*>(item);
        values.push_back(clip ? clip->GetFrameValue() : 0);
    }
}

// Averages the bitrate weighted by trimmed length: 4 seconds at 1,000,000 and 6 seconds at
// 2,000,000 give 1,600,000. A clip without the stream adds nothing to the sum, yet its time still
// counts in the total, which lowers the mean.
unsigned int CTimelineItem::AverageBitrate(int streamType) const
{
    const double total = GetTaskTrimDuration().ToSeconds();
    // Written as a negated comparison so that a NaN total is caught along with zero, before the
    // division.
    if (!(total > 0.0))
        return 0;
    double sum = 0.0;
    for (int i = 0; i < ChildItemsCount(); ++i) {
        const CMediaSourceItem* clip = dynamic_cast<const CMediaSourceItem*>(m_items[i]);
        if (!clip)
            continue;
        const Moorland::StreamInfo* stream = clip->GetCurStreamInfo(static_cast<Moorland::StreamType>(streamType));
        if (stream)
            sum += static_cast<double>(static_cast<uint32_t>(stream->bitRate)) * clip->GetTrimDuration().ToSeconds();
    }
    const double mean = sum / total;
    // Converting a double outside the range of unsigned int is undefined in C++, so such a mean
    // gives 0.
    return mean > 0.0 && mean < 4294967296.0 ? static_cast<unsigned int>(mean) : 0;
}

unsigned int CTimelineItem::GetSrcAverageAudioBitrate() const
{
    return AverageBitrate(Moorland::StreamTypeAudio);
}

unsigned int CTimelineItem::GetSrcAverageVideoBitrate() const
{
    return AverageBitrate(Moorland::StreamTypeVideo);
}

// Compares the chosen streams of each clip with those of the first and stops at the first refusal,
// filling in the clip, the parameter and both values. With fewer than two clips there is nothing
// to join, and the refusal comes back as constructed.
LosslessJoinRefusal CTimelineItem::LosslessJoinRefusalOf() const
{
    LosslessJoinRefusal refusal;
    if (m_items.size() < 2)
        return refusal;
    const CMediaSourceItem* first = dynamic_cast<const CMediaSourceItem*>(m_items.front());
    if (!first || !first->GetCurMovieInfo())
        return refusal;
    // Each clip's chosen streams are the ones joined; its other sound
    // tracks go along where they can.
    const Moorland::StreamInfo* va = first->GetCurStreamInfo(Moorland::StreamTypeVideo);
    const Moorland::StreamInfo* aa = first->GetCurStreamInfo(Moorland::StreamTypeAudio);
    refusal.firstClip = first->GetSrcFileFullPath();
    // Each clip judged by the rule the lossless copy judges its clips by.
    for (size_t i = 0; i < m_items.size(); ++i) {
        // The loop starts at 0, so the first clip is judged too, against its own streams; its
        // index tells the judge which case it has.
        const CMediaSourceItem* clip = dynamic_cast<const CMediaSourceItem*>(m_items[i]);
        if (!clip || !clip->GetCurMovieInfo())
            continue;
        const Moorland::JoinJudgement judged =
            Moorland::JudgeJoinedClip(i, va, aa, clip->GetCurStreamInfo(Moorland::StreamTypeVideo),
                                      clip->GetCurStreamInfo(Moorland::StreamTypeAudio));
        if (judged.Refused()) {
            refusal.kind = judged.kind;
            refusal.clip = i == 0 ? refusal.firstClip : clip->GetSrcFileFullPath();
            refusal.parameter = judged.difference.fact;
            refusal.value = QString::fromStdString(judged.difference.value);
            refusal.firstValue = QString::fromStdString(judged.difference.firstValue);
            return refusal;
        }
    }
    return refusal;
}

bool CTimelineItem::EnableLosslessOutput() const
{
    return QB_GUARDED(false, {
        if (m_items.empty())
            return false;
        for (const ISourceDataItem* item : m_items) {
            // LosslessJoinRefusalOf passes over clips that aren't media or have no movie info, so
            // they have to be caught here, or the timeline could be accepted with them in it.
            const CMediaSourceItem* clip = dynamic_cast<const CMediaSourceItem*>(item);
            if (!clip || !clip->GetCurMovieInfo())
                QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
        }
        const LosslessJoinRefusal refusal = LosslessJoinRefusalOf();
        // A clip without pictures to join is a file without pictures, named
        // with the first clip it was to be joined to.
        if (refusal.kind == LosslessJoinRefusal::FirstClipHasNoPictures ||
            refusal.kind == LosslessJoinRefusal::ClipHasNoPictures)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::NotMedia, {"file", refusal.clip.toStdString()}, {"why", "NoPicture"},
                    {"firstClip", refusal.firstClip.toStdString()});
        if (refusal.IsRefused())
            QB_FAIL(QB_ERR_MEDIA, FailureKind::JoinRefused, {"clip", refusal.clip.toStdString()},
                    {"firstClip", refusal.firstClip.toStdString()},
                    {"parameter", std::to_string(static_cast<int32_t>(refusal.parameter))},
                    {"value", refusal.value.toStdString()}, {"firstValue", refusal.firstValue.toStdString()});
        return true;
    });
}

// ------------------------------------------------- description and source

void CTimelineItem::UpdateSeixFile(bool bWithEdit)
{
    // The first clip becomes current when none is, so inserting into an empty timeline also gives
    // the size answers a clip to read from.
    if (!m_items.empty() && !m_curItem)
        m_curItem = m_items.front();
    // The result isn't passed on: what an edit returns tells of the list, not of this write.
    WriteSeixFile(m_seixPath, bWithEdit);
}

// Builds the description anew from all clips on a fresh importer. The path is handed over only
// after the last clip has been added, so a clip that throws stops the work before anything is
// saved there.
bool CTimelineItem::WriteSeixFile(const QString& path, bool bWithEdit) const
{
    return QB_GUARDED(false, {
        if (!m_manager)
            QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
        ImporterHolder writer(m_manager->CreateImporterByName("SimpleEditImporter"));
        if (!writer)
            QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
        auto* timeline = static_cast<Moorland::ISimpleEditTimeLine*>(writer->GetInterface("ISimpleEditTimeLine"));
        if (!timeline)
            QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
        const insert_childitem_seixinfo add{timeline, bWithEdit, m_blackBG};
        for (ISourceDataItem* item : m_items)
            add(item);
        SaveDescriptionOver(timeline, path);
        return true;
    });
}

bool CTimelineItem::UpdateAVSource()
{
    // Playing isn't served from here: each call raises this error inside the guard and the answer
    // is false.
    QB_GUARDED_VOID({ QB_THROW(QB_ERR_MEDIA, "A player plays the timeline through a playback of its own"); });
    return false;
}
