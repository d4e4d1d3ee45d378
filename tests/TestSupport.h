#pragma once
// Small helpers the window's test suites share.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

// A screen large enough for the whole window and its menus, as a desktop has, for Qt's
// offscreen platform ("offscreen:configfile=<path>").
inline QString writeScreenConfig(const QTemporaryDir& dir)
{
    const QJsonObject screen{{"name", "kelvaro"},    {"x", 0},         {"y", 0},
                             {"width", 1280},        {"height", 1024}, {"logicalDpi", 96},
                             {"logicalBaseDpi", 96}, {"dpr", 1.0}};
    const QJsonObject config{{"screens", QJsonArray{screen}}};
    const QString path = dir.filePath("screen.json");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(config).toJson());
    return path;
}

// A clock line as the C locale shows it: HH:MM:SS.
inline bool isTimeOfDay(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    return pattern.match(text).hasMatch();
}

// A random number as the ticker shows it: 0 to 9999, no sign, no leading zeros.
inline bool isRandomNumber(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^(0|[1-9][0-9]{0,3})$"));
    return pattern.match(text).hasMatch();
}

// Lines of the clock's log must not go back in time, except across midnight.
inline bool inTimeOrder(const QString& earlier, const QString& later)
{
    if (earlier <= later)
        return true;
    return earlier >= QLatin1String("23:59:00") && later < QLatin1String("00:01:00");
}
