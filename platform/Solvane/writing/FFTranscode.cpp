#include "FFTranscode.h"

#include "MoorlanTypes.h"
#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "FFErrors.h"
#include "Failure.h"
#include "CFFExporter.h"
#include "CFFPictureFit.h"
#include "ContainerRules.h"
#include "IRawAudioFrame.h"
#include "IRawVideoFrame.h"
#include "SeixDescription.h"
#include "Moorlan.h"
#include "SolvaneEdit.h"
#include "moorlan_srcutils/moorlan_url.h"
#include "sysutils_string.h"

#include <algorithm>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace Solvane {

namespace {
struct ReleaseDeleter
{
    template <typename T> void operator()(T* p) const
    {
        if (p)
            p->Release();
    }
};

const Moorland::StreamInfo* Find(Moorland::MovieInfo* movie, int id)
{
    if (!movie || id < 0)
        return nullptr;
    for (uint32_t i = 0; i < movie->streamCount; ++i) {
        if (movie->streams[i].id == id)
            return &movie->streams[i];
    }
    return nullptr;
}

// The reason a failed call recorded, else the failure of `step` on the
// file `path`; `detail` says what, for the log.
[[noreturn]] void ThrowRecorded(MediaStep step, const std::string& path, const char* detail)
{
    if (GetQuentaException()->GetExceptionCode() != 0)
        QuentaBased::ThrowLastError();
    QB_FAIL_STEP(QB_ERR_UNEXPECTED, step, path, detail);
}
// What an edit description's clips were stored in: the codec and bitrate
// of its first clip with pictures and of its first sound (a clip's own, the
// file it takes its sound from, or its replacement sound), and whether any
// clip has sound at all. A clip that is itself a description is looked
// into, a few deep.
struct EditStreams
{
    std::string video, audio;
    int videoBitrate = 0; // bit/s, 0 unknown
    int audioBitrate = 0;
    bool sound = false;
};

void StreamsOf(Moorland::IAVManager* manager, const std::string& address, const char* importer, bool wantVideo,
               EditStreams& e)
{
    int movieId = -1, videoId = -1, audioId = -1;
    Moorland::MovieInfo* movie = nullptr;
    std::unique_ptr<Moorland::IAVSource, ReleaseDeleter> source(
        manager->CreateSourceFromAddress(address.c_str(), importer, &movieId, &videoId, &audioId, &movie));
    if (!source)
        return; // reading the description itself reports such a clip
    const Moorland::StreamInfo* v = wantVideo ? Find(movie, videoId) : nullptr;
    const Moorland::StreamInfo* a = Find(movie, audioId);
    if (e.video.empty() && v && v->codecName) {
        e.video = v->codecName;
        e.videoBitrate = v->bitRate;
    }
    if (a)
        e.sound = true;
    if (e.audio.empty() && a && a->codecName) {
        e.audio = a->codecName;
        e.audioBitrate = a->bitRate;
    }
}

void EditCodecs(Moorland::IAVManager* manager, const std::string& path, EditStreams& e, int depth)
{
    const SeixDescription d = LoadSeix(path);
    for (const SeixClip& clip : d.clips) {
        if (!e.video.empty() && !e.audio.empty())
            return;
        const std::string file = Moorland::CSourceURL(clip.source).GetFilePath();
        if (Moorland::IsEditDescriptionSource(clip.importer.c_str(), clip.source.c_str())) {
            if (depth < 4)
                EditCodecs(manager, file, e, depth + 1);
            continue;
        }
        const bool still = clip.importer == "ImageImporter";
        const std::string& other = !clip.replacePath.empty() ? clip.replacePath : clip.audioPath;
        if (!other.empty()) {
            if (!still)
                StreamsOf(manager, clip.source, clip.importer.empty() ? nullptr : clip.importer.c_str(), true, e);
            StreamsOf(manager, other, nullptr, false, e);
            e.sound = true;
        } else if (!still) {
            StreamsOf(manager, clip.source, clip.importer.empty() ? nullptr : clip.importer.c_str(), true, e);
        }
    }
}

AVCodecID CodecIdOf(const std::string& name)
{
    if (const AVCodec* c = avcodec_find_encoder_by_name(name.c_str()))
        return c->id;
    const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(name.c_str());
    return d ? d->id : AV_CODEC_ID_NONE;
}

// A codec taken from the source that the output's container can't hold
// becomes the container's own: a copy "in the same format" of an Ogg file
// into M2TS must still hold pictures and sound.
void FitCodecsToContainer(ExportSettings& s, const std::string& dst)
{
    // The muxer the output file is written by, found here once: the output
    // opens it by the name it is found by.
    const std::string muxer = Moorland::ContainerRules::MuxerFor(s.format, dst, s.extension);
    const AVOutputFormat* format = muxer.empty() ? nullptr : av_guess_format(muxer.c_str(), nullptr, nullptr);
    if (!format)
        return;
    s.format = format->name;
    // The source's codec stays where the container holds it and an encoder
    // here writes it (Matroska holds WMV 9 as VFW, which nothing encodes).
    auto fit = [&muxer](std::string& codec, AVCodecID fallback) {
        const AVCodecID id = CodecIdOf(codec);
        if (id != AV_CODEC_ID_NONE && fallback != AV_CODEC_ID_NONE &&
            (!Moorland::ContainerRules::Holds(muxer, avcodec_get_name(id)) || !avcodec_find_encoder(id)))
            codec = avcodec_get_name(fallback);
    };
    if (s.video.present)
        fit(s.video.codec, format->video_codec);
    if (s.audio.present)
        fit(s.audio.codec, format->audio_codec);
}

// What a stream of the conversion was given, in source milliseconds: from
// its first frame's time to the end of its last (first -1: nothing given).
struct Given
{
    int64_t firstMs = -1;
    int64_t endMs = -1;
    void Add(int64_t atMs, int64_t lastsMs)
    {
        if (firstMs < 0)
            firstMs = std::max<int64_t>(atMs, 0);
        endMs = std::max(endMs, atMs + lastsMs);
    }
};

// The times of a source's pictures with a stray one put back in line: a
// picture stamped far ahead of the one before and past where the source
// ends (one damaged time of a broadcast) is shown just after the one before,
// one step on, as the ffmpeg program's copy puts it in decoding order. A
// leap within the source is a pause and keeps its time.
class PicturesInLine
{
public:
    int64_t Place(int64_t atMs, uint32_t sourceMs)
    {
        const int64_t kLeapMs = 1000;
        if (m_any && sourceMs > 0 && atMs > m_lastMs + kLeapMs && atMs > sourceMs)
            atMs = m_lastMs + m_stepMs;
        if (m_any && atMs > m_lastMs)
            m_stepMs = atMs - m_lastMs;
        m_lastMs = m_any ? std::max(m_lastMs, atMs) : atMs;
        m_any = true;
        return atMs;
    }

private:
    bool m_any = false;
    int64_t m_lastMs = 0;
    int64_t m_stepMs = 40;
};

// Throws when the stream `out` of the finished conversion spans less than
// it was given (by more than the encoders' rounding of its end) or more than
// the file gave up to its end (by more than its last picture or sound frame
// held whole): the output's time line starts at `originMs` on the source's
// clock, and a stream that starts later is led in from there.
void CheckConverted(CFFExporter* exporter, int out, const Given& given, int64_t originMs, const char* stream,
                    const std::string& dst, const std::string& source)
{
    Moorland::WrittenStreamInfo written{};
    if (out < 0 || given.firstMs < 0 || given.endMs <= given.firstMs || !exporter->GetWrittenStream(out, &written) ||
        written.packets == 0)
        return;
    const double held = std::max<int64_t>(0, written.endMs - written.firstMs) / 1000.0;
    const double frame = held / static_cast<double>(written.packets);
    auto fail = [&](FailureKind kind, int64_t gaveMs) {
        QB_FAIL(QB_ERR_MEDIA, kind, {"file", dst}, {"stream", stream}, {"held", QuentaBased::Format("%.2f", held)},
                {"gave", QuentaBased::Format("%.2f", gaveMs / 1000.0)}, {"source", source});
    };
    // Times are kept to the millisecond on either side.
    const int64_t fromOriginMs = given.endMs - std::min(originMs, given.firstMs);
    if (held > fromOriginMs / 1000.0 + frame + 0.002)
        fail(FailureKind::OutputLong, fromOriginMs);
    if (held + std::max(0.15, 2 * frame) < (given.endMs - given.firstMs) / 1000.0)
        fail(FailureKind::OutputShort, given.endMs - given.firstMs);
}

} // namespace

void CompleteFromSource(ExportSettings& s, Moorland::MovieInfo* movie, int videoId, int audioId)
{
    const Moorland::StreamInfo* v = Find(movie, videoId);
    s.video.present = s.video.present || v;
    if (v && Moorland::IncludesVideo(s.avInclude)) {
        if (s.video.codec.empty() && v->codecName)
            s.video.codec = v->codecName;
        if (s.video.width <= 0 || s.video.height <= 0) {
            s.video.width = v->width;
            s.video.height = v->height;
        }
        if (s.video.frameRate <= 0.0) {
            const uint32_t num = Moorland::FrameRateNum(v->frameRate), den = Moorland::FrameRateDen(v->frameRate);
            s.video.frameRate = num && den ? static_cast<double>(num) / den : 25.0;
        }
        if (s.video.bitrateKbps <= 0)
            s.video.bitrateKbps = v->bitRate > 0
                                      ? v->bitRate / 1000
                                      : MoorlandMapBitrateCode(s.video.codec.c_str(), s.video.width, s.video.height, 2);
    } else if (!v) {
        s.video.present = false;
    }
    const Moorland::StreamInfo* a = Find(movie, audioId);
    if (a && Moorland::IncludesAudio(s.avInclude)) {
        s.audio.present = true;
        if (s.audio.codec.empty() && a->codecName)
            s.audio.codec = a->codecName;
        if (s.audio.bitrate <= 0)
            s.audio.bitrate = a->bitRate > 0 ? a->bitRate : 128000;
        if (s.audio.sampleRate <= 0)
            s.audio.sampleRate = a->sampleRate > 0 ? a->sampleRate : 44100;
        if (s.audio.channels <= 0)
            s.audio.channels = a->channels > 0 ? a->channels : 2;
    } else if (!a) {
        s.audio.present = false;
    }
}

bool TranscodeToFile(Moorland::IAVManager* manager, const std::string& address, const char* importerName,
                     ExportSettings settings, const std::string& dst, uint32_t startMs, int32_t lengthMs,
                     const std::function<bool(double)>& progress, CFFPictureFit* fit)
{
    int movieId = -1, videoId = -1, audioId = -1;
    Moorland::MovieInfo* movie = nullptr;
    GetQuentaException()->Clear();
    std::unique_ptr<Moorland::IAVSource, ReleaseDeleter> source(
        manager->CreateSourceFromAddress(address.c_str(), importerName, &movieId, &videoId, &audioId, &movie));
    if (!source)
        ThrowRecorded(MediaStep::OpenSource, Moorland::CSourceURL(address).GetFilePath(),
                      "no movie found in the source");
    // An edit description hands out decoded pictures and sound; "the same
    // format" is then its clips' format, not raw pictures.
    bool noSound = false;
    if (movie && movie->format && std::strcmp(movie->format, "seix") == 0) {
        EditStreams e;
        EditCodecs(manager, Moorland::CSourceURL(address).GetFilePath(), e, 0);
        GetQuentaException()->Clear();
        // Each stream at its clip's own bitrate: the description's figures
        // are those of its raw pictures and PCM sound, which no encoder takes.
        if (settings.video.codec.empty()) {
            settings.video.codec = e.video;
            if (settings.video.bitrateKbps <= 0 && e.videoBitrate > 0)
                settings.video.bitrateKbps = e.videoBitrate / 1000;
        }
        if (settings.audio.codec.empty()) {
            settings.audio.codec = e.audio;
            if (settings.audio.bitrate <= 0)
                settings.audio.bitrate = e.audioBitrate > 0 ? e.audioBitrate : 128000;
        }
        // The silence a timeline gives for clips without sound is no sound
        // of theirs to keep.
        noSound = !e.sound;
    }
    CompleteFromSource(settings, movie, videoId, audioId);
    if (noSound && settings.video.present)
        settings.audio.present = false;
    FitCodecsToContainer(settings, dst);
    std::unique_ptr<CFFExporter, ReleaseDeleter> exporter(new CFFExporter());
    exporter->SetSettings(settings);
    GetQuentaException()->Clear();
    if (!exporter->Open(dst.c_str()))
        ThrowRecorded(MediaStep::OpenOutput, dst, "the exporter did not open");
    const int outVideo = exporter->VideoStreamId();
    const int outAudio = exporter->AudioStreamId();
    Moorland::IEncodingMuxer* muxer = exporter->GetEncodingMuxer();
    // The output's time line starts where the range does, whichever stream
    // comes first: a stream that starts later keeps its distance.
    if (muxer) {
        muxer->SetTimeOrigin(static_cast<int64_t>(startMs) * Moorland::kTicksPerMs);
        if (lengthMs >= 0)
            muxer->SetTimeEnd((static_cast<int64_t>(startMs) + lengthMs) * Moorland::kTicksPerMs);
    }
    if (!muxer || !muxer->SetEncodingPass(1) || !muxer->BeginWriting())
        ThrowRecorded(MediaStep::OpenOutput, dst, "the muxer did not begin writing");
    if (startMs > 0 && !source->Seek(startMs))
        ThrowRecorded(MediaStep::ReadSource, Moorland::CSourceURL(address).GetFilePath(),
                      "the source could not be sought to the range's start");
    const uint32_t duration = source->GetDuration();
    const double span = lengthMs >= 0 ? lengthMs : (duration > startMs ? duration - startMs : 1);
    const int64_t endMs = lengthMs >= 0 ? static_cast<int64_t>(startMs) + lengthMs : INT64_MAX;
    int mode =
        outVideo < 0 ? Moorland::AVReadAudioOnly : (outAudio < 0 ? Moorland::AVReadVideoOnly : Moorland::AVReadBoth);
    int64_t lastVideo = startMs, lastAudio = startMs;
    bool videoDone = outVideo < 0, audioDone = outAudio < 0;
    bool finished = true;
    int64_t pictures = 0, blocks = 0;
    Given givenVideo, givenAudio;
    PicturesInLine inLine;
    const auto writeVideo = [&](Moorland::IRawVideoFrame* frame) {
        if (!muxer->WriteVideo(outVideo, frame))
            ThrowRecorded(MediaStep::EncodePictures, dst, "the muxer refused a picture");
        ++pictures;
    };
    while (!(videoDone && audioDone)) {
        Moorland::IRawAudioFrame* audio = nullptr;
        Moorland::IRawVideoFrame* video = nullptr;
        void* other = nullptr;
        GetQuentaException()->Clear();
        if (!source->ReadFrames(&audio, &video, &other, mode)) {
            if (GetQuentaException()->GetExceptionCode() != 0)
                QuentaBased::ThrowLastError();
            break;
        }
        if (video && !videoDone) {
            lastVideo = inLine.Place(video->GetTimeStamp(), duration);
            if (lastVideo >= endMs) {
                videoDone = true;
            } else {
                givenVideo.Add(lastVideo, video->GetDuration());
                if (fit)
                    fit->Put(video, writeVideo, lastVideo);
                else
                    writeVideo(video);
            }
        }
        if (audio && !audioDone) {
            lastAudio = audio->GetTimeStamp() / Moorland::kTicksPerMs;
            if (lastAudio >= endMs) {
                audioDone = true;
            } else if (!muxer->WriteAudio(outAudio, audio)) {
                ThrowRecorded(MediaStep::EncodeSound, dst, "the muxer refused the sound");
            } else {
                ++blocks;
                if (audio->GetSampleRate() > 0)
                    givenAudio.Add(lastAudio, int64_t(audio->GetSampleCount()) * 1000 / audio->GetSampleRate());
            }
        }
        if (!videoDone && !audioDone)
            mode = lastVideo > lastAudio ? Moorland::AVReadAudioOnly : Moorland::AVReadVideoOnly;
        else
            mode = videoDone ? Moorland::AVReadAudioOnly : Moorland::AVReadVideoOnly;
        const int64_t reached = std::max<int64_t>(std::min(outVideo < 0 ? lastAudio : lastVideo, endMs) - startMs, 0);
        if (progress && !progress(std::min(1.0, reached / span))) {
            finished = false;
            break;
        }
    }
    if (fit && finished && outVideo >= 0) {
        // The fit holds the last picture on to where the source ends.
        const int64_t fitEndMs = std::min<int64_t>(endMs, duration);
        fit->Finish(fitEndMs, writeVideo);
        if (givenVideo.firstMs >= 0)
            givenVideo.endMs = std::max(givenVideo.endMs, fitEndMs);
    }
    // A whole conversion that wrote no picture or no sound for a stream it
    // made is no output at all.
    if (finished && ((outVideo >= 0 && pictures == 0) || (outAudio >= 0 && blocks == 0)))
        QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputShort, {"file", dst},
                {"missing", outVideo >= 0 && pictures == 0 ? "Picture" : "Sound"});
    GetQuentaException()->Clear();
    muxer->EndWriting();
    if (GetQuentaException()->GetExceptionCode() != 0)
        QuentaBased::ThrowLastError();
    exporter->Close();
    // What was written against what was given, both ways, once whole.
    if (finished) {
        const std::string file = Moorland::CSourceURL(address).GetFilePath();
        CheckConverted(exporter.get(), outVideo, givenVideo, startMs, "video", dst, file);
        CheckConverted(exporter.get(), outAudio, givenAudio, startMs, "audio", dst, file);
    }
    return finished;
}

} // namespace Solvane
