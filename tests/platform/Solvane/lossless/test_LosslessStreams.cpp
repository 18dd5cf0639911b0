// Lossless outputs of timelines as a user makes them: clips of a camcorder
// (a transport stream from GStreamer), a phone (MP4 from the ffmpeg program)
// and the x264 program (muxed by mkvmerge) joined into MP4, M2TS and MKV,
// MPEG-2 of one sequence header cut, and a clip whose chosen sound track is
// not the one a player picks first. Every output is decoded by the ffmpeg
// program and by GStreamer with decoders of its own (openh264dec,
// mpeg2dec), and every picture must be there in both; what a container
// can't keep is named in the task's row before it starts.

#include "../../../FilePackets.h"
#include "../../../FilteredDecode.h"
#include "../../../FixtureCache.h"
#include "../../../GstRead.h"
#include "../../../MediaTestFolder.h"
#include "../../../PictureHashes.h"
#include "../../../src/OutputTask/ShippedProfiles.h"
#include "../../../ProbeOutput.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "Basilvo/Basilvo.h"
#include "ConvertTaskInfo2.h"
#include "Failure.h"
#include "IAVConverter.h"
#include "JoinDifference.h"
#include "IProfile.h"
#include "OutputTask/cmmoutputtask.h"
#include "ProjectData/cdcmediasrcmgr.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/csourcedata.h"
#include "ProjectData/ctimelineitem.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Fablecut;

using namespace OutputTaskTest;

namespace {

const std::string kBin = FABLECUT_BIN_DIR;

bool Has(const std::string& tool)
{
    return MediaTest::Run("command -v " + tool + " >/dev/null 2>&1");
}

// The installed elements don't change during a run: each is looked up once.
bool HasGstElement(const std::string& element)
{
    static std::map<std::string, bool> found;
    auto it = found.find(element);
    if (it == found.end())
        it = found.emplace(element, MediaTest::Run("gst-inspect-1.0 " + element + " >/dev/null 2>&1")).first;
    return it->second;
}

// Pictures the ffmpeg program decodes from the whole file, -1 when it
// finds a damaged one: `ffmpeg -xerror` and ffprobe's count of the decoded
// pictures, in the test's process with FFmpeg's own libraries (one decode).
// FABLECUT_PROBE_OUTSIDE asks the programs instead; FABLECUT_PROBE_COMPARE
// asks both and ends the test program on any difference.
long FfmpegPictures(const std::string& path)
{
    static const bool outside = std::getenv("FABLECUT_PROBE_OUTSIDE") != nullptr;
    static const bool compare = std::getenv("FABLECUT_PROBE_COMPARE") != nullptr;
    long pictures = -1;
    if (!outside) {
        MediaTest::FilteredDecodeRequest request;
        request.path = path;
        request.pictureFilters = "null";
        request.stopAtDamage = true;
        const MediaTest::FilteredDecode decoded = MediaTest::DecodeThroughFilters(request);
        pictures = decoded.ok ? static_cast<long>(decoded.pictures.size()) : -1;
    }
    if (!outside && !compare)
        return pictures;
    long program = -1;
    const std::string clean = MediaTest::Capture("ffmpeg -nostdin -v error -xerror -i '" + path +
                                                 "' -map 0:v:0 -f null - >/dev/null 2>&1; echo rc=$?");
    if (clean == "rc=0\n")
        program = std::atol(MediaTest::Capture("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                               "stream=nb_read_frames -of csv=p=0 '" +
                                               path + "' 2>/dev/null")
                                .c_str());
    if (compare && program != pictures) {
        std::fprintf(stderr, "%s: the ffmpeg program decodes %ld pictures, the process %ld\n", path.c_str(), program,
                     pictures);
        std::abort();
    }
    return program;
}

// Pictures GStreamer decodes with `decoder` (FFmpeg's decoders passed
// over), -1 when the reading fails or another decoder read them.
long GstPictures(const std::string& path, const std::string& decoder, int width, int height)
{
    MediaTest::GstRequest request;
    request.path = path;
    request.avoid = {"avdec_h264", "avdec_h265", "avdec_mpeg2video"};
    request.prefer = {decoder};
    // The buffers' sizes alone, their pictures' bytes not kept.
    request.branches = {{"video", "videoconvert ! video/x-raw,format=I420", false}};
    const MediaTest::GstReading read = MediaTest::GstRead(request);
    const bool byDecoder = std::find(read.plugged.begin(), read.plugged.end(), decoder) != read.plugged.end();
    EXPECT_TRUE(read.ok) << path << ": " << read.error;
    EXPECT_TRUE(byDecoder) << path << " is not read by " << decoder;
    size_t bytes = 0;
    for (size_t size : read.streams[0].bytes)
        bytes += size;
    return read.ok && byDecoder ? static_cast<long>(bytes) / (width * height * 3 / 2) : -1;
}

// The sequence parameter sets an MP4's avcC box lists.
int AvcSequenceSets(const std::string& path)
{
    const std::string bytes = MediaTest::ReadBytes(path);
    const size_t at = bytes.find("avcC");
    if (at == std::string::npos || at + 10 > bytes.size())
        return -1;
    return static_cast<uint8_t>(bytes[at + 4 + 5]) & 0x1f;
}

// Whether a player that takes parameter sets from the MP4's sample
// description only shows what the file's own decoding shows: the sets in
// the stream are removed, as such a player passes over them, and both are
// decoded picture by picture, each to its end without damage (the program's
// -xerror). `why` gets the damage or the first picture that differs.
bool DescriptionDecodesAll(const std::string& path, std::string* why)
{
    const std::string stripped = path + ".described.mp4";
    if (!MediaTest::Run("ffmpeg -nostdin -v error -xerror -y -i '" + path +
                        "' -map 0:v:0 -c copy -bsf:v 'filter_units=remove_types=7|8' '" + stripped + "'")) {
        *why = "the ffmpeg program could not remove the stream's parameter sets";
        return false;
    }
    // Their damage and their pictures alone: a decoder's note on a
    // reference picture it drops at an open group's restart is no damage.
    MediaTest::PictureHashRequest request;
    request.stopAtDamage = true;
    request.path = path;
    const MediaTest::HashedPictures own = MediaTest::HashPictures(request);
    request.path = stripped;
    const MediaTest::HashedPictures described = MediaTest::HashPictures(request);
    MediaTest::Run("rm -f '" + stripped + "'");
    for (const MediaTest::HashedPictures* decoded : {&own, &described}) {
        if (!decoded->ok) {
            *why = decoded->error;
            return false;
        }
    }
    for (size_t i = 0; i < std::max(own.pictures.size(), described.pictures.size()); ++i) {
        const MediaTest::HashedPicture* a = i < own.pictures.size() ? &own.pictures[i] : nullptr;
        const MediaTest::HashedPicture* b = i < described.pictures.size() ? &described.pictures[i] : nullptr;
        // The times as each file's clock gives them, within its rounding.
        if (!a || !b || a->hash != b->hash || a->timed != b->timed || std::abs(a->time - b->time) > 0.0005) {
            std::ostringstream said;
            said << "picture " << i << ": own " << (a ? a->hash + " at " + std::to_string(a->time) : "none")
                 << ", described " << (b ? b->hash + " at " + std::to_string(b->time) : "none");
            *why = said.str();
            return false;
        }
    }
    return true;
}

QCoreApplication* App(const std::string& home)
{
    static int argc = 1;
    static char name[] = "test_LosslessStreams";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [&] {
        setenv("HOME", home.c_str(), 1);
        return QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    }();
    return app;
}

struct Library
{
    CSourceData list;
    std::unique_ptr<CDCMediaSrcMgr> importer;
    std::map<std::string, CMediaSourceItem*> clips;
};

void Import(Library& library, Moorland::IAVManager* manager, const MediaTest::Folder& folder,
            const std::vector<std::string>& names)
{
    library.importer.reset(new CDCMediaSrcMgr(nullptr, manager));
    library.importer->SetSourceStructure(&library.list);
    library.importer->SetDefaultLibraryFile(QString::fromStdString(folder.Path("library.fml")));
    QStringList paths;
    for (const std::string& n : names)
        paths << QString::fromStdString(folder.Path(n.c_str()));
    QSignalSpy done(library.importer.get(), &CDCMediaSrcMgr::signal_OnAllFilesImportFinished);
    ASSERT_TRUE(library.importer->ImportMediaFiles(paths));
    // However long a busy machine takes: only ctest's limit ends a hang.
    while (done.isEmpty())
        done.wait(50);
    for (ISourceDataItem* item : library.list.GetSourceDataItems()) {
        auto* clip = dynamic_cast<CMediaSourceItem*>(item);
        ASSERT_NE(clip, nullptr);
        library.clips[clip->GetSrcFileFullPath().section('/', -1).toStdString()] = clip;
    }
}

// A file's chapters as ffprobe lists them: each one's start and end (s)
// and title.
struct ListedChapter
{
    double start;
    double end;
    std::string title;
};

std::vector<ListedChapter> ListChapters(const std::string& path)
{
    std::vector<ListedChapter> chapters;
    for (const MediaTest::ChapterFacts& chapter : MediaTest::ReadFacts(path).chapters)
        chapters.push_back(
            {chapter.values.Number("start_time"), chapter.values.Number("end_time"), chapter.tags.Get("title")});
    return chapters;
}

// One clip of a timeline: its file, its trim (seconds, < 0 none) and the
// sound track chosen (its place among the file's sound tracks, < 0 the
// file's own choice).
struct Clip
{
    std::string name;
    double in = -1;
    double out = -1;
    int sound = -1;
};

// A timeline made into a task, as the output page does it.
struct Task
{
    std::unique_ptr<CTimelineItem> timeline;
    std::unique_ptr<CMMOutputTask> task;
    Moorland::ConvertTaskInfo2* record = nullptr;
    std::string refusal;
    std::string notice;
    std::string out;
};

class LosslessStreams : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder.reset(new MediaTest::Folder("lossless-streams"));
        const std::string dir = s_folder->Dir();
        // Made once a run for every test program that asks for the same
        // set, each optional group leaving a file that says it was made.
        const std::vector<SourceGroup> groups = SourceGroups();
        std::string recipe = std::string(kLines) + kChapters + kThreeChapters + kStyles;
        for (const SourceGroup& group : groups)
            for (const std::string& command : group.commands)
                recipe += group.made + ": " + command + "\n";
        s_ok = MediaTest::MakeRecipeSources(recipe, dir, [&](const std::string& into) {
            std::ofstream(into + "/lines.srt") << kLines;
            std::ofstream(into + "/chapters.txt") << kChapters;
            std::ofstream(into + "/three-chapters.txt") << kThreeChapters;
            std::ofstream(into + "/styled.ass") << kStyles;
            for (const SourceGroup& group : groups) {
                bool made = true;
                for (const std::string& command : group.commands)
                    made = made && (command == kTurn ? MediaTest::TurnMp4(into + "/turned.mp4", 90)
                                                     : MediaTest::Run("cd '" + into + "' && " + command));
                if (group.made.empty() && !made)
                    return false;
                if (made && !group.made.empty())
                    std::ofstream(into + "/" + group.made) << "made\n";
            }
            return true;
        });
        s_gstOk = access(s_folder->Path("made-gst").c_str(), F_OK) == 0;
        s_x264Ok = access(s_folder->Path("made-x264").c_str(), F_OK) == 0;
        s_mpeg2Ok = access(s_folder->Path("made-mpeg2").c_str(), F_OK) == 0;
        s_fragmentedOk = access(s_folder->Path("made-fragmented").c_str(), F_OK) == 0;
        s_untaggedOk = access(s_folder->Path("made-untagged").c_str(), F_OK) == 0;
        s_styledOk = access(s_folder->Path("made-styled").c_str(), F_OK) == 0;
        MediaTest::Run("mkdir -p '" + s_folder->Path("home") + "' '" + s_folder->Path("out") + "'");
        App(s_folder->Path("home"));
    }

    // Sources a group of commands makes, run in the sources' folder; the
    // groups of the tools that are not installed are left out. `made` names
    // the file that says an optional group's commands all ended well (empty:
    // the group every test needs).
    struct SourceGroup
    {
        std::string made;
        std::vector<std::string> commands;
    };
    static constexpr const char* kTurn = "turn turned.mp4 by 90 degrees";
    static constexpr const char* kLines =
        "1\n00:00:01,000 --> 00:00:02,000\nOne\n\n2\n00:00:03,000 --> 00:00:03,500\nTwo\n";
    static constexpr const char* kChapters = ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=2000\n"
                                             "title=First\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\n"
                                             "END=4000\ntitle=Second\n";
    // Three chapters of a 10 s clip, the second's start and the third's
    // between key pictures (SplitsAtKeyPicturesKeepEachChapterOnce).
    static constexpr const char* kThreeChapters =
        ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=3000\ntitle=One\n[CHAPTER]\nTIMEBASE=1/1000\n"
        "START=3000\nEND=6600\ntitle=Two\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=6600\nEND=10000\ntitle=Three\n";
    // Styled subtitles whose style names a font (AttachedFontsAreKeptOrNamed).
    static constexpr const char* kStyles =
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
        "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
        "MarginL, MarginR, MarginV, Encoding\nStyle: Mono,DejaVu Sans Mono,20,&H00FFFFFF,&H000000FF,&H00000000,"
        "&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, "
        "MarginL, MarginR, MarginV, Effect, Text\nDialogue: 0,0:00:01.00,0:00:02.00,Mono,,0,0,0,,One\n";
    static constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    static std::vector<SourceGroup> SourceGroups()
    {
        const std::string ff = "ffmpeg -nostdin -v error -y ";
        const std::string v = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=4 ";
        const std::string a = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=4 ";
        const std::string h264 = "-c:v libx264 -preset ultrafast -g 25 -bf 2 -pix_fmt yuv420p ";
        std::vector<SourceGroup> groups;
        // A clip with two sound tracks (the German Vorbis one plays by
        // default), subtitles (lines.srt) and chapters (chapters.txt).
        groups.push_back(
            {"",
             {ff + v + a + h264 + "-c:a aac -ac 2 phone.mp4",
              ff + v + a + h264 + "-c:a aac -ac 2 -s 352x288 other-size.mp4",
              ff + v + a + "-c:v prores_ks -profile:v 0 -c:a pcm_s16le prores.mov",
              ff + v + a + h264 + "-c:a aac -ac 2 turned.mp4", kTurn, ff + v + a + h264 + "-c:a aac -ac 1 mono.mp4",
              ff + v + a + "-f lavfi -i sine=frequency=660:sample_rate=48000:duration=4 " +
                  "-i lines.srt -i chapters.txt -map 0 -map 1 -map 2 -map 3 -map_chapters 4 " + h264 +
                  "-c:a:0 libvorbis -c:a:1 aac -c:s srt -metadata:s:a:0 language=ger " +
                  "-metadata:s:a:1 language=eng -disposition:a:0 default -disposition:a:1 0 "
                  "tracks.mkv",
              // The phone clip's pictures and sound, a German commentary and
              // subtitles.
              ff + "-i phone.mp4 -f lavfi -i sine=frequency=660:sample_rate=48000:duration=4 -i lines.srt "
                   "-map 0:v -map 0:a -map 1 -map 2 -c:v copy -c:a:0 copy -c:a:1 aac -ac 2 -c:s srt "
                   "-metadata:s:a:1 language=deu -metadata:s:a:1 title=Commentary commentary.mkv",
              // Pictures 0-8 s, sound 0.98-9.0 s, in MP4 and Matroska.
              ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=8 -itsoffset 0.98 -f lavfi -i "
                   "sine=frequency=440:sample_rate=48000:duration=8.02 -c:v libx264 -preset ultrafast "
                   "-g 25 -bf 2 -pix_fmt yuv420p -c:a aac long-sound.mp4",
              ff + "-i long-sound.mp4 -c copy long-sound.mkv",
              // 10 s with a key picture every 0.48 s and three chapters.
              ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=10 -f lavfi -i "
                   "sine=frequency=440:sample_rate=48000:duration=10 -i three-chapters.txt -map 0 -map 1 "
                   "-map_chapters 2 -c:v libx264 -preset ultrafast -g 12 -keyint_min 12 -sc_threshold 0 -bf 2 "
                   "-pix_fmt yuv420p -c:a aac -ac 2 three-chapters.mkv"}});
        const bool gst = Has("gst-launch-1.0") && HasGstElement("x264enc") && HasGstElement("avenc_aac");
        if (gst && HasGstElement("mpegtsmux")) {
            // A camcorder's transport stream of the phone clip's shape.
            groups.push_back(
                {"made-gst",
                 {"gst-launch-1.0 -q videotestsrc num-buffers=100 pattern=ball ! "
                  "video/x-raw,width=320,height=240,framerate=25/1,format=I420 ! x264enc key-int-max=25 bframes=2 ! "
                  "h264parse ! mpegtsmux name=m ! filesink location=cam.mts audiotestsrc num-buffers=188 ! "
                  "audio/x-raw,rate=48000,channels=2 ! avenc_aac ! aacparse ! m. >/dev/null 2>&1"}});
        }
        if (gst && HasGstElement("mpegtsmux") && HasGstElement("mp4mux")) {
            // GStreamer's fragmented MP4: its pictures run 0.08-10.08 s, its
            // sound 0-10.0 s, so the last picture starts after the sound ends.
            groups.push_back(
                {"made-fragmented",
                 {"gst-launch-1.0 -q videotestsrc num-buffers=250 ! "
                  "video/x-raw,width=320,height=240,framerate=25/1,format=I420 ! x264enc key-int-max=25 bframes=2 ! "
                  "h264parse ! mp4mux fragment-duration=1000 name=m ! filesink location=fragmented.mp4 "
                  "audiotestsrc num-buffers=468 ! audio/x-raw,rate=48000,channels=2 ! avenc_aac ! aacparse ! m. "
                  ">/dev/null 2>&1"}});
        }
        if (Has("mkvmerge")) {
            // mkvmerge's Matroska without the tags that state each track's
            // length, of the clip whose sound runs past its pictures.
            groups.push_back({"made-untagged",
                              {"mkvmerge -q --disable-track-statistics-tags -o long-sound-untagged.mkv "
                               "long-sound.mp4 >/dev/null"}});
        }
        if (Has("mkvmerge") && access(kFont, R_OK) == 0) {
            // The phone clip with styled subtitles and their font attached.
            groups.push_back({"made-styled",
                              {"mkvmerge -q -o styled.mkv phone.mp4 styled.ass --attachment-mime-type font/ttf "
                               "--attach-file '" +
                               std::string(kFont) + "' >/dev/null"}});
        }
        if (Has("x264") && Has("mkvmerge")) {
            // The x264 program's stream with a sequence parameter set id of 3
            // (the phone's is 0), its sound from the ffmpeg program, joined
            // by mkvmerge; then open groups: after the first picture every
            // group starts at an I picture with a recovery point, not at an
            // IDR one.
            groups.push_back({"made-x264",
                              {ff + v +
                                   "-pix_fmt yuv420p -f yuv4mpegpipe - | x264 --quiet --sps-id 3 --keyint 25 "
                                   "--bframes 2 --demuxer y4m -o x264.264 - 2>/dev/null",
                               ff + a + "-c:a aac -ac 2 x264.aac",
                               "mkvmerge -q -o x264.mkv --default-duration 0:25fps x264.264 x264.aac >/dev/null",
                               ff + v +
                                   "-pix_fmt yuv420p -f yuv4mpegpipe - | x264 --quiet --open-gop --keyint 25 "
                                   "--bframes 2 --demuxer y4m -o open-gop.264 - 2>/dev/null",
                               "mkvmerge -q -o open-gop.mkv --default-duration 0:25fps open-gop.264 x264.aac "
                               ">/dev/null",
                               ff + "-i open-gop.mkv -c copy open-gop.mp4"}});
        }
        if (Has("mpeg2enc") && Has("mplex")) {
            // mpeg2enc writes one sequence header at the start of its stream.
            groups.push_back({"made-mpeg2",
                              {ff + v +
                                   "-pix_fmt yuv420p -f yuv4mpegpipe - | mpeg2enc -f 3 -b 2000 -g 12 -G 12 -o "
                                   "one-header.m2v >/dev/null 2>&1",
                               ff + a + "-c:a mp2 -b:a 128k tone.mp2",
                               "mplex -v 0 -f 3 -o one-header.mpg one-header.m2v tone.mp2 >/dev/null 2>&1"}});
        }
        return groups;
    }
    static void TearDownTestSuite()
    {
        CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", 0);
        s_folder.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_ok) << "the ffmpeg program could not make the test's media";
        m_engine.reset(CreateAVConverter(nullptr));
        ASSERT_TRUE(m_engine);
        m_engine->SetMaxRunProgressCount(2);
        m_engine->SetUseCPUCore(1);
    }

    // Hands a timeline of `clips` with `profile` to the engine; the task's
    // refusal or notice is kept.
    std::unique_ptr<Task> Submit(Library& library, const std::vector<Clip>& clips, int profile, bool nextKey)
    {
        CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", nextKey ? 1 : 0);
        auto t = std::make_unique<Task>();
        t->timeline.reset(new CTimelineItem());
        t->timeline->SetAVManager(m_media.manager);
        for (size_t i = 0; i < clips.size(); ++i) {
            const Clip& c = clips[i];
            EXPECT_TRUE(library.clips[c.name]) << c.name;
            if (!library.clips[c.name] || !t->timeline->AppendItem(library.clips[c.name]))
                return t;
            ISourceDataItem* item = t->timeline->getItemByIndex(static_cast<int>(i));
            if (c.sound >= 0) {
                auto* media = dynamic_cast<CMediaSourceItem*>(item);
                EXPECT_NE(media, nullptr);
                if (!media)
                    return t;
                media->SetCurStreamIndex(Moorland::StreamTypeAudio, c.sound);
                EXPECT_EQ(media->GetCurStreamIndex(Moorland::StreamTypeAudio), c.sound) << c.name;
            }
            if (c.in >= 0) {
                EXPECT_TRUE(t->timeline->SetItemTrimStartPos(item, CBaseTime(c.in)));
            }
            if (c.out >= 0) {
                EXPECT_TRUE(t->timeline->SetItemTrimEndPos(item, CBaseTime(c.out)));
            }
        }
        ProfilePtr p = ShippedProfile(profile);
        EXPECT_TRUE(p) << profile;
        if (!p)
            return t;
        t->task.reset(new CMMOutputTask(m_media.manager, nullptr, nullptr));
        t->task->SetSrcTimelineItem(t->timeline.get());
        t->task->SetProfile(p.get());
        t->task->SetOutputDstFloder(QString::fromStdString(s_folder->Path("out")));
        t->task->SetOutputDstName(QString("job%1").arg(s_count++));
        // Checked as the task list checks it, away from the window.
        if (QString key; std::unique_ptr<LosslessCheck> check = t->task->LosslessCheckToRun(&key))
            t->task->TakeLosslessCheckResult(key, check->Run());
        GetQuentaException()->Clear();
        t->record = t->task->GenerateConverterTask(m_engine.get());
        if (!t->record) {
            const char* text = GetQuentaException()->GetExceptionMsg();
            t->refusal = text ? text : "";
        } else {
            t->notice = LosslessVerdictWords(t->task->GetLosslessVerdict()).toStdString();
            t->out = t->task->GetTaskDstFilePath().toStdString();
        }
        return t;
    }

    // Submits each row's clips into its profile (as the exact cut), none
    // refused, and runs them all to their end.
    template <typename Rows> std::vector<std::unique_ptr<Task>> SubmitAndRunAll(Library& library, const Rows& rows)
    {
        std::vector<std::unique_ptr<Task>> tasks;
        std::vector<Task*> running;
        for (const auto& row : rows) {
            tasks.push_back(Submit(library, row.clips, row.profile, false));
            EXPECT_EQ(tasks.back()->refusal, "");
            running.push_back(tasks.back().get());
        }
        RunAll(running);
        return tasks;
    }

    // Runs every submitted job to its end.
    void RunAll(const std::vector<Task*>& tasks)
    {
        ASSERT_TRUE(m_engine->StartConvert());
        // However long a busy machine takes: only ctest's limit ends a hang.
        for (;;) {
            bool all = true;
            for (const Task* t : tasks)
                all = all && (!t->record || t->record->GetState() == 4 || t->record->GetState() == 5);
            if (all)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // "three-chapters.mkv": its chapters as ffprobe lists them, and its
    // pictures, each unlike the others.
    struct ChapterSource
    {
        std::vector<ListedChapter> chapters;
        MediaTest::HashedPictures pictures;
    };
    static void ReadThreeChapters(ChapterSource* source)
    {
        const std::string path = s_folder->Path("three-chapters.mkv");
        source->chapters = ListChapters(path);
        ASSERT_EQ(source->chapters.size(), 3u) << "the source's chapters";
        source->pictures = MediaTest::HashPictures(path);
        ASSERT_TRUE(source->pictures.ok) << source->pictures.error;
        ASSERT_EQ(source->pictures.pictures.size(), 250u);
    }

    // A job of the chapter tables: parts of "three-chapters.mkv" on the
    // timeline, made into `profile` cut at key pictures or exactly.
    struct ChapterRow
    {
        std::string name; // for the failure text
        std::vector<Clip> clips;
        int profile;
        bool nextKey;
        bool ends;          // the container states where its chapters end
        const char* notice; // a part of the row's notice, "" none
    };
    // What a row's output holds, where its container holds chapters.
    struct ChapterOutput
    {
        const ChapterRow& row;
        std::vector<ListedChapter> held;
        MediaTest::HashedPictures pictures;
    };

    // Runs the rows' jobs side by side and checks each, whatever the one
    // before it gave: it finishes; a container that can't hold chapters
    // names them in the row's notice and holds none; one that can has no
    // notice, holds `chapters` chapters and decodes whole; `check` is handed
    // what such an output holds.
    void CheckChapterRows(const std::vector<ChapterRow>& rows, size_t chapters,
                          const std::function<void(const ChapterOutput&)>& check)
    {
        Library library;
        Import(library, m_media.manager, *s_folder, {"three-chapters.mkv"});
        std::vector<std::unique_ptr<Task>> tasks;
        std::vector<Task*> running;
        for (const ChapterRow& row : rows) {
            tasks.push_back(Submit(library, row.clips, row.profile, row.nextKey));
            EXPECT_EQ(tasks.back()->refusal, "") << row.name;
            running.push_back(tasks.back().get());
        }
        RunAll(running);
        for (size_t i = 0; i < tasks.size(); ++i) {
            const ChapterRow& row = rows[i];
            const Task& t = *tasks[i];
            SCOPED_TRACE(row.name + " into " + std::to_string(row.profile) +
                         (row.nextKey ? " at key pictures" : " exactly"));
            if (!t.record)
                continue;
            EXPECT_EQ(t.record->GetState(), 5) << JobErrorText(t.record);
            if (t.record->GetState() != 5)
                continue;
            ChapterOutput out{row, ListChapters(t.out), {}};
            if (*row.notice) {
                EXPECT_NE(t.notice.find(row.notice), std::string::npos) << t.notice;
                EXPECT_EQ(out.held.size(), 0u);
                continue;
            }
            EXPECT_EQ(t.notice, "");
            out.pictures = MediaTest::HashPictures(t.out);
            EXPECT_TRUE(out.pictures.ok) << out.pictures.error;
            EXPECT_EQ(out.held.size(), chapters) << "each chapter once";
            if (out.pictures.ok && out.held.size() == chapters)
                check(out);
            EXPECT_GT(FfmpegPictures(t.out), 0);
        }
    }

    static std::unique_ptr<MediaTest::Folder> s_folder;
    static bool s_ok, s_gstOk, s_x264Ok, s_mpeg2Ok, s_fragmentedOk, s_untaggedOk, s_styledOk;
    static int s_count;
    MediaTest::ManagerHolder m_media;
    std::unique_ptr<Moorland::IAVConverter, EngineRelease> m_engine;
};

std::unique_ptr<MediaTest::Folder> LosslessStreams::s_folder;
bool LosslessStreams::s_ok = false;
bool LosslessStreams::s_gstOk = false;
bool LosslessStreams::s_x264Ok = false;
bool LosslessStreams::s_mpeg2Ok = false;
bool LosslessStreams::s_fragmentedOk = false;
bool LosslessStreams::s_untaggedOk = false;
bool LosslessStreams::s_styledOk = false;
int LosslessStreams::s_count = 0;

bool WorkerBuilt()
{
    return access((kBin + "/convworker").c_str(), X_OK) == 0;
}

} // namespace

// Clips of one shape from different containers and encoders joined, and
// MPEG-2 of one sequence header cut: every picture of the timeline decodes,
// in the ffmpeg program and in GStreamer's own decoders alike.
TEST_F(LosslessStreams, JoinsAndCutsDecodeWholeInEveryDecoder)
{
    if (!WorkerBuilt())
        GTEST_SKIP() << "convworker is not built";
    struct Row
    {
        std::vector<Clip> clips;
        int profile;
        bool nextKey;     // "LosslessOutputMode" 1: cut at the next key picture
        long pictures;    // the timeline's, -1: as many as the output's packets
        const char* gst;  // GStreamer's decoder
        int avcSets;      // sequence parameter sets the MP4's description lists, 0 unchecked
        const char* tool; // what made a source, for the rows skipped without it
        // An MP4 decoded with the parameter sets of its description only.
        bool described = false;
    };
    const Row rows[] = {
        // A camcorder's TS and a phone's MP4, into MP4, M2TS and MKV.
        {{{"cam.mts"}, {"phone.mp4"}}, 3201, false, 200, "openh264dec", 0, "gst", true},
        {{{"cam.mts"}, {"phone.mp4"}}, 3301, false, 200, "openh264dec", 0, "gst"},
        {{{"cam.mts"}, {"phone.mp4"}}, 3101, false, 200, "openh264dec", 0, "gst"},
        {{{"phone.mp4"}, {"cam.mts"}}, 3301, false, 200, "openh264dec", 0, "gst"},
        {{{"phone.mp4"}, {"cam.mts"}}, 3201, false, 200, "openh264dec", 0, "gst", true},
        // Parameter sets of ids 0 and 3 both in the description.
        {{{"phone.mp4"}, {"x264.mkv"}}, 3201, false, 200, "openh264dec", 2, "x264", true},
        // Three writers whose sets share id 0 with other contents, and
        // pictures encoded again at a cut with sets of their own.
        {{{"cam.mts"}, {"phone.mp4", 1.2, 3.0}, {"open-gop.mp4"}}, 3201, false, 245, "openh264dec", 0, "x264", true},
        {{{"phone.mp4"}, {"open-gop.mp4", 1.3, 3.5}, {"cam.mts"}}, 3201, false, 255, "openh264dec", 0, "x264", true},
        {{{"x264.mkv"}, {"phone.mp4", 1.0, 3.0}}, 3101, false, 150, "openh264dec", 0, "x264"},
        {{{"x264.mkv"}, {"cam.mts"}}, 3301, false, 200, "openh264dec", 0, "gst"},
        // Open groups cut exactly: the group copied after the seam starts
        // at a recovery-point I picture.
        {{{"open-gop.mkv", 1.3, 3.5}}, 3101, false, 55, "openh264dec", 0, "x264"},
        {{{"open-gop.mp4", 1.3, 3.5}}, 3201, false, 55, "openh264dec", 0, "x264", true},
        {{{"open-gop.mkv", 1.3, 3.5}}, 3301, false, 55, "openh264dec", 0, "x264"},
        // The out-point on the next recovery-point I picture: the pictures
        // before it lead that group and are encoded again.
        {{{"open-gop.mkv", 1.4, 3.0}}, 3101, false, 40, "openh264dec", 0, "x264"},
        {{{"open-gop.mp4", 1.4, 3.0}}, 3201, false, 40, "openh264dec", 0, "x264"},
        // At the next key picture: the clip starts at a recovery point.
        {{{"open-gop.mkv", 0.4, -1}}, 3201, true, -1, "openh264dec", 0, "x264"},
        // One sequence header (mpeg2enc, muxed by mplex): cuts after it, at
        // the next group.
        {{{"one-header.mpg", 1.3, -1}}, 3001, true, -1, "mpeg2dec", 0, "mpeg2"},
        {{{"one-header.mpg", 1.3, -1}}, 3301, true, -1, "mpeg2dec", 0, "mpeg2"},
    };
    Library library;
    std::vector<std::string> names = {"phone.mp4"};
    if (s_gstOk)
        names.push_back("cam.mts");
    if (s_x264Ok)
        names.insert(names.end(), {"x264.mkv", "open-gop.mkv", "open-gop.mp4"});
    if (s_mpeg2Ok)
        names.push_back("one-header.mpg");
    Import(library, m_media.manager, *s_folder, names);
    std::vector<std::unique_ptr<Task>> tasks;
    std::vector<Task*> running;
    std::vector<const Row*> ran;
    for (const Row& row : rows) {
        const std::string tool = row.tool;
        if ((tool == "gst" && !s_gstOk) || (tool == "x264" && (!s_x264Ok || !s_gstOk)) ||
            (tool == "mpeg2" && !s_mpeg2Ok)) {
            std::cout << "[ SKIPPED  ] a row needs " << tool << ", which is not installed\n";
            continue;
        }
        tasks.push_back(Submit(library, row.clips, row.profile, row.nextKey));
        EXPECT_EQ(tasks.back()->refusal, "") << row.clips.front().name << " with " << row.profile;
        running.push_back(tasks.back().get());
        ran.push_back(&row);
    }
    RunAll(running);
    for (size_t i = 0; i < tasks.size(); ++i) {
        const Row& row = *ran[i];
        const Task& t = *tasks[i];
        std::string name;
        for (const Clip& c : row.clips)
            name += c.name + " ";
        name += "into " + std::to_string(row.profile) + (row.nextKey ? " (next key)" : " (exact)");
        SCOPED_TRACE(name);
        if (!t.record)
            continue;
        ASSERT_EQ(t.record->GetState(), 5) << JobErrorText(t.record);
        long expected = row.pictures;
        if (expected < 0)
            expected = std::atol(
                MediaTest::ValueLines(MediaTest::ReadFacts(t.out, {"v:0", true}), "stream=nb_read_packets").c_str());
        EXPECT_GT(expected, 0);
        EXPECT_EQ(FfmpegPictures(t.out), expected) << "the ffmpeg program";
        if (HasGstElement(row.gst)) {
            EXPECT_EQ(GstPictures(t.out, row.gst, 320, 240), expected) << "GStreamer's " << row.gst;
        } else {
            std::cout << "[ SKIPPED  ] GStreamer's " << row.gst << " is not installed\n";
        }
        if (row.avcSets > 0) {
            EXPECT_EQ(AvcSequenceSets(t.out), row.avcSets);
        }
        if (row.described) {
            std::string why;
            EXPECT_TRUE(DescriptionDecodesAll(t.out, &why)) << why;
        }
        EXPECT_NE(MediaTest::Probe(t.out, "a", "stream=codec_name")["codec_name"], "");
    }
}

// The clip's chosen sound track is the output's first and plays by
// default; the other sound tracks, the subtitles and the chapters follow
// where the container holds them, and the row names what it can't.
TEST_F(LosslessStreams, TheChosenSoundTrackAndEveryOtherStreamAreKept)
{
    if (!WorkerBuilt())
        GTEST_SKIP() << "convworker is not built";
    struct Row
    {
        std::vector<Clip> clips;
        int profile;
        const char* streams; // codec and language of each sound and subtitle stream, in order
        int chapters;        // in the output
        const char* notice;  // a part of the row's notice, "" none
        const char* notice2; // another part, "" none
    };
    // The source: Vorbis (ger, the default), AAC (eng), subtitles, two chapters.
    const Row rows[] = {
        {{{"tracks.mkv", -1, -1, 1}}, 3101, "aac:eng:1 vorbis:ger:0 subrip:und:0 ", 2, "", ""},
        {{{"tracks.mkv", -1, -1, 1}}, 3201, "aac:eng:1 vorbis:ger:0 ", 2, "SRT subtitles", ""},
        {{{"tracks.mkv", -1, -1, 1}}, 3301, "aac:eng:0 ", 0, "other sound track Vorbis (German)", "chapters"},
        {{{"tracks.mkv", 2.5, -1, 1}}, 3101, "aac:eng:1 vorbis:ger:0 subrip:und:0 ", 1, "", ""},
        {{{"tracks.mkv", -1, -1, 0}}, 3101, "vorbis:ger:1 aac:eng:0 subrip:und:0 ", 2, "", ""},
        {{{"turned.mp4"}}, 3301, "aac:und:0 ", 0, "can't hold the turn of the clip", ""},
        // Joined after a clip of one sound track: its AAC goes on the first
        // clip's track, its other sound track and its subtitles get tracks
        // of their own, empty before it.
        {{{"mono.mp4"}, {"tracks.mkv", -1, -1, 1}}, 3101, "aac:und:1 vorbis:ger:0 subrip:und:0 ", 2, "", ""},
        // The clip split in three parts, one cut inside each chapter and one
        // between them: each chapter once.
        {{{"tracks.mkv", -1, 1.0, 1},
          {"tracks.mkv", 1.0, 2.0, 1},
          {"tracks.mkv", 2.0, 3.0, 1},
          {"tracks.mkv", 3.0, -1, 1}},
         3101,
         "aac:eng:1 vorbis:ger:0 subrip:und:0 ",
         2,
         "",
         ""},
        {{{"tracks.mkv", -1, 1.0, 1}, {"tracks.mkv", 1.0, 3.0, 1}, {"tracks.mkv", 3.0, -1, 1}},
         3201,
         "aac:eng:1 vorbis:ger:0 ",
         2,
         "SRT subtitles",
         ""},
    };
    Library library;
    Import(library, m_media.manager, *s_folder, {"tracks.mkv", "turned.mp4", "mono.mp4"});
    const std::vector<std::unique_ptr<Task>> tasks = SubmitAndRunAll(library, rows);
    for (size_t i = 0; i < tasks.size(); ++i) {
        const Row& row = rows[i];
        const Task& t = *tasks[i];
        SCOPED_TRACE(row.clips.front().name + " (sound track " + std::to_string(row.clips.front().sound) + ") into " +
                     std::to_string(row.profile));
        if (!t.record)
            continue;
        if (*row.notice) {
            EXPECT_NE(t.notice.find(row.notice), std::string::npos) << t.notice;
        }
        if (*row.notice2) {
            EXPECT_NE(t.notice.find(row.notice2), std::string::npos) << t.notice;
        }
        if (!*row.notice) {
            EXPECT_EQ(t.notice, "");
        }
        ASSERT_EQ(t.record->GetState(), 5) << JobErrorText(t.record);
        const std::string listing =
            MediaTest::StreamRows(MediaTest::ReadFacts(t.out),
                                  "stream=codec_type,codec_name:stream_tags=language:stream_disposition=default", '|');
        // "codec|type|default|language" a line; the pictures left out.
        std::string streams;
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> f;
            std::istringstream parts(line);
            for (std::string field; std::getline(parts, field, '|');)
                f.push_back(field);
            // MP4 keeps its chapters in a text track of its own.
            if (f.size() < 3 || f[1] == "video" || f[1] == "data")
                continue;
            streams += f[0] + ":" + (f.size() > 3 && !f[3].empty() ? f[3] : "und") + ":" + f[2] + " ";
        }
        EXPECT_EQ(streams, row.streams) << listing;
        EXPECT_EQ(static_cast<int>(MediaTest::ReadFacts(t.out).chapters.size()), row.chapters);
        EXPECT_GT(FfmpegPictures(t.out), 0);
    }
}

// A clip of three chapters split into five or ten parts on the timeline,
// cut at key pictures (and exactly): each chapter is in the output once,
// with its title, starting at the output's picture that the source shows
// at the chapter's start, as far into it as the source's chapter is into
// its picture (where a cut left that picture out, at the first picture
// kept after it); each ends where the next starts, the last with the
// pictures. A container that holds no chapters names them in the row
// instead.
TEST_F(LosslessStreams, SplitsAtKeyPicturesKeepEachChapterOnce)
{
    if (!WorkerBuilt())
        GTEST_SKIP() << "convworker is not built";
    const double picture = 0.04;
    ChapterSource source;
    ASSERT_NO_FATAL_FAILURE(ReadThreeChapters(&source));
    const std::vector<ListedChapter>& own = source.chapters;
    // Where the source's first picture is shown.
    const MediaTest::FileFacts facts = MediaTest::ReadFacts(s_folder->Path("three-chapters.mkv"));
    const MediaTest::StreamFacts* pictures = facts.Stream("video");
    const double firstShown = pictures ? pictures->values.Number("start_time") : 0;
    // Cuts inside pictures that are no key pictures (one every 0.48 s from
    // 0.021 s): the one at 2.98 s leaves the second chapter's start (3.0 s)
    // out, before the part's first key picture (3.381 s). Each cut 0.02 s
    // into its picture, the parts following each other.
    auto parts = [](const std::vector<double>& cuts) {
        std::vector<Clip> clips;
        for (size_t k = 0; k <= cuts.size(); ++k)
            clips.push_back(
                {"three-chapters.mkv", k == 0 ? -1 : cuts[k - 1] + 0.02, k == cuts.size() ? -1 : cuts[k] + 0.02});
        return clips;
    };
    const std::vector<Clip> five = parts({1.2, 2.96, 5.0, 7.0});
    const std::vector<Clip> ten = parts({1.2, 2.0, 2.96, 4.0, 5.0, 6.0, 6.8, 8.0, 9.0});
    const std::vector<ChapterRow> rows = {
        {"5 parts", five, 3101, true, true, ""},          {"10 parts", ten, 3101, true, true, ""},
        {"5 parts", five, 3201, true, false, ""},         {"10 parts", ten, 3201, true, false, ""},
        {"10 parts", ten, 3301, true, false, "chapters"}, {"10 parts", ten, 3101, false, true, ""},
    };
    std::map<std::string, size_t> placeInSource;
    for (size_t n = 0; n < source.pictures.pictures.size(); ++n)
        placeInSource[source.pictures.pictures[n].hash] = n;
    CheckChapterRows(rows, own.size(), [&](const ChapterOutput& out) {
        const std::vector<MediaTest::HashedPicture>& shown = out.pictures.pictures;
        // Each picture of the output copied from the source (those encoded
        // again at a cut are not the source's to the bit): the source's
        // picture it is, in order.
        std::vector<std::pair<size_t, size_t>> copied; // source picture, output picture
        for (size_t k = 0; k < shown.size(); ++k) {
            const auto found = placeInSource.find(shown[k].hash);
            if (found != placeInSource.end())
                copied.emplace_back(found->second, k);
        }
        EXPECT_GT(copied.size(), shown.size() / 2) << "the output's pictures are the source's";
        if (copied.empty())
            return;
        // A time of the source on the output's clock: its picture's place in
        // the output and how far into it the time lies. A picture encoded
        // again lies between the copied ones around it where none is left
        // out between them; one left out gives the first picture kept after
        // it. The output's pictures are where the output shows them, the
        // source's first at `firstShown`.
        auto outputTime = [&](size_t place) {
            const size_t last = shown.size() - 1;
            return shown[std::min(place, last)].time + static_cast<double>(place > last ? place - last : 0) * picture;
        };
        auto onOutput = [&](double at) {
            const double into = (at - firstShown) / picture;
            const size_t n = static_cast<size_t>(std::max(0.0, std::floor(into + 1e-6)));
            const std::pair<size_t, size_t>* before = nullptr;
            const std::pair<size_t, size_t>* after = nullptr;
            for (const auto& pair : copied) {
                if (pair.first > n) {
                    after = &pair;
                    break;
                }
                before = &pair;
            }
            const bool noneLeftOut =
                !before || !after || after->first - before->first == after->second - before->second;
            if (after && (!before || !noneLeftOut))
                return outputTime(after->second);
            return outputTime(before->second + (n - before->first)) + (into - static_cast<double>(n)) * picture;
        };
        for (size_t c = 0; c < own.size(); ++c) {
            EXPECT_EQ(out.held[c].title, own[c].title) << "chapter " << c + 1;
            EXPECT_NEAR(out.held[c].start, onOutput(own[c].start), picture / 2 + 0.001)
                << "where chapter " << c + 1 << " starts";
            if (out.row.ends) {
                EXPECT_NEAR(out.held[c].end, onOutput(own[c].end), picture / 2 + 0.001)
                    << "where chapter " << c + 1 << " ends";
            }
        }
    });
}

namespace {

// Where a time of a source lies on an output made of its pictures: at the
// output's time of the picture the source shows there, as far into it as
// the time is into that picture. Where the output left that picture out,
// at the first picture it kept after it (`kept` false). The pictures are
// told apart by their hashes: every picture of the source is unlike the
// others.
struct OnOutput
{
    double time = NAN;
    bool kept = false;
    std::string shown; // the hash of the picture the output shows there
};

OnOutput PlaceOnOutput(double at, const MediaTest::HashedPictures& source, const MediaTest::HashedPictures& out)
{
    std::map<std::string, double> outTimes;
    for (const MediaTest::HashedPicture& p : out.pictures)
        outTimes.emplace(p.hash, p.time);
    size_t shown = 0;
    while (shown + 1 < source.pictures.size() && source.pictures[shown + 1].time <= at + 1e-6)
        ++shown;
    OnOutput on;
    for (size_t n = shown; n < source.pictures.size(); ++n) {
        const auto found = outTimes.find(source.pictures[n].hash);
        if (found == outTimes.end())
            continue;
        on.kept = n == shown && source.pictures[n].time <= at + 1e-6;
        on.time = found->second + (on.kept ? at - source.pictures[n].time : 0);
        on.shown = found->first;
        break;
    }
    return on;
}

// The hash of the picture an output shows at `at`: the last one that
// starts by then (`slack` later: the container's rounding of a time at a
// picture's start), the first where none does.
std::string ShownAt(const MediaTest::HashedPictures& out, double at, double slack)
{
    std::string shown = out.pictures.empty() ? "" : out.pictures.front().hash;
    double start = -INFINITY;
    for (const MediaTest::HashedPicture& p : out.pictures) {
        if (p.time <= at + slack && p.time > start) {
            start = p.time;
            shown = p.hash;
        }
    }
    return shown;
}

} // namespace

// Chapters of a clip whose in-point lies within a key picture's span (after
// it starts, before the next picture does), cut at key pictures: the clip
// starts with that key picture, and each chapter starts at the output's
// time of the picture the source shows at the chapter's start, as far into
// it as in the source, within the container's rounding of a chapter's time
// (a millisecond). The clip alone and split at such points into three
// parts, which follow each other; a chapter that goes on over a cut is
// there once, and ends where the next starts. A container that holds no
// chapters names them in the row.
TEST_F(LosslessStreams, ChaptersStartAtThePictureTheSourceShowsThere)
{
    if (!WorkerBuilt())
        GTEST_SKIP() << "convworker is not built";
    const double precision = 0.0015;
    ChapterSource source;
    ASSERT_NO_FATAL_FAILURE(ReadThreeChapters(&source));
    const std::vector<ListedChapter>& own = source.chapters;
    // The key pictures before the second chapter's start (3.0 s) and the
    // third's (6.6 s): in-points 0.02 s into them, inside their span.
    std::vector<double> keys;
    const MediaTest::FilePackets packets = MediaTest::ReadPackets(s_folder->Path("three-chapters.mkv"));
    ASSERT_TRUE(packets.ok) << packets.error;
    for (const MediaTest::FilePacket& p : packets.packets)
        if (p.kind == "video" && p.key && p.hasPts)
            keys.push_back(p.pts);
    std::sort(keys.begin(), keys.end());
    auto keyBefore = [&](double at) {
        const auto after = std::upper_bound(keys.begin(), keys.end(), at);
        return after == keys.begin() ? NAN : *(after - 1);
    };
    const double first = keyBefore(own[1].start) + 0.02;
    const double second = keyBefore(own[2].start) + 0.02;
    ASSERT_LT(first, own[1].start) << "the second chapter starts after the in-point";
    ASSERT_LT(second, own[2].start) << "the third chapter starts after the in-point";
    const std::vector<Clip> alone = {{"three-chapters.mkv", first, -1}};
    const std::vector<Clip> split = {
        {"three-chapters.mkv", -1, first}, {"three-chapters.mkv", first, second}, {"three-chapters.mkv", second, -1}};
    const std::string inParts = "the clip in three parts";
    const std::vector<ChapterRow> rows = {
        {"the clip alone", alone, 3101, true, true, ""},
        {"the clip alone", alone, 3201, true, false, ""},
        {"the clip alone", alone, 3301, true, false, "chapters"},
        {inParts, split, 3101, true, true, ""},
        {inParts, split, 3201, true, false, ""},
        {inParts, split, 3301, true, false, "chapters"},
        {inParts, split, 3101, false, true, ""},
    };
    CheckChapterRows(rows, own.size(), [&](const ChapterOutput& out) {
        const std::vector<ListedChapter>& held = out.held;
        // The first chapter of the clip alone is the part of it from the
        // clip's start: it starts with the output's first picture.
        for (size_t c = 0; c < own.size(); ++c) {
            const OnOutput want = PlaceOnOutput(own[c].start, source.pictures, out.pictures);
            ASSERT_FALSE(std::isnan(want.time)) << "the output holds chapter " << c + 1 << "'s pictures";
            EXPECT_TRUE(want.kept || c == 0) << "the picture shown at chapter " << c + 1 << "'s start is kept";
            EXPECT_EQ(held[c].title, own[c].title) << "chapter " << c + 1;
            EXPECT_EQ(ShownAt(out.pictures, held[c].start, want.kept ? 1e-6 : precision), want.shown)
                << "the picture shown where chapter " << c + 1 << " starts, at " << held[c].start << " s";
            if (want.kept) {
                EXPECT_NEAR(held[c].start, want.time, precision) << "where chapter " << c + 1 << " starts";
            } else {
                EXPECT_LE(held[c].start, want.time + precision) << "where chapter " << c + 1 << " starts";
            }
            if (out.row.ends && c + 1 < own.size()) {
                EXPECT_NEAR(held[c].end, held[c + 1].start, precision) << "where chapter " << c + 1 << " ends";
            }
        }
    });
}

// A join keeps a later clip's second sound track though the first clip has
// no track for it (a phone's clip, a camcorder's and a recording with a
// German commentary), and into MP4 names, clip by clip, the subtitles MP4
// can't hold. The output holds what the row does not name.
TEST_F(LosslessStreams, AJoinNamesWhatItLeavesOutOfEachLaterClip)
{
    if (!WorkerBuilt())
        GTEST_SKIP() << "convworker is not built";
    const std::string commentary = s_folder->Path("commentary.mkv");
    const std::string subtitles = "MP4 can't hold the SRT subtitles of the clip " + commentary + ": they are left out";
    struct Row
    {
        std::vector<Clip> clips;
        int profile;
        std::vector<std::string> named; // the row's notice, one a line
        const char* streams;            // the output's sound and subtitle codecs
    };
    std::vector<Row> rows = {
        {{{"phone.mp4"}, {"commentary.mkv"}}, 3201, {subtitles}, "aac aac "},
        {{{"phone.mp4"}, {"commentary.mkv"}}, 3101, {}, "aac aac subrip "},
    };
    std::vector<std::string> files = {"phone.mp4", "commentary.mkv"};
    if (s_gstOk) {
        rows.push_back({{{"phone.mp4"}, {"cam.mts"}, {"commentary.mkv"}}, 3201, {subtitles}, "aac aac "});
        files.push_back("cam.mts");
    }
    Library library;
    Import(library, m_media.manager, *s_folder, files);
    const std::vector<std::unique_ptr<Task>> tasks = SubmitAndRunAll(library, rows);
    for (size_t i = 0; i < tasks.size(); ++i) {
        const Row& row = rows[i];
        const Task& t = *tasks[i];
        SCOPED_TRACE(std::to_string(row.clips.size()) + " clips into " + std::to_string(row.profile));
        if (!t.record)
            continue;
        std::string named;
        for (const std::string& line : row.named)
            named += (named.empty() ? "" : "\n") + line;
        EXPECT_EQ(t.notice, named);
        ASSERT_EQ(t.record->GetState(), 5) << JobErrorText(t.record);
        std::string streams;
        for (const MediaTest::StreamFacts& stream : MediaTest::ReadFacts(t.out).streams)
            if (stream.Kind() == "audio" || stream.Kind() == "subtitle")
                streams += stream.values.Get("codec_name") + " ";
        EXPECT_EQ(streams, row.streams);
        EXPECT_GT(FfmpegPictures(t.out), 0);
    }
}

// A font attached to a clip for its styled subtitles (mkvmerge's
// Matroska) goes into an MKV output, once however many clips carry it and
// from a later clip of a join too, with its name, mime type and bytes; an
// output that can't hold it names it in the row before the task starts.
TEST_F(LosslessStreams, AttachedFontsAreKeptOrNamed)
{
    if (!WorkerBuilt())
        GTEST_SKIP() << "convworker is not built";
    const std::string font = kFont;
    if (!Has("mkvmerge") || access(font.c_str(), R_OK) != 0)
        GTEST_SKIP() << "mkvmerge or the DejaVu fonts are not installed";
    ASSERT_TRUE(s_styledOk) << "mkvmerge could not attach the font";
    const std::string styled = s_folder->Path("styled.mkv");
    const std::string named =
        "can't hold the file DejaVuSansMono.ttf attached to the clip " + styled + ": it is left out";
    struct Row
    {
        std::vector<Clip> clips;
        int profile;
        int fonts;          // attached files in the output
        std::string notice; // a part of the row's notice, "" none
    };
    const Row rows[] = {
        {{{"styled.mkv"}}, 3101, 1, ""},
        {{{"styled.mkv", 0.5, 3.5}}, 3101, 1, ""},
        {{{"styled.mkv"}, {"styled.mkv", 1.0, 3.0}}, 3101, 1, ""},
        {{{"phone.mp4"}, {"styled.mkv"}}, 3101, 1, ""},
        {{{"styled.mkv"}}, 3201, 0, "MP4 " + named},
        {{{"styled.mkv"}}, 3301, 0, "M2TS " + named},
        {{{"phone.mp4"}, {"styled.mkv"}}, 3201, 0, "MP4 " + named},
    };
    Library library;
    Import(library, m_media.manager, *s_folder, {"styled.mkv", "phone.mp4"});
    const std::vector<std::unique_ptr<Task>> tasks = SubmitAndRunAll(library, rows);
    for (size_t i = 0; i < tasks.size(); ++i) {
        const Row& row = rows[i];
        const Task& t = *tasks[i];
        SCOPED_TRACE(row.clips.front().name + " and " + std::to_string(row.clips.size() - 1) + " more into " +
                     std::to_string(row.profile));
        if (!t.record)
            continue;
        if (row.notice.empty()) {
            EXPECT_EQ(t.notice, "");
        } else {
            EXPECT_NE(t.notice.find(row.notice), std::string::npos) << t.notice;
        }
        // Named once, however many clips carry it.
        const size_t at = t.notice.find("DejaVuSansMono.ttf");
        EXPECT_TRUE(at == std::string::npos || t.notice.find("DejaVuSansMono.ttf", at + 1) == std::string::npos)
            << t.notice;
        ASSERT_EQ(t.record->GetState(), 5) << JobErrorText(t.record);
        const std::string streams =
            MediaTest::StreamRows(MediaTest::ReadFacts(t.out), "stream=codec_type:stream_tags=filename,mimetype", '|');
        std::string fonts;
        int count = 0, others = 0;
        std::istringstream lines(streams);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty()) // a transport stream's program lists its streams again
                continue;
            if (line.rfind("attachment", 0) == 0) {
                fonts = line;
                ++count;
            } else if (line.rfind("video", 0) != 0 && line.rfind("audio", 0) != 0 && line.rfind("subtitle", 0) != 0) {
                ++others; // a font written as data no player reads
            }
        }
        EXPECT_EQ(count, row.fonts) << streams;
        EXPECT_EQ(others, 0) << streams;
        if (row.fonts > 0) {
            EXPECT_EQ(fonts, "attachment|DejaVuSansMono.ttf|font/ttf") << streams;
            const std::string dumped = t.out + ".ttf";
            MediaTest::Run("ffmpeg -nostdin -v quiet -dump_attachment:t:0 '" + dumped + "' -i '" + t.out +
                           "' >/dev/null 2>&1");
            EXPECT_TRUE(MediaTest::ReadBytes(dumped) == MediaTest::ReadBytes(font));
        }
        EXPECT_GT(FfmpegPictures(t.out), 0);
        EXPECT_GT(GstPictures(t.out, "openh264dec", 320, 240), 0);
    }
}

// A join the streams refuse names the clip and what differs before the
// task starts; a cut of pictures that are every one a key picture says
// nothing of falling back to one.
TEST_F(LosslessStreams, RefusalsNameTheClipAndNoticesAreTrue)
{
    Library library;
    Import(library, m_media.manager, *s_folder, {"phone.mp4", "other-size.mp4", "prores.mov"});
    auto join = Submit(library, {{"phone.mp4"}, {"other-size.mp4"}}, 3201, false);
    EXPECT_EQ(join->record, nullptr);
    EXPECT_NE(join->refusal.find(s_folder->Path("other-size.mp4")), std::string::npos) << join->refusal;
    EXPECT_NE(join->refusal.find(s_folder->Path("phone.mp4")), std::string::npos) << join->refusal;
    QuentaBased::Failure failure;
    ASSERT_TRUE(QuentaBased::ReadFailure(join->refusal, &failure)) << join->refusal;
    EXPECT_EQ(failure.kind, FailureKind::JoinRefused);
    EXPECT_EQ(failure.Figure("parameter"), std::to_string(int(Moorland::JoinFact::PictureSize)));
    EXPECT_EQ(failure.Figure("value"), "352x288");
    EXPECT_EQ(failure.Figure("firstValue"), "320x240");

    for (bool nextKey : {false, true}) {
        auto cut = Submit(library, {{"prores.mov", 1.0, 3.0}}, 3001, nextKey);
        ASSERT_NE(cut->record, nullptr) << cut->refusal;
        EXPECT_EQ(cut->notice, "");
        if (!WorkerBuilt())
            continue;
        RunAll({cut.get()});
        ASSERT_EQ(cut->record->GetState(), 5) << JobErrorText(cut->record);
        EXPECT_EQ(FfmpegPictures(cut->out), 50);
    }
}

namespace {

// A stream's packets from the first picture on ("v" or "a"): how many, and
// where the first starts and the last ends in seconds from the first picture
// (the earliest picture time); "none" without such a stream.
std::string Span(const std::string& path, const char* stream)
{
    auto times = [&](const char* which) {
        std::vector<std::pair<double, double>> list;
        std::istringstream lines(MediaTest::PacketRows(path, std::string(which) + ":0", {"pts_time", "duration_time"}));
        for (std::string line; std::getline(lines, line);) {
            const size_t comma = line.find(',');
            if (line.empty() || comma == std::string::npos || line.compare(0, 3, "N/A") == 0)
                continue;
            list.emplace_back(std::atof(line.c_str()), std::atof(line.c_str() + comma + 1));
        }
        return list;
    };
    const auto pictures = times("v");
    const auto packets = times(stream);
    if (pictures.empty() || packets.empty())
        return "none";
    double zero = pictures.front().first, first = packets.front().first, end = first;
    for (const auto& p : pictures)
        zero = std::min(zero, p.first);
    for (const auto& p : packets) {
        first = std::min(first, p.first);
        end = std::max(end, p.first + p.second);
    }
    std::ostringstream text;
    text << std::fixed << std::setprecision(2) << packets.size() << " packets " << first - zero << "-" << end - zero
         << " s";
    return text.str();
}

} // namespace

// A whole clip copied losslessly from the library keeps every picture and
// all of its sound, as the ffmpeg program's stream copy into the same
// container does: GStreamer's fragmented MP4 (its stated length ends before
// its last picture), and MP4 and Matroska (the ffmpeg program's, and
// mkvmerge's without length tags) whose sound starts late and runs a second
// past the last picture. The pictures decode whole in the ffmpeg
// program and in GStreamer's own decoder.
TEST_F(LosslessStreams, WholeCopiesKeepEveryPictureAndAllTheSound)
{
    if (!WorkerBuilt())
        GTEST_SKIP() << "convworker is not built";
    std::vector<std::string> names = {"long-sound.mp4", "long-sound.mkv"};
    // mkvmerge's Matroska without the tags that state each track's length.
    if (s_x264Ok) {
        ASSERT_TRUE(s_untaggedOk) << "mkvmerge could not make long-sound-untagged.mkv";
        names.push_back("long-sound-untagged.mkv");
    } else {
        std::cout << "[ SKIPPED  ] mkvmerge is not installed: no Matroska without length tags\n";
    }
    if (s_gstOk && HasGstElement("mp4mux")) {
        ASSERT_TRUE(s_fragmentedOk) << "GStreamer could not make fragmented.mp4";
        names.push_back("fragmented.mp4");
    } else {
        std::cout << "[ SKIPPED  ] GStreamer's mp4mux is not installed: no fragmented MP4\n";
    }
    struct Row
    {
        const char* source;
        int profile;
        const char* muxer; // the ffmpeg program's name of the profile's container
    };
    const Row rows[] = {
        {"long-sound.mp4", 3201, "mp4"},          {"long-sound.mkv", 3201, "mp4"},
        {"long-sound.mkv", 3101, "matroska"},     {"fragmented.mp4", 3201, "mp4"},
        {"fragmented.mp4", 3101, "matroska"},     {"fragmented.mp4", 3301, "mpegts"},
        {"long-sound-untagged.mkv", 3201, "mp4"}, {"long-sound-untagged.mkv", 3101, "matroska"},
    };
    Library library;
    Import(library, m_media.manager, *s_folder, names);
    std::vector<std::unique_ptr<Task>> tasks;
    std::vector<Task*> running;
    std::vector<const Row*> ran;
    for (const Row& row : rows) {
        if (std::find(names.begin(), names.end(), row.source) == names.end())
            continue;
        tasks.push_back(Submit(library, {{row.source}}, row.profile, false));
        EXPECT_EQ(tasks.back()->refusal, "") << row.source << " into " << row.profile;
        running.push_back(tasks.back().get());
        ran.push_back(&row);
    }
    RunAll(running);
    for (size_t i = 0; i < tasks.size(); ++i) {
        const Row& row = *ran[i];
        const Task& t = *tasks[i];
        SCOPED_TRACE(std::string(row.source) + " into " + std::to_string(row.profile));
        if (!t.record)
            continue;
        ASSERT_EQ(t.record->GetState(), 5) << JobErrorText(t.record);
        const std::string copy = s_folder->Path("out") + "/ffcopy-" + std::to_string(i) + "." + row.muxer;
        ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -i '" + s_folder->Path(row.source) +
                                   "' -map 0:v:0 -map 0:a:0 -c copy -f " + row.muxer + " '" + copy + "'"));
        EXPECT_EQ(Span(t.out, "v"), Span(copy, "v"));
        EXPECT_EQ(Span(t.out, "a"), Span(copy, "a"));
        // Each source decoded once, however many rows copy it.
        static std::map<std::string, long> sourcePictures;
        auto known = sourcePictures.find(row.source);
        if (known == sourcePictures.end())
            known = sourcePictures.emplace(row.source, FfmpegPictures(s_folder->Path(row.source))).first;
        const long pictures = known->second;
        EXPECT_GT(pictures, 0);
        EXPECT_EQ(FfmpegPictures(t.out), pictures) << "the ffmpeg program";
        if (HasGstElement("openh264dec")) {
            EXPECT_EQ(GstPictures(t.out, "openh264dec", 320, 240), pictures) << "GStreamer's openh264dec";
        }
    }
}
