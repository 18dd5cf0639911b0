/*
 * Makes pictures of a clip near its trim start in two ways. The free functions borrow the clip's
 * own source for one grab and free it again; the grabber class opens a source of its own and keeps
 * it for further grabs, with effects and crop as options. In both, a shared routine prepares the
 * frame and the target size and then calls a small lambda that fills an image or writes a file.
 * The lambdas drop the grab's result, so the shared routine looks at the recorded error afterwards
 * and turns it into a false return.
 */
#include "cmediaitemgrappic.h"

#include "cclipsettings.h"
#include "cmediasourceitem.h"

#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "IAVImporter.h"
#include "IAVSource.h"

#include "utility/CEffectsProc.h"

#include <cmath>

void DCGrapTargetSize(const Fablecut::CMediaSourceItem* pItem, int& width, int& height, bool bKeepAspect,
                      bool bByHeight)
{
    unsigned int w = pItem->GetViewWidth();
    unsigned int h = pItem->GetViewHeight();
    if (w == 0 || h == 0) {
        w = pItem->GetPixelWidth();
        h = pItem->GetPixelHeight();
    }
    // Without a usable size there is no ratio to derive from, so both numbers stay as the caller
    // gave them.
    if (!bKeepAspect || w == 0 || h == 0)
        return;
    // With a 1280x1024 display size the ratio is 1.25: a kept height of 100 gives width 125, a
    // kept width of 100 gives height 80. Fractions are cut off, not rounded.
    const double ratio = static_cast<double>(w) / static_cast<double>(h);
    if (bByHeight)
        width = static_cast<int>(std::trunc(height * ratio));
    else
        height = static_cast<int>(std::trunc(width / ratio));
}

namespace {

template <typename Grab>
bool GrabThroughClip(Fablecut::CMediaSourceItem* pItem, int nOffsetMs, int width, int height, bool bKeepAspect,
                     bool bByHeight, Grab&& grab)
{
    // Set only after the check that no player holds a source, so the cleanup below cannot free a
    // source that was there before the call.
    bool sourceIsOurs = false;
    const bool ok = QB_GUARDED(false, {
        if (!pItem)
            QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
        // The clip's source belongs to whoever made it (a player): grabbing
        // would seek it and free it underneath them.
        if (pItem->GetAVSourse())
            QB_THROW(QB_ERR_BAD_PARAM, "The clip's source is in use by a player");
        sourceIsOurs = true;
        if (!pItem->UpdateAVSource() || !pItem->GetAVSourse()) {
            // UpdateAVSource records its own reason; the plain "Bad pointer" is only for when it
            // left none.
            if (GetQuentaException()->GetExceptionCode() != 0)
                QuentaBased::ThrowLastError();
            QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
        }
        const long long at = static_cast<long long>(pItem->GetTrimStartPoint().ToNearestMillisecond()) + nOffsetMs;
        CDCMoorlanGrapPic grabber(pItem->GetAVSourse(), at < 0 ? 0u : static_cast<unsigned int>(at), false);
        int w = width, h = height;
        DCGrapTargetSize(pItem, w, h, bKeepAspect, bByHeight);
        grab(grabber, w, h);
        if (GetQuentaException()->GetExceptionCode() != 0)
            QuentaBased::ThrowLastError();
        pItem->FreeAVSource();
        return true;
    });
    // The success path has already freed the source; this covers an error thrown after it was
    // created.
    if (!ok && sourceIsOurs && pItem && pItem->GetAVSourse())
        pItem->FreeAVSource();
    return ok;
}

} // namespace

bool GrapMediaItemPic(Fablecut::CMediaSourceItem* pItem, int nOffsetMs, QImage& image, int width, int height,
                      bool bKeepAspect, bool bByHeight)
{
    // A failed grab assigns a null image, so the caller's old picture is lost then; a failure
    // before the grab leaves it untouched.
    return GrabThroughClip(pItem, nOffsetMs, width, height, bKeepAspect, bByHeight,
                           [&image](CDCMoorlanGrapPic& grabber, int w, int h) { image = grabber.grapPic(w, h); });
}

bool GrapMediaItemPic(Fablecut::CMediaSourceItem* pItem, int nOffsetMs, std::string path, DCImageFormatType format,
                      int width, int height, bool bKeepAspect, bool bByHeight)
{
    return GrabThroughClip(
        pItem, nOffsetMs, width, height, bKeepAspect, bByHeight,
        [&](CDCMoorlanGrapPic& grabber, int w, int h) { grabber.grapPicAndSaveTo(path.c_str(), format, w, h); });
}

// ------------------------------------------------------------ the grabber

CDCMediaItemPicGrapper::CDCMediaItemPicGrapper(Moorland::IAVManager* pManager, Fablecut::CMediaSourceItem* pItem)
    : m_manager(pManager), m_item(pItem)
{
    m_effects = new CEffectsProc(pManager);
}

CDCMediaItemPicGrapper::~CDCMediaItemPicGrapper()
{
    delete m_effects;
    ReleaseAVSource();
}

// GrabWith opens a source only when none is held, and SetItem does not drop the old one. Call this
// before moving on to a clip of another file, or grabs keep reading the previous file.
void CDCMediaItemPicGrapper::ReleaseAVSource()
{
    if (m_source) {
        m_source->Release();
        m_source = nullptr;
    }
}

void CDCMediaItemPicGrapper::ProcEffect(Moorland::IRawVideoFrame*& frame)
{
    if (!m_effects || !m_item || !frame)
        QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
    // The request to make the frame writable can fail, so the flag is asked again before the
    // effects write into the pixels.
    if (!frame->CanBeModified()) {
        frame->SetCanBeModified(true);
        if (!frame->CanBeModified())
            QB_THROW(QB_ERR_NO_MEMORY, "No enough memory");
    }
    // The settings' values as they stand, whatever their switches say.
    const CClipSettings s = CClipSettings::Of(*m_item);
    m_effects->setBrightness(s.brightness);
    m_effects->setContrast(s.contrast);
    m_effects->setSaturation(s.saturation);
    // Deinterlacing follows what the probe found in the file, not one of the user's settings.
    m_effects->setEnableDeinterlace(m_item->GetSrcInterlaced());
    m_effects->setMirror(s.mirror);
    m_effects->setVerReverse(s.verReverse);
    m_effects->setRotateAngle(s.rotationAngle);
    m_effects->setEnableAgedFilmEffectSeriesType(s.effect);
    m_effects->ProcFrameInPlace(frame);
}

template <typename Grab>
bool CDCMediaItemPicGrapper::GrabWith(int width, int height, bool bKeepAspect, bool bByHeight, Grab&& grab)
{
    return QB_GUARDED(false, {
        if (!m_item)
            QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
        if (!m_source) {
            // The result is not checked here: a failed open leaves no importer, which the next
            // test catches.
            m_item->OpenImporter();
            Moorland::IAVImporter* importer = m_item->GetImporter();
            if (!importer)
                QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
            // The last argument is the sound stream; -1 asks for none, since a picture needs no
            // decoded audio.
            m_source = importer->CreateSource(m_item->GetCurMovieID(), m_item->GetCurVideoStreamID(), -1);
            if (!m_source)
                QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
        }
        if (m_effectsOn) {
            // The chain changes the picture in place: the source hands out
            // frames of its own then.
            auto* property =
                static_cast<Moorland::IAVSourceSetProperty*>(m_source->GetInterface("IAVSourceSetProperty"));
            if (property)
                property->SetProperty(0, 1);
        }
        const int at = m_item->GetTrimStartPoint().ToNearestMillisecond();
        Moorland::IRawVideoFrame* frame = DCReadVideoFrameAt(m_source, at < 0 ? 0u : static_cast<unsigned int>(at));
        if (m_effectsOn)
            ProcEffect(frame);
        CDCMoorlanGrapPic grabber(frame);
        int w = width, h = height;
        DCGrapTargetSize(m_item, w, h, bKeepAspect, bByHeight);
        if (m_cropOn) {
            const CClipSettings s = CClipSettings::Of(*m_item);
            rect_t c = m_item->GetCrop();
            const float pw = static_cast<float>(m_item->GetPixelWidth());
            const float ph = static_cast<float>(m_item->GetPixelHeight());
            // The crop is mirrored about the frame's middle to follow the reversed picture. With a
            // height of 1080, top 100 and bottom 300 become 780 and 980; the crop's height of 200
            // is kept.
            if (s.verReverse) {
                const float height0 = c.bottom - c.top;
                c.top = ph - c.top - height0;
                c.bottom = c.top + height0;
            }
            if (s.mirror) {
                const float width0 = c.right - c.left;
                c.left = pw - c.left - width0;
                c.right = c.left + width0;
            }
            float viewW = static_cast<float>(m_item->GetViewWidth());
            float viewH = static_cast<float>(m_item->GetViewHeight());
            if (viewW == 0 || viewH == 0) {
                viewW = pw;
                viewH = ph;
            }
            // -1 means the frame's own size, so the scale below becomes 1 on that side.
            const float frameW = w == -1 ? viewW : static_cast<float>(w);
            const float frameH = h == -1 ? viewH : static_cast<float>(h);
            if (frameW > 0 && frameH > 0 && viewW > 0 && viewH > 0) {
                // Scales the crop from display size to target size. With a view width of 1920 and
                // a target of 320 the divisor is 6, and a left edge of 600 becomes 100.
                c.left /= viewW / frameW;
                c.right /= viewW / frameW;
                c.top /= viewH / frameH;
                c.bottom /= viewH / frameH;
            }
            // The crop counts stored lines, not display lines, so the vertical scale needs a
            // correction when the two heights differ. With 480 lines, a view height of 540 and a
            // target of 270, a top of 240 first becomes 120 and then 135, half the target as it
            // was half the frame.
            if (m_item->GetViewHeight() != 0 && m_item->GetViewHeight() != m_item->GetPixelHeight() && ph > 0) {
                c.top *= viewH / ph;
                c.bottom *= viewH / ph;
            }
            grab(grabber, &c, w, h);
        } else {
            // A null crop makes the lambda choose the overload that takes the whole frame.
            grab(grabber, nullptr, w, h);
        }
        if (GetQuentaException()->GetExceptionCode() != 0)
            QuentaBased::ThrowLastError();
        return true;
    });
}

bool CDCMediaItemPicGrapper::GrapPic(QImage& image, int width, int height, bool bKeepAspect, bool bByHeight)
{
    // The crop pointer refers to a local of GrabWith and is valid only while the lambda runs.
    return GrabWith(width, height, bKeepAspect, bByHeight, [&image](CDCMoorlanGrapPic& g, rect_t* crop, int w, int h) {
        image = crop ? g.grapPic(*crop, w, h) : g.grapPic(w, h);
    });
}

bool CDCMediaItemPicGrapper::GrapPic(std::string path, DCImageFormatType format, int width, int height,
                                     bool bKeepAspect, bool bByHeight)
{
    return GrabWith(width, height, bKeepAspect, bByHeight, [&](CDCMoorlanGrapPic& g, rect_t* crop, int w, int h) {
        if (crop)
            g.grapPicAndSaveTo(path.c_str(), format, *crop, w, h);
        else
            g.grapPicAndSaveTo(path.c_str(), format, w, h);
    });
}
