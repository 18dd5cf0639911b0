/*
 * Writes a project's titles as a Blu-ray BDMV folder and, where asked for, a disc image. Run first
 * plans and encodes each title to its own .m2ts, then scans the encoded files for the times,
 * streams and key pictures that go into the clip information and the playlist. The plans are kept
 * between the two passes, because the format codes come from them while the packet identifiers and
 * times come from the scan. Everything is built under working names and put in place only at the
 * end; a failure or cancel before that removes the working folder and file and passes the
 * exception on.
 */
#include "CFFBDCreator.h"

#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "CFFPictureFit.h"
#include "FFErrors.h"
#include "Failure.h"
#include "FFTranscode.h"
#include "SolvaneBDMV.h"
#include "SolvaneM2TS.h"
#include "moorlan_srcutils/moorlan_url.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace Solvane {

namespace {

struct ReleaseDeleter
{
    // Lets a unique_ptr own a counted object by giving back its reference instead of deleting it.
    template <typename T> void operator()(T* p) const
    {
        if (p)
            p->Release();
    }
};

// How one title goes onto the disc.
struct TitlePlan
{
    // What the encoder is told. The BDStream members below are for the navigation files, and Run
    // replaces their pid and codingType with what the scan finds.
    ExportSettings settings;
    AVRational rate{25, 1};
    AVRational sar{1, 1};
    BDStream video;
    BDStream audio;
    bool hasAudio = false;
};

// The Blu-ray picture formats: size, rate and the codes the navigation
// files give them.
struct PictureFormat
{
    int width;
    int height;
    AVRational rate;
    uint8_t format;
    uint8_t rateCode;
    bool fieldCoded; // shown as fields: encoded progressive, flagged interlaced
};

// ChooseFormat takes the first of two equally near entries, so the order matters there. Each group
// it can narrow the table to has at least one entry, so it has a result for any source.
const PictureFormat kFormats[] = {
    {1920, 1080, {24000, 1001}, 6, 1, false}, {1920, 1080, {24, 1}, 6, 2, false},
    {1920, 1080, {25, 1}, 4, 3, true},        {1920, 1080, {30000, 1001}, 4, 4, true},
    {1280, 720, {50, 1}, 5, 6, false},        {1280, 720, {60000, 1001}, 5, 7, false},
    {720, 576, {25, 1}, 2, 3, true},          {720, 480, {30000, 1001}, 1, 4, true},
};

double Rate(AVRational r)
{
    return static_cast<double>(r.num) / r.den;
}

// The format nearest the source: high definition for pictures larger than
// standard definition, 720 lines for 50 and 60 pictures a second.
const PictureFormat& ChooseFormat(int width, int height, double fps, bool pal)
{
    // Either side is enough: 640x720 counts as high definition, 720x576 doesn't.
    const bool hd = width > 720 || height > 576;
    const PictureFormat* best = nullptr;
    double bestDistance = 0.0;
    for (const PictureFormat& f : kFormats) {
        if ((f.height > 576) != hd)
            continue;
        // Leaves the 720-line formats for fast sources and the 1080-line ones for the rest, so a
        // 1280x720 source at 25 goes to 1920x1080, while 3840x2160 at 60 goes to 1280x720 at
        // 59.94.
        if (hd && (f.height == 720) != (fps > 47.0))
            continue;
        // A 50 or 60 source on a 25 or 30 format keeps every second picture.
        const double target = fps > 47.0 && f.height != 720 ? fps / 2 : fps;
        // For example, standard definition at 50 is compared as 25 and gets 720x576 whatever the
        // project's standard, while 23.976 lies more than 1 from both rates and follows `pal`.
        double distance = std::fabs(target - Rate(f.rate));
        // Standard definition at another rate follows the project's standard.
        if (!hd && std::fabs(target - 25.0) > 1.0 && std::fabs(target - 29.97) > 1.0)
            distance = (f.height == 576) == pal ? 0.0 : 1.0;
        if (!best || distance < bestDistance) {
            best = &f;
            bestDistance = distance;
        }
    }
    return *best;
}

TitlePlan PlanTitle(Moorland::IAVManager* manager, const std::string& source, const DiscProject& project)
{
    int movieId = -1, videoId = -1, audioId = -1;
    Moorland::MovieInfo* movie = nullptr;
    // Emptied first, so that a code found after a failed opening belongs to this opening and not
    // to an earlier one.
    GetQuentaException()->Clear();
    std::unique_ptr<Moorland::IAVSource, ReleaseDeleter> src(
        manager->CreateSourceFromAddress(source.c_str(), nullptr, &movieId, &videoId, &audioId, &movie));
    if (!src) {
        // The source's own failure, which names its file; else the title
        // can't be read, with what was recorded.
        IQuentaException* recorded = GetQuentaException();
        const int code = recorded->GetExceptionCode();
        const std::string why = recorded->GetExceptionMsg() ? recorded->GetExceptionMsg() : "";
        QuentaBased::Failure failure;
        if (code != 0 && QuentaBased::ReadFailure(why, &failure))
            QuentaBased::ThrowLastError();
        QB_FAIL(code != 0 ? code : QB_ERR_MEDIA, FailureKind::SourceUnreadable,
                {"file", Moorland::CSourceURL(source).GetFilePath()}, {"error", why});
    }
    const Moorland::StreamInfo* v = nullptr;
    const Moorland::StreamInfo* a = nullptr;
    // Without a movie description the loop doesn't run, `v` stays null and the title is refused
    // below. Sound may be missing; a picture may not.
    for (uint32_t i = 0; movie && i < movie->streamCount; ++i) {
        if (movie->streams[i].id == videoId && videoId >= 0)
            v = &movie->streams[i];
        if (movie->streams[i].id == audioId && audioId >= 0)
            a = &movie->streams[i];
    }
    if (!v || v->width <= 0 || v->height <= 0)
        QB_FAIL(QB_ERR_MEDIA, FailureKind::NotMedia, {"file", Moorland::CSourceURL(source).GetFilePath()},
                {"why", "NoPicture"});
    const uint32_t num = Moorland::FrameRateNum(v->frameRate), den = Moorland::FrameRateDen(v->frameRate);
    // A source that states no rate is planned as 25 pictures a second.
    const double fps = num && den ? static_cast<double>(num) / den : 25.0;
    const PictureFormat& f = ChooseFormat(v->width, v->height, fps, project.pal);

    TitlePlan plan;
    plan.rate = f.rate;
    ExportSettings& s = plan.settings;
    s.format = "mpegts";
    s.extension = ".m2ts";
    s.video.present = true;
    s.video.codec = "libx264";
    s.video.width = f.width;
    s.video.height = f.height;
    s.video.frameRate = Rate(f.rate);
    // Tells the two standard definition formats from the others; aspect, bit rate, colour
    // description and the video's aspect code all depend on it.
    const bool sd = f.height <= 576;
    // High definition is always 16:9 with square samples; the stream says so.
    s.video.aspect = sd && !project.wide ? "4:3" : "16:9";
    if (sd) {
        const int x = project.wide ? 16 : 4, y = project.wide ? 9 : 3;
        // The sample aspect is the display aspect times height over width: 16:9 at 720x576 gives
        // 9216/6480, reduced to 64/45, and 4:3 at 720x480 gives 8/9. High definition keeps the
        // plan's 1/1.
        av_reduce(&plan.sar.num, &plan.sar.den, static_cast<int64_t>(x) * f.height, static_cast<int64_t>(y) * f.width,
                  65535);
    }
    // Constant quality under the format's ceiling: level 4.1, at most
    // 40 Mbit/s through a 30 Mbit buffer, a closed GOP of at most one second,
    // and the stream's timing in the bitstream. The rate given to the writer
    // only stands in for the source's; the quality target rules.
    s.video.bitrateKbps = sd ? 8000 : (f.height == 720 ? 18000 : 25000);
    // Rounds a fractional rate up, 29.97 to 30 and 23.976 to 24, while the 0.01 keeps a whole rate
    // such as 25 from going to 26 through a floating-point excess. The same figure goes into `g`
    // and into x264's keyint.
    const int gop = static_cast<int>(std::ceil(Rate(f.rate) - 0.01));
    std::string x264 = "level=4.1:bluray-compat=1:open-gop=0:b-pyramid=strict:slices=4:nal-hrd=vbr:aud=1:"
                       "min-keyint=1:keyint=" +
                       std::to_string(gop);
    x264 += sd ? ":colorprim=" + std::string(f.height == 576 ? "bt470bg" : "smpte170m") +
                     ":transfer=" + (f.height == 576 ? "bt470bg" : "smpte170m") +
                     ":colormatrix=" + (f.height == 576 ? "bt470bg" : "smpte170m")
               : ":colorprim=bt709:transfer=bt709:colormatrix=bt709";
    // The pictures are still encoded progressive; these options only mark the stream as
    // interlaced, as the format's entry asks.
    if (f.fieldCoded)
        x264 += ":fake-interlaced=1:pic-struct=1";
    s.video.options = {{"g", std::to_string(gop)}, {"bf", "3"},   {"maxrate", "40000000"},
                       {"bufsize", "30000000"},    {"crf", "18"}, {"x264-params", x264}};
    plan.video.pid = 0x1011;
    plan.video.codingType = 0x1B;
    plan.video.format = f.format;
    plan.video.rate = f.rateCode;
    // Chosen by the same test as s.video.aspect, so the navigation files and the encoded stream
    // state the same shape.
    plan.video.aspect = sd && !project.wide ? 2 : 3;

    if (a) {
        plan.hasAudio = true;
        const std::string codec = a->codecName ? a->codecName : "";
        // Uncompressed sound stays uncompressed, as pcm_bluray; everything else, a codec without a
        // name included, becomes AC-3.
        const bool pcm = codec.compare(0, 4, "pcm_") == 0;
        // Held to 1 to 6 channels: a source with 8 is written with 6, one that states 0 with 1.
        const int channels = std::min(std::max(a->channels, 1), 6);
        s.audio.present = true;
        s.audio.codec = pcm ? "pcm_bluray" : "ac3";
        s.audio.sampleRate = 48000;
        s.audio.channels = channels;
        s.audio.bitrate = pcm ? 0 : (channels > 2 ? 448000 : 256000);
        plan.audio.pid = 0x1100;
        plan.audio.codingType = pcm ? 0x80 : 0x81;
        // The code follows the channels actually written: 1 for mono, 3 for stereo and 6 for
        // anything above.
        plan.audio.format = channels == 1 ? 1 : (channels == 2 ? 3 : 6);
        plan.audio.rate = 1;
    } else {
        s.avInclude = Moorland::AVInclude::VideoOnly;
    }
    return plan;
}

void MakeDir(const std::string& path)
{
    // Makes one level only, so the parent has to exist. A name that is already there counts as
    // success, which lets Run pass the working folder itself.
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "Can't create the folder " + path, errno, path);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "Can't create the file " + path, errno, path);
    // The close comes even after a short write, and errno is kept first because fclose may change
    // it. A full disk may show only at the close, when buffered bytes go out, so its result counts
    // as well.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int err = errno;
    if (std::fclose(f) != 0 || !written)
        QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "Can't write the file " + path, written ? errno : err, path);
}

std::string ClipName(size_t index)
{
    char name[8];
    // Counts from 1: index 0 is "00001" and, with Run's limit of 999 titles, the last is "00999".
    // The same name ties the stream, its clip information and its play item together.
    std::snprintf(name, sizeof name, "%05u", static_cast<unsigned>(index + 1));
    return name;
}

} // namespace

CFFBDCreator::CFFBDCreator(Moorland::IAVManager* manager) : CFFDiscTask(manager) {}

CFFBDCreator::~CFFBDCreator()
{
    // Stops here, while the object is still a whole CFFBDCreator; the base class's destructor runs
    // only after this part is gone.
    Stop();
}

void CFFBDCreator::Run()
{
    const DiscProject& p = Project();
    const size_t count = p.titles.size();
    if (count > 999)
        QB_FAIL(QB_ERR_BAD_PARAM, FailureKind::DiscProjectRefused, {"file", ProjectPath()}, {"why", "TooManyTitles"},
                {"titles", std::to_string(count)}, {"most", "999"});
    // The folder the disc goes to is judged before any work: a link or a
    // folder of the user's there fails the task at once.
    const std::string folder = p.output + "/BDMV";
    CheckReplaceable(folder, "index.bdmv");
    MakeDir(p.output);
    // Written in a folder of the task's own, under a name no folder had.
    const WorkingFolder made = MakeWorkingFolder(folder);
    const std::string part = made.made.path;
    // Declared outside the try block so that the handler can reach it; it stays as constructed
    // until an image is begun.
    WorkingFile imagePart;
    try {
        // Parents come before their children, as MakeDir makes one level at a time; the empty
        // entry is the working folder itself.
        for (const char* sub : {"", "/STREAM", "/CLIPINF", "/PLAYLIST", "/BACKUP", "/BACKUP/CLIPINF",
                                "/BACKUP/PLAYLIST", "/AUXDATA", "/BDJO", "/JAR", "/META"})
            MakeDir(part + sub);

        // One plan per title in project order; the second pass looks them up by the same index.
        std::vector<TitlePlan> plans;
        for (size_t i = 0; i < count; ++i) {
            // The step is a single byte, so from title 255 on it stays at 255 while the percentage
            // still moves.
            const uint8_t step = static_cast<uint8_t>(std::min<size_t>(i + 1, 255));
            Set(1, step, 85.0 * i / count);
            CheckTitle(i);
            plans.push_back(PlanTitle(Manager(), p.titles[i].source, p));
            // Good only until the next push_back, which may move the plans; it isn't used beyond
            // this round.
            TitlePlan& plan = plans.back();
            // A title's streams start together: players start a clip with
            // its first picture.
            plan.settings.leadIn = true;
            CFFPictureFit fit(plan.settings.video.width, plan.settings.video.height, plan.sar, plan.rate);
            const std::string m2ts = part + "/STREAM/" + ClipName(i) + ".m2ts";
            const bool done = TranscodeToFile(
                Manager(), p.titles[i].source, nullptr, plan.settings, m2ts, 0, -1,
                [&](double f) {
                    // Encoding fills the first 85 percent, shared equally among the titles
                    // whatever their length: half of the second of four is 85 * 1.5 / 4, about
                    // 31.9. Returning false asks the transcode to end.
                    Set(1, step, 85.0 * (i + f) / count);
                    return !Cancelled();
                },
                &fit);
            if (!done)
                CheckCancel();
        }
        CheckCancel();

        Set(2, 1, 85.0);
        std::vector<BDPlayItem> items;
        std::vector<BDMark> marks;
        for (size_t i = 0; i < count; ++i) {
            const std::string name = ClipName(i);
            const M2TSScan scan = ScanM2TS(part + "/STREAM/" + name + ".m2ts", [this] { return Cancelled(); });
            // The key pictures become the clip's entry points, so a title without one can't be put
            // on the disc.
            if (scan.videoPid == 0 || scan.keyPictures.empty())
                QB_FAIL_STEP(QB_ERR_MEDIA, MediaStep::AuthorDisc, p.titles[i].source,
                             "the encoded title has no key picture");
            const TitlePlan& plan = plans[i];
            BDClip clip;
            clip.sourcePackets = scan.packets;
            // The format's top rate: no stream written here goes above it.
            clip.recordingRate = 48000000 / 8;
            clip.pmtPid = scan.pmtPid;
            clip.pcrPid = scan.pcrPid;
            // One picture's length in 90 kHz units, rounded: 3600 at 25 pictures a second, 3003 at
            // 29.97.
            const uint64_t frame90k = av_rescale(90000, plan.rate.den, plan.rate.num);
            clip.start = static_cast<uint32_t>(scan.firstPts / 2);
            // lastPts is where the last picture begins, so its length is added to reach the end.
            // Halving turns 90 kHz into the navigation files' 45 kHz: ten seconds at 25 from
            // 900000 end at (1796400 + 3600) / 2 = 900000, with the start at 450000.
            clip.end = static_cast<uint32_t>((scan.lastPts + frame90k) / 2);
            for (const M2TSStream& st : scan.streams) {
                // Format, rate and aspect codes come from the plan, the identifier and coding type
                // from the file as it was written. Any stream other than the video takes the
                // sound's codes.
                BDStream s = st.pid == scan.videoPid ? plan.video : plan.audio;
                s.pid = st.pid;
                s.codingType = st.streamType;
                if (st.pid != scan.videoPid && !plan.hasAudio)
                    continue;
                clip.streams.push_back(s);
            }
            clip.entries = scan.keyPictures;
            // Built once and written twice, so the copy under BACKUP is identical.
            const std::vector<uint8_t> info = BuildClipInfo(clip);
            WriteFile(part + "/CLIPINF/" + name + ".clpi", info);
            WriteFile(part + "/BACKUP/CLIPINF/" + name + ".clpi", info);

            BDPlayItem item;
            item.clip = name;
            // The play item covers the whole clip and uses the clip's own clock, which needn't
            // start at 0.
            item.in = clip.start;
            item.out = clip.end;
            item.streams = clip.streams;
            items.push_back(item);
            const uint16_t index = static_cast<uint16_t>(i);
            // Each title gets a mark at its start even without chapters, and the cast holds
            // because Run allows at most 999 titles.
            marks.push_back(BDMark{index, item.in});
            for (uint32_t ms : p.titles[i].chaptersMs) {
                // A millisecond is 45 ticks, so a chapter at 60000 ms lies 2700000 after the
                // start. The product is made in 64 bits, as 32 would wrap for very late chapters;
                // one at or past the title's end is left out.
                const uint64_t at = item.in + static_cast<uint64_t>(ms) * 45;
                if (at < item.out)
                    marks.push_back(BDMark{index, static_cast<uint32_t>(at)});
            }
            Set(2, 1, 85.0 + 5.0 * (i + 1) / count);
        }
        CheckCancel();

        Set(2, 2, 90.0);
        const std::vector<uint8_t> playlist = BuildPlaylist(items, marks);
        const std::vector<uint8_t> objects = BuildMovieObjects(0);
        const std::vector<uint8_t> index = BuildIndex();
        // The playlist, movie objects and index also go out twice from the same bytes, once for
        // the disc and once for its backup.
        for (const std::string& at : {part, part + "/BACKUP"}) {
            WriteFile(at + "/PLAYLIST/00000.mpls", playlist);
            WriteFile(at + "/MovieObject.bdmv", objects);
            WriteFile(at + "/index.bdmv", index);
        }
        // The image is made from the finished folder before either is put
        // in place, so a cancel while it is made leaves both as they were.
        if (!p.image.empty()) {
            Set(3, 1, 95.0);
            // The image too is written under a working name, so an earlier image at p.image stays
            // until the new one is complete.
            imagePart = MakeWorkingFile(p.image);
            // The graft point gives the folder the name BDMV on the image, whatever the working
            // folder is called on disk.
            RunProgram({"genisoimage", "-udf", "-iso-level", "3", "-allow-limited-size", "-quiet", "-V", "FABLECUT",
                        "-o", imagePart.made.path, "-graft-points", "BDMV/=" + part});
        }
        BeginPuttingInPlace();

        // The finished folder takes the place of any earlier disc.
        ReplaceFolder(made, folder, "index.bdmv");
        // The image follows the folder, so a failure in replacing the folder leaves an earlier
        // image as it was.
        if (!p.image.empty())
            PutFileInPlace(imagePart, p.image);
    } catch (...) {
        // Reached by a cancel as well as by any failure after the working folder was made; the
        // bare throw then passes on the same exception, with its type and details.
        RemoveWorkingFolder(made);
        RemoveWorkingFile(imagePart);
        throw;
    }
}

} // namespace Solvane
