/*
 * Shows one kind of category as an icon grid with a list of the chosen category's profiles below.
 * Selecting a cell activates its category and fills the list, and the list's index change loads
 * the profile into the editor. SetProfile drives the same path from code. The protected
 * constructor lets a derived page reuse all this for another category kind.
 */
#include "vprofiledevicepage.h"
#include "ui_vprofiledevicepage.h"

#include "vprofileparamwidget.h"

#include <QScrollBar>

VProfileDevicePage::VProfileDevicePage(ProfileNodeManager* pMgr, QWidget* parent)
    : VProfileDevicePage(pMgr, FUNC_DEVICE, parent)
{}

VProfileDevicePage::VProfileDevicePage(ProfileNodeManager* pMgr, Function func, QWidget* parent)
    : VProfileMgrPageWidget(pMgr, func, parent), ui(new Ui::VProfileDevicePage)
{
    // setupUi also connects the on_<object>_<signal> slots by name, so a renamed widget or slot
    // loses its connection without a compile error.
    ui->setupUi(this);
    m_pEditor = ui->frmParamSetting;
    SetupCategoryGrid(ui->tbwProfileCata);
    WatchEditor();
    WatchChooser(ui->tbwProfileCata, ui->btnPre, ui->btnNext);
    VProfileDevicePage::Retranslate();
    updateComcoboxStyleSheet();
}

VProfileDevicePage::~VProfileDevicePage()
{
    delete ui;
}

VProfileParamWidget* VProfileDevicePage::paramWidget() const
{
    return ui->frmParamSetting;
}

QComboBox* VProfileDevicePage::formatList() const
{
    return ui->cbxFormat;
}

void VProfileDevicePage::initPageInfo()
{
    FillCategoryGrid(ui->tbwProfileCata, ui->btnPre, ui->btnNext);
}

void VProfileDevicePage::on_tbwProfileCata_itemSelectionChanged()
{
    if (ActivateSelectedCategory(ui->tbwProfileCata))
        FillProfileList(ui->cbxFormat);
}

void VProfileDevicePage::on_cbxFormat_currentIndexChanged(int index)
{
    LoadListedProfile(ui->cbxFormat, index);
}

bool VProfileDevicePage::SetProfile(IProfile* pProfile)
{
    QTableWidgetItem* cell = CategoryCellOf(ui->tbwProfileCata, pProfile);
    // No cell means the profile's category is not in this grid, and the page is left unchanged.
    if (!cell)
        return false;
    QTableWidget* grid = ui->tbwProfileCata;
    // Another category is chosen as the user would choose it: its list is
    // filled and its first profile announced before the offered one is found.
    if (!cell->isSelected()) {
        grid->clearSelection();
        // NoUpdate moves only the current cell; the selection itself changes in the next line,
        // whose signal fills the list.
        grid->setCurrentItem(cell, QItemSelectionModel::NoUpdate);
        cell->setSelected(true);
    }
    grid->scrollToItem(cell, QAbstractItemView::EnsureVisible);
    // Has to follow the selection, which puts the right category's profiles into the list.
    return SelectListedProfile(ui->cbxFormat, pProfile);
}

IProfile* VProfileDevicePage::GetCurProfile()
{
    return SavedCurProfile();
}

void VProfileDevicePage::on_btnNext_clicked()
{
    StepScroll(ui->tbwProfileCata->verticalScrollBar(), 1);
}

void VProfileDevicePage::on_btnPre_clicked()
{
    StepScroll(ui->tbwProfileCata->verticalScrollBar(), -1);
}

void VProfileDevicePage::Retranslate()
{
    ui->retranslateUi(this);
    m_pageName = tr("Device");
}
