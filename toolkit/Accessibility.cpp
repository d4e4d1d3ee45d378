#include "Accessibility.h"

#include "Panels.h"
#include "StdControls.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// A label's name is its caption, or the accessible name given to it; with such a name, the
// caption is its description.
class LabelAccessible : public QAccessibleWidget {
public:
    explicit LabelAccessible(TLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        const auto* label = static_cast<const TLabel*>(widget());
        const QString ownName = label->accessibleName();
        if (t == QAccessible::Name)
            return ownName.isEmpty() ? label->Caption() : ownName;
        if (t == QAccessible::Description && !ownName.isEmpty())
            return label->Caption();
        return QAccessibleWidget::text(t);
    }
};

// Assistive technology sees a panel, not a frame (which it would take for a window), with the
// caption as its description.
class PanelAccessible : public QAccessibleWidget {
public:
    explicit PanelAccessible(TPanel* panel) : QAccessibleWidget(panel, QAccessible::Pane) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description)
            return static_cast<const TPanel*>(widget())->Caption();
        return QAccessibleWidget::text(t);
    }
};

// Qt asks with the name of the nearest Qt class, so each control is looked for only under
// the class it is built on.
QAccessibleInterface* NewAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("QLabel")) {
        if (auto* label = dynamic_cast<TLabel*>(object))
            return new LabelAccessible(label);
    } else if (className == QLatin1String("QFrame")) {
        if (auto* panel = dynamic_cast<TPanel*>(object))
            return new PanelAccessible(panel);
    }
    return nullptr;
}

} // namespace

void InstallAccessibility()
{
    QAccessible::installFactory(NewAccessible);
}
