#include "Accessibility.h"

#include "ComboBox.h"
#include "Memo.h"
#include "Panels.h"
#include "StdControls.h"
#include "TextBoundary.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

namespace {

// The word or sentence around a position, as assistive technology asks for it.
std::pair<qsizetype, qsizetype> AccessiblePiece(const QString& text, qsizetype at,
                                                QAccessible::TextBoundaryType type)
{
    return ::PieceAround(text, at,
                         type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                           : QTextBoundaryFinder::Sentence);
}

// The piece of text before or after the one at an offset, found through the piece at it; none
// at either end.
QString TextBefore(const QAccessibleTextInterface& text, int offset,
                   QAccessible::TextBoundaryType type, int* startOffset, int* endOffset)
{
    int start = -1, end = -1;
    text.textAtOffset(offset, type, &start, &end);
    if (start <= 0) {
        *startOffset = *endOffset = -1;
        return {};
    }
    return text.textAtOffset(start - 1, type, startOffset, endOffset);
}

QString TextAfter(const QAccessibleTextInterface& text, int offset,
                  QAccessible::TextBoundaryType type, int* startOffset, int* endOffset)
{
    int start = -1, end = -1;
    text.textAtOffset(offset, type, &start, &end);
    if (end < 0 || end >= text.characterCount()) {
        *startOffset = *endOffset = -1;
        return {};
    }
    return text.textAtOffset(end, type, startOffset, endOffset);
}

// Reads a one-line caption to assistive technology as the text it shows, from the caption
// itself, so a screen reader that reviews the screen hears what is painted there at that moment.
class CaptionText : public QAccessibleTextInterface {
public:
    // Text has no selection and no caret of its own here.
    void selection(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}

    QString text(int startOffset, int endOffset) const override
    {
        const QString caption = Caption();
        startOffset = std::clamp(startOffset, 0, int(caption.size()));
        endOffset = endOffset < 0 ? int(caption.size())
                                  : std::clamp(endOffset, startOffset, int(caption.size()));
        return caption.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(Caption().size()); }

    // The caption is one line; words and sentences are found in it.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override
    {
        const QString caption = Caption();
        *startOffset = *endOffset = -1;
        if (offset < 0 || offset > caption.size())
            return {};
        if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary ||
            type == QAccessible::NoBoundary) {
            *startOffset = 0;
            *endOffset = int(caption.size());
            return caption;
        }
        if (type == QAccessible::CharBoundary) {
            *startOffset = offset;
            *endOffset = std::min(offset + 1, int(caption.size()));
            return caption.mid(offset, *endOffset - offset);
        }
        const auto [start, end] = AccessiblePiece(caption, offset, type);
        *startOffset = int(start);
        *endOffset = int(end);
        return caption.mid(start, end - start);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override
    {
        return TextBefore(*this, offset, type, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override
    {
        return TextAfter(*this, offset, type, startOffset, endOffset);
    }

    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= characterCount())
            return {};
        const QRect local = LocalCharacterRect(offset);
        return QRect(Owner()->mapToGlobal(local.topLeft()), local.size());
    }
    // Characters lie left to right, so the one under the point is found by halving.
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = Owner()->mapFromGlobal(point);
        if (!Owner()->rect().contains(local))
            return -1;
        int low = 0, high = characterCount();
        while (low < high) {
            const int middle = (low + high) / 2;
            if (LocalCharacterRect(middle).right() < local.x())
                low = middle + 1;
            else
                high = middle;
        }
        return low < characterCount() && LocalCharacterRect(low).left() <= local.x() ? low : -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = offset < 0 ? -1 : 0;
        *endOffset = offset < 0 ? -1 : characterCount();
        return {};
    }

protected:
    virtual QString Caption() const = 0;
    virtual QWidget* Owner() const = 0;
    // Where the character at `offset` is painted, in the owner's coordinates.
    virtual QRect LocalCharacterRect(int offset) const = 0;
};

// A label's text is its caption, and so is its name; a label given an accessible name that says
// what it shows is named by that and its caption together, so that a screen reader reading the
// label as an object hears both. It labels its focus control.
class LabelAccessible : public QAccessibleWidget, public CaptionText {
public:
    explicit LabelAccessible(TLabel* label)
        : QAccessibleWidget(label->Widget(), QAccessible::StaticText), FLabel(label)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString ownName = FLabel->AccessibleName();
            const QString caption = FLabel->Caption();
            if (ownName.isEmpty() || caption.isEmpty())
                return ownName.isEmpty() ? caption : ownName;
            return ownName + u' ' + caption;
        }
        return QAccessibleWidget::text(t);
    }
    using CaptionText::text;

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        auto found = QAccessibleWidget::relations(match);
        if (match & QAccessible::Labelled) {
            if (TControl* control = FLabel->FocusControl()) {
                if (QAccessibleInterface* target =
                        QAccessible::queryAccessibleInterface(control->Widget()))
                    found.append({target, QAccessible::Labelled});
            }
        }
        return found;
    }

protected:
    QString Caption() const override { return FLabel->Caption(); }
    QWidget* Owner() const override { return FLabel->Widget(); }
    QRect LocalCharacterRect(int offset) const override
    {
        const QFontMetrics metrics(FLabel->Widget()->font());
        const QString caption = FLabel->Caption();
        const int left = metrics.horizontalAdvance(caption.left(offset));
        const int width = metrics.horizontalAdvance(caption.mid(offset, 1));
        return QRect(left, 0, width, FLabel->Height());
    }

private:
    const TLabel* FLabel;
};

// Assistive technology sees a panel, not a frame (which it would take for a window), with the
// caption as its description and as its text.
class PanelAccessible : public QAccessibleWidget, public CaptionText {
public:
    explicit PanelAccessible(TPanel* panel)
        : QAccessibleWidget(panel->Widget(), QAccessible::Pane), FPanel(panel)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description)
            return FPanel->Caption();
        return QAccessibleWidget::text(t);
    }
    using CaptionText::text;

protected:
    QString Caption() const override { return FPanel->Caption(); }
    QWidget* Owner() const override { return FPanel->Widget(); }
    QRect LocalCharacterRect(int offset) const override
    {
        return FPanel->CharacterRect(offset).toAlignedRect();
    }

private:
    const TPanel* FPanel;
};

// The combo box as Qt shows it (its drop-down list and its text field as children, the text
// as its value), but named by its own accessible name or its label: Qt would name an editable
// combo box by the text in it, so that a screen reader lost the box's purpose after a pick. The
// text in the box is also its text, which is what reviewing the screen reads for it.
class ComboBoxAccessible : public QAccessibleWidget, public CaptionText {
public:
    explicit ComboBoxAccessible(TComboBox* combo)
        : QAccessibleWidget(combo->Widget(), QAccessible::ComboBox), FCombo(combo)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return Combo()->lineEdit() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(Combo()->view());
        if (index == 1 && Combo()->lineEdit())
            return QAccessible::queryAccessibleInterface(Combo()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (child->object() == Combo()->view())
            return 0;
        if (Combo()->lineEdit() && child->object() == Combo()->lineEdit())
            return 1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QLineEdit* edit = Combo()->lineEdit();
        if (edit && QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()).contains(x, y))
            return child(1);
        return nullptr;
    }
    // The box keeps the keyboard focus for its text field, which is where the caret is.
    QAccessibleInterface* focusChild() const override
    {
        return Combo()->lineEdit() ? child(1) : nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return Combo()->currentText();
        return QAccessibleWidget::text(t);
    }
    using CaptionText::text;
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = Combo()->view()->isVisible();
        state.editable = Combo()->isEditable();
        return state;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action != showMenuAction() && action != pressAction())
            return;
        if (Combo()->view()->isVisible())
            Combo()->hidePopup();
        else
            Combo()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
    QString Caption() const override { return Combo()->currentText(); }
    QWidget* Owner() const override
    {
        return Combo()->lineEdit() ? static_cast<QWidget*>(Combo()->lineEdit()) : Combo();
    }
    QRect LocalCharacterRect(int offset) const override
    {
        const QFontMetrics metrics(Owner()->font());
        const QString text = Caption();
        const int left =
            Owner()->contentsRect().left() + 1 + metrics.horizontalAdvance(text.left(offset));
        return QRect(left, 0, metrics.horizontalAdvance(text.mid(offset, 1)), Owner()->height());
    }

private:
    QComboBox* Combo() const { return FCombo->Native(); }
    TComboBox* FCombo;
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
        const auto [start, end] = AccessiblePiece(line, column, type);
        *startOffset = int(lineStart + start);
        *endOffset = int(lineStart + end);
        return line.mid(start, end - start);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override
    {
        return TextBefore(*this, offset, type, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override
    {
        return TextAfter(*this, offset, type, startOffset, endOffset);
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
    } else if (className == QLatin1String("QComboBox")) {
        if (auto* combo = dynamic_cast<TComboBox*>(control))
            return new ComboBoxAccessible(combo);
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
