/*
 * Plays one media file at a time through a frame player, with a button and a slider kept in step
 * with it. SetMediaFile builds a clip for the path and hands it to the frame player, which only
 * borrows it: the panel owns the clip and frees it once the player has let go. Play, Pause and the
 * button slots announce themselves by signal before they drive the player. In the other direction
 * a timer, running only while the panel is shown, reads the player's time and state back into the
 * slider and the button. An AV manager must be set before a file can be loaded.
 */
#include "vmpreviewplayer.h"
#include "ui_vmpreviewplayer.h"

#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/isourcedataitem.h"
#include "vdcframeplayer.h"
#include "utility/VPlayerSlider.h"

#include <QEvent>
#include <QFileInfo>
#include <QTimer>

#include <memory>

VMPreviewPlayer::VMPreviewPlayer(QWidget* parent) : QFrame(parent), ui(new Ui::VMPreviewPlayer)
{
    ui->setupUi(this);
    m_slider = ui->sldPlayer;
    m_framePlayer = ui->frmPlayer;
    m_framePlayer->SetCropSupport(false);
    m_framePlayer->SetSelfEffect(false);
    m_framePlayer->InitPlayer();
    m_updateTimer = new QTimer(this);
    connect(m_updateTimer, &QTimer::timeout, this, &VMPreviewPlayer::slot_OnUpdatePlayerTime);
}

// The order matters: the player drops the clip, is closed and is deleted before the clip it was
// showing. Left to the widget tree, the player would go only after this body, when the clip is
// already freed.
VMPreviewPlayer::~VMPreviewPlayer()
{
    m_framePlayer->SetSourceItem(nullptr);
    // Also a failed detach leaves no source of the clip in the engine.
    m_framePlayer->GetVideoPlayer()->Close(true);
    delete m_framePlayer;
    m_framePlayer = nullptr;
    delete m_item;
    delete ui;
}

bool VMPreviewPlayer::SetMediaFile(QString path)
{
    // Reset before the early return below, so loading the current path again also ends with kind
    // Unknown.
    m_refusal = QuentaBased::Failure();
    if (IDCPlaySourceItem* current = m_framePlayer->GetSourceItem()) {
        if (auto* data = static_cast<Fablecut::ISourceDataItem*>(current->GetInterFace(IDCDATAITEMEX_INTERFACE)))
            if (data->GetSrcFileFullPath() == path)
                return true;
    }
    // The new clip stays in this local until it has opened and has movie info. Any failure before
    // that frees it here and leaves m_item and the frame player untouched.
    std::unique_ptr<Fablecut::CMediaSourceItem> item;
    bool leftClear = false;
    const bool ok = QB_GUARDED(false, {
        if (!m_manager)
            QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
        item = std::make_unique<Fablecut::CMediaSourceItem>();
        item->SetSrcFileFullPath(path);
        item->SetAVManager(m_manager);
        if (!item->OpenImporter()) {
            // Copied now, because the refusal belongs to the clip and that is freed on return.
            m_refusal = item->Refusal();
            if (GetQuentaException()->GetExceptionCode())
                QuentaBased::ThrowLastError();
            // The importer gave up without an exception code, so there is no error to pass on; the
            // flag makes the failure path below clear the record.
            leftClear = true;
            return false;
        }
        item->setName(QFileInfo(path).completeBaseName());
        item->UpdateMovieInfos();
        if (!item->GetCurMovieInfo()) {
            m_refusal =
                QuentaBased::Failure{FailureKind::NotMedia, {{"file", path.toStdString()}, {"why", "NoStreams"}}};
            QB_THROW(QB_ERR_MEDIA, "No Movie Info");
        }
        return true;
    });
    if (!ok) {
        if (leftClear)
            GetQuentaException()->Clear();
        return false;
    }
    Fablecut::CMediaSourceItem* old = m_item;
    m_item = item.release();
    if (!m_framePlayer->SetSourceItem(m_item)) {
        // The frame player lets go of every clip before the old one is freed.
        const int code = GetQuentaException()->GetExceptionCode();
        // Code and text are kept aside across the detach, so the record ends with the reason for
        // the failed load whatever the detach does to it.
        const std::string message = GetQuentaException()->GetExceptionMsg();
        m_framePlayer->SetSourceItem(nullptr);
        GetQuentaException()->SetException(code, message.c_str(), __LINE__, __FILE__);
    }
    // By now the player holds the new clip or none, so the old one can go. It is null on the first
    // load.
    delete old;
    return true;
}

void VMPreviewPlayer::Play()
{
    emit signal_previewplayer_play();
    m_framePlayer->Play();
    // setChecked does not emit clicked, so on_btnPlay_clicked does not run and start the player a
    // second time.
    ui->btnPlay->setChecked(true);
}

void VMPreviewPlayer::Pause()
{
    emit signal_previewplayer_pause();
    m_framePlayer->Pause();
    ui->btnPlay->setChecked(false);
}

void VMPreviewPlayer::Close()
{
    m_framePlayer->Close();
}

// Follows the player's own state, so the button is also right when playback changed without it. In
// a state other than these four the button stays as it is.
void VMPreviewPlayer::UpdateControlElemStates()
{
    const DCPlayerRunState state = m_framePlayer->GetPlayerRunState();
    if (state == DCPlayerPlaying)
        ui->btnPlay->setChecked(true);
    else if (state == DCPlayerPaused || state == DCPlayerStopped || state == DCPlayerClosed)
        ui->btnPlay->setChecked(false);
}

void VMPreviewPlayer::ReTranslate()
{
    ui->retranslateUi(this);
    // Must follow retranslateUi, which can put back the form's fixed texts; this tooltip depends
    // on the button's state.
    ui->btnPlay->setToolTip(ui->btnPlay->isChecked() ? tr("Pause") : tr("Play"));
}

void VMPreviewPlayer::on_btnPlay_clicked(bool checked)
{
    // clicked carries the state the button has just taken, so true means the user asked to play.
    if (checked) {
        emit signal_previewplayer_play();
        m_framePlayer->Play();
    } else {
        emit signal_previewplayer_pause();
        m_framePlayer->Pause();
    }
}

void VMPreviewPlayer::on_btnStop_clicked()
{
    emit signal_previewplayer_stop();
    m_framePlayer->Stop();
    ui->btnPlay->setChecked(false);
}

void VMPreviewPlayer::SeekToSlider(int value)
{
    // Read before the seek, so that a clip that was playing is set playing again afterwards and a
    // paused one stays paused.
    const DCPlayerRunState state = m_framePlayer->GetPlayerRunState();
    if (state == DCPlayerClosed)
        return;
    const double duration = m_framePlayer->GetDuration().ToSeconds();
    // A double, so the division below keeps its fraction; 1 stands in for a maximum of 0 to avoid
    // dividing by zero.
    const double maximum = m_slider->maximum() > 0 ? m_slider->maximum() : 1;
    // Slider steps to milliseconds: value 250 of 1000 in a 20 s clip gives 0.25 * 20 * 1000 =
    // 5000.
    const unsigned int target = static_cast<unsigned int>(value / maximum * duration * 1000.0);
    m_framePlayer->Seek(target);
    if (state == DCPlayerPlaying)
        m_framePlayer->Play();
}

void VMPreviewPlayer::on_sldPlayer_sliderMoved(int value)
{
    SeekToSlider(value);
}

void VMPreviewPlayer::on_sldPlayer_valueChanged(int value)
{
    SeekToSlider(value);
}

void VMPreviewPlayer::slot_OnUpdatePlayerTime()
{
    UpdateControlElemStates();
    if (m_framePlayer->IsSourceItemEmpty()) {
        m_slider->setSliderPosition(0);
        return;
    }
    const double duration = m_framePlayer->GetDuration().ToSeconds();
    // GetIPlayerCurTime carries the engine's milliseconds.
    const unsigned int current = static_cast<unsigned int>(m_framePlayer->GetIPlayerCurTime().ToSeconds());
    // The reverse of SeekToSlider: 5000 ms of a 20 s clip on a slider of 1000 gives 1000 * 5 / 20
    // = 250. A duration of 0 is kept out of the division.
    m_slider->setSliderPosition(duration > 0 ? static_cast<int>(m_slider->maximum() * (current / 1000.0) / duration)
                                             : 0);
    // The time test ends playback even when the player reports no end of file. With a duration of
    // 0 it holds at once.
    if (m_framePlayer->Eof() || duration * 1000.0 <= current) {
        emit signal_previewplayer_stop();
        m_framePlayer->Stop();
        ui->btnPlay->setChecked(false);
    }
}

void VMPreviewPlayer::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        ReTranslate();
    QFrame::changeEvent(e);
}

void VMPreviewPlayer::showEvent(QShowEvent* e)
{
    QFrame::showEvent(e);
    // One refresh a second; the first comes a second after the panel appears.
    m_updateTimer->start(1000);
}

void VMPreviewPlayer::hideEvent(QHideEvent* e)
{
    m_updateTimer->stop();
    QFrame::hideEvent(e);
}
