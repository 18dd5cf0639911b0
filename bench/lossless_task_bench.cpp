// A lossless output as the program makes it: the clip imported, put on a
// timeline (whole, or trimmed to FROM_MS..TO_MS), the "Lossless (same
// format)" profile chosen and the task handed to the conversion engine,
// which runs convworker. Prints the wall time from the hand-over to the
// finished state, and what the output holds. The script beside it times
// the whole process against the ffmpeg program's stream copy.
//
//   lossless_task_bench CLIP OUT_FOLDER NAME [exact|gop [FROM_MS TO_MS]]
//   lossless_task_bench CLIP OUT_FOLDER NAME exact|gop clips COUNT
//
// The second form puts COUNT clips of the one imported file on the
// timeline, each 15 s long, the k-th from k*20+1.37 s (none on a key
// picture), as a user cuts the good parts out of a long recording, and
// also prints how long building that timeline took after the import.
//
// Run it from an optimised build: convworker, the libraries and the
// profiles are taken from the build's bin folder. PHASES=1 adds, on stderr,
// the time since the process began at each step. PROFILE names another
// lossless profile than "Lossless (same format)" (3101 Matroska, 3201 MP4,
// 3301 M2TS).

#include "AppConfigure/CAppVariableInfo.h"
#include "Basilvo/Basilvo.h"
#include "ConvertTaskInfo2.h"
#include "TaskListWait.h"
#include "IAVConverter.h"
#include "IAVManager.h"
#include "IProfile.h"
#include "OutputTask/COutputTaskQueue.h"
#include "OutputTask/cmmoutputtask.h"
#include "ProjectData/cmediaitemgrappic.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/ctimelineitem.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <time.h>
#include <unistd.h>

namespace {

// With PHASES=1 in the environment, the time since the process began at each
// step, on stderr: where the wait before the hand-over goes.
void Phase(const char* step)
{
    static const bool wanted = std::getenv("PHASES") != nullptr;
    if (!wanted)
        return;
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    unsigned long long startTicks = 0;
    if (FILE* stat = std::fopen("/proc/self/stat", "r")) {
        // Field 22: the start time in clock ticks since boot.
        if (std::fscanf(stat,
                        "%*d (%*[^)]) %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d "
                        "%*d %llu",
                        &startTicks) != 1)
            startTicks = 0;
        std::fclose(stat);
    }
    const double since = now.tv_sec + now.tv_nsec / 1e9 - double(startTicks) / sysconf(_SC_CLK_TCK);
    std::fprintf(stderr, "%7.3f s  %s\n", since, step);
}

// `count` clips of `item`, each 15 s long, the k-th from k*20+1.37 s, as
// the timeline's own trims set them.
bool PlaceSpread(CTimelineItem& timeline, Fablecut::CMediaSourceItem& item, int count)
{
    for (int k = 0; k < count; ++k) {
        if (!timeline.AppendItem(&item))
            return false;
        Fablecut::ISourceDataItem* placed = timeline.getItemByIndex(k);
        const double from = k * 20 + 1.37;
        if (!timeline.SetItemTrimEndPos(placed, CBaseTime(from + 15)) ||
            !timeline.SetItemTrimStartPos(placed, CBaseTime(from)))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: lossless_task_bench CLIP OUT_FOLDER NAME [exact|gop [FROM_MS TO_MS]]\n");
        return 2;
    }
    const std::string clip = argv[1], folder = argv[2], name = argv[3];
    const bool exact = argc <= 4 || std::string(argv[4]) != "gop";
    CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", exact ? 0 : 1);
    Phase("main");
    Moorland::IAVManager* manager = CreateAVManager("/tmp/", nullptr);
    if (!manager)
        return 1;
    int rc = 1;
    {
        // The window makes its conversion engine as it starts, before the
        // user imports anything.
        std::unique_ptr<Moorland::IAVConverter, void (*)(Moorland::IAVConverter*)> engine(
            CreateAVConverter(nullptr), [](Moorland::IAVConverter* e) {
                if (e)
                    e->Release();
            });
        Phase("engine made");
        Fablecut::CMediaSourceItem item;
        item.SetAVManager(manager);
        item.SetSrcFileFullPath(QString::fromStdString(clip));
        if (!item.OpenImporter())
            return 1;
        item.UpdateMovieInfos();
        const int spread = argc > 6 && std::string(argv[5]) == "clips" ? std::atoi(argv[6]) : 0;
        // The library's import: a thumbnail of the first picture, then no
        // file kept open while the clip waits in the library.
        if (spread > 0) {
            QImage thumbnail;
            if (!GrapMediaItemPic(&item, 0, thumbnail, 640, 480, true, false))
                return 1;
            item.SetThumbnailPic(thumbnail);
            item.CacheThumbnailPng();
            item.CloseImporter();
        }
        Phase("imported");
        CTimelineItem timeline;
        timeline.SetAVManager(manager);
        if (spread > 0) {
            const double building = BenchWait::Now();
            if (!PlaceSpread(timeline, item, spread))
                return 1;
            std::printf("timeline of %d clips built: %.3f s\n", spread, BenchWait::Now() - building);
            Phase("timeline built");
        } else if (!timeline.AppendItem(&item)) {
            return 1;
        }
        if (argc > 6 && spread <= 0) {
            Fablecut::ISourceDataItem* first = timeline.getItemByIndex(0);
            timeline.SetItemTrimStartPos(first, CBaseTime(std::atoi(argv[5]) / 1000.0));
            timeline.SetItemTrimEndPos(first, CBaseTime(std::atoi(argv[6]) / 1000.0));
        }
        std::unique_ptr<IProfile, void (*)(IProfile*)> profile(CreateProfile(), [](IProfile* p) {
            if (p)
                p->Release();
        });
        // PROFILE=3101 (or 3201, 3301) picks the lossless output of one container instead.
        const char* chosen = std::getenv("PROFILE");
        const std::string path =
            std::string(FABLECUT_BIN_DIR "/profile/") + (chosen && *chosen ? chosen : "3001") + ".xml";
        if (!profile || !profile->LoadFile(path.c_str()) || !engine)
            return 1;
        Phase("on the timeline, profile read");
        CMMOutputTask task(manager, nullptr, nullptr);
        task.SetSrcTimelineItem(&timeline);
        task.SetProfile(profile.get());
        task.SetOutputDstFloder(QString::fromStdString(folder));
        task.SetOutputDstName(QString::fromStdString(name));
        const double started = BenchWait::Now();
        Moorland::ConvertTaskInfo2* record = task.GenerateConverterTask(engine.get());
        Phase("planned");
        if (record && engine->StartConvert()) {
            Phase("handed over");
            const double wall = BenchWait::WaitAsTheTaskList(record, started);
            Phase("finished");
            if (wall < 0) {
                std::fprintf(stderr, "the task failed: %s\n", task.GetFailureText().toStdString().c_str());
            } else {
                std::printf("from the hand-over: %.3f s\n", wall);
                rc = 0;
            }
        } else {
            std::fprintf(stderr, "the task was refused: %s\n", GetQuentaException()->GetExceptionMsg());
        }
    }
    Phase("engine and task gone");
    manager->Release();
    Phase("manager gone");
    return rc;
}
