/*
 * Keeps the clip items of the scene in step with the clips of the project's timeline and passes
 * edits on to the project manager. An edit runs inside request(), which holds back the manager's
 * change notices and afterwards either re-reads the timeline once or puts the items back where
 * their clips are. Changes that start elsewhere arrive in slot_timelineChanged. The full re-read
 * is updateClipsTime: it reuses, creates and destroys items, sets the selection, reports the
 * duration and rebuilds the snap points. The timeline is never written here; the scene makes and
 * deletes the items alone.
 */
#include "vtrackscene.h"

#include "ProjectData/cmprojectmgr.h"
#include "ProjectData/ctimelineitem.h"
#include "ProjectData/isourcedataitem.h"
#include "vclipitem.h"

#include <QPen>
#include <QSet>

#include <algorithm>

using Fablecut::ISourceDataItem;

namespace {

// Clip items by start time; the scene lists its items in no defined order.
bool clipItemBefore(const VClipItem* a, const VClipItem* b)
{
    return a->getClipStartPos().ToSeconds() < b->getClipStartPos().ToSeconds();
}

bool sortSelectedClipItemsByStartTime(const ISourceDataItem* a, const ISourceDataItem* b)
{
    return a->GetStartPoint() < b->GetStartPoint();
}

const double kProbe = 0.01;

} // namespace

VTrackScene::VTrackScene(QObject* parent) : QGraphicsScene(parent) {}

VTrackScene::~VTrackScene()
{
    clearSelection();
}

void VTrackScene::setTimeLineItem(const CTimelineItem* timeline)
{
    m_timeline = timeline;
    updateClipsTime(true);
}

void VTrackScene::setProjectMgr(CMProjectMgr* manager)
{
    // A replaced manager must not go on triggering re-reads of a timeline that is no longer its
    // own.
    if (m_projectMgr)
        disconnect(m_projectMgr, nullptr, this, nullptr);
    m_projectMgr = manager;
    // Direct: a request's re-read must be done when the request returns.
    if (manager)
        connect(manager, &CMProjectMgr::signal_TimelineChanged, this, &VTrackScene::slot_timelineChanged,
                Qt::DirectConnection);
    setTimeLineItem(manager ? manager->GetTimelineItem() : nullptr);
}

// Runs one edit on the manager and brings the items up to date before it returns. Notices that
// arrive during the call just raise m_changedInRequest, so an edit that sends several still costs
// one re-read. If the call reports no change and no notice came, the items return to their clips'
// places. The result is the manager's answer, false without a manager. Callers must expect items
// to be destroyed in here and must not use old item pointers afterwards.
template <typename F> bool VTrackScene::request(bool selectNew, F&& call)
{
    bool changed = false;
    if (m_projectMgr) {
        ++m_requestDepth;
        changed = call(m_projectMgr);
        --m_requestDepth;
    }
    // An inner request leaves the flag standing for the outermost one, which does the single
    // re-read.
    if (m_requestDepth > 0)
        return changed;
    if (m_changedInRequest) {
        // Cleared before the re-read, because the signals sent from there may start another
        // request, which would otherwise find the old flag.
        m_changedInRequest = false;
        updateClipsTime(selectNew);
    } else if (!changed) {
        restoreClipItems();
    }
    return changed;
}

void VTrackScene::slot_timelineChanged(const ISourceDataItem* clip)
{
    // A notice that names a clip is about that clip alone, so its item is refreshed and the
    // selection and snap points stay. During a request it is treated like the others below.
    if (clip && m_requestDepth == 0) {
        // One clip's settings: its times and the others stay.
        for (VClipItem* item : getClipItems())
            if (item->getClipItemSouceData() == clip)
                item->updateClipItemSouceData();
        update();
        return;
    }
    if (m_requestDepth > 0) {
        m_changedInRequest = true;
        return;
    }
    // A change nobody here asked for (an insert that waited for its import,
    // settings copied by the clip editor): new clips are selected.
    updateClipsTime(true);
}

void VTrackScene::restoreClipItems()
{
    // A drag may have moved or resized items whose edit was then refused; reading their clips
    // again undoes that.
    for (VClipItem* clip : getClipItems())
        clip->updateClipItemSouceData();
}

int VTrackScene::getCurClipsCount() const
{
    return m_timeline ? m_timeline->ChildItemsCount() : 0;
}

void VTrackScene::setScale(const double& h, const double& v)
{
    m_hScale = h;
    m_vScale = v;
    // The duration is the same as before, but listeners need the signal again because its width in
    // pixels has changed.
    if (m_timeline)
        emit signal_timeLineSourceDataItemUpdated(m_timeline->GetDuration());
}

QList<VClipItem*> VTrackScene::getClipItems() const
{
    QList<VClipItem*> clips;
    // The type is checked before the cast, as the scene may hold other items. The drag ghost is a
    // clip item too, but is left out: updateClipsTime would otherwise take it for a clip's real
    // item or destroy it.
    for (QGraphicsItem* item : items())
        if (item->type() == VClipItem::ClipItemType && item != m_ghost)
            clips << static_cast<VClipItem*>(item);
    std::stable_sort(clips.begin(), clips.end(), clipItemBefore);
    return clips;
}

QList<VClipItem*> VTrackScene::getSelectedClipItems() const
{
    QList<VClipItem*> clips;
    for (QGraphicsItem* item : selectedItems())
        if (item->type() == VClipItem::ClipItemType && item != m_ghost)
            clips << static_cast<VClipItem*>(item);
    std::stable_sort(clips.begin(), clips.end(), clipItemBefore);
    return clips;
}

void VTrackScene::insertItemByIndex(ISourceDataItem* item, int index)
{
    request(true, [&](CMProjectMgr* m) { return m->slot_InsertItemsByIndex(QList<ISourceDataItem*>{item}, index); });
}

void VTrackScene::insertItemByTime(ISourceDataItem* item, const CBaseTime& t)
{
    request(true, [&](CMProjectMgr* m) { return m->slot_InsertItemsByTime(QList<ISourceDataItem*>{item}, t); });
}

bool VTrackScene::insertDragVideoItem(ISourceDataItem* item, const CBaseTime& t)
{
    return insertDragVideoItems(QList<ISourceDataItem*>{item}, t);
}

bool VTrackScene::insertDragVideoItems(const QList<ISourceDataItem*>& items, const CBaseTime& t)
{
    return request(true, [&](CMProjectMgr* m) { return m->slot_InsertItemsByTime(items, t); });
}

bool VTrackScene::insertDragClipItem(VClipItem* clip, const CBaseTime& t)
{
    ISourceDataItem* item = clipOf(clip);
    if (!item)
        return false;
    return insertDragVideoItem(item, t);
}

bool VTrackScene::insertDragClipItems(QList<VClipItem*> clips, const CBaseTime& t)
{
    QList<ISourceDataItem*> items;
    for (VClipItem* clip : clips)
        if (ISourceDataItem* item = clipOf(clip))
            items << item;
    if (items.isEmpty())
        return false;
    return insertDragVideoItems(items, t);
}

bool VTrackScene::insertDragVideoLibraryItems(const QStringList& paths, const CBaseTime& t)
{
    // Files not in the library yet land after their import: the manager's
    // notice brings them in then.
    return request(true, [&](CMProjectMgr* m) { return m->slot_InsertFilesByTime(paths, t); });
}

void VTrackScene::setSourceDataItemTrimStartPosByItem(ISourceDataItem* item, const CBaseTime& t)
{
    request(true, [&](CMProjectMgr* m) { return m->slot_SetItemTrimStartPoint(item, t); });
}

void VTrackScene::setSouceDataItemTrimEndPosByItem(ISourceDataItem* item, const CBaseTime& t)
{
    request(true, [&](CMProjectMgr* m) { return m->slot_SetItemTrimEndPoint(item, t); });
}

void VTrackScene::splitSelectedClipByTime(const CBaseTime& t, const QImage& grab)
{
    if (!m_timeline)
        return;
    // False for selectNew: after a split the re-read clears the selection instead of selecting a
    // piece.
    request(false, [&](CMProjectMgr* m) { return m->slot_SplitItemByTime(t, grab); });
}

void VTrackScene::splitSelectedClipByAccurateTime(const CBaseTime& t, const CBaseTime& exact, const int& frameValue,
                                                  const QImage& grab)
{
    if (!m_timeline)
        return;
    request(false, [&](CMProjectMgr* m) { return m->slot_SplitItemByAccurateTime(t, exact, frameValue, grab); });
}

// Works out the index the clip gets once it has been taken out of its old place, which is why
// targets behind it count one less. With four clips and from = 1, a drop on clip 3 gives 2, on
// clip 0 gives 0, and past the end gives 3. A drop on clip 2 gives 1, its own place. The value of
// from must be a valid index.
void VTrackScene::moveItemToTime(const int& from, const CBaseTime& t)
{
    if (!m_timeline || m_timeline->ChildItemsCount() == 0)
        return;
    const int n = m_timeline->ChildItemsCount();
    ISourceDataItem* target = m_timeline->getItemByTime(t + kProbe);
    int to = from;
    if (!target) {
        to = n - 1;
    } else {
        const int k = m_timeline->IndexOfItem(target);
        to = k > from ? k - 1 : k;
    }
    // A clip dropped onto its own place is no request: it only goes back.
    request(true, [&](CMProjectMgr* m) { return to != from && m->slot_MoveItem(from, to); });
}

void VTrackScene::DuplicateSelectedClips()
{
    DuplicateClips(getSelectedClipItems());
}

void VTrackScene::DuplicateClips(const QList<VClipItem*>& clips)
{
    if (!m_timeline)
        return;
    QList<ISourceDataItem*> items;
    for (VClipItem* clip : clips)
        if (ISourceDataItem* item = clipOf(clip))
            items << item;
    if (items.isEmpty())
        return;
    // All copies are made in one request, so the timeline is re-read once, and the first new clip
    // is the one selected.
    const bool changed = request(true, [&](CMProjectMgr* m) {
        bool any = false;
        // The clone call stands left of the "or" on purpose: the other way round, one success
        // would skip the remaining clips.
        for (ISourceDataItem* item : items)
            any = m->slot_CloneItem(item) || any;
        return any;
    });
    if (changed)
        emit signal_DuplicateClip_refreshRuler();
}

void VTrackScene::deleteSelectedClips(bool all)
{
    const QList<VClipItem*> chosen = all ? getClipItems() : getSelectedClipItems();
    if (chosen.isEmpty())
        return;
    QList<ISourceDataItem*> collected;
    for (int i = chosen.size() - 1; i >= 0; --i) {
        // The clip must be looked up before its item is destroyed in the next step. The chosen
        // list is a copy, so destroying items does not disturb the loop.
        if (ISourceDataItem* item = clipOf(chosen[i]))
            collected << item;
        destroyClipItem(chosen[i]);
    }
    clearSelection();
    if (!collected.isEmpty())
        deleteSourceDataItemList(collected, true);
}

void VTrackScene::deleteSourceDataItemList(QList<ISourceDataItem*> items, bool alreadyOut)
{
    if (items.isEmpty() || !m_timeline)
        return;
    if (items.size() > 1)
        std::stable_sort(items.begin(), items.end(), sortSelectedClipItemsByStartTime);
    // Items are removed before the manager is asked, since the delete frees the clips they point
    // to. True for alreadyOut means the caller has done this, as deleteSelectedClips does.
    if (!alreadyOut)
        removeClipItemsBySourceDataItems(items);
    // The clip items went first: a refused delete brings them back.
    if (!request(true, [&](CMProjectMgr* m) { return m->slot_DeleteItems(items); }))
        updateClipsTime(true);
    if (m_timeline->ChildItemsCount() == 0)
        return;
    emit signal_TimeLineItemChildCountIsZero(m_timeline, true);
    // Nothing new is selected: the clip that slid into the deleted one's
    // place, shown selected, would make the delete look undone, and the
    // next Delete press would take a clip the user never chose.
}

void VTrackScene::removeClipItemsBySourceDataItems(QList<ISourceDataItem*> items)
{
    const QSet<ISourceDataItem*> gone(items.begin(), items.end());
    for (VClipItem* clip : getClipItems())
        if (gone.contains(clip->getClipItemSouceData()))
            destroyClipItem(clip);
}

void VTrackScene::destroyClipItem(VClipItem* clip)
{
    // Sent while the item is still whole and in the scene, so that listeners can let go of their
    // pointers to it. After the delete they would dangle.
    emit signal_clipItemRemoved(clip);
    removeItem(clip);
    delete clip;
}

void VTrackScene::SelectAllClips()
{
    for (VClipItem* clip : getClipItems())
        clip->setSelected(true);
}

void VTrackScene::SelectClipByTime(const CBaseTime& t)
{
    if (!m_timeline)
        return;
    ISourceDataItem* item = m_timeline->getItemByTime(t + kProbe);
    if (!item)
        return;
    // The clip is added to the present selection; nothing is deselected here.
    for (VClipItem* clip : getClipItems())
        if (clip->getClipItemSouceData() == item)
            clip->setSelected(true);
}

void VTrackScene::setMissingFiles(const QStringList& paths)
{
    const QSet<QString> missing(paths.begin(), paths.end());
    // Compared as sets, so the same files in another order or listed twice cause no repaint.
    if (missing == m_missing)
        return;
    m_missing = missing;
    update();
}

ISourceDataItem* VTrackScene::clipOf(const VClipItem* clip) const
{
    if (!clip || !m_timeline)
        return nullptr;
    // The item's own clip when it is still on the timeline; the item may stand
    // elsewhere while it is dragged, so its place is asked only as a fallback.
    ISourceDataItem* own = clip->getClipItemSouceData();
    if (own && m_timeline->IndexOfItem(own) >= 0)
        return own;
    return m_timeline->getItemByTime(clip->getClipStartPos() + kProbe);
}

int VTrackScene::getClipItemIndex(VClipItem* clip) const
{
    ISourceDataItem* item = clipOf(clip);
    // A clip is found just when there is a timeline, so m_timeline needs no check of its own here.
    return item ? m_timeline->IndexOfItem(item) : -1;
}

QString VTrackScene::getSourceDataItemPathByClipItem(VClipItem* clip) const
{
    ISourceDataItem* item = clipOf(clip);
    return item ? item->GetSrcFileFullPath() : QString();
}

CBaseTime VTrackScene::getCloseUpClipStartTimeByPos(const CBaseTime& p, bool previous) const
{
    if (!m_timeline || m_timeline->ChildItemsCount() == 0)
        return CBaseTime(0.0);
    const int n = m_timeline->ChildItemsCount();
    ISourceDataItem* at = m_timeline->getItemByTime(p + kProbe);
    const int k = at ? m_timeline->IndexOfItem(at) : -1;
    // The index is held within the list. With starts at 0, 5 and 9, a time of 5 is in clip 1, so
    // previous gives 0 and next gives 9; at the last clip, next gives that clip's own start.
    const int target = previous ? std::max(k - 1, 0) : std::min(k + 1, n - 1);
    return m_timeline->getItemByIndex(target)->GetStartPoint();
}

// The reach is set in pixels and returned in seconds, so it feels alike at different zooms. At 12
// pixels per second it is 10 / 12, about 0.83 s; at 2 pixels per second it is 6 / 2 = 3 s. Without
// a scale it is 0, and since the callers compare with "less than", nothing snaps.
double VTrackScene::snapDistance() const
{
    const double pixels = m_hScale > 3.0 ? 10.0 : 6.0;
    return m_hScale > 0.0 ? pixels / m_hScale : 0.0;
}

CBaseTime VTrackScene::getInsertSnapPointForPos(const CBaseTime& p) const
{
    if (m_snapPoints.isEmpty())
        return p;
    const double distance = snapDistance();
    // The points are in ascending order: the first one within reach is taken, and once a point
    // lies beyond p and out of reach, the later ones are farther still.
    for (const CBaseTime& point : m_snapPoints) {
        if (std::abs(point.ToSeconds() - p.ToSeconds()) < distance)
            return point;
        if (point > p)
            break;
    }
    // Nothing can be inserted beyond the end of the last clip, as that would leave a gap: with the
    // last point at 20 s, a drop at 50 s gives 20 s.
    if (p > m_snapPoints.last())
        return m_snapPoints.last();
    return p;
}

bool VTrackScene::isSnapPoint(const CBaseTime& t)
{
    // A tiny tolerance instead of equality, because the points are sums of doubles.
    for (const CBaseTime& point : m_snapPoints)
        if (std::abs(point.ToSeconds() - t.ToSeconds()) < 1e-9)
            return true;
    return false;
}

// The same search as for an insert, but without the pull back to the last point: a resize may go
// past the present end of the timeline.
CBaseTime VTrackScene::getResizeSnapPointForPos(const CBaseTime& p) const
{
    const double distance = snapDistance();
    for (const CBaseTime& point : m_snapPoints) {
        if (std::abs(point.ToSeconds() - p.ToSeconds()) < distance)
            return point;
        if (point > p)
            break;
    }
    return p;
}

// Takes the start and the end of each clip. Clips 0 to 5 and 5 to 8 give 0, 5, 5, 8; the double
// entry does no harm to the searches. An empty timeline gets the single point 0, so a first insert
// lands there. The list must end up sorted, as the searches stop early.
void VTrackScene::updateSnapPoints()
{
    m_snapPoints.clear();
    if (m_timeline)
        for (ISourceDataItem* item : m_timeline->GetChildItems()) {
            m_snapPoints << item->GetStartPoint();
            m_snapPoints << item->GetStartPoint() + item->GetTrimDuration();
        }
    if (m_snapPoints.isEmpty())
        m_snapPoints << CBaseTime(0.0);
    std::stable_sort(m_snapPoints.begin(), m_snapPoints.end(),
                     [](const CBaseTime& a, const CBaseTime& b) { return a.ToSeconds() < b.ToSeconds(); });
}

// Matches items to clips by the clip's address: items of vanished clips are destroyed, items that
// still fit are refreshed and kept, so their selection survives, and clips without an item get a
// new one. Without a timeline nothing is touched.
void VTrackScene::updateClipsTime(bool selectNew)
{
    if (!m_timeline)
        return;
    const std::vector<ISourceDataItem*> clips = m_timeline->GetChildItems();
    const QSet<ISourceDataItem*> live(clips.begin(), clips.end());
    // Items whose clip has left the timeline (a split replaces its clip) would
    // point at freed clips: they go first, comparing addresses only.
    QList<VClipItem*> present;
    for (VClipItem* clip : getClipItems()) {
        if (live.contains(clip->getClipItemSouceData()))
            present << clip;
        else
            destroyClipItem(clip);
    }
    QList<VClipItem*> created;
    // Items already given to a clip; what is in present but not in here at the end is a surplus
    // item.
    QSet<VClipItem*> used;
    for (ISourceDataItem* item : clips) {
        VClipItem* shown = nullptr;
        for (VClipItem* clip : present)
            if (clip->getClipItemSouceData() == item && !used.contains(clip)) {
                shown = clip;
                break;
            }
        if (shown) {
            used.insert(shown);
            shown->updateClipItemSouceData();
            continue;
        }
        auto* clip = new VClipItem(item);
        // The item draws its own outline; an item pen would widen its hit
        // area by half a pen width in seconds, over the neighbouring clip.
        clip->setPen(Qt::NoPen);
        clip->setItemNormalBG(m_normalBG);
        clip->setItemAudioBG(m_audioBG);
        clip->setItemDownBG(m_downBG);
        const QImage* thumb = item->GetThumbnailData();
        // Clips without a picture of their own show the shared audio image.
        if (!thumb || thumb->isNull())
            clip->setClipItemImage(m_audioImage);
        addItem(clip);
        used.insert(clip);
        created << clip;
    }
    // A clip shown twice (never expected) keeps one item.
    for (VClipItem* clip : present)
        if (!used.contains(clip))
            destroyClipItem(clip);
    // Three outcomes: with selectNew and new items, the first new one becomes the whole selection;
    // with selectNew but nothing new, the selection stays as it is; without selectNew it is
    // cleared.
    if (selectNew && !created.isEmpty()) {
        clearSelection();
        created.first()->setSelected(true);
    } else if (!selectNew) {
        clearSelection();
    }
    // Slots called from here still see the old snap points, which are rebuilt two steps further
    // on.
    emit signal_timeLineSourceDataItemUpdated(m_timeline->GetDuration());
    update();
    updateSnapPoints();
    if (clips.empty()) {
        // With no clips left the anchor goes back to the start, without a seek.
        emit signal_changeAnchorPosToTime(CBaseTime(0.0), false);
        emit signal_TimeLineItemChildCountIsZero(m_timeline, true);
    } else {
        emit signal_TimeLineItemChildCountIsZero(m_timeline, false);
    }
}

void VTrackScene::setItemNormalBG(const QPixmap& pm)
{
    // Kept for items that updateClipsTime creates later, and handed to the present ones at once;
    // the other setters work the same way.
    m_normalBG = pm;
    for (VClipItem* clip : getClipItems())
        clip->setItemNormalBG(pm);
}

void VTrackScene::setItemAudioBG(const QPixmap& pm)
{
    m_audioBG = pm;
    for (VClipItem* clip : getClipItems())
        clip->setItemAudioBG(pm);
}

void VTrackScene::setItemDownBG(const QPixmap& pm)
{
    m_downBG = pm;
    for (VClipItem* clip : getClipItems())
        clip->setItemDownBG(pm);
}

void VTrackScene::setAudioItemImage(const QImage& image)
{
    m_audioImage = image;
    for (VClipItem* clip : getClipItems()) {
        ISourceDataItem* item = clip->getClipItemSouceData();
        // Present items take the new image by the clip's type, not by a missing thumbnail as at
        // their creation.
        if (item && item->GetItemType() == 1)
            clip->setClipItemImage(image);
    }
}
