#pragma once
// Radio buttons and the radio group.
//
// Radio buttons that share a parent form one group: checking one unchecks the others.
// Events:
// - TRadioButton raises OnClick when it goes from unchecked to checked: by a mouse click, by
//   Space, by the keyboard focus arriving on it, or by SetChecked(true). A click on the button
//   that is already checked raises nothing. The arrow keys move the focus within the group,
//   Right and Down to the next button in the order they were created, Left and Up to the
//   previous one, wrapping round, and the button the focus arrives on is checked.
// - TRadioGroup raises OnClick when one of its items goes from unchecked to checked, by the
//   same user actions or by SetItemIndex; its ItemIndex is already updated then. Clicks on
//   the group's frame or caption raise nothing.
// A radio button is a tab stop only while it is checked, so Tab reaches a group through its
// checked button, and a group with none checked not at all.

#include "Controls.h"

#include <QGroupBox>
#include <QRadioButton>
#include <vector>

class QButtonGroup;

class TRadioButton : public TWidget<QRadioButton> {
public:
    explicit TRadioButton(QWidget* parent);
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked);
    TNotifyEvent OnClick;

protected:
    // The whole button, as the window sizes it, takes a click, not only its circle and caption.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void Toggled(bool on);
};

class TRadioGroup;

class TRadioGroupItems : public TStrings {
public:
    explicit TRadioGroupItems(TRadioGroup* group) : FGroup(group) {}
    int Count() const override;
    QString Strings(int index) const override;
    void Add(const QString& s) override;
    void Clear() override;

private:
    TRadioGroup* FGroup;
};

class TRadioGroup : public TWidget<QGroupBox> {
public:
    explicit TRadioGroup(QWidget* parent);
    QString Caption() const { return title(); }
    void SetCaption(const QString& caption);
    TStrings* Items() { return &FItems; }
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int index);
    // The item buttons, each placed at its row.
    TRadioButton* Buttons(int index) const { return FButtons.at(std::size_t(index)); }
    TNotifyEvent OnClick;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TRadioGroupItems;
    void ArrangeButtons();
    TRadioGroupItems FItems{this};
    std::vector<TRadioButton*> FButtons;
    int FItemIndex = -1;
};
