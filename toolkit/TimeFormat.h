#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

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

// Reads the LC_TIME data of the named locale ("en_US.UTF-8"), without touching the current
// one; nothing when the locale is not installed.
std::optional<TLocaleTimeFacts> LocaleTimeFacts(const QByteArray& localeName);

// Builds the format from the facts; depends on nothing else.
TLongTimeFormat BuildLongTimeFormat(const TLocaleTimeFacts& facts);

// The time of day in the given format; hour is 0..23.
QString FormatLongTime(const TLongTimeFormat& format, int hour, int minute, int second);

// The format of the user's locale for the clock: that of the desktop's region for formats,
// where it is set to an installed locale and the environment sets neither LC_ALL nor LC_TIME
// (which the user sets to override the desktop), else that of the current C locale.
TLongTimeFormat UserLongTimeFormat(const QByteArray& desktopRegion, bool environmentOverrides);

// Whether the environment sets LC_ALL or LC_TIME.
bool EnvironmentSetsTimeLocale();

// The process-wide format the clock uses: built on first use as UserLongTimeFormat() says, and
// rebuilt when the desktop's region changes, or by RefreshLongTimeFormat() when the desktop
// announces a change of settings. The reference stays valid across refreshes.
const TLongTimeFormat& LongTimeFormat();
void RefreshLongTimeFormat();
