/*
 * Joins the output task list and the profile area around one profile catalogue that the page owns.
 * initProfileNodeMgr builds the catalogue and picks the default profile, and
 * initProfileSettingPage hands the catalogue to the five pages, so it has to run after it.
 * initConnection then wires both sides: the list pushes a task's profile into the area or asks for
 * the current one, and the area reports the user's choice back. The upload panel on the online
 * page is rebound to the selected task's record whenever the selection or the page changes.
 */
#include "vexportpage.h"
#include "ui_vexportpage.h"

#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "IProfile.h"
#include "ProfileManager/ProfileNodeManager.h"
#include "ProfileManager/profileConfig.h"
#include "DevUtils/sys_pathutils.h"
#include "sysutils_dir.h"
#include "OutputTask/cmmoutputtask.h"
#include "OutputTask/vmoutputtaskmgr.h"
#include "OutputTask/vyoutubesettingwidget.h"
#include "YoutubeUpload/CUploadAfterTask.h"
#include "vprofiledevicepage.h"
#include "vprofileeditorpage.h"
#include "vprofileformatpage.h"
#include "vprofilelosslesspage.h"
#include "vprofilemanagerwidget.h"
#include "vprofileonlinepage.h"
#include "dialogs/VRichMessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QTimer>

namespace {
const char* const kSource = "src/ExportPage/vexportpage";
}

VExportPage::VExportPage(QWidget* parent) : QFrame(parent), ui(new Ui::VExportPage)
{
    ui->setupUi(this);
    // Registered by name so that an IProfile* can travel as an argument of queued signals.
    qRegisterMetaType<IProfile*>("IProfile*");
}

// Saves first, while the catalogue and its configuration still exist; the pointer is null when
// initProfileNodeMgr never ran. The default profile is released next, then the widgets go, and the
// catalogue last.
VExportPage::~VExportPage()
{
    if (m_pNodeMgr) {
        ProfileConfig* config = m_pNodeMgr->getProfileConfig();
        config->saveProfileCfg();
        config->execSaveData();
    }
    if (m_pDefaultProfile)
        m_pDefaultProfile->Release();
    m_pDefaultProfile = nullptr;
    // The task list and the pages point into the catalogue: they go first.
    delete ui->frmOutPutResListWidget;
    // Deleted by hand because child widgets would otherwise live until the QWidget base
    // destructor, which runs after the catalogue is deleted below.
    delete ui->frmOutPutProfileWidget;
    delete ui;
    delete m_pNodeMgr;
}

VMOutPutTaskMgr* VExportPage::taskList() const
{
    return ui->frmOutPutResListWidget;
}

VProfileManagerWidget* VExportPage::profileArea() const
{
    return ui->frmOutPutProfileWidget;
}

void VExportPage::SetAVManager(Moorland::IAVManager* pManager)
{
    ui->frmOutPutResListWidget->setAVManager(pManager);
}

void VExportPage::SetAVConverter(Moorland::IAVConverter* pConverter)
{
    ui->frmOutPutResListWidget->setAVConverter(pConverter);
}

void VExportPage::setTimeLineItem(const CTimelineItem* pTimeline)
{
    ui->frmOutPutResListWidget->setTimeLineItem(pTimeline);
}

int VExportPage::getOutputTaskCount() const
{
    return ui->frmOutPutResListWidget->getOutputTaskCount();
}

void VExportPage::updateOutputResListWidget()
{
    ui->frmOutPutResListWidget->updateOutputMgrWidget();
}

bool VExportPage::event(QEvent* e)
{
    return QFrame::event(e);
}

// Call this before initProfileSettingPage, which passes m_pNodeMgr on to the pages. Files beside
// the program are set as the application's library, profiles and icons; those under the home
// folder are the user's own library, profiles and configuration.
void VExportPage::initProfileNodeMgr()
{
    const QString sep = QDir::separator();
    const QString program = QCoreApplication::applicationDirPath();
    const QString home = CSysPathsEnumerater::EnumSystemPath(SYSPATH_APP_HOME);
    m_pNodeMgr = new ProfileNodeManager();
    ProfileConfig* config = m_pNodeMgr->getProfileConfig();
    config->setAppLibFilePath(program + sep + "all_profile.xml");
    config->setAppProfileDir(program + sep + "profile" + sep);
    config->setAppProfileIconDir(program + sep + "ICON" + sep);
    config->setAppName(QCoreApplication::applicationName());

    const QString custom = home + sep + "custom" + sep;
    if (!QuentaBased::dir_exists(custom.toUtf8().constData()))
        QB_GUARDED_VOID({ QuentaBased::make_dir(custom.toUtf8().constData()); });
    config->setUserProfileDir(custom);
    config->setUserLibFilePath(home + sep + "custom.xml");
    config->setConfigFilePath(home + sep + "profile_config.xml");
    config->setProfileCfgPath(home + sep + "profile.cfg");

    config->setCatDataTypeSupport(true);
    // The two load calls take no paths, so every setter above has to come before them.
    config->execLoadData();
    config->loadProfileCfg();
    // Asked for after both loads, so that notes from either are shown.
    TellKeptAsideFiles(config->takeKeptAsideNotes());

    const QString last = home + sep + "lastProfile.xml";
    QB_GUARDED_VOID({
        if (QFile::exists(last)) {
            IProfile* profile = CreateProfile();
            // On success the reference from CreateProfile passes to m_pDefaultProfile, which the
            // destructor releases. A profile that fails to load is released here, and a default
            // one is created instead.
            if (profile && profile->LoadFile(last.toUtf8().constData())) {
                m_pDefaultProfile = profile;
                GetQuentaException()->SetException(0, "get last profile.", __LINE__, kSource);
                return;
            }
            if (profile)
                profile->Release();
        }
        m_pDefaultProfile = config->createDefaultProfile();
        if (!m_pDefaultProfile)
            GetQuentaException()->SetException(QB_ERR_UNEXPECTED, "con't create DefaultProfile ", __LINE__, kSource);
    });

    m_pNodeMgr->beginUpdate(TUpdateFlag());
    m_pNodeMgr->endUpdate();
    // The default profile can still be null here, when neither loading nor creating gave one.
    ui->frmOutPutResListWidget->setDefaultIProfile(m_pDefaultProfile);
    ui->frmOutPutResListWidget->setProfileNodeMgr(m_pNodeMgr);
}

int VExportPage::SmallestWidth() const
{
    // The task list keeps its width; beside it the profile area's name bar
    // needs room for every page name in the current language.
    const auto* names = findChild<QListWidget*>("lstPageNames");
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    // QLayout::spacing() may return -1, which would narrow the sum, so it counts as 0.
    const int spacing = layout() ? std::max(0, layout()->spacing()) : 0;
    // With margins of 9, a list of 300, a spacing of 6 and a name bar of 500, the result is 9 +
    // 300 + 6 + 500 + 9 = 824.
    return margins.left() + taskList()->minimumWidth() + spacing + (names ? names->minimumWidth() : 0) +
           margins.right();
}

void VExportPage::TellKeptAsideFiles(const QStringList& notes)
{
    if (notes.isEmpty())
        return;
    // Told once the window is up, not in the middle of building it.
    const QString text = tr("Some profile files could not be read. They were kept aside and the defaults are "
                            "used:") +
                         "\n\n" + notes.join("\n\n");
    QPointer<VExportPage> self(this);
    // A zero timeout runs once control is back in the event loop. With this page as the context
    // object, the call is dropped if the page is destroyed first; the text is copied into the
    // lambda.
    QTimer::singleShot(0, this, [self, text] {
        if (self)
            ExecPromptMessageBox(text, QDialogButtonBox::Ok, QMessageBox::Warning);
    });
}

void VExportPage::initProfileSettingPage()
{
    VProfileManagerWidget* area = ui->frmOutPutProfileWidget;
    area->AddPage(new VProfileFormatPage(m_pNodeMgr, nullptr));
    area->AddPage(new VProfileDevicePage(m_pNodeMgr, nullptr));
    area->AddPage(new VProfileEditorPage(m_pNodeMgr, nullptr));
    area->AddPage(new VProfileLosslessPage(m_pNodeMgr, nullptr));
    area->AddPage(new VProfileOnlinePage(m_pNodeMgr, nullptr));
    // Connected after the pages are added, so a page change signalled while adding them does not
    // reach the slot.
    connect(area, &VProfileManagerWidget::signal_CurrentPageChanged, this,
            &VExportPage::slot_profileMgrWidgetCurrentPageChanged);
}

void VExportPage::initConnection()
{
    VMOutPutTaskMgr* list = ui->frmOutPutResListWidget;
    // A finished task's file is uploaded when the user asked for it.
    list->setAfterTaskAction(MakeUploadAfterTask);
    // The signal's third argument is dropped here, since the slot takes only two.
    connect(list, &VMOutPutTaskMgr::signal_SettingSelectedOutputTaskItemProfile, this,
            [this](IProfile* pProfile, bool bEnable, bool) {
                slot_SettingSelectedOutputTaskItemProfile(pProfile, bEnable);
            });
    connect(list, &VMOutPutTaskMgr::signal_GettingSelectedOutputTaskItemProfile, this,
            &VExportPage::slot_GettingSelectedOutputTaskItemProfile);
    connect(list, &VMOutPutTaskMgr::signal_selectedTaskItem_changed, this,
            &VExportPage::slot_selectedOutputTask_changed);
    // What the upload panel showed with no task selected is the new task's.
    connect(list, &VMOutPutTaskMgr::signal_TaskAddedWhileNoneSelected, this, [this](CMMOutputTask* task) {
        // The cast relies on the page registered under FUNC_ONLINE being a VProfileOnlinePage, as
        // initProfileSettingPage makes it.
        auto* online = static_cast<VProfileOnlinePage*>(
            ui->frmOutPutProfileWidget->GetPageByFunc(VProfileMgrPageWidget::FUNC_ONLINE));
        if (online && task)
            online->youtubeSettingWidget()->HandUnboundInfo(task->GetYoutubeInfo());
    });
    // Only a choice on the shown page reaches the task: showing a page does not.
    connect(ui->frmOutPutProfileWidget, &VProfileManagerWidget::signal_ProfileChosen, list,
            &VMOutPutTaskMgr::slot_CurProfileChanged);
    // Runs the other way from the connection above: the list asks the area to commit an edit still
    // in progress.
    connect(list, &VMOutPutTaskMgr::signal_CommitPendingEdit, ui->frmOutPutProfileWidget,
            &VProfileManagerWidget::CommitPendingEdit);
}

// Takes over one reference to the profile and releases it after the area has been given it, so a
// caller must pass a reference it can give away. With null, the shown profile stays and only the
// enabled state changes.
void VExportPage::slot_SettingSelectedOutputTaskItemProfile(IProfile* pProfile, bool bEnableSetting)
{
    if (pProfile) {
        ui->frmOutPutProfileWidget->SetProfile(pProfile);
        pProfile->Release();
    }
    ui->frmOutPutProfileWidget->SetEnableSetting(bEnableSetting);
}

// Answers the list's request by handing it the area's current profile. The account details are
// synchronised only when the online page is the one shown.
void VExportPage::slot_GettingSelectedOutputTaskItemProfile()
{
    ui->frmOutPutResListWidget->setIProfile(ui->frmOutPutProfileWidget->GetCurProfile());
    VProfileMgrPageWidget* page = ui->frmOutPutProfileWidget->GetCurrentPage();
    if (page && page->GetPageFution() == VProfileMgrPageWidget::FUNC_ONLINE)
        static_cast<VProfileOnlinePage*>(page)->SyncYoutubeAccountInfo();
}

void VExportPage::RebindUploadSettings()
{
    // The panel is rebound on every change, null when no task is selected, so
    // that it never holds the record of a removed task.
    auto* online =
        static_cast<VProfileOnlinePage*>(ui->frmOutPutProfileWidget->GetPageByFunc(VProfileMgrPageWidget::FUNC_ONLINE));
    if (online)
        online->SetYoutubeInfo(ui->frmOutPutResListWidget->getCurrentSelectedOutputTaskYoutubeVideInfo());
}

void VExportPage::slot_selectedOutputTask_changed()
{
    RebindUploadSettings();
}

// Showing the online page binds its panel to the selected task again; other pages have no upload
// panel to refresh.
void VExportPage::slot_profileMgrWidgetCurrentPageChanged(VProfileMgrPageWidget* pPage)
{
    if (pPage && pPage->GetPageFution() == VProfileMgrPageWidget::FUNC_ONLINE)
        RebindUploadSettings();
}
