/*
 * Turns the library's reusable frame into a full picture: a layout, pixels borrowed from an FFmpeg
 * frame it keeps alive, and the source's attributes.
 */
#include "CMoorlanVideoFrame.h"

#include "CBaseException.h"
#include "Failure.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace Moorland {

// Until SetLayout gives it a picture's layout, the frame is an empty 0 x 0 picture.
CMoorlanVideoFrame::CMoorlanVideoFrame(bool selfFreeing) : CRawVideoFrame(selfFreeing, PIXEL_FORMAT_YUV420P, 0, 0, true)
{}

RawVideoPlane& CMoorlanVideoFrame::Plane(unsigned index)
{
    if (index >= GetBufferCount())
        QB_FAULT(QB_ERR_INDEX, "index error");
    return GetBuffer(index);
}

void CMoorlanVideoFrame::AdoptPixels(FF::FramePtr pixels)
{
    // SetLayout must come first, because the loop below fills only the planes of the current
    // layout. Moving the picture in frees the one held before.
    m_pixels = std::move(pixels);
    SetPadded(m_pixels != nullptr);
    if (!m_pixels)
        return;
    const AVFrame* held = m_pixels.get();
    for (unsigned i = 0; i < GetBufferCount() && i < AV_NUM_DATA_POINTERS; ++i) {
        RawVideoPlane& plane = GetBuffer(i);
        plane.data = held->data[i];
        plane.pitch = static_cast<unsigned>(held->linesize[i]);
    }
}

void CMoorlanVideoFrame::TakeAttributes(IRawVideoFrame* src)
{
    TakeTimingAndFields(src);
    SetDAR(src->GetDAR());
    auto* mvc = static_cast<IMVCRawVideoFrame*>(src->GetInterface(RAWVIDEO_INTERFACE_MVC));
    // A source without the MVC interface gets view 0, so a refilled frame doesn't keep the view of
    // its last picture.
    SetViewID(mvc ? mvc->GetViewID() : 0);
}

} // namespace Moorland
