#pragma once

// Numbers as the shown language writes them ("3,20" in Deutsch, "3.20" in
// English and 简体中文): each language file names its language's locale, so
// the figures follow the language the window speaks, not the system's.

#include <QLocale>
#include <QString>

// The locale of the interface language now installed; the C locale (plain
// "3.20", no grouping) when none names one.
QLocale ShownLocale();

// A figure with `places` digits after the decimal separator.
QString ShownDecimal(double value, int places);
