/*
 * Turns the selection of a category cell into that category's first profile through the inherited
 * helpers, while SetProfile goes the other way and highlights the cell of an offered profile
 * without running the selection slot.
 */
#include "vprofilelosslesspage.h"
#include "ui_vprofilelosslesspage.h"

#include <QScrollBar>

VProfileLosslessPage::VProfileLosslessPage(ProfileNodeManager* pMgr, QWidget* parent)
    : VProfileMgrPageWidget(pMgr, FUNC_LOSSLESS, parent), ui(new Ui::VProfileLosslessPage)
{
    ui->setupUi(this);
    SetupCategoryGrid(ui->tbwProfileCata);
    WatchChooser(ui->tbwProfileCata, ui->btnPre, ui->btnNext);
    ui->cbxReserveTime->hide();
    Retranslate();
}

VProfileLosslessPage::~VProfileLosslessPage()
{
    delete ui;
}

void VProfileLosslessPage::initPageInfo()
{
    FillCategoryGrid(ui->tbwProfileCata, ui->btnPre, ui->btnNext);
}

void VProfileLosslessPage::on_tbwProfileCata_itemSelectionChanged()
{
    if (ActivateSelectedCategory(ui->tbwProfileCata))
        LoadFirstProfile();
}

bool VProfileLosslessPage::SetProfile(IProfile* pProfile)
{
    return HoldInCategoryGrid(ui->tbwProfileCata, pProfile);
}

IProfile* VProfileLosslessPage::GetCurProfile()
{
    // This page sets no parameter panel, so there are no edits to write back before the profile is
    // lent out; it may be null.
    return m_pCurProfile;
}

void VProfileLosslessPage::on_btnNext_clicked()
{
    StepScroll(ui->tbwProfileCata->verticalScrollBar(), 1);
}

void VProfileLosslessPage::on_btnPre_clicked()
{
    StepScroll(ui->tbwProfileCata->verticalScrollBar(), -1);
}

void VProfileLosslessPage::Retranslate()
{
    ui->retranslateUi(this);
    m_pageName = tr("Lossless");
}
