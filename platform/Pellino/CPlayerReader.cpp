#include "CPlayer.h"

#include "CPlayerTuning.h"
#include "CBaseException.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Pellino {

// ------------------------------------------------------------------ reader

bool CPlayer::WantVideoLocked() const
{
    if (m_videoEnded)
        return false;
    if (m_pictures.size() < MIN_PICTURES)
        return true;
    const size_t most =
        m_pictureBytes ? std::clamp(MAX_PICTURE_BYTES / m_pictureBytes, MIN_PICTURES, MAX_PICTURES) : MAX_PICTURES;
    return m_pictures.size() < most && m_lastVideoMs < m_clock.Now() + READ_AHEAD_MS;
}

bool CPlayer::WantSoundLocked() const
{
    return !m_audioEnded && m_sounds.size() < MAX_SOUNDS && m_lastAudioMs < m_clock.Now() + READ_AHEAD_MS;
}

void CPlayer::ReaderLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The source's switch for leaving pictures out, as last set; a seek
    // turns it off.
    auto* property = static_cast<Moorland::IAVSourceSetProperty*>(m_source->GetInterface("IAVSourceSetProperty"));
    // Pictures are shown converted to the window's size: a deep-colour one
    // is scaled from its decoded pixels, its 8-bit ones made only for those
    // who read them (a snapshot, an effect on the whole picture).
    if (property)
        property->SetProperty(4, 1);
    SourceSwitches switches;
    while (true) {
        m_wake.wait_for(lock, std::chrono::milliseconds(20), [&] {
            return m_quit || m_seekPending || !m_retired.empty() ||
                   (m_readGeneration == m_generation && (WantVideoLocked() || WantSoundLocked()));
        });
        if (m_quit)
            break;
        if (!m_retired.empty()) {
            std::vector<VideoFramePtr> retired;
            retired.swap(m_retired);
            lock.unlock();
            retired.clear();
            lock.lock();
        } else if (m_seekPending) {
            SeekSourceLocked(lock);
            switches = SourceSwitches{}; // a seek turns both off
        } else if (m_readGeneration == m_generation) {
            ReadOnceLocked(lock, property, switches);
        }
    }
}

void CPlayer::SeekSourceLocked(std::unique_lock<std::mutex>& lock)
{
    const uint32_t target = m_seekTarget;
    const uint64_t generation = m_generation;
    m_seekPending = false;
    lock.unlock();
    GetQuentaException()->Clear();
    const bool ok = m_source->Seek(target);
    lock.lock();
    if (generation != m_generation)
        return;
    m_readGeneration = generation;
    m_videoEnded = !m_hasVideo;
    m_audioEnded = !m_hasAudio;
    m_lastVideoMs = -1;
    m_lastAudioMs = -1;
    m_skipToKey = false;
    m_readFailed = !ok;
    m_seekFloor = target;
    if (!ok) {
        LogWarning(GetQuentaException()->GetExceptionMsg());
        m_videoEnded = m_audioEnded = true;
    }
    m_wake.notify_all();
    m_done.notify_all();
}

void CPlayer::ReadOnceLocked(std::unique_lock<std::mutex>& lock, Moorland::IAVSourceSetProperty* property,
                             SourceSwitches& switches)
{
    const bool v = WantVideoLocked();
    const bool a = WantSoundLocked();
    if (!v && !a)
        return;
    int mode = Moorland::AVReadBoth;
    if (v && a)
        mode = m_lastVideoMs <= m_lastAudioMs ? Moorland::AVReadVideoOnly : Moorland::AVReadAudioOnly;
    else
        mode = v ? Moorland::AVReadVideoOnly : Moorland::AVReadAudioOnly;
    const uint64_t generation = m_generation;
    const uint32_t end = RangeEndLocked();
    const bool playing = m_state == Moorland::PLAYER_STATE_PLAYING;
    const bool catchUp = m_catchUp && playing;
    // Behind the clock, while pictures are left out, every picture read goes
    // without its loop filter, those others are decoded from too: they come
    // late or are dropped anyway, and the pictures after them carry a little
    // of the blockiness until the next key picture. Paused, the picture on
    // screen is read again whole.
    const int lighter = catchUp ? 2 : m_lighter && playing ? 1 : 0;
    const bool skipToKey = catchUp && m_skipToKey && v;
    if (skipToKey)
        m_skipToKey = false;
    // Marked before the source is switched, so that a pause or a step that
    // comes while this read leaves pictures out knows to fill the gaps.
    if (property && (catchUp || switches.leavingOut))
        m_gapsOf = generation;
    if (property && (lighter || switches.lighter))
        m_lighterOf = generation;
    lock.unlock();

    // Lighter decoding first: it is the gentler of the two.
    if (property && lighter != switches.lighter && property->SetProperty(6, lighter))
        switches.lighter = lighter;
    if (property && catchUp != switches.leavingOut && property->SetProperty(2, catchUp ? 1 : 0))
        switches.leavingOut = catchUp;
    // Only a key picture already due is gone on from: one still ahead of
    // the clock would leave the picture standing until then.
    if (property && skipToKey)
        property->SetProperty(5, static_cast<int>(std::clamp(m_clock.Now(), 0.0, double(INT32_MAX))));
    Moorland::IRawAudioFrame* audio = nullptr;
    Moorland::IRawVideoFrame* video = nullptr;
    GetQuentaException()->Clear();
    const bool got = m_source->ReadFrames(&audio, &video, nullptr, mode);
    bool failed = false;
    if (!got && !m_source->IsEndOfStream()) {
        failed = true;
        LogWarning(GetQuentaException()->GetExceptionMsg());
    }
    // The source's frames are valid until its next read: the picture is
    // kept as a share of its pixels where the source allows it (nothing
    // here writes into a queued picture), else as a copy.
    VideoFramePtr picture(video ? Moorland::ShareOrClone(video) : nullptr);
    AudioFramePtr sound(audio ? audio->Clone() : nullptr);

    lock.lock();
    if (generation != m_generation || m_seekPending) {
        RetireLocked(std::move(picture));
        return;
    }
    if (!got) {
        m_videoEnded = m_audioEnded = true;
        m_readFailed = failed;
    } else {
        if (mode == Moorland::AVReadVideoOnly && !video)
            m_videoEnded = true;
        if (mode == Moorland::AVReadAudioOnly && !audio)
            m_audioEnded = true;
    }
    if (picture && !m_videoEnded)
        QueuePictureLocked(std::move(picture), generation, end);
    if (sound && !m_audioEnded)
        QueueSoundLocked(std::move(sound), generation, end);
    m_wake.notify_all();
    m_done.notify_all();
}

void CPlayer::QueuePictureLocked(VideoFramePtr picture, uint64_t generation, uint32_t end)
{
    const int64_t ms = picture->GetTimeStamp();
    if (ms >= static_cast<int64_t>(end)) {
        m_videoEnded = true;
        return;
    }
    if (m_skipFirstOf == generation) {
        // The picture the player already holds after a backward fetch.
        m_skipFirstOf = 0;
        m_lastVideoMs = ms;
        return;
    }
    const double length = picture->GetDuration() ? picture->GetDuration() : 40;
    // Pictures the source left out count as dropped.
    if (m_gapsOf == generation && m_lastVideoMs >= 0) {
        const long long missing = std::llround((ms - m_lastVideoMs) / length) - 1;
        if (missing > 0)
            m_stats.dropped += missing;
    }
    if (m_state == Moorland::PLAYER_STATE_PLAYING) {
        const double now = m_clock.Now();
        if (ms + CATCH_UP_BEHIND * length < now)
            m_catchUp = true;
        else if (ms > now + CATCH_UP_AHEAD * length)
            m_catchUp = false;
        m_skipToKey = ms + SKIP_TO_KEY_BEHIND_MS < now;
        if (ms < now + LIGHTER_AHEAD_BELOW * length)
            m_lighter = true;
        else if (ms >= now + LIGHTER_AHEAD_ABOVE * length)
            m_lighter = false;
    } else {
        m_catchUp = false;
        m_skipToKey = false;
        m_lighter = false;
    }
    m_lastVideoMs = ms;
    m_pictureBytes = picture->GetTotalSize();
    m_pictures.push_back({std::move(picture), generation});
}

void CPlayer::QueueSoundLocked(AudioFramePtr sound, uint64_t generation, uint32_t end)
{
    const int64_t ms = sound->GetTimeStamp() / Moorland::kTicksPerMs;
    const int64_t endMs = (sound->GetTimeStamp() + sound->GetDuration()) / Moorland::kTicksPerMs;
    if (ms >= static_cast<int64_t>(end)) {
        m_audioEnded = true;
        return;
    }
    m_lastAudioMs = ms;
    if (endMs > static_cast<int64_t>(m_seekFloor))
        m_sounds.push_back({std::move(sound), generation});
}

} // namespace Pellino
