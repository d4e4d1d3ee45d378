#include "Memo.h"
#include "MemoControl.h"
#include "MemoLayouts.h"
#include "MemoLines.h"
#include "MemoRows.h"
#include "MemoScrollBar.h"
#include "MemoViewport.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleHints>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

bool IsLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace

// The memo's parts, each built on those before it.
struct TMemo::Parts {
    explicit Parts(TMemo* memo)
        : layouts(lines, memo), rows(lines, layouts), viewport(lines, layouts, rows, memo),
          control(lines, layouts, viewport, memo)
    {
    }
    TLineStore lines;
    TMemoLayouts layouts;
    TMemoRows rows;
    TMemoViewport viewport;
    TMemoControl control;
};

int TMemoLines::Count() const
{
    return int(FMemo->FParts->lines.Count());
}

QString TMemoLines::Strings(int index) const
{
    return FMemo->FParts->lines.Line(index);
}

void TMemoLines::Add(const QString& s)
{
    FMemo->Append(s);
}

void TMemoLines::Clear()
{
    FMemo->Empty();
}

QString TMemoLines::Text() const
{
    const TLineStore& lines = FMemo->FParts->lines;
    QString text;
    text.reserve(lines.Characters() + 2 * lines.Count());
    for (qint64 line = 0; line < lines.Count(); ++line) {
        text += lines.Line(line);
        text += QLatin1String("\r\n");
    }
    return text;
}

TMemo::TMemo(QWidget* parent) : TWidget(parent), FParts(std::make_unique<Parts>(this))
{
    setVerticalScrollBar(new TMemoScrollBar(Qt::Vertical, this));
    FRole = QPalette::Base;
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setContextMenuPolicy(Qt::NoContextMenu);
    FParts->viewport.Clear();
    // The caret follows the desktop's blinking, which comes to rest after a while untouched.
    QObject::connect(QGuiApplication::styleHints(), &QStyleHints::cursorFlashTimeChanged, this,
                     [this] {
                         if (hasFocus())
                             FParts->control.StartBlinking();
                     });

    // An interface looked up while the memo was still being built took it for a plain scroll
    // area, without the text the memo's own offers; drop it, so that the next lookup finds
    // the memo's own.
    if (QAccessible::isActive()) {
        if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(this);
            accessible && !accessible->textInterface())
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(accessible));
    }
}

TMemo::~TMemo() = default;

void TMemo::Append(const QString& s)
{
    Parts& parts = *FParts;
    QWidget* view = viewport();
    const TMemoScrollBar::Change change(verticalScrollBar());
    const bool wasSelection = parts.control.HasSelection();
    const QRect oldCaret = parts.control.CaretShown() ? parts.control.CaretRect() : QRect();
    const qint64 first = parts.lines.Count();
    const qint64 insertedAt = parts.lines.Characters();
    // Where the line that was last stands now, to move the picture with it.
    const auto topOfLast = [&]() -> std::optional<TMemoViewport::Placed> {
        if (first == 0)
            return std::nullopt;
        const std::vector<TMemoViewport::Placed> shown = parts.viewport.Shown();
        if (const auto* placed = TMemoViewport::Find(shown, first - 1))
            return *placed;
        return std::nullopt;
    };
    const std::optional<TMemoViewport::Placed> lastBefore = topOfLast();

    // Every line the text holds becomes a line of its own; a carriage return and line feed
    // together are one break.
    const auto append = [&](QStringView line) {
        parts.lines.Append(line);
        parts.rows.LineAdded();
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (!IsLineBreak(s.at(i)))
            continue;
        append(QStringView(s).mid(start, i - start));
        if (s.at(i) == u'\r' && i + 1 < s.size() && s.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    append(QStringView(s).mid(start));

    // The caret goes to the end and the view follows it there: a log shows its newest line.
    // While a button is held the user is selecting, and the new lines are only added below.
    const bool held = parts.control.Held();
    parts.control.LinesAdded();
    if (held)
        parts.viewport.LinesAdded();
    else
        parts.viewport.ShowEnd();

    // What was shown moves with the line that was last: the picture is scrolled by as much,
    // and what follows that line, the new lines and the margin below them, is painted, with
    // the caret's old place. A selection the caret leaves is painted afresh.
    const std::optional<TMemoViewport::Placed> last = topOfLast();
    if (!wasSelection && lastBefore && last) {
        const int dy = last->top - lastBefore->top;
        if (dy != 0)
            view->scroll(0, dy);
        const int from = std::max(0, last->top + last->height);
        if (from < view->height())
            view->update(0, from, view->width(), view->height() - from);
        if (!oldCaret.isNull())
            view->update(oldCaret.translated(0, dy).adjusted(-1, 0, 1, 0));
    } else {
        view->update();
    }
    if (hasFocus())
        parts.control.StartBlinking();

    if (QAccessible::isActive()) {
        // What was inserted begins with the break after the line that was last, if any.
        QAccessibleTextInsertEvent insert(
            this, int(insertedAt),
            parts.lines.Text(parts.lines.PlaceAt(insertedAt), parts.lines.End()));
        QAccessible::updateAccessibility(&insert);
        // The caret's move is told only where the user is. A screen reader takes a caret that
        // moves just before the focus arrives for the focus itself, and then says nothing of
        // the memo: Orca did so when Tab reached the memo as the clock ticked.
        if (hasFocus() && !held) {
            QAccessibleTextCursorEvent cursor(this,
                                              int(parts.lines.OffsetOf(parts.control.Caret())));
            QAccessible::updateAccessibility(&cursor);
        }
    }
}

void TMemo::Empty()
{
    Parts& parts = *FParts;
    const qint64 removed = parts.lines.Characters();
    const QString text = QAccessible::isActive() ? toPlainText() : QString();
    parts.lines.Clear();
    parts.layouts.Reset();
    parts.rows.Clear();
    parts.control.Clear();
    parts.viewport.Clear();
    if (removed > 0 && QAccessible::isActive()) {
        QAccessibleTextRemoveEvent event(this, 0, text);
        QAccessible::updateAccessibility(&event);
    }
}

void TMemo::FrameRecreated()
{
    // A new frame shows the memo from the top until the next line arrives.
    FParts->control.ForgetPress();
    FParts->control.Select({}, {}, false);
    FParts->viewport.SetTop({});
}

QString TMemo::toPlainText() const
{
    return FParts->lines.Text({}, FParts->lines.End());
}

qint64 TMemo::CharacterCount() const
{
    return FParts->lines.Characters();
}

qint64 TMemo::CaretPosition() const
{
    return FParts->lines.OffsetOf(FParts->control.Caret());
}

qint64 TMemo::AnchorPosition() const
{
    return FParts->lines.OffsetOf(FParts->control.Anchor());
}

QString TMemo::SelectedText() const
{
    return FParts->control.SelectedText();
}

void TMemo::SetCaretPosition(qint64 position, bool keepAnchor)
{
    FParts->control.SetCaret(FParts->lines.PlaceAt(position), keepAnchor);
}

QRect TMemo::CaretRect() const
{
    return FParts->control.CaretRect();
}

qint64 TMemo::PositionAt(QPoint point) const
{
    return FParts->lines.OffsetOf(FParts->viewport.PositionAt(point));
}

QString TMemo::TextBetween(qint64 from, qint64 to) const
{
    return FParts->lines.Text(FParts->lines.PlaceAt(from), FParts->lines.PlaceAt(to));
}

qint64 TMemo::LineAt(qint64 position) const
{
    return FParts->lines.PlaceAt(position).line;
}

qint64 TMemo::LineStart(qint64 line) const
{
    return FParts->lines.Offset(line);
}

QRect TMemo::CharacterRect(qint64 position) const
{
    return FParts->viewport.PlaceRect(FParts->lines.PlaceAt(position), true);
}

void TMemo::ShowPosition(qint64 position)
{
    FParts->viewport.EnsureVisible(FParts->lines.PlaceAt(position));
}

int TMemo::LaidOutLines() const
{
    return FParts->layouts.Count();
}

qint64 TMemo::StorageBytes() const
{
    return FParts->lines.Bytes();
}

void TMemo::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QPalette& colours = palette();
    painter.setPen(colours.color(QPalette::Text));
    const auto [from, to] = FParts->control.Selection();
    QTextLayout::FormatRange selected;
    selected.format.setBackground(colours.brush(QPalette::Highlight));
    selected.format.setForeground(colours.brush(QPalette::HighlightedText));
    const QRect area = event->rect();
    for (const TMemoViewport::Placed& placed : FParts->viewport.Shown()) {
        if (placed.top > area.bottom() || placed.top + placed.height < area.top())
            continue;
        const QPointF origin(0, placed.top);
        QList<QTextLayout::FormatRange> selections;
        const int length = placed.layout->text().size();
        if (from != to && placed.line >= from.line && placed.line <= to.line) {
            selected.start = placed.line == from.line ? from.column : 0;
            selected.length = (placed.line == to.line ? to.column : length) - selected.start;
            if (selected.length > 0)
                selections.append(selected);
        }
        placed.layout->draw(&painter, origin, selections);
        // A selected line break shows as a space's width after the line.
        if (from != to && placed.line >= from.line && placed.line < to.line) {
            const int last = placed.layout->lineCount() - 1;
            const qreal x = placed.layout->lineAt(last).cursorToX(length);
            painter.fillRect(QRectF(x, placed.top + TMemoLayouts::RowTop(placed.layout, last),
                                    fontMetrics().horizontalAdvance(u' '),
                                    TMemoLayouts::RowHeight(placed.layout, last)),
                             colours.brush(QPalette::Highlight));
        }
    }
    // The caret is the box it is said to be, in whole pixels.
    if (FParts->control.CaretShown()) {
        const QRect caret = FParts->control.CaretRect();
        if (!caret.isNull())
            painter.fillRect(caret, colours.brush(QPalette::Text));
    }
}

void TMemo::resizeEvent(QResizeEvent* event)
{
    // The viewport has its new size already, so the old rows are gone; the scroll bar still
    // says whether the view was at the end.
    const bool atEnd = FParts->viewport.AtEnd();
    QAbstractScrollArea::resizeEvent(event);
    FParts->viewport.Resized(atEnd);
}

void TMemo::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FParts->viewport.Relayout();
}

bool TMemo::event(QEvent* event)
{
    // The memo's own keys come before the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    if (!FParts->control.Key(event))
        event->ignore();
}

void TMemo::mousePressEvent(QMouseEvent* event)
{
    if (!FParts->control.Press(event))
        event->ignore();
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!FParts->control.DoubleClick(event))
        event->ignore();
}

void TMemo::mouseMoveEvent(QMouseEvent* event)
{
    if (!FParts->control.Move(event))
        event->ignore();
}

void TMemo::mouseReleaseEvent(QMouseEvent* event)
{
    if (!FParts->control.Release(event))
        event->ignore();
}

void TMemo::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    FParts->control.StartBlinking();
}

void TMemo::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    FParts->control.FocusLost();
}

void TMemo::scrollContentsBy(int, int)
{
    // The memo moves the scroll bar to show what it shows; the user's moves move the view.
    FParts->viewport.FollowBar();
}
