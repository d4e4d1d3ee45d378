#include "Styles.h"

#include "Graphics.h"

#include <QApplication>
#include <QGroupBox>
#include <QIcon>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <qdrawutil.h>

namespace {

// The desktop's look, with the timings and clicks the controls are designed for, and two of
// Fusion's pictures read without asking every image plugin about them. Hints appear half a
// second after the pointer comes to rest over a control.
class ApplicationStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 500;
        // A click in a scroll bar's trough steps one page towards the pointer.
        if (hint == SH_ScrollBar_LeftClickAbsolutePosition)
            return false;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    // Every menu bar asks once for its overflow arrow, when it is made. Qt reads that icon's files
    // with format detection, which loads every installed image plugin to ask about them; the
    // same files are read here as the PNG images they are. Should they be missing, Qt's own
    // way still gives the arrow.
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override
    {
        if (icon == SP_ToolBarHorizontalExtensionButton ||
            icon == SP_ToolBarVerticalExtensionButton) {
            const Qt::LayoutDirection direction = option   ? option->direction
                                                  : widget ? widget->layoutDirection()
                                                           : QGuiApplication::layoutDirection();
            const QIcon arrow = ExtensionIcon(icon == SP_ToolBarHorizontalExtensionButton,
                                              direction == Qt::RightToLeft);
            if (!arrow.isNull())
                return arrow;
        }
        return QProxyStyle::standardIcon(icon, option, widget);
    }

    // Fusion draws a group box's frame from a picture it reads by file name, which has every
    // installed image plugin loaded to be asked about it. The same picture, read as the PNG it
    // is, is drawn here where and as Fusion draws it.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_FrameGroupBox && IsFusion()) {
            if (FGroupBoxFrame.isNull())
                FGroupBoxFrame = QPixmap::fromImage(LoadImageFile(
                    QStringLiteral(
                        ":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"),
                    "PNG"));
            if (!FGroupBoxFrame.isNull()) {
                // Below the title, or near the top when there is neither title nor check box.
                constexpr int Gap = 3;
                const auto* box = qobject_cast<const QGroupBox*>(widget);
                const int top = box && !box->isCheckable() && box->title().isEmpty()
                                    ? Gap
                                    : qMax(pixelMetric(PM_ExclusiveIndicatorHeight, option, widget),
                                           option->fontMetrics.height()) +
                                          Gap;
                qDrawBorderPixmap(painter, option->rect.adjusted(0, top, 0, 0),
                                  QMargins(6, 6, 6, 6), FGroupBoxFrame);
                return;
            }
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    bool IsFusion() const
    {
        return baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
    }

    static QIcon ExtensionIcon(bool horizontal, bool rtl)
    {
        const QString prefix =
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-") +
            (horizontal ? (rtl ? QStringLiteral("h-rtl-") : QStringLiteral("h-"))
                        : QStringLiteral("v-"));
        static constexpr int HorizontalSizes[] = {8, 16, 32};
        static constexpr int VerticalSizes[] = {5, 10, 20};
        QIcon result;
        for (const int size : horizontal ? HorizontalSizes : VerticalSizes) {
            const QImage image =
                LoadImageFile(prefix + QString::number(size) + QStringLiteral(".png"), "PNG");
            if (!image.isNull())
                result.addPixmap(QPixmap::fromImage(image));
        }
        return result;
    }

    mutable QPixmap FGroupBoxFrame;
};

// The length of a track bar's thumb along its channel, on a style drawn as the controls
// around it are.
class ThumbStyle : public QProxyStyle {
public:
    ThumbStyle(QStyle* base, int length) : QProxyStyle(base), FLength(length) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        if (metric == PM_SliderLength)
            return FLength;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // A click in the channel pages towards the pointer; nothing jumps there.
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::NoButton;
        if (hint == SH_Slider_PageSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    int FLength;
};

} // namespace

void UseApplicationStyle()
{
    // The style Qt has just made for the desktop becomes the base of ours, which takes it over,
    // rather than being replaced by a second one made the same way.
    QApplication::setStyle(new ApplicationStyle(QApplication::style()));
}

std::unique_ptr<QStyle> NewThumbStyle(const QStyle* around, int length)
{
    // `around` itself cannot be the base: a proxy takes its base over, for every control drawn
    // with it. A new style made as `around` was, the application's adjustments included, is.
    QStyle* base = nullptr;
    if (around) {
        const auto* ours = dynamic_cast<const ApplicationStyle*>(around);
        base = QStyleFactory::create((ours ? ours->baseStyle() : around)->name());
        if (base && ours)
            base = new ApplicationStyle(base);
    }
    return std::make_unique<ThumbStyle>(base, length);
}
