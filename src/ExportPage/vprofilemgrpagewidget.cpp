/*
 * Keeps one current profile per page and replaces it along two routes. When the user selects a
 * category or a list entry, the node manager supplies a profile that is shown in the panel and
 * announced with signal_CurProfileChanged. When a profile is offered from outside, the helpers
 * here highlight its cell or entry with the selection slot disconnected, and a clone becomes
 * current without a signal. Ownership is decided by m_cats, so a page accepts no profile before
 * its categories are filled in.
 */
#include "vprofilemgrpagewidget.h"

#include "CBaseException.h"
#include "IProfile.h"
#include "ProfileManager/ProfileNodeManager.h"
#include "profilepagetools.h"
#include "vprofileparambase.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QAbstractButton>
#include <QMouseEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

using namespace ProfilePageTools;

namespace {
const char* const kSource = "src/ExportPage/vprofilemgrpagewidget";
}

VProfileMgrPageWidget::VProfileMgrPageWidget(QWidget* parent) : QWidget(parent) {}

VProfileMgrPageWidget::VProfileMgrPageWidget(ProfileNodeManager* pMgr, Function func, QWidget* parent)
    : QWidget(parent), m_function(func), m_pNodeMgr(pMgr)
{}

VProfileMgrPageWidget::~VProfileMgrPageWidget()
{
    ReleaseProfile(m_pCurProfile);
}

QString VProfileMgrPageWidget::GetPageName()
{
    return m_pageName;
}

VProfileMgrPageWidget::Function VProfileMgrPageWidget::GetPageFution()
{
    return m_function;
}

void VProfileMgrPageWidget::CommitPendingEdit()
{
    if (m_pEditor)
        m_pEditor->CommitPendingEdit();
}

void VProfileMgrPageWidget::WatchEditor()
{
    // Needs m_pEditor to be set already; without it nothing is connected. A panel edit leaves
    // through the same signal as a newly loaded profile.
    if (m_pEditor)
        connect(m_pEditor, &VProfileParamBase::signal_ValueEdited, this,
                &VProfileMgrPageWidget::signal_CurProfileChanged);
}

void VProfileMgrPageWidget::RenameCategoryCells()
{
    NameCategoryCells(m_pChooser, m_pNodeMgr, m_cats);
}

void VProfileMgrPageWidget::WatchChooser(QAbstractItemView* view, QAbstractButton* pre, QAbstractButton* next)
{
    m_pChooser = view;
    m_pPre = pre;
    m_pNext = next;
    view->setTabKeyNavigation(false);
    view->setFocusPolicy(Qt::StrongFocus);
    // Mouse presses go to the viewport, not to the view itself. This filter, installed after the
    // view's own, sees a press before the view changes the selection, so isSelected still tells
    // the state before the click.
    view->viewport()->installEventFilter(this);
    connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex&) {
        // A click on a new cell is announced through the selection change; only a cell highlighted
        // before the press needs the signal from here.
        if (m_bReclick && m_pCurProfile)
            emit signal_CurProfileChanged();
        m_bReclick = false;
    });
}

bool VProfileMgrPageWidget::eventFilter(QObject* watched, QEvent* e)
{
    if (m_pChooser && watched == m_pChooser->viewport() && e->type() == QEvent::MouseButtonPress) {
        const QModelIndex index = m_pChooser->indexAt(static_cast<QMouseEvent*>(e)->pos());
        m_bReclick = !m_bChoosingLocked && index.isValid() && m_pChooser->selectionModel()->isSelected(index);
    }
    return QWidget::eventFilter(watched, e);
}

void VProfileMgrPageWidget::SetChoosingLocked(bool bLocked)
{
    // A second lock in a row would store NoSelection in m_chooserMode, and the unlock would then
    // give back a chooser that accepts no choice.
    if (bLocked == m_bChoosingLocked)
        return;
    m_bChoosingLocked = bLocked;
    // The chooser stays enabled, so that it still scrolls; it only stops
    // taking clicks and keys as choices. The highlighted cell stays.
    if (m_pChooser && bLocked) {
        m_chooserMode = m_pChooser->selectionMode();
        m_pChooser->setSelectionMode(QAbstractItemView::NoSelection);
    } else if (m_pChooser) {
        m_pChooser->setSelectionMode(QAbstractItemView::SelectionMode(m_chooserMode));
    }
    if (!bLocked) {
        for (const QPointer<QWidget>& part : qAsConst(m_lockedParts))
            if (part)
                part->setEnabled(true);
        m_lockedParts.clear();
        return;
    }
    // The arrows keep the state the chooser's length gives them.
    for (QWidget* part : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (part != m_pChooser && part != m_pPre && part != m_pNext && part->isEnabledTo(this)) {
            // isEnabledTo ignores a disabled window or page, so only parts disabled in their own
            // right are left out. Contents follow their direct parent, so the chooser and arrows
            // must themselves be direct children of the page to stay usable.
            m_lockedParts.append(part);
            part->setEnabled(false);
        }
}

void VProfileMgrPageWidget::SetupCategoryGrid(QTableWidget* grid)
{
    grid->setColumnCount(4);
    grid->horizontalHeader()->setObjectName("horiHeader");
    grid->verticalHeader()->setObjectName("verHeader");
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    PaintCategoryCellsPlainly(grid);
}

void VProfileMgrPageWidget::FillCategoryGrid(QTableWidget* grid, QAbstractButton* pre, QAbstractButton* next)
{
    m_pCatNode = m_pNodeMgr->getCatNode();
    InitCategoryGrid(grid, pre, next, m_pNodeMgr, m_function, m_cats);
}

bool VProfileMgrPageWidget::ActivateSelectedCategory(QTableWidget* grid)
{
    const int id = SelectedCategoryId(grid);
    if (id < 0)
        return false;
    ActivateCategory(m_pNodeMgr, id);
    return true;
}

LnkData* VProfileMgrPageWidget::OwnLink(IProfile* pProfile)
{
    if (!pProfile)
        return nullptr;
    // The link's parent is compared by pointer with the page's categories. Null for another page's
    // profile is what lets VProfileManagerWidget::SetProfile go on to the next page.
    LnkData* link = m_pNodeMgr->getProfileLnkData(pProfile);
    return link && m_cats.contains(link->parent) ? link : nullptr;
}

QTableWidgetItem* VProfileMgrPageWidget::CategoryCellOf(QTableWidget* grid, IProfile* pProfile)
{
    LnkData* link = OwnLink(pProfile);
    return link ? FindCategoryCell(grid, link->parent->id) : nullptr;
}

bool VProfileMgrPageWidget::HoldInCategoryGrid(QTableWidget* grid, IProfile* pProfile)
{
    QTableWidgetItem* cell = CategoryCellOf(grid, pProfile);
    if (!cell)
        return false;
    // The slot would load the category's first profile and announce it. It is connected by name,
    // so a page using this method must declare a slot with exactly this signature.
    disconnect(grid, SIGNAL(itemSelectionChanged()), this, SLOT(on_tbwProfileCata_itemSelectionChanged()));
    grid->clearSelection();
    grid->setCurrentItem(cell, QItemSelectionModel::NoUpdate);
    cell->setSelected(true);
    connect(grid, SIGNAL(itemSelectionChanged()), this, SLOT(on_tbwProfileCata_itemSelectionChanged()));
    grid->scrollToItem(cell, QAbstractItemView::EnsureVisible);
    KeepCloneOf(pProfile);
    return true;
}

void VProfileMgrPageWidget::StepScroll(QScrollBar* bar, int step)
{
    // QScrollBar clamps to its range: at value 0 a step of -1 stays at 0, so callers need no end
    // check.
    bar->setValue(bar->value() + step);
}

void VProfileMgrPageWidget::ShowInEditor(IProfile* pProfile)
{
    if (m_pEditor)
        m_pEditor->showProfile(pProfile);
}

void VProfileMgrPageWidget::LoadFirstProfile()
{
    ReleaseProfile(m_pCurProfile);
    // Shown empty first, so that the panel drops the released profile even
    // when nothing new can be loaded (no visible link, an unreadable file).
    ShowInEditor(nullptr);
    m_pCurProfile = LoadFirstLinkProfile(m_pNodeMgr);
    ShowInEditor(m_pCurProfile);
    emit signal_CurProfileChanged();
}

void VProfileMgrPageWidget::KeepCloneOf(IProfile* pProfile)
{
    ReleaseProfile(m_pCurProfile);
    m_pCurProfile = pProfile->Clone();
    ShowInEditor(m_pCurProfile);
}

IProfile* VProfileMgrPageWidget::SavedCurProfile()
{
    // Null can mean a failed save, which is reported, or simply no current profile, which passes
    // silently.
    if (m_pEditor && m_pCurProfile && !m_pEditor->SaveSettingToCurProfile()) {
        ReportSaveFailure(this);
        return nullptr;
    }
    return m_pCurProfile;
}

void VProfileMgrPageWidget::updateComcoboxStyleSheet()
{
    if (m_pEditor)
        ApplyComboStyleSheet(m_pEditor, m_styleSheet);
}

void VProfileMgrPageWidget::FillProfileList(QComboBox* list)
{
    // Emptying the list releases the current profile (index -1).
    list->clear();
    // clear() signals nothing when the list was already empty, so the release cannot be left to
    // the slot alone.
    ReleaseProfile(m_pCurProfile);
    ShowInEditor(nullptr);
    const QList<LnkData*> links = m_pNodeMgr->getLnkNode()->GetList();
    for (LnkData* link : links) {
        // Each profile is read for its own name and released at once; a link
        // whose file cannot be read is listed under its link name.
        IProfile* named = LoadLinkProfile(m_pNodeMgr, link);
        const QString name = ProfileName(named, link);
        ReleaseProfile(named);
        // The first entry added to an empty list becomes current by itself, so the list's slot
        // runs inside this loop. The ID goes in together with the name because the slot looks up
        // the link by it.
        list->addItem(name, unsigned(link->id));
    }
}

void VProfileMgrPageWidget::LoadListedProfile(QComboBox* list, int index)
{
    ReleaseProfile(m_pCurProfile);
    if (index == -1) {
        ShowInEditor(nullptr);
        return;
    }
    const bool done = QB_GUARDED_VOID({
        LnkData* link = m_pNodeMgr->getProfileLnkDataByID(list->itemData(index, Qt::UserRole).toInt());
        if (!link)
            throw CBaseException(QB_ERR_BAD_POINTER, "Bad pointer", __LINE__, kSource);
        m_pCurProfile = m_pNodeMgr->loadProfile(*link);
    });
    // Runs after a failed load too, so that the panel does not keep the released profile; only a
    // completed load is announced.
    ShowInEditor(m_pCurProfile);
    if (done)
        emit signal_CurProfileChanged();
}

bool VProfileMgrPageWidget::SelectListedProfile(QComboBox* list, IProfile* pProfile)
{
    const int id = pProfile->GetDesc()->GetID();
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemData(i, Qt::UserRole).toInt() != id)
            continue;
        // The slot would load the profile from the catalogue and announce it, while the offered
        // one, with its own values, is to be cloned.
        disconnect(list, SIGNAL(currentIndexChanged(int)), this, SLOT(on_cbxFormat_currentIndexChanged(int)));
        list->setCurrentIndex(i);
        connect(list, SIGNAL(currentIndexChanged(int)), this, SLOT(on_cbxFormat_currentIndexChanged(int)));
        KeepCloneOf(pProfile);
        return true;
    }
    return false;
}
