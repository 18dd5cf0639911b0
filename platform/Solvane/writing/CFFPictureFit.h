#pragma once

// Fits a source's pictures to one fixed output picture: each is scaled with
// its shape kept (black bars fill the rest) and placed on a constant frame
// rate. A picture shown longer than one output frame is repeated; a picture
// that falls on a frame that already has one is left out.

#include "CFFVideoFrame.h"
#include "FFOwners.h"
#include "FFScale.h"

#include <cstdint>
#include <functional>

namespace Solvane {

class CFFPictureFit
{
public:
    using Write = std::function<void(Moorland::IRawVideoFrame*)>;

    // `sampleAspect` is the output's sample shape (0/1 or 1/1 for square).
    CFFPictureFit(int width, int height, AVRational sampleAspect, AVRational frameRate);
    CFFPictureFit(const CFFPictureFit&) = delete;
    CFFPictureFit& operator=(const CFFPictureFit&) = delete;

    // Hands `write` the output pictures up to and including `in`'s frame,
    // `in` taken as shown at `atMs` (its own time where the caller put a
    // stray one back in line).
    void Put(Moorland::IRawVideoFrame* in, const Write& write, int64_t atMs);
    void Put(Moorland::IRawVideoFrame* in, const Write& write) { Put(in, write, in->GetTimeStamp()); }
    // Repeats the last picture to the end of the pictures put, and on
    // through the whole frames before `endMs` (the source's end).
    void Finish(int64_t endMs, const Write& write);
    // Output frames handed out so far.
    int64_t Frames() const { return m_next; }

private:
    int FrameMs(int64_t index) const;
    void Emit(int64_t index, const Write& write);

    int m_width;
    int m_height;
    AVRational m_sar;
    AVRational m_rate;
    FF::SwsPtr m_sws;
    FF::CScaledCopy m_scaled; // the scaler's own picture, copied into the area
    // The output pictures' buffers, allocated as av_frame_get_buffer does.
    FF::CPicturePool m_pictures{0, 1, true};
    FF::FramePtr m_picture = FF::MakeFrame();
    CFFVideoFrame m_out{false};
    bool m_started = false;
    int64_t m_firstMs = 0;
    int64_t m_picturesEndMs = 0; // where the last picture put ends
    int64_t m_next = 0;
};

} // namespace Solvane
