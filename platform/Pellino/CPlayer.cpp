/*
 * Lets callers open, play, seek, step and query one player while three threads do the work. A call
 * changes the shared state under m_mutex, wakes the threads through m_wake and, where it needs a
 * picture, waits on m_done with a time limit. Each seek raises m_generation, so a wait that finds
 * a newer number knows its own seek was overtaken. Pictures travel from the queue m_pictures to
 * m_current, the one on screen. Methods ending in Locked, and WaitShown, Settle and Redecode,
 * expect the caller to hold m_mutex.
 */
#include "CPlayer.h"

#include "Basilvo/Basilvo.h"
#include "CPlayerTuning.h"
#include "CAudioSink.h"
#include "CBaseException.h"
#include "IAVImporter.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Pellino {

CPlayer::CPlayer() = default;

CPlayer::~CPlayer()
{
    // The threads run on this object's members, and destroying a std::thread that is still
    // joinable ends the program. After a Close this finds nothing left to join.
    CloseThreads();
}

void* CPlayer::QueryInterface(const char* name)
{
    // The cast comes before the change to void*, so the caller must take the result as an
    // IPlayerAdvanced pointer and nothing else. A null or different name gives null.
    if (name && std::strcmp(name, IPLAYER_ADVANCED_NAME) == 0)
        return static_cast<Moorland::IPlayerAdvanced*>(this);
    return nullptr;
}

void CPlayer::Release()
{
    QB_GUARDED_VOID({ Close(); });
    delete this;
}

// Only a closed player uses the arguments: a stopped one goes back to the range start, and a
// playing or paused one returns true unchanged. The resampler is made before m_state leaves
// CLOSED, so a failure there leaves the player closed. The first seek is set up before the threads
// start, so the reader begins with a target.
bool CPlayer::Open(int channels, int sampleRate, int sampleFormat, int, int)
{
    return QB_GUARDED(false, {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_source)
            QB_THROW(QB_ERR_BAD_POINTER, "No source to open");
        if (m_state == Moorland::PLAYER_STATE_STOPPED) {
            SeekLocked(lock, m_rangeStart, false);
            return true;
        }
        if (m_state != Moorland::PLAYER_STATE_CLOSED)
            return true;
        if (channels < 1 || channels > 8 || sampleRate < 1000 || sampleRate > 384000 ||
            Moorland::GetSampleBytes(sampleFormat) == 0 || Moorland::IsPlanarSampleFormat(sampleFormat))
            QB_THROW(QB_ERR_BAD_PARAM, "Bad param");
        m_channels = channels;
        m_sampleRate = sampleRate;
        m_sampleFormat = sampleFormat;
        m_hasVideo = m_source->GetVideoStreamID() != -1;
        m_hasAudio = m_source->GetAudioStreamID() != -1;
        if (!m_hasVideo && !m_hasAudio)
            QB_THROW(QB_ERR_MEDIA, "The source has no picture or sound to play");
        ResamplerPtr resampler(CreateAudioResampler(sampleFormat, sampleRate, channels, 0, 0, 0, 0, 0));
        if (!resampler)
            QuentaBased::ThrowLastError();
        m_resampler = std::move(resampler);
        m_quit = false;
        m_state = Moorland::PLAYER_STATE_STOPPED;
        m_current.reset();
        m_currentMs = -1;
        m_clock.Run(false);
        m_pcm.clear();
        m_pcmRead = 0;
        m_spans.clear();
        m_deviceBytes = 0;
        m_deviceFailed = false;
        SeekLocked(lock, m_rangeStart, false);
        lock.unlock();
        m_reader = std::thread([this] { ReaderLoop(); });
        m_render = std::thread([this] { RenderLoop(); });
        // The sound device's timers need a thread that Qt started.
        m_audio.reset(QThread::create([this] { AudioLoop(); }));
        m_audio->start();
        return true;
    });
}

// Call without m_mutex and never from one of the three threads, which would then wait for itself.
// Calling it again does no harm: joined threads are no longer joinable and m_audio is null.
void CPlayer::CloseThreads()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so a thread that has just tested its condition and is about to
        // sleep cannot miss the notification.
        m_quit = true;
    }
    m_wake.notify_all();
    // Callers blocked in WaitShown, NextFrame or FrameAtOffset test m_quit too and give up at once
    // instead of sitting out their time limit.
    m_done.notify_all();
    for (std::thread* t : {&m_reader, &m_render})
        if (t->joinable())
            t->join();
    if (m_audio) {
        // A QThread must have finished before it is destroyed.
        m_audio->wait();
        m_audio.reset();
    }
}

// The source and the range survive, so Open can follow directly.
void CPlayer::Close()
{
    CloseThreads();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = Moorland::PLAYER_STATE_CLOSED;
    // Moves the queued pictures to m_retired, so that list has to be emptied after this call, not
    // before.
    ClearQueuesLocked();
    m_retired.clear(); // the reader thread has ended
    m_current.reset();
    m_currentMs = -1;
    m_behind.clear();
    m_behindOf = -1;
    m_endOfStream = false;
    m_clock.Run(false);
    m_resampler.reset();
    m_pcm.clear();
    m_pcmRead = 0;
    m_spans.clear();
}

bool CPlayer::Play()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state == Moorland::PLAYER_STATE_CLOSED)
        return false;
    // Playing already, the clock is left alone, so a repeated Play does not hold it again.
    if (m_state != Moorland::PLAYER_STATE_PLAYING) {
        m_state = Moorland::PLAYER_STATE_PLAYING;
        m_clock.Run(true);
        if (m_deviceActive)
            m_clock.HoldForDevice(DEVICE_HOLD);
    }
    m_wake.notify_all();
    return true;
}

bool CPlayer::Pause()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state == Moorland::PLAYER_STATE_CLOSED)
        return false;
    m_clock.Run(false);
    m_state = Moorland::PLAYER_STATE_PAUSED;
    // Pictures left out or decoded lighter while playing are read again now, so that stepping from
    // here meets every picture.
    FillGapsLocked();
    m_wake.notify_all();
    return true;
}

bool CPlayer::Stop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_state == Moorland::PLAYER_STATE_CLOSED)
        return false;
    m_clock.Run(false);
    m_state = Moorland::PLAYER_STATE_STOPPED;
    // Waits for the picture at the range start, so false can mean that it did not show in time
    // although the player has stopped.
    return SeekLocked(lock, m_rangeStart, true);
}

bool CPlayer::Seek(uint32_t ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_state == Moorland::PLAYER_STATE_CLOSED)
        return false;
    // Moved away from the range start, a stopped player is a paused one.
    if (m_state == Moorland::PLAYER_STATE_STOPPED)
        m_state = Moorland::PLAYER_STATE_PAUSED;
    // While playing this returns at once; otherwise it blocks until the picture is shown or the
    // wait gives up.
    return SeekLocked(lock, ms, true);
}

// The end is exclusive. With a duration of 60000, a range end of 45000 gives 45000, while 90000 or
// -1 gives 60000. A duration of 0 sets no limit of its own.
uint32_t CPlayer::RangeEndLocked() const
{
    uint32_t end = m_duration ? m_duration : UINT32_MAX;
    if (m_rangeEnd >= 0 && m_rangeEnd < end)
        end = static_cast<uint32_t>(m_rangeEnd);
    return end;
}

void CPlayer::ClearQueuesLocked()
{
    // Pictures are not freed here but passed to the reader thread through m_retired; the sounds
    // are simply dropped.
    for (QueuedPicture& queued : m_pictures)
        RetireLocked(std::move(queued.frame));
    m_pictures.clear();
    m_sounds.clear();
}

void CPlayer::RetireLocked(VideoFramePtr picture)
{
    if (!picture)
        return;
    m_retired.push_back(std::move(picture));
    if (m_retired.size() == 1) // the reader wakes for the first; it takes them all
        m_wake.notify_all();
}

bool CPlayer::SeekLocked(std::unique_lock<std::mutex>& lock, uint32_t ms, bool show)
{
    const uint32_t end = RangeEndLocked();
    // The last valid time is end - 1: with an end of 60000, a seek to 60000 becomes 59999. An end
    // at or before the range start is ignored, and the start is applied last, so it wins.
    if (end > m_rangeStart && ms >= end)
        ms = end - 1;
    if (ms < m_rangeStart)
        ms = m_rangeStart;
    const uint64_t generation = ++m_generation;
    m_seekPending = true;
    // There is one slot for the target: a second seek made before the first is taken replaces it.
    m_seekTarget = ms;
    m_catchUp = false;
    m_skipToKey = false;
    m_lighter = false;
    ClearQueuesLocked();
    m_endOfStream = false;
    m_showGeneration = generation;
    // A step still being waited for belongs to the old position and is cancelled.
    m_showNext = false;
    m_stats = Moorland::PlayerStatistics{};
    // Set before anything is read, so GetCurrentTime reports the new position at once.
    m_clock.Set(ms);
    if (m_state == Moorland::PLAYER_STATE_PLAYING && m_deviceActive)
        m_clock.HoldForDevice(DEVICE_HOLD);
    m_wake.notify_all();
    if (!show || m_state == Moorland::PLAYER_STATE_PLAYING)
        return true;
    return WaitShown(lock, generation);
}

// The mutex is free during the wait, so the caller must expect changed state afterwards. Besides
// success, the wait ends on closing, a newer seek, the time limit, or the end of the video with
// nothing queued or being handed over. Without video there is nothing to wait for and the answer
// is true.
bool CPlayer::WaitShown(std::unique_lock<std::mutex>& lock, uint64_t generation)
{
    if (!m_hasVideo)
        return true;
    m_done.wait_for(lock, SHOW_WAIT, [&] {
        return m_quit || m_generation != generation || m_shownGeneration >= generation ||
               m_showGeneration != generation ||
               (m_readGeneration == generation && !m_seekPending && m_videoEnded && m_pictures.empty() &&
                !m_delivering);
    });
    // Generations only grow, so a later one on screen counts as well. A failed read gives false
    // even then.
    return m_shownGeneration >= generation && !m_readFailed;
}

int CPlayer::GetState()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

void CPlayer::Redraw()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state == Moorland::PLAYER_STATE_CLOSED)
        return;
    // Only a flag: the call does not wait for the drawing, and several calls before it is taken
    // amount to one.
    m_redraw = true;
    m_wake.notify_all();
}

bool CPlayer::IsEndOfStream()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_endOfStream;
}

void CPlayer::SetAudioCallback(Moorland::PlayerAudioCallback callback, void* context)
{
    // Function and context change together under a lock of their own, so a reader holding it never
    // sees the one with the other's old partner.
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_audioCallback = callback;
    m_audioContext = context;
}

void CPlayer::SetVideoCallback(Moorland::PlayerVideoCallback callback, void* context)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_videoCallback = callback;
    m_videoContext = context;
}

uint32_t CPlayer::GetDuration()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_duration;
}

uint32_t CPlayer::GetCurrentTime()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state == Moorland::PLAYER_STATE_CLOSED)
        return 0;
    const double now = m_clock.Now();
    // The clock can stand below zero, and converting a double too large for uint32_t is undefined,
    // hence both limits.
    return now <= 0 ? 0u : static_cast<uint32_t>(std::min<double>(now, UINT32_MAX));
}

// The caller receives a clone of its own to free. With no picture on screen the result is false
// and *frame is null.
bool CPlayer::GetCurrentFrame(Moorland::IRawVideoFrame** frame)
{
    return QB_GUARDED(false, {
        if (!frame)
            QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
        *frame = nullptr;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_current)
            return false;
        *frame = m_current->Clone();
        return *frame != nullptr;
    });
}

// Close takes m_mutex itself, so it must run before the lock here. It also ends the threads before
// the source changes under them. A null source is accepted, but Open then fails; the range goes
// back to the whole source.
bool CPlayer::SetSource(Moorland::IAVSource* source)
{
    return QB_GUARDED(false, {
        Close();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_source = source;
        m_duration = source ? source->GetDuration() : 0;
        m_rangeStart = 0;
        m_rangeEnd = -1;
        return true;
    });
}

// ----------------------------------------------------------------- advanced

bool CPlayer::NextFrame()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_state == Moorland::PLAYER_STATE_CLOSED || !m_hasVideo)
        return false;
    m_clock.Run(false);
    m_state = Moorland::PLAYER_STATE_PAUSED;
    // A seek whose picture is still on its way is shown first.
    if (m_shownGeneration < m_generation && !WaitShown(lock, m_generation))
        return false;
    // A picture still being handed over is the current one already: the
    // step counts from its end, or that end would be taken for the step's.
    m_done.wait_for(lock, SHOW_WAIT, [&] { return m_quit || !m_delivering; });
    FillGapsLocked();
    // A picture on screen decoded lighter is shown again whole first: the
    // step is the picture after it.
    if (m_shownGeneration < m_generation && !WaitShown(lock, m_generation))
        return false;
    // Taken only after the waits above, so a picture they let through is not counted as the step.
    const uint64_t count = m_shownCount;
    const uint64_t generation = m_generation;
    m_showNext = true;
    m_wake.notify_all();
    m_done.wait_for(lock, SHOW_WAIT, [&] {
        return m_quit || m_generation != generation || m_shownCount > count ||
               (m_readGeneration == generation && !m_seekPending && m_videoEnded && m_pictures.empty() &&
                !m_delivering);
    });
    // A request that ran out of time is withdrawn, or the picture would change later without a
    // call.
    m_showNext = false;
    return m_shownCount > count;
}

bool CPlayer::PreFrame()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_state == Moorland::PLAYER_STATE_CLOSED || !m_hasVideo)
        return false;
    m_clock.Run(false);
    m_state = Moorland::PLAYER_STATE_PAUSED;
    if (m_shownGeneration < m_generation && !WaitShown(lock, m_generation))
        return false;
    const int64_t current = m_currentMs;
    // Also covers the case of no picture, where m_currentMs is -1.
    if (current <= static_cast<int64_t>(m_rangeStart))
        return false;
    // The source seeks to the picture shown just before this one starts.
    if (!SeekLocked(lock, static_cast<uint32_t>(current - 1), true))
        return false;
    // The seek left the clock at its target. Stepping back from 80 with pictures every 40 ms seeks
    // to 79 and shows the picture at 40, so the clock moves from 79 to 40.
    if (m_currentMs >= 0)
        m_clock.Set(static_cast<double>(m_currentMs));
    return m_currentMs < current;
}

void CPlayer::SetRangeStart(uint32_t ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The position does not move: the new start counts from the next seek, stop or backward step.
    m_rangeStart = ms;
}

void CPlayer::SetRangeEnd(uint32_t ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rangeEnd = ms;
}

uint32_t CPlayer::GetRangeStart()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rangeStart;
}

// Returns -1 when no end is set, which is why the type is wider than the setter's.
int64_t CPlayer::GetRangeEnd()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rangeEnd;
}

int64_t CPlayer::CurrentPictureMsLocked() const
{
    return m_currentMs;
}

// The kind decides what out must point to: an int64_t for kind 0, an int for kinds 1 and 2.
bool CPlayer::QueryPicture(int kind, void* out, int*)
{
    return QB_GUARDED(false, {
        if (!out)
            QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
        std::lock_guard<std::mutex> lock(m_mutex);
        switch (kind) {
        case 0:
            if (m_currentMs < 0)
                QB_THROW(QB_ERR_NOT_FOUND, "No picture is shown");
            *static_cast<int64_t*>(out) = m_currentMs;
            return true;
        case 1:
            // The picture's number is estimated from its time, counting from 0 and taking all
            // pictures to last equally long. With 40 ms each, a time of 1015 gives (1015 + 20) /
            // 40 = 25. An unknown duration gives 0.
            if (m_currentMs < 0)
                QB_THROW(QB_ERR_NOT_FOUND, "No picture is shown");
            *static_cast<int*>(out) =
                m_currentDuration ? static_cast<int>((m_currentMs + m_currentDuration / 2) / m_currentDuration) : 0;
            return true;
        case 2: *static_cast<int*>(out) = static_cast<int>(m_pictures.size()); return true;
        default: QB_THROW(QB_ERR_BAD_PARAM, "Bad param");
        }
    });
}

// A null frame pointer is allowed: the clone is freed here, but a flag of 0 still moves the player
// to that picture.
bool CPlayer::GetFrameAtOffset(int offset, Moorland::IRawVideoFrame** frame, int flag)
{
    if (frame)
        *frame = nullptr;
    Moorland::IRawVideoFrame* found = FrameAtOffset(offset, flag);
    if (frame)
        *frame = found;
    else if (found)
        found->Free();
    return found != nullptr;
}

// Offset 0 is the picture on screen, positive ones come from the queue and negative ones from
// reading back. With flag 0 a player that is not playing moves to the picture found; other flags
// only look. The returned clone belongs to the caller.
Moorland::IRawVideoFrame* CPlayer::FrameAtOffset(int offset, int flag)
{
    return QB_GUARDED(static_cast<Moorland::IRawVideoFrame*>(nullptr), {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_state == Moorland::PLAYER_STATE_CLOSED || !m_hasVideo)
            QB_THROW(QB_ERR_MEDIA, "The player has no picture");
        if (m_shownGeneration < m_generation && !WaitShown(lock, m_generation))
            QB_THROW(QB_ERR_MEDIA, "The player has no picture");
        if (offset == 0)
            return m_current ? m_current->Clone() : static_cast<Moorland::IRawVideoFrame*>(nullptr);
        if (flag == 0 && m_state == Moorland::PLAYER_STATE_STOPPED)
            m_state = Moorland::PLAYER_STATE_PAUSED;
        const bool paused = m_state != Moorland::PLAYER_STATE_PLAYING;
        const uint64_t generation = m_generation;
        if (offset > 0) {
            // The pictures ahead are already queued or come with the next reads.
            const size_t index = static_cast<size_t>(offset - 1);
            // Offset 3 needs index 2, so three queued pictures. A full queue also ends the wait,
            // so an offset beyond what the queue holds gives null.
            m_done.wait_for(lock, SHOW_WAIT, [&] {
                return m_quit || m_generation != generation || m_pictures.size() > index ||
                       (m_readGeneration == generation && !m_seekPending && m_videoEnded) ||
                       m_pictures.size() >= MAX_PICTURES;
            });
            if (m_generation != generation || m_pictures.size() <= index)
                return static_cast<Moorland::IRawVideoFrame*>(nullptr);
            // Cloned first, because the picture itself may be moved out of the queue below.
            Moorland::IRawVideoFrame* copy = m_pictures[index].frame->Clone();
            if (flag == 0 && paused) {
                // The picture becomes the current one without being drawn.
                m_current = std::move(m_pictures[index].frame);
                m_currentMs = m_current->GetTimeStamp();
                m_currentDuration = m_current->GetDuration();
                // Drops the pictures passed over along with the emptied entry: after offset 3, the
                // former fourth picture is the next one.
                m_pictures.erase(m_pictures.begin(), m_pictures.begin() + static_cast<long>(index) + 1);
                m_clock.Set(static_cast<double>(m_currentMs));
            }
            return copy;
        }
        if (!paused)
            QB_THROW(QB_ERR_MEDIA, "Earlier pictures are fetched only while the player is paused");
        // Backwards: pictures before the one on screen come from one seek
        // to the key frame's side of them, read forward up to the current
        // picture; they are kept (a few) for the next asks, then the queue
        // goes back behind the current picture.
        const int64_t start = m_currentMs;
        const size_t wanted = static_cast<size_t>(-offset);
        if (m_behindOf != start) {
            // The kept pictures are those directly before one particular picture and are useless
            // for another.
            m_behind.clear();
            m_behindOf = start;
        }
        bool moved = false;
        const int64_t length = m_currentDuration ? m_currentDuration : 40;
        for (int attempt = 1; m_behind.size() < wanted && attempt <= 3; ++attempt) {
            if (!m_behind.empty() && m_behind.front()->GetTimeStamp() <= static_cast<int64_t>(m_rangeStart))
                break;
            if (start <= static_cast<int64_t>(m_rangeStart))
                break;
            // Each try reaches further back, since pictures may last longer than the current one.
            // For two pictures of 40 ms the tries go back 100, 340 and 740 ms: from 1000 to 900,
            // 660 and 260.
            const int64_t back = static_cast<int64_t>(wanted) * length * attempt * attempt + length / 2;
            const int64_t target = std::max<int64_t>(m_rangeStart, start - back);
            const uint64_t g = ++m_generation;
            moved = true;
            m_seekPending = true;
            m_seekTarget = static_cast<uint32_t>(target);
            ClearQueuesLocked();
            // Generations here are at least 1, so 0 matches none and nothing from this read is
            // marked for showing.
            m_showGeneration = 0;
            m_wake.notify_all();
            std::deque<VideoFramePtr> read;
            bool reached = false;
            while (!reached) {
                m_done.wait_for(lock, SHOW_WAIT, [&] {
                    return m_quit || m_generation != g || !m_pictures.empty() ||
                           (m_readGeneration == g && !m_seekPending && m_videoEnded);
                });
                // Nothing came in time, the video ended, or another call moved the player: the
                // read stops with what it has.
                if (m_generation != g || m_pictures.empty())
                    break;
                while (!m_pictures.empty()) {
                    VideoFramePtr picture = std::move(m_pictures.front().frame);
                    m_pictures.pop_front();
                    // The current picture or a later one marks the end and is not kept; what
                    // remains in the queue is cleared by Settle.
                    if (picture->GetTimeStamp() >= start) {
                        reached = true;
                        break;
                    }
                    read.push_back(std::move(picture));
                }
            }
            if (m_generation != g)
                break;
            // A read that brought no more pictures than are already kept does not replace them.
            if (read.size() > m_behind.size())
                m_behind = std::move(read);
            if (target <= static_cast<int64_t>(m_rangeStart))
                break;
        }
        while (m_behind.size() > BEHIND_CACHE)
            m_behind.pop_front();
        Moorland::IRawVideoFrame* copy = nullptr;
        if (m_behind.size() >= wanted)
            copy = m_behind[m_behind.size() - wanted]->Clone();
        if (copy && flag == 0 && paused) {
            // The oldest picture is first, so offset -1 is the last entry. With five kept and two
            // wanted, the index is 3.
            const size_t index = m_behind.size() - wanted;
            m_current = std::move(m_behind[index]);
            // The three pictures before it stay and now lie behind the new current one, so the
            // next step back needs no read.
            m_behind.erase(m_behind.begin() + static_cast<long>(index), m_behind.end());
            m_currentMs = m_current->GetTimeStamp();
            m_currentDuration = m_current->GetDuration();
            m_behindOf = m_currentMs;
            m_clock.Set(static_cast<double>(m_currentMs));
            Settle(m_currentMs);
        } else if (moved) {
            m_clock.Set(static_cast<double>(start));
            // The reads left the source behind the current picture; the queue has to start after
            // it again.
            Settle(start);
        }
        return copy;
    });
}

void CPlayer::FillGapsLocked()
{
    m_catchUp = false;
    m_skipToKey = false;
    m_lighter = false;
    // Marks hold only for the generation they were made in, so a seek makes them void without
    // clearing them. The lighter case comes first: reading again from the current picture also
    // fills the gaps.
    if (m_lighterOf == m_generation && m_current)
        Redecode(m_currentMs);
    else if (m_gapsOf == m_generation && m_current)
        Settle(m_currentMs);
}

// Puts the reader back behind the picture the player already holds, without showing anything.
void CPlayer::Settle(int64_t ms)
{
    // The first picture read there is the one the player holds: skipped.
    ++m_generation;
    m_seekPending = true;
    m_seekTarget = static_cast<uint32_t>(ms);
    m_showGeneration = 0;
    m_skipFirstOf = m_generation;
    ClearQueuesLocked();
    // The picture held counts as this generation's, so a later WaitShown does not wait for one
    // that will not be drawn.
    m_shownGeneration = m_generation;
    m_wake.notify_all();
}

void CPlayer::Redecode(int64_t ms)
{
    // Read as a seek is, its first picture shown at once in place of the
    // one on screen; the statistics and the clock stay.
    ++m_generation;
    m_seekPending = true;
    m_seekTarget = static_cast<uint32_t>(ms);
    // Unlike in Settle, m_shownGeneration stays behind, so NextFrame can wait until the whole
    // picture is up.
    m_showGeneration = m_generation;
    m_showNext = false;
    ClearQueuesLocked();
    m_wake.notify_all();
}

bool CPlayer::GetStatistics(Moorland::PlayerStatistics* statistics)
{
    if (!statistics)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    *statistics = m_stats;
    // Filled in on the copy alone, since a seek wipes m_stats while the device may stay active.
    statistics->audioDevice = m_deviceActive ? 1 : 0;
    return true;
}

} // namespace Pellino
