#pragma once
// Conversions the handlers use: the local time of day and its text in the user's long time
// format, and integers as decimal text.

#include <QString>
#include <QTime>

// The current local time of day, read once.
QTime Time();
// The time in the long time format of the user's locale.
QString TimeToStr(const QTime& time);
// Plain decimal, a minus sign for negative numbers, no separators.
QString IntToStr(int value);
