// Start-up of the GUI program at scale, on an optimised build:
//   make <media file> <items>
//     writes the program's library file (in this user's program data
//     folder) with <items> entries, each a hard link to the media file (so
//     every entry is fresh by size and time), with a real thumbnail.
//   start <start ns>
//     runs the program's start-up as main does (product information,
//     settings, platform services, language, splash, main window, run) and
//     prints, from <start ns> (CLOCK_REALTIME when the process was launched):
//     "window_shown_s reload_end_s items peak_kb check_tick_ms".
//   start <start ns> respond
//     the same, then the library's answers as the user meets them, each
//     timed from the key, wheel or sort to the view repainted: End, Home,
//     Page Down and the wheel in the icon grid and in the details list, and
//     each sort key; prints one "what ms" line each and the memory after.
//   import <folder>
//     starts the program with an empty library and imports every file of
//     <folder> through the window (the progress dialog shows, the views
//     follow); prints "files seconds files_per_second peak_kb rss_kb", then
//     waits for the library file's save.

#include "AppConfigure/CAppFixedInfo.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "IAVManager.h"
#include "IVantrel.h"
#include "ProjectData/cdcmediasrcmgr.h"
#include "ProjectData/cmediaitemgrappic.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/cmediasrcserializer.h"
#include "ProjectData/csourcedata.h"
#include "main/mainwindow.h"
#include "main/startlanguage.h"
#include "ui_mainwindow.h"
#include "MainPages/vresourcelib.h"
#include "MainPages/vsourcerpage.h"
#include "MainPages/vsourceworkspace.h"

#include "Basilvo/Basilvo.h"

#include "MainPages/vdetaildisplayview.h"
#include "MainPages/vicondisplayview.h"
#include "MainPages/fmdmediatreeview.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QSplashScreen>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

double SecondsSince(long long startNs)
{
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    return (now.tv_sec * 1000000000LL + now.tv_nsec - startNs) / 1e9;
}

int Make(const QString& media, int count)
{
    CAppFixedInfo::GetInstance()->ReadInfos();
    CAppVariableInfo* settings = CAppVariableInfo::GetInstance();
    settings->InitInfos();
    const QString folder = QFileInfo(media).absolutePath() + "/links";
    QDir().mkpath(folder);
    Moorland::IAVManager* manager = CreateAVManager(".", nullptr);
    auto* probe = new Fablecut::CMediaSourceItem;
    probe->SetAVManager(manager);
    probe->SetSrcFileFullPath(media);
    if (!probe->OpenImporter()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(media));
        return 1;
    }
    probe->UpdateMovieInfos();
    QImage thumb;
    if (!GrapMediaItemPic(probe, 0, thumb, 640, 480, true, false)) {
        std::fprintf(stderr, "no thumbnail\n");
        return 1;
    }
    probe->SetThumbnailPic(thumb);
    probe->CacheThumbnailPng();
    const QByteArray png = probe->GetThumbnailPng();
    int n = 0;
    Moorland::MovieInfo** movies = probe->GetMovieInfos(n);
    Fablecut::CSourceData list;
    for (int i = 0; i < count; ++i) {
        const QString link = folder + QString("/item%1.mp4").arg(i, 5, 10, QChar('0'));
        if (!QFileInfo::exists(link) && ::link(media.toLocal8Bit().constData(), link.toLocal8Bit().constData()) != 0) {
            std::fprintf(stderr, "cannot link %s\n", qPrintable(link));
            return 1;
        }
        auto* item = new Fablecut::CMediaSourceItem;
        item->SetSrcFileFullPath(link);
        item->setName(QFileInfo(link).completeBaseName());
        item->SetImporterName(probe->GetImporterName());
        item->SetThumbnailPng(png);
        item->SetMovieInfos(movies, n);
        list.AppendSoureDataItem(item);
    }
    probe->Free();
    manager->Release();
    const QString file =
        settings->GetAppHomePath() + "/" + settings->GetInfoDefaultValue("MediaLibAutoSaveName").toString();
    QMutex mutex;
    if (count == 0) {
        QFile::remove(file);
        return 0;
    }
    return CMediaSrcSerializer::WriteLibraryFile(file, CDCMediaSrcMgr::ComputeLibrarySignature(), &list, &mutex) ? 0
                                                                                                                 : 1;
}

struct ShowWatcher : QObject
{
    long long startNs = 0;
    double shown = -1;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show && shown < 0)
            shown = SecondsSince(startNs);
        return false;
    }
};

long StatusKb(const char* key)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLong();
    return 0;
}

// From the user's input to the view painted again, as a window system
// would deliver it: the event, the work it queues, then the repaint.
template <typename F> double AnswerMs(QAbstractScrollArea* area, F&& input)
{
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    input();
    QApplication::processEvents();
    area->viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
}

void Wheel(QAbstractScrollArea* area, int steps)
{
    const QPoint at = area->viewport()->rect().center();
    QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &wheel);
}

void Answers(QAbstractScrollArea* area, const char* view)
{
    area->setFocus();
    const struct
    {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int wheel;
    } inputs[] = {{"End", Qt::Key_End, Qt::NoModifier, 0},
                  {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, 0},
                  {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, 0},
                  {"Home", Qt::Key_Home, Qt::NoModifier, 0},
                  {"Page Down", Qt::Key_PageDown, Qt::NoModifier, 0},
                  {"Ctrl+End again", Qt::Key_End, Qt::ControlModifier, 0},
                  {"Page Up", Qt::Key_PageUp, Qt::NoModifier, 0},
                  {"wheel up", Qt::Key_unknown, Qt::NoModifier, 3},
                  {"wheel down", Qt::Key_unknown, Qt::NoModifier, -3}};
    for (const auto& input : inputs) {
        const double ms = AnswerMs(area, [&] {
            if (input.wheel)
                Wheel(area, input.wheel);
            else
                QTest::keyClick(area, input.key, input.modifiers);
        });
        std::printf("%s %s: %.1f ms\n", view, input.what, ms);
    }
}

// The library menu's entries, whatever the language: the sort keys in the
// order of its submenu, then the views.
struct LibraryMenu
{
    QList<QAction*> sorts;
    QAction* large = nullptr;
    QAction* details = nullptr;
};

LibraryMenu EntriesOf(QMenu* menu)
{
    LibraryMenu entries;
    QList<QAction*> plain;
    for (QAction* action : menu->actions()) {
        if (action->menu())
            entries.sorts = action->menu()->actions();
        else if (!action->isSeparator())
            plain << action;
    }
    // Import, export, select all, delete, then large, small, details.
    if (entries.sorts.size() != 5 || plain.size() != 7) {
        std::fprintf(stderr, "the library menu changed its entries\n");
        std::exit(1);
    }
    entries.large = plain[4];
    entries.details = plain[6];
    return entries;
}

void Respond(VResourceLib* lib)
{
    lib->window()->resize(1280, 800);
    VIconDisplayView* grid = lib->iconView();
    QAbstractScrollArea* list = lib->detailView()->treeView();
    const LibraryMenu menu = EntriesOf(lib->libraryMenu());
    Answers(grid, "grid");
    const char* keys[] = {"name", "duration", "size", "date", "type"};
    const int order[] = {1, 2, 3, 4, 0};
    for (int key : order)
        std::printf("grid sort by %s: %.1f ms\n", keys[key], AnswerMs(grid, [&] { menu.sorts[key]->trigger(); }));
    std::printf("to the details list: %.1f ms\n", AnswerMs(list, [&] { menu.details->trigger(); }));
    Answers(list, "details");
    for (int key : order)
        std::printf("details sort by %s: %.1f ms\n", keys[key], AnswerMs(list, [&] { menu.sorts[key]->trigger(); }));
    std::printf("to the large icons: %.1f ms\n", AnswerMs(grid, [&] { menu.large->trigger(); }));
    std::printf("memory after: rss %ld kb, peak %ld kb\n", StatusKb("VmRSS:"), StatusKb("VmHWM:"));
}

IVantrel* StartPlatform()
{
    CAppFixedInfo::GetInstance()->ReadInfos();
    CAppVariableInfo* settings = CAppVariableInfo::GetInstance();
    settings->InitInfos();
    IVantrel* platform = CreateVantrel();
    ApplyStartLanguage(platform->GetLanguageProvider(), settings, QCoreApplication::applicationDirPath() + "/language");
    return platform;
}

int Import(const QString& folder)
{
    IVantrel* platform = StartPlatform();
    Fablecut::MainWindow window(platform, nullptr);
    window.run();
    QStringList files;
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
        files << folder + "/" + name;
    VResourceLib* lib = window.form()->pgSource->GetSourceWorkSpace()->GetResourceLib();
    bool saved = false;
    QObject::connect(window.mediaSrcMgr(), &CDCMediaSrcMgr::signal_SaveMediaSrcFileFinished, [&] { saved = true; });
    QElapsedTimer timer;
    timer.start();
    // Returns when the import's progress dialog closes.
    lib->slot_MediasLib_ImportSourceList(files);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const int items = window.sourceData()->GetSourceDataItemsCount();
    std::printf("%d %.3f %.1f %ld %ld\n", items, seconds, items / seconds, StatusKb("VmHWM:"), StatusKb("VmRSS:"));
    std::fflush(stdout);
    while (!saved)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return items == files.size() ? 0 : 1;
}

int Start(QApplication& app, long long startNs, bool respond)
{
    IVantrel* platform = StartPlatform();
    CAppVariableInfo* settings = CAppVariableInfo::GetInstance();
    QPixmap image(QCoreApplication::applicationDirPath() + "/" +
                  settings->GetInfoDefaultValue("ImageDirName").toString() + "/start.png");
    auto* splash = new QSplashScreen(image);
    splash->show();
    app.processEvents();
    Fablecut::MainWindow window(platform, nullptr);
    delete splash;
    ShowWatcher watcher;
    watcher.startNs = startNs;
    window.installEventFilter(&watcher);
    window.run();
    const double reloaded = SecondsSince(startNs);
    const int items = window.sourceData()->GetSourceDataItemsCount();
    VResourceLib* lib = window.form()->pgSource->GetSourceWorkSpace()->GetResourceLib();
    std::vector<double> ticks;
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer timer;
        timer.start();
        QMetaObject::invokeMethod(lib, "slot_checkSourceDataITemExistTimeOut", Qt::DirectConnection);
        ticks.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ticks.begin(), ticks.end());
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %.3f %d %ld %.2f\n", watcher.shown, reloaded, items, usage.ru_maxrss, ticks[ticks.size() / 2]);
    if (respond)
        Respond(lib);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == "make")
        return Make(args[2], args[3].toInt());
    if (args.size() >= 3 && args[1] == "start")
        return Start(app, args[2].toLongLong(), args.size() >= 4 && args[3] == "respond");
    if (args.size() >= 3 && args[1] == "import")
        return Import(args[2]);
    std::fprintf(
        stderr,
        "usage: fablecut_start_bench make <media file> <items> | start <start ns> [respond] | import <folder>\n");
    return 2;
}
