#pragma once
// The interfaces of the controls that show one line of text: a label, a panel and the combo
// box. Each reads what it shows from the control itself, as it is painted at that moment, so
// that a screen reader reviewing the screen hears what is there.

#include "AccessibleText.h"

class TComboBox;
class TLabel;
class TPanel;
class QComboBox;

// One line of text with no selection or caret of its own; words and sentences are found in it.
class CaptionAccessible : public TextAccessible {
public:
    using TextAccessible::text;
    using TextAccessible::TextAccessible;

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

    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override { return int(Caption().size()); }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override;

    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int, int) override {}

protected:
    virtual QString Caption() const = 0;
    // The widget the caption is painted on.
    virtual QWidget* Owner() const = 0;
    // Where the character at `offset` is painted, in the owner's coordinates.
    virtual QRect LocalCharacterRect(int offset) const = 0;
};

// A label's text is its caption, and so is its name; a label given an accessible name that says
// what it shows is named by that and its caption together, so that a screen reader reading the
// label as an object hears both. It labels its focus control.
class LabelAccessible : public CaptionAccessible {
public:
    explicit LabelAccessible(TLabel* label);
    using CaptionAccessible::text;
    QString text(QAccessible::Text t) const override;
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override;

protected:
    QString Caption() const override;
    QWidget* Owner() const override;
    QRect LocalCharacterRect(int offset) const override;

private:
    const TLabel* FLabel;
};

// Assistive technology sees a panel, not a frame (which it would take for a window), with the
// caption as its description and as its text.
class PanelAccessible : public CaptionAccessible {
public:
    explicit PanelAccessible(TPanel* panel);
    using CaptionAccessible::text;
    QString text(QAccessible::Text t) const override;

protected:
    QString Caption() const override;
    QWidget* Owner() const override;
    QRect LocalCharacterRect(int offset) const override;

private:
    const TPanel* FPanel;
};

// The combo box as Qt shows it (its drop-down list and its text field as children, the text
// as its value), but named by its own accessible name alone, and otherwise by its label through
// the labelled-by relation: Qt would name an editable combo box by the text in it, so that a
// screen reader lost the box's purpose after a pick. The text in the box is also its text, which
// is what reviewing the screen reads for it; where it is empty, a screen reader reads the name,
// which is left empty so that the label beside the box is not read twice.
class ComboBoxAccessible : public CaptionAccessible {
public:
    explicit ComboBoxAccessible(TComboBox* combo);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    // The box keeps the keyboard focus for its text field, which is where the caret is.
    QAccessibleInterface* focusChild() const override;

    using CaptionAccessible::text;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;

    QStringList actionNames() const override;
    void doAction(const QString& action) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
    QString Caption() const override;
    QWidget* Owner() const override;
    QRect LocalCharacterRect(int offset) const override;

private:
    QComboBox* Combo() const;
    TComboBox* FCombo;
};
