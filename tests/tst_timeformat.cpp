/*
 * Checks how a long time format (hour padding, separator, 12- or 24-hour clock, AM/PM texts and
 * their place) is derived from a locale's strftime-style patterns and then used to print times.
 * Data-driven rows supply either a locale name or hand-written patterns, together with the
 * expected format and four expected texts. Each row first compares the built format, then prints
 * fixed times with it. LC_TIME is state shared by the whole process, so its starting value is
 * saved before the first test and put back after each row. Rows whose locale is not installed are
 * skipped; the hand-written patterns need no installed locale.
 */
#include "TimeFormat.h"

#include <QTest>

#include <clocale>
#include <optional>

// Both types travel through QTest::addColumn and QFETCH, which need them registered as metatypes.
Q_DECLARE_METATYPE(TLongTimeFormat)
Q_DECLARE_METATYPE(TLocaleTimeFacts)

// Lets QCOMPARE print both sides when two formats differ.
char* toString(const TLongTimeFormat& format)
{
    // Each single arg() call fills the lowest-numbered marker still left, so the calls must keep
    // the order of the numbers. The last call fills %5 and %6 in one pass, so a marker-like text
    // inside the AM designator is not replaced by the PM one.
    const QString text =
        QStringLiteral("{leadingZero=%1 separator=\"%2\" twelveHour=%3 designatorFirst=%4 "
                       "am=\"%5\" pm=\"%6\"}")
            .arg(format.leadingZero)
            .arg(format.separator)
            .arg(format.twelveHour)
            .arg(format.designatorFirst)
            .arg(format.am, format.pm);
    // QTest releases the returned text with delete[], so it has to be a heap copy made by qstrdup
    // and not a pointer into the temporary QByteArray.
    return qstrdup(text.toUtf8().constData());
}

namespace {

// The three flags are plain bools and the compiler will not notice a swap: padding of the hour
// comes first, then the 12-hour clock, then the designator's place.
TLongTimeFormat Format(bool leadingZero, const QString& separator, bool twelveHour,
                       bool designatorFirst, const QString& am, const QString& pm)
{
    TLongTimeFormat format;
    format.leadingZero = leadingZero;
    format.separator = separator;
    format.twelveHour = twelveHour;
    format.designatorFirst = designatorFirst;
    format.am = am;
    format.pm = pm;
    return format;
}

// Takes raw bytes, as a locale would supply them; codeset names the encoding they are in. Rows
// with text that is not UTF-8 must pass it explicitly.
TLocaleTimeFacts Facts(const QByteArray& timeFormat, const QByteArray& timeFormatAmPm,
                       const QByteArray& am, const QByteArray& pm,
                       const QByteArray& codeset = "UTF-8")
{
    TLocaleTimeFacts facts;
    facts.timeFormat = timeFormat;
    facts.timeFormatAmPm = timeFormatAmPm;
    facts.am = am;
    facts.pm = pm;
    facts.codeset = codeset;
    return facts;
}

// The designators shown when the locale gives none.
const QString kAm = QStringLiteral("am");
// Also the expected designators in 24-hour rows without any of their own: the format is filled
// with them although the printed time does not show them.
const QString kPm = QStringLiteral("pm");

} // namespace

// QTest runs the private slots as tests and takes the rows of a slot from the one with the same
// name plus _data. The helpers above the slots section are therefore not run as tests themselves.
class TestTimeFormat : public QObject {
    Q_OBJECT

private:
    // A copy of the name, because the buffer that setlocale returns may be overwritten by a later
    // call.
    QByteArray originalTimeLocale;

    // Adds the expected format and the four texts after the columns a test has already declared.
    // Rows must stream their values in exactly this order, and the columns must exist before the
    // first newRow.
    void addTimeColumns()
    {
        QTest::addColumn<TLongTimeFormat>("expected");
        QTest::addColumn<QString>("morning");  // 09:05:07
        QTest::addColumn<QString>("evening");  // 21:05:07
        QTest::addColumn<QString>("midnight"); // 00:00:00
        QTest::addColumn<QString>("noon");     // 12:00:00
    }

    // Fetches the texts from the current row, so it works only in tests whose data slot called
    // addTimeColumns. 9:05:07 shows the hour's padding, 21:05:07 the clock in use, and hours 0 and
    // 12 the two places where a 12-hour clock must print 12. A failing QCOMPARE returns from this
    // helper only; the calling test goes on.
    void checkTimes(const TLongTimeFormat& format)
    {
        QFETCH(QString, morning);
        QFETCH(QString, evening);
        QFETCH(QString, midnight);
        QFETCH(QString, noon);
        QCOMPARE(FormatLongTime(format, 9, 5, 7), morning);
        QCOMPARE(FormatLongTime(format, 21, 5, 7), evening);
        QCOMPARE(FormatLongTime(format, 0, 0, 0), midnight);
        QCOMPARE(FormatLongTime(format, 12, 0, 0), noon);
    }

    // Switches LC_TIME; false when the locale is not installed.
    static bool useTimeLocale(const QByteArray& name)
    {
        // On failure setlocale leaves the current locale as it was, so a caller can skip the row
        // without undoing anything.
        return setlocale(LC_TIME, name.constData()) != nullptr;
    }

private slots:
    void initTestCase()
    {
        // A null name asks for the current locale without changing it.
        const char* current = setlocale(LC_TIME, nullptr);
        QVERIFY(current);
        originalTimeLocale = current;
    }

    // QTest calls this after each row, also a failed or skipped one, so no row inherits the
    // LC_TIME of the row before. The process-wide format is not rebuilt here.
    void cleanup() { setlocale(LC_TIME, originalTimeLocale.constData()); }

    void cleanupTestCase()
    {
        QCOMPARE(QByteArray(setlocale(LC_TIME, nullptr)), originalTimeLocale);
    }

    void realLocale_data()
    {
        QTest::addColumn<QByteArray>("locale");
        addTimeColumns();

        // The designators are part of the expected format even though the 24-hour clock leaves
        // them out of the printed texts.
        const TLongTimeFormat posix = Format(true, ":", false, false, "AM", "PM");
        for (const char* name : {"C", "POSIX", "C.UTF-8"})
            QTest::newRow(name) << QByteArray(name) << posix << "09:05:07"
                                << "21:05:07"
                                << "00:00:00"
                                << "12:00:00";

        // %r, whose 12-hour format is %I:%M:%S %p.
        QTest::newRow("en_US.UTF-8") << QByteArray("en_US.UTF-8")
                                     << Format(true, ":", true, false, "AM", "PM") << "09:05:07 AM"
                                     << "09:05:07 PM"
                                     << "12:00:00 AM"
                                     << "12:00:00 PM";
        // %T, with designators that the 24-hour clock does not show.
        QTest::newRow("en_GB.UTF-8") << QByteArray("en_GB.UTF-8")
                                     << Format(true, ":", false, false, "am", "pm") << "09:05:07"
                                     << "21:05:07"
                                     << "00:00:00"
                                     << "12:00:00";
        // %T without designators.
        for (const char* name : {"ru_RU.UTF-8", "de_DE.UTF-8"})
            QTest::newRow(name) << QByteArray(name) << Format(true, ":", false, false, kAm, kPm)
                                << "09:05:07"
                                << "21:05:07"
                                << "00:00:00"
                                << "12:00:00";
        // Words between the fields: %H時%M分%S秒 and %H시 %M분 %S초, in two character sets each.
        for (const char* name : {"ja_JP.UTF-8", "ja_JP.eucJP"})
            QTest::newRow(name) << QByteArray(name)
                                << Format(true, ":", false, false, "午前", "午後") << "09:05:07"
                                << "21:05:07"
                                << "00:00:00"
                                << "12:00:00";
        for (const char* name : {"ko_KR.UTF-8", "ko_KR.eucKR"})
            QTest::newRow(name) << QByteArray(name)
                                << Format(true, ":", false, false, "오전", "오후") << "09:05:07"
                                << "21:05:07"
                                << "00:00:00"
                                << "12:00:00";
        QTest::newRow("zh_CN.UTF-8")
            << QByteArray("zh_CN.UTF-8") << Format(true, ":", false, false, "上午", "下午")
            << "09:05:07"
            << "21:05:07"
            << "00:00:00"
            << "12:00:00";
        // %Z %I:%M:%S %p: the zone is left out, the designator follows the time.
        QTest::newRow("ar_EG.UTF-8")
            << QByteArray("ar_EG.UTF-8") << Format(true, ":", true, false, "ص", "م") << "09:05:07 ص"
            << "09:05:07 م"
            << "12:00:00 ص"
            << "12:00:00 م";
        // %k:%M:%S: hours without a leading zero.
        QTest::newRow("ar_SA.UTF-8")
            << QByteArray("ar_SA.UTF-8") << Format(false, ":", false, false, kAm, kPm) << "9:05:07"
            << "21:05:07"
            << "0:00:00"
            << "12:00:00";
        // %p %I時%M分%S秒 %Z: 12-hour clock with the designator first, also in Big5-HKSCS.
        for (const char* name : {"zh_HK.UTF-8", "zh_HK.big5hkscs"})
            QTest::newRow(name) << QByteArray(name) << Format(true, ":", true, true, "上午", "下午")
                                << "上午 09:05:07"
                                << "下午 09:05:07"
                                << "上午 12:00:00"
                                << "下午 12:00:00";
        // %p %I:%M:%S %Z.
        QTest::newRow("ta_IN.UTF-8")
            << QByteArray("ta_IN.UTF-8") << Format(true, ":", true, true, "காலை", "மாலை")
            << "காலை 09:05:07"
            << "மாலை 09:05:07"
            << "காலை 12:00:00"
            << "மாலை 12:00:00";
        // %p%I.%M.%S %Z: the designator first, without a blank of its own, and a dot.
        QTest::newRow("te_IN.UTF-8") << QByteArray("te_IN.UTF-8")
                                     << Format(true, ".", true, true, "ఉ.", "సా.") << "ఉ. 09.05.07"
                                     << "సా. 09.05.07"
                                     << "ఉ. 12.00.00"
                                     << "సా. 12.00.00";
        // kl. %H.%M %z: a word before the hours, no seconds in the locale's own format.
        QTest::newRow("nb_NO.UTF-8")
            << QByteArray("nb_NO.UTF-8") << Format(true, ".", false, false, kAm, kPm) << "09.05.07"
            << "21.05.07"
            << "00.00.00"
            << "12.00.00";
        // %l:%M:%S፡%p: the Ethiopic word space before the designator is not the separator.
        QTest::newRow("gez_ER.UTF-8")
            << QByteArray("gez_ER.UTF-8") << Format(false, ":", true, false, "ጽባሕ", "ምሴት")
            << "9:05:07 ጽባሕ"
            << "9:05:07 ምሴት"
            << "12:00:00 ጽባሕ"
            << "12:00:00 ምሴት";
    }

    // The locale has to be switched before the facts are read, as they come from whatever LC_TIME
    // is current. On a mismatch the raw patterns are logged before QCOMPARE, which leaves the
    // function when it fails; they tell whether the locale data or the parsing differs.
    void realLocale()
    {
        QFETCH(QByteArray, locale);
        QFETCH(TLongTimeFormat, expected);
        if (!useTimeLocale(locale))
            QSKIP(qPrintable(QStringLiteral("locale %1 is not installed (Debian: locales-all)")
                                 .arg(QString::fromLatin1(locale))));
        const TLocaleTimeFacts facts = CurrentLocaleTimeFacts();
        const TLongTimeFormat built = BuildLongTimeFormat(facts);
        if (!(built == expected))
            qWarning("%s: T_FMT \"%s\", T_FMT_AMPM \"%s\", AM \"%s\", PM \"%s\", codeset %s",
                     locale.constData(), facts.timeFormat.constData(),
                     facts.timeFormatAmPm.constData(), facts.am.constData(), facts.pm.constData(),
                     facts.codeset.constData());
        QCOMPARE(built, expected);
        checkTimes(built);
    }

    // The desktop's region names a locale other than the current one: its own LC_TIME data
    // builds the format, as the current locale's does when it is set, and the current locale
    // stays as it was.
    void regionLocale_data() { realLocale_data(); }

    void regionLocale()
    {
        QFETCH(QByteArray, locale);
        QFETCH(TLongTimeFormat, expected);
        // A fixed current locale gives a known format to tell the region's from. For en_US.UTF-8
        // the region yields "09:05:07 PM" at 21:05:07, while the current locale's format yields
        // "21:05:07".
        QVERIFY(useTimeLocale("C.UTF-8"));
        const TLongTimeFormat own = BuildLongTimeFormat(CurrentLocaleTimeFacts());
        const std::optional<TLocaleTimeFacts> facts = LocaleTimeFacts(locale);
        if (!facts)
            QSKIP(qPrintable(QStringLiteral("locale %1 is not installed (Debian: locales-all)")
                                 .arg(QString::fromLatin1(locale))));
        // Reading another locale's facts must not switch LC_TIME, not even for the rest of this
        // row.
        QCOMPARE(QByteArray(setlocale(LC_TIME, nullptr)), QByteArray("C.UTF-8"));
        const TLongTimeFormat built = UserLongTimeFormat(locale, false);
        QCOMPARE(built, expected);
        checkTimes(built);
        // The facts read directly must lead to the same format as the route through
        // UserLongTimeFormat.
        QCOMPARE(BuildLongTimeFormat(*facts), expected);
        // LC_ALL or LC_TIME in the environment overrides the region.
        QCOMPARE(UserLongTimeFormat(locale, true), own);
    }

    // Where the region gives nothing to build from, the current locale's format is the user's.
    void regionWithoutLocale_data()
    {
        QTest::addColumn<QByteArray>("region");
        QTest::addColumn<QByteArray>("current");
        QTest::newRow("region not set, C") << QByteArray() << QByteArray("C.UTF-8");
        QTest::newRow("region not set, en_US") << QByteArray() << QByteArray("en_US.UTF-8");
        QTest::newRow("region not installed, en_US")
            << QByteArray("xx_YY.UTF-8") << QByteArray("en_US.UTF-8");
        // A region holding path separators must yield no facts, just like a well-formed name that
        // is not installed.
        QTest::newRow("region not a locale name, de_DE")
            << QByteArray("../../etc/passwd") << QByteArray("de_DE.UTF-8");
    }

    void regionWithoutLocale()
    {
        QFETCH(QByteArray, region);
        QFETCH(QByteArray, current);
        if (!useTimeLocale(current))
            QSKIP("locale not installed (Debian: locales-all)");
        // Taken from the current locale before any region is tried; both later calls are measured
        // against it.
        const TLongTimeFormat own = BuildLongTimeFormat(CurrentLocaleTimeFacts());
        // Only a region that is set is looked up directly; the unset one is tested through
        // UserLongTimeFormat alone.
        if (!region.isEmpty())
            QVERIFY(!LocaleTimeFacts(region));
        // With no usable region the override flag makes no difference: both values must fall back
        // to the current locale's format.
        QCOMPARE(UserLongTimeFormat(region, false), own);
        QCOMPARE(UserLongTimeFormat(region, true), own);
    }

    void handMadeFacts_data()
    {
        QTest::addColumn<TLocaleTimeFacts>("facts");
        addTimeColumns();

        // The fallback when the pattern has no hour field: 12-hour clock, unpadded hour, colon,
        // designator last.
        const TLongTimeFormat nothing = Format(false, ":", true, false, kAm, kPm);
        QTest::newRow("nothing at all") << Facts("", "", "", "") << nothing << "9:05:07 am"
                                        << "9:05:07 pm"
                                        << "12:00:00 am"
                                        << "12:00:00 pm";
        // Designators are taken over even when there is no pattern, so only the missing parts fall
        // back.
        QTest::newRow("nothing but designators")
            << Facts("", "", "AM", "PM") << Format(false, ":", true, false, "AM", "PM")
            << "9:05:07 AM"
            << "9:05:07 PM"
            << "12:00:00 AM"
            << "12:00:00 PM";
        QTest::newRow("no hour field") << Facts("%Z", "", "", "") << nothing << "9:05:07 am"
                                       << "9:05:07 pm"
                                       << "12:00:00 am"
                                       << "12:00:00 pm";
        QTest::newRow("only the separator differs")
            << Facts("%H.%M.%S", "", "", "") << Format(true, ".", false, false, kAm, kPm)
            << "09.05.07"
            << "21.05.07"
            << "00.00.00"
            << "12.00.00";
        // %P asks for lower-case designators, so "Vorm" is expected as "vorm"; %l gives the hour
        // without a zero.
        QTest::newRow("%l and %P")
            << Facts("%l:%M:%S %P", "", "Vorm", "Nachm")
            << Format(false, ":", true, false, "vorm", "nachm") << "9:05:07 vorm"
            << "9:05:07 nachm"
            << "12:00:00 vorm"
            << "12:00:00 nachm";
        QTest::newRow("designator first")
            << Facts("%p %I:%M:%S", "", "AM", "PM") << Format(true, ":", true, true, "AM", "PM")
            << "AM 09:05:07"
            << "PM 09:05:07"
            << "AM 12:00:00"
            << "PM 12:00:00";
        // The blank between designator and time is added when printing, whether or not the pattern
        // has one: "%p%l" still gives "a 9.05.07".
        QTest::newRow("designator first without a blank")
            << Facts("%p%l.%M.%S", "", "a", "p") << Format(false, ".", true, true, "a", "p")
            << "a 9.05.07"
            << "p 9.05.07"
            << "a 12.00.00"
            << "p 12.00.00";
        QTest::newRow("12-hour clock without designators")
            << Facts("%I:%M:%S %p", "", "", "") << Format(true, ":", true, false, kAm, kPm)
            << "09:05:07 am"
            << "09:05:07 pm"
            << "12:00:00 am"
            << "12:00:00 pm";
        // A designator in the pattern outweighs the 24-hour field: %H with %p is expected as a
        // 12-hour clock, so 21 prints as "09:05:07 PM". The padding still follows %H.
        QTest::newRow("designator with 24-hour field")
            << Facts("%H:%M:%S %p", "", "AM", "PM") << Format(true, ":", true, false, "AM", "PM")
            << "09:05:07 AM"
            << "09:05:07 PM"
            << "12:00:00 AM"
            << "12:00:00 PM";
        // %r stands for the separate 12-hour pattern, so padding, separator and designator place
        // all come from there: %l, the dot and the leading %p.
        QTest::newRow("%r with its own format")
            << Facts("%r", "%p %l.%M.%S", "AM", "PM") << Format(false, ".", true, true, "AM", "PM")
            << "AM 9.05.07"
            << "PM 9.05.07"
            << "AM 12.00.00"
            << "PM 12.00.00";
        // With no 12-hour pattern to expand, %r counts as %I:%M:%S %p.
        QTest::newRow("%r without a 12-hour format")
            << Facts("%r", "", "AM", "PM") << Format(true, ":", true, false, "AM", "PM")
            << "09:05:07 AM"
            << "09:05:07 PM"
            << "12:00:00 AM"
            << "12:00:00 PM";
        QTest::newRow("%r whose format has no designator")
            << Facts("%r", "%I:%M:%S", "", "") << Format(true, ":", true, false, kAm, kPm)
            << "09:05:07 am"
            << "09:05:07 pm"
            << "12:00:00 am"
            << "12:00:00 pm";
        // A 12-hour pattern that is itself %r must not be expanded endlessly; the result is the
        // same as for an empty one.
        QTest::newRow("%r whose format refers back")
            << Facts("%r", "%r", "AM", "PM") << Format(true, ":", true, false, "AM", "PM")
            << "09:05:07 AM"
            << "09:05:07 PM"
            << "12:00:00 AM"
            << "12:00:00 PM";

        const TLongTimeFormat plain = Format(true, ":", false, false, kAm, kPm);
        const TLongTimeFormat unpadded = Format(false, ":", false, false, kAm, kPm);
        // All of these must end in the padded 24-hour format with a colon: shorthands, the O
        // modifier, a lone trailing percent sign, a width, and the 0 flag that turns the unpadded
        // %k into a padded hour. Letters, blanks, words or nothing between the fields are not
        // taken as a separator and give the colon instead. %R has no seconds, yet they are
        // printed.
        for (const char* format :
             {"%T", "%R", "%X", "%OH:%OM:%OS", "%H:%M:%S %", "%02H:%M:%S", "%0k:%M:%S", "%H%M%S",
              "%Hh%Mm%Ss", "%H %M %S", "%H시 %M분 %S초", "%Z %H:%M:%S", "%H%Z:%M:%S"})
            QTest::newRow(format) << Facts(format, "", "", "") << plain << "09:05:07"
                                  << "21:05:07"
                                  << "00:00:00"
                                  << "12:00:00";
        // %k and the flags - and _ all drop the zero, and no blank takes its place: hour 0 prints
        // as "0:00:00". Minutes and seconds keep two digits.
        for (const char* format : {"%k:%M:%S", "%-H:%M:%S", "%_H:%M:%S", "%-k:%M:%S"})
            QTest::newRow(format) << Facts(format, "", "", "") << unpadded << "9:05:07"
                                  << "21:05:07"
                                  << "0:00:00"
                                  << "12:00:00";

        // Only what stands between the time fields counts, so the blanks around the weekday and
        // the zones do not become the separator.
        QTest::newRow("dash with zone and date around it")
            << Facts("%a %Z %H-%M-%S %z", "", "", "") << Format(true, "-", false, false, kAm, kPm)
            << "09-05-07"
            << "21-05-07"
            << "00-00-00"
            << "12-00-00";
        // %% is an escaped percent sign, so the pattern reads as %H, %%, %M, %%, %S and the
        // separator is a single "%".
        QTest::newRow("percent sign as separator")
            << Facts("%H%%%M%%%S", "", "", "") << Format(true, "%", false, false, kAm, kPm)
            << "09%05%07"
            << "21%05%07"
            << "00%00%00"
            << "12%00%00";
        // The separator may be a character outside ASCII. This one takes two bytes in UTF-8, so it
        // has to be recognised as a decoded character and not byte by byte.
        QTest::newRow("middle dot") << Facts("%H·%M·%S", "", "", "")
                                    << Format(true, "·", false, false, kAm, kPm) << "09·05·07"
                                    << "21·05·07"
                                    << "00·00·00"
                                    << "12·00·00";
        QTest::newRow("fullwidth colon")
            << Facts("%H：%M：%S", "", "", "") << Format(true, "：", false, false, kAm, kPm)
            << "09：05：07"
            << "21：05：07"
            << "00：00：00"
            << "12：00：00";

        // %H시 %M분 %S초 and 오전/오후 in EUC-KR.
        const QByteArray hourMinuteSecond("%H\xbd\xc3 %M\xba\xd0 %S\xc3\xca");
        const QByteArray am("\xbf\xc0\xc0\xfc");
        const QByteArray pm("\xbf\xc0\xc8\xc4");
        // These bytes give the expected Korean designators only when decoded with the codeset
        // named in the facts; the words between the fields lead to the colon, as they do in UTF-8.
        QTest::newRow("EUC-KR, 24-hour")
            << Facts(hourMinuteSecond, "", am, pm, "EUC-KR")
            << Format(true, ":", false, false, "오전", "오후") << "09:05:07"
            << "21:05:07"
            << "00:00:00"
            << "12:00:00";
        QTest::newRow("EUC-KR, designator first")
            << Facts("%p %I\xbd\xc3 %M\xba\xd0 %S\xc3\xca", "", am, pm, "EUC-KR")
            << Format(true, ":", true, true, "오전", "오후") << "오전 09:05:07"
            << "오후 09:05:07"
            << "오전 12:00:00"
            << "오후 12:00:00";
        // A codeset that cannot be resolved must not lose the pattern: plain ASCII facts still
        // give their dot and their designators.
        QTest::newRow("unknown character set")
            << Facts("%H.%M.%S %p", "", "AM", "PM", "NO-SUCH-CHARSET")
            << Format(true, ".", true, false, "AM", "PM") << "09.05.07 AM"
            << "09.05.07 PM"
            << "12.00.00 AM"
            << "12.00.00 PM";
    }

    // No locale is switched here: the format is built from the row's facts alone.
    void handMadeFacts()
    {
        QFETCH(TLocaleTimeFacts, facts);
        QFETCH(TLongTimeFormat, expected);
        const TLongTimeFormat built = BuildLongTimeFormat(facts);
        QCOMPARE(built, expected);
        checkTimes(built);
    }

    void twelveHourCycle_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("text");
        for (int hour = 0; hour < 24; ++hour) {
            // Hours 0 and 12 both leave remainder 0 and are shown as 12; 13 becomes 1 and 23
            // becomes 11. So hour 0 expects "12:30:45 AM" and hour 12 "12:30:45 PM".
            const int shown = hour % 12 == 0 ? 12 : hour % 12;
            const QString text =
                QStringLiteral("%1:30:45 %2").arg(shown).arg(hour < 12 ? "AM" : "PM");
            // newRow copies the tag, so the temporary behind qPrintable may end with this
            // statement.
            QTest::newRow(qPrintable(QString::number(hour))) << hour << text;
        }
    }

    // Hours run 12, 1, ..., 11 in both halves of the day.
    void twelveHourCycle()
    {
        QFETCH(int, hour);
        QFETCH(QString, text);
        const TLongTimeFormat format = Format(false, ":", true, false, "AM", "PM");
        QCOMPARE(FormatLongTime(format, hour, 30, 45), text);
    }

    // The process-wide format keeps what it was built from until it is refreshed.
    void processFormatFollowsRefresh()
    {
        QVERIFY(useTimeLocale("C"));
        // Refreshing first makes the result independent of any format built earlier in the
        // process.
        RefreshLongTimeFormat();
        // Kept to show below that a refresh updates the same object, so a reference obtained
        // earlier sees the new format.
        const TLongTimeFormat* const address = &LongTimeFormat();
        QCOMPARE(LongTimeFormat(), Format(true, ":", false, false, "AM", "PM"));

        if (!useTimeLocale("en_US.UTF-8"))
            QSKIP("locale en_US.UTF-8 is not installed (Debian: locales-all)");
        // Switching LC_TIME alone must not change the format; it still has the 24-hour clock of
        // the C locale.
        QCOMPARE(LongTimeFormat(), Format(true, ":", false, false, "AM", "PM"));
        RefreshLongTimeFormat();
        QCOMPARE(&LongTimeFormat(), address);
        QCOMPARE(LongTimeFormat(), Format(true, ":", true, false, "AM", "PM"));
        QCOMPARE(FormatLongTime(LongTimeFormat(), 21, 5, 7), QStringLiteral("09:05:07 PM"));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestTimeFormat)
#include "tst_timeformat.moc"
