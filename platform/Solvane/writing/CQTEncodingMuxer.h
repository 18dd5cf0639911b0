#pragma once

// The QuickTime exporter's encoding muxer: raw frames handed to the plug-in's
// movie writer, one movie per BeginWriting/EndWriting.

#include "CMoorlanAudioFrame.h"
#include "IAVExporter.h"
#include "IRawVideoFrame.h"

#include <cstdint>
#include <memory>
#include <string>

class IOrlendar;

namespace Solvane {

class CQTExporter;

class CQTEncodingMuxer final : public Moorland::IEncodingMuxer
{
public:
    explicit CQTEncodingMuxer(CQTExporter& owner) : m_owner(owner) {}
    ~CQTEncodingMuxer() override;

    bool SetEncodingPass(int passCount) override;
    void SetEncodingThreads(int threads) override;
    bool BeginWriting() override;
    bool WriteVideo(int streamId, Moorland::IRawVideoFrame* frame) override;
    bool WriteAudio(int streamId, Moorland::IRawAudioFrame* frame) override;
    void GetDataRateStats(int streamId, uint64_t* bytes, uint32_t* ms) override;
    void EndWriting() override;
    // The samples of the sound frames before the origin and from the end on
    // are left out; a first picture that starts before the origin opens the
    // movie at it, the others keep their own times.
    void SetTimeOrigin(int64_t t100ns) override { m_givenOrigin = t100ns; }
    void SetTimeEnd(int64_t t100ns) override { m_givenEnd = t100ns; }

    // Drops a movie still being written; it is never finished.
    void Abandon();

private:
    struct PictureFree
    {
        void operator()(Moorland::IRawVideoFrame* f) const { f->Free(); }
    };
    using PicturePtr = std::unique_ptr<Moorland::IRawVideoFrame, PictureFree>;

    IOrlendar& Writer() const;
    // Hands the picture to the plug-in for every frame up to `slot`.
    void Emit(int streamId, Moorland::IRawVideoFrame* frame, int64_t slot);
    void FillSoundGap(int streamId, Moorland::IRawAudioFrame& next);

    CQTExporter& m_owner;
    IOrlendar* m_writer = nullptr; // the plug-in's; deleted through its interface
    std::string m_path;            // the writer keeps a pointer to this text
    unsigned m_threads = 0;
    // The movie's pictures sit on the profile's constant rate: a source
    // picture is repeated or left out so that the movie keeps its length.
    double m_frameRate = 0.0;
    int64_t m_firstMs = 0;
    int64_t m_pictures = 0; // pictures handed to the plug-in in this pass
    int m_videoStream = 0;
    // The last picture, shown on while the sound lasts longer.
    PicturePtr m_last;
    // A picture far ahead of the one before, until the next one tells
    // whether the source paused there or one time went astray.
    PicturePtr m_held;
    int64_t m_heldSlot = 0;
    // Where the sound handed over so far ends (ms, source time); -1 none.
    int64_t m_soundEndMs = -1;
    // The sound's run handed over without a stretch skipped: the source
    // time of its first frame (100 ns; INT64_MIN none), its samples since
    // and their rate; and the silence that fills a stretch the source's
    // sound skips.
    int64_t m_soundRunAt = INT64_MIN;
    int64_t m_soundRunSamples = 0;
    int m_soundRunRate = 0;
    Moorland::CMoorlanAudioFrame m_silence{false};
    // The part of a sound frame that lies in the range, when not all of it
    // does; its buffers serve every such frame of the movie.
    Moorland::CMoorlanAudioFrame m_soundPart{false};
    // The range of source time (100 ns) the movie is taken from.
    int64_t m_givenOrigin = INT64_MIN;
    int64_t m_givenEnd = INT64_MAX;
};

} // namespace Solvane
