// The wait the user has for a copy on the output page: a clip put on the
// timeline, the "Lossless (same format)" profile chosen, Add clicked, then
// Start; the time from the Start click to the moment the task list shows the
// task finished (its own beat of looks at the job record), through the real
// engine and convworker. The import and the window's making are not timed.
// Prints "click-to-finished <seconds>" on success.
//
// Run: QT_QPA_PLATFORM=offscreen build/<dir>/bin/click_copy_bench CLIP OUT_FOLDER

#include "AppConfigure/CAppFixedInfo.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "ConvertTaskInfo2.h"
#include "IAVConverter.h"
#include "IAVManager.h"
#include "IProfile.h"
#include "OutputTask/cmmoutputtask.h"
#include "OutputTask/vmoutputtaskitem.h"
#include "OutputTask/vmoutputtaskmgr.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/ctimelineitem.h"
#include "YoutubeUpload/CUploadAfterTask.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: click_copy_bench CLIP OUT_FOLDER\n");
        return 2;
    }
    QApplication app(argc, argv);
    // The product's and the user's settings as the program reads them at its start.
    CAppFixedInfo::GetInstance()->ReadInfos();
    CAppVariableInfo::GetInstance()->ReadInfos();
    CAppVariableInfo::GetInstance()->InitInfos();
    CAppVariableInfo::GetInstance()->SetInfoValue("OutputPath", QString::fromLocal8Bit(argv[2]));
    CAppVariableInfo::GetInstance()->SetInfoValue("OutputFileExist", 0);
    CAppVariableInfo::GetInstance()->SetInfoValue("YoutubeAccountInfo", QString());
    Moorland::IAVManager* manager = CreateAVManager("/tmp/", nullptr);
    Moorland::IAVConverter* engine = CreateAVConverter(nullptr);
    if (!manager || !engine)
        return 1;
    int rc = 1;
    {
        Fablecut::CMediaSourceItem item;
        item.SetAVManager(manager);
        item.SetSrcFileFullPath(QString::fromLocal8Bit(argv[1]));
        // Named as the library names an imported file.
        item.setName(QFileInfo(QString::fromLocal8Bit(argv[1])).completeBaseName());
        if (!item.OpenImporter())
            return 1;
        item.UpdateMovieInfos();
        CTimelineItem timeline;
        timeline.SetAVManager(manager);
        if (!timeline.AppendItem(&item))
            return 1;
        std::unique_ptr<IProfile, void (*)(IProfile*)> profile(CreateProfile(), [](IProfile* p) {
            if (p)
                p->Release();
        });
        const std::string path = FABLECUT_BIN_DIR "/profile/3001.xml";
        if (!profile || !profile->LoadFile(path.c_str()))
            return 1;
        auto list = std::make_unique<VMOutPutTaskMgr>();
        // The profile area releases the copies the list hands it; none is shown here.
        QObject::connect(list.get(), &VMOutPutTaskMgr::signal_SettingSelectedOutputTaskItemProfile,
                         [](IProfile* p, bool, bool) {
                             if (p)
                                 p->Release();
                         });
        list->setAfterTaskAction(MakeUploadAfterTask);
        list->setAVManager(manager);
        list->setAVConverter(engine);
        list->setTimeLineItem(&timeline);
        list->setIProfile(profile.get());
        list->updateOutputMgrWidget();
        list->resize(700, 300);
        list->show();
        QTest::mouseClick(list->findChild<QToolButton*>("btnAddOutPutTask"), Qt::LeftButton);
        VMOutputTaskItem* row = list->taskItems().isEmpty() ? nullptr : list->taskItems().last();
        auto* start = row ? row->findChild<QToolButton*>("btnStopOrStart") : nullptr;
        if (!start || !QTest::qWaitFor([&] { return start->isVisible(); }, 60000))
            return 1;
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(start, Qt::LeftButton);
        const Moorland::ConvertTaskInfo2* record = nullptr;
        // Until the list itself counts the task as ended, or the row says
        // why it was not started.
        while ((!(record = row->getMOutputTask()->GetBaseConvertTaskInfo()) && row->failureMessage().isEmpty()) ||
               list->runningTaskCount() > 0)
            QTest::qWait(1);
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (record && record->GetState() == Moorland::CONVERT_TASK_FINISHED) {
            std::printf("click-to-finished %.3f\n", seconds);
            rc = 0;
        } else {
            std::fprintf(stderr, "the task did not finish: %s\n", row->failureMessage().toStdString().c_str());
        }
        list.reset();
    }
    engine->Release();
    manager->Release();
    return rc;
}
