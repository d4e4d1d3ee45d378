#pragma once

#include <QByteArray>
#include <QString>

// The locale's raw time facts, as the C library reports them for LC_TIME.
struct TLocaleTimeFacts {
    QByteArray timeFormat;     // nl_langinfo(T_FMT), e.g. "%H:%M:%S", "%r", "%T", "%k:%M:%S"
    QByteArray timeFormatAmPm; // nl_langinfo(T_FMT_AMPM), used where T_FMT says %r
    QByteArray am;             // nl_langinfo(AM_STR)
    QByteArray pm;             // nl_langinfo(PM_STR)
    // The character set the strings above are encoded in: that of the LC_TIME locale, which
    // need not be the one LC_CTYPE uses.
    QByteArray codeset = "UTF-8";
};

// The long time format the clock shows, built from those facts.
struct TLongTimeFormat {
    bool leadingZero = false; // hours as two digits
    QString separator = ":";  // the separator between hours, minutes, seconds
    bool twelveHour = false;
    bool designatorFirst = false;
    QString am = "am", pm = "pm";
    bool operator==(const TLongTimeFormat&) const = default;
};

// Reads nl_langinfo for the current C locale (LC_TIME).
TLocaleTimeFacts CurrentLocaleTimeFacts();

// Builds the format from the facts; depends on nothing else.
TLongTimeFormat BuildLongTimeFormat(const TLocaleTimeFacts& facts);

// The time of day in the given format; hour is 0..23.
QString FormatLongTime(const TLongTimeFormat& format, int hour, int minute, int second);

// The process-wide format the clock uses: built on first use from the current locale, and
// rebuilt by RefreshLongTimeFormat() when the desktop announces a change of settings. The
// reference stays valid across refreshes.
const TLongTimeFormat& LongTimeFormat();
void RefreshLongTimeFormat();
