#include "Memo.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <utility>

namespace {

constexpr int K = TMemo::LinesPerParagraph;

bool IsLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// The document's text with every break between lines, soft or not, as a line feed.
QString WithLineFeeds(QString text)
{
    for (QChar& c : text) {
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u'\n';
    }
    return text;
}

// What assistive technology sees of the memo: read-only multi-line text whose lines are
// separated by line feeds, however the document stores them. Offsets are the document's
// positions, since every break is one character either way.
class TMemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TMemoAccessible(TMemo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (memo()->isReadOnly())
            state.readOnly = true;
        else
            state.editable = true;
        state.selectableText = true;
        state.multiLine = true;
        return state;
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        const QTextCursor cursor = memo()->textCursor();
        if (selectionIndex != 0 || !cursor.hasSelection())
            return;
        *startOffset = cursor.selectionStart();
        *endOffset = cursor.selectionEnd();
    }
    int selectionCount() const override { return memo()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = memo()->textCursor();
        cursor.clearSelection();
        memo()->setTextCursor(cursor);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = memo()->textCursor();
        cursor.setPosition(clamped(startOffset));
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        memo()->setTextCursor(cursor);
    }

    int cursorPosition() const override { return memo()->textCursor().position(); }
    void setCursorPosition(int position) override
    {
        QTextCursor cursor = memo()->textCursor();
        cursor.setPosition(clamped(position));
        memo()->setTextCursor(cursor);
    }

    QString text(QAccessible::Text t) const override
    {
        // The value of a text field is its whole text.
        if (t == QAccessible::Value)
            return memo()->toPlainText();
        return QAccessibleWidget::text(t);
    }
    QString text(int startOffset, int endOffset) const override
    {
        QTextCursor cursor(memo()->document());
        cursor.setPosition(clamped(startOffset));
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        return WithLineFeeds(cursor.selectedText());
    }
    int characterCount() const override { return memo()->document()->characterCount() - 1; }

    QRect characterRect(int offset) const override
    {
        QTextCursor cursor(memo()->document());
        cursor.setPosition(clamped(offset));
        QRect rect = memo()->cursorRect(cursor);
        const QChar c = memo()->document()->characterAt(cursor.position());
        if (!IsLineBreak(c) && c != QChar())
            rect.setWidth(memo()->fontMetrics().horizontalAdvance(c));
        return QRect(memo()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = memo()->viewport()->mapFromGlobal(point);
        if (!memo()->viewport()->rect().contains(local))
            return -1;
        return memo()->cursorForPosition(local).position();
    }

    // Brings the start of the range into view without moving the caret.
    void scrollToSubstring(int startIndex, int /*endIndex*/) override
    {
        const QTextBlock block = memo()->document()->findBlock(clamped(startIndex));
        if (!block.isValid())
            return;
        int line = 0;
        if (QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0)
            line = layout->lineForTextPosition(clamped(startIndex) - block.position()).lineNumber();
        QScrollBar* bar = memo()->verticalScrollBar();
        const int top = block.firstLineNumber() + qMax(0, line);
        if (top < bar->value() || top >= bar->value() + bar->pageStep())
            bar->setValue(top);
    }

    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        // One run without attributes of its own covers the whole text.
        *startOffset = offset < 0 ? -1 : 0;
        *endOffset = offset < 0 ? -1 : characterCount();
        return QString();
    }

private:
    TMemo* memo() const { return static_cast<TMemo*>(widget()); }
    int clamped(int offset) const { return qBound(0, offset, characterCount()); }
};

QAccessibleInterface* MemoAccessibleFactory(const QString& className, QObject* object)
{
    // Without a meta-object of its own, the memo is known to the factories by its Qt class.
    if (className != QLatin1String("QPlainTextEdit"))
        return nullptr;
    if (auto* memo = dynamic_cast<TMemo*>(object))
        return new TMemoAccessible(memo);
    return nullptr;
}

} // namespace

int TMemoLines::Count() const
{
    return FMemo->FCount;
}

QString TMemoLines::Strings(int index) const
{
    if (index < 0 || index >= FMemo->FCount)
        return {};
    QTextDocument* document = FMemo->document();
    const int joined = FMemo->FParagraphs * K;
    if (index >= joined)
        return document->findBlockByNumber(FMemo->FParagraphs + (index - joined)).text();
    const QString paragraph = document->findBlockByNumber(index / K).text();
    qsizetype start = 0;
    for (int skip = index % K; skip > 0; --skip)
        start = paragraph.indexOf(QChar::LineSeparator, start) + 1;
    qsizetype end = paragraph.indexOf(QChar::LineSeparator, start);
    if (end < 0)
        end = paragraph.size();
    return paragraph.mid(start, end - start);
}

namespace {

// The memo's scroll bar. Each new line changes its range, yet once the thumb is at its smallest
// and held at the bottom nothing it shows changes; it repaints only when it would look different,
// and only where: a thumb that moves or shrinks leaves the arrows and the rest of the groove.
// Adding a line changes the range and then the position, so the bar compares how it looks
// before and after the whole change, not after each step.
class TMemoScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

    // Holds the bar's repaint while the lines change, then repaints what the change altered.
    class Change {
    public:
        explicit Change(QScrollBar* bar) : FBar(dynamic_cast<TMemoScrollBar*>(bar))
        {
            if (FBar)
                ++FBar->FChanging;
        }
        ~Change()
        {
            if (FBar && --FBar->FChanging == 0)
                FBar->Repaint();
        }
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;

    private:
        QPointer<TMemoScrollBar> FBar;
    };

protected:
    void sliderChange(SliderChange change) override
    {
        if (change == SliderOrientationChange) {
            FLook = CurrentLook();
            QScrollBar::sliderChange(change);
        } else if (FChanging == 0) {
            Repaint();
        }
    }
    // A new size or style repaints the whole bar; later changes compare with what that shows.
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollBar::resizeEvent(event);
        FLook = CurrentLook();
    }
    void changeEvent(QEvent* event) override
    {
        QScrollBar::changeEvent(event);
        if (event->type() == QEvent::StyleChange)
            FLook = CurrentLook();
    }

private:
    struct Look {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };
    Look CurrentLook() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                        this),
                value() == minimum(), value() == maximum()};
    }
    void Repaint()
    {
        const Look now = CurrentLook();
        if (now == FLook)
            return;
        const Look before = std::exchange(FLook, now);
        if (before.slider.isNull() || now.atMinimum != before.atMinimum ||
            now.atMaximum != before.atMaximum) {
            update();
            return;
        }
        // The style draws the thumb's outline a pixel beyond its rectangle.
        update(before.slider.united(now.slider).adjusted(-2, -2, 2, 2) & rect());
    }
    Look FLook;
    int FChanging = 0;
};

} // namespace

void TMemoLines::Add(const QString& s)
{
    const TMemoScrollBar::Change change(FMemo->verticalScrollBar());
    // Every line the text holds becomes a block of its own, all in a single edit.
    QString insertion;
    insertion.reserve(s.size() + 1);
    int count = FMemo->FCount;
    auto startLine = [&] {
        if (count > 0)
            insertion += QChar(QChar::ParagraphSeparator);
        ++count;
    };
    startLine();
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (!IsLineBreak(c)) {
            insertion += c;
            continue;
        }
        // A carriage return and line feed together are one break.
        if (c == u'\r' && i + 1 < s.size() && s.at(i + 1) == u'\n')
            ++i;
        startLine();
    }

    QTextDocument* document = FMemo->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(insertion);
    FMemo->FCount = count;

    // A full paragraph's worth of one-line blocks is joined into one paragraph: the separators
    // between them become soft line breaks, which keeps every position in the text.
    while (count - FMemo->FParagraphs * K >= K) {
        const QTextBlock first = document->findBlockByNumber(FMemo->FParagraphs);
        const QTextBlock last = document->findBlockByNumber(FMemo->FParagraphs + K - 1);
        QTextCursor join(document);
        join.setPosition(first.position());
        join.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        QString text = join.selectedText();
        text.replace(QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator));
        {
            // The lines and their text stay what they were, so the edit is not announced as a
            // change: no text-changed signal, and no event to assistive technology. The
            // layout still follows, as it hears of every edit directly.
            const QSignalBlocker quiet(document);
            join.insertText(text);
        }
        ++FMemo->FParagraphs;
    }

    // The insertion left the cursor at the end, and joining lines before it keeps it there.
    // Handing it to the memo scrolls until its line fits; Qt stops there, which can leave the
    // bottom margin and the scroll bar's last step out of view, and a log shows its end.
    FMemo->setTextCursor(cursor);
    QScrollBar* bar = FMemo->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TMemoLines::Clear()
{
    FMemo->clear();
    FMemo->FCount = 0;
    FMemo->FParagraphs = 0;
}

QString TMemoLines::Text() const
{
    QString text;
    if (FMemo->FCount == 0)
        return text;
    for (QTextBlock block = FMemo->document()->begin(); block.isValid(); block = block.next()) {
        for (const QChar c : block.text()) {
            if (c == QChar::LineSeparator)
                text += QLatin1String("\r\n");
            else
                text += c;
        }
        text += QLatin1String("\r\n");
    }
    return text;
}

TMemo::TMemo(QWidget* parent) : TWidget(parent)
{
    setVerticalScrollBar(new TMemoScrollBar(Qt::Vertical, this));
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

    static const bool factoryInstalled = [] {
        QAccessible::installFactory(MemoAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    // An interface looked up while the memo was still being built took it for a plain text
    // edit; drop it, so that the next lookup finds the memo's own.
    if (QAccessible::isActive()) {
        if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(this);
            accessible && !dynamic_cast<TMemoAccessible*>(accessible))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(accessible));
    }
}

void TMemo::FrameRecreated()
{
    // A new frame shows the memo from the top until the next line arrives.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::Start);
    setTextCursor(cursor);
    verticalScrollBar()->setValue(0);
}
