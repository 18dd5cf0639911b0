/*
 * Plays one item through the Moorland engine and draws its pictures, with the effects of the clip
 * each belongs to, into a preview window and an optional result window. SetSourceItem gives the
 * item's source to the engine and opens it; the engine then calls back with pictures to draw and
 * sound buffers to process. Clip settings reach the callbacks as a constant snapshot in
 * m_settings, replaced as a whole by an atomic store. Drivers, converter, overlay and shown
 * rectangle are used under the lock of LockDrawDC while drawing. m_runState records the state
 * asked for, apart from the engine's own, and decides what a redraw shows.
 */
#include "cdcvideoplayer.h"

#include "cdccropoverlay.h"

#include "Basilvo/Basilvo.h"
#include "utility/CAudioEffectProc.h"
#include "CBaseException.h"
#include "utility/CEffectsProc.h"
#include "CFrameDrawer.h"
#include "CXMutex.h"
#include "ProjectData/cclipsettings.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/cmprojectmgr.h"
#include "ProjectData/ctimelineitem.h"
#include "ctimelineplayback.h"
#include "ProjectData/ieditinfo.h"
#include "ProjectData/isourcedataitem.h"
#include "Moorlan.h"
#include "MoorlanTypes.h"
#include "IRawFrameFiller.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

Moorland::VideoDriverRect ToDriver(const rect_t& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

// Cuts each edge towards zero to a whole pixel, so 10.7 becomes 10. Pictures are placed with this,
// while destination areas keep their fractions through ToDriver.
Moorland::VideoDriverRect Truncated(const rect_t& r)
{
    return {std::trunc(r.left), std::trunc(r.top), std::trunc(r.right), std::trunc(r.bottom)};
}

} // namespace

// `context` is the `this` given to SetVideoCallback. A null frame is dropped here, because
// DoOnVideoOutputCallBack reads the frame without a check of its own.
void VideoPlayerOnVideoOutputCallBack(void* context, Moorland::IRawVideoFrame* frame)
{
    if (context && frame)
        static_cast<CDCVideoPlayer*>(context)->DoOnVideoOutputCallBack(frame);
}

void VideoPlayerAudioOutputCallback(void* context, void* data, unsigned int size, Moorland::QuentaSampleFormat,
                                    int timeMs, int)
{
    if (context)
        static_cast<CDCVideoPlayer*>(context)->DoOnAudioOutput(data, size, timeMs);
}

CDCVideoPlayer::CDCVideoPlayer(QObject* parent) : QObject(parent)
{
    // The callbacks read Settings() without a null check, so a default snapshot has to be in place
    // before the sound callback is registered below.
    m_settings = std::make_shared<const DCPlaySettings>();
    m_player = CreatePlayer();
    if (m_player) {
        // A second interface of the same engine. The query can give null, so each method that uses
        // m_advanced checks it first.
        m_advanced = static_cast<Moorland::IPlayerAdvanced*>(m_player->QueryInterface(IPLAYER_ADVANCED_NAME));
        m_player->SetAudioCallback(&VideoPlayerAudioOutputCallback, this);
    }
    m_wndLock = new QuentaBased::CXMutex();
    m_audioFiller = Moorland::CreateRawAudioFrameFiller();
}

CDCVideoPlayer::~CDCVideoPlayer()
{
    // Dropped first, since it belongs to the engine that is released next.
    m_advanced = nullptr;
    if (m_player) {
        // Close returns once no callback runs: nothing below is in use after it.
        m_player->Close();
        m_player->Release();
        m_player = nullptr;
    }
    if (m_windowDriver)
        m_windowDriver->Release();
    if (m_resultDriver)
        m_resultDriver->Release();
    if (m_overlayFiller)
        m_overlayFiller->Release();
    if (m_converter)
        m_converter->Release();
    if (m_audioFiller)
        m_audioFiller->Release();
    delete m_wndLock;
}

// Pictures arrive only after this call: unlike the sound callback, the picture callback is not
// registered in the constructor.
void CDCVideoPlayer::InitPlayer()
{
    if (m_player)
        m_player->SetVideoCallback(&VideoPlayerOnVideoOutputCallBack, this);
}

// ------------------------------------------------------------------ settings

std::shared_ptr<const DCPlaySettings> CDCVideoPlayer::Settings() const
{
    // The atomic load pairs with the stores in PublishClipSettings. The returned pointer keeps its
    // snapshot alive even when a newer one is stored meanwhile.
    return std::atomic_load(&m_settings);
}

// Reads the whole item again, but stores the result only when it differs, so unchanged settings
// leave the present snapshot in place.
void CDCVideoPlayer::PublishClipSettings()
{
    auto next = std::make_shared<const DCPlaySettings>(DCPlaySettings::Of(m_sourceItem));
    std::shared_ptr<const DCPlaySettings> current = Settings();
    if (!current || !(*current == *next))
        std::atomic_store(&m_settings, std::shared_ptr<const DCPlaySettings>(std::move(next)));
}

bool CDCVideoPlayer::PublishClipSettings(const Fablecut::ISourceDataItem* clip)
{
    // A published snapshot is constant, so the change is made on a copy. If ReadAgain finds
    // nothing of this clip in the item, the copy is dropped and the published settings stay as
    // they were.
    auto next = std::make_shared<DCPlaySettings>(*Settings());
    if (!next->ReadAgain(m_sourceItem, clip))
        return false;
    std::atomic_store(&m_settings, std::shared_ptr<const DCPlaySettings>(std::move(next)));
    return true;
}

void CDCVideoPlayer::SetProjectMgr(CMProjectMgr* manager)
{
    // The old connection goes first, so setting the same manager twice does not call the slot
    // twice per change. A null manager just disconnects.
    disconnect(m_changeNotice);
    if (manager)
        m_changeNotice =
            connect(manager, &CMProjectMgr::signal_TimelineChanged, this, &CDCVideoPlayer::OnClipSettingsChanged);
}

// A null clip means that the whole item is read again, and a held picture is then redrawn even if
// nothing differed. A named clip that the item does not show ends the call before any redraw.
void CDCVideoPlayer::OnClipSettingsChanged(const Fablecut::ISourceDataItem* clip)
{
    QB_GUARDED_VOID({
        // One clip's settings are read again alone, and only when the item
        // shows that clip. A playing picture takes the new settings with the
        // next one; a held one is drawn again.
        if (clip) {
            if (!PublishClipSettings(clip))
                return;
        } else {
            PublishClipSettings();
        }
        if (m_runState != DCPlayerPlaying)
            RedrawHeld();
    });
}

// Uses the settings of the whole item, without regard to time. For a timeline, the picture
// callback picks the clip's own settings by the picture's time instead.
void CDCVideoPlayer::UpdateVideoEffect(CEffectsProc* proc)
{
    if (proc)
        Settings()->whole.ApplyTo(*proc);
}

void CDCVideoPlayer::UpdateAudioEffectProc()
{
    // The pointer is loaded once into a local, so the one tested is also the one used. The next
    // sound buffer sets the same chain again for its own time.
    CAudioEffectProc* proc = m_audioEffectProc.load();
    if (proc)
        Settings()->whole.ApplyTo(*proc, m_volume.load());
}

void CDCVideoPlayer::ProcEffect(Moorland::IRawVideoFrame*& frame)
{
    if (m_effectProc)
        m_effectProc->ProcFrameInPlace(frame);
}

// Nothing is passed to the engine: DoOnAudioOutput reads the volume for each buffer, so a new
// value is heard from the next one on.
void CDCVideoPlayer::SetVolume(unsigned int const& volume)
{
    if (m_volume.load() != volume)
        m_volume.store(volume);
}

// ------------------------------------------------------------------ source

bool CDCVideoPlayer::SetSourceItem(IDCPlaySourceItem* item)
{
    GetQuentaException()->Clear();
    return QB_GUARDED(false, {
        if (!m_player)
            QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
        bool releaseOld = false;
        if (m_sourceItem) {
            // The same item with an up-to-date source is left alone, so its position and run state
            // survive a repeated call.
            if (m_sourceItem == item && !item->NeedUpdateSource())
                return true;
            releaseOld = true;
        }
        if (m_runState == DCPlayerPlaying || m_runState == DCPlayerPaused) {
            // Open does nothing while the engine is playing or paused. It acts only when the
            // engine is closed or stopped although m_runState says otherwise.
            Open();
            if (!IsPlayerClose()) {
                m_player->Stop();
                m_runState = DCPlayerStopped;
            }
        }
        if (!IsPlayerClose()) {
            m_player->Close();
            m_runState = DCPlayerClosed;
        }
        // Also a closed engine may still hold the old item's source: it lets
        // go of it before the item frees it.
        m_player->SetSource(nullptr);
        if (releaseOld)
            m_sourceItem->FreeAVSource();
        m_mediaEnabled = false;
        m_playRangeSet = false;
        if (!item) {
            // Having no item counts as success. m_mediaEnabled is already false, so the next
            // redraw shows the placeholder.
            m_sourceItem = nullptr;
            PublishClipSettings();
            m_runState = DCPlayerStopped;
            return true;
        }
        m_sourceItem = item;
        PublishClipSettings();
        while (!item->UpdateAVSource()) {
            // A slot asks for another try by setting `retry`, which starts as false each time
            // round. With no slot connected the loop ends after the first failure, and the source
            // the item then returns decides whether media is enabled.
            bool retry = false;
            emit signal_createAVSourceFailed(retry);
            if (!retry)
                break;
        }
        if (!IsPlayerClose()) {
            // The engine was closed above, but a slot of the signal may have opened it again, for
            // instance through Play.
            m_player->Close();
            m_player->SetSource(nullptr);
            m_runState = DCPlayerClosed;
        }
        Moorland::IAVSource* source = item->GetAVSourse();
        m_mediaEnabled = source && m_player->SetSource(source) && m_player->Open(2, 44100, 3, 0, 3) &&
                         (source->GetVideoStreamID() != -1 || source->GetAudioStreamID() != -1);
        m_pictureFlag = source && source->GetVideoStreamID() != -1;
        if (m_mediaEnabled) {
            // Reached only when the engine took and opened the source and the source has a picture
            // or a sound stream, -1 standing for none. A sound-only item gets here too, but with
            // m_pictureFlag false, so redraws show the placeholder.
            m_player->SetAudioCallback(&VideoPlayerAudioOutputCallback, this);
            UpdatePlayerCropRect();
            if (auto* trim =
                    static_cast<Fablecut::IEditInfoTrim*>(item->GetInterFace(Fablecut::EDITINFO_TRIM_INTERFACE))) {
                // The range is kept in members because Open has to apply it again each time it
                // opens the engine.
                m_playRangeSet = true;
                m_playRangeStart = trim->GetTrimStartPoint();
                m_playRangeEnd = trim->GetTrimEndPoint();
                ApplyPlayRange();
            }
        } else {
            // The closed state lasts only for this redraw, which shows the placeholder. Both
            // branches end as stopped below.
            m_runState = DCPlayerClosed;
            UpdateVideo();
        }
        m_player->Seek(0);
        m_runState = DCPlayerStopped;
        return true;
    });
}

void CDCVideoPlayer::SetEmptyViewImagePath(QString path)
{
    // A failed load replaces the earlier placeholder with a null image, which RedrawHeld shows as
    // a cleared window. Nothing is redrawn here.
    QImage image;
    if (!image.load(path))
        image = QImage();
    m_placeholder = image;
}

// Reads the item's settings again before redrawing, if there is a picture to show them on.
// RedrawHeld alone works with the settings already published.
void CDCVideoPlayer::UpdateVideo()
{
    if (m_mediaEnabled && m_pictureFlag && m_runState != DCPlayerClosed)
        PublishClipSettings();
    RedrawHeld();
}

// Picks what stands in the window while nothing plays: the placeholder without a picture or when
// closed, the thumbnail when stopped if m_thumbnailWhenStopped is set, and otherwise the engine's
// own picture.
void CDCVideoPlayer::RedrawHeld()
{
    if (!m_mediaEnabled || !m_pictureFlag || m_runState == DCPlayerClosed) {
        DrawImageOnWnd(m_placeholder, true);
        return;
    }
    if (m_runState == DCPlayerStopped && m_thumbnailWhenStopped) {
        // A missing thumbnail becomes a null image, for which DrawImageOnWnd clears the window.
        const QImage* thumbnail = m_sourceItem ? m_sourceItem->GetThumbnailData() : nullptr;
        DrawImageOnWnd(thumbnail ? *thumbnail : QImage(), false);
        return;
    }
    // Goes through the engine rather than DrawImageOnWnd, so that the held picture passes the
    // picture callback and gets the current settings there.
    m_player->Redraw();
}

// ---------------------------------------------------------------- controls

bool CDCVideoPlayer::IsPlayerClose() const
{
    // Asks the engine, not m_runState. A missing engine counts as closed, so `!IsPlayerClose()`
    // also serves callers as the null check of m_player.
    return !m_player || m_player->GetState() == Moorland::PLAYER_STATE_CLOSED;
}

bool CDCVideoPlayer::Eof() const
{
    return m_player && m_player->IsEndOfStream();
}

// Play, Pause, Stop, Seek and the frame steps call this first. A playing or paused engine is left
// where it is; a closed or stopped one is opened, gets its range back and goes to 0, so Play after
// Stop starts from the beginning.
void CDCVideoPlayer::Open()
{
    if (!m_player)
        return;
    const int state = m_player->GetState();
    if (state != Moorland::PLAYER_STATE_CLOSED && state != Moorland::PLAYER_STATE_STOPPED)
        return;
    // These arguments match the opening in SetSourceItem. If only one of the two is changed, an
    // item is opened differently after a stop than at first.
    m_player->Open(2, 44100, 3, 0, 3);
    if (m_playRangeSet)
        ApplyPlayRange();
    m_player->Seek(0);
}

void CDCVideoPlayer::ApplyPlayRange()
{
    if (!m_advanced)
        return;
    // The nearest millisecond, as the engine places pictures: a trim at a
    // picture's own time starts or ends the range at that picture.
    m_advanced->SetRangeStart(static_cast<uint32_t>(std::max(0, m_playRangeStart.ToNearestMillisecond())));
    // Negative times are raised to 0 before the cast, here and for the start: -5 would otherwise
    // become 4294967291 as a uint32_t.
    m_advanced->SetRangeEnd(static_cast<uint32_t>(std::max(0, m_playRangeEnd.ToNearestMillisecond())));
}

void CDCVideoPlayer::Play()
{
    Open();
    if (!IsPlayerClose() && m_runState != DCPlayerPlaying) {
        m_player->Play();
        m_runState = DCPlayerPlaying;
    }
}

// Pausing a stopped player opens it at 0 and holds it there, without playing first.
void CDCVideoPlayer::Pause()
{
    Open();
    if (!IsPlayerClose() && m_runState != DCPlayerPaused) {
        m_player->Pause();
        m_runState = DCPlayerPaused;
    }
}

// Because Open runs first, stopping a closed player opens it and leaves it stopped rather than
// closed.
void CDCVideoPlayer::Stop()
{
    Open();
    if (!IsPlayerClose()) {
        m_player->Stop();
        m_runState = DCPlayerStopped;
    }
}

// On a stopped or closed player Open first goes to 0 and then `ms` is applied. The run state does
// not change, so a stopped player may still show its thumbnail on the next redraw.
bool CDCVideoPlayer::Seek(unsigned int ms)
{
    Open();
    if (IsPlayerClose())
        return false;
    return m_player->Seek(ms);
}

bool CDCVideoPlayer::NextFrame()
{
    Open();
    if (IsPlayerClose() || !m_advanced)
        return false;
    return m_advanced->NextFrame();
}

bool CDCVideoPlayer::PreFrame()
{
    Open();
    if (IsPlayerClose() || !m_advanced)
        return false;
    return m_advanced->PreFrame();
}

// Without `releaseSource` the engine keeps its source, so a later Open can use it again.
void CDCVideoPlayer::Close(bool releaseSource)
{
    if (!IsPlayerClose()) {
        m_player->Close();
        if (releaseSource)
            m_player->SetSource(nullptr);
    }
    m_runState = DCPlayerClosed;
}

// ------------------------------------------------------------------- times

CBaseTime CDCVideoPlayer::GetIPlayerCurTime() const
{
    return CBaseTime(m_player ? static_cast<double>(m_player->GetCurrentTime()) : 0.0);
}

// The engine counts milliseconds and CBaseTime is given seconds here: 1500 becomes 1.5. A closed
// engine gives 0.
CBaseTime CDCVideoPlayer::GetDuration() const
{
    if (IsPlayerClose())
        return CBaseTime(0.0);
    return CBaseTime(m_player->GetDuration() / 1000.0);
}

CBaseTime CDCVideoPlayer::GetTrimStartPoint() const
{
    return CBaseTime(m_advanced ? m_advanced->GetRangeStart() / 1000.0 : 0.0);
}

CBaseTime CDCVideoPlayer::GetTrimEndPoint() const
{
    // -1 stands for no range end, and also for a missing advanced interface. The end of the whole
    // item is used then, or 0 when the engine is closed; a set end of 12500 gives 12.5.
    const int64_t end = m_advanced ? m_advanced->GetRangeEnd() : -1;
    if (end == -1) {
        if (IsPlayerClose())
            return CBaseTime(0.0);
        return CBaseTime(m_player->GetDuration() / 1000.0);
    }
    return CBaseTime(end / 1000.0);
}

// A false answer from QueryPicture counts as an error only if an exception code is set too.
// Otherwise the call still returns true, with 0 where the query wrote nothing.
bool CDCVideoPlayer::GetCurPicBorderTime(long long& borderTime, int& frameValue)
{
    return QB_GUARDED(false, {
        if (!m_player || !m_advanced)
            QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
        int reserved = 0;
        int64_t border = 0;
        borderTime = 0;
        if (!m_advanced->QueryPicture(0, &border, &reserved) && GetQuentaException()->GetExceptionCode())
            QuentaBased::ThrowLastError();
        borderTime = border;
        frameValue = 0;
        reserved = 0;
        if (!m_advanced->QueryPicture(1, &frameValue, &reserved) && GetQuentaException()->GetExceptionCode())
            QuentaBased::ThrowLastError();
        return true;
    });
}

// -------------------------------------------------------------------- crop

bool CDCVideoPlayer::GetCropRect(rect_t& out)
{
    // `out` is left untouched when no crop rectangle has been made yet, so callers have to check
    // the result.
    if (!m_cropRect)
        return false;
    m_cropRect->GetCropRect(out, nullptr);
    return true;
}

bool CDCVideoPlayer::SetCropRect(rect_t& rect)
{
    if (!m_cropSupport || !m_cropRect)
        return false;
    m_cropRect->SetCropRect(rect, nullptr);
    return true;
}

// Makes the crop rectangle once, and later items keep the one that exists. It needs
// m_mediaEnabled, which is why SetSourceItem calls it only after opening the source.
void CDCVideoPlayer::UpdatePlayerCropRect()
{
    if (!m_cropSupport || !m_sourceItem || !m_sourceItem->GetViewWidth() || !m_sourceItem->GetViewHeight() ||
        !m_mediaEnabled)
        return;
    if (!m_cropRect) {
        m_cropRect = new CCropRect(m_drawRect);
        m_cropRect->SetAutoActivate(true);
    }
}

// ----------------------------------------------------------------- various

void CDCVideoPlayer::SetPreviewBtnPicInfo(QImage* image, QRect rect)
{
    // The lock keeps a picture being drawn from pairing the new image with the old rectangle. Only
    // the pointer is stored, so the image has to stay alive for as long as it is set here.
    LockDrawDC();
    m_overlayImage = image;
    m_overlayRect = rect;
    UnlockDrawDC();
}

void CDCVideoPlayer::SetEffectProc(CEffectsProc* proc)
{
    // Waits for the picture being drawn, which uses the chain throughout. A null chain makes the
    // following pictures appear without effects.
    LockDrawDC();
    m_effectProc = proc;
    UnlockDrawDC();
}

void CDCVideoPlayer::GetPreviewBtnPicInfo(QImage*& image, QRect& rect) const
{
    image = m_overlayImage;
    rect = m_overlayRect;
}

void CDCVideoPlayer::LockDrawDC()
{
    if (m_wndLock)
        m_wndLock->Lock(QuentaBased::INFINITE);
}

void CDCVideoPlayer::UnlockDrawDC()
{
    if (m_wndLock)
        m_wndLock->Unlock();
}

void CDCVideoPlayer::UpdataWatermarkLine(int areaPosX, int areaPosY, int areaWidth, int areaHeight, int lineWidth,
                                         bool bImgMark)
{
    emit signal_UpdataWatermarkLine(areaPosX, areaPosY, areaWidth, areaHeight, lineWidth, bImgMark);
}

void CDCVideoPlayer::UpdateResultRect()
{
    emit signal_UpdateResultRect();
}

// --------------------------------------------------------------- snapshots

bool CDCVideoPlayer::SnapshotFrame(bool withEffects, Moorland::IRawVideoFrame*& frame, Moorland::IRawVideoFrame*& owned)
{
    // Both outputs stay null until the copy is finished, so a throw leaves the caller nothing to
    // release. Failures leave by throwing, which is why the callers run this inside QB_GUARDED and
    // ignore the result.
    owned = nullptr;
    frame = nullptr;
    Moorland::IRawVideoFrame* current = nullptr;
    if (!m_player || !m_player->GetCurrentFrame(&current) || !current)
        QB_THROW(QB_ERR_UNEXPECTED, "Fail to get player video buffer");
    DCFramePtr raw(current);
    // The clip's effects work on the decoded picture, as on screen and in a
    // conversion; the result is converted for the image writer after.
    DCFramePtr edited;
    if (withEffects) {
        if (!m_effectProc)
            QB_THROW(QB_ERR_BAD_POINTER, "No effect processor to apply the clip's effects with");
        // A chain of its own, sharing only the manager: the picture callback keeps setting
        // m_effectProc for whatever is on screen, and the two would overwrite each other's
        // settings.
        CEffectsProc effects(m_effectProc->getAVManger());
        Settings()->At(raw->GetTimeStamp()).ApplyTo(effects);
        // The edited picture is a frame of its own: the editor may go. A
        // timeline's picture keeps the timeline's frame, as the file it
        // converts to does: a clip turned on its side stands between bars.
        CDCPictureEditor editor;
        const bool timeline = dynamic_cast<const CTimelinePlayback*>(m_sourceItem) != nullptr ||
                              dynamic_cast<const CTimelineItem*>(m_sourceItem) != nullptr;
        edited.reset(timeline ? editor.EditedInFrame(raw.get(), &effects) : editor.Edited(raw.get(), &effects));
    }
    // Saved at the shape it is shown at: a picture of non-square samples
    // (PAL's 720x576 shown 4:3) is scaled to square ones.
    Moorland::IRawVideoFrame* shown = edited ? edited.get() : raw.get();
    const QSize display = CDCPictureEditor::DisplaySize(shown, raw.get());
    unsigned sw = 0, sh = 0;
    shown->GetDimension(&sw, &sh);
    // An empty display size keeps the frame's own shape. If a 720x576 frame were to be shown at
    // 768x576, the widths would differ and the sized converter would be chosen.
    const bool reshape = !display.isEmpty() && (static_cast<unsigned>(display.width()) != sw ||
                                                static_cast<unsigned>(display.height()) != sh);
    DCConverterPtr converter(reshape ? CreateImageConverterEx(Moorland::PIXEL_FORMAT_RGBA32,
                                                              static_cast<unsigned>(display.width()),
                                                              static_cast<unsigned>(display.height()), 1)
                                     : CreateImageConverter(Moorland::PIXEL_FORMAT_RGBA32));
    if (!converter)
        QuentaBased::ThrowLastError();
    Moorland::IRawVideoFrame* converted = converter->Convert(shown);
    if (!converted)
        QuentaBased::ThrowLastError();
    // The converted frame belongs to the converter, which goes away when this method returns, so
    // the caller gets a clone.
    DCFramePtr copy(converted->Clone());
    if (!copy)
        QB_THROW(QB_ERR_NO_MEMORY, "No enough memory");
    // Ownership passes to the caller through `owned`; `frame` is the same picture and must not be
    // released a second time.
    owned = copy.release();
    frame = owned;
    return true;
}

bool CDCVideoPlayer::Snapshot(int width, int height, QImage& image, bool withEffects)
{
    // Cleared so that the check after grapPic does not take an older error for its own. A null
    // image without a recorded error still returns true, so callers should look at the image as
    // well.
    GetQuentaException()->Clear();
    return QB_GUARDED(false, {
        Moorland::IRawVideoFrame* frame = nullptr;
        Moorland::IRawVideoFrame* owned = nullptr;
        SnapshotFrame(withEffects, frame, owned);
        DCFramePtr keep(owned);
        CDCMoorlanGrapPic grabber(frame);
        image = grabber.grapPic(width, height);
        if (image.isNull() && GetQuentaException()->GetExceptionCode())
            QuentaBased::ThrowLastError();
        return true;
    });
}

bool CDCVideoPlayer::Snapshot(int width, int height, DCImageFormatType format, std::string& path, bool withEffects)
{
    GetQuentaException()->Clear();
    return QB_GUARDED(false, {
        Moorland::IRawVideoFrame* frame = nullptr;
        Moorland::IRawVideoFrame* owned = nullptr;
        SnapshotFrame(withEffects, frame, owned);
        DCFramePtr keep(owned);
        CDCMoorlanGrapPic grabber(frame);
        if (!grabber.grapPicAndSaveTo(path.c_str(), format, width, height)) {
            // A recorded error is thrown on with its code; a save that fails without one simply
            // returns false.
            if (GetQuentaException()->GetExceptionCode())
                QuentaBased::ThrowLastError();
            return false;
        }
        return true;
    });
}

// ----------------------------------------------------------------- drawing

void CDCVideoPlayer::buildVideoDriver(Moorland::PixelFormat format)
{
    // Called before each drawing, under the draw lock. A driver that could not be created stays
    // null and is tried again next time.
    if (!m_windowDriver && m_mainWindow) {
        Moorland::VideoDriverDesc desc{m_mainWindow, format, m_driverType, 0};
        m_windowDriver = CreateVideoDriver(&desc);
    }
    // Taking the result window away releases its driver at the next drawing.
    if (!m_resultWindow) {
        if (m_resultDriver) {
            m_resultDriver->Release();
            m_resultDriver = nullptr;
        }
    } else if (!m_resultDriver) {
        Moorland::VideoDriverDesc desc{m_resultWindow, format, m_driverType, 0};
        m_resultDriver = CreateVideoDriver(&desc);
    }
}

rect_t CDCVideoPlayer::GetShownRect() const
{
    // The picture callback rewrites the rectangle, so it is copied under the lock. The casts are
    // there because locking is not a const operation.
    const_cast<CDCVideoPlayer*>(this)->LockDrawDC();
    const rect_t r = m_shownRect;
    const_cast<CDCVideoPlayer*>(this)->UnlockDrawDC();
    return r;
}

// Fits the picture into m_dstRect with its shape kept and centres it: 1920x1080 in an 800x600 area
// at 0,0 becomes 800x450 with its top at 75. An empty picture or area falls back to m_drawRect.
rect_t CDCVideoPlayer::FittedRect(QSize picture) const
{
    const int W = static_cast<int>(m_dstRect.right - m_dstRect.left);
    const int H = static_cast<int>(m_dstRect.bottom - m_dstRect.top);
    if (W <= 0 || H <= 0 || picture.isEmpty())
        return m_drawRect;
    // The same placement as the widget's for an item of this shape.
    picture.scale(W, H, Qt::KeepAspectRatio);
    rect_t r;
    r.left = static_cast<float>((W - picture.width()) * 0.5) + m_dstRect.left;
    r.right = r.left + picture.width();
    r.top = static_cast<float>((H - picture.height()) * 0.5) + m_dstRect.top;
    r.bottom = r.top + picture.height();
    return r;
}

// The converter is kept from picture to picture and rebuilt only when the size changes. The
// returned frame stays the converter's, so callers do not release it; null means that no converter
// could be made or the conversion failed.
Moorland::IRawVideoFrame* CDCVideoPlayer::ConvertForWindow(Moorland::IRawVideoFrame* frame, unsigned width,
                                                           unsigned height)
{
    // Converted straight to the size it is drawn at: nothing is scaled twice.
    if (m_converter && (width != m_converterWidth || height != m_converterHeight)) {
        m_converter->Release();
        m_converter = nullptr;
    }
    if (!m_converter) {
        m_converter = CreateImageConverterEx(Moorland::PIXEL_FORMAT_RGBA32, width, height, 0);
        m_converterWidth = width;
        m_converterHeight = height;
    }
    return m_converter ? m_converter->Convert(frame) : nullptr;
}

// Edits, fits, converts and draws one picture, all under the draw lock. With m_orgEffect set both
// windows show the edited picture; without it the main window shows the decoded one and the result
// window the edited one.
void CDCVideoPlayer::DoOnVideoOutputCallBack(Moorland::IRawVideoFrame* frame)
{
    LockDrawDC();
    buildVideoDriver(Moorland::PIXEL_FORMAT_RGBA32);
    if (m_windowDriver) {
        // The settings of the clip this picture belongs to, applied as the
        // conversion applies them, in its levels: the screen shows what the
        // file gets.
        const std::shared_ptr<const DCPlaySettings> all = Settings();
        // A reference into the snapshot: `all` has to live as long as `settings` is used, since
        // the GUI thread may publish a new one at any moment.
        const DCShownClip& settings = all->At(frame->GetTimeStamp());
        DCFramePtr edited;
        bool placed = false;
        if (m_effectProc) {
            settings.ApplyTo(*m_effectProc);
            // Steps that work pixel by pixel run on the picture already
            // scaled to the size it is shown at: a 4K picture costs what
            // the window's does. The others, and a timeline's picture
            // between bars, run on the decoded picture at its own size.
            const std::vector<EffectStep> steps = m_effectProc->Steps();
            Moorland::FramePictureArea area{};
            // The shortcut needs all of this: the main window shows the edit, there is something
            // to edit, no step depends on the full size, and the frame has no picture area inside
            // bars. Interlaced pictures are left out because scaling them first would mix the
            // lines of their two fields.
            if (m_orgEffect && !steps.empty() && !settings.interlaced && CDCPictureEditor::SameWhenScaled(steps) &&
                !CDCPictureEditor::PictureAreaOf(frame, area)) {
                const bool turned = CDCPictureEditor::TurnsAQuarter(steps);
                const rect_t shown = FittedRect(CDCPictureEditor::ShownShape(frame, turned));
                const unsigned w = static_cast<unsigned>(std::max(0.0f, std::trunc(shown.right - shown.left)));
                const unsigned h = static_cast<unsigned>(std::max(0.0f, std::trunc(shown.bottom - shown.top)));
                // The editor is given the size before the turn. For a picture shown at 300x400
                // after a quarter turn it is therefore asked for 400x300.
                if (w && h)
                    edited.reset(
                        m_editor.EditedAtShownSize(frame, m_effectProc, turned ? h : w, turned ? w : h, turned));
                if (edited) {
                    m_shownRect = shown;
                    placed = true;
                }
            }
            // Also the way out when the shortcut gave no frame or the fitted size was zero.
            if (!placed)
                edited.reset(m_editor.Edited(frame, m_effectProc));
        }
        Moorland::IRawVideoFrame* main = m_orgEffect && edited ? edited.get() : frame;
        // The shortcut has already fitted the rectangle; otherwise it follows from the shape of
        // the picture that the main window shows.
        if (!placed)
            m_shownRect = FittedRect(CDCPictureEditor::DisplaySize(main, frame));
        // The maximum with 0 comes before the cast, as turning a negative float into an unsigned
        // value is undefined. A zero width or height then skips the drawing.
        const unsigned width = static_cast<unsigned>(std::max(0.0f, std::trunc(m_shownRect.right - m_shownRect.left)));
        const unsigned height = static_cast<unsigned>(std::max(0.0f, std::trunc(m_shownRect.bottom - m_shownRect.top)));
        Moorland::IRawVideoFrame* f = width && height ? ConvertForWindow(main, width, height) : nullptr;
        if (f) {
            if (m_overlayImage)
                DrawExtendImg(f);
            if (m_orgEffect) {
                DrawOrgArea(f, true);
                DrawResultArea(f, true);
            } else {
                // The main window is drawn from `f` before the edited picture is converted,
                // because both conversions go through the same converter. Presenting waits until
                // both windows are drawn.
                DrawOrgArea(f, false);
                // The result window shows the edited picture.
                Moorland::IRawVideoFrame* r = edited ? ConvertForWindow(edited.get(), width, height) : f;
                // When there is no edited picture `r` is `f`, which already carries the overlay; a
                // second drawing would blend it twice.
                if (r && r != f && m_overlayImage)
                    DrawExtendImg(r);
                if (r)
                    DrawResultArea(r, false);
                m_windowDriver->Present();
                if (m_resultDriver && m_resultWindow && settings.hasItem)
                    m_resultDriver->Present();
            }
        }
    }
    UnlockDrawDC();
}

void CDCVideoPlayer::DoOnAudioOutput(void* data, unsigned int size, int timeMs)
{
    // Takes no draw lock: the chain pointer and the volume are atomics and the settings are a
    // snapshot. Without a chain the sound is left as it came.
    CAudioEffectProc* proc = m_audioEffectProc.load();
    if (!proc || !m_audioFiller || !data)
        return;
    m_audioFiller->SetBuffer(data, size);
    // Widened before the multiplication, so that the ticks of a long item do not overflow an int.
    m_audioFiller->SetTimeStamp(static_cast<int64_t>(timeMs) * Moorland::kTicksPerMs);
    Moorland::IRawAudioFrame* frame = m_audioFiller->GetFrame();
    // The settings of the clip this sound belongs to.
    Settings()->At(timeMs).ApplyTo(*proc, m_volume.load());
    proc->ProcFrameInPlace(frame);
}

void CDCVideoPlayer::DrawOrgArea(Moorland::IRawVideoFrame* frame, bool present)
{
    if (!m_windowDriver)
        return;
    // The whole destination is cleared before the picture goes in, which leaves the bars around it
    // empty. With `present` false the caller presents later, together with the result window.
    Moorland::VideoDriverRect dst = ToDriver(m_dstRect);
    m_windowDriver->SetDstRect(&dst);
    m_windowDriver->Clear();
    Moorland::VideoDriverRect draw = Truncated(m_shownRect);
    m_windowDriver->DrawFrame(frame, nullptr, &draw);
    DrawCrop(frame);
    if (present)
        m_windowDriver->Present();
}

void CDCVideoPlayer::DrawResultArea(Moorland::IRawVideoFrame* frame, bool present)
{
    if (!m_resultWindow || !m_resultDriver)
        return;
    // Emitted before the result rectangles are read below, so a directly connected slot can still
    // set them for this picture.
    emit signal_UpdateResultRect();
    std::shared_ptr<const DCPlaySettings> s = Settings();
    if (!s->whole.hasItem)
        return;
    Moorland::VideoDriverRect draw = Truncated(m_resultDrawRect);
    Moorland::VideoDriverRect src{0, 0, static_cast<float>(s->whole.viewWidth),
                                  static_cast<float>(s->whole.viewHeight)};
    Moorland::VideoDriverRect dst = ToDriver(m_resultRect);
    m_resultDriver->Clear();
    m_resultDriver->SetDstRect(&dst);
    m_resultDriver->DrawFrame(frame, &src, &draw);
    if (present)
        m_resultDriver->Present();
}

void CDCVideoPlayer::DrawCrop(Moorland::IRawVideoFrame*)
{
    if (!m_cropSupport || !m_cropRect || !m_windowDriver)
        return;
    // The crop lines go onto the window driver, not into the frame, so they do not reach the
    // result window, which may be drawn from the same frame.
    rect_t c{};
    m_cropRect->GetCropRect(c, &m_drawRect);
    DCDrawCropOverlay(m_windowDriver, c, m_drawRect, m_cropLineColor);
}

void CDCVideoPlayer::DrawExtendImg(Moorland::IRawVideoFrame* frame)
{
    if (!m_overlayImage || m_overlayImage->isNull() || !frame)
        return;
    const DCShownClip& s = Settings()->whole;
    unsigned fw = 0, fh = 0;
    frame->GetDimension(&fw, &fh);
    // A zero view or overlay size has nothing to scale by or to draw.
    if (!s.viewWidth || !s.viewHeight || m_overlayRect.width() <= 0 || m_overlayRect.height() <= 0)
        return;
    // The overlay's rectangle is in the item's view size and is scaled to the frame. With a
    // 1920x1080 view and a 960x540 frame, a 200x100 overlay at 100,40 is drawn 100x50 at 50,20.
    const double sx = static_cast<double>(fw) / s.viewWidth;
    const double sy = static_cast<double>(fh) / s.viewHeight;
    const int w = static_cast<int>(m_overlayRect.width() * sx);
    const int h = static_cast<int>(m_overlayRect.height() * sy);
    // A small overlay can shrink to nothing: one pixel at a scale of 0.5 truncates to 0.
    if (w <= 0 || h <= 0)
        return;
    // The frame drawer reads 32-bit bytes B, G, R, A: any other image layout
    // is converted first.
    QImage scaled = m_overlayImage->convertToFormat(QImage::Format_ARGB32)
                        .scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                        .convertToFormat(QImage::Format_ARGB32);
    // Made at the first overlay and kept for later pictures; the destructor releases it.
    if (!m_overlayFiller)
        m_overlayFiller = Moorland::CreateRawVideoFrameFiller();
    if (!m_overlayFiller ||
        !m_overlayFiller->SetFormat(frame->GetPixelFormat(), static_cast<unsigned>(w), static_cast<unsigned>(h), 1))
        return;
    // A 32-bit QImage has no padding at its row ends, so a row is exactly w * 4 bytes. `scaled`
    // has to outlive the drawing below, which reads the frame built on it.
    m_overlayFiller->SetPlane(0, scaled.bits(), static_cast<unsigned>(w) * 4);
    Moorland::IRawVideoFrame* overlay = m_overlayFiller->GetFrame();
    if (overlay)
        Moorland::CFrameDrawer::DrawFrame(static_cast<short>(m_overlayRect.left() * sx),
                                          static_cast<short>(m_overlayRect.top() * sy), overlay, frame);
}

// Draws a still image without the engine or any effects. `keepSize` centres it at its own size, as
// for the placeholder; otherwise it is stretched to m_drawRect, as for the thumbnail.
void CDCVideoPlayer::DrawImageOnWnd(QImage const& image, bool keepSize)
{
    LockDrawDC();
    const int W = static_cast<int>(m_dstRect.right - m_dstRect.left);
    const int H = static_cast<int>(m_dstRect.bottom - m_dstRect.top);
    buildVideoDriver(Moorland::PIXEL_FORMAT_RGBA32);
    // A zero-sized window has nothing to draw into.
    if (!m_windowDriver || W <= 0 || H <= 0) {
        // The lock is released by hand on each way out, so a new early return has to unlock as
        // well.
        UnlockDrawDC();
        return;
    }
    Moorland::VideoDriverRect dst = ToDriver(m_dstRect);
    m_windowDriver->SetDstRect(&dst);
    // A placeholder or an empty window places no picture.
    m_shownRect = rect_t{0, 0, 0, 0};
    if (image.isNull()) {
        m_windowDriver->Clear();
        m_windowDriver->Present();
        UnlockDrawDC();
        return;
    }
    // The canvas covers the whole destination, so whatever the image does not reach comes out
    // black.
    QImage canvas(W, H, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    QRect target;
    if (keepSize)
        target = QRect(static_cast<int>((W - image.width()) * 0.5 + m_dstRect.left),
                       static_cast<int>((H - image.height()) * 0.5 + m_dstRect.top), image.width(), image.height());
    else {
        target = QRect(static_cast<int>(m_drawRect.left), static_cast<int>(m_drawRect.top),
                       static_cast<int>(m_drawRect.right - m_drawRect.left),
                       static_cast<int>(m_drawRect.bottom - m_drawRect.top));
        // A stretched image does count as placed, unlike the placeholder, for which the rectangle
        // stays zero.
        m_shownRect = m_drawRect;
    }
    {
        // The inner scope ends the painter before the canvas bytes are handed to the filler.
        QPainter painter(&canvas);
        painter.drawImage(target, image);
    }
    Moorland::IRawVideoFrameFiller* filler = Moorland::CreateRawVideoFrameFiller();
    if (filler) {
        if (filler->SetFormat(Moorland::PIXEL_FORMAT_RGBA32, static_cast<unsigned>(W), static_cast<unsigned>(H), 1) &&
            filler->SetPlane(0, canvas.bits(), static_cast<unsigned>(W) * 4)) {
            m_windowDriver->Clear();
            m_windowDriver->DrawFrame(filler->GetFrame(), nullptr, &dst);
            m_windowDriver->Present();
        }
        // Released only after the drawing, since the drawn frame is the filler's; `canvas` lives
        // longer than both.
        filler->Release();
    }
    UnlockDrawDC();
}
