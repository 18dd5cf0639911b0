/*
 * Fills eight parameter lists from a profile, narrows the audio bitrates whenever codec, sample
 * rate or channels change, and writes the choices back. The enabled state of the audio and video
 * groups is shared state: fillLists sets it from what the profile includes, and narrowing and
 * writing both skip a disabled group. Writing reads and checks the values before it calls the
 * first setter, so that a refusal leaves the profile unchanged. The two free functions that read
 * list texts also serve the smaller online panel.
 */
#include "vprofileparamwidget.h"
#include "ui_vprofileparamwidget.h"

#include "CBaseException.h"
#include "IMirendo.h"
#include "IProfile.h"
#include "ProfileManager/ProfileMap.h"
#include "ProfileManager/ProfileNodeManager.h"
#include "ProfileManager/profileConfig.h"
#include "ProfileManager/profile_data.h"
#include "profileparamtext.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>

namespace {
const char* const kSource = "src/ExportPage/vprofileparamwidget";

// Compares the name that StoredName returns, not the text as shown in the list.
bool IsAutoText(const QString& text)
{
    return ProfileParamText::StoredName(text) == ProfileMap::instance.strAuto;
}
} // namespace

QString C_CBBTEXT(QComboBox* pComboBox)
{
    if (!pComboBox)
        throw CBaseException(QB_ERR_BAD_POINTER, "Bad pointer", __LINE__, kSource);
    // An editable list may hold typed text that matches no entry, so its line edit is read instead
    // of the current item.
    if (pComboBox->isEditable())
        return pComboBox->lineEdit() ? pComboBox->lineEdit()->text() : pComboBox->currentText();
    // With nothing selected the result is a null string, which the number conversions in this
    // panel read as 0.
    return pComboBox->currentIndex() >= 0 ? pComboBox->itemText(pComboBox->currentIndex()) : QString();
}

int ChannelCountOfText(const QString& text)
{
    // The name table goes first. For a text it does not know, "6" gives 6, while "0", "-2" and
    // "abc" give -1.
    const int named = ProfileMap::instance.mapValueOfAChannel(ProfileParamText::StoredName(text));
    if (named != -1)
        return named;
    // A count the name table does not know (4 channels, say) is offered by
    // its number and kept as that number.
    bool ok = false;
    const int count = text.trimmed().toInt(&ok);
    return ok && count > 0 ? count : -1;
}

VProfileParamWidget::VProfileParamWidget(QWidget* parent)
    : VProfileParamBase(parent, kSource), ui(new Ui::VProfileParamWidget)
{
    ui->setupUi(this);
    initPageControlElems();
}

VProfileParamWidget::~VProfileParamWidget()
{
    delete ui;
}

void VProfileParamWidget::initPageControlElems()
{
    // Runs first because narrowing needs the database; when it cannot be had, this throws before a
    // list is connected.
    VProfileParamBase::initPageControlElems();
    // These three decide which audio bitrates are possible, so a change in one of them narrows the
    // bitrate list again.
    for (QComboBox* box : {ui->cbbACodec, ui->cbbASampleRate, ui->cbbAChannels})
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &VProfileParamWidget::cbbFilter_currentIndexChanged);
    for (QComboBox* box : {ui->cbbVSize, ui->cbbVFrameRate, ui->cbbVBitRate, ui->cbbABitRate}) {
        connect(box, &QComboBox::editTextChanged, this, &VProfileParamWidget::cbb_editTextChanged);
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &VProfileParamWidget::cbb_currentIndexChanged);
    }
    connect(ui->cbbVCodec, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VProfileParamWidget::cbbVCodec_currentIndexChanged);
}

void VProfileParamWidget::fillLists(IProfile* profile)
{
    const int include = profile->GetFileProfile()->GetAVInclude();
    IAudioProfile* audio = profile->GetAudioProfile();
    IVideoProfile* video = profile->GetVideoProfile();
    // 2 switches the audio group off and 1, further down, the video group; other values leave both
    // on. The cleared lists keep no choices of the previous profile.
    if (include == 2) {
        ui->gbAudio->setEnabled(false);
        for (QComboBox* box : {ui->cbbACodec, ui->cbbABitRate, ui->cbbASampleRate, ui->cbbAChannels})
            box->clear();
    } else {
        ui->gbAudio->setEnabled(true);
        // The bitrates are narrowed once, for the profile's own codec, sample
        // rate and channels: narrowing while the lists are half filled would
        // pick a bitrate from the previous profile's choices and so change
        // the profile just by showing it.
        m_bFilling = true;
        try {
            showColItem(profile->GetACodecItem(), ui->cbbACodec, QString::fromLatin1(audio->GetCodecName()), {});
            // Filled with the profile's full column first, so that its own bitrate is selected and
            // can be remembered when the list is narrowed below.
            showColItem(profile->GetABitrateItem(), ui->cbbABitRate, audio->GetBitrate(), {});
            showColItem(profile->GetASampleRateItem(), ui->cbbASampleRate, audio->GetSampleRate(), {});
            showColItem(profile->GetAChannelItem(), ui->cbbAChannels, audio->GetChannels(), FlagChannelNames);
        } catch (...) {
            // Without this reset a failed fill would leave the narrowing switched off until a
            // later fill succeeds.
            m_bFilling = false;
            throw;
        }
        m_bFilling = false;
        // The index is not used. The call reads m_pCurProfile, which showProfile has set before it
        // calls fillLists.
        cbbFilter_currentIndexChanged(-1);
    }
    if (include == 1) {
        ui->gbVideo->setEnabled(false);
        for (QComboBox* box : {ui->cbbVCodec, ui->cbbVBitRate, ui->cbbVFrameRate, ui->cbbVSize})
            box->clear();
        return;
    }
    ui->gbVideo->setEnabled(true);
    showColItem(profile->GetVCodecItem(), ui->cbbVCodec, QString::fromLatin1(video->GetCodecName()), {});
    showColItem(profile->GetVBitrateItem(), ui->cbbVBitRate, video->GetBitrate(), FlagEditable | FlagBitrateNames);
    showColItem(profile->GetVFramerateItem(), ui->cbbVFrameRate, video->GetFrameRate(), FlagEditable);
    showColItem(profile->GetVSizeItem(), ui->cbbVSize,
                ProfileParamText::SizeText(video->GetWidth(), video->GetHeight()), FlagEditable);
}

void VProfileParamWidget::cbbFilter_currentIndexChanged(int)
{
    // Skipped during a fill, before a profile is shown, and while audio is off, when the lists it
    // would read are empty.
    if (m_bFilling || !m_pCurProfile || !ui->gbAudio->isEnabled())
        return;
    // Rebuilds the bitrate list from the database's answer and keeps the selection if it is still
    // offered. With 128 selected, "96,128,192" keeps 128, while "64,96" selects 96, the last one.
    // An empty answer leaves a single empty entry, which writeLists stores as 0. The bitrate list
    // is not connected to this slot, so refilling it does not call back in here.
    QB_GUARDED_VOID({
        IColItem* column = m_pCurProfile->GetABitrateItem();
        const char* values = column ? column->GetValueList() : "";
        const int channels = ChannelCountOfText(C_CBBTEXT(ui->cbbAChannels));
        const char* answer = m_pMirendo->GetAudioBitrateList(C_CBBTEXT(ui->cbbACodec).toLatin1().constData(),
                                                             int(C_CBBTEXT(ui->cbbASampleRate).toUInt()), channels,
                                                             values ? values : "");
        const QString remembered = C_CBBTEXT(ui->cbbABitRate);
        ui->cbbABitRate->clear();
        ui->cbbABitRate->addItems(QString::fromLatin1(answer ? answer : "").split(',', Qt::KeepEmptyParts));
        const int keep = ui->cbbABitRate->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ui->cbbABitRate->setCurrentIndex(keep >= 0 ? keep : ui->cbbABitRate->count() - 1);
    });
}

// Works in three stages: read and check the video values, read the channels, then set audio and
// video. Keep anything that can throw or return false ahead of the first setter.
bool VProfileParamWidget::writeLists(IProfile* profile, bool bAsk)
{
    // A disabled group has empty lists, so its part of the profile is left as it is.
    const bool videoOn = ui->gbVideo->isEnabled();
    const bool audioOn = ui->gbAudio->isEnabled();
    ProfileMap& names = ProfileMap::instance;

    int width = 0, height = 0, bitrate = 0;
    double frameRate = 0;
    QString codec, fourCC;
    if (videoOn) {
        ProfileParamText::ReadSize(C_CBBTEXT(ui->cbbVSize), width, height);
        const bool sizeOut = width > 5000 || height > 5000;

        QString bitrateText = ProfileParamText::StoredName(C_CBBTEXT(ui->cbbVBitRate));
        bool bitrateOut = false;
        // Three readings are tried in order: the automatic choice is stored as -1, a name from the
        // table as its value, and anything else is read as a number.
        if (IsAutoText(bitrateText)) {
            bitrate = -1;
        } else if (int named = names.mapValueOfVBitrate(bitrateText); named != -1) {
            bitrate = named;
        } else {
            // Text that is no number gives 0 and counts as in range. The cap keeps a huge number
            // from overflowing int: 45000 becomes 30001, is marked as out of range and is later
            // reset to 0.
            const unsigned kbps = bitrateText.toUInt();
            bitrateOut = kbps > 30000;
            bitrate = int(std::min(kbps, 30001u));
        }

        QString rateText = ProfileParamText::StoredName(C_CBBTEXT(ui->cbbVFrameRate));
        bool rateOut = false;
        if (IsAutoText(rateText)) {
            frameRate = -1;
        } else if (int named = names.mapValueOfVFramerate(rateText); named != -1) {
            frameRate = named;
        } else {
            // Read as a fraction, so a rate such as 23.976 keeps its decimals. 150 is out of range
            // and ends up as 0.
            frameRate = rateText.toDouble();
            rateOut = frameRate < 0 || frameRate > 120;
        }

        codec = C_CBBTEXT(ui->cbbVCodec);
        const char* ext = profile->GetFileProfile()->GetFileExt();
        // Only a profile whose extension is exactly ".avi" gets a FourCC; for others the text
        // stays empty and is written as such.
        if (ext && QString::fromLatin1(ext) == ".avi") {
            if (IColItem* column = profile->GetColItem("FourCC")) {
                const char* list = column->GetValueList();
                const QStringList codes = QString::fromLatin1(list ? list : "").split(',', Qt::KeepEmptyParts);
                // The codes are matched to the codecs by position: the third codec takes the third
                // code. The range check covers a code list that is shorter than the codec list.
                const int index = ui->cbbVCodec->currentIndex();
                if (index >= 0 && index < codes.size())
                    fourCC = codes.at(index);
                // Released only after the codes were copied into the string list, as the column's
                // own text is not used past this point.
                column->Release();
            }
        }

        // The loop below picks the value to reset by position, so the order must stay size,
        // bitrate, frame rate.
        const struct
        {
            bool out;
            const char* question;
        } checks[] = {
            {sizeOut, "Video size not match,do you want to reset the param?"},
            {bitrateOut, "Video bitrate not match,do you want to reset the param?"},
            {rateOut, "Video framerate not match,do you want to reset the param?"},
        };
        for (int i = 0; i < 3; ++i) {
            if (!checks[i].out)
                continue;
            // Asked while nothing is written yet, so returning false from here leaves the profile
            // untouched. Without asking, the value is reset at once.
            if (bAsk) {
                // The title stays empty when no node manager was set.
                const QString title = m_pNodeMgr ? m_pNodeMgr->getProfileConfig()->getAppName() : QString();
                const auto answer =
                    QMessageBox::question(this, title, tr(checks[i].question), QMessageBox::Ok | QMessageBox::Cancel);
                if (answer == QMessageBox::Ok)
                    return false;
            }
            if (i == 0)
                width = height = 0;
            else if (i == 1)
                bitrate = 0;
            else
                frameRate = 0.0;
        }
    }

    int channels = 0;
    if (audioOn) {
        // "0" needs its own case because ChannelCountOfText accepts positive counts only and would
        // answer -1, which throws below.
        const QString channelText = C_CBBTEXT(ui->cbbAChannels);
        // 0 keeps the source's channels, as the lossless profiles ask.
        channels = channelText == QLatin1String("0") ? 0 : ChannelCountOfText(channelText);
        if (channels == -1)
            throw CBaseException(QB_ERR_UNEXPECTED, "Unexpected error", __LINE__, kSource);
        // The channel count was the last value that could be refused; from here on the profile
        // changes.
        IAudioProfile* audio = profile->GetAudioProfile();
        audio->SetCodecName(ui->cbbACodec->currentText().toLatin1().constData());
        audio->SetBitrate(C_CBBTEXT(ui->cbbABitRate).toInt());
        audio->SetSampleRate(C_CBBTEXT(ui->cbbASampleRate).toInt());
        audio->SetChannels(channels);
    }
    if (videoOn) {
        IVideoProfile* video = profile->GetVideoProfile();
        video->SetWidth(width);
        video->SetHeight(height);
        video->SetFrameRate(frameRate);
        video->SetBitrate(bitrate);
        // The converted text lives only until the end of the call, so the pointer must not be kept
        // for later use.
        video->SetCodecName(codec.toLatin1().constData());
        video->SetFourCC(fourCC.toLatin1().constData());
    }
    return true;
}

void VProfileParamWidget::setComcoboxStyleSheet(QString sheet)
{
    m_styleSheet = sheet;
    // Reaches all eight lists at once; the stored copy serves the later fills.
    for (QComboBox* box : findChildren<QComboBox*>())
        box->setStyleSheet(m_styleSheet);
}

void VProfileParamWidget::Retranslate()
{
    ui->retranslateUi(this);
}
