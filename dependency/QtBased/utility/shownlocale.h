#pragma once

// Numbers as the shown language writes them ("3,20" in Deutsch, "3.20" in
// English and 简体中文): each language file names its language's locale, so
// the figures follow the language the window speaks, not the system's.

#include <QDateTime>
#include <QLocale>
#include <QString>

// The locale of the interface language now installed; the C locale (plain
// "3.20", no grouping) when none names one.
QLocale ShownLocale();

// A figure with `places` digits after the decimal separator.
QString ShownDecimal(double value, int places);

// A date with its time as the shown language writes them ("19.06.12
// 15:04:09" in Deutsch, "6/19/12 3:04:09 PM" in English); the English form
// where no language file names a locale. Empty for an invalid date.
QString ShownDateTime(const QDateTime& when);
