#include "vmoutputtaskmgr.h"

#include "ProjectData/userfailuretext.h"
#include "ui_vmoutputtaskmgr.h"

#include "Basilvo/Basilvo.h"
#include "dialogs/VRichMessageBox.h"
#include "AppConfigure/AppConfigDefines.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "ConvertTaskInfo2.h"
#include "IAVConverter.h"
#include "IMirendo.h"
#include "IProfile.h"
#include "ProfileManager/ProfileNodeManager.h"
#include "ProjectData/ctimelineitem.h"
#include "cmmoutputtask.h"
#include "COutputTaskQueue.h"
#include "OutputTaskNames.h"
#include "ProfileManager/profileConfig.h"
#include "vmoutputtaskitem.h"
#include "youtubeaccount.h"

#include <QButtonGroup>
#include <QPointer>
#include <QThread>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QEvent>
#include <QFileInfo>
#include <QVBoxLayout>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QStyle>

VMOutPutTaskMgr::VMOutPutTaskMgr(QWidget* parent) : QFrame(parent), ui(new Ui::VMOutPutTaskMgr)
{
    ui->setupUi(this);
    m_pQueue = new COutputTaskQueue(this);
    m_pMirendo = CreateMirendo();
    m_pRowLayout = new QVBoxLayout;
    m_pRowLayout->setContentsMargins(0, 0, 0, 0);
    m_pRowLayout->setSpacing(0);
    m_pRowLayout->setAlignment(Qt::AlignTop);
    ui->frmOutputTaskItemList->setLayout(m_pRowLayout);
    ui->btnDelOutPutTask->setEnabled(false);
    ui->btnStartCheckedTaskLst->setEnabled(false);
    ui->frmOutputTaskItemList->installEventFilter(this);
    ui->frmOutputTaskMgr->installEventFilter(this);
    m_pButtonGroup = new QButtonGroup(this);
    m_pButtonGroup->setExclusive(true);
    connect(m_pButtonGroup, &QButtonGroup::idClicked, this, &VMOutPutTaskMgr::slot_BtnGpOutputTaskItem_buttonClicked);
    ui->btnAddOutPutTask->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    ui->btnStartCheckedTaskLst->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    ui->btnDelOutPutTask->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    ui->btnAddOutPutTask->setToolTip(tr("Add output task"));
    ui->btnDelOutPutTask->setToolTip(tr("Delete checked tasks"));
    ui->btnStartCheckedTaskLst->setToolTip(tr("Convert checked tasks"));
    ui->ckbxOutPutTaskLst->setToolTip(tr("Checked all tasks"));
    initMenue();
    ReTranslate();
    updateOutputMgrWidget();
}

VMOutPutTaskMgr::~VMOutPutTaskMgr()
{
    // A check reads only its own copies; its thread is waited for.
    for (QThread* check : m_checks)
        check->wait();
    qDeleteAll(m_checks);
    m_checks.clear();
    m_lstChecked.clear();
    // The rows first: they draw the tasks the queue then ends in the
    // engine and deletes.
    qDeleteAll(m_rows);
    m_rows.clear();
    delete m_pQueue;
    m_pQueue = nullptr;
    delete ui;
    ui = nullptr;
    if (m_pMirendo)
        m_pMirendo->Release();
    m_pMirendo = nullptr;
}

void VMOutPutTaskMgr::ReTranslate()
{
    ui->retranslateUi(this);
    if (m_pActDelete) {
        m_pActDelete->setText(tr("&Delete"));
        m_pActRename->setText(tr("&Rename"));
        m_pActFindTarget->setText(tr("&Find Target"));
    }
    // The form's retranslation empties the header; a task added afterwards
    // takes its name from it, so it is filled again at once.
    updateOutputMgrWidget();
}

bool VMOutPutTaskMgr::event(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange && ui)
        ReTranslate();
    return QFrame::event(e);
}

void VMOutPutTaskMgr::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F10 && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
        // Shift+F10 asks for the menu as the Menu key does.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos(), e->modifiers());
        contextMenuEvent(&menu);
        return;
    }
    QFrame::keyPressEvent(e);
}

void VMOutPutTaskMgr::contextMenuEvent(QContextMenuEvent* e)
{
    // From the keyboard, with the focus anywhere in the list, the menu is
    // the selected row's; a right-click opens it only on a row.
    if (e->reason() != QContextMenuEvent::Keyboard || !m_pSelected || !m_rows.contains(m_pSelected)) {
        QFrame::contextMenuEvent(e);
        return;
    }
    e->accept();
    slot_showRightMenu(m_pSelected, m_pSelected->mapToGlobal(m_pSelected->rect().center()));
}

bool VMOutPutTaskMgr::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress && m_pSelected &&
        (watched == ui->frmOutputTaskItemList || watched == ui->frmOutputTaskMgr)) {
        emit signal_CommitPendingEdit();
        m_pButtonGroup->setExclusive(false);
        m_pSelected->setChecked(false);
        if (!m_pSelected->isConverting())
            m_pSelected->setBtnStartConvertVisible(false);
        m_pSelected = nullptr;
        m_pButtonGroup->setExclusive(true);
        // No task is selected now: the settings are free again, and what
        // they show is what Add makes next.
        emit signal_SettingSelectedOutputTaskItemProfile(nullptr, true, false);
        // The upload panel lets go of the released task: what is ticked now
        // goes to the task Add makes next, as the page shows no task.
        emit signal_selectedTaskItem_changed();
    }
    return QFrame::eventFilter(watched, e);
}

void VMOutPutTaskMgr::setDefaultMediaImg(const QImage& img)
{
    m_defaultMediaImg = img;
    updateOutputMgrWidget();
}

void VMOutPutTaskMgr::updateOutputMgrWidget()
{
    if (!ui)
        return;
    const bool hasClips = m_pTimeline && m_pTimeline->ChildItemsCount() > 0;
    QImage picture = m_defaultMediaImg;
    if (hasClips) {
        Fablecut::ISourceDataItem* first = m_pTimeline->getItemByIndex(0);
        const QImage* thumb = first ? first->GetThumbnailData() : nullptr;
        if (thumb && !thumb->isNull())
            picture = *thumb;
        ui->lblOuPuMgrName->setText(first ? first->Name() : QString());
    } else {
        ui->lblOuPuMgrName->setText(tr("No media source for conversion"));
    }
    if (!picture.isNull())
        ui->lblOutPutMgrPic->setPixmap(
            QPixmap::fromImage(picture.scaled(48, 32, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    else
        ui->lblOutPutMgrPic->clear();
    ui->btnAddOutPutTask->setEnabled(hasClips);
    ui->ckbxOutPutTaskLst->setEnabled(hasClips);
}

CYoutubeVideoInfo* VMOutPutTaskMgr::getCurrentSelectedOutputTaskYoutubeVideInfo()
{
    return m_pSelected ? m_pSelected->getMOutputTask()->GetYoutubeInfo() : nullptr;
}

QString VMOutPutTaskMgr::checkTheTaskNameIfAllReadyExistInTaskList(QString name, bool bRename, const QString& ext)
{
    CAppVariableInfo* settings = CAppVariableInfo::GetInstance();
    return OutputTaskNames::MakeNameUniqueInTaskList(OutputTaskNames::SanitizeTaskName(name), bRename, m_lstTaskNames,
                                                     CMMOutputTask::OutputFolderSetting(), ext,
                                                     settings->GetInfoValue(VARIABLE_INFO_OUTPUTFILEEXIST, QVariant()));
}

void VMOutPutTaskMgr::GiveProfile(VMOutputTaskItem* pItem)
{
    emit signal_GettingSelectedOutputTaskItemProfile();
    // No profile to hand over (the page could not store its fields): the
    // task keeps the one it has.
    if (!m_pProfile && pItem->getMOutputTask()->GetProfile(true))
        return;
    pItem->setIProfile(m_pProfile);
    if (m_pNodeMgr && m_pProfile)
        pItem->setProfileIcon(m_pNodeMgr->getProfileConfig()->getProfileIcon(m_pProfile));
}

VMOutputTaskItem* VMOutPutTaskMgr::addOutputTask()
{
    // What was typed for the selected task is that task's, not only the new one's.
    emit signal_CommitPendingEdit();
    auto* task = new CMMOutputTask(m_pManager, m_pMirendo, nullptr);
    m_pQueue->append(task);
    if (m_makeAfterAction)
        task->SetAfterAction(m_makeAfterAction());
    // Uploading after the output is on only when there is an account to use.
    task->GetYoutubeInfo()->SetEnableUpload(YoutubeAccount::HasStoredAccount());
    if (!m_pSelected || !m_rows.contains(m_pSelected))
        emit signal_TaskAddedWhileNoneSelected(task);
    if (m_pTimeline && m_pTimeline->ChildItemsCount() > 0)
        task->SetSrcTimelineItem(m_pTimeline);
    // Named for now; the name is settled once the profile gives the task its
    // extension.
    task->SetOutputDstName(OutputTaskNames::SanitizeTaskName(ui->lblOuPuMgrName->text()));
    auto* row = new VMOutputTaskItem(task, m_pQueue, ui->frmOutputTaskItemList);
    connect(row, &VMOutputTaskItem::signal_selectedOutputTaskItem, this,
            &VMOutPutTaskMgr::slot_setCurrentSelectedTaskItem);
    connect(row, &VMOutputTaskItem::signal_mOutputTaskItemReNameFinished, this,
            &VMOutPutTaskMgr::slot_mOutputTaskItemReNameFinished);
    connect(row, &VMOutputTaskItem::signal_showRightMenu, this, &VMOutPutTaskMgr::slot_showRightMenu);
    connect(row, &QToolButton::clicked, this, [this, row] { slot_setCurrentSelectedTaskItem(row); });
    connect(row, &VMOutputTaskItem::signal_mOutputTaskItemStartConvert, this,
            &VMOutPutTaskMgr::slot_mOutputTaskItemStartConvert);
    connect(row, &VMOutputTaskItem::signal_CheckedChanged, this,
            &VMOutPutTaskMgr::slot_OutPutDisplayTaskCheckedChanged);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A click on a row gives the list the focus, so that its keys and menu
    // key reach the row the user sees selected.
    row->setFocusPolicy(Qt::StrongFocus);
    m_pRowLayout->addWidget(row);
    m_rows << row;
    m_pButtonGroup->addButton(row);
    if (ui->ckbxOutPutTaskLst->isChecked())
        setSelectAllSilently(false);
    GiveProfile(row);
    const QString name =
        checkTheTaskNameIfAllReadyExistInTaskList(ui->lblOuPuMgrName->text(), false, task->GetDstFileExt());
    row->setOutputTaskItemName(name);
    m_lstTaskNames.append(name);
    Renumber();
    selectTaskItem(row);
    return row;
}

void VMOutPutTaskMgr::slot_setCurrentSelectedTaskItem(VMOutputTaskItem* pItem)
{
    selectTaskItem(pItem);
}

void VMOutPutTaskMgr::selectTaskItem(VMOutputTaskItem* pItem)
{
    // A value typed while the previous row was current belongs to that row.
    if (pItem != m_pSelected && m_pSelected && m_rows.contains(m_pSelected))
        emit signal_CommitPendingEdit();
    for (VMOutputTaskItem* row : m_rows) {
        row->setChecked(row == pItem);
        if (!row->isConverting())
            row->setBtnStartConvertVisible(row == pItem);
    }
    if (pItem == m_pSelected)
        return;
    m_pSelected = pItem;
    IProfile* chosen = pItem ? pItem->getMOutputTask()->GetProfile(true) : nullptr;
    const bool started = pItem && pItem->isConverting();
    emit signal_SettingSelectedOutputTaskItemProfile(chosen ? chosen->Clone() : nullptr, !started, started);
    emit signal_selectedTaskItem_changed();
}

void VMOutPutTaskMgr::removeTaskItem(VMOutputTaskItem* pItem)
{
    if (!m_rows.contains(pItem))
        return;
    if (m_pSelected == pItem)
        m_pSelected = nullptr;
    removeMOutputTaskItem(pItem);
    Renumber();
    emit signal_SettingSelectedOutputTaskItemProfile(nullptr, true, false);
    emit signal_selectedTaskItem_changed();
}

int VMOutPutTaskMgr::removeMOutputTaskItem(VMOutputTaskItem* pItem)
{
    disconnect(pItem, &VMOutputTaskItem::signal_CheckedChanged, this,
               &VMOutPutTaskMgr::slot_OutPutDisplayTaskCheckedChanged);
    const int index = qMax(0, m_rows.indexOf(pItem));
    m_pRowLayout->removeWidget(pItem);
    m_rows.removeOne(pItem);
    m_pButtonGroup->removeButton(pItem);
    m_lstChecked.removeAll(pItem);
    CMMOutputTask* task = pItem->getMOutputTask();
    if (m_rows.isEmpty() && ui->ckbxOutPutTaskLst->isChecked())
        setSelectAllSilently(false);
    m_lstTaskNames.removeOne(task->GetTaskDstName());
    // A check still running ends unheeded.
    m_checking.removeAll(task);
    // A running task leaves the engine, which cancels its job.
    m_pQueue->remove(task);
    delete pItem;
    return index;
}

void VMOutPutTaskMgr::slot_CurProfileChanged()
{
    // A task handed to the engine keeps the profile and folder it runs with.
    if (!m_pSelected || m_pSelected->isConverting() || m_pSelected->getMOutputTask()->GetBaseConvertTaskInfo())
        return;
    GiveProfile(m_pSelected);
}

void VMOutPutTaskMgr::Renumber()
{
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setNumbericalOrder(i + 1);
}

void VMOutPutTaskMgr::on_btnAddOutPutTask_clicked()
{
    // A task that cannot reserve its working files is not added.
    try {
        addOutputTask();
    } catch (const std::exception& e) {
        qWarning("output task: not added: %s", e.what());
    } catch (...) {
        qWarning("output task: not added");
    }
}

void VMOutPutTaskMgr::slot_mOutputTaskItemReNameFinished(VMOutputTaskItem* pItem)
{
    if (!pItem || !m_rows.contains(pItem))
        return;
    auto* edit = pItem->findChild<QLineEdit*>(QStringLiteral("ledtOutputItemName"));
    if (!edit)
        return;
    CMMOutputTask* task = pItem->getMOutputTask();
    QString typed = edit->text();
    // The editor shows the extension beside the name; a name typed with it keeps only the base.
    const QString ext = task->GetDstFileExt();
    if (!ext.isEmpty() && typed.endsWith(ext) && typed.size() > ext.size())
        typed.chop(ext.size());
    m_lstTaskNames.removeOne(task->GetTaskDstName());
    const QString name = checkTheTaskNameIfAllReadyExistInTaskList(typed, true, ext);
    pItem->setOutputTaskItemName(name);
    m_lstTaskNames.append(name);
}

void VMOutPutTaskMgr::setSelectAllSilently(bool bChecked)
{
    const QSignalBlocker block(ui->ckbxOutPutTaskLst);
    ui->ckbxOutPutTaskLst->setChecked(bChecked);
}

void VMOutPutTaskMgr::on_ckbxOutPutTaskLst_stateChanged(int state)
{
    const bool checked = state == Qt::Checked;
    const QList<VMOutputTaskItem*> rows = m_rows;
    for (VMOutputTaskItem* row : rows) {
        if (row->isOutputTaskItemChecked() != checked)
            row->setOutputTaskItemChecked(checked);
    }
}

void VMOutPutTaskMgr::slot_OutPutDisplayTaskCheckedChanged(VMOutputTaskItem* pItem, bool bChecked)
{
    if (!pItem)
        return;
    if (!bChecked) {
        m_lstChecked.removeAll(pItem);
        changeBtnStartEnabledByVMOutputTaskItem(pItem, true);
        if (ui->ckbxOutPutTaskLst->isChecked())
            setSelectAllSilently(false);
    } else {
        if (!m_lstChecked.contains(pItem)) {
            m_lstChecked.append(pItem);
            if (m_lstChecked.size() == m_rows.size())
                setSelectAllSilently(true);
        }
        changeBtnStartEnabledByVMOutputTaskItem(pItem, false);
    }
    const bool anyChecked = !m_lstChecked.isEmpty();
    if (ui->btnDelOutPutTask->isEnabled() != anyChecked)
        ui->btnDelOutPutTask->setEnabled(anyChecked);
}

void VMOutPutTaskMgr::changeBtnStartEnabledByVMOutputTaskItem(VMOutputTaskItem* pItem, bool bRemove)
{
    if (bRemove && pItem)
        m_lstChecked.removeAll(pItem);
    bool startable = false;
    for (VMOutputTaskItem* row : m_lstChecked)
        startable = startable || COutputTaskQueue::isStartable(row->getMOutputTask());
    if (ui->btnStartCheckedTaskLst->isEnabled() != startable)
        ui->btnStartCheckedTaskLst->setEnabled(startable);
}

void VMOutPutTaskMgr::slot_BtnGpOutputTaskItem_buttonClicked(int id)
{
    auto* row = qobject_cast<VMOutputTaskItem*>(m_pButtonGroup->button(id));
    if (row)
        slot_setCurrentSelectedTaskItem(row);
}

void VMOutPutTaskMgr::slot_mOutputTaskItemStartConvert(VMOutputTaskItem* pItem, bool bStart)
{
    try {
        StartOrPause(pItem, bStart);
    } catch (const std::exception& e) {
        qWarning("output task: start failed: %s", e.what());
    } catch (...) {
        qWarning("output task: start failed");
    }
}

void VMOutPutTaskMgr::StartOrPause(VMOutputTaskItem* pItem, bool bStart)
{
    if (!pItem || !m_rows.contains(pItem))
        return;
    CMMOutputTask* task = pItem->getMOutputTask();
    // Handed on once its check has ended.
    if (m_checking.contains(task))
        return;
    if (pItem == m_pSelected && !pItem->isConverting())
        emit signal_CommitPendingEdit();

    if (!bStart) {
        m_pQueue->pause(task);
        pItem->setConvertStart(false);
    } else if (!task->GetBaseConvertTaskInfo()) {
        // A clip whose file is gone (a disk unplugged, a folder renamed) is
        // not converted; the task starts once the files are back.
        const QStringList missing = task->MissingSourceFiles();
        if (!missing.isEmpty()) {
            pItem->giveUpForMissingFiles(missing);
            pItem->startConvertTaskFailed(false);
            changeBtnStartEnabledByVMOutputTaskItem(nullptr, true);
            return;
        }
        // A task not yet handed to the engine writes into the folder shown
        // now, under a name free there; a started one keeps its own.
        if (!task->SettleDestination(m_lstTaskNames)) {
            pItem->giveUpForTakenName(task->GetTaskDstName());
            pItem->startConvertTaskFailed(false);
            return;
        }
        pItem->setOutputTaskItemName(task->GetTaskDstName());
        Submit(pItem);
        return;
    } else {
        m_pQueue->resume(task);
        pItem->setConvertStart(true);
        pItem->setBtnStartConvertVisible(true);
    }
    changeBtnStartEnabledByVMOutputTaskItem(nullptr, true);
}

__attribute__((weak)) void BeforeOutputTaskHandOver(CMMOutputTask*) {}

void VMOutPutTaskMgr::RunCheck(VMOutputTaskItem* pItem, std::unique_ptr<LosslessCheck> check, const QString& key)
{
    CMMOutputTask* task = pItem->getMOutputTask();
    auto result = std::make_shared<LosslessCheckResult>();
    std::shared_ptr<LosslessCheck> shared(std::move(check));
    QThread* thread = QThread::create([shared, result] { *result = shared->Run(); });
    m_checks << thread;
    m_checking << task;
    pItem->showChecking();
    QPointer<VMOutputTaskItem> row(pItem);
    connect(thread, &QThread::finished, this, [this, thread, task, row, result, key] {
        m_checks.removeAll(thread);
        m_checking.removeAll(task);
        thread->deleteLater();
        // A row deleted meanwhile took its task along.
        if (!row || !m_rows.contains(row) || row->getMOutputTask() != task)
            return;
        try {
            task->TakeLosslessCheckResult(key, *result);
            row->checkEnded();
            Submit(row);
        } catch (const std::exception& e) {
            qWarning("output task: start failed: %s", e.what());
        } catch (...) {
            qWarning("output task: start failed");
        }
    });
    thread->start();
}

void VMOutPutTaskMgr::Submit(VMOutputTaskItem* pItem)
{
    CMMOutputTask* task = pItem->getMOutputTask();
    // A lossless output is checked first, away from the window: every clip
    // is opened for it. The task is handed over only once a check of it as
    // it is now has ended; what changed meanwhile (a file still being
    // written) is checked again, away from the window as well.
    QString key;
    if (std::unique_ptr<LosslessCheck> check = task->LosslessCheckToRun(&key)) {
        RunCheck(pItem, std::move(check), key);
        return;
    }
    BeforeOutputTaskHandOver(task);
    // A task the engine did not take never runs: the row shows why and
    // can be started again.
    QString failure;
    if (!m_pQueue->submit(task, &failure)) {
        // What its check read changed even since that check was found
        // current here: it is checked again as it is now, and handed over
        // with that plan and its notices.
        if (task->LosslessCheckDue()) {
            Submit(pItem);
            return;
        }
        const LosslessJoinRefusal join = task->GetLosslessJoinRefusal();
        if (join.IsRefused())
            pItem->giveUpForJoinRefusal(join);
        else
            pItem->giveUpForRefusal(failure);
        pItem->startConvertTaskFailed(false);
        changeBtnStartEnabledByVMOutputTaskItem(nullptr, true);
        return;
    }
    if (pItem == m_pSelected) {
        emit signal_SettingSelectedOutputTaskItemProfile(nullptr, false, false);
        emit signal_selectedTaskItem_changed();
    }
    pItem->setConvertStart(true);
    pItem->setBtnStartConvertVisible(true);
    changeBtnStartEnabledByVMOutputTaskItem(nullptr, true);
}

void VMOutPutTaskMgr::on_btnStartCheckedTaskLst_clicked()
{
    const QList<VMOutputTaskItem*> rows = m_lstChecked;
    for (VMOutputTaskItem* row : rows) {
        if (!m_rows.contains(row))
            continue;
        if (!COutputTaskQueue::isStartable(row->getMOutputTask()))
            continue;
        slot_mOutputTaskItemStartConvert(row, true);
    }
}

void VMOutPutTaskMgr::setAVConverter(Moorland::IAVConverter* pConverter)
{
    m_pQueue->setAVConverter(pConverter);
}

int VMOutPutTaskMgr::runningTaskCount() const
{
    return m_pQueue->runningCount();
}

void VMOutPutTaskMgr::initMenue()
{
    m_pMenu = new QMenu(this);
    m_pActDelete = new QAction(this);
    m_pActRename = new QAction(this);
    m_pActFindTarget = new QAction(this);
    // The keys act on the task list while it has the focus (a row clicked
    // or reached with Tab); elsewhere in the window they are the focused
    // control's own.
    m_pDeleteShortcut =
        new QShortcut(QKeySequence(Qt::Key_Backspace), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    m_pRenameShortcut = new QShortcut(QKeySequence(Qt::Key_F2), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    // Linux users delete with the Delete key as well.
    m_pDeleteKeyShortcut =
        new QShortcut(QKeySequence(Qt::Key_Delete), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    m_pMenu->addAction(m_pActDelete);
    m_pMenu->addAction(m_pActRename);
    m_pMenu->addAction(m_pActFindTarget);
    m_pMenu->setWindowOpacity(0.75);
    connect(m_pActDelete, &QAction::triggered, this, &VMOutPutTaskMgr::slot_delteOutputTask);
    connect(m_pDeleteShortcut, &QShortcut::activated, this, &VMOutPutTaskMgr::slot_delteOutputTask);
    connect(m_pDeleteKeyShortcut, &QShortcut::activated, this, &VMOutPutTaskMgr::slot_delteOutputTask);
    connect(m_pActRename, &QAction::triggered, this, &VMOutPutTaskMgr::slot_renameOutputTask);
    connect(m_pRenameShortcut, &QShortcut::activated, this, &VMOutPutTaskMgr::slot_renameOutputTask);
    connect(m_pActFindTarget, &QAction::triggered, this, &VMOutPutTaskMgr::slot_openOutputTaskOutputPath);
}

bool VMOutPutTaskMgr::AskDelete(bool bRunning, int nChecked)
{
    // Checked tasks are named by their count: the user sees how many go.
    if (bRunning) {
        VRichMessageBox box(this, QDialogButtonBox::Yes | QDialogButtonBox::No, QMessageBox::Question,
                            VRichMessageBox::ShowCaption);
        box.setObjectName("deleteTaskMessageBox");
        box.SetDefaultButton(QDialogButtonBox::No);
        box.SetCaption(nChecked > 0 ? tr("Are you sure you want to delete the %n checked output task(s)? Running "
                                         "conversions are stopped; files already finished are kept.",
                                         nullptr, nChecked)
                                    : tr("Are you sure you want to delete is conversion Output task?"));
        return box.exec() == QDialog::Accepted;
    }
    return ExecVarAttrConfirmMessageBox(
        "DeleteOutputTaskResult", "DeleteOutputTaskOption",
        nChecked > 0 ? tr("Are you sure you want to delete the %n checked output task(s)? "
                          "Files already finished are kept.",
                          nullptr, nChecked)
                     : tr("Are you sure you want to delete conversion Output task?"),
        QDialogButtonBox::Yes, QDialogButtonBox::No, QMessageBox::Question, QDialogButtonBox::No);
}

void VMOutPutTaskMgr::AfterRemoval(int nIndex)
{
    if (m_rows.isEmpty()) {
        emit signal_SettingSelectedOutputTaskItemProfile(nullptr, true, false);
        emit signal_selectedTaskItem_changed();
        return;
    }
    Renumber();
    if (!m_pButtonGroup->checkedButton())
        slot_setCurrentSelectedTaskItem(nIndex < m_rows.size() ? m_rows[nIndex] : m_rows.last());
}

void VMOutPutTaskMgr::slot_deleteOutputTaskItem(VMOutputTaskItem* pItem)
{
    if (!pItem || !m_rows.contains(pItem))
        return;
    const bool running =
        m_pQueue->isRunning(pItem->getMOutputTask()) && pItem->getMOutputTask()->GetBaseConvertTaskInfo();
    if (!AskDelete(running))
        return;
    if (!m_rows.contains(pItem))
        return;
    if (m_pSelected == pItem)
        m_pSelected = nullptr;
    const int index = removeMOutputTaskItem(pItem);
    AfterRemoval(index);
    if (!m_rows.isEmpty() && m_lstChecked.size() == m_rows.size() && !ui->ckbxOutPutTaskLst->isChecked())
        setSelectAllSilently(true);
}

void VMOutPutTaskMgr::slot_delteOutputTask()
{
    // A name being typed keeps its Backspace and Delete keys.
    if (qobject_cast<QLineEdit*>(QApplication::focusWidget()))
        return;
    if (!m_pSelected)
        return;
    slot_deleteOutputTaskItem(m_pSelected);
    if (m_lstChecked.isEmpty()) {
        ui->btnDelOutPutTask->setEnabled(false);
        ui->btnStartCheckedTaskLst->setEnabled(false);
    } else {
        changeBtnStartEnabledByVMOutputTaskItem(nullptr, true);
    }
}

void VMOutPutTaskMgr::on_btnDelOutPutTask_clicked()
{
    QList<VMOutputTaskItem*> rows;
    bool running = false;
    for (VMOutputTaskItem* row : QList<VMOutputTaskItem*>(m_lstChecked)) {
        if (m_pSelected == row)
            m_pSelected = nullptr;
        running =
            running || (m_pQueue->isRunning(row->getMOutputTask()) && row->getMOutputTask()->GetBaseConvertTaskInfo());
        rows << row;
    }
    if (!rows.isEmpty() && AskDelete(running, rows.size())) {
        removeCheckedOutputDisplayTask(rows);
        ui->btnDelOutPutTask->setEnabled(false);
        ui->btnStartCheckedTaskLst->setEnabled(false);
    }
    changeBtnStartEnabledByVMOutputTaskItem(nullptr, true);
}

bool VMOutPutTaskMgr::removeCheckedOutputDisplayTask(QList<VMOutputTaskItem*> rows)
{
    int index = 0;
    for (VMOutputTaskItem* row : rows) {
        if (!m_rows.contains(row))
            continue;
        if (m_pSelected == row)
            m_pSelected = nullptr;
        index = removeMOutputTaskItem(row);
    }
    AfterRemoval(index);
    return true;
}

void VMOutPutTaskMgr::slot_renameOutputTask()
{
    if (m_pSelected && !m_pSelected->getMOutputTask()->GetBaseConvertTaskInfo())
        m_pSelected->renameOutputTask();
}

void VMOutPutTaskMgr::slot_openOutputTaskOutputPath()
{
    if (m_pSelected)
        m_pSelected->openOutputTaskOutputPath();
}

void VMOutPutTaskMgr::slot_showRightMenu(VMOutputTaskItem* pItem, QPoint pos)
{
    if (!pItem || !m_rows.contains(pItem))
        return;
    if (pItem != m_pSelected)
        slot_setCurrentSelectedTaskItem(pItem);
    const bool renamable = !pItem->getMOutputTask()->GetBaseConvertTaskInfo();
    m_pActRename->setEnabled(renamable);
    m_pRenameShortcut->setEnabled(renamable);
    m_pMenu->popup(pos);
}
