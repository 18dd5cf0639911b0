/*
 * Runs a preview panel around a frame player: play, pause, stop, stepping, seeking, volume,
 * snapshots and a frame strip that appears under the pointer. A repeating timer pulls the engine's
 * state into the button, slider, time label and volume, while user actions travel the other way
 * through slots that call the frame player. Seek times are times in the source, whereas the slider
 * and label count from the trim start. The pair m_seekTime and m_seeked remembers a requested
 * position until play, pause, stop, a frame step or a new source clears it. SetAVManager supplies
 * the effect processors, which the destructor deletes.
 */
#include "vdcmainplayer.h"
#include "ui_vdcmainplayer.h"

#include "AppConfigure/AppConfigDefines.h"
#include "Basilvo/Basilvo.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "utility/CAudioEffectProc.h"
#include "utility/CEffectsProc.h"
#include "vdcframeplayer.h"
#include "ctimelineplayback.h"
#include "ProjectData/ctimelineitem.h"
#include "FrameSelect/vmframeselectview.h"
#include "utility/VPlayerSlider.h"
#include "dialogs/VRichMessageBox.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>
#include <QStyle>
#include <QToolTip>

#include <cmath>

namespace {

// The order carries meaning: ImageFormatStrToType casts an index in this table straight to
// DCImageFormatType, so a name inserted or moved without the same change in the enum would select
// another format. "PNG" sits at index 5, for example.
const char* const STR_IMAGE_FORMAT_TYPE[14] = {"BMP", "GIF", "JPG",  "JPEG", "MNG", "PNG", "PBM",
                                               "PGM", "PPM", "TIFF", "XBM",  "XPM", "SVG", "TGA"};

// The slider has a fixed number of steps whatever the length of the play range. A 20 s range gives
// 10 ms per step, a 200 s range 100 ms.
constexpr int PLAY_SLIDER_MAX = 2000;

QString TimeText(double seconds)
{
    return QString::fromStdString(CBaseTimeFormat::BaseTimeToStrHH_MM_SS_MS(CBaseTime(seconds), false));
}

} // namespace

// Matches without regard to case, so "png" and "PNG" give the same format. An unknown or empty
// suffix falls back to DCImageBMP, which callers can't tell from a real "bmp"; IsPictureSuffix
// answers that question instead.
DCImageFormatType ImageFormatStrToType(const QString& str)
{
    for (int i = 0; i < 14; ++i)
        if (str.compare(QLatin1String(STR_IMAGE_FORMAT_TYPE[i]), Qt::CaseInsensitive) == 0)
            return static_cast<DCImageFormatType>(i);
    return DCImageBMP;
}

namespace {

bool IsPictureSuffix(const QString& suffix)
{
    for (const char* name : STR_IMAGE_FORMAT_TYPE)
        if (suffix.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QString SnapshotFileName(const QString& chosen, const QString& chosenFilter)
{
    // A name without a picture suffix of its own (the proposed one has none)
    // gets the first suffix of the chosen file type that names a picture
    // format, so the file is written in that type and says so.
    if (IsPictureSuffix(QFileInfo(chosen).suffix()))
        return chosen;
    // Captures what follows "*." in the filter text. From "JPEG (*.jpg *.jpeg)" the first hit is
    // "jpg", so "shot" becomes "shot.jpg" and "shot.txt" becomes "shot.txt.jpg". A filter such as
    // "*.*" has no match, because the star is not a letter or digit, and the name then stays as it
    // was.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    for (QRegularExpressionMatchIterator it = pattern.globalMatch(chosenFilter); it.hasNext();) {
        const QString suffix = it.next().captured(1);
        if (IsPictureSuffix(suffix))
            return chosen + "." + suffix;
    }
    return chosen;
}

VDCMainPlayer::VDCMainPlayer(QWidget* parent) : QFrame(parent), ui(new Ui::VDCMainPlayer)
{
    // Everything below reaches into the form, so setupUi has to run before the frame player and
    // slider pointers are taken from it. It also binds the slots named on_<widget>_<signal>, which
    // is why no connect for them appears here.
    m_settings = CAppVariableInfo::GetInstance();
    ui->setupUi(this);
    ui->btnPreNext->hide();
    ui->btnNext->hide();
    m_framePlayer = ui->frmPlayer;
    m_playSlider = ui->sldPlayer;

    m_framePlayer->SetSelfEffect(true);
    m_framePlayer->SetCropSupport(false);
    m_framePlayer->InitPlayer();
    m_playSlider->setEnableMouseWheel(false);
    m_playSlider->resize(m_playSlider->width(), 10);
    m_playSlider->setRange(0, PLAY_SLIDER_MAX);
    // The filter lets eventFilter show tooltips for widgets that handle their own mouse events.
    // Mouse tracking is needed with it, since Qt otherwise sends move events only while a button
    // is held.
    m_playSlider->installEventFilter(this);
    m_playSlider->setMouseTracking(true);
    // A repeating timer, but its slot stops it at the end, so each start from a slider drag leads
    // to a single check.
    m_sliderCheckTimer = new QTimer(this);
    connect(m_sliderCheckTimer, &QTimer::timeout, this, &VDCMainPlayer::slot_OnCheckPlaySliderTimerTrigger);
    m_timeTimer = new QTimer(this);
    connect(m_timeTimer, &QTimer::timeout, this, &VDCMainPlayer::slot_OnUpdatePlayerTime);
    // About seven and a half refreshes a second. This tick also notices the end of the range, so
    // playback may run up to one interval past it before the panel stops it.
    m_timeTimer->start(133);
    ui->sldVolume->setFocusPolicy(Qt::ClickFocus);
    ui->sldVolume->installEventFilter(this);
    ui->sldVolume->setMouseTracking(true);
    ui->btnVolume->installEventFilter(this);
    ui->btnVolume->setMouseTracking(true);
    ui->btnPlay->setShortcut(QKeySequence(Qt::Key_Space));

    m_frameStrip = new VMFrameSelectView(this);
    m_frameStrip->hide();
    m_frameStrip->setBasePlayer(m_framePlayer->GetMoorlandPlayer());
    setMouseTracking(true);
    // The two strip timers are single shot and get restarted by slot_doAfterSeek, so a quick
    // series of seeks refreshes the strip once, after the last of them.
    m_stripClipImagesTimer = new QTimer(this);
    m_stripClipImagesTimer->setSingleShot(true);
    connect(m_stripClipImagesTimer, &QTimer::timeout, m_frameStrip, &VMFrameSelectView::slot_updateClipImagesAfterSeek);
    m_stripForwardFramesTimer = new QTimer(this);
    m_stripForwardFramesTimer->setSingleShot(true);
    connect(m_stripForwardFramesTimer, &QTimer::timeout, m_frameStrip,
            &VMFrameSelectView::slot_updateForwardFramesAfterSeek);
    // The panel listens to its own signals to keep the strip current. slot_seekByOffset takes the
    // seek and pause connections down for a while, so it has to be kept in step with the form used
    // here.
    connect(this, &VDCMainPlayer::signal_mainplayer_seeked, this, &VDCMainPlayer::slot_doAfterSeek);
    connect(this, &VDCMainPlayer::signal_mainplayer_paused, this, &VDCMainPlayer::slot_doAfterPause);
    connect(this, &VDCMainPlayer::signal_mainplayer_stoped, this, &VDCMainPlayer::slot_doAfterStop);
    connect(m_frameStrip, &VMFrameSelectView::signal_seekByOffset, this, &VDCMainPlayer::slot_seekByOffset);
    // No slot is connected: mouseMoveEvent merely asks whether this timer is still running.
    m_entryTimer = new QTimer(this);
    m_entryTimer->setSingleShot(true);
}

// The source is detached first, while the form and the frame player are still usable, since
// SetEnablePlayer touches the form's widgets. m_playback is a member and goes after this body has
// run, by which time the frame player has been told to drop it.
VDCMainPlayer::~VDCMainPlayer()
{
    m_frameStrip->hide();
    m_stripEnabled = false;
    m_frameStrip->setEnablePlayerSnapshot(false);
    m_seeked = false;
    if (m_framePlayer->SetSourceItem(nullptr)) {
        m_framePlayer->RedrawPicture();
        SetEnablePlayer(false);
    }
    // Both timers' slots use the form and the frame player, so they have to be gone before those
    // are torn down. They are also children of this panel; deleting them here takes them off its
    // child list, so Qt does not delete them again.
    m_timeTimer->stop();
    m_sliderCheckTimer->stop();
    delete m_timeTimer;
    delete m_sliderCheckTimer;
    // The engine stops before the processors it applies go.
    m_framePlayer->SetEffectProc(nullptr);
    m_framePlayer->SetAudioEffectProc(nullptr);
    m_framePlayer->GetVideoPlayer()->Close(true);
    delete m_effectProc;
    delete m_audioEffectProc;
    delete ui;
}

// The frame player is handed plain pointers to the two processors. They belong to this panel,
// whose destructor withdraws them from the frame player before deleting them.
void VDCMainPlayer::SetAVManager(Moorland::IAVManager* manager)
{
    m_manager = manager;
    m_effectProc = new CEffectsProc(manager);
    m_audioEffectProc = new CAudioEffectProc(manager);
    m_framePlayer->SetEffectProc(m_effectProc);
    m_framePlayer->SetAudioEffectProc(m_audioEffectProc);
}

// After SetTimeline the frame player holds the CTimelinePlayback wrapper, not the timeline.
// Callers get the wrapped timeline back, so they can compare the result with the kind of item they
// work with and don't meet the wrapper.
const IDCPlaySourceItem* VDCMainPlayer::GetSourceItem() const
{
    const IDCPlaySourceItem* held = m_framePlayer->GetSourceItem();
    if (m_playback && held == m_playback.get())
        return &m_playback->Timeline();
    return held;
}

// Nothing here takes ownership of the item; the empty second argument tells Hold that there is no
// playback to keep.
bool VDCMainPlayer::SetSourceItem(IDCPlaySourceItem* item, bool bEnableStrip)
{
    return Hold(item, nullptr, bEnableStrip);
}

// Wraps the timeline in a playback that this panel owns. A null timeline makes no wrapper and
// clears the source through the same path.
bool VDCMainPlayer::SetTimeline(const CTimelineItem* timeline, bool bEnableStrip)
{
    std::unique_ptr<CTimelinePlayback> playback;
    if (timeline)
        playback = std::make_unique<CTimelinePlayback>(*timeline);
    // The raw pointer is read before the move, because the unique_ptr is empty afterwards and Hold
    // needs both the item and its owner.
    IDCPlaySourceItem* item = playback.get();
    return Hold(item, std::move(playback), bEnableStrip);
}

bool VDCMainPlayer::Hold(IDCPlaySourceItem* item, std::unique_ptr<CTimelinePlayback> playback, bool bEnableStrip)
{
    m_stripEnabled = item && bEnableStrip;
    m_frameStrip->setEnablePlayerSnapshot(m_stripEnabled);
    // A seek target from the previous source would otherwise be reported by PositionMs as the
    // position in the new one.
    m_seeked = false;
    const bool result = m_framePlayer->SetSourceItem(item);
    // The previous playback goes only once the frame player has let go of
    // it; a playback the frame player did not take goes at once.
    IDCPlaySourceItem* held = m_framePlayer->GetSourceItem();
    // What the frame player holds now decides who survives. If it took the new playback, the
    // assignment destroys the old one. If it holds something else, the old one is reset. If it
    // refused and still holds the old one, neither branch runs: the old one stays and the new one
    // dies when this function returns.
    if (playback && held == playback.get())
        m_playback = std::move(playback);
    else if (m_playback && held != m_playback.get())
        m_playback.reset();
    // With a null item SetEnablePlayer(false) clears the frame player's source once more. It does
    // so directly and not through Hold, so there is no recursion.
    if (result) {
        m_framePlayer->RedrawPicture();
        SetEnablePlayer(item != nullptr);
    }
    return result;
}

// ------------------------------------------------------------ slider, time

double VDCMainPlayer::RangeLengthSeconds() const
{
    // Can be zero when the trim points coincide, so code that divides by it has to check first.
    return (m_framePlayer->GetTrimEndPoint() - m_framePlayer->GetTrimStartPoint()).ToSeconds();
}

// Turns a slider value into a source time in milliseconds and tells whether the move is too small
// to act on: true means ignore it. With a trim from 10 s to 30 s and value 500 of 2000, targetMs
// is (10 + 0.25 * 20) * 1000 = 15000. targetMs is filled in either way.
bool VDCMainPlayer::Tool_CheckSliderMoveValue(VDCFramePlayer* const& player, VPlayerSlider* const& slider, int value,
                                              unsigned int& targetMs)
{
    const double start = player->GetTrimStartPoint().ToSeconds();
    const double length = (player->GetTrimEndPoint() - player->GetTrimStartPoint()).ToSeconds();
    const double maximum = slider->maximum() > 0 ? slider->maximum() : 1;
    targetMs = static_cast<unsigned int>((start + value / maximum * length) * 1000.0);
    const unsigned int current = static_cast<unsigned int>(player->GetIPlayerCurTime().ToSeconds());
    const unsigned int difference = targetMs - current;
    // The threshold is an eighth of the range scaled by the handle rate: for 20 s and a rate of
    // 0.05 that is 20000 * 0.05 * 0.125 = 125 ms ahead of the current time. A target behind the
    // current time wraps the unsigned difference to a huge number and so counts as a real move.
    return difference < length * 1000.0 * slider->getSliderHandleLenthRate() * 0.125;
}

// Gives the position in milliseconds from the trim start, taken from the first source that
// applies: zero when stopped, the seek target when paused after a seek, the dragged slider value
// while a check is pending, and otherwise the engine's clock. The order of the tests is the
// priority.
unsigned int VDCMainPlayer::PositionMs(bool zeroWhenClosed) const
{
    const DCPlayerRunState state = m_framePlayer->GetPlayerRunState();
    if (state == DCPlayerStopped || (zeroWhenClosed && state == DCPlayerClosed))
        return 0;
    // The range starts at the trim's nearest millisecond, as the engine's does.
    const double trimStartMs = m_framePlayer->GetTrimStartPoint().ToNearestMillisecond();
    // m_seekTime is a source time, so the trim start comes off. A seek to 15 s with the trim at 10
    // s reports 5000; a target before the trim start reports 0 and does not wrap when cast to
    // unsigned.
    if (state == DCPlayerPaused && m_seeked) {
        const double ms = m_seekTime.ToNearestMillisecond() - trimStartMs;
        return ms > 0 ? static_cast<unsigned int>(ms) : 0;
    }
    // The slider already counts from the trim start, so nothing is subtracted: 500 of 2000 over 20
    // s is 5000 ms.
    if (m_sliderCheckTimer->isActive()) {
        const double maximum = m_playSlider->maximum() > 0 ? m_playSlider->maximum() : 1;
        return static_cast<unsigned int>(m_pendingSliderValue / maximum * RangeLengthSeconds() * 1000.0);
    }
    // GetIPlayerCurTime carries the engine's milliseconds.
    const unsigned int current = static_cast<unsigned int>(m_framePlayer->GetIPlayerCurTime().ToSeconds());
    const unsigned int start = static_cast<unsigned int>(trimStartMs);
    return current > start ? current - start : 0;
}

// For values the panel itself sets. With the slot still connected, a refresh from the timer would
// look like a user's move and could make the player seek to where it already is.
void VDCMainPlayer::SetPlaySliderQuietly(int value)
{
    // The form bound the slot by name, so the same kind of connection is
    // taken down and made again.
    disconnect(m_playSlider, SIGNAL(valueChanged(int)), this, SLOT(on_sldPlayer_valueChanged(int)));
    m_playSlider->setValue(value);
    connect(m_playSlider, SIGNAL(valueChanged(int)), this, SLOT(on_sldPlayer_valueChanged(int)));
}

// The periodic refresh. Control states come first, then the position, the time label and the
// volume, and last the test for the end of the range.
void VDCMainPlayer::slot_OnUpdatePlayerTime()
{
    UpdateControlElemStates();
    if (m_framePlayer->IsSourceItemEmpty()) {
        m_seekTime = 0.0;
        m_seeked = false;
        ui->lblPlayTime->setText("00:00:00.000/00:00:00.000");
        SetPlaySliderQuietly(0);
        m_mute = false;
        ui->sldVolume->setValue(ui->sldVolume->maximum() / 4);
        return;
    }
    const double length = RangeLengthSeconds();
    const unsigned int position = PositionMs(false);
    // During a pending drag the slider is left where the user put it. Otherwise 5000 ms of a 20 s
    // range gives 2000 * 5 / 20 = 500; a range of no length shows 0 and avoids the division.
    if (!m_sliderCheckTimer->isActive())
        SetPlaySliderQuietly(length > 0 ? static_cast<int>(m_playSlider->maximum() * (position / 1000.0) / length) : 0);
    ui->lblPlayTime->setText(QString("%1/%2").arg(TimeText(position / 1000.0), TimeText(length)));
    if (m_framePlayer->GetPlayerRunState() == DCPlayerPlaying)
        emit signal_mainplayer_playtimechanged(CBaseTime(position / 1000.0));
    // Taken off so that showing the engine's volume does not send it back through SetVolume.
    // Removing it before the connect further down also keeps the number of connections at one;
    // without that, each tick would add another.
    disconnect(ui->sldVolume, &QSlider::valueChanged, this, &VDCMainPlayer::slot_AudioValueChanged);
    const unsigned int volume = m_framePlayer->GetVolume();
    // A focused slider is one the user has clicked, so the engine's value does not overwrite it.
    if (!ui->sldVolume->hasFocus()) {
        ui->sldVolume->setValue(static_cast<int>(volume));
        ui->btnVolume->setChecked(volume == 0);
    }
    connect(ui->sldVolume, &QSlider::valueChanged, this, &VDCMainPlayer::slot_AudioValueChanged);
    // Position and length are both relative to the trim start, so a 20 s range ends at 20000 ms
    // even if the source goes on. The test does not ask for a playing state: a paused player
    // sought to the end of the range is stopped as well.
    if (m_framePlayer->Eof() || length * 1000.0 <= position)
        on_btnStop_clicked();
}

void VDCMainPlayer::slot_sendPlayTimeChange()
{
    emit signal_mainplayer_playtimechanged(CBaseTime(PositionMs(true) / 1000.0));
}

// Takes a source time, not an offset into the range. The target is recorded before
// signal_mainplayer_seeked goes out, so listeners that ask for the position of a paused player
// already get the new one. Negative times are sent to the engine as 0.
bool VDCMainPlayer::Seek(const CBaseTime& t)
{
    // A stopped player compares the engine time with the end of the range it
    // plays (a time in the source, like t), not with the range's length.
    if (m_framePlayer->GetPlayerRunState() == DCPlayerStopped && t > m_framePlayer->GetTrimEndPoint())
        return false;
    m_seekTime = t;
    m_seeked = true;
    const bool result = m_framePlayer->Seek(static_cast<unsigned int>(std::max(0, t.ToNearestMillisecond())));
    emit signal_mainplayer_seeked();
    // The time report is put off by 50 ms. Passing this as the receiver means the call is dropped
    // if the panel is destroyed first.
    QTimer::singleShot(50, this, &VDCMainPlayer::slot_sendPlayTimeChange);
    return result;
}

// The run state is read before the seek, so a player that was playing can be set going again
// afterwards. No signals are sent from here; on_sldPlayer_valueChanged sends them itself, and the
// drag timer's slot sends none.
void VDCMainPlayer::SeekFromSlider(unsigned int targetMs)
{
    const DCPlayerRunState state = m_framePlayer->GetPlayerRunState();
    m_seekTime = targetMs / 1000.0;
    m_seeked = true;
    m_framePlayer->Seek(targetMs);
    if (state == DCPlayerPlaying)
        m_framePlayer->Play();
}

void VDCMainPlayer::on_sldPlayer_valueChanged(int value)
{
    if (m_framePlayer->IsSourceItemEmpty() || m_framePlayer->GetPlayerRunState() == DCPlayerClosed)
        return;
    unsigned int target = 0;
    if (Tool_CheckSliderMoveValue(m_framePlayer, m_playSlider, value, target))
        return;
    SeekFromSlider(target);
    emit signal_mainplayer_seeked();
    QTimer::singleShot(50, this, &VDCMainPlayer::slot_sendPlayTimeChange);
}

// Collapses a fast drag into fewer seeks. The first accepted move starts a 100 ms wait and later
// ones just replace the pending value: moves to 500, 520 and 560 within the wait lead to one seek,
// to 560.
void VDCMainPlayer::on_sldPlayer_sliderMoved(int value)
{
    if (m_framePlayer->GetPlayerRunState() == DCPlayerClosed)
        return;
    unsigned int target = 0;
    if (Tool_CheckSliderMoveValue(m_framePlayer, m_playSlider, value, target))
        return;
    m_pendingSliderValue = value;
    // A running timer is not restarted, since a steady drag would then keep pushing the seek back.
    // It must be running before the time report below, because PositionMs uses the pending value
    // only while it is active.
    if (!m_sliderCheckTimer->isActive())
        m_sliderCheckTimer->start(100);
    slot_sendPlayTimeChange();
}

void VDCMainPlayer::slot_OnCheckPlaySliderTimerTrigger()
{
    // The check is made again because playback may have moved on during the wait, and the pending
    // value may now lie close to the current time.
    unsigned int target = 0;
    if (!Tool_CheckSliderMoveValue(m_framePlayer, m_playSlider, m_pendingSliderValue, target))
        SeekFromSlider(target);
    m_sliderCheckTimer->stop();
}

// -------------------------------------------------------- play, pause, stop

void VDCMainPlayer::on_btnPlay_clicked(bool checked)
{
    // From here on the engine's own clock gives the position, so the remembered seek target has to
    // go.
    m_seekTime = 0.0;
    m_seeked = false;
    if (checked) {
        if (m_framePlayer->Play()) {
            ui->btnPlay->setToolTip(tr("Pause"));
            // Refreshes left over from a seek made while paused are dropped, as the strip would be
            // brought up to date for a picture that is no longer standing still.
            m_stripClipImagesTimer->stop();
            m_stripForwardFramesTimer->stop();
        }
    } else {
        if (m_framePlayer->Pause())
            ui->btnPlay->setToolTip(tr("Play"));
        emit signal_mainplayer_paused();
    }
    // Play and Pause call this without a click, so the button has to be set by hand. setChecked
    // sends toggled but not clicked, so this does not call itself. If the engine refused, the next
    // tick puts the button back to the real run state.
    ui->btnPlay->setChecked(checked);
}

// Runs for changes made in code too, which keeps the tooltip right when the timer alters the
// button.
void VDCMainPlayer::on_btnPlay_toggled(bool checked)
{
    ui->btnPlay->setToolTip(checked ? tr("Pause") : tr("Play"));
}

void VDCMainPlayer::Play()
{
    on_btnPlay_clicked(true);
}

void VDCMainPlayer::Pause()
{
    on_btnPlay_clicked(false);
}

void VDCMainPlayer::on_btnStop_clicked()
{
    m_seekTime = 0.0;
    m_seeked = false;
    // An already stopped player skips the engine call and the redraw, yet the button is still
    // reset and signal_mainplayer_stoped still sent.
    if (m_framePlayer->GetPlayerRunState() == DCPlayerStopped) {
        ui->btnPlay->setChecked(false);
        ui->btnPlay->setToolTip(tr("Play"));
    } else if (m_framePlayer->Stop()) {
        ui->btnPlay->setChecked(false);
        ui->btnPlay->setToolTip(tr("Play"));
        m_framePlayer->RedrawPicture();
    }
    emit signal_mainplayer_stoped();
}

void VDCMainPlayer::Stop()
{
    on_btnStop_clicked();
}

// The signal goes out before the step, so directly connected listeners run while the old frame is
// still current. The new time follows 50 ms later. on_btnNext_clicked makes the same step without
// either notice.
void VDCMainPlayer::NextFrame()
{
    m_seekTime = 0.0;
    m_seeked = false;
    emit signal_mainplayer_nextFrame();
    m_framePlayer->NextFrame();
    if (m_framePlayer->GetPlayerRunState() == DCPlayerPaused)
        ui->btnPlay->setChecked(false);
    QTimer::singleShot(50, this, &VDCMainPlayer::slot_sendPlayTimeChange);
}

void VDCMainPlayer::PreFrame()
{
    m_seekTime = 0.0;
    m_seeked = false;
    emit signal_mainplayer_preFrame();
    m_framePlayer->PreFrame();
    if (m_framePlayer->GetPlayerRunState() == DCPlayerPaused)
        ui->btnPlay->setChecked(false);
    QTimer::singleShot(50, this, &VDCMainPlayer::slot_sendPlayTimeChange);
}

void VDCMainPlayer::on_btnNext_clicked()
{
    m_seekTime = 0.0;
    m_seeked = false;
    m_framePlayer->NextFrame();
    if (m_framePlayer->GetPlayerRunState() == DCPlayerPaused)
        ui->btnPlay->setChecked(false);
}

void VDCMainPlayer::on_btnPreNext_clicked()
{
    m_seekTime = 0.0;
    m_seeked = false;
    m_framePlayer->PreFrame();
    if (m_framePlayer->GetPlayerRunState() == DCPlayerPaused)
        ui->btnPlay->setChecked(false);
}

void VDCMainPlayer::Close()
{
    m_framePlayer->Close();
}

void VDCMainPlayer::UpdateFramePlayer()
{
    m_framePlayer->RedrawPicture();
}

void VDCMainPlayer::slot_seekByOffset(int nOffset)
{
    const DCPlayerRunState state = m_framePlayer->GetPlayerRunState();
    if (!m_stripEnabled || state == DCPlayerClosed)
        return;
    // The seek, the pause and the steps below would each schedule their own strip refresh. With
    // the two slots off, one refresh 200 ms after the last step does the work. The early return
    // stands above this line, so the connections are not left off.
    disconnect(this, &VDCMainPlayer::signal_mainplayer_seeked, this, &VDCMainPlayer::slot_doAfterSeek);
    disconnect(this, &VDCMainPlayer::signal_mainplayer_paused, this, &VDCMainPlayer::slot_doAfterPause);
    if (state == DCPlayerStopped)
        Seek(CBaseTime(0.0));
    else if (state == DCPlayerPlaying)
        on_btnPlay_clicked(false);
    // The sign gives the direction and the size the number of steps: -3 calls PreFrame three
    // times, 0 steps nowhere but still refreshes the strip.
    for (int i = 0; i < std::abs(nOffset); ++i) {
        if (nOffset < 0)
            PreFrame();
        else
            NextFrame();
    }
    QTimer::singleShot(200, m_frameStrip, &VMFrameSelectView::slot_updateClipImages);
    connect(this, &VDCMainPlayer::signal_mainplayer_paused, this, &VDCMainPlayer::slot_doAfterPause);
    connect(this, &VDCMainPlayer::signal_mainplayer_seeked, this, &VDCMainPlayer::slot_doAfterSeek);
}

void VDCMainPlayer::slot_doAfterSeek()
{
    if (!m_stripEnabled)
        return;
    // The strip follows a seek only while paused. Forward frames are due at 100 ms and clip images
    // at 150 ms, and a further seek within that time starts both waits anew.
    if (m_framePlayer->GetPlayerRunState() == DCPlayerPaused) {
        m_stripForwardFramesTimer->start(100);
        m_stripClipImagesTimer->start(150);
    }
}

void VDCMainPlayer::slot_doAfterPause()
{
    if (m_stripEnabled)
        QTimer::singleShot(200, m_frameStrip, &VMFrameSelectView::slot_updateClipImages);
}

void VDCMainPlayer::slot_doAfterStop()
{
    if (!m_stripEnabled)
        return;
    // Snapshots are off just while the clip frames are rebuilt. Turning them on again
    // unconditionally is right because the function has already returned if the strip is disabled.
    m_frameStrip->setEnablePlayerSnapshot(false);
    m_frameStrip->updateClipFrames();
    m_frameStrip->setEnablePlayerSnapshot(true);
}

// The outputs are written whether or not the call succeeds, so bSucceed has to be checked before
// the other two are used.
void VDCMainPlayer::slot_GetCurPicBorderTime(bool& bSucceed, qint64& nBorderTime, qint32& nFrameValue)
{
    long long border = 0;
    int value = 0;
    bSucceed = m_framePlayer->GetCurPicBorderTime(border, value);
    nBorderTime = border;
    nFrameValue = value;
}

void VDCMainPlayer::slot_CaptureCurFrame(QImage& iImage, int nWidth, int nHeight)
{
    m_framePlayer->Snapshot(nWidth, nHeight, iImage, false);
}

// ------------------------------------------------------------ volume, mute

void VDCMainPlayer::slot_AudioValueChanged()
{
    // Checking the button at volume 0 would otherwise run SetMute(true), which would store 0 as
    // the volume to return to. The string form matches the connection the form made by name.
    disconnect(ui->btnVolume, SIGNAL(toggled(bool)), this, SLOT(on_btnVolume_toggled(bool)));
    const int v = ui->sldVolume->value();
    m_framePlayer->SetVolume(static_cast<unsigned int>(v));
    ui->btnVolume->setChecked(v == 0);
    connect(ui->btnVolume, SIGNAL(toggled(bool)), this, SLOT(on_btnVolume_toggled(bool)));
}

void VDCMainPlayer::on_btnVolume_toggled(bool toggled)
{
    SetMute(toggled);
}

// Works through the slider: its change of value reaches the engine by way of
// slot_AudioValueChanged. At volume 40, muting stores 40 and sets 0, and unmuting sets 40 again.
void VDCMainPlayer::SetMute(bool b)
{
    if (b != m_mute)
        m_mute = b;
    if (!m_framePlayer)
        return;
    if (b) {
        // Has to be read before the slider is set to 0, or the old volume is lost.
        m_volumeBeforeMute = ui->sldVolume->value();
        ui->sldVolume->setValue(0);
    } else {
        ui->sldVolume->setValue(m_volumeBeforeMute);
    }
}

// ---------------------------------------------------------------- enabling

void VDCMainPlayer::SetEnablePlayer(bool b)
{
    m_playerEnabled = b;
    if (!b) {
        // Disabling also takes the source away, so enabling the panel again does not bring it
        // back. A playback in m_playback lives on until the next Hold or the destructor.
        m_framePlayer->SetSourceItem(nullptr);
        ui->lblPlayTime->setText("00:00:00.000/00:00:00.000");
    }
    for (QWidget* w :
         {static_cast<QWidget*>(ui->btnPlay), static_cast<QWidget*>(ui->btnStop), static_cast<QWidget*>(ui->btnPreNext),
          static_cast<QWidget*>(ui->btnNext), static_cast<QWidget*>(ui->btnVolume),
          static_cast<QWidget*>(ui->sldPlayer), static_cast<QWidget*>(ui->sldVolume)})
        w->setEnabled(b);
    // Comes after the loop because it narrows the blanket setting: Stop, for one, is disabled
    // again when the player is already stopped.
    UpdateControlElemStates();
}

void VDCMainPlayer::UpdateControlElemStates()
{
    const DCPlayerRunState state = m_framePlayer->GetPlayerRunState();
    if (state == DCPlayerPlaying)
        ui->btnPlay->setChecked(true);
    else if (state == DCPlayerPaused || state == DCPlayerStopped || state == DCPlayerClosed)
        ui->btnPlay->setChecked(false);
    // Without a source the enabled flags stay as SetEnablePlayer left them.
    if (!m_framePlayer->IsSourceItemEmpty()) {
        ui->btnPlay->setEnabled(m_playerEnabled);
        ui->btnStop->setEnabled(state != DCPlayerStopped && state != DCPlayerClosed);
        ui->btnPreNext->setEnabled(state != DCPlayerClosed);
        ui->btnNext->setEnabled(state != DCPlayerClosed);
        ui->sldVolume->setEnabled(state != DCPlayerClosed);
    }
    ui->btnVolume->setChecked(m_mute);
}

// The next SetSourceItem or SetTimeline replaces this setting with its own bEnableStrip.
void VDCMainPlayer::SetEnableFrameSelectView(bool b)
{
    m_stripEnabled = b;
    m_frameStrip->setEnablePlayerSnapshot(b);
}

QRect VDCMainPlayer::GetFrameRect() const
{
    return m_framePlayer->GetCDCDrawFrameRect();
}

void VDCMainPlayer::SetSkinPath(const QString& path)
{
    if (m_framePlayer)
        m_framePlayer->SetSkinPath(path);
}

void VDCMainPlayer::ReTranslate()
{
    ui->retranslateUi(this);
    // retranslateUi can put the form's fixed text back on the button, so the tooltip that depends
    // on the state is set after it.
    ui->btnPlay->setToolTip(ui->btnPlay->isChecked() ? tr("Pause") : tr("Play"));
}

void VDCMainPlayer::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        ReTranslate();
    QFrame::changeEvent(e);
}

// --------------------------------------------------------------- the strip

void VDCMainPlayer::PlaceStripRect()
{
    const QRect g = m_framePlayer->geometry();
    // Lays the strip along the bottom of the frame player, in panel coordinates. QRect's right and
    // bottom are inclusive: for a 640 by 360 player at (0, 0) and a height of 100, the corners are
    // (1, 260) and (640, 359), a rectangle of 640 by 100.
    m_stripRect =
        QRect(QPoint(g.left() + 1, g.bottom() + 1 - m_frameSelectViewHeight), QPoint(g.right() + 1, g.bottom()));
}

void VDCMainPlayer::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    // Done for a hidden strip too, since mouseMoveEvent tests the pointer against this rectangle
    // and places the strip by it.
    PlaceStripRect();
    if (m_frameStrip->isVisible()) {
        m_frameStrip->resize(m_framePlayer->width(), m_frameSelectViewHeight);
        m_frameStrip->move(m_stripRect.topLeft());
    }
}

void VDCMainPlayer::setframeSelectViewHeight(int h)
{
    if (h == m_frameSelectViewHeight)
        return;
    m_frameSelectViewHeight = h;
    const int W = m_framePlayer->width();
    const int H = m_framePlayer->height();
    // Counts from the frame player's size alone: 640 by 360 with h at 100 gives (0, 259) to (639,
    // 358). The next resize replaces it with the result of PlaceStripRect.
    m_stripRect = QRect(QPoint(0, H - 1 - h), QPoint(W - 1, H - 2));
    if (m_frameStrip->isVisible()) {
        m_frameStrip->move(m_stripRect.topLeft());
        m_frameStrip->resize(W, h);
    }
}

void VDCMainPlayer::moveEvent(QMoveEvent* e)
{
    QFrame::moveEvent(e);
    // The strip is a child overlay: it moves with the panel by itself.
}

void VDCMainPlayer::enterEvent(QEvent* e)
{
    // For 200 ms after the pointer enters, moves don't bring up the strip, so a pointer that just
    // crosses the panel does not make it flash.
    m_entryTimer->start(200);
    QFrame::enterEvent(e);
}

void VDCMainPlayer::mouseMoveEvent(QMouseEvent* e)
{
    QFrame::mouseMoveEvent(e);
    if (m_entryTimer->isActive() || !m_stripEnabled)
        return;
    const QPoint p = e->pos();
    const int half = m_stripRect.height() / 2;
    // The sensitive band is the lower part of the strip's area, inset by 15 pixels at the sides.
    // With the rectangle from (1, 260) to (640, 359), half is 50, so x runs from 16 to 625 and y
    // from 300 to 349.
    const bool inBand = p.x() >= m_stripRect.left() + 15 && p.x() <= m_stripRect.right() - 15 &&
                        p.y() >= m_stripRect.top() + half - 10 && p.y() <= m_stripRect.top() + 2 * half - 11;
    if (inBand && m_frameStrip->isHidden()) {
        // Size and place are set before show, so the strip does not first appear at an old
        // position; raise puts it above the frame player, its sibling.
        m_frameStrip->resize(m_stripRect.size());
        m_frameStrip->move(m_stripRect.topLeft());
        m_frameStrip->show();
        m_frameStrip->raise();
    }
}

// Adds tooltips and consumes nothing itself: the event goes on to the base class, and so the
// volume and play sliders still react to presses and moves.
bool VDCMainPlayer::eventFilter(QObject* watched, QEvent* e)
{
    const QEvent::Type type = e->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::Wheel) &&
        !m_framePlayer->IsSourceItemEmpty()) {
        QPoint pos;
        // The cast depends on the event type checked above; a wheel event is not a QMouseEvent and
        // has its position in another form.
        if (type == QEvent::Wheel)
            pos = static_cast<QWheelEvent*>(e)->position().toPoint();
        else
            pos = static_cast<QMouseEvent*>(e)->pos();
        if ((watched == ui->sldVolume || watched == ui->btnVolume) && ui->sldVolume->isEnabled()) {
            // The position is relative to the watched widget, and the slider's size serves as the
            // area for the button as well. The second argument of contains leaves out the edge
            // pixels.
            const QRect area(QPoint(0, 0), ui->sldVolume->size());
            if (area.contains(pos, true)) {
                const QString value =
                    ui->btnVolume->isChecked() ? QString("0") : QString::number(ui->sldVolume->value());
                QToolTip::showText(static_cast<QWidget*>(watched)->mapToGlobal(pos), tr("Volume:") + value);
            } else {
                QToolTip::hideText();
            }
        } else if (watched == ui->sldPlayer && ui->sldPlayer->isEnabled()) {
            if (ui->sldPlayer->rect().contains(pos, true) && ui->sldPlayer->width() > 0) {
                // The position a click here seeks to: the play range spread
                // over the slider's width, as a click on the groove does.
                const double maximum = m_playSlider->maximum() > 0 ? m_playSlider->maximum() : 1;
                // With a slider 400 pixels wide and a 20 s range, x = 100 gives value 500 and a
                // tooltip of 5 s. Like the time label, it counts from the trim start.
                const int value = QStyle::sliderValueFromPosition(m_playSlider->minimum(), m_playSlider->maximum(),
                                                                  pos.x(), m_playSlider->width());
                const double t = value / maximum * RangeLengthSeconds();
                if (t >= 0 && t <= RangeLengthSeconds())
                    QToolTip::showText(ui->sldPlayer->mapToGlobal(pos), TimeText(t));
            } else {
                QToolTip::hideText();
            }
        }
    }
    return QFrame::eventFilter(watched, e);
}

// ---------------------------------------------------------------- snapshot

void VDCMainPlayer::on_btnSnapshot_clicked()
{
    // Pausing first keeps the picture from running on while the file dialog is open. The player
    // stays paused afterwards, even if the dialog is cancelled.
    if (m_framePlayer->GetPlayerRunState() != DCPlayerPaused)
        on_btnPlay_clicked(false);
    // Colons are not allowed in Windows file names, so 10:11:12 becomes 10_11_12. The name has no
    // suffix; SnapshotFileName adds one from the chosen file type.
    const QString name = QDateTime::currentDateTime().toString("yyyy-MM-dd") + " " +
                         QDateTime::currentDateTime().toString("hh:mm:ss").replace(":", "_");
    const QString folder = m_settings->GetInfoValue(VARIABLE_INFO_SNAPSHOTSAVEPATH, QVariant()).toString();
    const QString filter = m_settings->GetInfoValue(VARIABLE_INFO_SANPSHOT_SAVE_FILTER, QVariant()).toString();
    QString chosenFilter;
    QString chosen = QFileDialog::getSaveFileName(this, tr("Save Snapshot File"), folder + QDir::separator() + name,
                                                  filter, &chosenFilter);
    if (chosen.isEmpty())
        return;
    chosen = SnapshotFileName(chosen, chosenFilter);
    // These stay at -1 when the setting asks for the original size; otherwise the configured width
    // and height replace them.
    int width = -1;
    int height = -1;
    if (!m_settings->GetInfoValue(VARIABLE_INFO_SNAPSHOTASORGSIZE, QVariant()).toBool()) {
        width = m_settings->GetInfoValue(VARIABLE_INFO_SNAPSHOTWIDTH, QVariant()).toInt();
        height = m_settings->GetInfoValue(VARIABLE_INFO_SNAPSHOTHEIGHT, QVariant()).toInt();
    }
    std::string path = QDir::toNativeSeparators(chosen).toUtf8().toStdString();
    // The format follows the final name, so what the user typed wins over the chosen file type. A
    // name that still has no known picture suffix is written as BMP.
    const DCImageFormatType format = ImageFormatStrToType(QFileInfo(chosen).suffix());
    // The folder is remembered for the next snapshot only after a successful save, so a failed
    // attempt does not change the proposed place.
    if (m_framePlayer->Snapshot(width, height, format, path, true)) {
        m_settings->SetInfoValue(VARIABLE_INFO_SNAPSHOTSAVEPATH,
                                 QDir::toNativeSeparators(QFileInfo(QString::fromUtf8(path.c_str())).absolutePath()));
        return;
    }
    const QString reason = QString::fromUtf8(GetQuentaException()->GetExceptionMsg()).trimmed();
    QString text = tr("The snapshot could not be saved as \"%1\".").arg(QDir::toNativeSeparators(chosen));
    // A folder that can't be written is named first, as the user can act on that; the engine's own
    // message appears only when the folder is writable and the message is not empty.
    if (!QFileInfo(QFileInfo(chosen).absolutePath()).isWritable())
        text += "\n" + tr("The folder \"%1\" cannot be written: choose another one.")
                           .arg(QDir::toNativeSeparators(QFileInfo(chosen).absolutePath()));
    else if (!reason.isEmpty())
        text += "\n" + reason;
    ExecPromptMessageBox(text, QDialogButtonBox::Ok, QMessageBox::Warning);
}
