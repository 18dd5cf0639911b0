/*
 * Runs a two-page wizard over the detector's camcorders: step 0 shows the select page, step 2 the
 * import page, and updateUI makes the pages and buttons fit the step. Both ways of opening go
 * through prepareOpening, fill the select page and then call updateUI, which hands the selected
 * root path and name to the import page. Start writes the choice into exportData before it
 * accepts, and the caller reads it with getExportData. Closing sets the step back to 0, so code
 * that changes currentStep has to call updateUI afterwards.
 */
#include "vcamcorderdialog.h"

#include "ui_vcamcorderdialog.h"

#include "dialogs/VRichMessageBox.h"
#include "vimportfileswidget.h"
#include "vselectcamcorderwidget.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>

VCamcorderDialog::VCamcorderDialog(QWidget* parent, Qt::WindowFlags f)
    : VCamcorderDialog(GetCamcorderDetectorInstance(), parent, f)
{}

VCamcorderDialog::VCamcorderDialog(IDetector* pDetector, QWidget* parent, Qt::WindowFlags f)
    : QDialog(parent, f), ui(new Ui::VCamcorderDialog), detector(pDetector)
{
    if (detector)
        detector->ScanAllCamcorders();
    ui->setupUi(this);
    // setWindowFlags hides a window that is already on screen, so the flags are settled here,
    // before the first opening.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowMaximizeButtonHint);
    setWindowModality(Qt::WindowModal);
    importPage = new VImportFilesWidget(nullptr);
    selectPage = new VSelectCamcorderWidget(nullptr);
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(selectPage);
    layout->addWidget(importPage);
    selectPage->hide();
    importPage->hide();
    ui->frameContent->setLayout(layout);
    currentStep = 0;
    selectPage->setDetector(detector);
    importPage->setDetector(detector);
    updateUI();
    exportData.exportType = CamcorderExportNone;
    exportData.fileList.clear();
    exportData.flag = false;
    connect(importPage, &VImportFilesWidget::signal_checkStartButtonState, this,
            &VCamcorderDialog::slot_CheckImportStartButtonState);
    // The signal is passed on as it is. bRetry is a reference, so a directly connected receiver
    // can write its answer back to the emitter.
    connect(importPage, &VImportFilesWidget::signal_createAVSourceFailed, this,
            &VCamcorderDialog::signal_createAVSourceFailed);
    Retranslate();
}

VCamcorderDialog::~VCamcorderDialog()
{
    // ui holds only pointers to the widgets. The pages became children of frameContent through the
    // layout; deleting them here takes them out of their parent, so the child cleanup of QWidget
    // does not meet them again.
    delete ui;
    delete selectPage;
    delete importPage;
}

void VCamcorderDialog::SetAVManager(Moorland::IAVManager* manager)
{
    selectPage->SetAVManager(manager);
    importPage->SetAVManager(manager);
}

void VCamcorderDialog::updateUI()
{
    const unsigned int count = detector ? detector->getCamCorderCount() : 0;
    if (currentStep == 2) {
        // The path goes before the name: it puts itself in the label and reloads the list with
        // every video ticked, and setCamcorderName then replaces the label if there is a name.
        // Each updateUI at step 2 repeats this reload.
        importPage->setCamcorderRootPath(selectPage->getSelectedRootPath());
        importPage->setCamcorderName(selectPage->getSelectedName());
        importPage->refreshBackupFolder();
        importPage->UpdateDiskFreeSpaceText();
        importPage->show();
        selectPage->hide();
        selectPage->ClosePreviewPlayer();
        // With one camcorder there is nothing to choose on page 1, so Back stays off; with two or
        // more it is on.
        ui->btnBack->setEnabled(count != 1);
        ui->btnNext->setEnabled(true);
        ui->btnNext->setText(tr("Start"));
    } else {
        importPage->hide();
        importPage->ClosePreviewPlayer();
        selectPage->show();
        ui->btnBack->setEnabled(false);
        ui->btnNext->setEnabled(true);
        ui->btnNext->setText(tr("Next"));
    }
}

// Sets the step the wizard opens at and refuses to open without a camcorder. A count of 0 gives
// the message and false, 1 goes straight to step 2, and 2 or more start at step 0.
bool VCamcorderDialog::prepareOpening()
{
    currentStep = 0;
    const unsigned int count = detector ? detector->getCamCorderCount() : 0;
    if (count == 0) {
        ExecPromptMessageBox(tr("No camcorder is connected"), QDialogButtonBox::Ok, QMessageBox::Warning);
        return false;
    }
    if (count == 1)
        currentStep = 2;
    return true;
}

void VCamcorderDialog::show(bool& bValue)
{
    bValue = prepareOpening();
    if (!bValue)
        return;
    setVisible(true);
    selectPage->updateCamcorderData();
    updateUI();
}

int VCamcorderDialog::exec()
{
    if (!prepareOpening())
        return QDialog::Rejected;
    // The select page is filled before updateUI because with one camcorder the step is already 2,
    // and updateUI then takes the root path from the selection made here.
    selectPage->updateCamcorderData();
    updateUI();
    return QDialog::exec();
}

void VCamcorderDialog::closeData()
{
    // Step 0 makes updateUI hide the import page, which also stops that page's refresh timer.
    currentStep = 0;
    updateUI();
    importPage->ClosePreviewPlayer();
    selectPage->ClosePreviewPlayer();
}

// accept and reject both end here, so the previews are closed and the step is reset whichever way
// the dialog is left.
void VCamcorderDialog::done(int r)
{
    closeData();
    QDialog::done(r);
}

void VCamcorderDialog::on_btnNext_clicked()
{
    if (currentStep == 0) {
        // Nothing selected, or a camcorder that went meanwhile: stay here.
        const QString root = selectPage->getSelectedRootPath();
        const CCamcorderInfo* info =
            (detector && !root.isNull()) ? detector->GetCamCorderByRootpath(root.toUtf8().constData()) : nullptr;
        if (!info)
            ExecPromptMessageBox(tr("Please select a camcorder first."), QDialogButtonBox::Ok, QMessageBox::Warning);
        else if (info->videoFileCount == 0)
            ExecPromptMessageBox(tr("This camcorder does not contain any video file,\nplease select another "
                                    "camcorder."),
                                 QDialogButtonBox::Ok, QMessageBox::Warning);
        else
            currentStep = 2;
        updateUI();
        return;
    }
    // getExportType returns 3 or 2, the values of CamcorderExportBackup and CamcorderExportImport,
    // so the cast depends on those numbers. The record is filled before accept, because receivers
    // of the dialog's finishing signals may read it at once.
    updateExportData(static_cast<CamcorderExportType>(importPage->getExportType()));
    accept();
    updateUI();
}

void VCamcorderDialog::on_btnBack_clicked()
{
    if (currentStep == 2)
        currentStep = 0;
    updateUI();
}

void VCamcorderDialog::on_btnCancel_clicked()
{
    reject();
}

// The import page's timer triggers this about every 100 ms while that page is shown. updateUI
// enables Start without looking at the ticks; this turns it off when no file is ticked.
void VCamcorderDialog::slot_CheckImportStartButtonState()
{
    if (currentStep == 2)
        ui->btnNext->setEnabled(!importPage->getSelectedFileList().isEmpty());
}

void VCamcorderDialog::slot_OnCamCorderConnect(const CCamcorderInfo*)
{
    selectPage->updateCamcorderData();
    updateUI();
}

void VCamcorderDialog::slot_OnCamCorderDisConnect(QString)
{
    if (isVisible()) {
        // reject runs done, so the step is 0 again before the refresh below. If other camcorders
        // remain, the dialog stays open and the refresh selects one of them when the selected one
        // has gone.
        if (!detector || detector->getCamCorderCount() == 0)
            reject();
        else
            ExecPromptMessageBox(tr("The camcorder is disconnected!"), QDialogButtonBox::Ok, QMessageBox::Warning);
    }
    selectPage->updateCamcorderData();
    updateUI();
}

bool VCamcorderDialog::event(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        Retranslate();
    return QDialog::event(e);
}

void VCamcorderDialog::Retranslate()
{
    // retranslateUi puts back the form's own texts, so the Next or Start text, which depends on
    // the step, is set after it.
    ui->retranslateUi(this);
    setWindowTitle(tr("Camcorder"));
    ui->btnBack->setText(tr("Back"));
    ui->btnNext->setText(currentStep == 2 ? tr("Start") : tr("Next"));
    selectPage->ReTranslate();
    importPage->ReTranslate();
}

void VCamcorderDialog::updateExportData(CamcorderExportType type)
{
    if (type == CamcorderExportBackup) {
        exportData.exportType = CamcorderExportBackup;
        // The copies go where the page says they go; a folder that cannot take
        // them is refused by the import page before anything is copied.
        exportData.backupPath = importPage->shownBackupFolder();
        // The folder offered is made only now, when the copies are to go into
        // it (showing the wizard leaves no empty folder behind); the default
        // one is then remembered.
        if (!exportData.backupPath.isEmpty() && !QDir::isRelativePath(exportData.backupPath) &&
            QDir().mkpath(exportData.backupPath))
            importPage->GetBackupPath();
        exportData.fileList = importPage->getSelectedFileList();
        exportData.flag = false;
    } else if (type == CamcorderExportImport) {
        exportData.exportType = CamcorderExportImport;
        exportData.fileList = importPage->getSelectedFileList();
    }
}
