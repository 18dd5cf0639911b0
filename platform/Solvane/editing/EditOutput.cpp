/*
 * Works out what an edit description yields as one movie and builds the record that describes it.
 * ResolveEditOutput walks the clips in order, opens those whose length or picture size is not
 * given, lays them end to end on the time line and settles size, frame rate and sound format.
 * NewEditMovie turns that result into a movie record, which FreeEditMovie takes apart again.
 * SeixClipAddress gives the address a clip is probed by.
 */
#include "EditOutput.h"

#include "CBaseException.h"
#include "Failure.h"
#include "Moorlan.h"
#include "moorlan_srcutils/moorlan_url.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace Solvane {

namespace {

struct Probe
{
    // The zeros here mean not known: the size, rate and sound choices made from a probe take
    // positive values only.
    int64_t durationMs = 0;
    int width = 0;
    int height = 0;
    uint32_t frameRateNum = 0;
    uint32_t frameRateDen = 0;
    int sampleRate = 0;
    int channels = 0;
    uint32_t aspect = 0;
};

// The sample aspect of a stream record's aspect word (x << 16 | y); 1 for square.
double SampleAspect(uint32_t aspect)
{
    // The word 0x00040003 gives 4 / 3, about 1.333. A word below 0x10000 has x = 0 and counts as
    // square, as does one with y = 0, which also avoids the division by zero.
    const uint32_t x = aspect >> 16, y = aspect & 0xFFFF;
    return aspect < 0x10000 || y == 0 ? 1.0 : static_cast<double>(x) / y;
}

} // namespace

std::string SeixClipAddress(const SeixClip& clip)
{
    // The clip's movie id is applied only where the address reports -2; any other id in the
    // address wins.
    Moorland::CSourceURL url(clip.source);
    if (clip.movieId >= 0 && url.GetMovieID() == -2)
        url.SetMovieID(clip.movieId);
    // A still picture plays for as long as it is asked to.
    if (clip.importer == "ImageImporter" && url.GetParam("duration").empty() && clip.trimEndMs > 0)
        url.SetParam("duration", std::to_string(clip.trimEndMs));
    return url.GetURL();
}

namespace {

// Opens the clip just long enough to read its duration and the records of the video and audio
// streams the manager picked. Throws the last error when no source can be made.
Probe ProbeClip(Moorland::IAVManager* manager, const SeixClip& clip)
{
    int movieId = -1, videoId = -1, audioId = -1;
    Moorland::MovieInfo* movie = nullptr;
    const std::string address = SeixClipAddress(clip);
    Moorland::IAVSource* source = manager->CreateSourceFromAddress(
        address.c_str(), clip.importer.empty() ? nullptr : clip.importer.c_str(), &movieId, &videoId, &audioId, &movie);
    if (!source)
        QuentaBased::ThrowLastError();
    Probe p;
    p.durationMs = source->GetDuration();
    // Without a movie record the loop does not run, and size, rates and channels stay 0.
    for (uint32_t i = 0; movie && i < movie->streamCount; ++i) {
        const Moorland::StreamInfo& s = movie->streams[i];
        if (s.type == Moorland::StreamTypeVideo && s.id == videoId) {
            p.width = s.width;
            p.height = s.height;
            p.frameRateNum = Moorland::FrameRateNum(s.frameRate);
            p.frameRateDen = Moorland::FrameRateDen(s.frameRate);
            p.aspect = s.aspect;
        } else if (s.type == Moorland::StreamTypeAudio && s.id == audioId) {
            p.sampleRate = s.sampleRate;
            p.channels = s.channels;
        }
    }
    if (videoId < 0)
        p.width = p.height = 0;
    source->Release();
    return p;
}

} // namespace

// One pass over the clips gathers the time line, the first usable picture shape of each kind and
// the sound format; the choices between them are made after the loop, when all clips have been
// seen.
EditOutput ResolveEditOutput(Moorland::IAVManager* manager, const SeixDescription& d)
{
    if (!manager)
        QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
    EditOutput out;
    out.video = d.WantsVideo();
    out.audio = d.WantsAudio();
    // The output's picture shape: the description's own size, else the first
    // real picture clip's, else (only stills, such as the background of sound
    // clips) the first still's.
    struct Shape
    {
        bool have = false;
        int width = 0, height = 0;
        double sampleAspect = 1.0;
        uint32_t num = 0, den = 0;
    } real, still;
    const bool givenSize = d.outWidth > 0 && d.outHeight > 0;
    bool haveRate = false;
    int64_t at = 0;
    for (const SeixClip& clip : d.clips) {
        Probe p;
        bool probed = false;
        // Stills do not end the search: until a real picture clip has given a shape, each clip
        // without a described format is opened for its size.
        const bool needSize = out.video && !givenSize && !real.have && !clip.HasVideoFormat();
        if (clip.trimEndMs < 0 || needSize) {
            p = ProbeClip(manager, clip);
            probed = true;
        }
        // A negative trim end means the end of the source. Trimmed from 2000 to 5000 a clip lasts
        // 3000 ms; from 2000 with no end, in a source of 10000 ms, it lasts 8000 ms.
        int64_t length = clip.trimEndMs >= 0 ? clip.trimEndMs - clip.trimStartMs : p.durationMs - clip.trimStartMs;
        // A trim start past the end gives an empty clip, so the start times never run backwards.
        length = std::max<int64_t>(length, 0);
        out.clipStartMs.push_back(at);
        out.clipLengthMs.push_back(length);
        at += length;
        const int w = clip.HasVideoFormat() ? clip.format.width : p.width;
        const int h = clip.HasVideoFormat() ? clip.format.height : p.height;
        Shape& shape = clip.importer == "ImageImporter" ? still : real;
        if (!shape.have && w > 0 && h > 0) {
            // Entries 0 and 2 come off the width, 1 and 3 off the height: 1920 with 100 and 20 cut
            // leaves 1800. A crop that leaves nothing in either direction is ignored in both.
            int cw = w - static_cast<int>(clip.crop[0] + clip.crop[2]);
            int ch = h - static_cast<int>(clip.crop[1] + clip.crop[3]);
            if (cw <= 0 || ch <= 0) {
                cw = w;
                ch = h;
            }
            // A turned clip is fitted into this shape like any other: its
            // turn changes neither the other clips nor the output's pixels.
            const double sar = SampleAspect(clip.HasVideoFormat() ? clip.format.aspect : p.aspect);
            shape.have = true;
            shape.width = cw;
            shape.height = ch;
            shape.sampleAspect = sar;
            // The described format keeps its rate as denominator first, numerator second.
            shape.num = clip.HasVideoFormat() ? clip.format.frameRate[1] : p.frameRateNum;
            shape.den = clip.HasVideoFormat() ? clip.format.frameRate[0] : p.frameRateDen;
        }
        const int rate = clip.format.sampleRate > 0 ? clip.format.sampleRate : (probed ? p.sampleRate : 0);
        const int channels = clip.format.sampleRate > 0 ? clip.format.channels : (probed ? p.channels : 0);
        // The first clip with sound sets the rate; the channels are the most
        // any clip has, so that every clip's sound is mixed into the
        // output's channels on its own and none loses channels to another
        // clip's (a mono clip first would leave a stereo clip after it mono).
        if (rate > 0 && channels > 0) {
            if (!haveRate)
                out.sampleRate = rate;
            // The first clip with sound replaces the default of 2, so an edit of mono clips stays
            // mono; later clips can only raise the count, up to 8.
            out.channels = haveRate ? std::max(out.channels, std::min(channels, 8)) : std::min(channels, 8);
            haveRate = true;
        }
    }
    // The closing entry is the end of the last clip, so clip i ends at entry i + 1.
    out.clipStartMs.push_back(at);
    out.totalMs = at;
    const Shape& shape = real.have ? real : still;
    if (givenSize) {
        out.width = d.outWidth;
        out.height = d.outHeight;
        out.sampleAspect = shape.have ? shape.sampleAspect : 1.0;
    } else if (shape.have) {
        out.width = shape.width;
        out.height = shape.height;
        out.sampleAspect = shape.sampleAspect;
    } else if (out.video) {
        out.video = false; // nothing in the description has a picture
    }
    // The description's rate comes first, then the real clip's, then the still's; failing all
    // three, the 25/1 that EditOutput starts with remains.
    if (d.frameRateNum > 0) {
        out.frameRateNum = d.frameRateNum;
        out.frameRateDen = d.frameRateDen;
    } else if (real.num > 0 && real.den > 0) {
        out.frameRateNum = real.num;
        out.frameRateDen = real.den;
    } else if (still.num > 0 && still.den > 0) {
        out.frameRateNum = still.num;
        out.frameRateDen = still.den;
    }
    // Even sizes: every 4:2:0 plane then covers the picture exactly.
    out.width = std::max(out.width & ~1, 2);
    // Clearing the lowest bit rounds down, 1081 to 1080, and the floor of 2 catches sizes of 0 and
    // 1.
    out.height = std::max(out.height & ~1, 2);
    return out;
}

Moorland::MovieInfo* NewEditMovie(const EditOutput& out)
{
    auto dup = [](const char* text) { return strdup(text); };
    // The record is held with FreeEditMovie as its deleter, so an exception while it is being
    // filled frees what was already made.
    std::unique_ptr<Moorland::MovieInfo, void (*)(Moorland::MovieInfo*)> movie(new Moorland::MovieInfo{},
                                                                               FreeEditMovie);
    movie->id = 0;
    movie->format = dup("seix");
    // Both slots are zeroed and streamCount counts those filled, so a movie with sound alone has
    // its audio record in slot 0, still with the audio stream id.
    movie->streams = new Moorland::StreamInfo[2]{};
    const double seconds = static_cast<double>(out.totalMs) / 1000.0;
    if (out.video) {
        Moorland::StreamInfo& v = movie->streams[movie->streamCount++];
        v.type = Moorland::StreamTypeVideo;
        v.id = kEditVideoStreamId;
        v.codecName = dup("rawvideo");
        v.width = out.width;
        v.height = out.height;
        v.frameRate = Moorland::PackFrameRate(out.frameRateNum, out.frameRateDen);
        v.duration = seconds;
        // The ratio is stored over a fixed 10000, so 4:3 becomes 13333 << 16 | 10000. Its upper
        // half has sixteen bits, enough for ratios up to 6.5535. Square pixels leave the word 0.
        if (std::fabs(out.sampleAspect - 1.0) > 1e-4)
            v.aspect = static_cast<uint32_t>(std::lround(out.sampleAspect * 10000)) << 16 | 10000u;
    }
    if (out.audio) {
        Moorland::StreamInfo& a = movie->streams[movie->streamCount++];
        a.type = Moorland::StreamTypeAudio;
        a.id = kEditAudioStreamId;
        a.codecName = dup("pcm_s16le");
        a.sampleRate = out.sampleRate;
        a.channels = out.channels;
        // Bits per second of 16-bit samples: 48000 * 2 * 16 = 1536000.
        a.bitRate = out.sampleRate * out.channels * 16;
        a.duration = seconds;
    }
    return movie.release();
}

// The strings come from strdup and go back through free, the record and its streams come from new
// and go back through delete. Mixing the two pairs would corrupt the heap.
void FreeEditMovie(Moorland::MovieInfo* movie)
{
    if (!movie)
        return;
    // Goes over both slots whatever streamCount says: unused ones hold null pointers, which free
    // ignores. The streams themselves are null if their allocation failed.
    for (uint32_t i = 0; movie->streams && i < 2; ++i) {
        free(movie->streams[i].name);
        free(movie->streams[i].codecName);
        free(movie->streams[i].extraText);
    }
    delete[] movie->streams;
    free(movie->name);
    free(movie->format);
    delete movie;
}

} // namespace Solvane
