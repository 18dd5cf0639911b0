/*
 * Translates profile values between three forms: the raw value, the untranslated name that
 * ProfileMap knows, and the text shown in the current language. ValueText goes from raw value to
 * name, ShownName from name to shown text, and StoredName back from shown or typed text to the
 * name. FillList tags each named entry with its untranslated name, which lets RenameListEntries
 * rebuild the texts after a language change. SizeText and ReadSize handle the "width*height" form
 * of the picture size.
 */
#include "profileparamtext.h"

#include "CBaseException.h"
#include "IProfile.h"
#include "ProfileManager/ProfileMap.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>

namespace {
const char* const kSource = "src/ExportPage/profileparamtext";
const char* const kContext = "ProfileMap";

// Each name of the value tables, for the language files.
[[maybe_unused]] const char* const kNames[] = {
    QT_TRANSLATE_NOOP("ProfileMap", "original"),     QT_TRANSLATE_NOOP("ProfileMap", "auto"),
    QT_TRANSLATE_NOOP("ProfileMap", "Mono"),         QT_TRANSLATE_NOOP("ProfileMap", "Stereo"),
    QT_TRANSLATE_NOOP("ProfileMap", "5.1 Channels"), QT_TRANSLATE_NOOP("ProfileMap", "7.1 Channels"),
    QT_TRANSLATE_NOOP("ProfileMap", "high quality"), QT_TRANSLATE_NOOP("ProfileMap", "medium quality"),
    QT_TRANSLATE_NOOP("ProfileMap", "low quality"),
};

// Every name the tables give a value, once.
QStringList ValueNames()
{
    // "original" and "auto" come first, then the table names in key order. StoredName returns the
    // first match, so this order decides between names whose translations are alike.
    const ProfileMap& map = ProfileMap::instance;
    QStringList names{map.strOriginal, map.strAuto};
    for (const QMap<int, QString>* table : {&map.mapAChannel, &map.mapVBitrate, &map.mapVFramerate})
        for (const QString& name : *table)
            if (!names.contains(name))
                names << name;
    return names;
}

// The value name an entry's text was made from.
const int kNameRole = Qt::UserRole + 1;
} // namespace

namespace ProfileParamText {

QString ValueText(const QVariant& value)
{
    ProfileMap& names = ProfileMap::instance;
    // Text is compared literally, so the string "0.0" stays as it is, while the number 0.0 becomes
    // "original".
    if (value.type() == QVariant::String) {
        const QString text = value.toString();
        if (text == "0")
            return names.strOriginal;
        if (text == "-1" || text == "-1*-1")
            return names.strAuto;
        return text;
    }
    if (value.isValid()) {
        const double number = value.toDouble();
        if (number == 0)
            return names.strOriginal;
        if (number == -1)
            return names.strAuto;
    }
    return value.toString();
}

QString ShownName(const QString& name)
{
    // Only table names reach the translator; a typed "1200" comes back untouched.
    if (!ValueNames().contains(name))
        return name;
    return QCoreApplication::translate(kContext, name.toUtf8().constData());
}

QString StoredName(const QString& text)
{
    for (const QString& name : ValueNames())
        if (text.compare(name, Qt::CaseInsensitive) == 0 || text.compare(ShownName(name), Qt::CaseInsensitive) == 0)
            return name;
    return text;
}

void RenameListEntries(QWidget* editor)
{
    for (QComboBox* box : editor->findChildren<QComboBox*>()) {
        QLineEdit* edit = box->lineEdit();
        const QString typed = edit ? edit->text() : QString();
        // Taken before the loop, because renaming the current entry also rewrites the line edit.
        // Text equal to the current entry may follow that renaming; other typed text has to be put
        // back afterwards.
        const bool typedIsEntry = box->currentIndex() >= 0 && typed == box->itemText(box->currentIndex());
        for (int i = 0; i < box->count(); ++i) {
            // Entries without the tag are plain values and keep their text.
            const QString name = box->itemData(i, kNameRole).toString();
            if (!name.isEmpty())
                box->setItemText(i, ShownName(name));
        }
        if (edit && !typedIsEntry)
            edit->setText(typed.isEmpty() ? typed : ShownName(StoredName(typed)));
    }
}

void FillList(IColItem* pItem, QComboBox* pComboBox, const QVariant& value, ListNames names, bool editable,
              const QString& styleSheet)
{
    if (!pItem || !pComboBox)
        throw CBaseException(QB_ERR_BAD_POINTER, "Bad pointer", __LINE__, kSource);
    // A null list counts as empty, and empty parts are dropped: "a,,b" gives two entries.
    const char* list = pItem->GetValueList();
    QStringList entries = QString::fromLatin1(list ? list : "").split(',', Qt::SkipEmptyParts, Qt::CaseSensitive);
    pComboBox->clear();
    pComboBox->setEnabled(true);
    const QString text = ValueText(value);
    // Looked up before the entries are renamed in place, so a value listed in its raw form is
    // still found. The index is used on the renamed list, so renaming must keep the entries' order
    // and number.
    int position = entries.indexOf(text);
    if (names == ListNames::Channels) {
        ProfileMap::instance.mapNamesOfAChannel(entries);
    } else if (names == ListNames::Bitrates) {
        ProfileMap::instance.mapNamesOfVBitrate(entries);
    } else if (editable) {
        // Columns may list "keep the source's value" and "automatic" by their
        // numbers (0, -1, -1*-1); they are offered by name, so that choosing
        // one saves what it means.
        for (QString& entry : entries)
            entry = ValueText(entry);
    }
    // Second try against the renamed entries. For the value 0 and the list "0,1200", the text is
    // "original": the first lookup gives -1, and after renaming this one gives 0.
    if (position < 0)
        position = entries.indexOf(text);
    if (editable) {
        const bool offersOriginal = entries.contains(ProfileMap::instance.strOriginal);
        pComboBox->setEditable(offersOriginal);
        if (offersOriginal && pComboBox->lineEdit())
            pComboBox->lineEdit()->setFont(pComboBox->font());
        // A number is kept as typed: completing 1200 from a listed 12000
        // would store ten times the bitrate the user asked for.
        if (offersOriginal)
            pComboBox->setCompleter(nullptr);
    }
    for (const QString& entry : entries) {
        pComboBox->addItem(ShownName(entry));
        if (ValueNames().contains(entry))
            pComboBox->setItemData(pComboBox->count() - 1, entry, kNameRole);
    }
    // A value outside the list goes into the line edit; a box that is not editable has none and
    // ignores the call.
    if (position >= 0)
        pComboBox->setCurrentIndex(position);
    else
        pComboBox->setEditText(ShownName(text));
    pComboBox->setStyleSheet(styleSheet);
}

QString SizeText(int width, int height)
{
    // Both 0 keep the source's size and read back as "original"; a size
    // with one side 0 has no text of its own.
    if (width == 0 && height == 0)
        return QStringLiteral("0");
    if (width == 0 || height == 0)
        return QString();
    // 1280 and 720 give "1280*720"; -1 and -1 give "-1*-1", which ValueText turns into "auto".
    return QString("%1*%2").arg(width).arg(height);
}

void ReadSize(const QString& text, int& width, int& height)
{
    const QStringList parts = text.split('*', Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() == 1) {
        // Text without a '*' is a name: "original" in either form gives 0 and 0, anything else,
        // "auto" included, gives -1 and -1.
        const bool original = StoredName(parts.first()) == ProfileMap::instance.strOriginal;
        width = height = original ? 0 : -1;
    } else {
        // Three or more parts read the first two, like two.
        width = parts.at(0).toInt();
        height = parts.at(1).toInt();
    }
    // -1 is kept because it means "auto"; lower numbers become 0, so "-5*720" reads as 0 and 720.
    if (width < -1)
        width = 0;
    if (height < -1)
        height = 0;
}

} // namespace ProfileParamText
