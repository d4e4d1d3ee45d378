#include "Accessibility.h"

#include "Memo.h"
#include "Panels.h"
#include "StdControls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// A label's name is its caption, or the accessible name given to it; with such a name, the
// caption is its description.
class LabelAccessible : public QAccessibleWidget {
public:
    explicit LabelAccessible(TLabel* label)
        : QAccessibleWidget(label->Widget(), QAccessible::StaticText), FLabel(label)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        const TLabel* label = FLabel;
        const QString ownName = label->AccessibleName();
        if (t == QAccessible::Name)
            return ownName.isEmpty() ? label->Caption() : ownName;
        if (t == QAccessible::Description && !ownName.isEmpty())
            return label->Caption();
        return QAccessibleWidget::text(t);
    }

private:
    const TLabel* FLabel;
};

// Assistive technology sees a panel, not a frame (which it would take for a window), with the
// caption as its description.
class PanelAccessible : public QAccessibleWidget {
public:
    explicit PanelAccessible(TPanel* panel)
        : QAccessibleWidget(panel->Widget(), QAccessible::Pane), FPanel(panel)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description)
            return FPanel->Caption();
        return QAccessibleWidget::text(t);
    }

private:
    const TPanel* FPanel;
};

// What assistive technology sees of the memo: read-only multi-line text whose lines are
// separated by line feeds. Lines are read from the memo's storage as they are asked for, never
// the whole text unless that is what is asked.
class MemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit MemoAccessible(TMemo* memo)
        : QAccessibleWidget(memo->Widget(), QAccessible::EditableText), FMemo(memo)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.selectableText = true;
        state.multiLine = true;
        return state;
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !Memo()->HasSelection())
            return;
        *startOffset = int(std::min(Memo()->CaretPosition(), Memo()->AnchorPosition()));
        *endOffset = int(std::max(Memo()->CaretPosition(), Memo()->AnchorPosition()));
    }
    int selectionCount() const override { return Memo()->HasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            Memo()->SetCaretPosition(Memo()->CaretPosition());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        Memo()->SetCaretPosition(startOffset);
        Memo()->SetCaretPosition(endOffset, true);
    }

    int cursorPosition() const override { return int(Memo()->CaretPosition()); }
    void setCursorPosition(int position) override { Memo()->SetCaretPosition(position); }

    QString text(QAccessible::Text t) const override
    {
        // The value of a text field is its whole text.
        if (t == QAccessible::Value)
            return Memo()->toPlainText();
        return QAccessibleWidget::text(t);
    }
    QString text(int startOffset, int endOffset) const override
    {
        return Memo()->TextBetween(startOffset, endOffset);
    }
    int characterCount() const override { return int(Memo()->CharacterCount()); }

    // Lines and paragraphs are the memo's lines, read on their own; the smaller units lie
    // within a line and are found in it.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override
    {
        *startOffset = *endOffset = -1;
        const qint64 count = Memo()->CharacterCount();
        if (type == QAccessible::NoBoundary) {
            *startOffset = 0;
            *endOffset = int(count);
            return Memo()->toPlainText();
        }
        const int lines = Memo()->Lines()->Count();
        if (offset < 0 || offset > count || lines == 0)
            return {};
        const qint64 lineIndex = Memo()->LineAt(offset);
        const qint64 lineStart = Memo()->LineStart(lineIndex);
        const int column = int(offset - lineStart);
        const QString line = Memo()->Lines()->Strings(int(lineIndex));
        const bool last = lineIndex + 1 == lines;
        if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) {
            *startOffset = int(lineStart);
            *endOffset = int(lineStart + line.size() + (last ? 0 : 1));
            return last ? line : line + u'\n';
        }
        if (type == QAccessible::CharBoundary) {
            *startOffset = offset;
            *endOffset = int(std::min<qint64>(offset + 1, count));
            return text(*startOffset, *endOffset);
        }
        const QTextBoundaryFinder::BoundaryType kind = type == QAccessible::WordBoundary
                                                           ? QTextBoundaryFinder::Word
                                                           : QTextBoundaryFinder::Sentence;
        QTextBoundaryFinder finder(kind, line);
        finder.setPosition(column);
        qsizetype start = finder.isAtBoundary() ? column : finder.toPreviousBoundary();
        finder.setPosition(column);
        qsizetype end = finder.toNextBoundary();
        start = std::max<qsizetype>(start, 0);
        if (end < 0)
            end = line.size();
        *startOffset = int(lineStart + start);
        *endOffset = int(lineStart + end);
        return line.mid(start, end - start);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override
    {
        int start = -1, end = -1;
        textAtOffset(offset, type, &start, &end);
        if (start <= 0) {
            *startOffset = *endOffset = -1;
            return {};
        }
        return textAtOffset(start - 1, type, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override
    {
        int start = -1, end = -1;
        textAtOffset(offset, type, &start, &end);
        if (end < 0 || end >= characterCount()) {
            *startOffset = *endOffset = -1;
            return {};
        }
        return textAtOffset(end, type, startOffset, endOffset);
    }

    QRect characterRect(int offset) const override
    {
        const QRect rect = Memo()->CharacterRect(offset);
        if (rect.isNull())
            return {};
        return QRect(Memo()->Native()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = Memo()->Native()->viewport()->mapFromGlobal(point);
        if (!Memo()->Native()->viewport()->rect().contains(local))
            return -1;
        return int(Memo()->PositionAt(local));
    }

    // Brings the start of the range into view without moving the caret.
    void scrollToSubstring(int startIndex, int /*endIndex*/) override
    {
        Memo()->ShowPosition(startIndex);
    }

    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        // One run without attributes of its own covers the whole text.
        *startOffset = offset < 0 ? -1 : 0;
        *endOffset = offset < 0 ? -1 : characterCount();
        return QString();
    }

private:
    TMemo* Memo() const { return FMemo; }
    TMemo* FMemo;
};

// Qt asks with the name of the nearest Qt class, so each control is looked for only under
// the class it is built on. A cast cannot reach a control from its widget, which is no public
// base of it; the control is looked up instead.
QAccessibleInterface* NewAccessible(const QString& className, QObject* object)
{
    TControl* control = TControl::From(object);
    if (className == QLatin1String("QLabel")) {
        if (auto* label = dynamic_cast<TLabel*>(control))
            return new LabelAccessible(label);
    } else if (className == QLatin1String("QFrame")) {
        if (auto* panel = dynamic_cast<TPanel*>(control))
            return new PanelAccessible(panel);
    } else if (className == QLatin1String("QAbstractScrollArea")) {
        // Without a meta-object of its own, the memo is known by the Qt class it is built on.
        if (auto* memo = dynamic_cast<TMemo*>(control))
            return new MemoAccessible(memo);
    }
    return nullptr;
}

} // namespace

void InstallAccessibility()
{
    QAccessible::installFactory(NewAccessible);
}
