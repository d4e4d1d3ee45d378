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

#include <cmath>

TDevicePixels::TDevicePixels(QPainter& painter, const QRect& area) : FPainter(painter), FArea(area)
{
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() != toDevice.m22() ||
        toDevice.m11() <= 0)
        return;
    const qreal scale = toDevice.m11();
    const auto whole = [](qreal x) { return std::floor(x) == x; };
    if (whole(scale) && whole(toDevice.dx()) && whole(toDevice.dy()))
        return;
    // The device pixels the area covers are those a fill of it covers: the painter rounds each
    // edge to the nearest pixel boundary, and so does the widget's clip.
    const QRectF onDevice = toDevice.mapRect(QRectF(area));
    const int left = qRound(onDevice.left());
    const int top = qRound(onDevice.top());
    const int right = qRound(onDevice.right());
    const int bottom = qRound(onDevice.bottom());
    FUnit = std::max(1, int(std::floor(scale)));
    FArea = QRect(0, 0, (right - left) / FUnit, (bottom - top) / FUnit);
    // The new world transform, followed by what the painter applies after it (the widget's
    // place in the window and the device's scale), maps a unit to FUnit device pixels from
    // the area's corner. Undoing the device's scale in floating point leaves that corner a
    // hair to either side of the whole pixel, and the painter puts a line that lies a hair
    // before a pixel into the pixel before it, outside the area; the corner is set a small
    // fraction of a pixel after it instead, far too little to show.
    constexpr qreal Hair = 1.0 / 1024;
    const QTransform unitToDevice(FUnit, 0, 0, FUnit, left + Hair, top + Hair);
    painter.save();
    painter.setWorldTransform(unitToDevice * toDevice.inverted() * painter.worldTransform());
    FChanged = true;
}

TDevicePixels::~TDevicePixels()
{
    if (FChanged)
        FPainter.restore();
}

void DrawEdges(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    if (r.isEmpty())
        return;
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
}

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

    // The frames of controls and the panels of buttons are drawn in whole device pixels: at
    // 1.25 or 1.5 device pixels to the logical one, the desktop's style draws their one-pixel
    // lines at logical coordinates and loses some of them between rows of device pixels, such
    // as the top and bottom lines of a memo's or a list's frame, or smears them over two.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_FrameGroupBox && IsFusion() && DrawGroupBoxFrame(option, painter, widget))
            return;
        if (!FInWholePixels && option && painter && IsFrame(element)) {
            InWholePixels(option, painter, option->rect, [&](const QStyleOption* whole) {
                QProxyStyle::drawPrimitive(element, whole, painter, widget);
            });
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // A frame of any shape around a memo, a list or another framed control, and the menu
        // bar's bottom line beside its items.
        if ((element == CE_ShapedFrame || element == CE_MenuBarEmptyArea) && !FInWholePixels &&
            option && painter) {
            InWholePixels(option, painter, option->rect, [&](const QStyleOption* whole) {
                QProxyStyle::drawControl(element, whole, painter, widget);
            });
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element == CE_MenuBarItem && !FInWholePixels && option && painter)
            RedrawItemBottom(option, painter, widget);
    }

private:
    // The menu bar's bottom line runs under its items too, which draw it with their text at
    // logical coordinates: at 1.25 or 1.5 some of it falls between rows of device pixels, and
    // at 2 its last column of device pixels is left out. The bottom two rows of an item that
    // is not pressed are drawn again in whole device pixels as the bar's empty area is, its
    // line reaching beyond both ends of the item and cut at them.
    void RedrawItemBottom(const QStyleOption* option, QPainter* painter,
                          const QWidget* widget) const
    {
        if (((option->state & State_Selected) && (option->state & State_Sunken)) ||
            !Copyable(option))
            return;
        painter->save();
        {
            const TDevicePixels whole(*painter, option->rect);
            const QRect area = whole.Area();
            painter->setClipRect(QRect(area.left(), area.bottom() - 1, area.width(), 2));
            FInWholePixels = true;
            WithRect(option, area.adjusted(-1, 0, 1, 0), [&](const QStyleOption* copy) {
                QProxyStyle::drawControl(CE_MenuBarEmptyArea, copy, painter, widget);
            });
            FInWholePixels = false;
        }
        painter->restore();
    }

    static bool IsFrame(PrimitiveElement element)
    {
        switch (element) {
        case PE_Frame:
        case PE_FrameLineEdit:
        case PE_PanelLineEdit:
        case PE_FrameGroupBox:
        case PE_PanelButtonCommand:
            return true;
        default:
            return false;
        }
    }

    // Has `use` take a copy of `option`, of the type it is, with `rect` for its rectangle, and
    // says whether it did. An option of a type not known here is not copied: a copy of its
    // base part alone would still say it is of that type, and the style read past its end.
    template <class Use>
    static bool WithRect(const QStyleOption* option, const QRect& rect, Use&& use)
    {
        const auto copied = [&](auto copy) {
            copy.rect = rect;
            use(&copy);
            return true;
        };
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option))
            return copied(*frame);
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option))
            return copied(*item);
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
            return copied(*button);
        if (option->type == QStyleOption::SO_Default)
            return copied(*option);
        return false;
    }

    static bool Copyable(const QStyleOption* option)
    {
        return qstyleoption_cast<const QStyleOptionFrame*>(option) ||
               qstyleoption_cast<const QStyleOptionMenuItem*>(option) ||
               qstyleoption_cast<const QStyleOptionButton*>(option) ||
               option->type == QStyleOption::SO_Default;
    }

    // Has `draw` paint in whole device pixels, with `option` made over for them: its rectangle
    // is `area` in the painter's new unit. Whatever the drawing calls on the way is drawn in
    // that unit too. An option that cannot be copied is drawn as it is.
    template <class Draw>
    void InWholePixels(const QStyleOption* option, QPainter* painter, const QRect& area,
                       Draw&& draw) const
    {
        if (!Copyable(option)) {
            draw(option);
            return;
        }
        const TDevicePixels whole(*painter, area);
        FInWholePixels = true;
        WithRect(option, whole.Area(), draw);
        FInWholePixels = false;
    }

    // Fusion draws a group box's frame from a picture it reads by file name, which has every
    // installed image plugin loaded to be asked about it. The same picture, read as the PNG it
    // is, is drawn here where and as Fusion draws it, in whole device pixels.
    bool DrawGroupBoxFrame(const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const
    {
        if (FGroupBoxFrame.isNull())
            FGroupBoxFrame = QPixmap::fromImage(LoadImageFile(
                QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"),
                "PNG"));
        if (FGroupBoxFrame.isNull())
            return false;
        // Below the title, or near the top when there is neither title nor check box.
        constexpr int Gap = 3;
        const auto* box = qobject_cast<const QGroupBox*>(widget);
        const int top = box && !box->isCheckable() && box->title().isEmpty()
                            ? Gap
                            : qMax(pixelMetric(PM_ExclusiveIndicatorHeight, option, widget),
                                   option->fontMetrics.height()) +
                                  Gap;
        const TDevicePixels whole(*painter, option->rect.adjusted(0, top, 0, 0));
        qDrawBorderPixmap(painter, whole.Area(), QMargins(6, 6, 6, 6), FGroupBoxFrame);
        return true;
    }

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
    mutable bool FInWholePixels = false;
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
