#include "RangeControls.h"

#include "Styles.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyleOptionSlider>

TScrollBar::TScrollBar(QWidget* parent) : TWidget(parent)
{
    SetColor(clBtnFace);
    setOrientation(Qt::Horizontal);
    connect(this, &QScrollBar::valueChanged, this, [this] { RaiseEvent(this, OnChange); });
}

void TScrollBar::keyPressEvent(QKeyEvent* event)
{
    // Qt inverts a scroll bar's keys so that Up and Page Up scroll back, and that turns Left
    // and Right round on a horizontal bar too. Left steps back and Right forward.
    if (orientation() == Qt::Horizontal && event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        triggerAction(event->key() == Qt::Key_Left ? SliderSingleStepSub : SliderSingleStepAdd);
        event->accept();
        return;
    }
    TWidget::keyPressEvent(event);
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

bool IsNavigationKey(int key)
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
    // A control with a style of its own hears nothing when the application's style changes;
    // the control it sits in does.
    if (parent)
        parent->installEventFilter(this);
}

void TTrackBar::SetThumbLength(int length)
{
    // The track bar's own style answers with the length it was made for.
    if (FStyle && FStyle->pixelMetric(QStyle::PM_SliderLength) == length)
        return;
    UseThumbLength(length);
}

void TTrackBar::UseThumbLength(int length)
{
    // Built on a copy of the style the controls around it have, which the track bar's own
    // style would otherwise take over.
    QWidget* around = parentWidget();
    std::unique_ptr<QStyle> style =
        NewThumbStyle(around ? around->style() : QApplication::style(), length);
    setStyle(style.get());
    FStyle = std::move(style);
}

bool TTrackBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::StyleChange && watched == parentWidget() && FStyle)
        UseThumbLength(FStyle->pixelMetric(QStyle::PM_SliderLength));
    return TWidget::eventFilter(watched, event);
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

template <class Body> void TTrackBar::Notifying(Body&& body)
{
    FActed = false;
    FNotified = false;
    QPointer<QWidget> alive(this);
    body();
    if (alive && FActed && !FNotified)
        Notify();
}

void TTrackBar::keyPressEvent(QKeyEvent* event)
{
    // Left and Up step towards the start, Right and Down towards the end; Page Up and Page
    // Down page the same ways. Qt would have Up and Page Up go towards the end.
    SliderAction action = SliderNoAction;
    if (!(event->modifiers() & ~Qt::KeypadModifier)) {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            action = SliderSingleStepSub;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            action = SliderSingleStepAdd;
            break;
        case Qt::Key_PageUp:
            action = SliderPageStepSub;
            break;
        case Qt::Key_PageDown:
            action = SliderPageStepAdd;
            break;
        case Qt::Key_Home:
            action = SliderToMinimum;
            break;
        case Qt::Key_End:
            action = SliderToMaximum;
            break;
        default:
            break;
        }
    }
    if (action == SliderNoAction) {
        Notifying([&] { TWidget::keyPressEvent(event); });
        return;
    }
    event->accept();
    Notifying([&] { triggerAction(action); });
}

void TTrackBar::keyReleaseEvent(QKeyEvent* event)
{
    QPointer<QWidget> alive(this);
    TWidget::keyReleaseEvent(event);
    // Letting go of a navigation key ends the action.
    if (alive && IsNavigationKey(event->key()) && !event->isAutoRepeat())
        Notify();
}

void TTrackBar::mousePressEvent(QMouseEvent* event)
{
    FActive = true;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect thumb =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const QRect channel =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QPointF at = event->position();
    const bool horizontal = orientation() == Qt::Horizontal;
    const bool besideThumb = horizontal ? at.x() < thumb.left() || at.x() > thumb.right()
                                        : at.y() < thumb.top() || at.y() > thumb.bottom();
    if (event->button() != Qt::LeftButton || !besideThumb) {
        Notifying([&] { TWidget::mousePressEvent(event); });
        return;
    }
    // The whole control beside the thumb, the ticks included, is the channel a click pages
    // in; Qt would page only for a click on the groove itself.
    const QPointF onChannel =
        horizontal ? QPointF(at.x(), channel.center().y()) : QPointF(channel.center().x(), at.y());
    QMouseEvent moved(event->type(), onChannel, mapTo(window(), onChannel), event->globalPosition(),
                      event->button(), event->buttons(), event->modifiers(),
                      event->pointingDevice());
    Notifying([&] { TWidget::mousePressEvent(&moved); });
    event->setAccepted(moved.isAccepted());
}

void TTrackBar::mouseReleaseEvent(QMouseEvent* event)
{
    QPointer<QWidget> alive(this);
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
    // Qt repaints a progress bar only for a change it judges visible, by the last value its
    // own painting drew. The bar is painted here, so that value never moves and a step to or
    // from 1 was left unpainted.
    update();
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
    // A sunken frame, one pixel each side, drawn whole at every scale.
    {
        const TDevicePixels whole(painter, r);
        DrawEdges(painter, whole.Area(), colors.color(QPalette::Dark),
                  colors.color(QPalette::Light));
    }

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
    constexpr int Gap = 2;
    for (int x = 0; x < filled; x += block + Gap)
        painter.fillRect(
            QRect(inner.left() + x, inner.top(), std::min(block, filled - x), inner.height()),
            fill);
}
