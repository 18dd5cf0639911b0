// Pictures of the output page for looking at its layout: each of the five
// profile pages in English, German and Chinese, with task rows in each of
// their states. Usage: exportpage_screenshots <output folder>.

#include "AppConfigure/CAppFixedInfo.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "ConvertTaskInfo2.h"
#include "OutputTask/COutputTaskQueue.h"
#include "OutputTask/IOutputTaskAction.h"
#include "OutputTask/cmmoutputtask.h"
#include "ExportPage/vexportpage.h"
#include "OutputTask/vmoutputtaskitem.h"
#include "OutputTask/vmoutputtaskmgr.h"
#include "ExportPage/vprofilemanagerwidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace {

// Builds the output page afresh for each language, fills its list with six rows and grabs the page
// after switching to each profile. Data files are first copied from the build folder to the
// executable's folder, ahead of the calls that read the settings; a copy already there is kept, so
// a changed original is not picked up until the old copy is removed. The rows are not driven by
// real conversions: their records are filled by hand and the queue's signals are emitted directly.
void ShipFromBuild(const QString& name)
{
    const QString target = QCoreApplication::applicationDirPath() + "/" + name;
    if (QFileInfo::exists(target))
        return;
    const QString source = QStringLiteral(FABLECUT_BIN_DIR "/") + name;
    std::system(("cp -r '" + source + "' '" + target + "'").toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv)
{
    // Comes first because applicationDirPath, used by ShipFromBuild, needs the application object.
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);
    for (const char* name : {"all_profile.xml", "profile", "ICON", "DefaultInfo.xml", "AppConfig.en_US.xml"})
        ShipFromBuild(name);
    CAppFixedInfo::GetInstance()->ReadInfos();
    CAppVariableInfo::GetInstance()->ReadInfos();
    CAppVariableInfo::GetInstance()->InitInfos();
    // The skin the program applies at start-up.
    QFile css(QStringLiteral(FABLECUT_BIN_DIR "/skins/default/skin.css"));
    if (css.open(QIODevice::ReadOnly)) {
        QString sheet = QString::fromUtf8(css.readAll());
        // The sheet names its folder by a placeholder, which has to become a real path before Qt
        // parses it.
        sheet.replace("%skinpath%", QStringLiteral(FABLECUT_BIN_DIR "/skins/default"), Qt::CaseInsensitive);
        app.setStyleSheet(sheet);
    }

    // This array and the next run in parallel: entry p names the picture of the page that funcs[p]
    // opens.
    const char* pages[] = {"format", "device", "editor", "lossless", "online"};
    const VProfileMgrPageWidget::Function funcs[] = {
        VProfileMgrPageWidget::FUNC_FORMAT, VProfileMgrPageWidget::FUNC_DEVICE, VProfileMgrPageWidget::FUNC_EDITOR,
        VProfileMgrPageWidget::FUNC_LOSSLESS, VProfileMgrPageWidget::FUNC_ONLINE};
    for (const char* lang : {"en_US", "de_DE", "zh_CN"}) {
        // Installed before the page is built, so that texts translated during construction already
        // use this language.
        QTranslator translator;
        translator.load(QString(FABLECUT_BIN_DIR "/language/fablecut_%1.qm").arg(lang));
        app.installTranslator(&translator);

        // Declared before the page and so destroyed after it, because the rows' tasks are handed
        // pointers to these records.
        std::deque<Moorland::ConvertTaskInfo2> records(6);
        VExportPage page;
        page.resize(1100, 680);
        page.initProfileNodeMgr();
        page.initProfileSettingPage();
        page.initConnection();
        VMOutPutTaskMgr* list = page.taskList();
        for (int i = 0; i < 6; ++i) {
            VMOutputTaskItem* row = list->addOutputTask();
            Moorland::ConvertTaskInfo2& rec = records[i];
            std::memset(&rec, 0, sizeof rec);
            if (i == 0)
                continue; // new
            row->getMOutputTask()->SetBaseConvertTaskInfo(&rec);
            row->setConvertStart(true);
            row->setBtnStartConvertVisible(true);
            // Indexed by row: rows 1 to 5 get states 1, 2, 4, 5 and 5, with 42.7, 63, 100, 100 and
            // 100 percent. The first entry goes unused, since row 0 has already left the loop
            // body.
            const int states[] = {0, 1, 2, 4, 5, 5};
            rec.SetState(states[i]);
            rec.SetPercent(i == 1 ? 42.7 : i == 2 ? 63 : 100);
            if (i == 2)
                row->setConvertStart(false);
            // Each row draws what the queue reports about its task.
            emit list->queue()->taskPolled(row->getMOutputTask(), rec.GetState(), rec.GetPercent());
            // Rows 4 and 5 share a state; the failed upload, reported after the poll, sets the
            // last one apart.
            if (i == 5)
                emit list->queue()->uploadFailed(row->getMOutputTask(), UploadFailure::Timeout, false, QString(),
                                                 QString());
        }
        page.show();
        for (int p = 0; p < 5; ++p) {
            page.profileArea()->swithPageByFuction(funcs[p]);
            // Handling one batch of events can post more, such as layout and paint requests, so
            // several passes run before the grab.
            for (int k = 0; k < 5; ++k)
                app.processEvents();
            // Gives 15 pictures, for example de_DE_device.png for the second language and second
            // page.
            page.grab().save(QString("%1/%2_%3.png").arg(out, lang, pages[p]));
            // With EXPORTPAGE_SIZES set: the widths of the list and the area,
            // which must not change with the page or the language.
            if (std::getenv("EXPORTPAGE_SIZES"))
                std::fprintf(stderr, "%s %s list %d (hint %d min %d) area %d (hint %d min %d)\n", lang, pages[p],
                             list->width(), list->sizeHint().width(), list->minimumSizeHint().width(),
                             page.profileArea()->width(), page.profileArea()->sizeHint().width(),
                             page.profileArea()->minimumSizeHint().width());
        }
        // Taken out before the next round installs its own, so languages do not stack up.
        app.removeTranslator(&translator);
    }
    return 0;
}
