/*
 * Draws one output task as a row of the task list and turns the user's clicks, renames and menu
 * requests into signals for its owner. Queue signals, filtered by task pointer, drive the row
 * through converting, finished or failed, and then through an upload that reuses the same progress
 * bar. Failures and bar tips are stored as a kind with raw figures or as source words, and are put
 * into words when shown, so a language change can rebuild them. A failure therefore has to be
 * recorded before the tip that reads it is refreshed. The bar's enabled flag, m_bStarted and
 * m_bFinished carry state from one step to a later one.
 */
#include "vmoutputtaskitem.h"

#include "ProjectData/userfailuretext.h"
#include "ui_vmoutputtaskitem.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "utility/CBaseTime.h"
#include "COutputTaskQueue.h"
#include "ConvertTaskInfo2.h"
#include "IOutputTaskAction.h"
#include "dialogs/VRichMessageBox.h"
#include "cmmoutputtask.h"
#include "utility/fileutils.h"

#include <QLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QTextDocument>
#include <QTextBrowser>
#include <QKeyEvent>
#include <QCursor>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include <climits>

namespace {

// The progress bar's words that more than one state shows.
const VMOutputTaskItem::Tip kConverting = QT_TRANSLATE_NOOP3("VMOutputTaskItem", "Converting", "正在转换");
// The macro marks the words for translation and leaves them as they are. SetBarTip translates them
// at the time of showing, so these constants do not depend on the language at startup.
const VMOutputTaskItem::Tip kPaused = QT_TRANSLATE_NOOP3("VMOutputTaskItem", "Pause", "暂停");
const VMOutputTaskItem::Tip kSucceeded = QT_TRANSLATE_NOOP3("VMOutputTaskItem", "Conversion succeed", "转换成功");

} // namespace

// Builds the row at rest: bar, warning button and start button are hidden until something calls
// for them. The task is used here without a check for null, so it must exist and must outlive the
// row's use of it.
VMOutputTaskItem::VMOutputTaskItem(CMMOutputTask* task, COutputTaskQueue* queue, QWidget* parent)
    : QToolButton(parent), ui(new Ui::VMOutputTaskItem), m_pTask(task), m_pSettings(CAppVariableInfo::GetInstance())
{
    // The row itself is a checkable button. Its checked state is separate from the check box
    // inside it, and enterEvent and leaveEvent consult it before touching the start button.
    setCheckable(true);
    ui->setupUi(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    // Tall enough for the profile icon (36 x 48) and the name beside it.
    setMinimumHeight(56);
    // Checked means running and unchecked means stopped or paused; ShowStartTip derives the icon
    // and the tip from this state.
    ui->btnStopOrStart->setCheckable(true);
    ui->btnStopOrStart->setChecked(false);
    ui->btnStopOrStart->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    ui->btnFailInfo->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    ui->pgBarOutPutItemConvert->hide();
    ui->lblOutPutItemDuration->setText(
        QString::fromStdString(CBaseTimeFormat::BaseTimeToStrHH_MM_SS(m_pTask->GetTaskDuration())));
    ui->pgBarOutPutItemConvert->setFormat("%p%");
    // Conversion progress is a percentage. An upload replaces this maximum with a scaled byte
    // count, and ShowFailure sets it back to 100.
    ui->pgBarOutPutItemConvert->setMaximum(100);
    ui->btnFailInfo->hide();
    ui->btnStopOrStart->hide();
    connect(ui->ledtOutputItemName, &VMOutputTaskNameEdt::signal_reNameTaskItem, this,
            &VMOutputTaskItem::slot_reNameTaskItem);
    connect(ui->ledtOutputItemName, &VMOutputTaskNameEdt::signal_reNameTaskItemFinished, this,
            &VMOutputTaskItem::slot_reNameTaskItemFinished);
    connect(ui->ledtOutputItemName, &VMOutputTaskNameEdt::signal_selectedOutputTaskItem, this,
            &VMOutputTaskItem::slot_selectedOutputTaskItem);
    connect(ui->ledtOutputItemName, &VMOutputTaskNameEdt::signal_rowMenuRequested, this,
            [this](QPoint pos) { emit signal_showRightMenu(this, pos); });
    ui->ledtOutputItemName->setTaskNameEdt(m_pTask->GetTaskDstName() + m_pTask->GetDstFileExt());
    // Without a queue the row can still be edited and started through its signals, but it receives
    // no progress or results.
    if (!queue)
        return;
    // Every row hears of every task; each draws its own.
    connect(queue, &COutputTaskQueue::taskPolled, this, [this](CMMOutputTask* t, int state, double percent) {
        // Rows are told apart by the task's address, so two tasks with equal names do not draw
        // each other's state.
        if (t == m_pTask)
            ShowPolled(state, percent);
    });
    connect(queue, &COutputTaskQueue::taskFailed, this,
            [this](CMMOutputTask* t, const QString& reason, const QString& log) {
                if (t == m_pTask)
                    ShowFailed(reason, log);
            });
    connect(queue, &COutputTaskQueue::taskFinished, this, [this](CMMOutputTask* t) {
        if (t == m_pTask)
            ShowFinished();
    });
    connect(queue, &COutputTaskQueue::uploadStarted, this, [this](CMMOutputTask* t) {
        if (t == m_pTask)
            ShowUploadStarted();
    });
    connect(queue, &COutputTaskQueue::uploadProgress, this, [this](CMMOutputTask* t, qint64 sent, qint64 total) {
        if (t == m_pTask)
            ShowUploadProgress(sent, total);
    });
    connect(queue, &COutputTaskQueue::uploadSucceeded, this, [this](CMMOutputTask* t) {
        if (t == m_pTask)
            ShowUploadSucceeded();
    });
    connect(queue, &COutputTaskQueue::uploadFailed, this,
            [this](CMMOutputTask* t, int reason, bool atStart, const QString& log, const QString& name) {
                if (t == m_pTask)
                    ShowUploadFailed(reason, atStart, log, name);
            });
}

VMOutputTaskItem::~VMOutputTaskItem()
{
    // Only the form is freed here; the task is left alone.
    delete ui;
}

void VMOutputTaskItem::setOutputTaskItemChecked(bool bChecked)
{
    // Goes through the check box, so a real change of its state can reach
    // on_ckbxOutPutItem_stateChanged like a click. Setting the state it already has changes
    // nothing.
    ui->ckbxOutPutItem->setChecked(bChecked);
}

// Brings the button's icon and tip in line with its checked state. Code that changes that state
// has to call this afterwards, since checking the button does not do it.
void VMOutputTaskItem::ShowStartTip()
{
    const bool running = ui->btnStopOrStart->isChecked();
    ui->btnStopOrStart->setToolTip(running ? tr("Pause", "暂停") : tr("Start", "开始"));
    ui->btnStopOrStart->setIcon(style()->standardIcon(running ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
}

// Starting prepares the whole row, while false changes only the bar's tip to paused. The bar's
// value, the locked name and m_bStarted stay as they are through a pause.
void VMOutputTaskItem::setConvertStart(bool start)
{
    if (start) {
        if (!ui->btnFailInfo->isHidden())
            ui->btnFailInfo->hide();
        if (!ui->btnStopOrStart->isChecked())
            ui->btnStopOrStart->setChecked(true);
        // Only a hidden bar is reset to 0. Resuming from a pause at 40 finds the bar visible and
        // keeps the 40 until the next poll.
        if (ui->pgBarOutPutItemConvert->isHidden()) {
            ui->pgBarOutPutItemConvert->show();
            ui->pgBarOutPutItemConvert->setEnabled(true);
            ui->pgBarOutPutItemConvert->setValue(0);
        }
        // The name is locked once the conversion starts, and a pause does not unlock it;
        // checkEnded is the step that enables it again.
        ui->ledtOutputItemName->setEnabled(false);
        // From here on the mouse entering or leaving the row no longer shows or hides the start
        // button.
        m_bStarted = true;
        SetBarTip(kConverting);
    } else {
        SetBarTip(kPaused);
    }
    ShowStartTip();
}

void VMOutputTaskItem::setBtnStartConvertVisible(bool bVisible)
{
    ui->btnStopOrStart->setVisible(bVisible);
    if (bVisible)
        ShowStartTip();
}

// Takes back a start that did not happen. Record the reason first with one of the giveUp methods,
// because the tip set here is built from the stored failure.
void VMOutputTaskItem::startConvertTaskFailed(bool bHideInfo)
{
    // Qt does not emit clicked for setChecked, so unchecking the button here does not send another
    // start or pause request.
    if (ui->btnStopOrStart->isChecked()) {
        ui->btnStopOrStart->setChecked(false);
        ShowStartTip();
    }
    ui->btnFailInfo->setVisible(!bHideInfo);
    ShowFailTip();
}

// Shows the row as busy before the conversion itself starts. The button looks running but is
// disabled, so it cannot be clicked until checkEnded.
void VMOutputTaskItem::showChecking()
{
    ui->btnFailInfo->hide();
    if (!ui->btnStopOrStart->isChecked())
        ui->btnStopOrStart->setChecked(true);
    ui->btnStopOrStart->setEnabled(false);
    ui->pgBarOutPutItemConvert->show();
    ui->pgBarOutPutItemConvert->setEnabled(true);
    ui->pgBarOutPutItemConvert->setValue(0);
    ui->ledtOutputItemName->setEnabled(false);
    SetBarTip(QT_TRANSLATE_NOOP3("VMOutputTaskItem", "Checking the clips", "正在检查片段"));
}

// Gives back only the button and the name field. The checked state and the visible bar remain, so
// the caller follows with setConvertStart or startConvertTaskFailed to settle them.
void VMOutputTaskItem::checkEnded()
{
    ui->btnStopOrStart->setEnabled(true);
    ui->ledtOutputItemName->setEnabled(true);
}

// This and the other giveUp methods only record the failure; startConvertTaskFailed makes it
// visible. The words given here are shown as they are and do not follow a later language change.
void VMOutputTaskItem::giveUpConvertTheTaskItem(QString msg)
{
    m_failure = Failure{Failure::Words, {msg}};
}

void VMOutputTaskItem::giveUpForMissingFiles(const QStringList& files)
{
    m_failure = Failure{Failure::MissingFiles, files};
}

void VMOutputTaskItem::giveUpForTakenName(const QString& name)
{
    m_failure = Failure{Failure::TakenName, {name}};
}

void VMOutputTaskItem::giveUpForRefusal(const QString& reason)
{
    m_failure = Failure{Failure::Refused, {reason}};
}

void VMOutputTaskItem::giveUpForJoinRefusal(const LosslessJoinRefusal& refusal)
{
    // The refusal is kept as data, not as words, so failureMessage can phrase it in the language
    // shown at that time.
    m_failure = Failure{Failure::JoinRefused, {}};
    m_failure.join = refusal;
}

// Composes the message anew on each call from the stored kind and figures. A figure that is absent
// reads as an empty string through value(), so a short list does no harm.
QString VMOutputTaskItem::failureMessage() const
{
    // The texts of a start that did not happen are the task list's own.
    auto list = [](const char* text) { return QCoreApplication::translate("VMOutPutTaskMgr", text); };
    const QStringList& f = m_failure.figures;
    switch (m_failure.kind) {
    case Failure::Words: return f.value(0);
    case Failure::MissingFiles: {
        // The message is markup, so file names are escaped: "a<b.mp4" becomes "a&lt;b.mp4" and is
        // not read as a tag.
        QStringList lines;
        for (const QString& file : f)
            lines << file.toHtmlEscaped();
        return list("The conversion could not be started.") + "<br>" +
               list("These files of the timeline no longer exist:") + "<br>" + lines.join("<br>");
    }
    case Failure::TakenName:
        return list("The convert task \"%1\" in the destination directory already exist!").arg(f.value(0)) + "<br>" +
               list("Please rename task or change file exists policy in the preference dialog.");
    case Failure::Refused: {
        // An empty reason becomes a general phrase, so the line below the heading is not left
        // blank.
        const QString reason = f.value(0).isEmpty() ? list("Unexpected error") : UserFailureText::Explain(f.value(0));
        return list("The conversion could not be started.") + "<br>" + reason.toHtmlEscaped();
    }
    case Failure::JoinRefused:
        return list("The conversion could not be started.") + "<br>" +
               LosslessJoinRefusalWords(m_failure.join).toHtmlEscaped();
    case Failure::Conversion: return ConversionFailureMessage(f.value(0), f.value(1));
    case Failure::Upload: return UploadWords(m_failure, m_pSettings->GetInfoValue("URLColor", QVariant()).toString());
    case Failure::None: break;
    }
    return QString();
}

// Remembers the untranslated words and whether the notice belongs to them, so that ReTranslate can
// repeat the call with the same arguments.
void VMOutputTaskItem::SetBarTip(Tip tip, bool withNotice)
{
    m_barTip = tip;
    m_barTipNotice = withNotice;
    // A tip without text means no state has been shown yet; a language change then leaves the
    // bar's tip alone.
    if (!tip.text)
        return;
    const QString words = tr(tip.text, tip.comment);
    ui->pgBarOutPutItemConvert->setToolTip(withNotice ? WithNotice(words) : words);
}

void VMOutputTaskItem::ShowFailTip()
{
    // The button's tip gives the reason its box gives, in the shown language.
    ui->btnFailInfo->setToolTip(failureMessage());
}

QString VMOutputTaskItem::getOutputTaskItemName() const
{
    return ui->ledtOutputItemName->text();
}

// Takes the name without its extension. The task stores it bare, and the extension is added only
// for display.
void VMOutputTaskItem::setOutputTaskItemName(QString name)
{
    m_pTask->SetOutputDstName(name);
    ui->ledtOutputItemName->setTaskNameEdt(name + m_pTask->GetDstFileExt());
}

// Starts renaming from code: the extension is dropped from the field, so the selected text is just
// the part the user may change.
void VMOutputTaskItem::renameOutputTask()
{
    ui->ledtOutputItemName->setTaskNameEdt(m_pTask->GetTaskDstName());
    ui->ledtOutputItemName->setFocusPolicy(Qt::ClickFocus);
    ui->ledtOutputItemName->setFocus(Qt::MouseFocusReason);
    ui->ledtOutputItemName->selectAll();
}

void VMOutputTaskItem::openOutputTaskOutputPath()
{
    // The task's destination, as the task composes it.
    const QString path = m_pTask->DestinationFilePath();
    if (!path.isEmpty())
        OpenFloderWithShell(QFileInfo(path).absolutePath(), QFileInfo(path).fileName());
}

void VMOutputTaskItem::setNumbericalOrder(int n)
{
    ui->lblNumericalOrder->clear();
    ui->lblNumericalOrder->setNum(n);
    // The number keeps room for all its digits however full the row is (a
    // running task's progress bar takes the rest).
    QLabel* label = ui->lblNumericalOrder;
    // Both kinds of label margin take space from the digits: the contents margins, and margin()
    // once on each side.
    const int margins = label->contentsMargins().left() + label->contentsMargins().right() + 2 * label->margin();
    // With no margins, a digit 7 pixels wide needs 7 + 4 = 11 and gets the minimum of 20, while a
    // number 23 pixels wide gets 27.
    label->setMinimumWidth(std::max(20, label->fontMetrics().horizontalAdvance(label->text()) + margins + 4));
}

void VMOutputTaskItem::setProfileIcon(QIcon icon)
{
    ui->lblOutPutItemPic->setPixmap(icon.pixmap(QSize(36, 48), QIcon::Normal, QIcon::Off));
}

void VMOutputTaskItem::setIProfile(IProfile* profile)
{
    m_pTask->SetProfile(profile);
    // The extension is read again after the profile has been set, so the field shows the one the
    // task now has.
    ui->ledtOutputItemName->setTaskNameEdt(m_pTask->GetTaskDstName() + m_pTask->GetDstFileExt());
}

// Rebuilds the texts this class composes itself, in the current language. The bar's tip uses its
// stored arguments, and the failure tip is composed from the stored failure.
void VMOutputTaskItem::ReTranslate()
{
    ShowStartTip();
    SetBarTip(m_barTip, m_barTipNotice);
    ShowFailTip();
}

bool VMOutputTaskItem::event(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        ReTranslate();
    return QToolButton::event(e);
}

QString VMOutputTaskItem::WithNotice(const QString& state) const
{
    // A lossless task says what its output leaves out, or where its cuts
    // fall back, for as long as the row shows it.
    const QString notice = m_pTask ? LosslessVerdictWords(m_pTask->GetLosslessVerdict()) : QString();
    return notice.isEmpty() ? state : state + "\n" + notice;
}

// Shows a poll of the running job. The percentage is cut, not rounded, so 99.9 shows as 99. States
// other than running and paused move the bar but keep the tip.
void VMOutputTaskItem::ShowPolled(int state, double percent)
{
    ui->pgBarOutPutItemConvert->setValue(int(percent));
    if (state == Moorland::CONVERT_TASK_RUNNING)
        SetBarTip(kConverting, true);
    else if (state == Moorland::CONVERT_TASK_PAUSED)
        SetBarTip(kPaused, true);
}

// The failure is stored before ShowFailTip, which would otherwise describe the previous one. The
// bar and the start button go away, leaving the warning button.
void VMOutputTaskItem::ShowFailed(const QString& reason, const QString& jobLog)
{
    ui->pgBarOutPutItemConvert->hide();
    ui->btnStopOrStart->hide();
    ui->btnFailInfo->show();
    m_failure = Failure{Failure::Conversion, {reason, jobLog}};
    ShowFailTip();
}

void VMOutputTaskItem::ShowFinished()
{
    ui->btnStopOrStart->hide();
    // Lets ShowFailure tell a failed upload of a finished file from a conversion that did not
    // finish.
    m_bFinished = true;
    ui->pgBarOutPutItemConvert->setValue(100);
    SetBarTip(kSucceeded, true);
}

void VMOutputTaskItem::ShowUploadStarted()
{
    // Disabling the bar also serves as a mark: the first ShowUploadProgress sees it and sets up
    // the range for this upload.
    ui->pgBarOutPutItemConvert->setEnabled(false);
    SetBarTip(QT_TRANSLATE_NOOP3("VMOutputTaskItem", "Starting upload", "开始上传"));
}

QString VMOutputTaskItem::LogLink(const QString& path) const
{
    const QString url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped();
    // All three values go into a single arg call on purpose. Chained calls would search the
    // inserted address again and could take its "%20" for a place marker. The colour setting is
    // expected without the leading "#".
    return QString("<a href=\"%1\" style=\"color:#%2\">%3</a>")
        .arg(url, m_pSettings->GetInfoValue("URLColor", QVariant()).toString().toHtmlEscaped(), path.toHtmlEscaped());
}

QString VMOutputTaskItem::ConversionFailureMessage(const QString& reason, const QString& jobLog) const
{
    // The reason the job itself gave, with its own log; the program's log
    // only when the job left neither.
    const bool haveLog = !jobLog.isEmpty() && QFileInfo(jobLog).isFile();
    // A log path that names no existing file counts as no log, so the message does not link to
    // nothing.
    if (reason.isEmpty() && !haveLog)
        return tr("Output task failed,please send the following log file to us<br><br> %1",
                  "输出任务失败，请将以下日志文件发送给我们")
            .arg(LogLink(m_pSettings->GetAppLogPath()));
    // Escaping comes before the line breaks are replaced; the other way round the inserted "<br>"
    // would be escaped too and appear as text.
    QString message = tr("The conversion failed:", "转换失败：") + "<br>" +
                      (reason.isEmpty() ? tr("No reason was given.", "未给出原因。")
                                        : UserFailureText::Explain(reason).toHtmlEscaped().replace('\n', "<br>"));
    if (haveLog)
        message += "<br><br>" + tr("The conversion's log: %1", "转换日志：%1").arg(LogLink(jobLog));
    return message;
}

void VMOutputTaskItem::on_btnFailInfo_clicked()
{
    // Composed once here, so the size tests below and the text shown agree even if a log file
    // disappears meanwhile.
    const QString message = failureMessage();
    // A failure shows the critical icon (and plays its sound), not a notice's.
    VRichMessageBox box(this, QDialogButtonBox::Ok, QMessageBox::Critical, VRichMessageBox::ControlElements());
    // The length counts markup as well as visible letters. Up to 71 characters go into the
    // caption, longer messages into the rich text view, and the resizing below applies to the
    // latter only.
    if (message.size() <= 71) {
        box.setControlElements(VRichMessageBox::ShowCaption);
        box.SetCaption(message);
    } else {
        box.setControlElements(VRichMessageBox::ShowRichText);
        box.SetRichText(message);
    }
    box.SetMsgBoxWidth(400);
    box.SetMsgBoxHeight(150);
    if (auto* rich = box.findChild<QTextBrowser*>("edtRich"); rich && message.size() > 71) {
        // Once shown at its width, the box is as tall as a long text needs
        // (a join refusal in German is one), as far as the screen allows:
        // it reads without scrolling and keeps no empty area below it.
        QTimer::singleShot(0, &box, [this, &box, rich] {
            QTextDocument* text = rich->document();
            // The document is wrapped at the visible width first; its height is only meaningful
            // for that width.
            text->setTextWidth(rich->viewport()->width());
            const int need = int(std::ceil(text->size().height())) + 2 * rich->frameWidth();
            const QScreen* screen = window()->screen() ? window()->screen() : QGuiApplication::primaryScreen();
            // At most four fifths of the usable screen height, or 600 when no screen is known.
            const int most = screen ? screen->availableGeometry().height() * 4 / 5 : 600;
            // Everything around the text view keeps its height. A box of 150 with a view of 80 and
            // a need of 200 becomes 150 + 200 - 80 = 270; with a need of 50 it shrinks to 120.
            box.SetMsgBoxHeight(std::min(most, box.height() + need - rich->height()));
        });
    }
    // The delayed sizing runs inside this call's event loop, while the box and the references it
    // captured still exist.
    box.exec();
}

void VMOutputTaskItem::on_btnStopOrStart_clicked(bool checked)
{
    // Qt toggles the button before clicked, so checked is already the state asked for: true to
    // start, false to pause. The tip is refreshed afterwards, because a receiver may have
    // unchecked the button through startConvertTaskFailed.
    emit signal_mOutputTaskItemStartConvert(this, checked);
    ShowStartTip();
}

void VMOutputTaskItem::on_ckbxOutPutItem_stateChanged(int state)
{
    if (state == Qt::Unchecked) {
        // The signal goes out before m_bChecked is updated, so a directly connected receiver runs
        // while the member still holds the old value. A partially checked state is ignored.
        emit signal_CheckedChanged(this, false);
        m_bChecked = false;
    } else if (state == Qt::Checked) {
        emit signal_CheckedChanged(this, true);
        m_bChecked = true;
    }
}

// While the name is being edited the field shows it without the extension, as renameOutputTask
// does.
void VMOutputTaskItem::slot_reNameTaskItem()
{
    ui->ledtOutputItemName->setTaskNameEdt(m_pTask->GetTaskDstName());
}

void VMOutputTaskItem::slot_reNameTaskItemFinished()
{
    // An empty name is refused: the field returns to the task's name with its extension and no
    // signal is sent.
    if (ui->ledtOutputItemName->text().isEmpty()) {
        ui->ledtOutputItemName->setTaskNameEdt(m_pTask->GetTaskDstName() + m_pTask->GetDstFileExt());
        return;
    }
    // The task has not been given the new text at this point; setOutputTaskItemName is what stores
    // a name.
    emit signal_mOutputTaskItemReNameFinished(this);
}

void VMOutputTaskItem::slot_selectedOutputTaskItem()
{
    emit signal_selectedOutputTaskItem(this);
}

void VMOutputTaskItem::mousePressEvent(QMouseEvent* e)
{
    // The base class does not see the right button's press, so asking for the menu neither presses
    // nor toggles the row.
    if (e->button() == Qt::RightButton) {
        emit signal_showRightMenu(this, e->globalPos());
        return;
    }
    QToolButton::mousePressEvent(e);
}

void VMOutputTaskItem::keyPressEvent(QKeyEvent* e)
{
    // The keypad flag is masked out, and the rest must be Shift alone; Ctrl+Shift+F10 goes to the
    // base class.
    if (e->key() == Qt::Key_F10 && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
        // Shift+F10 asks for the menu as the Menu key does.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos(), e->modifiers());
        contextMenuEvent(&menu);
        return;
    }
    QToolButton::keyPressEvent(e);
}

void VMOutputTaskItem::contextMenuEvent(QContextMenuEvent* e)
{
    // Accepting the mouse's own context event keeps it from passing to the parent and from opening
    // a second menu after mousePressEvent.
    if (e->reason() != QContextMenuEvent::Keyboard) {
        // The right button's press opens the menu.
        e->accept();
        return;
    }
    e->accept();
    // A keyboard request has no useful pointer position, so the menu opens at the row's centre:
    // for a row of 400 x 56 that is (200, 28), mapped to the screen.
    emit signal_showRightMenu(this, mapToGlobal(QPoint(width() / 2, height() / 2)));
}

void VMOutputTaskItem::enterEvent(QEvent* e)
{
    // Only a row that is neither checked nor started offers its button on hover. isHidden asks for
    // the button's own setting, not whether its parents are on screen.
    if (!isChecked() && !m_bStarted && ui->btnStopOrStart->isHidden()) {
        ui->btnStopOrStart->show();
        ShowStartTip();
    }
    QToolButton::enterEvent(e);
}

void VMOutputTaskItem::leaveEvent(QEvent* e)
{
    // Undoes enterEvent under the same conditions, so the button of a checked or started row stays
    // as it was set.
    if (!isChecked() && !m_bStarted && !ui->btnStopOrStart->isHidden())
        ui->btnStopOrStart->hide();
    QToolButton::leaveEvent(e);
}

void VMOutputTaskItem::ShowFailure()
{
    // The conversion finished whatever became of the upload: the bar goes
    // back to showing the finished file, and the upload's own failure shows
    // beside it.
    QProgressBar* bar = ui->pgBarOutPutItemConvert;
    if (m_bFinished) {
        bar->setEnabled(true);
        // The upload may have left its byte range on the bar; without the old maximum, 100 would
        // show as almost nothing.
        bar->setMaximum(100);
        bar->setValue(100);
        bar->show();
        SetBarTip(kSucceeded);
    } else if (!bar->isHidden()) {
        bar->hide();
    }
    if (ui->btnFailInfo->isHidden())
        ui->btnFailInfo->show();
    ShowFailTip();
}

// Shows how much has been sent. The range and the scale are fixed by the first report after
// ShowUploadStarted, and later reports only move the value, so the steps stay the same throughout
// an upload.
void VMOutputTaskItem::ShowUploadProgress(qint64 sent, qint64 total)
{
    QProgressBar* bar = ui->pgBarOutPutItemConvert;
    if (!bar->isEnabled()) {
        // Files of 2 GiB and more are counted in larger steps, so that the
        // bar's int range holds them.
        m_uploadScale = total > INT_MAX ? total / INT_MAX + 1 : 1;
        bar->setEnabled(true);
        // A total of 3,000,000,000 gives 3,000,000,000 / 2,147,483,647 + 1 = 2 as the scale and
        // 1,500,000,000 as the maximum; 1,000,000,000 sent then shows as 500,000,000. A negative
        // total counts as 0.
        bar->setMaximum(int(std::max<qint64>(total, 0) / m_uploadScale));
        bar->setValue(0);
        SetBarTip(QT_TRANSLATE_NOOP3("VMOutputTaskItem", "uploading", "正在上传"));
    }
    bar->setValue(int(std::max<qint64>(sent, 0) / m_uploadScale));
}

void VMOutputTaskItem::ShowUploadSucceeded()
{
    SetBarTip(QT_TRANSLATE_NOOP3("VMOutputTaskItem", "Upload succeed", "上传成功"));
}

void VMOutputTaskItem::ShowUploadFailed(int reason, bool atStart, const QString& log, const QString& fileName)
{
    // A failure with no words of its own (a cancel) leaves the one before.
    const Failure upload{Failure::Upload, {log, fileName}, reason, atStart};
    // Asks only whether the failure has words, so the link colour does not matter. A null string
    // means it has none, and the stored failure is then kept; the row is redrawn in either case.
    if (!UploadWords(upload, QString()).isNull())
        m_failure = upload;
    ShowFailure();
}

// Gives the words for an upload failure, or a null string when there are none, which
// ShowUploadFailed relies on. The same reason can read differently at the start and during the
// transfer, as LoginFailed does.
QString VMOutputTaskItem::UploadWords(const Failure& f, const QString& linkColour)
{
    if (f.atStart) {
        switch (f.reason) {
        case UploadFailure::NoService: return tr("The file was not uploaded: no upload service is configured.");
        case UploadFailure::NoAccount:
            return tr("The file was not uploaded: enter an account in the upload settings first.");
        case UploadFailure::LoginFailed: return tr("Youtube Login Failed", "Youtube登录失败");
        case UploadFailure::AlreadyRunning:
        case UploadFailure::NoTasks:
        case UploadFailure::NoClientId: return tr("Upload failed", "上传失败");
        default: return QString();
        }
    }
    // The order is the one ShowUploadFailed stores: the log path first, then the file name.
    const QString log = f.figures.value(0), fileName = f.figures.value(1);
    switch (f.reason) {
    case UploadFailure::LoginFailed:
        return tr("Login authentication fails, the account information is incorrect", "登录验证失败，账户信息不正确");
    case UploadFailure::TaskInvalid: return tr("Upload failed", "上传失败");
    case UploadFailure::HostNotFound:
    case UploadFailure::Timeout: return tr("Connection timeout", "连接超时");
    case UploadFailure::ConnectionRefused:
    case UploadFailure::RemoteClosed:
    case UploadFailure::SslFailed:
    case UploadFailure::OtherNetworkError:
        // The log is looked for on each call, so a message opened after the log was deleted falls
        // back to the plain sentence. The place markers are filled by number: file name, address,
        // visible path, colour.
        if (!log.isEmpty() && QFile::exists(log))
            return tr("Upload file %1 failed,the following log file has provided more information.\nLog File "
                      "<a href=\"%2\"style=\"color:#%4\">%3</a>.",
                      "上传文件%1失败，以下日志文件提供了更多信息。")
                .arg(fileName.toHtmlEscaped(), QUrl::fromLocalFile(log).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                     log.toHtmlEscaped(), linkColour.toHtmlEscaped());
        return tr("Upload file %1 failed.", "上传文件%1失败。").arg(fileName);
    case UploadFailure::SourceUnreadable:
        if (!log.isEmpty() && QFile::exists(log))
            return tr("Upload file %1 failed: the file could not be read to its end while it was being sent.\nLog "
                      "File <a href=\"%2\"style=\"color:#%4\">%3</a> says where it stopped.")
                .arg(fileName.toHtmlEscaped(), QUrl::fromLocalFile(log).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                     log.toHtmlEscaped(), linkColour.toHtmlEscaped());
        return tr("Upload file %1 failed: the file could not be read to its end while it was being sent.")
            .arg(fileName);
    // Other reasons, such as a cancel, get a null string and not a general phrase, so an earlier
    // failure's message survives.
    default: return QString();
    }
}
