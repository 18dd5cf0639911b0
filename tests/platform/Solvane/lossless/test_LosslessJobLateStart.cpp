// A stream that starts late, copied into a container that states no
// stream's start (AVI) and into one that does.

#include "LosslessJobFixture.h"

namespace LosslessJobTest {

// What the task's row says before the job starts of `source` copied by `kind`
// into `muxer`, `named` with %1 for the clip's path ("" nothing); then the
// job's copy, whose sound starts `soundLate` s after its pictures.
void LosslessJob::CheckLateStart(Moorland::IAVManager* manager, const char* clip, const char* muxer, const char* ext,
                                 CopyKind kind, const std::string& out, const char* named, double soundLate)
{
    const std::string copied = kind == CopyKind::Lossless ? Timeline({{clip, 0, -1}}) : Path(clip);
    {
        std::string source = copied;
        IProfile* profile = CreateProfile();
        profile->GetFileProfile()->SetMuxerName(muxer);
        profile->GetFileProfile()->SetFileExt(ext);
        profile->GetFileProfile()->SetRemux(1);
        if (kind == CopyKind::MultiStream) {
            profile->GetParams()->SetInt("MultiStream", 1);
            source += "?movieid=0&vstreamid=0&compress=1&astreamid=1&compress=1";
        } else {
            profile->GetParams()->SetInt("remux", kind == CopyKind::Remux ? 1 : 3);
        }
        const LosslessCheck check(manager, QString::fromStdString(source), QString::fromStdString(out), profile);
        const LosslessCheckResult checked = check.Run();
        EXPECT_TRUE(checked.checked && checked.ok) << checked.failure;
        const QString words = QString::fromUtf8(named);
        EXPECT_EQ(LosslessVerdictWords(checked.verdict).toStdString(),
                  (words.isEmpty() ? words : words.arg(QString::fromStdString(Path(clip)))).toStdString());
    }
    Job job;
    job.muxer = muxer;
    job.ext = ext;
    job.kind = kind;
    job.videoIndex = 0;
    job.audioIndex = 1;
    const Outcome o = Run(copied, out, job);
    ASSERT_EQ(o.state, 5) << o.error;
    // Where each stream of the copy starts, as a player reads it.
    const double video = std::atof(Probe(out, "v:0", "stream=start_time").c_str());
    const double audio = std::atof(Probe(out, "a:0", "stream=start_time").c_str());
    EXPECT_NEAR(audio - video, soundLate, 0.03);
}

namespace {

// An AVI states no stream's start: a lossless copy into one of a clip whose
// sound (or pictures) start late plays them that much early, as the ffmpeg
// program's copy does, and the task's row says so before the job starts.
// Into Matroska the late start is kept and nothing is said; an AVI whose
// streams start together is copied into AVI without a word.
TEST_F(LosslessJob, ALateStartAnAviCantStateIsNamedBeforeTheCopy)
{
    const std::string made = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                             "sine=r=48000 -t 4 -c:v mpeg4 -q:v 4 -g 25 -c:a libmp3lame -b:a 128k -shortest ";
    ASSERT_TRUE(MediaTest::Run("cd '" + s_folder->Dir() + "' && " + made + "late-together.avi && " +
                               "mencoder -really-quiet -ovc copy -oac copy -audio-delay 0.504 -o late-sound.avi "
                               "late-together.avi && mencoder -really-quiet -ovc copy -oac copy -audio-delay -1 -o "
                               "late-pictures.avi late-together.avi"));
    struct Release
    {
        void operator()(Moorland::IAVManager* p) const { p->Release(); }
    };
    const std::unique_ptr<Moorland::IAVManager, Release> manager(CreateAVManager("/tmp/", nullptr));
    ASSERT_NE(manager, nullptr);
    struct Row
    {
        const char* source;
        const char* muxer;
        const char* ext;
        // What the row says, with %1 for the clip's path; "" nothing.
        const char* named;
        // How much later the copy's sound starts than its pictures, in s.
        double soundLate;
    };
    const char* const soundEarly =
        "AVI can't state that the sound of the clip %1 starts 0.50 s after its pictures: it plays that much early";
    const char* const picturesEarly =
        "AVI can't state that the pictures of the clip %1 start 1.00 s after its sound: they show that much early";
    const Row rows[] = {
        {"late-sound.avi", "avi", ".avi", soundEarly, 0},
        {"late-pictures.avi", "avi", ".avi", picturesEarly, 0},
        {"late-sound.avi", "matroska", ".mkv", "", 0.504},
        {"late-together.avi", "avi", ".avi", "", 0},
    };
    // Each copy kind names it: the lossless copy of a timeline, the remux
    // and the multi-stream copy of the file.
    const CopyKind kinds[] = {CopyKind::Lossless, CopyKind::Remux, CopyKind::MultiStream};
    const char* const kindNames[] = {"lossless", "remux", "multi-stream"};
    int n = 0;
    for (size_t ki = 0; ki < std::size(kinds); ++ki) {
        for (const Row& row : rows) {
            const std::string out = Path("late-out-" + std::to_string(n++) + row.ext);
            SCOPED_TRACE(std::string(row.source) + " into " + row.muxer + " by the " + kindNames[ki] + " copy (" + out +
                         ")");
            CheckLateStart(manager.get(), row.source, row.muxer, row.ext, kinds[ki], out, row.named, row.soundLate);
        }
    }
}

} // namespace

} // namespace LosslessJobTest
