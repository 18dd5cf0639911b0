#pragma once

#include "CFFVideoFrame.h"
#include "CLockedPicturePool.h"
#include "CThreadedScaler.h"
#include "FFOwners.h"
#include "FFScale.h"
#include "SolvaneFF.h"

namespace Solvane {

// Hands decoded pictures on as the source's frame; a layout the media layer
// has no number for (high bit depth, NV12 …) is converted to the nearest one
// it has, or to the layout the reader asks for such pictures. The conversion
// is shared among threads.
class CPictureOut
{
public:
    CPictureOut() = default;
    CPictureOut(const CPictureOut&) = delete;
    CPictureOut& operator=(const CPictureOut&) = delete;

    // `writable`: the reader may change the picture in place, so a picture
    // the decoder still holds is copied first. `turn`: how the picture is
    // laid (turned, mirrored) to stand as its stream's display matrix says;
    // `sar` is the picture's own, before it is laid so. `unlistedAs`: the
    // layout for pictures of a layout without a number (none: the nearest
    // listed one).
    Moorland::IRawVideoFrame* Show(const AVFrame* frame, int timeStampMs, unsigned durationMs, AVRational sar,
                                   bool writable = false, PictureOrientation turn = {},
                                   AVPixelFormat unlistedAs = AV_PIX_FMT_NONE);

    // Whether a deep-colour picture brought to 8 bits in its own layout is
    // handed on with its 8-bit pixels still to be made (CFFVideoFrame's
    // AssignDeep), for a reader that mostly converts what it gets: the
    // player, which shows a 4K phone clip small. Not for a picture to be
    // written in place, a turned or a bottom-up one.
    void KeepDeep(bool keep) { m_keepDeep = keep; }
    bool KeepsDeep() const { return m_keepDeep; }

private:
    const AVFrame* Convert(const AVFrame* f, AVPixelFormat target);
    const AVFrame* Turn(const AVFrame* f, PictureOrientation turn);

    CThreadedScaler m_scaler;
    FF::FramePtr m_converted = FF::MakeFrame();
    FF::FramePtr m_turned = FF::MakeFrame();
    // Every pixel of a converted or turned picture is written: the pools
    // clear only the padding of the buffers they add.
    FF::CPicturePool m_convertedPixels{0, 1, true};
    FF::CPicturePool m_turnedPixels{0, 1, true};
    // The 8-bit pixels of deep pictures handed on before they were made,
    // made on the threads that read them.
    std::shared_ptr<CLockedPicturePool> m_deepPixels = std::make_shared<CLockedPicturePool>(0, 1, true);
    bool m_keepDeep = false;
    CFFVideoFrame m_out{false};
};

} // namespace Solvane
