#include "RadioButtons.h"

#include <QButtonGroup>
#include <QFontMetrics>

namespace {

// The group of radio buttons sharing a parent. An explicit group keeps the window's buttons
// apart from those inside a radio group placed on the same window.
QButtonGroup* groupOf(QWidget* parent)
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

} // namespace

TRadioButton::TRadioButton(QWidget* parent) : TWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    groupOf(parent)->addButton(this);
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
    setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
    if (on)
        RaiseEvent(this, OnClick);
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
    button->group()->setId(button, index);
    // The item's own click is the group's.
    button->OnClick = [group = FGroup, index](TObject*) {
        group->FItemIndex = index;
        RaiseEvent(group, group->OnClick);
    };
    FGroup->FButtons.push_back(button);
    FGroup->ArrangeButtons();
    button->show();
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

void TRadioGroup::ArrangeButtons()
{
    // One column of equal rows below the caption, inset from the frame.
    const int count = int(FButtons.size());
    if (count == 0)
        return;
    const int top = QFontMetrics(font()).height() + 1;
    const int rowHeight = std::max(1, (height() - top - 5) / count);
    for (int i = 0; i < count; ++i)
        FButtons[std::size_t(i)]->setGeometry(8, top + i * rowHeight, width() - 10, rowHeight);
}
