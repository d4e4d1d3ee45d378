#include "RangeControls.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QSignalBlocker>

TScrollBar::TScrollBar(QWidget* parent) : TWidget(parent)
{
    SetColor(clBtnFace);
    setOrientation(Qt::Horizontal);
    connect(this, &QScrollBar::valueChanged, this, [this] { RaiseEvent(this, OnChange); });
}

void TScrollBar::SetPosition(int position)
{
    if (position == value())
        return;
    const QSignalBlocker silent(this);
    setValue(position);
}

void TScrollBar::SetParams(int position, int min, int max)
{
    const QSignalBlocker silent(this);
    setRange(min, max);
    setValue(position);
}

void TScrollBar::SetSteps(int smallChange, int largeChange)
{
    setSingleStep(smallChange);
    setPageStep(largeChange);
}

namespace {

// The length of a track bar's thumb along its channel.
class ThumbStyle : public QProxyStyle {
public:
    explicit ThumbStyle(int length) : QProxyStyle(QStringLiteral("Fusion")), FLength(length) {}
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

bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

} // namespace

TTrackBar::TTrackBar(QWidget* parent) : TWidget(parent)
{
    setOrientation(Qt::Horizontal);
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(1);
    connect(this, &QSlider::actionTriggered, this, [this] { FActed = true; });
}

void TTrackBar::SetThumbLength(int length)
{
    FStyle = std::make_unique<ThumbStyle>(length);
    setStyle(FStyle.get());
}

void TTrackBar::SetPosition(int position)
{
    if (position == value())
        return;
    FSilent = true;
    setValue(position);
    FSilent = false;
}

void TTrackBar::SetRange(int min, int max)
{
    FSilent = true;
    setRange(min, max);
    FSilent = false;
}

void TTrackBar::SetSteps(int lineSize, int pageSize)
{
    setSingleStep(lineSize);
    setPageStep(pageSize);
}

bool TTrackBar::Notify()
{
    FNotified = true;
    return RaiseEvent(this, OnChange);
}

void TTrackBar::sliderChange(SliderChange change)
{
    QSlider::sliderChange(change);
    if (change == SliderValueChange && !FSilent)
        Notify();
}

template <class Body>
void TTrackBar::Notifying(Body&& body)
{
    FActed = false;
    FNotified = false;
    QPointer<TTrackBar> alive(this);
    body();
    if (alive && FActed && !FNotified)
        Notify();
}

void TTrackBar::keyPressEvent(QKeyEvent* event)
{
    Notifying([&] { TWidget::keyPressEvent(event); });
}

void TTrackBar::keyReleaseEvent(QKeyEvent* event)
{
    QPointer<TTrackBar> alive(this);
    TWidget::keyReleaseEvent(event);
    // Letting go of a navigation key ends the action.
    if (alive && isNavigationKey(event->key()) && !event->isAutoRepeat())
        Notify();
}

void TTrackBar::mousePressEvent(QMouseEvent* event)
{
    FActive = true;
    Notifying([&] { TWidget::mousePressEvent(event); });
}

void TTrackBar::mouseReleaseEvent(QMouseEvent* event)
{
    QPointer<TTrackBar> alive(this);
    TWidget::mouseReleaseEvent(event);
    if (alive && FActive) {
        FActive = false;
        Notify();
    }
}

void TTrackBar::wheelEvent(QWheelEvent* event)
{
    Notifying([&] { TWidget::wheelEvent(event); });
}

void TTrackBar::timerEvent(QTimerEvent* event)
{
    // Holding the mouse in the channel repeats the page step.
    Notifying([&] { TWidget::timerEvent(event); });
}

TProgressBar::TProgressBar(QWidget* parent) : TWidget(parent)
{
    SetColor(clBtnFace);
    setTextVisible(false);
    setFocusPolicy(Qt::NoFocus);
}

void TProgressBar::SetPosition(int position)
{
    if (position == value())
        return;
    setValue(position);
}

void TProgressBar::SetRange(int min, int max)
{
    setRange(min, max);
}

void TProgressBar::SetSmooth(bool smooth)
{
    if (smooth == FSmooth)
        return;
    FSmooth = smooth;
    update();
}

void TProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colors = palette();
    QRect r = rect();
    painter.fillRect(r, colors.color(QPalette::Window));
    // A sunken frame, one pixel each side.
    painter.setPen(colors.color(QPalette::Dark));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(colors.color(QPalette::Light));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());

    const QRect inner = r.adjusted(2, 2, -2, -2);
    const int span = maximum() - minimum();
    if (span <= 0 || inner.width() <= 0)
        return;
    const int filled = int(qint64(inner.width()) * (value() - minimum()) / span);
    const QColor fill = colors.color(QPalette::Highlight);
    if (FSmooth) {
        painter.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()), fill);
        return;
    }
    // Blocks two thirds as wide as the bar is high, two pixels apart; the last one is cut at
    // the exact position.
    const int block = std::max(2, inner.height() * 2 / 3);
    constexpr int gap = 2;
    for (int x = 0; x < filled; x += block + gap)
        painter.fillRect(QRect(inner.left() + x, inner.top(), std::min(block, filled - x),
                               inner.height()),
                         fill);
}
