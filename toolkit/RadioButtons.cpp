#include "RadioButtons.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>

namespace {

// The group of radio buttons sharing a parent. An explicit group keeps the window's buttons
// apart from those inside a radio group placed on the same window.
QButtonGroup* GroupOf(QWidget* parent)
{
    static const char* const name = "radio-buttons";
    auto* group = parent->findChild<QButtonGroup*>(name, Qt::FindDirectChildrenOnly);
    if (!group) {
        group = new QButtonGroup(parent);
        group->setObjectName(name);
        group->setExclusive(true);
    }
    return group;
}

// Only the checked button of a group is a tab stop; the others take the focus from a click.
// Qt would rather leave the tab stop on the button that last had the focus.
void FixTabStops(QButtonGroup* group)
{
    for (QAbstractButton* button : group->buttons())
        button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

} // namespace

TRadioButton::TRadioButton(QWidget* parent) : TWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    GroupOf(parent)->addButton(this);
    connect(this, &QRadioButton::toggled, this, [this](bool on) { Toggled(on); });
}

void TRadioButton::SetCaption(const QString& caption)
{
    if (caption == text())
        return;
    setText(caption);
}

void TRadioButton::SetChecked(bool checked)
{
    if (checked == isChecked())
        return;
    if (checked) {
        setChecked(true);
        return;
    }
    // An exclusive group never lets its checked button go; unchecking from code may.
    QButtonGroup* buttons = group();
    const bool exclusive = buttons && buttons->exclusive();
    if (exclusive)
        buttons->setExclusive(false);
    setChecked(false);
    if (exclusive)
        buttons->setExclusive(true);
}

void TRadioButton::Toggled(bool on)
{
    if (QButtonGroup* buttons = group())
        FixTabStops(buttons);
    else
        setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
    if (on)
        RaiseEvent(this, OnClick);
}

void TRadioButton::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
    const bool backward = key == Qt::Key_Left || key == Qt::Key_Up;
    QButtonGroup* buttons = group();
    if (!buttons || !(forward || backward) || (event->modifiers() & ~Qt::KeypadModifier)) {
        TWidget::keyPressEvent(event);
        return;
    }
    // The group's own order, not the buttons' places on the window, decides where the
    // focus goes.
    const QList<QAbstractButton*> members = buttons->buttons();
    const qsizetype count = members.size();
    const qsizetype here = members.indexOf(Native());
    QAbstractButton* target = nullptr;
    for (qsizetype step = 1; here >= 0 && step < count && !target; ++step) {
        QAbstractButton* candidate = members.at((here + (forward ? step : count - step)) % count);
        if (candidate->isEnabled() && candidate->isVisibleTo(window()))
            target = candidate;
    }
    if (!target) {
        event->ignore();
        return;
    }
    event->accept();
    QPointer<QAbstractButton> next(target);
    target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Where the window is not active the focus is only noted, so check the button here.
    if (next && !next->isChecked())
        next->setChecked(true);
}

void TRadioButton::focusInEvent(QFocusEvent* event)
{
    QPointer<QWidget> alive(this);
    TWidget::focusInEvent(event);
    if (!alive)
        return;
    if (QButtonGroup* buttons = group())
        FixTabStops(buttons);
    // The focus arriving from the keyboard checks the button.
    const bool byKeyboard =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (byKeyboard && !isChecked())
        setChecked(true);
}

int TRadioGroupItems::Count() const
{
    return int(FGroup->FButtons.size());
}

QString TRadioGroupItems::Strings(int index) const
{
    return FGroup->Buttons(index)->Caption();
}

void TRadioGroupItems::Add(const QString& s)
{
    auto* button = new TRadioButton(FGroup);
    button->SetCaption(s);
    const int index = int(FGroup->FButtons.size());
    button->Native()->group()->setId(button->Native(), index);
    // The item's own click is the group's.
    button->OnClick = [group = FGroup, index](TObject*) {
        group->FItemIndex = index;
        RaiseEvent(group, group->OnClick);
    };
    FGroup->FButtons.push_back(button);
    FGroup->ArrangeButtons();
    button->Native()->show();
}

void TRadioGroupItems::Clear()
{
    for (TRadioButton* button : FGroup->FButtons)
        delete button;
    FGroup->FButtons.clear();
    FGroup->FItemIndex = -1;
}

TRadioGroup::TRadioGroup(QWidget* parent) : TWidget(parent)
{
    // The keyboard reaches the group only through its chosen item.
    setFocusPolicy(Qt::NoFocus);
}

void TRadioGroup::SetCaption(const QString& caption)
{
    if (caption == title())
        return;
    setTitle(caption);
}

void TRadioGroup::SetItemIndex(int index)
{
    if (index < -1 || index >= int(FButtons.size()) || index == FItemIndex)
        return;
    if (index == -1) {
        Buttons(FItemIndex)->SetChecked(false);
        FItemIndex = -1;
        return;
    }
    Buttons(index)->SetChecked(true);
}

void TRadioGroup::resizeEvent(QResizeEvent* event)
{
    TWidget::resizeEvent(event);
    ArrangeButtons();
}

void TRadioGroup::changeEvent(QEvent* event)
{
    TWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        ArrangeButtons();
}

void TRadioGroup::ArrangeButtons()
{
    // One column of equal rows below the caption's line and a three-pixel gap, inset from
    // the frame.
    const int count = int(FButtons.size());
    if (count == 0)
        return;
    const int top = QFontMetrics(font()).height() + 3;
    const int rowHeight = std::max(1, (height() - top - 5) / count);
    for (int i = 0; i < count; ++i)
        FButtons[std::size_t(i)]->SetBounds(8, top + i * rowHeight, width() - 10, rowHeight);
}
