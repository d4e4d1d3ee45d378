/*
 * Keeps the chosen item in FItemIndex, apart from Qt's current index, which can still point at an
 * item after the text stops matching it. Typing passes through keyPressEvent, which notes a
 * deletion, and then reaches Edited; a choice from the list reaches Picked. Both store the index
 * before raising OnChange, so a handler reads the new choice.
 */
#include "ComboBox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>

int TComboBoxItems::Count() const
{
    return FCombo->count();
}

QString TComboBoxItems::Strings(int index) const
{
    return FCombo->itemText(index);
}

void TComboBoxItems::Add(const QString& s)
{
    const QSignalBlocker silent(FCombo);
    const QString text = FCombo->currentText();
    FCombo->addItem(s);
    // Qt makes the first item added to an empty list current and shows its text. With nothing
    // chosen this is undone, and the text saved above goes back last because setting index -1
    // clears it.
    if (FCombo->FItemIndex == -1 && FCombo->currentIndex() != -1) {
        FCombo->setCurrentIndex(-1);
        FCombo->setEditText(text);
    }
}

void TComboBoxItems::Clear()
{
    const QSignalBlocker silent(FCombo);
    FCombo->clear();
    FCombo->FItemIndex = -1;
}

TComboBox::TComboBox(QWidget* parent) : TWidget(parent)
{
    FRole = QPalette::Base;
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Completion is the combo box's own, below: Qt's completer neither chooses the item nor
    // reports that it did.
    setCompleter(nullptr);
    lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
    connect(lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { Edited(text); });
    // Qt sends activated only for the user's choices, even when the same item is picked again.
    connect(this, &QComboBox::activated, this, [this](int index) { Picked(index); });
}

void TComboBox::SetAccessibleName(const QString& name)
{
    TControl::SetAccessibleName(name);
    lineEdit()->setAccessibleName(name);
}

void TComboBox::SetItemIndex(int index)
{
    // With nothing chosen, passing -1 returns here and leaves typed text standing.
    if (index < -1 || index >= count() || index == FItemIndex)
        return;
    FItemIndex = index;
    const QSignalBlocker silent(this);
    const QSignalBlocker silentEdit(lineEdit());
    setCurrentIndex(index);
    if (index == -1)
        setEditText(QString());
}

void TComboBox::SetText(const QString& text)
{
    if (text == currentText())
        return;
    const QSignalBlocker silent(this);
    const QSignalBlocker silentEdit(lineEdit());
    setEditText(text);
    // Among duplicates the first match is chosen; no match gives -1.
    FItemIndex = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void TComboBox::keyPressEvent(QKeyEvent* event)
{
    // Set before the base call, since Edited runs inside it; a handler may delete the control
    // there, hence the guard.
    FDeleting = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
                event->matches(QKeySequence::Cut);
    QPointer<QWidget> alive(this);
    TWidget::keyPressEvent(event);
    if (alive)
        FDeleting = false;
}

void TComboBox::Edited(const QString& text)
{
    QLineEdit* edit = lineEdit();
    int match = -1;
    // Completion only follows typing at the end of the text.
    if (!FDeleting && !text.isEmpty() && edit->cursorPosition() == text.size()) {
        for (int i = 0; i < count(); ++i) {
            if (itemText(i).startsWith(text, Qt::CaseInsensitive)) {
                match = i;
                break;
            }
        }
    }
    if (match >= 0) {
        const QString completed = itemText(match);
        const QSignalBlocker silent(this);
        const QSignalBlocker silentEdit(edit);
        setCurrentIndex(match);
        edit->setText(completed);
        // Typing "ap" with "Apple" listed selects from 2 for 3 characters, so the next key
        // replaces "ple".
        edit->setSelection(int(text.size()), int(completed.size() - text.size()));
    }
    FItemIndex = match;
    RaiseEvent(this, OnChange);
}

void TComboBox::Picked(int index)
{
    FItemIndex = index;
    RaiseEvent(this, OnChange);
}
