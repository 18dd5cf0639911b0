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

QString ShownDateTime(const QDateTime& when)
{
    if (!when.isValid())
        return QString();
    QLocale locale = ShownLocale();
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    // The short date, and the time to the second: two files of one minute
    // differ there.
    QString time = locale.timeFormat(QLocale::ShortFormat);
    if (!time.contains(QLatin1String("ss")))
        time.replace(QLatin1String("mm"), QLatin1String("mm:ss"));
    return locale.toString(when, locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + time);
}
