/*
 * Builds and runs the program's main window: it locks the media library, starts the platform and
 * media engine, and wires the source page, export page, managers and dialogs together with
 * signals. The constructor does this through init(), whose first failure is kept as text for
 * TellStartupError; run() then shows the window, loads the library and tells what went wrong on
 * the way. Load, save and camcorder results come back as slots, several of which open modal boxes,
 * so flags and cleared pointers guard against events that arrive meanwhile. Closing asks about
 * unsaved work and stores the settings, and the destructor frees the parts in dependency order.
 */
#include "mainwindow.h"

#include "keyfocusframe.h"

#include "ui_mainwindow.h"

#include "dialogs/AboutDialog.h"
#include "Basilvo.h"
#include "AppConfigure/CAppFixedInfo.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "CBaseException.h"
#include "CFolderLock.h"
#include "IAVConverter.h"
#include "IAVManager.h"
#include "QuentaLogger.h"
#include "dialogs/VDCPreferenceConvert.h"
#include "dialogs/VDCPreferenceDlg.h"
#include "dialogs/VDCPreferenceGeneral.h"
#include "dialogs/VDCPreferenceOthers.h"
#include "dialogs/VDCPreferenceTivo.h"
#include "dialogs/VRichMessageBox.h"
#include "CamcorderDectet/ccamdetectwatcher.h"
#include "ProjectData/cdcmediasrcmgr.h"
#include "ProjectData/cmprojectmgr.h"
#include "ProjectData/csourcedata.h"
#include "ProjectData/userfailuretext.h"
#include "ProjectData/ctimelineitem.h"
#include "sysplatform.h"
#include "sysutils_dir.h"
#include "sysutils_path.h"
#include "sysutils_stored.h"
#include "sysutils_string.h"
#include "utility/shownlocale.h"
#include "CamcorderDectet/vcamcorderdialog.h"
#include "Preview/vdcmainplayer.h"
#include "ExportPage/vexportpage.h"
#include "ProjectData/vimportmedialibdialog.h"
#include "MainPages/vresourcelib.h"
#include "MainPages/vsourcerpage.h"
#include "MainPages/vsourceworkspace.h"
#include "SourcePage/vtimelineview.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWindow>

#include <cstring>

namespace Fablecut {

namespace {

// Lower bound for the window before the screen and the export page are considered; FitMinimumSize
// may raise its width or shrink both sides.
const QSize kSmallestWindow(1024, 640);

// Shared by the About box and the camcorder dialog, which get no system frame; the main window
// does not use it.
const Qt::WindowFlags kFramelessWindowFlags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                                              Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                              Qt::WindowCloseButtonHint;

// Size of all screens joined, not of the primary one alone: two 1920x1080 screens side by side
// give 3840x1080, so a window stored on the second one still counts as being on the desktop.
// Without a screen 1024x768 stands in.
QSize DesktopSize()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry().size() : QSize(1024, 768);
}

} // namespace

// When init() stops early, m_initialized stays false and the window is still a valid object: run()
// then returns at once and TellStartupError has the reason. The platform pointer is released by
// this window in releaseRes, so the caller must not release it too.
MainWindow::MainWindow(IVantrel* platform, QWidget* parent) : QMainWindow(parent), m_platform(platform)
{
    m_fixedInfo = CAppFixedInfo::GetInstance();
    m_variableInfo = CAppVariableInfo::GetInstance();
    ui = new Ui::MainWindow;
    ui->setupUi(this);
    setUnifiedTitleAndToolBarOnMac(true);
    setContentsMargins(0, 0, 0, 0);
    // The smallest window in which the pages keep every text whole in each
    // language: below it the window stops shrinking instead of cutting them
    // (or scrolls them, where the screen is smaller).
    if (QScreen* shownOn = screen())
        setMinimumSize(FittedMinimum(kSmallestWindow, shownOn->availableGeometry(), QMargins()));
    else
        setMinimumSize(kSmallestWindow);
    // The pages exist since setupUi, so FitMinimumSize can ask the export page for its width even
    // if init() ended early. It is called directly here because ReTranslate schedules it only once
    // m_initialized is set.
    init();
    FitMinimumSize();
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::OtherFocusReason);
    new KeyFocusFrame(this);
}

// The layout is stored only after a complete start: a window whose init() ended early never loaded
// the stored layout and would overwrite it with a meaningless size. releaseRes reaches the pages
// through ui, so ui goes last.
MainWindow::~MainWindow()
{
    if (m_initialized)
        SaveMainWindowConfig();
    releaseRes();
    delete ui;
}

// Keeps the first error and drops later ones, since those are often just consequences of it.
// Nothing is shown here; a non-empty m_startupError is also what init() tests to stop.
void MainWindow::failStartup(const QString& text, QMessageBox::Icon icon)
{
    if (!m_startupError.isEmpty())
        return;
    m_startupError = text;
    m_startupErrorIcon = icon;
}

// Does nothing after a start without errors, so it can be called without a check beforehand.
void MainWindow::TellStartupError() const
{
    if (!m_startupError.isEmpty())
        ExecPromptMessageBox(m_startupError, QDialogButtonBox::Ok, m_startupErrorIcon);
}

// Returns true when the library may be used, even if the lock is weak; that case only leaves a
// text in m_startupWarning, which run() shows. On false failStartup has been given the reason and
// init() must go no further.
bool MainWindow::takeLibraryLock()
{
    // Two windows on one library each write their own list over the other's:
    // what the first imported after the second started would be lost. Only a
    // living window keeps the library: the lock goes with its process, and
    // whatever the lock file holds (nothing, a killed run's id, another home
    // folder's copy) says nothing.
    const QString home = m_variableInfo->GetAppHomePath();
    // On a first start the folder may not exist yet, and both the folder lock and the mark file
    // need it.
    QDir().mkpath(home);
    auto lock = std::make_unique<QuentaBased::CFolderLock>();
    const QString mark = QStringLiteral("library.lock");
    const QString markPath = QDir::toNativeSeparators(home + QDir::separator() + mark);
    switch (lock->Take(QFile::encodeName(home).toStdString(), QFile::encodeName(mark).toStdString())) {
    case QuentaBased::CFolderLock::State::Held:
        if (lock->Unguarded())
            m_startupWarning = tr("The media library in \"%1\" cannot be locked: \"%2\" is not a file the program can "
                                  "use. The program goes on, but do not start it a second time on this library "
                                  "while this window is open.")
                                   .arg(QDir::toNativeSeparators(home), markPath);
        else if (lock->MarkUnused())
            // The folder itself is locked, which holds on a local disk; a
            // network drive locks no folders, and there nothing would.
            m_startupWarning = tr("The media library in \"%1\" is locked, but \"%2\" is not a file the program can "
                                  "use for its lock. Remove or rename it: on a network drive a second start could "
                                  "open this library too.")
                                   .arg(QDir::toNativeSeparators(home), markPath);
        // Moving the lock into the member keeps it for as long as the window lives. In the two
        // failing cases the local pointer destroys it on return.
        m_libraryLock = std::move(lock);
        return true;
    case QuentaBased::CFolderLock::State::HeldByAnother:
        failStartup(tr("The media library in \"%1\" is already open in another window of the program. Use that "
                       "window, or close it and start the program again.")
                        .arg(QDir::toNativeSeparators(home)),
                    QMessageBox::Information);
        return false;
    default:
        // The C library's error text comes in the local 8-bit encoding, hence fromLocal8Bit and
        // not fromUtf8.
        failStartup(tr("The media library in \"%1\" cannot be opened: %2.")
                        .arg(QDir::toNativeSeparators(home), QString::fromLocal8Bit(std::strerror(lock->Error()))));
        return false;
    }
}

// The order is a chain of dependencies: the lock comes before anything that touches the library,
// the engine before the managers that receive its pointers, the preference and camcorder dialogs
// before the pages and actions that use them, and the menus before the language entries and
// ReTranslate. m_initialized is set last, so each early return leaves it false.
void MainWindow::init()
{
    m_appDir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    GetQuentaLogger()->SetLogFile(m_variableInfo->GetAppLogPath().toUtf8().constData(), false);
    if (!takeLibraryLock())
        return;
    // A missing platform, media manager or engine ends start-up here: nothing
    // below may call through a null pointer.
    try {
        initPlatform();
    } catch (const CBaseException& e) {
        // Copy takes a non-const pointer, hence the cast. The shared exception object then holds
        // the message after the caught one is gone.
        GetQuentaException()->Copy(const_cast<CBaseException*>(&e));
        failStartup(tr("The platform services could not be created (%1).").arg(QString::fromUtf8(e.GetExceptionMsg())));
    }
    // initPlatform can fail in two ways: by throwing, or by calling failStartup and returning
    // normally. Testing the error text covers both.
    if (!m_startupError.isEmpty())
        return;
    initMoorland();
    if (!m_avManager || !m_converter) {
        failStartup(tr("The media libraries could not be loaded: %1")
                        .arg(QString::fromUtf8(GetQuentaException()->GetExceptionMsg())));
        return;
    }
    initSourceData();
    initSourceMgr();
    initProjectMgr();
    initPreferenceDlg();
    initCamcorder();
    initSourcePage();
    initExportPage();
    initConnection();
    // Must exist before initMenus, because initActions connects the About action to it.
    m_about = new AboutDialog(this, kFramelessWindowFlags);
    initMenus();
    initLanguage();
    initMainToolBar();
    if (m_language)
        m_language->AddLangItem(this);
    ReTranslate();
    updateSkin();
    // Comes after the toolbar, texts and style sheet are in place. It may also show the window,
    // when the stored state is maximised.
    LoadMainWindowConfig();
    ui->btnTest->hide();
    m_initialized = true;
}

// Hands the product's data to the platform before Initialize is called, then sets up the skin and
// fetches the language provider. A null platform throws, which init() turns into a start-up error;
// a refused Initialize returns before the skin and language steps, leaving m_language unset by
// this method.
void MainWindow::initPlatform()
{
    if (!m_platform)
        throw CBaseException(10021003, "Bad pointer", __LINE__, __FILE__);
    IProductConfig* config = m_platform->GetProductConfig();
    config->SetConfigCallBack(this);
    config->SetConfigItem(102, m_fixedInfo->GetInfoValue("APPS_PRODUCT_CODE"));
    config->SetConfigItem(104, m_fixedInfo->GetInfoValue("APPS_PRODUCT_NAME"));
    config->SetConfigItem(101, m_fixedInfo->GetInfoValue("BRAND_KIND"));
    config->SetConfigItem(106, m_fixedInfo->GetInfoValue("product_lang"));
    config->SetConfigItem(105, m_fixedInfo->GetInfoValue("VERSION"));
    config->SetConfigItem(107, QCoreApplication::applicationFilePath());
    config->SetConfigItem(108, m_fixedInfo->GetInfoValue("APPS_HOME_PAGE_URL"));
    config->SetConfigItem(109, m_fixedInfo->GetInfoValue("APPS_EMAIL_URL"));
    config->SetConfigItem(110, m_fixedInfo->GetInfoValue("APPS_UPDATE_URL"));
    if (!m_platform->Initialize(7)) {
        // Told once the splash screen is gone; the program then ends.
        failStartup(tr("Init Vantrel falsed."));
        return;
    }
    const QString skin = GetSkinPath();
    if (IProductSkin* skinMgr = m_platform->GetSkinManager()) {
        IProductWindows* windows = m_platform->GetPlatformWindows();
        const QStringList sheets{QStringLiteral("platformLabel.css")};
        skinMgr->SetWindowStyleSheets(sheets, windows ? windows->GetWindow(2) : nullptr);
        skinMgr->SetWindowStyleSheets(sheets, windows ? windows->GetWindow(1) : nullptr);
        skinMgr->SetSkinFolder(skin, QStringLiteral("%skinpath%"));
    }
    // The provider belongs to the platform: it is never deleted here, and releaseRes clears the
    // pointer together with the platform's.
    m_language = m_platform->GetLanguageProvider();
}

// Maps the stored index to the engine's decoder name. Any other value, including a missing
// setting, which reads as 0, is repaired in the settings: a stored 3 becomes 4 and gives
// X264_DECODER.
QString MainWindow::ApplyDecoderIndex(CAppVariableInfo* settings)
{
    const int index = settings->GetInfoValue("H264DecoderIndex", QVariant()).toInt();
    if (index == 4)
        return QStringLiteral("X264_DECODER");
    if (index == 2)
        return QStringLiteral("INTEL_DECODER");
    if (index == 1)
        return QStringLiteral("CUDA_DECODER");
    settings->SetInfoValue("H264DecoderIndex", 4);
    return QStringLiteral("X264_DECODER");
}

// Accepts 1 to 4. Anything else, such as 0, 7 or a text that is no number, returns 4 and is also
// stored as 4, so the settings and the converter agree.
int MainWindow::ApplyMaxRunProgressCount(CAppVariableInfo* settings)
{
    bool ok = false;
    int count = settings->GetInfoValue("MaxRunProgressCount", 4).toInt(&ok);
    if (!ok || count < 1 || count > 4) {
        count = 4;
        settings->SetInfoValue("MaxRunProgressCount", 4);
    }
    return count;
}

// Turns the setting into a real number of cores. With 8 cores: 0 means all and gives 8, -1 gives
// 1, and 3 stays 3. Values out of range are repaired in the settings as well: 12 is stored as 8
// and gives 8, while -5 is stored as 0 and gives 8.
int MainWindow::ApplyUseCPUCore(CAppVariableInfo* settings, int cpuCount)
{
    const int cores = settings->GetInfoValue("UseCPUCore", 0).toInt();
    if (cores < -1) {
        settings->SetInfoValue("UseCPUCore", 0);
        return cpuCount;
    }
    if (cores > cpuCount) {
        settings->SetInfoValue("UseCPUCore", cpuCount);
        return cpuCount;
    }
    if (cores == -1)
        return 1;
    if (cores == 0)
        return cpuCount;
    return cores;
}

// Creates the media manager, then the converter built on it. Either may come back null; the method
// just returns then, and init() checks both pointers and reports the failure.
void MainWindow::initMoorland()
{
    m_avManager = CreateAVManager(m_appDir.toUtf8().constData(), nullptr);
    if (!m_avManager)
        return;
    m_avManager->SetOption("FFmpegVersion", "0");
    m_avManager->SetOption("SELECTED_DECODER", "NO_SELECTED_DECODER");
    const int index = m_variableInfo->GetInfoValue("H264DecoderIndex", QVariant()).toInt();
    // Checked here although ApplyDecoderIndex has its own fallback: for an unknown index
    // resetH264Decoder sets the manager's option and the stored index together, so both end at the
    // same decoder.
    if (index == 4 || index == 2 || index == 1)
        m_avManager->SetOption("SELECTED_DECODER", ApplyDecoderIndex(m_variableInfo).toUtf8().constData());
    else
        resetH264Decoder();
    m_converter = CreateAVConverter(m_avManager);
    if (!m_converter)
        return;
    m_converter->SetMaxRunProgressCount(ApplyMaxRunProgressCount(m_variableInfo));
    m_converter->SetUseCPUCore(ApplyUseCPUCore(m_variableInfo, QuentaBased::get_cpu_count()));
    const QString key = m_variableInfo->GetInfoValue("TivoMediaAccessKey", QString()).toString();
    m_avManager->SetOption("TiVoMediaAccessKey", key.toUtf8().constData());
}

// Falls back to the X264 decoder in the running manager and in the settings. Without a manager
// only the setting changes.
void MainWindow::resetH264Decoder()
{
    if (m_avManager)
        m_avManager->SetOption("SELECTED_DECODER", "X264_DECODER");
    m_variableInfo->SetInfoValue("H264DecoderIndex", 4);
}

void MainWindow::initSourceData()
{
    m_sourceData = new Fablecut::CSourceData;
}

// Needs initMoorland and initSourceData first, as the manager is given both of their pointers.
// m_sourceData stays owned by the window and must outlive this manager.
void MainWindow::initSourceMgr()
{
    m_srcMgr = new CDCMediaSrcMgr(this, m_avManager);
    m_srcMgr->SetSourceStructure(m_sourceData);
    m_srcMgr->SetAVManager(m_avManager);
}

void MainWindow::initProjectMgr()
{
    m_projectMgr = new CMProjectMgr(this, m_avManager);
    m_projectMgr->SetAudioBlackBGFile(m_appDir + QDir::separator() +
                                      m_variableInfo->GetInfoDefaultValue("ImageDirName").toString() +
                                      QDir::separator() + "blackbg4x3.png");
    // The lambda holds a plain copy of the library manager's pointer, so it would dangle once that
    // manager is deleted. releaseRes therefore clears the query before it deletes m_srcMgr.
    CDCMediaSrcMgr* library = m_srcMgr;
    m_projectMgr->SetItemQuery([library](const QString& path) { return library->slot_QueryItemByFullPath(path); });
}

void MainWindow::initPreferenceDlg()
{
    m_prefDlg = new VDCPreferenceDlg(this);
    m_prefDlg->AddPage(new VDCPreferenceGeneral(nullptr));
    m_prefDlg->AddPage(new VDCPreferenceConvert(m_converter, nullptr));
    m_prefDlg->AddPage(new VDCPreferenceTivo(m_avManager, nullptr));
    m_prefDlg->AddPage(new VDCPreferenceOthers(nullptr));
}

// The dialog's slots are connected before the window's. Qt calls directly connected slots in the
// order of connection, so the dialog hears of a camcorder first and the window's slots then see
// its current visibility.
void MainWindow::initCamcorder()
{
    m_camWatcher = new CCamDetectWatcher(this);
    m_camDialog = new VCamcorderDialog(this, kFramelessWindowFlags);
    m_camDialog->SetAVManager(m_avManager);
    connect(m_camWatcher, &CCamDetectWatcher::signal_OnCamCorderConnect, m_camDialog,
            &VCamcorderDialog::slot_OnCamCorderConnect);
    connect(m_camWatcher, &CCamDetectWatcher::signal_OnCamCorderDisConnect, m_camDialog,
            &VCamcorderDialog::slot_OnCamCorderDisConnect);
    connect(m_camWatcher, &CCamDetectWatcher::signal_OnCamCorderConnect, this, &MainWindow::slot_OnCamCorderConnect);
    connect(m_camWatcher, &CCamDetectWatcher::signal_OnCamCorderDisConnect, this,
            &MainWindow::slot_OnCamCorderDisConnect);
    // Installed last, when both receivers are connected, so that a notice sent from here on is not
    // lost.
    m_camWatcher->InstallConnectionCallBack();
}

// Makes the hidden dialog used once for imports and once for backups. Label and bar are handed to
// the dialog, which owns them from then on.
QProgressDialog* MainWindow::makeProgressDialog()
{
    auto* dialog = new QProgressDialog(this);
    // By default the dialog resets and hides itself when its value reaches the maximum. With both
    // switched off, whoever runs the work has to close it when the work ends.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowCloseButtonHint);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowOpacity(0.8);
    auto* label = new QLabel(this);
    label->setWordWrap(true);
    dialog->setLabel(label);
    // The bar counts files: k of n.
    auto* bar = new QProgressBar(dialog);
    bar->setFormat(QStringLiteral("%v / %m"));
    bar->setAlignment(Qt::AlignCenter);
    dialog->setBar(bar);
    // Return and Enter, pressed while the work runs, do not cancel it: the
    // Cancel button is no default button; it cancels when clicked, and
    // Escape cancels as in every dialog.
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    dialog->setMinimumWidth(420);
    // Qt 5 shows a progress dialog by itself 4 s after it is made: it must
    // show only while its import or backup runs.
    dialog->reset();
    dialog->hide();
    return dialog;
}

// Gives the source page the shared objects made earlier: engine, source data, camcorder dialog and
// project manager. The page keeps working with them, so releaseRes deletes the page before them.
void MainWindow::initSourcePage()
{
    m_importDlg = makeProgressDialog();
    m_importDlg->setObjectName("importProgressDialog");
    ui->pgSource->SetImportDialog(m_importDlg);
    m_backupDlg = makeProgressDialog();
    m_backupDlg->setObjectName("backupProgressDialog");
    ui->pgSource->SetBackupProgressDlg(m_backupDlg);
    ui->pgSource->GetSourceWorkSpace()->setSourceData(m_sourceData);
    ui->pgSource->SetAVManager(m_avManager);
    ui->pgSource->SetCamcorderDlg(m_camDialog);
    connect(ui->pgSource, &VSourcerPage::signal_TimeLineItemChildCountIsZero, this,
            &MainWindow::slot_TimeLineItemChildCountIsZero);
    ui->pgSource->setProjectMgr(m_projectMgr);
    // The direction is easy to misread: the main player becomes an event filter on this window and
    // sees the window's events before the window does. MainWindow::eventFilter plays no part in
    // it.
    installEventFilter(ui->pgSource->GetMainPlayer());
    ui->btnSourcePage->setChecked(true);
}

// The export page works on the timeline item that belongs to the source page's timeline view, so
// both pages show one timeline. The engine pointers and this item are set before the page's own
// init calls. Because of the shared item, releaseRes deletes the export page first.
void MainWindow::initExportPage()
{
    ui->pgExport->SetAVManager(m_avManager);
    ui->pgExport->SetAVConverter(m_converter);
    ui->pgExport->setTimeLineItem(ui->pgSource->GetTimeLineView()->getTimeLineItem());
    ui->pgExport->initProfileNodeMgr();
    ui->pgExport->initProfileSettingPage();
    ui->pgExport->initConnection();
}

// Joins page, library manager and project manager. Requests go from the page to the library
// manager, whose progress and results come back to the page; finished or cancelled imports also
// reach the project manager. Library load, export and save results pass through this window, since
// it shows the dialogs and messages for them.
void MainWindow::initConnection()
{
    VSourcerPage* page = ui->pgSource;
    VResourceLib* lib = page->GetSourceWorkSpace()->GetResourceLib();
    connect(page, &VSourcerPage::signal_MediasLib_importSelected, m_srcMgr, &CDCMediaSrcMgr::slot_ImportMediaFiles);
    connect(page, &VSourcerPage::signal_canceledImportSource, m_srcMgr, &CDCMediaSrcMgr::slot_CancelImport);
    // The rename slot is overloaded, so the version with two strings has to be named for the
    // connect to compile.
    connect(page, &VSourcerPage::signal_MeidasSource_RenameFinished, m_srcMgr,
            QOverload<QString, QString>::of(&CDCMediaSrcMgr::slot_RenameSourceDataItem));
    connect(page, &VSourcerPage::signal_MediasLib_DelSelected, m_srcMgr, &CDCMediaSrcMgr::slot_RemoveSourceDataItem);
    // The window hands exports on itself, so that a refused or failed export
    // is reported.
    connect(page, &VSourcerPage::signal_MediasLib_exportLibrary, this, &MainWindow::slot_ExportMediaLibrary);
    connect(page, &VSourcerPage::signal_MediasLib_importLibrary, this, &MainWindow::slot_LoadMediaSourcefromFile);
    connect(this, &MainWindow::signal_showCamcorderWizard, page, &VSourcerPage::slot_showCamcorderWizard);
    connect(this, &MainWindow::signal_CamcorderDisconnected, page, &VSourcerPage::slot_CamcorderDisconnected);
    connect(this, &MainWindow::signal_ImportMeidaFiles, lib, &VResourceLib::slot_importSelectedMediaSource);
    connect(this, &MainWindow::signal_ImportMediaFloder, lib, &VResourceLib::slot_MediasLib_importFolder);
    // Signal connected to signal: emitting it here makes the source page emit its own signal of
    // that name, so listeners of the page need not know this window.
    connect(this, &MainWindow::signal_importSourceLibFinished, page, &VSourcerPage::signal_importSourceLibFinished);
    connect(m_srcMgr, &CDCMediaSrcMgr::signal_InitImporterFailed, page, &VSourcerPage::slot_InitImporterFailed);
    connect(m_srcMgr, &CDCMediaSrcMgr::signal_BeforeImportSingleFile, page, &VSourcerPage::slot_BeforeImportSingleFile);
    connect(m_srcMgr, &CDCMediaSrcMgr::signal_OnSingleFileImportFinished, page,
            &VSourcerPage::slot_OnSingleFileImportFinished);
    connect(m_srcMgr, &CDCMediaSrcMgr::signal_OnSingleFileImportFailed, page,
            &VSourcerPage::slot_OnSingleFileImportFailed);
    connect(m_srcMgr, &CDCMediaSrcMgr::signal_OnAllFilesImportFinished, page,
            &VSourcerPage::slot_OnAllFilesImportFinished);
    connect(m_srcMgr, &CDCMediaSrcMgr::signal_OnAllFilesImportFinished, m_projectMgr,
            &CMProjectMgr::slot_OnAllFilesImportFinished);
    connect(m_srcMgr, &CDCMediaSrcMgr::signal_OnImportCancelled, page, &VSourcerPage::slot_OnImportCancelled);
    connect(m_srcMgr, &CDCMediaSrcMgr::signal_OnImportCancelled, m_projectMgr, &CMProjectMgr::slot_OnImportCancelled);
    connect(m_srcMgr, &CDCMediaSrcMgr::signal_LoadMediaSrcFileFinished, this,
            &MainWindow::slot_LoadMediaSrcFileFinished);
    connect(m_srcMgr, &CDCMediaSrcMgr::signal_LoadMediaSrcFileFailed, this, &MainWindow::slot_LoadMediaSrcFileFailed);
    connect(m_srcMgr, &CDCMediaSrcMgr::signal_InitSerializerFailed, this, &MainWindow::slot_InitSerializerFailed);
    connect(m_srcMgr, &CDCMediaSrcMgr::signal_SaveMediaSrcFileFinished, this,
            &MainWindow::slot_SaveMediaSrcFileFinished);
    // Each import that cannot be kept is told again.
    connect(m_srcMgr, &CDCMediaSrcMgr::signal_OnAllFilesImportFinished, this, [this] { m_libraryUnsavedTold = false; });
    connect(m_srcMgr, &CDCMediaSrcMgr::signal_OnImportCancelled, this, [this] { m_libraryUnsavedTold = false; });
    // Files the project manager asks for take the same way as files chosen by the user: into the
    // page's import slot, which leads on to the library manager.
    connect(m_projectMgr, &CMProjectMgr::signal_ImportFilesQuery, page, &VSourcerPage::slot_MediasLib_importSelected);
}

// Creates the actions without texts; ReTranslate fills those in, so a language change needs no new
// actions. m_prefDlg and m_about must already exist, as they are the receivers of two connections.
void MainWindow::initActions()
{
    m_actImportFiles = new QAction(this);
    m_actImportFolder = new QAction(this);
    m_actExit = new QAction(this);
    m_actPreferences = new QAction(this);
    m_actHelp = new QAction(this);
    m_actHelp->setShortcut(QKeySequence::HelpContents);
    m_actShortcuts = new QAction(this);
    m_actUpdate = new QAction(this);
    m_actAbout = new QAction(this);
    m_actImportFiles->setObjectName("actImportFiles");
    m_actImportFolder->setObjectName("actImportFolder");
    // Triggering the action emits this window's signal, which initConnection has tied to the
    // resource library's import slot.
    connect(m_actImportFiles, &QAction::triggered, this, &MainWindow::signal_ImportMeidaFiles);
    connect(m_actImportFolder, &QAction::triggered, this, &MainWindow::signal_ImportMediaFloder);
    connect(m_actExit, &QAction::triggered, this, &QWidget::close);
    connect(m_actPreferences, &QAction::triggered, m_prefDlg, &VDCPreferenceDlg::exec);
    connect(m_actHelp, &QAction::triggered, this, &MainWindow::slot_OpenHelpPage);
    connect(m_actShortcuts, &QAction::triggered, this, &MainWindow::slot_OpenShotcutHelp);
    connect(m_actUpdate, &QAction::triggered, this, &MainWindow::slot_execUpdate);
    connect(m_actAbout, &QAction::triggered, m_about, &QWidget::show);
}

// The language menu goes inside the tools menu and is still empty here; initLanguage adds its
// entries. Titles are set later by ReTranslate.
void MainWindow::initMenus()
{
    initActions();
    m_menuFile = new QMenu(this);
    m_menuTools = new QMenu(this);
    m_menuLanguage = new QMenu(this);
    m_menuHelp = new QMenu(this);
    m_menuFile->setWindowOpacity(0.75);
    m_menuLanguage->setWindowOpacity(0.75);
    m_menuHelp->setWindowOpacity(0.75);
    m_menuFile->addAction(m_actImportFiles);
    m_menuFile->addAction(m_actImportFolder);
    m_menuFile->addSeparator();
    m_menuFile->addAction(m_actExit);
    m_menuTools->addAction(m_actPreferences);
    m_menuTools->addMenu(m_menuLanguage);
    m_menuHelp->addAction(m_actHelp);
    m_menuHelp->addSeparator();
    m_menuHelp->addAction(m_actUpdate);
    m_menuHelp->addAction(m_actAbout);
    menuBar()->addMenu(m_menuFile);
    menuBar()->addMenu(m_menuTools);
    menuBar()->addMenu(m_menuHelp);
}

// Fills the language menu and restores the stored choice. The group is exclusive by default, so
// one entry at most carries the check mark. If the stored code matches no entry, nothing is
// checked and the provider keeps the language it has.
void MainWindow::initLanguage()
{
    m_langGroup = new QActionGroup(this);
    connect(m_langGroup, &QActionGroup::triggered, this, &MainWindow::slot_switchLanguage);
    if (!m_language)
        return;
    m_language->AddLangItem(this);
    const QStringList codes = m_language->GetLanguageCodes();
    const QString stored = m_variableInfo->GetInfoValue("LastUseLanguage", QVariant()).toString();
    const QStringList names = m_language->GetLanguageNames();
    // Only indexes both lists hold get an entry.
    for (int i = 0; i < names.size() && i < codes.size(); ++i) {
        auto* action = new QAction(names[i], this);
        action->setCheckable(true);
        // slot_switchLanguage reads the code back from here; the visible text is only the
        // language's name.
        action->setData(codes[i]);
        m_menuLanguage->addAction(action);
        m_langGroup->addAction(action);
        if (codes[i] == stored) {
            // setChecked does not emit triggered, so slot_switchLanguage is not run and the
            // language has to be set explicitly. This also avoids writing the setting back during
            // start-up.
            action->setChecked(true);
            m_language->SetLanguage(codes[i]);
        }
    }
}

// addWidget moves the page buttons out of their place in the form and into the toolbar. The
// expanding policy lets them take the toolbar's whole width.
void MainWindow::initMainToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setMovable(false);
    m_toolBar->addWidget(ui->frmSwitchBtns);
    ui->frmSwitchBtns->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addToolBar(m_toolBar);
}

// Largest minimum size that still fits the free screen area together with the window frame. For
// 1024x640 on a free area of 800x600, with a frame of 1 at the left, right and bottom and 30 at
// the top, the room is 798x569 and so is the result. On 1920x1080 it stays 1024x640. The room is
// never taken as less than 200x150, so an odd geometry cannot give a zero or negative size.
QSize MainWindow::FittedMinimum(QSize smallest, QRect available, QMargins frame)
{
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    return smallest.boundedTo(room.expandedTo(QSize(200, 150)));
}

// Sets the minimum size for the current screen, language and frame, then fits the stored layout
// into the free area. It runs after start-up, after a language change, when the window is shown or
// changes screen, and when its frame changes, so it must give the same result when repeated.
void MainWindow::FitMinimumSize()
{
    // The pages are laid out whole for the smallest window. A screen whose
    // free area is smaller (a small screen, or a large scale factor) gets a
    // window that fits it, in which the pages scroll.
    const QSize smallest(std::max(kSmallestWindow.width(), ui->pgExport->SmallestWidth()), kSmallestWindow.height());
    QScreen* shownOn = screen();
    if (!shownOn) {
        setMinimumSize(smallest);
        return;
    }
    const QRect area = shownOn->availableGeometry();
    // Frame margins are known only once a native window exists; before that they count as zero,
    // and a later call corrects the result.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    setMinimumSize(FittedMinimum(smallest, area, frame));
    // The size the program chose (the stored layout) is brought into the
    // free area once the window is shown; a size the user or a caller gave
    // the window is theirs.
    if (!isVisible() || isMaximized() || isFullScreen() || m_chosenSize.isEmpty() ||
        (size() != m_chosenSize && size() != m_fittedSize))
        return;
    // Asking for the largest possible widget size makes FittedMinimum return the free room itself.
    const QSize room = FittedMinimum(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), area, frame);
    // Always starts from m_chosenSize, not from the present size, so a window shrunk on a small
    // screen grows back on a larger one. For a stored 1400x900 and a room of 1280x690 the fitted
    // size is 1280x690.
    const QSize fitted = m_chosenSize.boundedTo(room);
    if (fitted != size())
        resize(fitted);
    if (fitted == m_chosenSize)
        return;
    // Remembered so that the next call recognises this size as its own, and so that
    // SaveMainWindowConfig stores the chosen size in its place.
    m_fittedSize = fitted;
    QRect placed(pos(), fitted.grownBy(frame));
    // pos() includes the frame, so the framed size is used. The + 1 is needed because
    // QRect::right() is left + width - 1. With an area from 0 to 1919 and a framed width of 1282,
    // a left edge at 900 moves to 1920 - 1282 = 638. The outer max wins if the window is wider
    // than the area, keeping the left edge visible; the next line does the same for the top.
    placed.moveLeft(std::max(area.left(), std::min(placed.left(), area.right() + 1 - placed.width())));
    placed.moveTop(std::max(area.top(), std::min(placed.top(), area.bottom() + 1 - placed.height())));
    if (placed.topLeft() != pos())
        move(placed.topLeft());
}

// Sets the texts of the form, menus and progress dialogs anew. It can run before the menus or
// dialogs exist, hence the checks.
void MainWindow::ReTranslate()
{
    ui->retranslateUi(this);
    // The pages retranslate on the same change; their new smallest sizes are
    // known once they have.
    if (m_initialized)
        QTimer::singleShot(0, this, &MainWindow::FitMinimumSize);
    // m_menuFile stands for all menus and actions: initMenus creates the actions first and the
    // menus right after, with no way out in between.
    if (m_menuFile) {
        m_menuFile->setTitle(tr("&File", "文件"));
        m_menuTools->setTitle(tr("&Tools", "工具"));
        m_menuHelp->setTitle(tr("&Help", "帮助"));
        m_menuLanguage->setTitle(tr("&Language", "语言"));
        m_actImportFiles->setText(tr("&Import Media Files", "导入媒体文件"));
        m_actImportFolder->setText(tr("Import a Media &Floder", "导入媒体文件夹"));
        m_actExit->setText(tr("E&xit", "退出"));
        m_actPreferences->setText(tr("&Preference", "首选项"));
        m_actHelp->setText(tr("&Help", "帮助"));
        m_actShortcuts->setText(tr("&Keyboard Shortcuts", "键盘快捷键"));
        m_actUpdate->setText(tr("&Update", "升级"));
        m_actAbout->setText(tr("&About", "关于"));
    }
    if (m_importDlg)
        m_importDlg->setCancelButtonText(tr("Cancel"));
    if (m_backupDlg)
        m_backupDlg->setCancelButtonText(tr("Cancel"));
}

// ReadURLInfos comes first, because updatePlatformInfo passes on the addresses that m_fixedInfo
// then holds for the new language. The code is stored last, and initLanguage picks it up at the
// next start.
void MainWindow::slot_switchLanguage(QAction* pAction)
{
    const QString code = pAction->data().toString();
    m_fixedInfo->ReadURLInfos(code);
    updatePlatformInfo();
    if (m_language)
        m_language->SetLanguage(code);
    m_variableInfo->SetInfoValue("LastUseLanguage", code);
}

// Repeats only those items of initPlatform that depend on the language. The two lists must use the
// same numbers for the same values.
void MainWindow::updatePlatformInfo()
{
    if (!m_platform)
        return;
    IProductConfig* config = m_platform->GetProductConfig();
    config->SetConfigItem(108, m_fixedInfo->GetInfoValue("APPS_HOME_PAGE_URL"));
    config->SetConfigItem(109, m_fixedInfo->GetInfoValue("APPS_EMAIL_URL"));
    config->SetConfigItem(110, m_fixedInfo->GetInfoValue("APPS_UPDATE_URL"));
}

// ---- Skin ----

QString MainWindow::GetSkinPath()
{
    QString path = QDir::toNativeSeparators(m_variableInfo->GetInfoValue("CurSkinPath", QVariant()).toString());
    if (path.isEmpty() || !QuentaBased::dir_exists(path.toUtf8().constData())) {
        QString store = QDir::toNativeSeparators(m_variableInfo->GetInfoValue("SkinsStorePath", QVariant()).toString());
        if (!QuentaBased::dir_exists(store.toUtf8().constData())) {
            store = QCoreApplication::applicationDirPath();
            if (store.isEmpty())
                store = QDir::toNativeSeparators(
                    QString::fromUtf8(QuentaBased::extract_file_path(QuentaBased::get_executable_path()).c_str()));
        }
        path = store + QDir::separator() + m_variableInfo->GetInfoDefaultValue("CurSkinName").toString();
    }
    // Forward slashes matter because updateSkin puts this path into the style sheet, where a
    // backslash starts an escape.
    return QDir::fromNativeSeparators(path);
}

// Reads the style sheet from disk and applies it to the whole application. Without a skin.css the
// present style stays, though the player has been given the folder by then.
void MainWindow::updateSkin()
{
    const QString folder = GetSkinPath();
    // The empty main player shows the skin's start picture.
    ui->pgSource->GetMainPlayer()->SetSkinPath(folder);
    const QString file = QDir::toNativeSeparators(folder + QDir::separator() + "skin.css");
    if (!QFile::exists(file))
        return;
    QFile css(file);
    css.open(QIODevice::ReadOnly);
    QString text = QString::fromLatin1(css.readAll());
    // The sheet names its pictures relative to this placeholder, since the folder is known only at
    // run time.
    text.replace(QStringLiteral("%skinpath%"), folder, Qt::CaseInsensitive);
    qApp->setStyleSheet(text);
    if (m_platform) {
        if (IProductSkin* skin = m_platform->GetSkinManager())
            skin->Refresh();
    }
}

// ---- Layout ----

QPoint MainWindow::PlacedPosition(int x, int y, QSize window, QSize desktop, QSize defaults)
{
    if (x >= desktop.width() || x <= -window.width())
        x = (desktop.width() - defaults.width()) / 2;
    if (y >= desktop.height() || y <= -window.height())
        y = (desktop.height() - defaults.height()) / 2;
    return QPoint(x, y);
}

// For a maximised window only the flag is written, so the size and position stored earlier survive
// and LoadMainWindowConfig can restore them. Otherwise the size is stored as at least the default
// size.
void MainWindow::SaveMainWindowConfig()
{
    if (isMaximized()) {
        m_variableInfo->SetInfoValue("MainWindowMaximise", true);
        return;
    }
    const int dw = m_variableInfo->GetInfoDefaultValue("MainWindowWidth").toInt();
    const int dh = m_variableInfo->GetInfoDefaultValue("MainWindowHeight").toInt();
    m_variableInfo->SetInfoValue("MainWindowPosX", x());
    m_variableInfo->SetInfoValue("MainWindowPosY", y());
    m_variableInfo->SetInfoValue("MainWindowMaximise", false);
    // A layout the screen could not hold stays stored for a screen that can.
    const QSize kept = !m_fittedSize.isEmpty() && size() == m_fittedSize ? m_chosenSize : size();
    m_variableInfo->SetInfoValue("MainWindowWidth", qMax(kept.width(), dw));
    m_variableInfo->SetInfoValue("MainWindowHeight", qMax(kept.height(), dh));
}

// A missing size reads as 0, so qMax then picks the default; a stored size below the default is
// raised to it too.
void MainWindow::LoadMainWindowConfig()
{
    // A window that opens maximised first gets the size and place saved before
    // it was maximised (or the defaults): un-maximising goes back to them.
    const bool maximised = m_variableInfo->GetInfoValue("MainWindowMaximise", false).toBool();
    const int dw = m_variableInfo->GetInfoDefaultValue("MainWindowWidth").toInt();
    const int dh = m_variableInfo->GetInfoDefaultValue("MainWindowHeight").toInt();
    const int w = m_variableInfo->GetInfoValue("MainWindowWidth", QVariant()).toInt();
    const int h = m_variableInfo->GetInfoValue("MainWindowHeight", QVariant()).toInt();
    // Resized before it is moved, because PlacedPosition needs the final size to tell whether any
    // part is on the desktop.
    resize(qMax(w, dw), qMax(h, dh));
    const QSize desktop = DesktopSize();
    const int x = m_variableInfo->GetInfoValue("MainWindowPosX", (desktop.width() - dw) / 2).toInt();
    const int y = m_variableInfo->GetInfoValue("MainWindowPosY", (desktop.height() - dh) / 2).toInt();
    move(PlacedPosition(x, y, size(), desktop, QSize(dw, dh)));
    // Taken from size(), not from the stored numbers, so it holds what the window really got after
    // its minimum size was applied. FitMinimumSize and SaveMainWindowConfig compare against it.
    m_chosenSize = size();
    if (maximised)
        showMaximized();
}

// ---- Run and the library reload ----

void MainWindow::runLoadDialog()
{
    VImportMediaLibDialog* dialog = m_loadDlg;
    m_runningLoadDlg = dialog;
    dialog->exec();
    m_runningLoadDlg = nullptr;
    // Closed while it ran: it goes now that its exec() has returned.
    if (m_loadDlg != dialog)
        delete dialog;
}

// Ends the load on the screen and may be called when no dialog is open. Afterwards m_loadDlg is
// null, which is what lets slot_LoadMediaSourcefromFile accept the next load.
void MainWindow::closeLoadDialog()
{
    if (!m_loadDlg)
        return;
    VImportMediaLibDialog* dialog = m_loadDlg;
    // Cleared before accept(), so that code run by accept() already sees no load dialog, and so
    // that runLoadDialog recognises the dialog as its own to delete.
    m_loadDlg = nullptr;
    dialog->accept();
    // A box shown inside the dialog's exec() runs its own event loop, which
    // would delete a dialog whose exec() is still on the stack: that one is
    // deleted by runLoadDialog once it returns.
    if (dialog != m_runningLoadDlg)
        dialog->deleteLater();
}

// Lists the names one per line in a single box; an empty list shows nothing.
void MainWindow::TellCutOffTasks(const QStringList& names)
{
    if (names.isEmpty())
        return;
    ExecPromptMessageBox(tr("The program ended while these conversions were running; their files were not "
                            "finished:\n\n%1\n\nAdd them to the tasks again to make them.")
                             .arg(names.join("\n")),
                         QDialogButtonBox::Ok, QMessageBox::Warning);
}

// Second half of the start, called after construction. The messages follow the library load, so
// they do not lie under its dialog, and the camcorder question comes last.
void MainWindow::run()
{
    if (!m_initialized)
        return;
    // Created before the load is requested: should the load end during the request itself,
    // closeLoadDialog finds this dialog and clears m_loadDlg, and the check below then skips an
    // exec() that nothing would end.
    m_loadDlg = new VImportMediaLibDialog(this);
    show();
    activateWindow();
    // While this flag is set, a failure signal from the serializer is taken as the refusal of this
    // very request; slot_InitSerializerFailed notes it in m_requestRefused.
    m_requesting = true;
    m_requestRefused = false;
    m_srcMgr->slot_LoadMediaSourceFromDefaultFile();
    m_requesting = false;
    if (m_loadDlg && !m_requestRefused)
        runLoadDialog();
    // From here on slot_OnCamCorderConnect asks about new camcorders. Those connected earlier are
    // caught by showCamcorderDialogAfterInit below.
    m_ready = true;
    if (!m_startupWarning.isEmpty())
        ExecPromptMessageBox(m_startupWarning, QDialogButtonBox::Ok, QMessageBox::Warning);
    TellUnreadSettings(CAppVariableInfo::TakeUnreadSettings());
    // A library that cannot be written is said before anything is imported.
    const QByteArray library = QFile::encodeName(m_srcMgr->GetDefaultLibraryFile());
    // The check reports trouble by an exception, which the guard turns into false; its message is
    // then read from the shared exception object before anything else can replace it.
    if (!QuentaBased::CallGuardedVoid(__LINE__, __FILE__,
                                      [&] { QuentaBased::check_stored_file_savable(library.constData()); }))
        TellLibraryNotKept(QString::fromUtf8(GetQuentaException()->GetExceptionMsg()));
    showCamcorderDialogAfterInit();
    activateWindow();
}

void MainWindow::slot_LoadMediaSourcefromFile(QString path)
{
    if (m_loadDlg)
        return; // one load at a time; the running one has its dialog
    m_requesting = true;
    m_requestRefused = false;
    // Unlike in run(), the dialog is made only after the request was accepted. This counts on the
    // finished or failed signal arriving after this call has returned, since only then is there a
    // dialog to close.
    const bool started = m_srcMgr->LoadMediaSourcefromFile(path);
    m_requesting = false;
    if (!started || m_requestRefused) {
        // The refusal's failure signal arrives later and finds no dialog.
        ExecPromptMessageBox(tr("The media library is busy loading or saving. Please import the library list "
                                "again in a moment."),
                             QDialogButtonBox::Ok, QMessageBox::Warning);
        return;
    }
    m_loadDlg = new VImportMediaLibDialog(this);
    runLoadDialog();
}

// Recognises only a refusal signalled during the request call. Outside it m_requesting is false
// and the signal is ignored here.
void MainWindow::slot_InitSerializerFailed()
{
    if (m_requesting)
        m_requestRefused = true;
}

void MainWindow::slot_ExportMediaLibrary(QString path)
{
    m_requesting = true;
    m_requestRefused = false;
    const bool started = m_srcMgr->SaveMediaSourcetoFile(path);
    m_requesting = false;
    if (!started || m_requestRefused) {
        ExecPromptMessageBox(tr("The media library is busy loading or saving. Please export it again in a moment."),
                             QDialogButtonBox::Ok, QMessageBox::Warning);
        return;
    }
    // Set only for an accepted export. slot_SaveMediaSrcFileFinished compares it with the finished
    // file to tell an export from the library's own saves.
    m_exportPath = path;
}

// Collects one line for each file and shows a single box. An empty file is told first, since there
// was nothing to keep; otherwise the text depends on whether a copy was kept.
void MainWindow::TellUnreadSettings(const QList<CAppVariableInfo::UnreadSettings>& unread)
{
    QStringList lines;
    for (const CAppVariableInfo::UnreadSettings& file : unread) {
        const QString path = QDir::toNativeSeparators(file.path);
        if (file.empty)
            lines << tr("The settings file \"%1\" was empty.").arg(path);
        else if (!file.keptAs.isEmpty())
            lines << tr("The settings file \"%1\" could not be read; it was kept as \"%2\".")
                         .arg(path, QDir::toNativeSeparators(file.keptAs));
        else
            lines << tr("The settings file \"%1\" could not be read.").arg(path);
    }
    if (lines.isEmpty())
        return;
    ExecPromptMessageBox(lines.join("\n") + "\n\n" + tr("The default settings are used."), QDialogButtonBox::Ok,
                         QMessageBox::Warning);
}

// An empty reason gets a general wording, so the sentence never has a gap after the colon.
QString MainWindow::LibraryNotKeptText(const QString& reason) const
{
    const QString why = reason.isEmpty() ? tr("it could not be written") : UserFailureText::Explain(reason);
    return tr("The media library cannot be saved in \"%1\": %2. What you import is shown until the program ends, "
              "but it is not kept for the next start.")
        .arg(QDir::toNativeSeparators(m_srcMgr->GetDefaultLibraryFile()), why);
}

// Shows the warning once until m_libraryUnsavedTold is reset, which happens after a successful
// save of the default library and after each finished or cancelled import. Without the flag a
// read-only folder would bring up a box at every save.
void MainWindow::TellLibraryNotKept(const QString& reason)
{
    if (m_libraryUnsavedTold)
        return;
    // Set before the box opens: its event loop can deliver another failed save, which would
    // otherwise open a second box on top.
    m_libraryUnsavedTold = true;
    ExecPromptMessageBox(LibraryNotKeptText(reason), QDialogButtonBox::Ok, QMessageBox::Warning);
}

// One slot serves both the library's own saves and exports, told apart by the path of the finished
// file. Both parts run when the library was exported onto its default file.
void MainWindow::slot_SaveMediaSrcFileFinished(bool bSucceed)
{
    if (m_srcMgr->GetFinishedLibraryFile() == m_srcMgr->GetDefaultLibraryFile()) {
        if (bSucceed)
            m_libraryUnsavedTold = false;
        else
            TellLibraryNotKept(m_srcMgr->GetFinishedSaveFailure());
    }
    if (m_exportPath.isEmpty() || m_srcMgr->GetFinishedLibraryFile() != m_exportPath)
        return;
    const QString path = m_exportPath;
    // Cleared before the box, whose event loop could deliver the next finished save and match the
    // same path again.
    m_exportPath.clear();
    if (!bSucceed)
        ExecPromptMessageBox(
            tr("The media library could not be written to \"%1\".").arg(QDir::toNativeSeparators(path)),
            QDialogButtonBox::Ok, QMessageBox::Warning);
}

// Builds rich text, so names and reasons are escaped: a file called a&b.mp4 would otherwise be
// read as markup. The numbers start at 1. The list of reasons may be shorter than the list of
// files; the files left over are then shown without one.
QString MainWindow::ReloadFailureText(const QStringList& failed, const QStringList& reasons)
{
    QString list;
    for (int i = 0; i < failed.size(); ++i) {
        list += QStringLiteral("<br>") + QString::number(i + 1) + QStringLiteral(". ") + failed[i].toHtmlEscaped();
        // Each file says why it was not restored, on the line below it.
        if (i < reasons.size() && !reasons[i].isEmpty())
            list += QStringLiteral("<br>&nbsp;&nbsp;&nbsp;") + reasons[i].toHtmlEscaped();
    }
    // Both values go into one arg() call, which replaces the markers in a single pass. Chained
    // calls would also replace a %2 that happens to be part of a file name.
    return tr("The following %1 meida sources  load failed:%2").arg(ShownLocale().toString(failed.size()), list);
}

// The page is told and the load dialog closed before the box opens, so the reloaded library is not
// held up until the user answers. The box runs inside the load dialog's exec(), which returns only
// after it.
void MainWindow::slot_LoadMediaSrcFileFinished(QStringList vFailedFiles, QStringList vReasons)
{
    emit signal_importSourceLibFinished();
    closeLoadDialog();
    if (vFailedFiles.isEmpty())
        return;
    VRichMessageBox box(this, QDialogButtonBox::Ok, QMessageBox::Warning,
                        VRichMessageBox::ShowCaption | VRichMessageBox::ShowRichText | VRichMessageBox::ShowCheckBox);
    box.setObjectName("importErrMessageBox");
    box.setIcon(QMessageBox::NoIcon);
    box.setControlElements(VRichMessageBox::ShowRichText);
    box.SetMsgBoxWidth(460);
    box.SetMsgBoxHeight(230);
    box.SetRichText(ReloadFailureText(vFailedFiles, vReasons));
    box.exec();
}

// The dialog is closed in each case, but a message appears only if the library manager gives a
// reason.
void MainWindow::slot_LoadMediaSrcFileFailed()
{
    closeLoadDialog();
    const QString why = m_srcMgr->GetLoadFailure();
    if (!why.isEmpty())
        ExecPromptMessageBox(tr("The media library \"%1\" could not be read: %2. The library starts empty.")
                                 .arg(QDir::toNativeSeparators(m_srcMgr->GetFinishedLibraryFile()), why),
                             QDialogButtonBox::Ok, QMessageBox::Warning);
}

void MainWindow::slot_TimeLineItemChildCountIsZero(bool)
{
    ui->pgExport->updateOutputResListWidget();
}

void MainWindow::askCamcorderWizard()
{
    const QString text = tr("Camcorder is connected. Are you ready to launch wizard now?\n\nIf you do not want to "
                            "launch wizard when camcorder is connected,please open Preferences dialog and select "
                            "\"Others\", uncheck the \"Launch wizard when camcorder is connected\" checkbox.");
    if (ExecVarAttrConfirmMessageBox("OpenCamWizardDlg", "ShowOpenCamWizardMsgBox", text, QDialogButtonBox::Yes,
                                     QDialogButtonBox::No, QMessageBox::Question, QDialogButtonBox::NoButton))
        emit signal_showCamcorderWizard();
}

// Makes up for camcorders that were connected before m_ready was set, whose notices
// slot_OnCamCorderConnect dropped. The detector's count shows whether one is there now.
void MainWindow::showCamcorderDialogAfterInit()
{
    IDetector* detector = m_camWatcher ? m_camWatcher->GetDetector() : nullptr;
    if (!detector || detector->getCamCorderCount() == 0)
        return;
    askCamcorderWizard();
}

void MainWindow::slot_OnCamCorderConnect(const CCamcorderInfo*)
{
    if (!m_ready || (m_prefDlg && m_prefDlg->isVisible()) || (m_camDialog && m_camDialog->isVisible()))
        return;
    // The question is a modal box: it is asked once the notice has been handled.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Tested again because the user may have opened one of the dialogs between the notice
            // and this queued call. With the window as context object, Qt drops the call if the
            // window is gone.
            if (!(m_prefDlg && m_prefDlg->isVisible()) && !(m_camDialog && m_camDialog->isVisible()))
                askCamcorderWizard();
        },
        Qt::QueuedConnection);
}

// While the camcorder dialog is open it handles the loss through its own connection, and a second
// message from here would cover it.
void MainWindow::slot_OnCamCorderDisConnect(QString sRootPath)
{
    if (m_camDialog && m_camDialog->isVisible())
        return;
    emit signal_CamcorderDisconnected(sRootPath);
    ExecPromptMessageBox(tr("The camcorder is disconnected!"), QDialogButtonBox::Ok, QMessageBox::Warning);
}

// ---- Pages, help, update ----

void MainWindow::on_btnSourcePage_toggled(bool checked)
{
    if (checked)
        ui->stackedWidget->setCurrentWidget(ui->pgSource);
}

void MainWindow::on_btnExportPage_toggled(bool checked)
{
    if (!checked)
        return;
    // The player is on the page now being hidden, so it is paused if it has something loaded.
    ui->stackedWidget->setCurrentWidget(ui->pgExport);
    VDCMainPlayer* player = ui->pgSource->GetMainPlayer();
    if (player && player->GetSourceItem())
        player->Pause();
}

void MainWindow::on_btnTest_clicked()
{
    updateSkin();
}

void MainWindow::slot_OpenHelpPage()
{
    QDesktopServices::openUrl(QUrl(m_fixedInfo->GetInfoValue("APPS_HELP_URL").toString()));
}

void MainWindow::slot_OpenShotcutHelp()
{
    const QString code = m_language ? m_language->GetCurLanguage() : QString();
    const QString name = "shortcuts_" + code + ".htm";
    const std::string folder =
        QuentaBased::include_path_backslash(QuentaBased::extract_file_path(QuentaBased::get_executable_path()).c_str());
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromUtf8(folder.c_str()) + name));
}

void MainWindow::slot_execUpdate()
{
    if (!m_platform)
        return;
    if (IProductUpdate* updater = m_platform->GetUpdater())
        updater->CheckUpdate(0, 0);
}

// ---- Closing ----

bool MainWindow::confirmQuit()
{
    // The timeline is not kept when the program ends: an edit is lost unless
    // the user says so. One question tells everything the quit would drop.
    const CTimelineItem* line = m_projectMgr ? m_projectMgr->GetTimelineItem() : nullptr;
    // After QuitApp the clips count as 0, so the timeline alone no longer raises a question;
    // running tasks still do.
    const int clips = line && !m_quitRequested ? int(line->GetChildItems().size()) : 0;
    const bool running = ui->pgExport->getOutputTaskCount() >= 1;
    QString question;
    if (running && clips >= 1)
        question = tr("Some output tasks are still running, and the timeline holds %n clip(s) with their edits. The "
                      "timeline is not kept when the program ends. Are you sure you want to quit?",
                      nullptr, clips);
    else if (running)
        question = tr("Some output tasks are still running, are you sure you want to quit?");
    else if (clips >= 1)
        question = tr("The timeline holds %n clip(s) with their edits. The timeline is not kept when the program "
                      "ends. Are you sure you want to quit?",
                      nullptr, clips);
    else
        return true;
    VRichMessageBox box(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel, QMessageBox::Question,
                        VRichMessageBox::ShowCaption);
    box.setObjectName("quitMessageBox");
    // Cancel is the default, so a stray Return keeps the program open.
    box.SetDefaultButton(QDialogButtonBox::Cancel);
    box.SetCaption(question);
    return box.exec() != 0;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!confirmQuit()) {
        event->ignore();
        return;
    }
    event->accept();
    // The settings are saved while the window can still say that they were not.
    SaveMainWindowConfig();
    // Emptied first, so that the message below cannot show the text of an older failure. The event
    // is already accepted: failing to save is told but does not keep the window open.
    GetQuentaException()->Clear();
    if (m_variableInfo->SyncOnExit())
        return;
    ExecPromptMessageBox(tr("Your settings could not be saved: %1. The settings saved before are kept.")
                             .arg(UserFailureText::Explain(QString::fromUtf8(GetQuentaException()->GetExceptionMsg()))),
                         QDialogButtonBox::Ok, QMessageBox::Warning);
}

// Called on each move and activation, so the comparison with m_frame matters: it schedules a fit
// only when the margins changed. The move done by FitMinimumSize itself therefore does not start
// an endless round.
void MainWindow::NoticeFrame()
{
    // The window manager framed the window (it tells when it has mapped,
    // moved or activated it): the frame counts too.
    if (isVisible() && windowHandle() && windowHandle()->frameMargins() != m_frame) {
        m_frame = windowHandle()->frameMargins();
        QTimer::singleShot(0, this, &MainWindow::FitMinimumSize);
    }
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    NoticeFrame();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        NoticeFrame();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The native window exists only from now on. A window is shown more than once, after
    // minimising for example, and the flag keeps the connection from being made again each time.
    if (QWindow* window = windowHandle(); window && !m_watchingScreen) {
        m_watchingScreen = true;
        connect(window, &QWindow::screenChanged, this, &MainWindow::FitMinimumSize);
    }
    // The window manager frames the window after it is shown.
    QTimer::singleShot(0, this, &MainWindow::FitMinimumSize);
}

// The flag is set before the close is scheduled, so confirmQuit leaves out the timeline. Both
// steps are delayed to let this callback return to its caller before the window starts to close.
void MainWindow::QuitApp(IProductConfig::ProductQuitReason)
{
    m_quitRequested = true;
    QTimer::singleShot(10, this, &QWidget::close);
    QTimer::singleShot(100, qApp, &QCoreApplication::quit);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    return QMainWindow::eventFilter(watched, event);
}

// Takes the objects apart from the users to the used: pages first, then the dialogs and managers,
// then the source data, and the engine last. Deleting a QObject child directly is allowed, as it
// removes itself from its parent and is not deleted twice.
void MainWindow::releaseRes()
{
    if (m_platform) {
        m_platform->Release();
        m_platform = nullptr;
        m_language = nullptr;
    }
    delete ui->pgExport;
    ui->pgExport = nullptr;
    delete ui->pgSource;
    ui->pgSource = nullptr;
    delete m_backupDlg;
    m_backupDlg = nullptr;
    delete m_importDlg;
    m_importDlg = nullptr;
    delete m_camDialog;
    m_camDialog = nullptr;
    delete m_camWatcher;
    m_camWatcher = nullptr;
    delete m_prefDlg;
    m_prefDlg = nullptr;
    // The project manager asks the library manager for items: not any more.
    if (m_projectMgr)
        m_projectMgr->SetItemQuery(nullptr);
    // The source data goes after both managers because the library manager was given a pointer to
    // it.
    delete m_srcMgr;
    m_srcMgr = nullptr;
    delete m_projectMgr;
    m_projectMgr = nullptr;
    delete m_sourceData;
    m_sourceData = nullptr;
    // The converter was created on the media manager and so is released before it. Both are ended
    // with Release(), not delete, as they come from factory functions.
    if (m_converter) {
        m_converter->Release();
        m_converter = nullptr;
    }
    if (m_avManager) {
        m_avManager->Release();
        m_avManager = nullptr;
    }
}

} // namespace Fablecut
