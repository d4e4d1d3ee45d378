#include "StdControls.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QStyle>

#include <limits>

TEdit::TEdit(QWidget* parent) : TWidget(parent)
{
    FRole = QPalette::Base;
    // A text of any length: Qt would stop at 32767 characters.
    setMaxLength(std::numeric_limits<int>::max());
    connect(this, &QLineEdit::textChanged, this, [this] { RaiseEvent(this, OnChange); });
}

void TEdit::SetText(const QString& text)
{
    if (text == this->text())
        return;
    setText(text);
}

void TEdit::focusInEvent(QFocusEvent* event)
{
    TWidget::focusInEvent(event);
    // The whole text is selected when the focus comes from the keyboard, from code or with the
    // window's activation; a click places the caret instead, and closing a menu changes nothing.
    if (event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason)
        selectAll();
}

TButton::TButton(QWidget* parent) : TWidget(parent)
{
    FRole = QPalette::Button;
    SetColor(TColor::System(QPalette::Button));
    // Enter presses the focused button, as Space does.
    setAutoDefault(true);
    connect(this, &QPushButton::clicked, this, [this] { Click(); });
}

void TButton::SetCaption(const QString& caption)
{
    if (caption == text())
        return;
    setText(caption);
}

void TButton::Click()
{
    RaiseEvent(this, OnClick);
}

namespace {

// The close kind's glyph: a dark red cross, drawn here rather than looked up in an icon theme,
// which would cost a search of the desktop's themes at start-up.
QIcon CloseGlyph()
{
    static const QIcon glyph = [] {
        QIcon icon;
        for (int scale : {1, 2}) {
            QPixmap pixmap(16 * scale, 16 * scale);
            pixmap.setDevicePixelRatio(scale);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(128, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(4, 4), QPointF(12, 12));
            painter.drawLine(QPointF(12, 4), QPointF(4, 12));
            painter.end();
            icon.addPixmap(pixmap);
        }
        return icon;
    }();
    return glyph;
}

} // namespace

void TBitBtn::SetKind(TBitBtnKind kind)
{
    if (kind == FKind)
        return;
    FKind = kind;
    setIcon(kind == bkClose ? CloseGlyph() : QIcon());
}

void TBitBtn::Click()
{
    if (FKind == bkClose) {
        window()->close();
        return;
    }
    TButton::Click();
}

TLabel::TLabel(QWidget* parent) : TWidget(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAutoFillBackground(true);
    AdjustBounds();
}

void TLabel::SetCaption(const QString& caption)
{
    if (caption == text())
        return;
    setText(caption);
    AdjustBounds();
    if (FDescribed)
        FDescribed->setAccessibleDescription(caption);
    // Qt announces the new name of a label without a name of its own; one with a name of its
    // own is named by that and its caption, and that is announced only by a live label.
    if (FLive == TLiveRegion::Polite && !accessibleName().isEmpty()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

TControl* TLabel::FocusControl() const
{
    return TControl::From(buddy());
}

void TLabel::SetFocusControl(TControl* control)
{
    QWidget* widget = control ? control->Widget() : nullptr;
    if (widget == buddy())
        return;
    // Qt's buddy is the relation assistive technology reads: a widget whose sibling label has
    // it as buddy is labelled by that label, and named by it when it has no name of its own.
    setBuddy(widget);
}

void TLabel::SetDescriptionFor(TControl* control)
{
    QWidget* widget = control ? control->Widget() : nullptr;
    if (widget == FDescribed)
        return;
    if (FDescribed)
        FDescribed->setAccessibleDescription(QString());
    FDescribed = widget;
    if (widget)
        widget->setAccessibleDescription(text());
}

void TLabel::changeEvent(QEvent* event)
{
    TWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        AdjustBounds();
}

void TLabel::AdjustBounds()
{
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(text().isEmpty() ? QStringLiteral(" ") : text());
    const QSize size(width, metrics.height());
    if (size != this->size())
        resize(size);
}
