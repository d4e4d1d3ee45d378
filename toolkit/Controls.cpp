#include "Controls.h"

#include <QApplication>
#include <QHash>

namespace {

// Every control by its widget. Never destroyed, so that a control outliving the program's
// statics can still leave it.
QHash<const QObject*, TControl*>& Controls()
{
    static auto* controls = new QHash<const QObject*, TControl*>;
    return *controls;
}

} // namespace

TControl::TControl(QWidget* widget) : FWidget(widget)
{
    Controls().insert(widget, this);
}

// This part of a control goes before its widget does: from here on the widget is no control.
TControl::~TControl()
{
    Controls().remove(FWidget);
}

TControl* TControl::From(const QObject* widget)
{
    return Controls().value(widget);
}

bool RaiseEvent(TControl* self, const TNotifyEvent& event)
{
    return RaiseEvent(self, self->Widget(), event);
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    FWidget->setGeometry(left, top, width, height);
}

void TControl::SetColor(TColor color)
{
    if (color == FColor && !FParentColor)
        return;
    FColor = color;
    FParentColor = false;
    ApplyColors();
}

void TControl::SetFont(const QFont& font)
{
    if (FWidget->testAttribute(Qt::WA_SetFont) && font == FWidget->font())
        return;
    FWidget->setFont(font);
}

void TControl::SetFontColor(TColor color)
{
    FHasFontColor = true;
    FFontColor = color;
    ApplyColors();
}

void TControl::SetHint(const QString& hint)
{
    FWidget->setToolTip(hint);
    // The hint hides again after two and a half seconds.
    FWidget->setToolTipDuration(2500);
}

void TControl::SetTabStop(bool tabStop)
{
    const Qt::FocusPolicy policy = FWidget->focusPolicy();
    const Qt::FocusPolicy wanted = tabStop ? Qt::FocusPolicy(policy | Qt::StrongFocus)
                                           : Qt::FocusPolicy(policy & ~Qt::TabFocus);
    if (wanted != policy)
        FWidget->setFocusPolicy(wanted);
}

void TControl::SetAccessibleName(const QString& name)
{
    if (name != FWidget->accessibleName())
        FWidget->setAccessibleName(name);
}

void TControl::ApplyColors()
{
    if (FParentColor && !FHasFontColor && !FWidget->testAttribute(Qt::WA_SetPalette))
        return;
    const QPalette scheme = QApplication::palette();
    QPalette palette;
    if (FParentColor) {
        // Only the roles set here are the control's own; the rest, its background included,
        // come from the parent.
        palette = QPalette();
        palette.setResolveMask(0);
    } else {
        palette = ExplicitPalette(scheme);
        palette.setColor(FRole, FColor.Resolve(scheme));
    }
    if (FHasFontColor) {
        const QColor text = FFontColor.Resolve(scheme);
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Text, text);
    }
    FWidget->setPalette(palette);
}
