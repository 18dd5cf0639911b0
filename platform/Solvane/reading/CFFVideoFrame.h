#pragma once

// A picture the media manager's sources hand out, wrapped around FFmpeg's
// reference-counted frame without copying. A picture a source hands out stays
// the source's (its Free does nothing); a Clone is a deep copy and a Share a
// second reference to the same pixels, each freed by its holder.
//
// A deep-colour picture may be handed on as 8-bit before its 8-bit pixels
// exist (AssignDeep): they are made, once, when first read, on the reading
// thread; a converter reads the deep pixels instead and never needs them.

#include "../../Moorlan/frames/CVideoFrameAttributes.h"
#include "CLockedPicturePool.h"
#include "FFOwners.h"
#include "IRawVideoFrame.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Solvane {

class CFFVideoFrame final : public Moorland::CVideoFrameAttributes, public Moorland::ISharedRawVideoFrame
{
public:
    // `owned`: the holder frees the frame with Free.
    explicit CFFVideoFrame(bool owned);
    CFFVideoFrame(const CFFVideoFrame&) = delete;
    CFFVideoFrame& operator=(const CFFVideoFrame&) = delete;

    // Takes a new reference to `frame`, whose layout must have a media-layer
    // number; the crop and flags start afresh.
    void Assign(const AVFrame* frame, unsigned pixelFormat, int timeStampMs, unsigned durationMs,
                AVRational sampleAspect);
    // Takes a new reference to the deep-colour picture `deep` (a padded
    // decoder's picture, DepthReducible to `target`) and hands it on as the
    // 8-bit picture in `target`, numbered `pixelFormat`, whose pixels are
    // made from it in a buffer of `pool` when they are first read (GetBuffer,
    // Clone, a write, the decoded frame asked for). Until then GetTotalSize
    // counts the deep pixels, which the picture holds.
    void AssignDeep(const AVFrame* deep, AVPixelFormat target, unsigned pixelFormat, int timeStampMs,
                    unsigned durationMs, AVRational sampleAspect, std::shared_ptr<CLockedPicturePool> pool);
    void Reset();
    // The frame of the picture's pixels (of a deep picture, with none until
    // they are made).
    AVFrame* Frame() const { return m_frame.get(); }

    unsigned GetPixelFormat() override { return m_pixelFormat; }
    bool IsTopDown() override { return true; }
    bool IsPacked() override;
    unsigned GetBufferCount() override;
    unsigned GetTotalSize() override;
    unsigned char* GetBuffer(unsigned index, unsigned* lineBytes, unsigned* pitch, unsigned* rows) override;
    double GetDAR() override;
    Moorland::IRawVideoFrame* Clone() override;
    Moorland::IRawVideoFrame* Share() override;
    bool CanBeModified() override { return m_writable; }
    void SetCanBeModified(bool canBeModified) override;
    void* GetInterface(char const* name) override;

private:
    void StoredSize(unsigned* width, unsigned* height) override;
    // Everything but the pixels, from `from`.
    void TakeAttributes(const CFFVideoFrame& from);
    bool PlaneGeometry(unsigned index, unsigned* lineBytes, unsigned* rows);
    // Whether the 8-bit pixels of a deep picture are still to be made.
    bool PixelsPending() const { return m_deep->buf[0] && !m_frame->buf[0]; }
    // Makes them, once, whichever thread asks first; throws CBaseException
    // when they cannot be made.
    void MakePixels();
    // Writes the 8-bit picture of the deep one into `to` (format and size
    // set, no pixels yet), in a buffer of `pool` or, without one, of its own.
    void ReduceInto(AVFrame* to, CLockedPicturePool* pool) const;

    FF::FramePtr m_frame = FF::MakeFrame();
    FF::FramePtr m_deep = FF::MakeFrame(); // no pixels unless a deep picture
    std::shared_ptr<CLockedPicturePool> m_deepPool;
    std::mutex m_pixelsMutex; // making a deep picture's pixels, reading whether they are made
    unsigned m_pixelFormat = 0;
    bool m_writable = false;
    AVRational m_sar{0, 1};
};

} // namespace Solvane
