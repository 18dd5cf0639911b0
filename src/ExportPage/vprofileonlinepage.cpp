/*
 * Offers online categories as a row of icons and the profiles of the selected category in a format
 * list. Selecting an icon activates its category and refills the list; the first entry then
 * becomes current, which loads its profile and tells the YouTube panel whether that profile
 * uploads. SetProfile walks the same path for an offered profile but ends with a clone of it.
 */
#include "vprofileonlinepage.h"
#include "ui_vprofileonlinepage.h"

#include "IProfile.h"
#include "ProfileManager/ProfileNodeManager.h"
#include "profilepagetools.h"
#include "vprofileparamspwidget.h"
#include "OutputTask/vyoutubesettingwidget.h"

#include <QEvent>
#include <QScrollBar>

using namespace ProfilePageTools;

VProfileOnlinePage::VProfileOnlinePage(ProfileNodeManager* pMgr, QWidget* parent)
    : VProfileMgrPageWidget(pMgr, FUNC_ONLINE, parent), ui(new Ui::VProfileOnlinePage)
{
    ui->setupUi(this);
    // Must come before updateComcoboxStyleSheet and WatchEditor, which both do nothing while
    // m_pEditor is null.
    m_pEditor = ui->frmParamSetting;
    ui->lstwProfileCata->setAttribute(Qt::WA_MacShowFocusRect, false);
    Retranslate();
    updateComcoboxStyleSheet();
    ui->lstwProfileCata->installEventFilter(this);
    WatchEditor();
    WatchChooser(ui->lstwProfileCata, ui->btnPre, ui->btnNext);
}

VProfileOnlinePage::~VProfileOnlinePage()
{
    delete ui;
}

VYoutubeSettingWidget* VProfileOnlinePage::youtubeSettingWidget() const
{
    return ui->frmYoutubeSetting;
}

VProfileParamSPWidget* VProfileOnlinePage::paramWidget() const
{
    return ui->frmParamSetting;
}

QComboBox* VProfileOnlinePage::formatList() const
{
    return ui->cbxFormat;
}

void VProfileOnlinePage::initPageInfo()
{
    m_pCatNode = m_pNodeMgr->getCatNode();
    for (CatData* cat : m_pCatNode->GetList()) {
        if (!cat || cat->type != FUNC_ONLINE)
            continue;
        auto* item = new QListWidgetItem;
        item->setData(Qt::UserRole, unsigned(cat->id));
        ui->lstwProfileCata->addItem(item);
        m_cats << cat;
    }
    // The cells were added without text; they get their names here, once m_cats is complete.
    NameCategoryCells(ui->lstwProfileCata, m_pNodeMgr, m_cats);
    UpdateArrows();
    // Selecting the first icon runs the selection slot at once. VProfileManagerWidget connects to
    // the page after this call, so it does not hear the announcement.
    if (ui->lstwProfileCata->count() > 0)
        ui->lstwProfileCata->item(0)->setSelected(true);
}

void VProfileOnlinePage::UpdateArrows()
{
    // A maximum of 0 means that all icons fit. Both arrows switch together whatever the position:
    // with a maximum of 3, btnPre is enabled even at value 0.
    const bool scrolls = ui->lstwProfileCata->horizontalScrollBar()->maximum() != 0;
    ui->btnPre->setEnabled(scrolls);
    ui->btnNext->setEnabled(scrolls);
}

void VProfileOnlinePage::on_lstwProfileCata_itemSelectionChanged()
{
    const QList<QListWidgetItem*> selected = ui->lstwProfileCata->selectedItems();
    // Also passes over the empty selection that clearSelection in SetProfile causes.
    if (selected.size() != 1)
        return;
    ActivateCategory(m_pNodeMgr, selected.first()->data(Qt::UserRole).toInt());
    FillProfileList(ui->cbxFormat);
}

void VProfileOnlinePage::on_cbxFormat_currentIndexChanged(int index)
{
    LoadListedProfile(ui->cbxFormat, index);
    TellUploads();
}

void VProfileOnlinePage::TellUploads()
{
    // A missing profile or missing parameters count as no upload, which covers the emptied list
    // (index -1).
    IProfileParams* params = m_pCurProfile ? m_pCurProfile->GetParams() : nullptr;
    ui->frmYoutubeSetting->SetProfileUploads(params && params->GetInt("YoutubeUpload") == 1);
}

bool VProfileOnlinePage::SetProfile(IProfile* pProfile)
{
    LnkData* link = OwnLink(pProfile);
    if (!link)
        return false;
    for (int row = 0; row < ui->lstwProfileCata->count(); ++row) {
        QListWidgetItem* item = ui->lstwProfileCata->item(row);
        if (item->data(Qt::UserRole).toInt() != link->parent->id)
            continue;
        // The selection slot stays connected on purpose: it has to refill cbxFormat with this
        // category before SelectListedProfile can search it.
        if (!item->isSelected()) {
            ui->lstwProfileCata->clearSelection();
            item->setSelected(true);
        }
        ui->lstwProfileCata->scrollToItem(item, QAbstractItemView::EnsureVisible);
        if (SelectListedProfile(ui->cbxFormat, pProfile)) {
            // SelectListedProfile kept the list's slot from running, so the upload state is passed
            // on here.
            TellUploads();
            return true;
        }
    }
    return false;
}

IProfile* VProfileOnlinePage::GetCurProfile()
{
    // More than a read: the panel's choices are written into the profile first, and a failure is
    // shown to the user.
    return SavedCurProfile();
}

void VProfileOnlinePage::SetYoutubeInfo(CYoutubeVideoInfo* pInfo)
{
    ui->frmYoutubeSetting->SetYoutubeInfo(pInfo);
}

void VProfileOnlinePage::SyncYoutubeAccountInfo()
{
    ui->frmYoutubeSetting->saveAccount();
}

void VProfileOnlinePage::on_btnNext_clicked()
{
    StepScroll(ui->lstwProfileCata->horizontalScrollBar(), 1);
}

void VProfileOnlinePage::on_btnPre_clicked()
{
    StepScroll(ui->lstwProfileCata->horizontalScrollBar(), -1);
}

bool VProfileOnlinePage::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == ui->lstwProfileCata && e->type() == QEvent::Resize)
        UpdateArrows();
    // The base class needs the presses on the list's viewport to notice a click on the highlighted
    // icon.
    return VProfileMgrPageWidget::eventFilter(watched, e);
}

void VProfileOnlinePage::Retranslate()
{
    ui->retranslateUi(this);
    m_pageName = tr("Online");
}
