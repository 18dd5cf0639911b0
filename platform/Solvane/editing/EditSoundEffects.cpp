/*
 * Three sound effects change the samples of audio frames, and a factory makes them by name. The
 * two public frame calls in the shared base both end in the effect's own Process, working either
 * on a clone or on the caller's frame. Volume and fader pass a gain function to a common sample
 * loop and carry nothing from frame to frame except their parameters. The replace effect is
 * stateful: it reads a media file through a resampler into byte queues and overwrites frames from
 * them, so frames must arrive in playing order and a jump must be announced with SetTimePosition.
 */
#include "EditProcessors.h"

#include "CBaseException.h"
#include "FFErrors.h"
#include "IAVManager.h"
#include "IAVSource.h"
#include "Moorlan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Solvane {

namespace {

// Calls fn(value, frameIndex) on the samples and writes the result back in the same format.
// Integer samples are scaled to -1..1 first, so one gain function serves every handled format. The
// format check comes before any write, so a refused frame is left unchanged.
template <typename F> void ForEachSample(Moorland::IRawAudioFrame* f, F fn)
{
    const int format = f->GetSampleFormat();
    const int channels = std::max(f->GetChannels(), 1);
    const bool planar = Moorland::IsPlanarSampleFormat(format);
    const unsigned bytes = Moorland::GetSampleBytes(format);
    // A sample size of 0 would divide by zero below, and 24-bit samples have no case in the
    // switch, so both stop here.
    if (bytes == 0 || format == Moorland::QUENTA_SAMPLE_S24 || format == Moorland::QUENTA_SAMPLE_S24P)
        QB_FAIL_STEP(QB_ERR_MEDIA, MediaStep::ConvertSound, "",
                     "sample format " + std::to_string(format) + " is not handled");
    for (unsigned b = 0; b < f->GetBufferCount(); ++b) {
        unsigned size = 0;
        uint8_t* data = f->GetBuffer(b, &size);
        if (!data)
            continue;
        const unsigned count = size / bytes;
        for (unsigned i = 0; i < count; ++i) {
            // Gives all channels of one moment the same index, so a time-dependent gain hits them
            // equally. In interleaved stereo, samples 4 and 5 both get index 2; in a planar buffer
            // the sample number is already the index.
            const unsigned frameIndex = planar ? i : i / static_cast<unsigned>(channels);
            uint8_t* p = data + static_cast<size_t>(i) * bytes;
            switch (format) {
            // Unsigned 8-bit sound rests at 128. With a gain of 0.5, byte 192 becomes 0.5, then
            // 0.25, and is stored as 160.
            case Moorland::QUENTA_SAMPLE_U8:
            case Moorland::QUENTA_SAMPLE_U8P:
                *p = static_cast<uint8_t>(
                    std::lround(std::max(0.0, std::min(255.0, fn((*p - 128) / 128.0, frameIndex) * 128.0 + 128))));
                break;
            // Results are clamped before the cast, so loud sound saturates instead of wrapping.
            // Doubling 16384 gives 32768, which is stored as 32767. The memcpy calls avoid
            // assuming that the buffer is aligned.
            case Moorland::QUENTA_SAMPLE_S16:
            case Moorland::QUENTA_SAMPLE_S16P: {
                int16_t v;
                memcpy(&v, p, 2);
                v = static_cast<int16_t>(
                    std::lround(std::max(-32768.0, std::min(32767.0, fn(v / 32768.0, frameIndex) * 32768.0))));
                memcpy(p, &v, 2);
                break;
            }
            case Moorland::QUENTA_SAMPLE_S32:
            case Moorland::QUENTA_SAMPLE_S32P: {
                int32_t v;
                memcpy(&v, p, 4);
                v = static_cast<int32_t>(std::llround(
                    std::max(-2147483648.0, std::min(2147483647.0, fn(v / 2147483648.0, frameIndex) * 2147483648.0))));
                memcpy(p, &v, 4);
                break;
            }
            // Float and double samples are not clamped, so values beyond -1..1 pass on to whatever
            // handles the frame next.
            case Moorland::QUENTA_SAMPLE_FLT:
            case Moorland::QUENTA_SAMPLE_FLTP: {
                float v;
                memcpy(&v, p, 4);
                v = static_cast<float>(fn(v, frameIndex));
                memcpy(p, &v, 4);
                break;
            }
            default: {
                double v;
                memcpy(&v, p, 8);
                v = fn(v, frameIndex);
                memcpy(p, &v, 8);
                break;
            }
            }
        }
    }
}

// Shared frame handling and parameter storage. A derived effect names its parameters in Accepts
// and does its work in Process, which reports failure by throwing. Release deletes the object, so
// it must be the last call made on it.
class CAudioEffectBase : public Moorland::IAudioEffect
{
public:
    explicit CAudioEffectBase(const char* name) : m_name(name) {}
    void Release() override { delete this; }
    bool SetParameter(const char* name, const char* value) override
    {
        return QB_GUARDED(false, {
            if (!name || !value)
                QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
            if (!Accepts(name))
                QB_FAULT(QB_ERR_BAD_PARAM, m_name + " has no parameter \"" + name + "\"");
            Store(name, value);
            return true;
        });
    }
    void SetTimePosition(int64_t) override {}
    Moorland::IRawAudioFrame* ProcessFrame(Moorland::IRawAudioFrame* frame) override
    {
        return QB_GUARDED(static_cast<Moorland::IRawAudioFrame*>(nullptr), {
            if (!frame)
                QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
            Moorland::IRawAudioFrame* copy = frame->Clone();
            if (!copy)
                QB_FAIL(QB_ERR_NO_MEMORY, FailureKind::NoMemory);
            try {
                // Process may throw after the clone exists, so the clone is freed before the error
                // travels on.
                Process(copy);
            } catch (...) {
                copy->Free();
                throw;
            }
            return copy;
        });
    }
    bool ProcessFrameInPlace(Moorland::IRawAudioFrame* frame) override
    {
        return QB_GUARDED(false, {
            if (!frame)
                QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
            Process(frame);
            return true;
        });
    }

protected:
    virtual ~CAudioEffectBase() = default;
    virtual bool Accepts(const std::string& name) const = 0;
    // Keeps the value as a number. Text that does not start with a number, or that gives infinity
    // or NaN, is refused and the earlier value stays; "80%" is stored as 80. An effect that needs
    // text overrides this.
    virtual void Store(const std::string& name, const std::string& value)
    {
        char* end = nullptr;
        const double v = strtod(value.c_str(), &end);
        if (end == value.c_str() || !std::isfinite(v))
            QB_FAULT(QB_ERR_BAD_PARAM, m_name + ": \"" + value.substr(0, 32) + "\" is no number");
        m_params[name] = v;
    }
    virtual void Process(Moorland::IRawAudioFrame* frame) = 0;
    double Param(const char* name, double fallback) const
    {
        auto it = m_params.find(name);
        return it == m_params.end() ? fallback : it->second;
    }

    std::string m_name;
    std::map<std::string, double> m_params;
};

class CVolumeEffect final : public CAudioEffectBase
{
public:
    CVolumeEffect() : CAudioEffectBase("audio_volume") {}

private:
    bool Accepts(const std::string& n) const override { return n == "audio_volume"; }
    void Process(Moorland::IRawAudioFrame* frame) override
    {
        const double gain = std::max(0.0, Param("audio_volume", 100)) / 100.0;
        // At exactly 100 percent the samples are not touched at all, so even a format the sample
        // loop refuses passes through. Negative percentages count as 0.
        if (gain != 1.0)
            ForEachSample(frame, [gain](double v, unsigned) { return v * gain; });
    }
};

// The gain depends only on the frame's time stamp and the sample index, so frames can be processed
// in any order.
class CFaderEffect final : public CAudioEffectBase
{
public:
    CFaderEffect() : CAudioEffectBase("audio_fader") {}

private:
    bool Accepts(const std::string& n) const override
    {
        return n == "fader_start_time" || n == "fader_duration" || n == "fader_start_scale" || n == "fader_end_scale";
    }
    void Process(Moorland::IRawAudioFrame* frame) override
    {
        const double start = Param("fader_start_time", 0), duration = Param("fader_duration", 0);
        const double from = Param("fader_start_scale", 1), to = Param("fader_end_scale", 1);
        const double t0 = static_cast<double>(frame->GetTimeStamp()) / Moorland::kTicksPerMs;
        // Without a usable sample rate the whole frame gets the gain of its time stamp.
        const double msPerSample = frame->GetSampleRate() > 0 ? 1000.0 / frame->GetSampleRate() : 0.0;
        ForEachSample(frame, [&](double v, unsigned i) {
            const double t = t0 + i * msPerSample;
            // With start 1000, duration 500 and scales 1 to 0, a sample at 1250 ms gets 1 - 250 /
            // 500 = 0.5. A duration of 0 never reaches the division, because any time after the
            // start already takes the end scale.
            double gain = t <= start ? from : t >= start + duration ? to : from + (to - from) * (t - start) / duration;
            return v * gain;
        });
    }
};

// Plays a file into the frames it is given. Its place in the file advances by the bytes handed
// out, not by the frames' time stamps. The file is opened in Process, so setting a path does not
// yet show whether it can be read.
class CReplaceEffect final : public CAudioEffectBase
{
public:
    explicit CReplaceEffect(Moorland::IAVManager* manager) : CAudioEffectBase("audio_replace"), m_manager(manager) {}
    ~CReplaceEffect() { Close(); }

    // Only notes the position; the seek happens in the next Process, when a source is sure to be
    // open. Negative times become 0.
    void SetTimePosition(int64_t time100ns) override
    {
        m_seekMs = std::max<int64_t>(time100ns / Moorland::kTicksPerMs, 0);
        m_seekPending = true;
    }

private:
    bool Accepts(const std::string& n) const override { return n == "audio_replace_path" || n == "audio_replace_loop"; }
    void Store(const std::string& name, const std::string& value) override
    {
        if (name == "audio_replace_path") {
            // Setting the same path again keeps the open source and its place. A new path drops
            // them, and a position noted earlier is applied to the new file.
            if (value != m_path) {
                Close();
                m_path = value;
                m_seekPending = m_seekMs > 0;
            }
        } else {
            m_loop = value == "1";
        }
    }
    // Drops the source, the resampler and the queued sound, but keeps the path, loop flag and
    // position so that Process can reopen. Calling it twice is harmless.
    void Close()
    {
        if (m_source)
            m_source->Release();
        m_source = nullptr;
        if (m_resampler)
            m_resampler->Release();
        m_resampler = nullptr;
        for (auto& q : m_fifo)
            q.clear();
        m_ended = false;
    }
    // Fills every buffer's FIFO with at least `bytes` bytes (silence past the end).
    void Fill(size_t need)
    {
        // Counts rewinds since the last audio frame. After two without any sound the file is
        // treated as ended, so a looping file that yields nothing cannot spin here forever.
        int guard = 0;
        // Only the first queue is measured; the others are filled from the same converted frames.
        // At the end of the file the queue may stay shorter than asked, and Process pads the rest.
        while (m_fifo[0].size() < need && !m_ended) {
            Moorland::IRawAudioFrame* a = nullptr;
            Moorland::IRawVideoFrame* v = nullptr;
            if (!m_source->ReadFrames(&a, &v, nullptr, Moorland::AVReadAudioOnly)) {
                if (!m_source->IsEndOfStream())
                    QuentaBased::ThrowLastError();
                if (m_loop && guard++ < 2 && m_source->GetDuration() > 0) {
                    if (!m_source->Seek(0))
                        QuentaBased::ThrowLastError();
                    continue;
                }
                m_ended = true;
                break;
            }
            if (!a)
                continue;
            guard = 0;
            Moorland::IRawAudioFrame* r = m_resampler->Convert(a);
            if (!r)
                QuentaBased::ThrowLastError();
            for (unsigned b = 0; b < r->GetBufferCount() && b < m_fifo.size(); ++b) {
                unsigned size = 0;
                const uint8_t* data = r->GetBuffer(b, &size);
                if (data)
                    m_fifo[b].insert(m_fifo[b].end(), data, data + size);
            }
        }
    }
    void Process(Moorland::IRawAudioFrame* frame) override
    {
        if (m_path.empty())
            return;
        const int format = frame->GetSampleFormat(), rate = frame->GetSampleRate(), channels = frame->GetChannels();
        // The resampler and the queued bytes fit one sample layout only, so a change of format,
        // rate or channel count starts over with a fresh source.
        if (!m_source || format != m_format || rate != m_rate || channels != m_channels) {
            Close();
            m_source = m_manager->CreateSourceFromFile(m_path.c_str(), -1, -2);
            if (!m_source)
                QuentaBased::ThrowLastError();
            if (m_source->GetAudioStreamID() < 0)
                QB_FAIL(QB_ERR_MEDIA, FailureKind::NotMedia, {"file", m_path}, {"why", "NoSound"});
            m_resampler = CreateAudioResampler(format, rate, channels, 0, 0, 0, 0, 0);
            if (!m_resampler)
                QuentaBased::ThrowLastError();
            m_format = format;
            m_rate = rate;
            m_channels = channels;
            m_fifo.assign(frame->GetBufferCount(), std::deque<uint8_t>());
        }
        // Queued sound belongs to the old position and must go before the seek, and the end mark
        // is cleared so that reading resumes.
        if (m_seekPending) {
            m_seekPending = false;
            const uint32_t duration = m_source->GetDuration();
            // When looping, a position past the end wraps round: 25000 in a file of 10000 becomes
            // 5000.
            const int64_t at = m_loop && duration > 0 ? m_seekMs % duration : m_seekMs;
            for (auto& q : m_fifo)
                q.clear();
            m_ended = false;
            if (!m_source->Seek(static_cast<uint32_t>(std::min<int64_t>(at, UINT32_MAX))))
                QuentaBased::ThrowLastError();
        }
        unsigned size0 = 0;
        frame->GetBuffer(0, &size0);
        Fill(size0);
        for (unsigned b = 0; b < frame->GetBufferCount() && b < m_fifo.size(); ++b) {
            unsigned size = 0;
            uint8_t* data = frame->GetBuffer(b, &size);
            if (!data)
                continue;
            std::deque<uint8_t>& q = m_fifo[b];
            // Bytes beyond this frame's size stay queued for the next one, so converted frames
            // need not match the caller's frame sizes. If 1000 bytes are queued for a 4096-byte
            // buffer, 3096 bytes of silence follow.
            const size_t n = std::min<size_t>(size, q.size());
            std::copy(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(n), data);
            q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(n));
            // Zero bytes are silence for signed and floating-point samples, but unsigned 8-bit
            // sound is silent at 128.
            const bool unsignedSilence = format == Moorland::QUENTA_SAMPLE_U8 || format == Moorland::QUENTA_SAMPLE_U8P;
            memset(data + n, unsignedSilence ? 128 : 0, size - n);
        }
    }

    // Borrowed: it is used whenever a source is opened and is not released here, so it must
    // outlive the effect.
    Moorland::IAVManager* m_manager;
    std::string m_path;
    bool m_loop = false;
    Moorland::IAVSource* m_source = nullptr;
    Moorland::IAudioResampler* m_resampler = nullptr;
    int m_format = 0, m_rate = 0, m_channels = 0;
    // One byte queue per frame buffer, already in the frame's own layout.
    std::vector<std::deque<uint8_t>> m_fifo;
    bool m_ended = false;
    bool m_seekPending = false;
    // Kept after the seek is done, because a later change of path starts from it.
    int64_t m_seekMs = 0;
};

} // namespace

// Names must match exactly. The caller owns the effect and ends it with Release.
Moorland::IAudioEffect* CreateNamedAudioEffect(Moorland::IAVManager* manager, const char* name)
{
    return QB_GUARDED(static_cast<Moorland::IAudioEffect*>(nullptr), {
        if (!name)
            QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
        const std::string n = name;
        if (n == "audio_volume")
            return static_cast<Moorland::IAudioEffect*>(new CVolumeEffect);
        if (n == "audio_fader")
            return static_cast<Moorland::IAudioEffect*>(new CFaderEffect);
        if (n == "audio_replace") {
            // Only this effect opens files, so the other two can be made without a manager.
            if (!manager)
                QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
            return static_cast<Moorland::IAudioEffect*>(new CReplaceEffect(manager));
        }
        QB_FAULT(QB_ERR_NOT_FOUND, "no audio effect is named \"" + n + "\"");
        return static_cast<Moorland::IAudioEffect*>(nullptr);
    });
}

} // namespace Solvane
