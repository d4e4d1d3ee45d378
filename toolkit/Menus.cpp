#include "Menus.h"

#include <QMenuBar>
#include <QMouseEvent>

namespace {

// A menu in which a click on a separator does nothing at all: Qt would close the menu.
class MenuPopup : public QMenu {
public:
    using QMenu::QMenu;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (QAction* action = actionAt(event->position().toPoint());
            action && action->isSeparator()) {
            event->accept();
            return;
        }
        QMenu::mouseReleaseEvent(event);
    }
};

} // namespace

TMenuItem::TMenuItem(QObject* owner) : QObject(owner), FAction(new QAction(this))
{
    // Plain text: "&" in a caption is shown as it is, so no item gets an accelerator.
    connect(FAction, &QAction::triggered, this, [this] { RaiseEvent(this, OnClick); });
}

TMenuItem::~TMenuItem()
{
    delete FSubmenu;
}

void TMenuItem::SetCaption(const QString& caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    const bool separator = caption == QLatin1String("-");
    FAction->setSeparator(separator);
    // A separator with a text would be drawn as a section heading, the text at its left
    // and the line shortened; a separator is a plain line.
    QString text = separator ? QString() : caption;
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    FAction->setText(text);
    if (FSubmenu)
        FSubmenu->setTitle(text);
}

void TMenuItem::Add(TMenuItem* item)
{
    if (!FSubmenu) {
        FSubmenu = new MenuPopup;
        FSubmenu->setTitle(FAction->text());
        FAction->setMenu(FSubmenu);
    }
    FSubmenu->addAction(item->Action());
}

void TMainMenu::Add(TMenuItem* item)
{
    FItems.push_back(item);
    if (FBar)
        FBar->addAction(item->Action());
}

void TMainMenu::AttachTo(QMenuBar* bar)
{
    FBar = bar;
    for (TMenuItem* item : FItems)
        bar->addAction(item->Action());
}

TPopupMenu::TPopupMenu(QObject* owner) : QObject(owner), FMenu(new MenuPopup) {}

TPopupMenu::~TPopupMenu()
{
    delete FMenu;
}

void TPopupMenu::Add(TMenuItem* item)
{
    FMenu->addAction(item->Action());
}

void TPopupMenu::Popup(const QPoint& globalPos)
{
    FMenu->popup(globalPos);
}
