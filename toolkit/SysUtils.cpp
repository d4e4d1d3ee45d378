/*
 * Thin wrappers that leave the work to Qt and the long time format.
 */
#include "SysUtils.h"

#include "TimeFormat.h"

#include <QDateTime>

QTime Time()
{
    return QDateTime::currentDateTime().time();
}

QString TimeToStr(const QTime& time)
{
    // The format is cached; a locale change shows only after RefreshLongTimeFormat.
    return FormatLongTime(LongTimeFormat(), time.hour(), time.minute(), time.second());
}

QString IntToStr(int value)
{
    return QString::number(value);
}
