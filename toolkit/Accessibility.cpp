// The factory that gives each control the interface written for it, here and in the
// Accessible* files, and leaves every other widget to Qt.

#include "Accessibility.h"

#include "AccessibleCaption.h"
#include "AccessibleMemo.h"
#include "ComboBox.h"
#include "Memo.h"
#include "Panels.h"
#include "StdControls.h"

namespace {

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
