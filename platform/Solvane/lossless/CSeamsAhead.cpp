#include "CSeamsAhead.h"

#include "CFFCopyClip.h"
#include "UsableProcessors.h"

#include <algorithm>
#include <deque>

namespace Solvane {

namespace {

// More scouts than this gain little: each seam's encoder has threads of its
// own, and each scout holds its clip's seams until the copy takes them.
const unsigned kMostScouts = 6;

// A scout gives its clip up where the copy has come to the seam first.
struct SeamGivenUp
{
};

void AddToKey(std::string& key, int64_t value)
{
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// What the seam's pictures are made of: the file, the packets decoded
// (where in the file they lie, their times, flags and bytes' ends) and
// the range and lag asked for.
std::string SeamKey(const std::string& path, const std::vector<AVPacket*>& packets, int64_t from, int64_t to,
                    int64_t delay)
{
    std::string key = path;
    key.push_back('\0');
    AddToKey(key, from);
    AddToKey(key, to);
    AddToKey(key, delay);
    for (const AVPacket* p : packets) {
        AddToKey(key, p->pos);
        AddToKey(key, p->size);
        AddToKey(key, p->pts);
        AddToKey(key, p->dts);
        AddToKey(key, p->flags);
        const int edge = std::min(p->size, 8);
        if (edge > 0) {
            key.append(reinterpret_cast<const char*>(p->data), edge);
            key.append(reinterpret_cast<const char*>(p->data + p->size - edge), edge);
        }
    }
    return key;
}

// Packets of their own for a scout, whose clip may change them.
std::vector<FF::PacketPtr> OwnCopies(const std::vector<FF::PacketPtr>& packets)
{
    std::vector<FF::PacketPtr> copies;
    for (const FF::PacketPtr& p : packets) {
        FF::PacketPtr copy = FF::MakePacket();
        if (av_packet_ref(copy.get(), p.get()) < 0 || av_packet_make_writable(copy.get()) < 0)
            throw SeamGivenUp{};
        copies.push_back(std::move(copy));
    }
    return copies;
}

} // namespace

CSeamsAhead::CSeamsAhead(const std::vector<CopyClipRange>& clips, bool exact,
                         std::vector<const CKernelSampleCopy*> opened, unsigned threads)
    : m_clips(clips), m_exact(exact), m_opened(std::move(opened)), m_window(std::max(1u, threads))
{
    m_opened.resize(m_clips.size(), nullptr);
    for (unsigned i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { Scout(); });
}

CSeamsAhead::~CSeamsAhead()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

std::unique_ptr<CSeamsAhead> CSeamsAhead::For(const std::vector<CopyClipRange>& clips, bool exact,
                                              std::vector<const CKernelSampleCopy*> opened)
{
    const unsigned scouts = std::min(kMostScouts, UsableProcessors() - 1);
    if (clips.size() < 2 || scouts == 0)
        return nullptr;
    return std::make_unique<CSeamsAhead>(clips, exact, std::move(opened), scouts);
}

void CSeamsAhead::Reached(size_t index)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_reached = std::max(m_reached, index);
    }
    m_changed.notify_all();
}

bool CSeamsAhead::Stopping()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_stop;
}

void CSeamsAhead::Scout()
{
    for (;;) {
        size_t index = 0;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_changed.wait(hold, [this] {
                return m_stop || m_nextScouted >= m_clips.size() || m_nextScouted <= m_reached + m_window;
            });
            if (m_stop || m_nextScouted >= m_clips.size())
                return;
            index = m_nextScouted++;
        }
        ScoutClip(index);
    }
}

void CSeamsAhead::ScoutClip(size_t index)
{
    // Whatever fails here the copy meets again itself, and reports: a
    // scout only gives its clip up.
    try {
        CFFCopyClip clip(m_clips[index], m_exact, nullptr, m_opened[index]);
        clip.SetLastOfOutput(index + 1 == m_clips.size());
        clip.SetSeams(this, true);
        std::deque<FF::PacketPtr> out;
        while (!Stopping() && clip.Next(out))
            out.clear();
    } catch (...) {
    }
}

std::vector<FF::PacketPtr> CSeamsAhead::Encode(CFFSeamEncoder& encoder, const std::string& path,
                                               const std::vector<AVPacket*>& packets, int64_t from, int64_t to,
                                               int64_t delay, int64_t* end, bool scout)
{
    const std::string key = SeamKey(path, packets, from, to, delay);
    {
        std::unique_lock<std::mutex> hold(m_lock);
        auto known = m_seams.find(key);
        if (scout && known != m_seams.end())
            throw SeamGivenUp{};
        if (!scout && known != m_seams.end()) {
            m_changed.wait(hold, [&] { return known->second.state != SeamState::Encoding; });
            Seam& seam = known->second;
            if (seam.state == SeamState::Ready) {
                std::vector<FF::PacketPtr> taken = std::move(seam.packets);
                if (end)
                    *end = seam.end;
                seam = Seam{SeamState::Taken, {}, 0};
                return taken;
            }
            seam.state = SeamState::Taken;
        } else {
            m_seams[key].state = scout ? SeamState::Encoding : SeamState::Taken;
        }
    }
    if (!scout)
        return encoder.Encode(packets, from, to, delay, end);
    std::vector<FF::PacketPtr> encoded;
    int64_t encodedEnd = 0;
    try {
        encoded = encoder.Encode(packets, from, to, delay, &encodedEnd);
    } catch (...) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_seams[key].state = SeamState::Failed;
        }
        m_changed.notify_all();
        throw;
    }
    // The scout's own copies are made before the copy can take the seam.
    std::vector<FF::PacketPtr> own;
    bool copied = true;
    try {
        own = OwnCopies(encoded);
    } catch (...) {
        copied = false;
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        Seam& seam = m_seams[key];
        seam.state = SeamState::Ready;
        seam.packets = std::move(encoded);
        seam.end = encodedEnd;
    }
    m_changed.notify_all();
    if (!copied)
        throw SeamGivenUp{};
    if (end)
        *end = encodedEnd;
    return own;
}

} // namespace Solvane
