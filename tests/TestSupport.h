#pragma once
// Small helpers the window's test suites share.

#include "Controls.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QRegularExpression>
#include <QSlider>
#include <QString>
#include <QStyle>
#include <QStyleOptionSlider>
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

// The object of the window that a Qt widget belongs to: itself, or the control it is part of.
inline QWidget* controlOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (TControl::From(w))
            return w;
    }
    return widget;
}

inline QWidget* focusedControl()
{
    return controlOf(QApplication::focusWidget());
}

// The popup menu on screen, if one is.
inline QMenu* visibleMenu()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
            return menu;
    }
    return nullptr;
}

// Where a part of a scroll bar or a track bar is drawn: its style is asked with the option the
// widget builds for its own painting, which Qt keeps protected.
inline QRect sliderPart(const QAbstractSlider* control, QStyle::SubControl part)
{
    QStyleOptionSlider option;
    option.initFrom(control);
    option.subControls = QStyle::SC_All;
    option.orientation = control->orientation();
    if (option.orientation == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    option.minimum = control->minimum();
    option.maximum = control->maximum();
    option.sliderPosition = control->sliderPosition();
    option.sliderValue = control->value();
    option.singleStep = control->singleStep();
    option.pageStep = control->pageStep();
    if (const auto* slider = qobject_cast<const QSlider*>(control)) {
        option.tickPosition = slider->tickPosition();
        option.tickInterval = slider->tickInterval();
        option.upsideDown =
            option.orientation == Qt::Horizontal
                ? slider->invertedAppearance() != (option.direction == Qt::RightToLeft)
                : !slider->invertedAppearance();
        return control->style()->subControlRect(QStyle::CC_Slider, &option, part, control);
    }
    option.upsideDown = control->invertedAppearance();
    return control->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, control);
}
