// A three-clip timeline played through the main player with the timeline
// panel's play head following, as the user sees it: pictures per second,
// dropped pictures overall and within 0.5 s of each clip border, the A/V
// offset's drift over the run and the longest stall at a border (the longest
// wall-clock gap between two shown pictures within 0.5 s of a border).
//
//   timeline_play_bench <clip1> <clip2> <clip3> [--seconds N]
//
// The second clip carries colour adjustment.

#include "Basilvo/Basilvo.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "IAVManager.h"
#include "Pellino.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/cmprojectmgr.h"
#include "ProjectData/ctimelineitem.h"
#include "Preview/vdcframeplayer.h"
#include "Preview/vdcmainplayer.h"
#include "SourcePage/vtimelineview.h"
#include "SourcePage/vtrackscene.h"
#include "SourcePage/vtrackview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// These stand outside the unnamed namespace because the macro specialises a Qt template and has to
// be used at global scope.
Q_DECLARE_METATYPE(const IDCPlaySourceItem*)
Q_DECLARE_METATYPE(QList<Fablecut::ISourceDataItem*>)

namespace {

// Keeps the windows and queued signals going for at least ms milliseconds. The 1 ms sleep in each
// turn stops the wait from taking a whole core away from the playback being measured.
void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// Gives null when the importer can't open the file. The manager and the path are set before
// OpenImporter, and the movie details are read only once it has succeeded. The caller keeps the
// clip.
std::unique_ptr<Fablecut::CMediaSourceItem> Clip(Moorland::IAVManager* manager, const char* path)
{
    auto clip = std::make_unique<Fablecut::CMediaSourceItem>();
    clip->SetAVManager(manager);
    clip->SetSrcFileFullPath(QString::fromUtf8(path));
    if (!clip->OpenImporter())
        return nullptr;
    clip->UpdateMovieInfos();
    return clip;
}

// Averages the values from index from up to but not including to, cut to the list's size: with 100
// values, 0 to 150 averages all 100. An empty range gives 0.
double Mean(const std::vector<double>& v, size_t from, size_t to)
{
    to = std::min(to, v.size());
    if (from >= to)
        return 0;
    double s = 0;
    for (size_t i = from; i < to; ++i)
        s += v[i];
    return s / static_cast<double>(to - from);
}

// One shown picture: its time on the timeline (ms), the wall clock (ms) and
// the clock minus the picture time (ms).
struct Shown
{
    double pic;
    double wall;
    double offset;
};

// Queued connections look argument types up by name, so the names must match how the signals spell
// them; the item pointer is registered both with and without its namespace. Done before any player
// or panel exists.
void RegisterTypes()
{
    qRegisterMetaType<const IDCPlaySourceItem*>("const IDCPlaySourceItem*");
    qRegisterMetaType<Fablecut::ISourceDataItem*>("Fablecut::ISourceDataItem*");
    qRegisterMetaType<Fablecut::ISourceDataItem*>("ISourceDataItem*");
    qRegisterMetaType<QList<Fablecut::ISourceDataItem*>>("QList<Fablecut::ISourceDataItem*>");
    qRegisterMetaType<CBaseTime>("CBaseTime");
    qRegisterMetaType<int32_t>("int32_t");
}

// The second clip's colour adjustment.
void AdjustColour(CMProjectMgr* mgr, const CTimelineItem* line)
{
    // Takes the timeline's own item at index 1, not the library clip it was inserted from. Any
    // other kind of item is left as it is and the run goes on.
    auto* adjusted = dynamic_cast<Fablecut::CMediaSourceItem*>(line->getItemByIndex(1));
    if (!adjusted)
        return;
    CClipSettingsChange change;
    change.videoEffectOn = true;
    change.brightness = 20;
    change.contrast = 10;
    change.saturation = 15;
    mgr->ChangeClipSettings(adjusted, change);
}

// The picture length from the shown pictures' times (the most common step).
double PictureStep(const std::vector<Shown>& shown)
{
    // Used when fewer than two pictures were shown or none moved forward; it is never zero, as
    // MissingPictures divides by it.
    double step = 1000.0 / 30;
    std::vector<double> steps;
    for (size_t i = 1; i < shown.size(); ++i)
        if (shown[i].pic > shown[i - 1].pic)
            steps.push_back(shown[i].pic - shown[i - 1].pic);
    if (!steps.empty()) {
        // Takes the middle step, so a few long ones after dropped pictures don't shift it: 33, 33,
        // 67, 33, 33 gives 33.
        std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
        step = steps[steps.size() / 2];
    }
    return step;
}

// Pictures missing between two shown ones, overall and near each border; the
// longest wall-clock gap between two shown pictures near each border.
struct Missing
{
    long long overall = 0;
    // This list and the two below have one entry per border, in the order of borders.
    std::vector<long long> at;
    std::vector<double> stallAt;
    std::vector<double> stallPicAt;
    double longestGap = 0;
};

Missing MissingPictures(const std::vector<Shown>& shown, const std::vector<double>& borders, double step)
{
    Missing m;
    m.at.assign(borders.size(), 0);
    m.stallAt.assign(borders.size(), 0.0);
    m.stallPicAt.assign(borders.size(), 0.0);
    for (size_t i = 1; i < shown.size(); ++i) {
        const double dt = shown[i].pic - shown[i - 1].pic;
        // Counts the pictures that would fit between two shown ones: with a step of 33.3 ms, a
        // jump of 100 ms is 3 steps, so 2 are missing. A repeated or earlier picture counts as 0.
        const long long gap = std::max(0LL, std::llround(dt / step) - 1);
        const double wallGap = shown[i].wall - shown[i - 1].wall;
        m.overall += gap;
        m.longestGap = std::max(m.longestGap, wallGap);
        for (size_t b = 0; b < borders.size(); ++b) {
            // A pair counts when the span between its pictures touches the second around the
            // border. For a border at 10,000 ms, pictures at 9,400 and 10,600 count although both
            // lie outside, so a long gap across the border isn't lost. Borders less than a second
            // apart can both count the same gap.
            const bool near = shown[i].pic >= borders[b] - 500 && shown[i - 1].pic <= borders[b] + 500;
            if (!near)
                continue;
            m.at[b] += gap;
            if (wallGap > m.stallAt[b]) {
                // Keeps the picture that ended the longest gap; of equal gaps, the first stays.
                m.stallAt[b] = wallGap;
                m.stallPicAt[b] = shown[i].pic;
            }
        }
    }
    return m;
}

// The timeline panel below the player.
std::unique_ptr<VTimeLineView> ShownPanel(CMProjectMgr* mgr)
{
    auto panel = std::make_unique<VTimeLineView>(nullptr);
    panel->resize(1280, 150);
    panel->move(0, 650);
    panel->show();
    panel->setProjectMgr(mgr);
    panel->getScene()->updateClipsTime(false);
    return panel;
}

// The panel's play head follows the player, as the source page wires it
// when the timeline holds the player.
void Follow(VDCMainPlayer& player, VTimeLineView* panel)
{
    QObject::connect(&player, &VDCMainPlayer::signal_mainplayer_playtimechanged, panel,
                     &VTimeLineView::slot_mainplayer_playtimechanged);
    QObject::connect(&player, &VDCMainPlayer::signal_mainplayer_stoped, panel, &VTimeLineView::slot_mainplayer_stoped);
    panel->slot_IsTimeLineViewHoldThePlayer(true);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <clip1> <clip2> <clip3> [--seconds N]\n", argv[0]);
        return 2;
    }
    int seconds = 60;
    // Options are read in pairs after the three clips. A last word with no value is ignored, and a
    // repeated --seconds takes the last value.
    for (int i = 4; i + 1 < argc; i += 2)
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atoi(argv[i + 1]);
    QApplication app(argc, argv);
    RegisterTypes();
    CAppVariableInfo::GetInstance()->SetInfoValue("TimeLineViewScaleValue", 6);
    Moorland::IAVManager* manager = CreateAVManager("/tmp/", nullptr);
    int result = 0;
    {
        // The clips, project manager, panel and player live in this block, so on a full run they
        // are gone before manager->Release().
        std::vector<std::unique_ptr<Fablecut::CMediaSourceItem>> library;
        QList<Fablecut::ISourceDataItem*> items;
        for (int i = 1; i <= 3; ++i) {
            library.push_back(Clip(manager, argv[i]));
            if (!library.back()) {
                std::fprintf(stderr, "cannot open %s: %s\n", argv[i], GetQuentaException()->GetExceptionMsg());
                return 1;
            }
            items << library.back().get();
        }
        auto mgr = std::make_unique<CMProjectMgr>(nullptr, manager);
        const CTimelineItem* line = mgr->GetTimelineItem();
        mgr->slot_InsertItemsByIndex(items, -1);
        // The insert reports nothing back, so the clip count shows whether all three went in.
        if (line->ChildItemsCount() != 3) {
            std::fprintf(stderr, "the timeline holds %d clips\n", line->ChildItemsCount());
            return 1;
        }
        // Done before the player gets the timeline, so the playable source made for it already
        // carries the adjustment.
        AdjustColour(mgr.get(), line);
        std::vector<double> borders; // ms on the timeline, between clips
        // Starts at the second clip, since the first one's start isn't a border: three clips give
        // two. Timeline times are in seconds, hence the factor 1000.
        for (int i = 1; i < line->ChildItemsCount(); ++i)
            borders.push_back(line->getItemByIndex(i)->GetStartPoint().ToSeconds() * 1000.0);
        const double total = line->GetDuration().ToSeconds() * 1000.0;

        std::unique_ptr<VTimeLineView> panel = ShownPanel(mgr.get());
        VDCMainPlayer player;
        player.resize(960, 600);
        player.SetAVManager(manager);
        player.show();
        // The player renews the timeline's playable source, as the source
        // page hands the timeline to it.
        if (!player.SetSourceItem(const_cast<CTimelineItem*>(line), true)) {
            std::fprintf(stderr, "cannot load the timeline: %s\n", GetQuentaException()->GetExceptionMsg());
            return 1;
        }
        Follow(player, panel.get());
        int headMoves = 0;
        QObject::connect(&player, &VDCMainPlayer::signal_mainplayer_playtimechanged, [&] { ++headMoves; });

        VDCFramePlayer* frame = player.GetFramePlayer();
        auto* advanced =
            static_cast<Moorland::IPlayerAdvanced*>(frame->GetMoorlandPlayer()->QueryInterface(IPLAYER_ADVANCED_NAME));
        std::vector<Shown> shown;
        // Room for over two minutes at 30 pictures a second, so recording seldom has to move the
        // list during play.
        shown.reserve(4096);
        QElapsedTimer wall;
        QObject::connect(frame, &VDCFramePlayer::signal_FramePresented, [&] {
            long long border = 0;
            int value = 0;
            // Only pictures shown while playing, and with a known time, are recorded; one
            // presented while the player is paused would distort the gaps.
            if (frame->GetPlayerRunState() == DCPlayerPlaying && frame->GetCurPicBorderTime(border, value)) {
                const double pic = static_cast<double>(border);
                // The player's current time is already in milliseconds here, although read through
                // ToSeconds, so it is compared with the picture time without a factor; the
                // timeline's times above need one.
                shown.push_back({pic, wall.nsecsElapsed() / 1e6, frame->GetIPlayerCurTime().ToSeconds() - pic});
            }
        });
        Pump(300);
        // Started before Play, because the picture handler reads this clock from the first picture
        // on.
        wall.start();
        player.Play();
        // The shorter of the requested time and the timeline, in milliseconds: 60 s asked of a 20
        // s timeline gives 20,000.
        const double until = std::min<double>(seconds * 1000.0, total);
        // The extra 5 s of wall clock let a slow run catch up but still end it if it never gets
        // there. A player that stops by itself ends the loop too.
        while (wall.elapsed() < until + 5000 && frame->GetPlayerRunState() == DCPlayerPlaying) {
            Pump(50);
            // Leaves 100 ms early, so a run over the whole timeline is normally measured while the
            // player is still playing.
            if (frame->GetIPlayerCurTime().ToSeconds() >= until - 100)
                break;
        }
        // The clock, the play position and the statistics are read before Pause, so pausing adds
        // nothing to them.
        const double elapsed = wall.elapsed() / 1000.0;
        const double played = frame->GetIPlayerCurTime().ToSeconds() / 1000.0;
        Moorland::PlayerStatistics stats{};
        advanced->GetStatistics(&stats);
        player.Pause();
        const double head = panel->getTrackView()->getAnchorPos().ToSeconds();

        const double step = PictureStep(shown);
        const Missing missed = MissingPictures(shown, borders, step);
        const long long missing = missed.overall;
        const std::vector<long long>& missingAt = missed.at;
        const std::vector<double>& stallAt = missed.stallAt;
        const std::vector<double>& stallPicAt = missed.stallPicAt;
        const double longestGap = missed.longestGap;
        // The spread of the gaps over the whole run, to judge the border gaps by.
        std::vector<double> gaps;
        for (size_t i = 1; i < shown.size(); ++i)
            gaps.push_back(shown[i].wall - shown[i - 1].wall);
        std::sort(gaps.begin(), gaps.end());
        auto pct = [&](double p) {
            // Needs gaps sorted. The index is capped at the last entry, and no gaps give 0; with
            // 200 gaps, 0.99 picks index 198.
            return gaps.empty() ? 0.0 : gaps[std::min(gaps.size() - 1, size_t(p * gaps.size()))];
        };
        // Half a picture of slack keeps ordinary jitter out: at 33.3 ms per picture, only gaps
        // over 50 ms count.
        const long long longGaps = std::count_if(gaps.begin(), gaps.end(), [&](double g) { return g > step * 1.5; });
        std::vector<double> offsets;
        for (const Shown& s : shown)
            offsets.push_back(s.offset);
        const size_t n = offsets.size();
        // 150 pictures are 5 s at 30 a second. With 150 or fewer shown, the first and last
        // stretches are the same pictures and the drift comes out as 0.
        const size_t tail = std::min<size_t>(n, 150);
        double worst = 0;
        for (double o : offsets)
            worst = std::max(worst, std::fabs(o));
        // Positive when the clock gained on the pictures over the run, negative when it fell back.
        const double drift = Mean(offsets, n - tail, n) - Mean(offsets, 0, tail);

        std::printf("timeline: %d clips, %.2f s; borders at", line->ChildItemsCount(), total / 1000.0);
        for (double b : borders)
            std::printf(" %.2f s", b / 1000.0);
        std::printf("; picture %.1f ms\n", step);
        std::printf("played %.2f s of the timeline in %.2f s (%s clock); play head at %.2f s after %d moves\n", played,
                    elapsed, stats.audioDevice ? "sound device" : "monotonic", head, headMoves);
        // The divisor is at least 1, so a run without pictures prints 0. With 990 shown and 10
        // dropped the share is 1 %.
        const double droppedShare = 100.0 * stats.dropped / std::max<double>(1, stats.shown + stats.dropped);
        std::printf("pictures shown %lld (%.1f/s), dropped %lld (%.2f %%), late %lld; "
                    "missing by picture times %lld\n",
                    static_cast<long long>(stats.shown), stats.shown / std::max(elapsed, 0.001),
                    static_cast<long long>(stats.dropped), droppedShare, static_cast<long long>(stats.late), missing);
        double worstStall = 0;
        long long nearBorders = 0;
        for (size_t b = 0; b < borders.size(); ++b) {
            std::printf("border %zu (%.2f s): missing within 0.5 s %lld, longest gap %.1f ms (before picture %.3f s)\n",
                        b + 1, borders[b] / 1000.0, missingAt[b], stallAt[b], stallPicAt[b] / 1000.0);
            worstStall = std::max(worstStall, stallAt[b]);
            nearBorders += missingAt[b];
        }
        std::printf("A/V offset at present: mean %.1f ms, worst %.1f ms; drift (last 5 s - first 5 s) %.1f ms; "
                    "longest gap anywhere %.1f ms\n",
                    Mean(offsets, 0, n), worst, drift, longestGap);
        std::printf("gaps between shown pictures: median %.1f ms, 99th percentile %.1f ms, over 1.5 pictures %lld\n",
                    pct(0.5), pct(0.99), longGaps);
        std::printf("goals: dropped %.2f %% (<= 1 %% on 2 cores, 0 on 8), drift %.1f ms (<= 10), "
                    "border stall %.1f ms (<= one picture, %.1f ms), near-border missing %lld\n",
                    droppedShare, std::fabs(drift), worstStall, step, nearBorders);
        // Taken down from the user to the used: the player lets go of the timeline, then the panel
        // goes, and last the project manager that line came from.
        player.SetSourceItem(nullptr, false);
        panel.reset();
        mgr.reset();
        // Only a run that showed nothing fails the program; missed goals are printed but leave the
        // exit code at 0.
        if (stats.shown == 0)
            result = 1;
    }
    manager->Release();
    return result;
}
