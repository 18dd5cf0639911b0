#include "shownlocale.h"

#include <QCoreApplication>

QLocale ShownLocale()
{
    return QLocale(QCoreApplication::translate("ShownLocale", "C", "locale of the shown language"));
}

QString ShownDecimal(double value, int places)
{
    return ShownLocale().toString(value, 'f', places);
}
