#pragma once

// How the profile editors show a profile's values in their lists and read
// them back: the "original"/"auto" names, the lists' shared filling rule and
// the picture size's text. The named values ("original", "Stereo", "high
// quality" ...) are shown in the user's language and read back as the names
// the profile tables know, so a profile stores the same whatever language
// it was edited in.

#include <QString>
#include <QVariant>

class IColItem;
class QComboBox;
class QWidget;

namespace ProfileParamText {
// Which names a list's entries are shown by.
enum class ListNames {
    Plain,
    Channels,
    Bitrates,
};
// The "original"/"auto" replacement of a shown value, then its text.
QString ValueText(const QVariant& value);
// A value name as the user's language shows it; any other text unchanged.
QString ShownName(const QString& name);
// The value name a shown or typed text stands for (the user's language or
// the names themselves, in any case); any other text unchanged.
QString StoredName(const QString& text);
// Shows the named entries of the editor's lists in the current language
// again, keeping what was typed.
void RenameListEntries(QWidget* editor);
// Fills `box` after the shared rule of both editors; `editable` lists offer
// "original" and "auto" by name.
void FillList(IColItem* pItem, QComboBox* pComboBox, const QVariant& value, ListNames names, bool editable,
              const QString& styleSheet);
// The text a profile's picture size is shown by ("0" stands for "original").
QString SizeText(int width, int height);
// Splits a size text into width and height after the editors' rule.
void ReadSize(const QString& text, int& width, int& height);
} // namespace ProfileParamText
