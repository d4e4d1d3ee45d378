#include "TimeFormat.h"

#include "DesktopSettings.h"

#include <QList>

#include <clocale>
#include <cstdint>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <utility>

namespace {

// One piece of a C library time format once its conversions have been read.
struct Token {
    enum Kind { Literal, Hour, Minute, Second, Designator, Other };
    Kind kind = Literal;
    QString text;            // Literal only
    bool zeroPadded = false; // Hour only
    bool twelveHour = false; // Hour only
    bool lowerCase = false;  // Designator only: %P

    static Token Of(Kind kind, QString text = {})
    {
        Token token;
        token.kind = kind;
        token.text = std::move(text);
        return token;
    }
};

// Conversions that stand for other formats are expanded to this depth; deeper ones get the
// C library's own defaults, so a locale whose formats refer to each other cannot loop.
constexpr int MaxExpansionDepth = 4;

const QString DefaultAmPmFormat = QStringLiteral("%I:%M:%S %p");
const QString DefaultTimeFormat = QStringLiteral("%H:%M:%S");

struct Tokenizer {
    QString timeFormat;
    QString amPmFormat;
    QList<Token> tokens;
    bool sawTwelveHourConversion = false; // %r: the locale's 12-hour clock format

    void Literal(QString text)
    {
        if (!tokens.isEmpty() && tokens.last().kind == Token::Literal)
            tokens.last().text += text;
        else
            tokens.append(Token::Of(Token::Literal, std::move(text)));
    }

    void Run(const QString& format, int depth)
    {
        const qsizetype n = format.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = format.at(i);
            if (c != u'%') {
                Literal(QString(c));
                ++i;
                continue;
            }
            ++i;
            // Flags, field width and the E/O modifiers, as strftime accepts them.
            QChar flag;
            while (i < n && QStringView(u"-_0^#").contains(format.at(i)))
                flag = format.at(i++);
            while (i < n && format.at(i).isDigit())
                ++i;
            while (i < n && (format.at(i) == u'E' || format.at(i) == u'O'))
                ++i;
            if (i >= n) {
                Literal(QStringLiteral("%"));
                break;
            }
            const QChar conversion = format.at(i++);
            const bool unpadded = flag == u'-' || flag == u'_';
            switch (conversion.unicode()) {
            case 'H':
                tokens.append(Hour(!unpadded, false));
                break;
            case 'I':
                tokens.append(Hour(!unpadded, true));
                break;
            case 'k':
                tokens.append(Hour(flag == u'0', false));
                break;
            case 'l':
                tokens.append(Hour(flag == u'0', true));
                break;
            case 'M':
                tokens.append(Token::Of(Token::Minute));
                break;
            case 'S':
                tokens.append(Token::Of(Token::Second));
                break;
            case 'p':
            case 'P': {
                Token designator = Token::Of(Token::Designator);
                designator.lowerCase = conversion == u'P';
                tokens.append(designator);
                break;
            }
            case 'r':
                sawTwelveHourConversion = true;
                if (depth < MaxExpansionDepth && !amPmFormat.isEmpty())
                    Run(amPmFormat, depth + 1);
                else
                    Run(DefaultAmPmFormat, MaxExpansionDepth);
                break;
            case 'T':
                Run(DefaultTimeFormat, MaxExpansionDepth);
                break;
            case 'R':
                Run(QStringLiteral("%H:%M"), MaxExpansionDepth);
                break;
            case 'X':
                if (depth < MaxExpansionDepth && !timeFormat.isEmpty())
                    Run(timeFormat, depth + 1);
                else
                    Run(DefaultTimeFormat, MaxExpansionDepth);
                break;
            case 'n':
                Literal(QStringLiteral("\n"));
                break;
            case 't':
                Literal(QStringLiteral("\t"));
                break;
            case '%':
                Literal(QStringLiteral("%"));
                break;
            default:
                // Time zones, dates and the like have no place in the clock's text.
                tokens.append(Token::Of(Token::Other));
                break;
            }
        }
    }

    static Token Hour(bool zeroPadded, bool twelveHour)
    {
        Token token = Token::Of(Token::Hour);
        token.zeroPadded = zeroPadded;
        token.twelveHour = twelveHour;
        return token;
    }
};

bool IsUtf8Codeset(const QByteArray& codeset)
{
    QByteArray name;
    for (const char c : codeset)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            name += char(c | 0x20);
    return name.isEmpty() || name == "utf8";
}

QString Decode(const QByteArray& bytes, const QByteArray& codeset)
{
    if (bytes.isEmpty())
        return {};
    if (IsUtf8Codeset(codeset))
        return QString::fromUtf8(bytes);
    iconv_t converter = iconv_open("UTF-8", codeset.constData());
    if (converter == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1)))
        return QString::fromLocal8Bit(bytes);
    // No character set in use takes more than eight UTF-8 bytes for one of its bytes.
    QByteArray out(bytes.size() * 8 + 16, '\0');
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(converter);
    if (result == size_t(-1))
        return QString::fromLocal8Bit(bytes);
    out.truncate(out.size() - qsizetype(outLeft));
    return QString::fromUtf8(out);
}

// The separator shown between the fields: the first character of the text the locale puts
// between hours and minutes. Some locales put words there instead (ko_KR's "%H시 %M분 %S초",
// ja_JP's "%H時%M分%S秒"); their first letter alone would give an unreadable "9시05시07", so
// only punctuation or a symbol is taken as a separator, and anything else reads as ":".
QString SeparatorFrom(const QString& between)
{
    if (between.isEmpty())
        return QStringLiteral(":");
    char32_t code = between.at(0).unicode();
    qsizetype length = 1;
    if (between.at(0).isHighSurrogate() && between.size() > 1 && between.at(1).isLowSurrogate()) {
        code = QChar::surrogateToUcs4(between.at(0), between.at(1));
        length = 2;
    }
    if (QChar::isPunct(code) || QChar::isSymbol(code))
        return between.left(length);
    return QStringLiteral(":");
}

QString TwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

TLongTimeFormat ProcessUserFormat()
{
    const bool overrides = EnvironmentSetsTimeLocale();
    return UserLongTimeFormat(overrides ? QByteArray() : DesktopRegion(), overrides);
}

TLongTimeFormat& ProcessFormat()
{
    static TLongTimeFormat format = [] {
        // The user's own LC_ALL or LC_TIME rules whatever the desktop says.
        if (!EnvironmentSetsTimeLocale())
            WatchDesktopRegion([] { ProcessFormat() = ProcessUserFormat(); });
        return ProcessUserFormat();
    }();
    return format;
}

} // namespace

TLocaleTimeFacts CurrentLocaleTimeFacts()
{
    TLocaleTimeFacts facts;
    // nl_langinfo's strings live only until the next call, so each is copied at once.
    facts.timeFormat = QByteArray(nl_langinfo(T_FMT));
    facts.timeFormatAmPm = QByteArray(nl_langinfo(T_FMT_AMPM));
    facts.am = QByteArray(nl_langinfo(AM_STR));
    facts.pm = QByteArray(nl_langinfo(PM_STR));
    // CODESET belongs to LC_CTYPE, which may name another locale than LC_TIME does; the time
    // strings are in the character set of the LC_TIME locale.
    facts.codeset = QByteArray(nl_langinfo(CODESET));
    if (const char* timeLocale = setlocale(LC_TIME, nullptr)) {
        if (locale_t loc = newlocale(LC_CTYPE_MASK, timeLocale, locale_t(nullptr))) {
            facts.codeset = QByteArray(nl_langinfo_l(CODESET, loc));
            freelocale(loc);
        }
    }
    return facts;
}

std::optional<TLocaleTimeFacts> LocaleTimeFacts(const QByteArray& localeName)
{
    // The character set comes with LC_CTYPE, so the locale is made with both.
    locale_t loc =
        newlocale(LC_TIME_MASK | LC_CTYPE_MASK, localeName.constData(), locale_t(nullptr));
    if (!loc)
        return std::nullopt;
    TLocaleTimeFacts facts;
    facts.timeFormat = QByteArray(nl_langinfo_l(T_FMT, loc));
    facts.timeFormatAmPm = QByteArray(nl_langinfo_l(T_FMT_AMPM, loc));
    facts.am = QByteArray(nl_langinfo_l(AM_STR, loc));
    facts.pm = QByteArray(nl_langinfo_l(PM_STR, loc));
    facts.codeset = QByteArray(nl_langinfo_l(CODESET, loc));
    freelocale(loc);
    return facts;
}

bool EnvironmentSetsTimeLocale()
{
    return !qEnvironmentVariableIsEmpty("LC_ALL") || !qEnvironmentVariableIsEmpty("LC_TIME");
}

TLongTimeFormat UserLongTimeFormat(const QByteArray& desktopRegion, bool environmentOverrides)
{
    if (!environmentOverrides && !desktopRegion.isEmpty()) {
        if (const std::optional<TLocaleTimeFacts> facts = LocaleTimeFacts(desktopRegion))
            return BuildLongTimeFormat(*facts);
    }
    return BuildLongTimeFormat(CurrentLocaleTimeFacts());
}

TLongTimeFormat BuildLongTimeFormat(const TLocaleTimeFacts& facts)
{
    TLongTimeFormat format;
    const QString am = Decode(facts.am, facts.codeset);
    const QString pm = Decode(facts.pm, facts.codeset);
    if (!am.isEmpty())
        format.am = am;
    if (!pm.isEmpty())
        format.pm = pm;

    // The formats are decoded before they are read: in multi-byte character sets such as
    // Big5 a trailing byte can look like ASCII punctuation.
    Tokenizer tokenizer;
    tokenizer.timeFormat = Decode(facts.timeFormat, facts.codeset);
    tokenizer.amPmFormat = Decode(facts.timeFormatAmPm, facts.codeset);
    tokenizer.Run(tokenizer.timeFormat, 0);
    const QList<Token>& tokens = tokenizer.tokens;

    qsizetype hourAt = -1;
    qsizetype designatorAt = -1;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind == Token::Hour && hourAt < 0)
            hourAt = i;
        if (tokens[i].kind == Token::Designator && designatorAt < 0)
            designatorAt = i;
    }

    // A locale that tells nothing about the hours (no format, or one without an hour field)
    // gets the 12-hour clock with the designator after the time and no leading zero.
    if (hourAt < 0) {
        format.twelveHour = true;
        return format;
    }

    const Token& hour = tokens[hourAt];
    format.leadingZero = hour.zeroPadded;

    QString between;
    for (qsizetype i = hourAt + 1; i < tokens.size(); ++i) {
        if (tokens[i].kind == Token::Literal)
            between += tokens[i].text;
        else if (tokens[i].kind != Token::Other)
            break;
    }
    format.separator = SeparatorFrom(between);

    format.twelveHour = tokenizer.sawTwelveHourConversion || hour.twelveHour || designatorAt >= 0;
    format.designatorFirst = format.twelveHour && designatorAt >= 0 && designatorAt < hourAt;
    // %P asks for the designator in lower case, as the C library prints it.
    if (designatorAt >= 0 && tokens[designatorAt].lowerCase) {
        format.am = format.am.toLower();
        format.pm = format.pm.toLower();
    }
    return format;
}

QString FormatLongTime(const TLongTimeFormat& format, int hour, int minute, int second)
{
    hour = ((hour % 24) + 24) % 24;
    int shownHour = hour;
    if (format.twelveHour) {
        shownHour = hour % 12;
        if (shownHour == 0)
            shownHour = 12;
    }
    const QString time = (format.leadingZero ? TwoDigits(shownHour) : QString::number(shownHour)) +
                         format.separator + TwoDigits(minute) + format.separator +
                         TwoDigits(second);
    if (!format.twelveHour)
        return time;
    const QString& designator = hour < 12 ? format.am : format.pm;
    return format.designatorFirst ? designator + u' ' + time : time + u' ' + designator;
}

const TLongTimeFormat& LongTimeFormat()
{
    return ProcessFormat();
}

void RefreshLongTimeFormat()
{
    ProcessFormat() = ProcessUserFormat();
}
