/*
 * Lists one camcorder's videos with tick boxes, filters them by group and settles the folder for a
 * backup. Setting the root path fills the file list and rebuilds the groups; selecting a group
 * hides the files outside it but leaves their ticks alone, so hidden ticked files are still
 * exported. Camcorder data is looked up through the detector at each use, by root path, and no
 * record is kept between calls. While the page is shown, a timer compares the ticks with the
 * check-all box and tells the dialog to recheck its Start button.
 */
#include "vimportfileswidget.h"

#include "ui_vimportfileswidget.h"

#include "AppConfigure/AppConfigDefines.h"
#include "Basilvo.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "CBaseException.h"
#include "dialogs/VRichMessageBox.h"
#include "sysutils_dir.h"
#include "utility/shownlocale.h"
#include "utility/utility.h"
#include "Preview/vmpreviewplayer.h"
#include "vselectcamcorderwidget.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <QToolTip>

VImportFilesWidget::VImportFilesWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui::VImportFilesWidget), dateFormat(""), defaultOptionKey(""),
      variableInfo(CAppVariableInfo::GetInstance())
{
    ui->setupUi(this);
    ui->lstvImportFiles->setFocusPolicy(Qt::NoFocus);
    ui->lstvImportFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(ui->importPlayer, &VMPreviewPlayer::signal_previewplayer_play, this,
            &VImportFilesWidget::slot_previewplayer_play);
    connect(ui->importPlayer, &VMPreviewPlayer::signal_createAVSourceFailed, this,
            &VImportFilesWidget::signal_createAVSourceFailed);
    connect(ui->lstvClassifyOptions, &QListWidget::itemSelectionChanged, this,
            &VImportFilesWidget::slot_optionItem_itemSelectionChanged);
    connect(ui->lstvImportFiles, &QListWidget::itemDoubleClicked, this,
            &VImportFilesWidget::slot_videoFiles_itemDoubleClicked);
    refreshTimer = new QTimer(this);
    connect(refreshTimer, &QTimer::timeout, this, &VImportFilesWidget::slod_update);
    ui->cbbxClassifyOptions->clear();
    // Brings classifyMode from 0 to 1, the ungrouped mode. No detector is set yet, so the rebuild
    // of the groups inside it returns early.
    on_cbbxClassifyOptions_currentIndexChanged(0);
    GetBackupPath();
    // Only the saved setting is shown here. GetBackupPath does not save a default folder that does
    // not exist yet; refreshBackupFolder puts that one in the box when the dialog opens this page.
    ui->edtBackupPath->setText(
        variableInfo->GetInfoValue(STR_VARIABLECONFG_NAME_VIDEO_BACKUP_PATH, QVariant()).toString());
    UpdateDiskFreeSpaceText();
    ui->cbxBackUp->setChecked(false);
    ui->frmBackupDst->setEnabled(false);
    ui->lstvClassifyOptions->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Also fills the grouping box, which was emptied above.
    ReTranslate();
}

VImportFilesWidget::~VImportFilesWidget()
{
    delete ui;
}

void VImportFilesWidget::SetAVManager(Moorland::IAVManager* manager)
{
    ui->importPlayer->SetAVManager(manager);
}

// Looks the record up anew at each call, since the camcorder may have been unplugged in the
// meantime. Null means no detector, no root path set or no record found, and callers have to test
// for it. The UTF-8 buffer is a temporary that lives only until the call returns.
const CCamcorderInfo* VImportFilesWidget::camcorder() const
{
    if (!detector_ || rootPath.isNull())
        return nullptr;
    return detector_->GetCamCorderByRootpath(rootPath.toUtf8().constData());
}

void VImportFilesWidget::setCamcorderRootPath(QString sRootPath)
{
    // The path is the fallback label. setCamcorderName leaves it in place when the camcorder has
    // no name, so the name has to be set after the path.
    ui->lblCamcorderName->setText(sRootPath);
    rootPath = sRootPath;
    updateCamcorderData();
}

void VImportFilesWidget::setCamcorderName(QString sName)
{
    if (!sName.isEmpty())
        ui->lblCamcorderName->setText(sName);
}

void VImportFilesWidget::ReTranslate()
{
    ui->retranslateUi(this);
    // The grouping box is filled here so that its texts follow the language;
    // refilling brings the grouping back to "default".
    const QSignalBlocker blocker(ui->cbbxClassifyOptions);
    ui->cbbxClassifyOptions->clear();
    ui->cbbxClassifyOptions->addItems({tr("default"), tr("year"), tr("month"), tr("date"), tr("type")});
    ui->cbbxClassifyOptions->setCurrentIndex(0);
    on_cbbxClassifyOptions_currentIndexChanged(0);
    ui->btnNotify->setToolTip(
        tr("Choose backup video files to the local,\nprogram will import local video after the backup is "
           "complete;\nOtherwise will directly import camcorder video.\nPlease keep camcorder connected for the "
           "whole import and ouput progress.\nUnexpected disconnection will cause unpredictable results"));
}

void VImportFilesWidget::ClosePreviewPlayer()
{
    ui->importPlayer->Close();
}

QStringList VImportFilesWidget::getSelectedFileList() const
{
    QStringList files;
    for (int i = 0; i < ui->lstvImportFiles->count(); ++i) {
        const QListWidgetItem* item = ui->lstvImportFiles->item(i);
        // The item keeps the path as the detector gave it, because the group filter compares that
        // form. Separators are converted only in this copy.
        if (item->checkState() != Qt::Unchecked)
            files << QDir::toNativeSeparators(item->data(Qt::UserRole).toString());
    }
    return files;
}

// The dialog casts this number to CamcorderExportType, so both values have to stay in step with
// that enum.
int VImportFilesWidget::getExportType() const
{
    return ui->cbxBackUp->isChecked() ? 3 : 2;
}

void VImportFilesWidget::updateVideoData()
{
    ui->importPlayer->Close();
    if (ui->lstvImportFiles->count() > 0)
        ui->lstvImportFiles->setCurrentRow(0);
}

// show and hide come through this virtual method, so the timer runs only while the page is shown.
// Leaving page 2 or closing the dialog hides the page and stops it.
void VImportFilesWidget::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    if (visible) {
        refreshTimer->start(100);
    } else {
        ui->importPlayer->Close();
        refreshTimer->stop();
    }
}

// Refills the list from the record with every video ticked, so earlier ticks are lost. The groups
// are rebuilt last because selecting a group filters the items that must already be in the list.
void VImportFilesWidget::updateCamcorderData()
{
    ui->importPlayer->Close();
    ui->lstvImportFiles->clear();
    if (const CCamcorderInfo* info = camcorder()) {
        for (const VideoFileStorageInfo& v : info->videoFiles) {
            const QString path = QString::fromUtf8(v.videoPath.c_str());
            auto* item = new QListWidgetItem(QFileInfo(path).fileName());
            item->setData(Qt::UserRole, path);
            item->setCheckState(Qt::Checked);
            ui->lstvImportFiles->addItem(item);
            // Selecting the first file gives the preview something to play before the user has
            // clicked a row.
            if (ui->lstvImportFiles->count() == 1)
                ui->lstvImportFiles->setCurrentRow(0);
        }
    }
    updateClassifyOptionsData();
}

// Gives the text of the group a video belongs to. The same text is shown in the group list and
// compared again in updateCamcorderData(sKey), so it must come out the same for one video until
// the groups are rebuilt. In mode 1 every video gets the one default key and they form a single
// group.
QString VImportFilesWidget::keyOf(const VideoFileStorageInfo& video) const
{
    const QString path = QString::fromUtf8(video.videoPath.c_str());
    if (classifyMode == 2) {
        // A group is named as the shown language writes a year, a month or a day.
        const QDate day = QFileInfo(path).lastModified().toLocalTime().date();
        QLocale locale = ShownLocale();
        // The C locale belongs to no language, so US English supplies the month names and the
        // short date form.
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        // dateFormat only selects the branch here; it is not used as a format string. The day
        // comes from the file's last modification in local time, so a clip changed shortly after
        // local midnight counts for the new day.
        if (dateFormat == QLatin1String("yyyy"))
            return QString::number(day.year());
        if (dateFormat == QLatin1String("yyyy/MM"))
            return locale.toString(day, tr("MMMM yyyy", "the name of a month with its year"));
        return locale.toString(day, locale.dateFormat(QLocale::ShortFormat));
    }
    if (classifyMode == 3) {
        const QString name = QFileInfo(path).fileName();
        // The last dot decides and case is ignored: "trip.day1.mts" and "A.MTS" both fall under
        // "MTS". Names without a dot share one group.
        const int dot = name.lastIndexOf('.');
        return dot < 0 ? QString("") : name.mid(dot + 1).toUpper();
    }
    return defaultOptionKey;
}

// Turns the box's row into classifyMode and dateFormat: rows 1 to 3 group by date, row 4 by type.
// Row 0 and any other index, such as the -1 of an empty box, give mode 1. Rows 0 and 4 leave
// dateFormat as it was, which is harmless because keyOf reads it only in mode 2.
void VImportFilesWidget::on_cbbxClassifyOptions_currentIndexChanged(int index)
{
    switch (index) {
    case 1:
        classifyMode = 2;
        dateFormat = "yyyy";
        break;
    case 2:
        classifyMode = 2;
        dateFormat = "yyyy/MM";
        break;
    case 3:
        classifyMode = 2;
        dateFormat = "yyyy/MM/dd";
        break;
    case 4: classifyMode = 3; break;
    default: classifyMode = 1; break;
    }
    updateClassifyOptionsData();
}

void VImportFilesWidget::updateClassifyOptionsData()
{
    ui->importPlayer->Close();
    if (!detector_)
        return;
    ui->lstvClassifyOptions->clear();
    const CCamcorderInfo* info = camcorder();
    if (!info)
        return;
    QStringList keys;
    if (classifyMode == 1) {
        keys << defaultOptionKey;
    } else if (classifyMode != 0) {
        for (const VideoFileStorageInfo& v : info->videoFiles) {
            const QString key = keyOf(v);
            if (!keys.contains(key))
                keys << key;
        }
    }
    // Each key goes in at the top, so the list is the reverse of the order found: keys A, B, C are
    // shown as C, B, A. Selecting row 0 each time runs the filter through the selection signal,
    // and the last key found stays selected.
    for (const QString& key : keys) {
        ui->lstvClassifyOptions->insertItem(0, key);
        ui->lstvClassifyOptions->setCurrentRow(0);
    }
}

void VImportFilesWidget::slot_optionItem_itemSelectionChanged()
{
    const QList<QListWidgetItem*> selected = ui->lstvClassifyOptions->selectedItems();
    // Clearing the group list can also report a change with nothing selected; the filter is then
    // left as it is.
    if (!selected.isEmpty())
        updateCamcorderData(selected.first()->text());
}

void VImportFilesWidget::updateCamcorderData(QString sKey)
{
    ui->importPlayer->Close();
    const CCamcorderInfo* info = camcorder();
    if (!info)
        return;
    // A group holds whole paths: two files of one name in different folders
    // each follow their own group.
    QSet<QString> paths;
    for (const VideoFileStorageInfo& v : info->videoFiles)
        if (keyOf(v) == sKey)
            paths.insert(QString::fromUtf8(v.videoPath.c_str()));
    for (int i = 0; i < ui->lstvImportFiles->count(); ++i) {
        QListWidgetItem* item = ui->lstvImportFiles->item(i);
        // Only visibility changes, so a file ticked in one group stays ticked while another is
        // shown.
        item->setHidden(!paths.contains(item->data(Qt::UserRole).toString()));
    }
}

void VImportFilesWidget::on_cbxCheckAll_stateChanged(int state)
{
    // A partly checked state is no order to tick or untick, so it changes nothing.
    if (state != Qt::Checked && state != Qt::Unchecked)
        return;
    for (int i = 0; i < ui->lstvImportFiles->count(); ++i) {
        QListWidgetItem* item = ui->lstvImportFiles->item(i);
        // Acts on the visible group only. With 2 MTS and 3 AVI files ticked and the AVI group
        // shown, unticking leaves the 2 MTS files selected.
        if (!item->isHidden())
            item->setCheckState(static_cast<Qt::CheckState>(state));
    }
}

void VImportFilesWidget::slod_update()
{
    // Hidden files do not count, so the box speaks for the visible group. With no visible file at
    // all the result stays true.
    bool all = true;
    for (int i = 0; i < ui->lstvImportFiles->count() && all; ++i) {
        const QListWidgetItem* item = ui->lstvImportFiles->item(i);
        if (!item->isHidden() && item->checkState() != Qt::Checked)
            all = false;
    }
    if (ui->cbxCheckAll->isChecked() != all) {
        disconnect(ui->cbxCheckAll, &QCheckBox::stateChanged, this, &VImportFilesWidget::on_cbxCheckAll_stateChanged);
        ui->cbxCheckAll->setChecked(all);
        connect(ui->cbxCheckAll, &QCheckBox::stateChanged, this, &VImportFilesWidget::on_cbxCheckAll_stateChanged);
    }
    emit signal_checkStartButtonState();
}

// Only starts the player. The file to load is picked in slot_previewplayer_play, when the player
// signals play.
void VImportFilesWidget::slot_videoFiles_itemDoubleClicked(QListWidgetItem*)
{
    ui->importPlayer->Play();
}

void VImportFilesWidget::slot_previewplayer_play()
{
    const QList<QListWidgetItem*> selected = ui->lstvImportFiles->selectedItems();
    if (selected.isEmpty())
        return;
    ExecVarAttrInfoMessageBox(STR_APPVARINFO_SHOWINFO_CAMCORDER_PLAY,
                              tr("Playback can be jerky in preview window if source files are large in size.Please "
                                 "wait a second for the program to respond."),
                              QDialogButtonBox::Ok, QMessageBox::Warning);
    LoadCamcorderPreview(ui->importPlayer, selected.first()->data(Qt::UserRole).toString());
}

void VImportFilesWidget::on_btnNotify_clicked()
{
    // pos() is relative to the button's parent, so mapping it through frmBackup is right only
    // while the button sits directly in that frame.
    QToolTip::showText(ui->frmBackup->mapToGlobal(ui->btnNotify->pos()), ui->btnNotify->toolTip(), ui->btnNotify);
}

void VImportFilesWidget::on_cbxBackUp_stateChanged(int state)
{
    if (state == Qt::Checked)
        ui->frmBackupDst->setEnabled(true);
    else if (state == Qt::Unchecked)
        ui->frmBackupDst->setEnabled(false);
}

// ---- backup folder ----

QString VImportFilesWidget::GetBackupPath()
{
    const QString stored = variableInfo->GetInfoValue(STR_VARIABLECONFG_NAME_VIDEO_BACKUP_PATH, QVariant()).toString();
    if (!stored.isEmpty() && QuentaBased::dir_exists(stored.toUtf8().constData()))
        return stored;
    QString folder = variableInfo->GetInfoDefaultValue(VARIABLE_INFO_OUTPUTPATH).toString();
    const QString name = variableInfo->GetInfoDefaultValue(VARIABLE_INFO_DEFAULTBACKUP_DIR_NAME).toString();
    if (!name.isEmpty())
        folder += QDir::separator() + name;
    // Only offered: the folder is made when a backup goes into it, so showing
    // the wizard leaves no empty folder behind in the output folder.
    if (QuentaBased::dir_exists(folder.toUtf8().constData()))
        variableInfo->SetInfoValue(STR_VARIABLECONFG_NAME_VIDEO_BACKUP_PATH, folder);
    return folder;
}

QString VImportFilesWidget::shownBackupFolder() const
{
    return ui->edtBackupPath->text().trimmed();
}

// Keeps what the box shows as long as it is an existing folder, even if it differs from the
// setting. Empty text or a missing folder is replaced by GetBackupPath's answer.
void VImportFilesWidget::refreshBackupFolder()
{
    const QString shown = shownBackupFolder();
    if (!shown.isEmpty() && QuentaBased::dir_exists(shown.toUtf8().constData()))
        return;
    ui->edtBackupPath->setText(GetBackupPath());
}

void VImportFilesWidget::UpdateDiskFreeSpaceText()
{
    // A folder not made yet lies on the disk of the nearest folder above it.
    QString existing = ui->edtBackupPath->text().trimmed();
    // Climbs one level per round: for "/data/out/new" with only "/data" present, it stops at
    // "/data" after two steps. A root is its own parent, so the comparison ends the loop when even
    // the root is no folder, as with an absent drive.
    while (!existing.isEmpty() && !QFileInfo(existing).isDir()) {
        const QString up = QFileInfo(existing).absolutePath();
        if (up == existing)
            break;
        existing = up;
    }
    const uint64_t free = getPathDiskFreeSpace(existing.toUtf8().constData());
    ui->lblFreeSpaceLib->setText(QString::fromStdString(FormatBytesToStr(free)));
}

void VImportFilesWidget::on_btnBrowse_clicked()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, tr("Open"), ui->edtBackupPath->text(), QFileDialog::ShowDirsOnly);
    // An empty result means the chooser was cancelled; box and setting keep their values.
    if (folder.isEmpty())
        return;
    if (!is_dir_can_write(folder.toUtf8().constData())) {
        // The refusal names the folder: a chooser may have turned a link or
        // a typed name into another one.
        ExecPromptMessageBox(tr("Path provided is not writable.") + "\n" + QDir::toNativeSeparators(folder),
                             QDialogButtonBox::Ok, QMessageBox::Warning);
        return;
    }
    ui->edtBackupPath->setText(QDir::toNativeSeparators(folder));
    // The choice is saved at once, not at Start, so it remains even if the wizard is cancelled.
    // The free space is read from the box, so the text has to be set before the update below.
    variableInfo->SetInfoValue(STR_VARIABLECONFG_NAME_VIDEO_BACKUP_PATH, QDir::toNativeSeparators(folder));
    UpdateDiskFreeSpaceText();
}
