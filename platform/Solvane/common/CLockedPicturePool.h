#pragma once

// A picture pool (FF::CPicturePool) that several threads may draw from, and
// that lives as long as the last picture that may still draw from it: the
// pictures a source hands on with their 8-bit pixels still to be made take
// them from their source's pool on whichever thread first reads them; the
// copies an effect makes, and their turned pixels, come from the effect's.
// This header is private to platform/.

#include "FFScale.h"

#include <mutex>

namespace Solvane {

class CLockedPicturePool
{
public:
    // As FF::CPicturePool's.
    CLockedPicturePool(int align, size_t kept, bool pixelsWritten) : m_pool(align, kept, pixelsWritten) {}
    CLockedPicturePool(const CLockedPicturePool&) = delete;
    CLockedPicturePool& operator=(const CLockedPicturePool&) = delete;

    bool Get(AVFrame* f)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_pool.Get(f);
    }

private:
    std::mutex m_mutex;
    FF::CPicturePool m_pool;
};

} // namespace Solvane
