#pragma once
// The combo box.
//
// TComboBox is an editable text field with a drop-down list. It raises OnChange when an item
// is picked from the list (by mouse, arrow keys or wheel), on every edit of its text, and when
// its completion picks an item: typing at the end of the text completes it to the first item
// that begins with the typed text (ignoring case), selects the completed tail and chooses that
// item. Deleting text completes nothing and leaves no item chosen. SetItemIndex and SetText
// change it silently.

#include "Controls.h"

#include <QComboBox>

class TComboBox;

class TComboBoxItems : public TStrings {
public:
    explicit TComboBoxItems(TComboBox* combo) : FCombo(combo) {}
    int Count() const override;
    QString Strings(int index) const override;
    void Add(const QString& s) override;
    void Clear() override;

private:
    TComboBox* FCombo;
};

class TComboBox : public TWidget<QComboBox> {
public:
    explicit TComboBox(QWidget* parent);
    TStrings* Items() { return &FItems; }
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int index);
    QString Text() const { return currentText(); }
    void SetText(const QString& text);
    void SetDropDownCount(int rows) { setMaxVisibleItems(rows); }
    // Names the text field inside too, which assistive technology lists on its own.
    void SetAccessibleName(const QString& name) override;
    TNotifyEvent OnChange;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TComboBoxItems;
    void Edited(const QString& text);
    void Picked(int index);
    TComboBoxItems FItems{this};
    int FItemIndex = -1;
    bool FDeleting = false;
};
