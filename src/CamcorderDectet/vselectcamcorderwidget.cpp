/*
 * Shows the connected camcorders and the selected one's videos, and supplies the preview loader
 * that both wizard pages use. updateCamcorderData rebuilds the camcorder list from the detector,
 * and each change of selection refills the video list. Each item carries its root path or video
 * path in Qt::UserRole; the root path is the key by which the wizard finds a camcorder again.
 * Playing takes the selected video when the player signals play, and a failure to load ends in a
 * message box.
 */
#include "vselectcamcorderwidget.h"

#include "AppConfigure/AppConfigDefines.h"
#include "Basilvo.h"
#include "CBaseException.h"
#include "dialogs/VRichMessageBox.h"
#include "Preview/vmpreviewplayer.h"
#include "ProjectData/userfailuretext.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QListWidgetItem>

// Loads the file into the player, or tells the user why that failed. A false result and an
// exception lead to the same message. Nothing thrown by the load gets out, which matters because
// the callers are slots and Qt does not support exceptions passing through signal delivery.
void LoadCamcorderPreview(VMPreviewPlayer* player, const QString& path)
{
    QString reason;
    try {
        if (player->SetMediaFile(path))
            return;
        // A refusal by kind is said in the window's language; any other
        // reason as it was recorded.
        reason = player->Refusal().kind != FailureKind::Unknown
                     ? UserFailureText::Words(player->Refusal())
                     : UserFailureText::Explain(QString::fromUtf8(GetQuentaException()->GetExceptionMsg()));
    } catch (const CBaseException& e) {
        reason = QString::fromUtf8(e.GetExceptionMsg());
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    } catch (...) {
        reason = QStringLiteral("Unknown exception");
    }
    // A free function has no tr, so the translation context is named outright, and both pages
    // share the one text.
    QString text = QCoreApplication::translate("VSelectCamcorderWidget", "The video cannot be previewed:\n%1")
                       .arg(QFileInfo(path).fileName());
    // The reason is appended after arg has run, so a percent sign in it is not taken for a
    // placeholder.
    if (!reason.isEmpty())
        text += "\n(" + reason + ")";
    ExecPromptMessageBox(text, QDialogButtonBox::Ok, QMessageBox::Warning);
}

VSelectCamcorderWidget::VSelectCamcorderWidget(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    lstvCamcorder->setFocusPolicy(Qt::NoFocus);
    lstvCamcorder->setSelectionMode(QAbstractItemView::SingleSelection);
    lstvVideoFiles->setFocusPolicy(Qt::NoFocus);
    lstvVideoFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(camcorderPlayer, &VMPreviewPlayer::signal_previewplayer_play, this,
            &VSelectCamcorderWidget::slot_previewplayer_play);
    connect(lstvCamcorder, &QListWidget::itemSelectionChanged, this,
            &VSelectCamcorderWidget::slot_camcorder_itemSelectionChanged);
    connect(lstvVideoFiles, &QListWidget::itemDoubleClicked, this,
            &VSelectCamcorderWidget::slot_videoFiles_itemDoubleClicked);
}

VSelectCamcorderWidget::~VSelectCamcorderWidget() = default;

void VSelectCamcorderWidget::SetAVManager(Moorland::IAVManager* manager)
{
    camcorderPlayer->SetAVManager(manager);
}

void VSelectCamcorderWidget::updateCamcorderData()
{
    camcorderPlayer->Close();
    // Read before the list is cleared, since clearing drops the selection. The path is used rather
    // than the row because rows shift when a camcorder comes or goes.
    const QString previous = getSelectedRootPath();
    lstvCamcorder->clear();
    const unsigned int count = detector_ ? detector_->getCamCorderCount() : 0;
    for (unsigned int i = 0; i < count; ++i) {
        const CCamcorderInfo* info = detector_->GetCamCorder(i);
        if (!info)
            continue;
        const QString root = QString::fromUtf8(info->rootPath.c_str());
        auto* item = new QListWidgetItem;
        item->setData(Qt::UserRole, root);
        if (!info->manufacturer.empty()) {
            item->setData(Qt::DisplayRole, QString::fromUtf8(info->manufacturer.c_str()));
            // getSelectedName returns this tooltip. Without a manufacturer no tooltip is set, the
            // name comes out empty, and the import page goes on showing the root path.
            item->setData(Qt::ToolTipRole, QString::fromUtf8(info->volumeName.c_str()) + "      " +
                                               QString::fromUtf8(info->manufacturer.c_str()));
        } else {
            item->setData(Qt::DisplayRole, root);
        }
        lstvCamcorder->addItem(item);
        if (!previous.isNull() && root == previous)
            lstvCamcorder->setCurrentItem(item);
    }
    // When the earlier camcorder is gone, or none was selected, the first one is taken; on an
    // empty list this does nothing.
    if (lstvCamcorder->selectedItems().isEmpty())
        lstvCamcorder->setCurrentRow(0);
    // Needed although selecting an item already fills the videos: when the last camcorder has
    // gone, the selection slot does nothing, and this call empties the video list.
    updateVideosData();
}

void VSelectCamcorderWidget::updateVideosData()
{
    lstvVideoFiles->clear();
    const QList<QListWidgetItem*> selected = lstvCamcorder->selectedItems();
    if (selected.isEmpty() || !detector_)
        return;
    // Looked up by root path, not by row: null records are skipped when the list is filled, so a
    // row need not match the detector's index.
    const CCamcorderInfo* info =
        detector_->GetCamCorderByRootpath(selected.first()->data(Qt::UserRole).toString().toUtf8().constData());
    if (!info)
        return;
    for (const VideoFileStorageInfo& v : info->videoFiles) {
        const QString path = QString::fromUtf8(v.videoPath.c_str());
        auto* item = new QListWidgetItem(QFileInfo(path).fileName());
        item->setData(Qt::UserRole, path);
        lstvVideoFiles->addItem(item);
        if (lstvVideoFiles->count() == 1)
            lstvVideoFiles->setCurrentRow(0);
    }
}

// Returns a null string when nothing is selected. Callers test isNull to tell that from a selected
// camcorder, so it must not become a merely empty string.
QString VSelectCamcorderWidget::getSelectedRootPath() const
{
    const QList<QListWidgetItem*> selected = lstvCamcorder->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->data(Qt::UserRole).toString();
}

QString VSelectCamcorderWidget::getSelectedName() const
{
    const QList<QListWidgetItem*> selected = lstvCamcorder->selectedItems();
    if (selected.isEmpty())
        return QString();
    const QString name = selected.first()->data(Qt::ToolTipRole).toString();
    return name.isNull() ? QString("") : name;
}

void VSelectCamcorderWidget::ClosePreviewPlayer()
{
    camcorderPlayer->Close();
}

void VSelectCamcorderWidget::ReTranslate()
{
    retranslateUi(this);
}

// hide comes through this method too, so moving on to page 2 stops a preview that is still open
// here.
void VSelectCamcorderWidget::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    if (!visible)
        camcorderPlayer->Close();
}

void VSelectCamcorderWidget::slot_camcorder_itemSelectionChanged()
{
    // Clearing the list may report an empty selection; updateCamcorderData deals with that case
    // itself at its end.
    if (!lstvCamcorder->selectedItems().isEmpty())
        updateVideosData();
}

void VSelectCamcorderWidget::slot_videoFiles_itemDoubleClicked(QListWidgetItem*)
{
    camcorderPlayer->Play();
}

void VSelectCamcorderWidget::slot_previewplayer_play()
{
    // The selected row decides what is loaded. updateVideosData selects the first video, so play
    // works without a click in the list; with no videos nothing happens.
    const QList<QListWidgetItem*> selected = lstvVideoFiles->selectedItems();
    if (selected.isEmpty())
        return;
    ExecVarAttrInfoMessageBox(STR_APPVARINFO_SHOWINFO_CAMCORDER_PLAY,
                              tr("Playback can be jerky in preview window if source files are large in size. Please "
                                 "wait a second for the program to respond."),
                              QDialogButtonBox::Ok, QMessageBox::Warning);
    LoadCamcorderPreview(camcorderPlayer, selected.first()->data(Qt::UserRole).toString());
}
