// The one-line captions as assistive technology reads them: a label, a panel and the combo box.

#include "AccessibleCaption.h"

#include "ComboBox.h"
#include "Panels.h"
#include "StdControls.h"

#include <QAbstractItemView>
#include <QLineEdit>

#include <algorithm>

// A negative end means the end of the caption. Other offsets are clamped, with the end never
// before the start, so mid() cannot get a negative length, which it would take as the whole rest.
// For "Name", (2, -1) gives "me" and (3, 1) gives an empty string.
QString CaptionAccessible::text(int startOffset, int endOffset) const
{
    const QString caption = Caption();
    startOffset = std::clamp(startOffset, 0, int(caption.size()));
    endOffset = endOffset < 0 ? int(caption.size())
                              : std::clamp(endOffset, startOffset, int(caption.size()));
    return caption.mid(startOffset, endOffset - startOffset);
}

// The caption is taken once, so the offsets handed back fit the text returned. An offset out of
// range leaves both at -1 with empty text. Line, paragraph and no boundary all mean the whole
// caption, as there is only one line; kinds other than these and single characters go to
// PieceAround.
QString CaptionAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType type,
                                        int* startOffset, int* endOffset) const
{
    const QString caption = Caption();
    *startOffset = *endOffset = -1;
    // The position just past the last character is accepted. For single characters it gives empty
    // text with start and end both at the caption's length.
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
    const auto [start, end] = PieceAround(caption, offset, type);
    *startOffset = int(start);
    *endOffset = int(end);
    return caption.mid(start, end - start);
}

QRect CaptionAccessible::characterRect(int offset) const
{
    // Unlike textAtOffset, this refuses the position past the last character, since nothing is
    // painted there.
    if (offset < 0 || offset >= characterCount())
        return {};
    const QRect local = LocalCharacterRect(offset);
    return QRect(Owner()->mapToGlobal(local.topLeft()), local.size());
}

// Characters lie left to right, so the one under the point is found by halving.
int CaptionAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint local = Owner()->mapFromGlobal(point);
    if (!Owner()->rect().contains(local))
        return -1;
    int low = 0, high = characterCount();
    // Finds the first character whose right edge is not left of the point. With four characters 10
    // pixels wide and x at 25, the range goes from 0..4 to 0..2 to 2..2, which is character 2.
    while (low < high) {
        const int middle = (low + high) / 2;
        if (LocalCharacterRect(middle).right() < local.x())
            low = middle + 1;
        else
            high = middle;
    }
    // The search ends at the character count when the point is right of the text or the caption is
    // empty. The left edge is checked too, for a point before the first character. Height counts
    // only through the owner's rectangle above.
    return low < characterCount() && LocalCharacterRect(low).left() <= local.x() ? low : -1;
}

// -- the label

LabelAccessible::LabelAccessible(TLabel* label)
    : CaptionAccessible(label->Widget(), QAccessible::StaticText), FLabel(label)
{
}

// The space is put in only when both parts are there: "Status" and "Ready" give "Status Ready",
// while an empty part leaves the other alone.
QString LabelAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name) {
        const QString ownName = FLabel->AccessibleName();
        const QString caption = FLabel->Caption();
        if (ownName.isEmpty() || caption.isEmpty())
            return ownName.isEmpty() ? caption : ownName;
        return ownName + u' ' + caption;
    }
    return CaptionAccessible::text(t);
}

QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
LabelAccessible::relations(QAccessible::Relation match) const
{
    auto found = CaptionAccessible::relations(match);
    // The match is a set of flags, so it is tested by bit. An entry is added only when the label
    // has a focus control and Qt returns an interface for its widget, so no null target is added
    // here.
    if (match & QAccessible::Labelled) {
        if (TControl* control = FLabel->FocusControl()) {
            if (QAccessibleInterface* target =
                    QAccessible::queryAccessibleInterface(control->Widget()))
                found.append({target, QAccessible::Labelled});
        }
    }
    return found;
}

QString LabelAccessible::Caption() const
{
    return FLabel->Caption();
}

QWidget* LabelAccessible::Owner() const
{
    return FLabel->Widget();
}

// The left edge is the width of all the text before the character, measured in one piece: if "ab"
// is 14 pixels wide, "c" starts at 14. The full height lets offsetAtPoint go by x alone.
QRect LabelAccessible::LocalCharacterRect(int offset) const
{
    const QFontMetrics metrics(FLabel->Widget()->font());
    const QString caption = FLabel->Caption();
    const int left = metrics.horizontalAdvance(caption.left(offset));
    const int width = metrics.horizontalAdvance(caption.mid(offset, 1));
    return QRect(left, 0, width, FLabel->Height());
}

// -- the panel

PanelAccessible::PanelAccessible(TPanel* panel)
    : CaptionAccessible(panel->Widget(), QAccessible::Pane), FPanel(panel)
{
}

QString PanelAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Description)
        return FPanel->Caption();
    return CaptionAccessible::text(t);
}

QString PanelAccessible::Caption() const
{
    return FPanel->Caption();
}

QWidget* PanelAccessible::Owner() const
{
    return FPanel->Widget();
}

// Rounding outward to whole pixels can make neighbours share a column. offsetAtPoint then picks
// the earlier one: with an edge at 7.5, both cover x 7, and the first is found.
QRect PanelAccessible::LocalCharacterRect(int offset) const
{
    return FPanel->CharacterRect(offset).toAlignedRect();
}

// -- the combo box

ComboBoxAccessible::ComboBoxAccessible(TComboBox* combo)
    : CaptionAccessible(combo->Widget(), QAccessible::ComboBox), FCombo(combo)
{
}

QComboBox* ComboBoxAccessible::Combo() const
{
    return FCombo->Native();
}

// The list is child 0 and the text field, which only an editable box has, is child 1. child() and
// indexOfChild() must keep to the same order and count.
int ComboBoxAccessible::childCount() const
{
    return Combo()->lineEdit() ? 2 : 1;
}

QAccessibleInterface* ComboBoxAccessible::child(int index) const
{
    if (index == 0)
        return QAccessible::queryAccessibleInterface(Combo()->view());
    if (index == 1 && Combo()->lineEdit())
        return QAccessible::queryAccessibleInterface(Combo()->lineEdit());
    return nullptr;
}

// Compares the objects behind the interfaces, not the interface pointers, and gives -1 for null or
// a stranger.
int ComboBoxAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    if (child->object() == Combo()->view())
        return 0;
    if (Combo()->lineEdit() && child->object() == Combo()->lineEdit())
        return 1;
    return -1;
}

// The point is in screen coordinates, so the text field's rectangle is moved there first. Anywhere
// else, the open list included, gives null.
QAccessibleInterface* ComboBoxAccessible::childAt(int x, int y) const
{
    QLineEdit* edit = Combo()->lineEdit();
    if (edit && QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()).contains(x, y))
        return child(1);
    return nullptr;
}

QAccessibleInterface* ComboBoxAccessible::focusChild() const
{
    return Combo()->lineEdit() ? child(1) : nullptr;
}

QString ComboBoxAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return Combo()->currentText();
    // The label beside the box names it through the labelled-by relation, which screen readers
    // speak with the box. A name copied from the label would be read a second time, after the
    // label, where the screen is reviewed and the box is empty.
    if (t == QAccessible::Name)
        return Combo()->accessibleName();
    return CaptionAccessible::text(t);
}

QAccessible::State ComboBoxAccessible::state() const
{
    QAccessible::State state = CaptionAccessible::state();
    state.expandable = true;
    // The same test decides in doAction whether to open or close, so the state reported tells
    // which way the action will go.
    state.expanded = Combo()->view()->isVisible();
    state.editable = Combo()->isEditable();
    return state;
}

QStringList ComboBoxAccessible::actionNames() const
{
    return {showMenuAction(), pressAction()};
}

// Both actions do the same: they close the list if it is showing and open it if not. Other names
// are ignored.
void ComboBoxAccessible::doAction(const QString& action)
{
    if (action != showMenuAction() && action != pressAction())
        return;
    if (Combo()->view()->isVisible())
        Combo()->hidePopup();
    else
        Combo()->showPopup();
}

QString ComboBoxAccessible::Caption() const
{
    return Combo()->currentText();
}

// An editable box has its text in the field, so positions are mapped and measured there, and a
// point on the box outside the field finds no character. The cast gives both branches one pointer
// type.
QWidget* ComboBoxAccessible::Owner() const
{
    return Combo()->lineEdit() ? static_cast<QWidget*>(Combo()->lineEdit()) : Combo();
}

// Font, margins and height all come from Owner(), the widget characterRect and offsetAtPoint map
// through, so the coordinates agree. With contents starting at 2 and 14 pixels of text before it,
// a character starts at 2 + 1 + 14 = 17.
QRect ComboBoxAccessible::LocalCharacterRect(int offset) const
{
    const QFontMetrics metrics(Owner()->font());
    const QString text = Caption();
    const int left =
        Owner()->contentsRect().left() + 1 + metrics.horizontalAdvance(text.left(offset));
    return QRect(left, 0, metrics.horizontalAdvance(text.mid(offset, 1)), Owner()->height());
}
