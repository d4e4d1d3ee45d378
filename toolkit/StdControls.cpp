#include "StdControls.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

TEdit::TEdit(QWidget* parent) : TWidget(parent)
{
    FRole = QPalette::Base;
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

void TBitBtn::SetKind(TBitBtnKind kind)
{
    if (kind == FKind)
        return;
    FKind = kind;
    setIcon(kind == bkClose ? style()->standardIcon(QStyle::SP_DialogCloseButton) : QIcon());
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
    if (caption == FCaption)
        return;
    FCaption = caption;
    setText(caption);
    AdjustBounds();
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
    const int width = metrics.horizontalAdvance(FCaption.isEmpty() ? QStringLiteral(" ") : FCaption);
    const QSize size(width, metrics.height());
    if (size != this->size())
        resize(size);
}

int TMemoLines::Count() const
{
    return FMemo->FCount;
}

QString TMemoLines::Strings(int index) const
{
    if (index < 0 || index >= FMemo->FCount)
        return {};
    return FMemo->document()->findBlockByNumber(index).text();
}

void TMemoLines::Add(const QString& s)
{
    QTextDocument* document = FMemo->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    if (FMemo->FCount > 0)
        cursor.insertBlock();
    cursor.insertText(s);
    FMemo->FCount = document->blockCount();
    FMemo->setTextCursor(cursor);
    FMemo->ensureCursorVisible();
}

void TMemoLines::Clear()
{
    FMemo->clear();
    FMemo->FCount = 0;
}

QString TMemoLines::Text() const
{
    QString text;
    for (QTextBlock block = FMemo->document()->begin(); FMemo->FCount > 0 && block.isValid();
         block = block.next()) {
        text += block.text();
        text += QLatin1String("\r\n");
    }
    return text;
}

TMemo::TMemo(QWidget* parent) : TWidget(parent)
{
    FRole = QPalette::Base;
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WordWrap);
    setTabChangesFocus(true);
    // A log that only grows needs no undo history.
    setUndoRedoEnabled(false);
    verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setContextMenuPolicy(Qt::NoContextMenu);
}

void TMemo::FrameRecreated()
{
    // A new frame shows the memo from the top until the next line arrives.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::Start);
    setTextCursor(cursor);
    verticalScrollBar()->setValue(0);
}

TPanel::TPanel(QWidget* parent) : TWidget(parent)
{
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
    FAdvance.push_back(0);
}

void TPanel::SetBevels(TBevelCut outer, TBevelCut inner)
{
    FOuter = outer;
    FInner = inner;
    update();
}

void TPanel::SetCaption(const QString& caption)
{
    if (caption == FCaption)
        return;
    const bool extends = caption.startsWith(FCaption);
    const qsizetype kept = extends ? FCaption.size() : 0;
    FCaption = caption;
    Measure(kept);
    update();
}

void TPanel::changeEvent(QEvent* event)
{
    TWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        Measure(0);
}

void TPanel::Measure(qsizetype from)
{
    const QFontMetricsF metrics(font());
    FAdvance.resize(std::size_t(from) + 1);
    FAdvance.reserve(std::size_t(FCaption.size()) + 1);
    qreal x = FAdvance.back();
    for (qsizetype i = from; i < FCaption.size(); ++i) {
        const QChar c = FCaption.at(i);
        if (c.isHighSurrogate() && i + 1 < FCaption.size())
            x += metrics.horizontalAdvance(FCaption.mid(i, 2));
        else if (!c.isLowSurrogate())
            x += metrics.horizontalAdvance(c);
        FAdvance.push_back(x);
    }
}

namespace {

void drawCut(QPainter& painter, QRect r, TBevelCut cut, const QPalette& palette)
{
    if (cut == bvNone)
        return;
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    const QColor topLeft = cut == bvRaised ? light : dark;
    const QColor bottomRight = cut == bvRaised ? dark : light;
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

} // namespace

void TPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect r = rect();
    drawCut(painter, r, FOuter, palette());
    if (FOuter != bvNone)
        r.adjust(1, 1, -1, -1);
    drawCut(painter, r, FInner, palette());
    if (FInner != bvNone)
        r.adjust(1, 1, -1, -1);
    if (FCaption.isEmpty())
        return;

    painter.setPen(palette().color(QPalette::WindowText));
    // Short captions are laid out whole, so shaping and kerning are exact. A long one is centred
    // by its measured width and only the part that falls inside the panel is laid out.
    constexpr qsizetype wholeLimit = 256;
    if (FCaption.size() <= wholeLimit) {
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, FCaption);
        return;
    }
    const qreal total = FAdvance.back();
    const qreal left = (width() - total) / 2;
    auto first = std::upper_bound(FAdvance.begin(), FAdvance.end(), -left) - FAdvance.begin() - 1;
    auto last = std::lower_bound(FAdvance.begin(), FAdvance.end(), width() - left) - FAdvance.begin();
    first = std::max<qsizetype>(0, first - 1);
    last = std::min<qsizetype>(FCaption.size(), last + 1);
    if (first > 0 && FCaption.at(first).isLowSurrogate())
        --first;
    const QFontMetrics metrics(font());
    const int baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(QPointF(left + FAdvance[std::size_t(first)], baseline),
                     FCaption.mid(first, last - first));
}
