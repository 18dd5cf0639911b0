/*
 * Joins the library work space, the main player and the timeline panel of one page by connecting
 * their signals, and holds the single decision of what the player shows. Library items and the
 * timeline compete for that player: when one takes it, the time connections and the timeline's
 * hold flag are changed to suit. Imports go out as a signal and come back through slots that move
 * a modal progress dialog, collect failures by path and show one report at the end. A camcorder
 * backup is followed by a poll timer, and the copies it made are then sent down the same import
 * path.
 */
#include "vsourcerpage.h"

#include "ProjectData/userfailuretext.h"

#include "ProjectData/csourcedata.h"
#include "mediaslibmimetype.h"

#include "ui_vsourcerpage.h"

#include "Basilvo.h"
#include "AppConfigure/CAppFixedInfo.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "dialogs/VRichMessageBox.h"
#include "Preview/cdcvideoplayer.h"
#include "BackupFile/ibackupfile.h"
#include "ProjectData/ctimelineitem.h"
#include "ProjectData/idcdataitem.h"
#include "ProjectData/isourcedataitem.h"
#include "CamcorderDectet/vcamcorderdialog.h"
#include "Preview/vdcframeplayer.h"
#include "Preview/vdcmainplayer.h"
#include "Editor/veditorwidget.h"
#include "vresourcelib.h"
#include "vsourceworkspace.h"
#include "SourcePage/vtimelineview.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include <cstring>

namespace {

// The idle limit below counts polls of this length, so a backup that never leaves the ready state
// is given up on the third poll, after about two seconds (3 x 666 ms = 1998 ms).
const int kBackupPollMs = 666;
// Polls that find the backuper still idle before the start counts as failed.
const int kIdlePollsAllowed = 3;
// How often the views follow an import while its files come in.
const int kImportViewsRefreshMs = 200;

// The interface is asked for by name and cast without a check, so the string and the type must
// stay a pair. A null item gives null, which the callers hand to the player to empty it.
IDCPlaySourceItem* PlaySourceOf(Fablecut::ISourceDataItem* item)
{
    return item ? static_cast<IDCPlaySourceItem*>(item->GetInterFace("DC_PLAYSOURCE_INTERFACE")) : nullptr;
}

// The track hands the player the timeline it shows, which it only reads.
const CTimelineItem* TimelineOf(const IDCPlaySourceItem* item)
{
    // Gives null for a null item and for one that is not a timeline, so the player is then handed
    // no timeline.
    return dynamic_cast<const CTimelineItem*>(item);
}

} // namespace

// The order matters at the start: setupUi creates the widgets, and the player, work space and
// timeline pointers used by all the connections are read from it.
VSourcerPage::VSourcerPage(QWidget* parent)
    : QFrame(parent), m_ui(new Ui::VSourcerPage), m_fixedInfo(CAppFixedInfo::GetInstance()),
      m_variableInfo(CAppVariableInfo::GetInstance())
{
    m_ui->setupUi(this);
    m_player = m_ui->frmMainPlayerWidget;
    VSourceWorkSpace* work = m_ui->frmSourceWorkSpace;
    VTimeLineView* timeline = m_ui->frmTimeLineWidget;

    connect(work, &VSourceWorkSpace::signal_MediasLib_importSelected, this,
            &VSourcerPage::slot_MediasLib_importSelected);
    connect(work, &VSourceWorkSpace::signal_MeidasSource_RenameFinished, this,
            &VSourcerPage::signal_MeidasSource_RenameFinished);
    connect(work, &VSourceWorkSpace::signal_MediasLib_DelSelected, this,
            &VSourcerPage::slot_MediasDetails_DeleteSelectedItem);
    connect(work, &VSourceWorkSpace::signal_MediasLib_itemPlay, this, &VSourcerPage::slot_MediasLib_itemPlay);
    connect(work, &VSourceWorkSpace::signal_showCamcorderWizard, this, &VSourcerPage::slot_showCamcorderWizard);
    connect(work, &VSourceWorkSpace::signal_editorApplyToAllTimeLineViewClipItems, timeline,
            &VTimeLineView::signal_editorApplyToAllTimeLineViewClipItems);
    connect(work, &VSourceWorkSpace::signal_editorApplayToCurSelectedClips, timeline,
            &VTimeLineView::signal_editorApplayToCurSelectedClips);
    connect(work, &VSourceWorkSpace::signal_editorEnableChagned, timeline, &VTimeLineView::signal_editorEnableChagned);
    connect(work, &VSourceWorkSpace::signal_MediasLib_importLibrary, this,
            &VSourcerPage::signal_MediasLib_importLibrary);
    connect(work, &VSourceWorkSpace::signal_MediasLib_exportLibrary, this,
            &VSourcerPage::signal_MediasLib_exportLibrary);
    connect(work, &VSourceWorkSpace::signal_missingFilesChanged, timeline, &VTimeLineView::slot_setMissingFiles);
    TimeLineHostCalls calls;
    // A library drag names its items by handle: each is looked up in the
    // library as it is now, so a stale or foreign handle inserts nothing.
    calls.QueryLibraryItemByHandle = [work](quint32 handle) -> Fablecut::ISourceDataItem* {
        // The library is asked for on each call and not captured, because setSourceData may give
        // the panel another one later. Without a library, or when the handle has no path, the
        // answer is null.
        Fablecut::CSourceData* library = work->GetResourceLib()->sourceData();
        const QString path = MediasLibPayload::PathOfHandle(handle);
        return library && !path.isEmpty() ? library->GetSourceDataItemByFullPath(path) : nullptr;
    };
    VDCMainPlayer* player = m_player;
    // The player's slot answers through reference arguments, while the timeline wants the success
    // flag as the return value; found starts as false, so it stays so if the slot leaves it alone.
    calls.GetCurPicBorderTime = [player](qint64& borderMs, qint32& frameValue) {
        bool found = false;
        player->slot_GetCurPicBorderTime(found, borderMs, frameValue);
        return found;
    };
    calls.CaptureCurFrame = [player](int width, int height) {
        QImage image;
        player->slot_CaptureCurFrame(image, width, height);
        return image;
    };
    calls.playerFocusChangeToTimeLineView = [this](const IDCPlaySourceItem* item, bool hold) {
        return slot_playerFocusChangeToTimeLineView(item, hold);
    };
    timeline->setHostCalls(calls);
    connect(timeline, &VTimeLineView::signal_updateAVsouceData, this, &VSourcerPage::slot_updateAVsouceData);
    connect(timeline, &VTimeLineView::signal_seekToCurTime, this, &VSourcerPage::slot_seekToCurTime);
    connect(timeline, &VTimeLineView::signal_updateMainPlayerAfterEditor, this,
            &VSourcerPage::slot_updateMainPlayerAfterEditor);
    connect(timeline, &VTimeLineView::signal_clipItemEditorEnableChanged, work,
            &VSourceWorkSpace::slot_clipItemEditorEnableChanged);
    connect(timeline, &VTimeLineView::signal_initEditorSourceDataItemChanged, work,
            &VSourceWorkSpace::slot_initEditorSourceDataItemChanged);
    connect(timeline, &VTimeLineView::signal_TimeLineItemChildCountIsZero, this,
            &VSourcerPage::slot_TimeLineItemChildCountIsZero);

    // The page owns the backuper: it is freed in the destructor, or in SetBackuper when another
    // takes its place. There may be none, which slot_performBackupFiles tells the user.
    m_backuper = CreateBackuper();
    // A single shot, started by refreshViewsSoon, so that a burst of imported files leads to one
    // rebuild of the views.
    m_viewsTimer = new QTimer(this);
    m_viewsTimer->setSingleShot(true);
    m_viewsTimer->setInterval(kImportViewsRefreshMs);
    connect(m_viewsTimer, &QTimer::timeout, this, &VSourcerPage::refreshViews);
    m_backupTimer = new QTimer(this);
    connect(m_backupTimer, &QTimer::timeout, this, &VSourcerPage::slot_backupTimerPerform);

    connect(this, &VSourcerPage::signal_IsTimeLineViewHoldThePlayer, timeline,
            &VTimeLineView::slot_IsTimeLineViewHoldThePlayer);
    connect(this, &VSourcerPage::signal_ClearSelectionOfTimeLineIClipItems, timeline,
            &VTimeLineView::slot_ClearSelectionOfTimeLineIClipItems);
    connect(this, &VSourcerPage::signal_importSourceLibFinished, work,
            &VSourceWorkSpace::signal_importSourceLibFinished);
}

// The poll timer is stopped before the backuper it asks is freed. Deleting m_ui frees only the
// structure of pointers; the widgets are children of the page and go with the base class.
VSourcerPage::~VSourcerPage()
{
    m_backupTimer->stop();
    delete m_ui;
    if (m_backuper) {
        m_backuper->Free();
        m_backuper = nullptr;
    }
}

// All three users must get the same manager: the timeline, the clip editor and the video player
// inside the frame player.
void VSourcerPage::setProjectMgr(CMProjectMgr* manager)
{
    m_ui->frmTimeLineWidget->setProjectMgr(manager);
    m_ui->frmSourceWorkSpace->GetEditor()->setProjectMgr(manager);
    m_player->GetFramePlayer()->GetVideoPlayer()->SetProjectMgr(manager);
}

VSourceWorkSpace* VSourcerPage::GetSourceWorkSpace() const
{
    return m_ui->frmSourceWorkSpace;
}

VTimeLineView* VSourcerPage::GetTimeLineView() const
{
    return m_ui->frmTimeLineWidget;
}

void VSourcerPage::SetAVManager(Moorland::IAVManager* manager)
{
    m_player->SetAVManager(manager);
}

// The page does not own the dialog. Hand each dialog over once, as every call adds a connection; a
// null pointer means that imports run without a progress dialog.
void VSourcerPage::SetImportDialog(QProgressDialog* dialog)
{
    m_importDialog = dialog;
    if (dialog)
        connect(dialog, &QProgressDialog::canceled, this, &VSourcerPage::signal_canceledImportSource);
}

void VSourcerPage::SetBackupProgressDlg(QProgressDialog* dialog)
{
    m_backupDialog = dialog;
    if (dialog)
        connect(dialog, &QProgressDialog::canceled, this, &VSourcerPage::slot_backupCancel);
}

void VSourcerPage::SetCamcorderDlg(VCamcorderDialog* dialog)
{
    m_camDialog = dialog;
    if (dialog)
        connect(dialog, &QDialog::accepted, this, &VSourcerPage::slot_camcorderDialog_accepted);
}

// Takes ownership of the new backuper and frees the former one. Handing over the one already held
// changes nothing, as freeing it would leave the page with a dead pointer.
void VSourcerPage::SetBackuper(IBackupFile* backuper)
{
    if (m_backuper && m_backuper != backuper)
        m_backuper->Free();
    m_backuper = backuper;
}

bool VSourcerPage::event(QEvent* event)
{
    return QFrame::event(event);
}

void VSourcerPage::centreOnWindow(QWidget* dialog) const
{
    // Placed by hand: a frameless dialog is not always placed by the window
    // manager, and without a place of its own it opens at the screen's corner.
    const QWidget* over = window();
    if (!dialog || !over || !over->isVisible())
        return;
    // The size must be settled first, since the position is worked out from the dialog's width and
    // height. With the window centred at x = 600 and a dialog 300 wide, the left edge is placed at
    // 450.
    dialog->adjustSize();
    const QPoint centre = over->frameGeometry().center();
    dialog->move(centre.x() - dialog->width() / 2, centre.y() - dialog->height() / 2);
}

void VSourcerPage::tellUser(const QString& text)
{
    // Every such message says why something was not done: a warning.
    ExecPromptMessageBox(text, QDialogButtonBox::Ok, QMessageBox::Warning);
}

// ---- The player ----

void VSourcerPage::connectTime()
{
    VTimeLineView* timeline = GetTimeLineView();
    // Unique: a timeline loaded again after it was emptied is not connected twice.
    connect(m_player, &VDCMainPlayer::signal_mainplayer_playtimechanged, timeline,
            &VTimeLineView::slot_mainplayer_playtimechanged, Qt::UniqueConnection);
    connect(m_player, &VDCMainPlayer::signal_mainplayer_stoped, timeline, &VTimeLineView::slot_mainplayer_stoped,
            Qt::UniqueConnection);
}

// Must name the same two signal and slot pairs as connectTime; a pair left out here would keep
// moving the timeline while the player plays a library item.
void VSourcerPage::disconnectTime()
{
    VTimeLineView* timeline = GetTimeLineView();
    disconnect(m_player, &VDCMainPlayer::signal_mainplayer_playtimechanged, timeline,
               &VTimeLineView::slot_mainplayer_playtimechanged);
    disconnect(m_player, &VDCMainPlayer::signal_mainplayer_stoped, timeline, &VTimeLineView::slot_mainplayer_stoped);
}

// Gives the player to a library item. A null source empties the player and stops there; otherwise
// the timeline is cut off from the play time, told that it no longer holds the player, and its
// clip selection is cleared.
void VSourcerPage::slot_MediasLib_itemPlay(Fablecut::ISourceDataItem* item)
{
    IDCPlaySourceItem* source = PlaySourceOf(item);
    m_player->SetSourceItem(source, false);
    if (!source)
        return;
    m_player->Play();
    disconnectTime();
    emit signal_IsTimeLineViewHoldThePlayer(false);
    emit signal_ClearSelectionOfTimeLineIClipItems();
}

// Takes the player for the timeline only if it holds something else, so that repeated seeks do not
// load the timeline again. The seek comes after the loading, because it is meant for the new
// source.
void VSourcerPage::slot_seekToCurTime(const IDCPlaySourceItem* item, CBaseTime time, bool bplay)
{
    if (m_player->GetSourceItem() != item) {
        m_player->SetTimeline(TimelineOf(item), true);
        connectTime();
        emit signal_IsTimeLineViewHoldThePlayer(true);
    }
    m_player->Seek(time);
    if (bplay)
        m_player->Play();
}

// Returns true when the player already holds this timeline, and false when it had to be loaded
// now. The hold argument only decides whether the time signals are connected; no hold signal is
// sent here, so the caller learns the state from the return value alone.
bool VSourcerPage::slot_playerFocusChangeToTimeLineView(const IDCPlaySourceItem* item, bool hold)
{
    if (m_player->GetSourceItem() == item)
        return true;
    m_player->SetTimeline(TimelineOf(item), true);
    if (!hold)
        connectTime();
    return false;
}

// An edit of a timeline that the player does not hold is ignored, so a library item that is
// playing is not disturbed.
void VSourcerPage::slot_updateMainPlayerAfterEditor(const IDCPlaySourceItem* item, bool pause)
{
    if (m_player->GetSourceItem() != item)
        return;
    m_player->UpdateFramePlayer();
    if (pause)
        m_player->Pause();
}

// Lets go of a timeline the player holds: the player is emptied, the time signals are disconnected
// and the timeline is told. The next slot_seekToCurTime then finds a different source and loads
// the timeline afresh.
void VSourcerPage::slot_updateAVsouceData(const IDCPlaySourceItem* item)
{
    if (m_player->GetSourceItem() != item)
        return;
    m_player->SetSourceItem(nullptr, false);
    disconnectTime();
    emit signal_IsTimeLineViewHoldThePlayer(false);
}

void VSourcerPage::slot_MediasDetails_DeleteSelectedItem(QList<Fablecut::ISourceDataItem*> items)
{
    for (Fablecut::ISourceDataItem* item : items) {
        // The player must drop the item before the delete signal goes out, as the item may not
        // outlive it. The first test is needed because an empty player and an item without a play
        // source both give null, and would count as a match.
        if (m_player->GetSourceItem() && m_player->GetSourceItem() == PlaySourceOf(item))
            m_player->SetSourceItem(nullptr, false);
        emit signal_MediasLib_DelSelected(item);
    }
}

// Only a timeline that has become empty and is in the player empties it, but the signal is passed
// on in every case, also when clips have come back.
void VSourcerPage::slot_TimeLineItemChildCountIsZero(const IDCPlaySourceItem* item, bool isZero)
{
    if (isZero && m_player->GetSourceItem() == item)
        m_player->SetSourceItem(nullptr, false);
    emit signal_TimeLineItemChildCountIsZero(isZero);
}

// ---- Import ----

void VSourcerPage::slot_MediasLib_importSelected(QStringList files)
{
    // Cleared before the signal and read right after it: slot_InitImporterFailed sets the flag
    // while the emit is still running. This works only while the refusal arrives by direct call
    // and not through the event queue.
    m_requestRefused = false;
    emit signal_MediasLib_importSelected(files);
    // A refused request opens no dialog: the running import keeps its own.
    if (m_requestRefused || !m_importDialog)
        return;
    m_importDialog->setMaximum(files.size());
    m_importRunning = true;
    centreOnWindow(m_importDialog);
    // Blocks here while the import's slots run from the dialog's own event loop; endImportDialog
    // or a cancel by the user lets it return.
    m_importDialog->exec();
    m_importRunning = false;
}

// Refreshes at once and drops a pending delayed refresh, which would only repeat the same work.
void VSourcerPage::refreshViews()
{
    m_viewsTimer->stop();
    GetSourceWorkSpace()->refreshData();
}

void VSourcerPage::refreshViewsSoon()
{
    // A running timer is not started again; otherwise files arriving faster than the interval
    // would put the refresh off for as long as they come. Files finishing at 0, 50 and 150 ms
    // share one refresh at about 200 ms.
    if (!m_viewsTimer->isActive())
        m_viewsTimer->start();
}

void VSourcerPage::slot_BeforeImportSingleFile(QString sFileFullPath, int, int nCurFileIndex)
{
    if (m_importDialog)
        m_importDialog->setLabelText(sFileFullPath);
    m_importIndex = nCurFileIndex;
    // The bar is moved from the event loop and not here, because setValue on a modal progress
    // dialog processes events, which would then run inside the import's own signal. If several
    // calls are waiting, each shows the latest index.
    QTimer::singleShot(0, this, &VSourcerPage::slot_updateProgressDlg);
}

void VSourcerPage::slot_updateProgressDlg()
{
    if (m_importDialog && m_importDialog->isVisible())
        m_importDialog->setValue(m_importIndex);
}

void VSourcerPage::slot_OnSingleFileImportFinished(QString)
{
    refreshViewsSoon();
}

// Code 0 puts the file among the failed ones and code 1 among the refused ones; both lists are
// joined in the report. Other codes refresh the views but leave the file out of the report.
void VSourcerPage::slot_OnSingleFileImportFailed(QString sFileFullPath, QString errMsg, int nFailCode, QString failure)
{
    refreshViewsSoon();
    if (nFailCode == 0)
        m_failed.append(sFileFullPath);
    else if (nFailCode == 1)
        m_refused.append(sFileFullPath);
    else
        return;
    // The one-line form is preferred where it is given. Reasons are kept by path, so a second
    // failure of the same file replaces the first reason.
    m_reasons.insert(sFileFullPath,
                     failure.isEmpty() ? ImportFailureReason(errMsg, nFailCode) : UserFailureText::Explain(failure));
}

QString VSourcerPage::ImportFailureReason(const QString& errMsg, int nFailCode)
{
    if (nFailCode == 1)
        return tr("pictures are not imported as media files");
    // The import's text names the file, the error code, the message and where
    // in the program it arose: only the message speaks to the user.
    static const QString kMessage = QStringLiteral("\nException Message");
    // For a text such as "Code 5\nException Message disk full\nFile: a.cpp", the part between the
    // two markers is cut out and trimmed to "disk full". If the file marker is missing, the length
    // -1 takes everything to the end.
    const int at = errMsg.indexOf(kMessage);
    if (at >= 0) {
        const int from = at + kMessage.size();
        const int end = errMsg.indexOf(QStringLiteral("\nFile:"), from);
        const QString message = errMsg.mid(from, end < 0 ? -1 : end - from).trimmed();
        if (!message.isEmpty())
            return UserFailureText::Explain(message);
    }
    // Reached when the marker is missing or nothing follows it: the whole text is explained
    // instead, and an empty one points to the log.
    return errMsg.trimmed().isEmpty() ? tr("the reason is in the log file") : UserFailureText::Explain(errMsg);
}

// A path listed twice gets one line, in the order of its first place. Names and reasons are
// escaped because the result goes into rich text, and a file without a reason shows its name
// alone.
QString VSourcerPage::ImportReasonsText(const QStringList& failed, const QHash<QString, QString>& reasons)
{
    QStringList lines;
    QStringList seen;
    for (const QString& path : failed) {
        if (seen.contains(path))
            continue;
        seen.append(path);
        const QString reason = reasons.value(path);
        lines.append(reason.isEmpty()
                         ? QFileInfo(path).fileName().toHtmlEscaped()
                         : tr("%1: %2").arg(QFileInfo(path).fileName().toHtmlEscaped(), reason.toHtmlEscaped()));
    }
    return lines.isEmpty() ? QString() : QStringLiteral("<br><br>") + lines.join(QStringLiteral("<br>"));
}

// Closing the dialog ends the exec() in slot_MediasLib_importSelected. Both slots that end an
// import call this before the report, so the report does not open while the progress dialog is
// still up.
void VSourcerPage::endImportDialog()
{
    if (!m_importDialog)
        return;
    m_importDialog->reset();
    // Closing emits canceled(); after the import's end the manager has
    // nothing left to cancel.
    m_importDialog->close();
}

void VSourcerPage::slot_InitImporterFailed()
{
    refreshViews();
    // The refused request opens no dialog, and a running import keeps its
    // own: closing a progress dialog would cancel that import.
    m_requestRefused = true;
    tellUser(tr("Another import is still running. Please import these files when it has finished."));
}

// The success flag is not used: whether a report appears depends on the failures collected on the
// way.
void VSourcerPage::slot_OnAllFilesImportFinished(bool)
{
    refreshViews();
    endImportDialog();
    showImportErrMessage();
}

void VSourcerPage::slot_OnImportCancelled()
{
    refreshViews();
    endImportDialog();
    showImportErrMessage(true);
}

// The suffix is given without its dot and compared without regard to case, and only the last one
// counts, so "show.part.TiVo" is taken for "tivo". The entries are removed in a second loop
// because changing the list while walking it would invalidate the walk. Paths that were in taken
// beforehand are removed from the list too.
void VSourcerPage::takeFileListBySuffix(QStringList& from, QStringList& taken, QString suffix)
{
    for (const QString& path : from) {
        if (QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) == 0)
            taken.append(path);
    }
    for (const QString& path : taken)
        from.removeAll(path);
}

// The colour is given without a leading "#", which the text already holds. The count is the length
// of the list, so a path that failed twice counts twice, unlike in ImportReasonsText.
QString VSourcerPage::ImportErrText(const QStringList& failed, const QString& email, const QString& logPath,
                                    const QString& color)
{
    if (failed.isEmpty())
        return QString();
    QStringList names;
    for (const QString& path : failed)
        names.append(QFileInfo(path).fileName().toHtmlEscaped());
    const QString text =
        tr("Sorry,this program can not import the following %1 files so far : %2\"%3\"%4Please contact "
           "<a href=\"%5\"style=\"color:#%9\">%6</a> for help.Please provide the following log file.Log File "
           "<a href=\"%7\"style=\"color:#%9\">%8</a>.");
    // The shorter text numbers its markers anew: %5 is the log file's link here but the mail link
    // in the full text, so the two argument lists cannot be exchanged.
    if (email.isEmpty()) {
        // No support address is configured: the log file alone is offered.
        const QString logOnly = tr("Sorry,this program can not import the following %1 files so far : %2\"%3\"%4The "
                                   "log file tells why: <a href=\"%5\"style=\"color:#%7\">%6</a>.");
        return logOnly.arg(QString::number(failed.size()), QStringLiteral("<br>"), names.join(QStringLiteral(", ")),
                           QStringLiteral("<br><br>"), QUrl::fromLocalFile(logPath).toString().toHtmlEscaped(),
                           logPath.toHtmlEscaped(), color.toHtmlEscaped());
    }
    // One substitution for all markers: a name holding "%4" stays as it is.
    return text.arg(QString::number(failed.size()), QStringLiteral("<br>"), names.join(QStringLiteral(", ")),
                    QStringLiteral("<br><br>"), (QStringLiteral("mailto:") + email).toHtmlEscaped(),
                    email.toHtmlEscaped(), QUrl::fromLocalFile(logPath).toString().toHtmlEscaped(),
                    logPath.toHtmlEscaped(), color.toHtmlEscaped());
}

void VSourcerPage::showImportErrMessage(bool cancelled)
{
    VRichMessageBox box(this, QDialogButtonBox::Ok, QMessageBox::Warning,
                        VRichMessageBox::ShowCaption | VRichMessageBox::ShowRichText | VRichMessageBox::ShowCheckBox);
    box.setObjectName("importErrMessageBox");
    box.setIcon(QMessageBox::NoIcon);
    box.setControlElements(VRichMessageBox::ShowRichText);
    // Room for the file names and both links without a scroll bar.
    box.SetMsgBoxWidth(460);
    box.SetMsgBoxHeight(230);
    QStringList tivo;
    // TIVO files are taken out first since they get a message of their own below. The refused
    // files join only afterwards, so they stay in the general report whatever their suffix is.
    takeFileListBySuffix(m_failed, tivo, "tivo");
    m_failed.append(m_refused);
    m_refused.clear();
    QString report =
        ImportErrText(m_failed, m_fixedInfo->GetInfoValue("APPS_EMAIL_URL").toString(), m_variableInfo->GetAppLogPath(),
                      m_variableInfo->GetInfoValue("URLColor", QVariant()).toString());
    // The line about the cancelling is added only to a report that has files in it; an import
    // cancelled without a failure ends silently.
    if (!report.isEmpty()) {
        if (cancelled)
            report = tr("The import was cancelled: the files it had not reached yet were not imported.") +
                     QStringLiteral("<br><br>") + report;
        report += ImportReasonsText(m_failed, m_reasons);
        // Each reason has a line of its own; long ones wrap once.
        box.SetMsgBoxHeight(230 + 36 * std::min<int>(QSet<QString>(m_failed.begin(), m_failed.end()).size(), 8));
    }
    // Emptied before the box is shown, because exec() runs an event loop in which new failures may
    // arrive; those then belong to the next report.
    m_failed.clear();
    m_reasons.clear();
    // Points to a box on the stack, so it must be set back to null before this method returns.
    m_reportBox = &box;
    if (!report.isEmpty()) {
        box.SetRichText(report);
        box.exec();
    }
    // Uses the same box a second time, so with both kinds of failure the user sees the two
    // messages one after the other.
    if (!tivo.isEmpty()) {
        box.SetRichText(tr("Can not import TIVO files, invalid media access key. please visit preference dialog and "
                           "enter the correct media access key."));
        box.exec();
    }
    m_reportBox = nullptr;
}

// ---- Camcorder and backup ----

void VSourcerPage::slot_showCamcorderWizard()
{
    if (!m_camDialog)
        return;
    bool shown = false;
    m_camDialog->show(shown);
    // The player is closed only when the dialog reports that it really opened; otherwise what it
    // holds stays.
    if (shown)
        m_player->Close();
}

void VSourcerPage::slot_CamcorderDisconnected(QString sRootPath)
{
    sRootPath = QDir::toNativeSeparators(sRootPath);
}

// A backup ends in an import of the copies, while the import choice sends the listed files
// themselves. Any other export type does nothing.
void VSourcerPage::slot_camcorderDialog_accepted()
{
    const CamcorderExportData data = m_camDialog->getExportData();
    if (data.exportType == CamcorderExportBackup)
        slot_performBackupFiles(data.fileList, data.backupPath);
    else if (data.exportType == CamcorderExportImport)
        slot_MediasLib_importSelected(data.fileList);
}

// Everything that can be refused is checked before a file is added, so that the message can say
// nothing was copied. The destination is tried last, as the backuper itself judges it and leaves
// its reason in the exception text.
void VSourcerPage::slot_performBackupFiles(QStringList lstFile, QString sDstPath)
{
    if (lstFile.isEmpty())
        return;
    if (!m_backuper) {
        tellUser(tr("The files cannot be backed up: no file backuper is available. Nothing was imported."));
        return;
    }
    m_backuper->ClearBackupFilesList();
    QString reason;
    if (sDstPath.trimmed().isEmpty())
        reason = tr("no backup folder is given");
    else if (QDir::isRelativePath(sDstPath))
        reason = tr("the backup folder must be a full path");
    else if (!m_backuper->SetBackupDestPath(sDstPath.toUtf8().constData()))
        reason = QString::fromUtf8(GetQuentaException()->GetExceptionMsg());
    if (!reason.isEmpty()) {
        tellUser(tr("The files cannot be backed up to \"%1\": %2. Nothing was copied or imported.")
                     .arg(QDir::toNativeSeparators(sDstPath), reason));
        return;
    }
    for (const QString& path : lstFile)
        m_backuper->AddBackupFile(path.toUtf8().constData());
    // Has to come before the start: the poll takes a finished or stopped state for the end of this
    // backup, so one left by an earlier run would end it at once.
    m_backuper->ResetBackupState();
    // Kept so that the poll can compare the sources with the copies when the backup ends.
    m_backupFiles = lstFile;
    showBackupProgressDlg();
}

void VSourcerPage::showBackupProgressDlg()
{
    if (!m_backupDialog)
        return;
    m_backupDialog->setRange(0, m_backupFiles.size());
    m_backupDialog->setLabelText(m_backupFiles.value(0));
    // Each backup starts its own count; idle polls left from an earlier one would shorten the
    // wait.
    m_idlePolls = 0;
    m_backupTimer->start(kBackupPollMs);
    m_backuper->SetBackupThreadPriority(BACKUP_PRIORITY_DEFAULT);
    if (!m_backuper->StartBackupFiles()) {
        // Stopped before the message, whose event loop would otherwise let the poll run for a
        // backup that never began.
        m_backupTimer->stop();
        tellUser(tr("The backup could not be started (%1). Nothing was copied or imported.")
                     .arg(QString::fromUtf8(GetQuentaException()->GetExceptionMsg())));
        return;
    }
    centreOnWindow(m_backupDialog);
    m_backupDialog->exec();
}

void VSourcerPage::slot_backupTimerPerform()
{
    if (!m_backuper || !m_backupDialog)
        return;
    const BackupProgressInfo* info = m_backuper->GetBackupProgressInfo();
    // Polls that come before the dialog is on the screen change nothing and are not counted as
    // idle.
    if (!m_backupDialog->isVisible())
        return;
    if (info) {
        // The length is bounded by the array's size, so a name that fills it without a closing
        // zero is not read past its end.
        const size_t length = strnlen(info->szCurrentFile, sizeof info->szCurrentFile);
        m_backupDialog->setLabelText(QString::fromUtf8(info->szCurrentFile, static_cast<int>(length)));
        m_backupDialog->setValue(static_cast<int>(info->nBackedUpFiles));
    }
    m_backupDialog->setMaximumWidth(300);
    const int state = m_backuper->GetState();
    // The first two idle polls only count; the third makes m_idlePolls 3 and gives up.
    if (state == BACKUP_STATE_READY) {
        // The copy never started: say so instead of waiting for ever.
        if (++m_idlePolls < kIdlePollsAllowed)
            return;
        m_backupTimer->stop();
        m_backupDialog->hide();
        tellUser(tr("The backup could not be started. Nothing was copied or imported."));
        return;
    }
    if (state != BACKUP_STATE_FINISHED && state != BACKUP_STATE_STOPPED)
        return;
    // The timer is stopped first, because the messages and the import below run event loops in
    // which another poll would handle the same end again.
    m_backupTimer->stop();
    m_backuper->StopBackup();
    m_backupDialog->hide();
    QStringList copies;
    for (int i = 0; i < m_backuper->GetSucceedFileCount(); ++i) {
        const char* path = m_backuper->GetSucceedFilePath(i);
        if (path)
            copies.append(QString::fromUtf8(path));
    }
    QStringList copiedNames;
    for (const QString& copy : copies)
        copiedNames.append(QFileInfo(copy).fileName());
    QStringList missed;
    for (const QString& source : m_backupFiles) {
        // A copy may carry a number when its name was taken: 00001.MTS -> 00001_0.MTS.
        const QFileInfo info(source);
        const QString suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
        // For 00001.MTS this builds ^00001_\d+\.MTS$, which fits 00001_0.MTS but not 00001.MTS
        // itself. The parts are escaped, since a file name may hold characters with a meaning in a
        // pattern.
        const QRegularExpression numbered("^" + QRegularExpression::escape(info.completeBaseName()) + "_\\d+" +
                                          QRegularExpression::escape(suffix) + "$");
        // The exact name is tried before the numbered one, which leaves the numbered copy for a
        // second source of the same name.
        int at = copiedNames.indexOf(info.fileName());
        if (at < 0)
            at = copiedNames.indexOf(numbered);
        // A copy that was matched is used up. Two sources named 00001.MTS from different folders
        // therefore need two copies, such as 00001.MTS and 00001_0.MTS; with only one, the second
        // source is reported as missed.
        if (at < 0)
            missed.append(source);
        else
            copiedNames.removeAt(at);
    }
    if (!missed.isEmpty())
        tellUser(tr("These files could not be backed up and are not imported:\n%1").arg(missed.join('\n')));
    // The copies are imported and not the sources, so the library refers to the files in the
    // backup folder. After a stopped backup this covers what was copied until then.
    if (!copies.isEmpty())
        slot_MediasLib_importSelected(copies);
}

// Once the timer is stopped, the end of the backup is not handled any more, so files copied before
// the user cancelled are not imported.
void VSourcerPage::slot_backupCancel()
{
    m_backupTimer->stop();
    if (m_backuper)
        m_backuper->StopBackup();
}
