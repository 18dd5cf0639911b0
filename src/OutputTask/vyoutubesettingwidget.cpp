/*
 * Edits the upload settings of one video record at a time and keeps the account to upload with.
 * Each edit is written at once to the record target() returns: the one bound by SetYoutubeInfo, or
 * the panel's own while none is bound. HandUnboundInfo passes the panel's own settings on to a new
 * record. The account belongs to no record: it is read at construction and stored when it is asked
 * for and on destruction. Filling the widgets fires the same slots as the user's edits do, so the
 * order of binding and filling matters.
 */
#include "vyoutubesettingwidget.h"
#include "ui_vyoutubesettingwidget.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "CYoutubeVideoInfo.h"
#include "youtubeaccount.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace {
// The category keys, by YoutubeVideoCategory value 1 to 32.
const char* const kCategoryKeys[32] = {
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Film"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Autos"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Music"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Animals"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Sports"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Travel"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Shortmov"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Videoblog"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Games"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Comedy"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "People"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "News"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Entertainment"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Education"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Howto"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Nonprofit"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Tech"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Movies_Anime_animation"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Movies"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Movies_Comedy"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Movies_Documentary"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Movies_Action_adventure"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Movies_Classics"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Movies_Foreign"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Movies_Horror"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Movies_Drama"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Movies_Family"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Movies_Shorts"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Shows"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Movies_Sci_fi_fantasy"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Movies_Thriller"),
    QT_TRANSLATE_NOOP("VYoutubeSettingWidget", "Trailers"),
};
const char* const kAccountKey = "YoutubeAccountInfo";
} // namespace

VYoutubeSettingWidget::VYoutubeSettingWidget(QWidget* parent)
    : QFrame(parent), ui(new Ui::VYoutubeSettingWidget), m_unbound(std::make_unique<CYoutubeVideoInfo>())
{
    // setupUi connects the on_... slots, so from here on a change to a widget can write to
    // target(). Adding the first category already does, which is why m_unbound is made in the
    // initializer list.
    ui->setupUi(this);
    initCategory();
    // Every category name shows whole in the box: it spans the panel's
    // width, which the fields beside the title already make wide enough, so
    // the longest name does not widen the output page.
    ui->cbxCategory->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Typing a<b leaves ab, and pasting it changes nothing. An empty text counts as unfinished,
    // not invalid, so a field can still be cleared.
    m_pValidator = new QRegularExpressionValidator(QRegularExpression("^[^<>]+$"), this);
    ui->edtTitle->setValidator(m_pValidator);
    ui->edtKeywords->setValidator(m_pValidator);
    ui->edtTitle->installEventFilter(this);
    ui->edtKeywords->installEventFilter(this);
    ui->edtDescription->installEventFilter(this);
    initAccount();
    // Comes after initAccount because the upload flag depends on the user name field.
    resetUnbound();
    ui->rbtnPublic->setChecked(true);
    // Uploading is offered ticked only when there is an account to log in with.
    ui->cbxUpload->setChecked(!ui->edtYoutubeUserName->text().isEmpty());
    // Called by hand because setChecked emits toggled only on a change; a box already in the right
    // state would leave the frames and the note unset.
    on_cbxUpload_toggled(ui->cbxUpload->isChecked());
    Retranslate();
}

VYoutubeSettingWidget::~VYoutubeSettingWidget()
{
    // Reads the account from the fields, so it has to run before ui is deleted.
    saveAccount();
    delete ui;
}

void VYoutubeSettingWidget::initCategory()
{
    // The value is kept as item data and the text stays empty until Retranslate fills it in.
    for (int value = 1; value <= 32; ++value)
        ui->cbxCategory->addItem(QIcon(), QString(), value);
}

void VYoutubeSettingWidget::initAccount()
{
    // Kept in m_key so that saveAccount encodes with the key used for decoding here.
    m_key = YoutubeAccount::AccountKey();
    const QString stored = CAppVariableInfo::GetInstance()->GetInfoValue(kAccountKey, QVariant()).toString();
    YoutubeAccount::Decode(stored, m_key, m_user, m_password);
    ui->edtYoutubeUserName->setText(m_user);
    ui->edtYoutubePassWord->setText(m_password);
}

void VYoutubeSettingWidget::saveAccount()
{
    // An empty user name leaves the stored account as it is; only the remove button clears it.
    if (ui->edtYoutubeUserName->text().isEmpty())
        return;
    m_user = ui->edtYoutubeUserName->text();
    m_password = ui->edtYoutubePassWord->text();
    CAppVariableInfo::GetInstance()->SetInfoValue(kAccountKey, YoutubeAccount::Encode(m_user, m_password, m_key));
}

void VYoutubeSettingWidget::GetCurrentAccountInfo(QString& user, QString& password)
{
    user = ui->edtYoutubeUserName->text();
    password = ui->edtYoutubePassWord->text();
    saveAccount();
}

// The record is not owned and must outlive its binding. Passing the same pointer again changes
// nothing, so a second null keeps what was typed into the panel meanwhile.
void VYoutubeSettingWidget::SetYoutubeInfo(CYoutubeVideoInfo* pInfo)
{
    if (pInfo == m_pInfo)
        return;
    // A task let go of: the panel starts afresh with its own record.
    if (!pInfo)
        resetUnbound();
    // Must be set before updateInfo: filling the widgets fires slots that write to target(), and
    // with the old pointer the new values would end up in the previous record.
    m_pInfo = pInfo;
    updateInfo();
}

CYoutubeVideoInfo* VYoutubeSettingWidget::target()
{
    return m_pInfo ? m_pInfo : m_unbound.get();
}

void VYoutubeSettingWidget::resetUnbound()
{
    // Empty texts, the first category, public; ticked when an account is
    // there to upload with.
    *m_unbound = CYoutubeVideoInfo();
    m_unbound->SetTitle(QString());
    m_unbound->SetKeywords(QString());
    m_unbound->SetDescription(QString());
    // Looks at the field rather than m_user, so a name typed but not yet stored counts too.
    m_unbound->SetEnableUpload(!ui->edtYoutubeUserName->text().isEmpty());
}

// Does nothing while a record is bound. Flag, category and access are always copied, texts only
// when filled in: with an empty title and the keywords "holiday", pInto keeps its own title and
// gets the keywords. The reset keeps the next record from getting the same settings.
void VYoutubeSettingWidget::HandUnboundInfo(CYoutubeVideoInfo* pInto)
{
    if (!pInto || m_pInfo)
        return;
    pInto->SetEnableUpload(m_unbound->GetEnableUpload());
    pInto->SetCategory(m_unbound->GetCategory());
    pInto->SetAccessType(m_unbound->GetAccessType());
    if (!m_unbound->GetTitle().isEmpty())
        pInto->SetTitle(m_unbound->GetTitle());
    if (!m_unbound->GetKeywords().isEmpty())
        pInto->SetKeywords(m_unbound->GetKeywords());
    if (!m_unbound->GetDescription().isEmpty())
        pInto->SetDescription(m_unbound->GetDescription());
    resetUnbound();
}

void VYoutubeSettingWidget::updateInfo()
{
    const CYoutubeVideoInfo* info = target();
    // setText does not emit textEdited, so title and keywords are not written back to the record.
    ui->edtTitle->setText(info->GetTitle());
    ui->edtKeywords->setText(info->GetKeywords());
    const int category = ui->cbxCategory->findData(int(info->GetCategory()));
    // A category the box doesn't list shows as the first entry.
    ui->cbxCategory->setCurrentIndex(category >= 0 ? category : 0);
    // This does emit textChanged, so the description is written back without its angle brackets.
    ui->edtDescription->setPlainText(info->GetDescription());
    switch (info->GetAccessType()) {
    case YOUTUBE_ACCESS_PRIVATE: ui->rbtnPrivate->setChecked(true); break;
    case YOUTUBE_ACCESS_NOT_LISTED: ui->rbtnNoPublic->setChecked(true); break;
    case YOUTUBE_ACCESS_PUBLIC: ui->rbtnPublic->setChecked(true); break;
    }
    ui->cbxUpload->setChecked(info->GetEnableUpload());
}

void VYoutubeSettingWidget::on_cbxUpload_toggled(bool checked)
{
    // The fields are disabled, not cleared, so their contents are still there when the box is
    // ticked again.
    ui->frmAccount->setEnabled(checked);
    ui->frmYoutubeInfo->setEnabled(checked);
    target()->SetEnableUpload(checked);
    ShowNoUploadNote();
}

void VYoutubeSettingWidget::SetProfileUploads(bool bUploads)
{
    m_bProfileUploads = bUploads;
    ShowNoUploadNote();
}

void VYoutubeSettingWidget::ShowNoUploadNote()
{
    // Depends on the profile and on the tick, so a change of either calls this.
    ui->lblNoUpload->setVisible(!m_bProfileUploads && ui->cbxUpload->isChecked());
}

void VYoutubeSettingWidget::on_cbxCategory_currentIndexChanged(int index)
{
    // The index is -1 when nothing is selected; its item data would give 0, outside the values 1
    // to 32.
    if (index >= 0)
        target()->SetCategory(YoutubeVideoCategory(ui->cbxCategory->itemData(index).toInt()));
}

void VYoutubeSettingWidget::on_rbtnPublic_toggled(bool checked)
{
    // Switching the choice toggles two buttons; only the one turned on writes.
    if (checked)
        target()->SetAccessType(YOUTUBE_ACCESS_PUBLIC);
}

void VYoutubeSettingWidget::on_rbtnNoPublic_toggled(bool checked)
{
    if (checked)
        target()->SetAccessType(YOUTUBE_ACCESS_NOT_LISTED);
}

void VYoutubeSettingWidget::on_rbtnPrivate_toggled(bool checked)
{
    if (checked)
        target()->SetAccessType(YOUTUBE_ACCESS_PRIVATE);
}

void VYoutubeSettingWidget::on_edtTitle_textEdited(QString text)
{
    target()->SetTitle(text);
}

void VYoutubeSettingWidget::on_edtKeywords_textEdited(QString text)
{
    target()->SetKeywords(text);
}

void VYoutubeSettingWidget::on_edtDescription_textChanged()
{
    // This field has no validator, so the brackets are taken out of the copy for the record: a<b
    // on screen is stored as ab. Writing it back to the field would fire this slot again.
    QString text = ui->edtDescription->toPlainText();
    text.remove('<');
    text.remove('>');
    target()->SetDescription(text);
}

void VYoutubeSettingWidget::on_btnRemoveCurAccount_clicked()
{
    // With the user name field empty, saveAccount returns early, so the destructor does not store
    // the removed account again.
    ui->edtYoutubePassWord->clear();
    ui->edtYoutubeUserName->clear();
    // Removing the account forgets the stored one too, so it is not loaded
    // again at the next start or used by the next upload.
    m_user.clear();
    m_password.clear();
    CAppVariableInfo::GetInstance()->SetInfoValue(kAccountKey, QString());
}

bool VYoutubeSettingWidget::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == ui->edtTitle || watched == ui->edtKeywords || watched == ui->edtDescription) {
        if (e->type() == QEvent::FocusIn) {
            // Delayed until the event loop runs again, because the mouse press that brought the
            // focus would otherwise place the cursor and drop the selection.
            QTimer::singleShot(0, watched, SLOT(selectAll()));
        } else if (e->type() == QEvent::FocusOut && m_pInfo) {
            // A field left empty is refilled from the bound record; with none bound it stays
            // empty.
            if (watched == ui->edtTitle && ui->edtTitle->text().isEmpty())
                ui->edtTitle->setText(m_pInfo->GetTitle());
            else if (watched == ui->edtKeywords && ui->edtKeywords->text().isEmpty())
                ui->edtKeywords->setText(m_pInfo->GetKeywords());
            else if (watched == ui->edtDescription && ui->edtDescription->toPlainText().isEmpty())
                ui->edtDescription->setPlainText(m_pInfo->GetDescription());
        }
    }
    return QFrame::eventFilter(watched, e);
}

bool VYoutubeSettingWidget::event(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        Retranslate();
    return QFrame::event(e);
}

void VYoutubeSettingWidget::Retranslate()
{
    ui->retranslateUi(this);
    for (int value = 1; value <= 32; ++value) {
        const int index = ui->cbxCategory->findData(value);
        // Value 3 sits at index 2 and takes kCategoryKeys[2], "Music". Only the text changes, so
        // the selection and the record stay as they are.
        if (index >= 0)
            ui->cbxCategory->setItemText(index, tr(kCategoryKeys[value - 1]));
    }
    QAbstractItemView* list = ui->cbxCategory->view();
    // Measured after the names are set, as it follows the widest one: 180 pixels give a list at
    // least 204 wide.
    list->setMinimumWidth(list->sizeHintForColumn(0) + 24);
}
