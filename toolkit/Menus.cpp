#include "Menus.h"

#include "Memo.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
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

QPoint KeyboardMenuPlace(const QWidget* window)
{
    const QWidget* focus = window->focusWidget();
    if (!focus || !focus->isVisible())
        return window->mapToGlobal(window->rect().center());
    // An editable combo box keeps the focus for its text field, which answers for the caret.
    if (const auto* combo = qobject_cast<const QComboBox*>(focus); combo && combo->lineEdit())
        focus = combo->lineEdit();
    // The memo knows its caret's place itself, in its viewport.
    for (const QWidget* w = focus; w && w != window; w = w->parentWidget()) {
        if (const auto* memo = dynamic_cast<const TMemo*>(TControl::From(w))) {
            const QWidget* viewport = memo->Native()->viewport();
            const QRect caret = memo->CaretRect();
            if (!caret.isNull() && viewport->rect().contains(caret.center()))
                return viewport->mapToGlobal(caret.center());
            // An empty memo draws no caret; it stands at the start of the first line.
            if (memo->CharacterCount() == 0)
                return viewport->mapToGlobal(QPoint(0, viewport->fontMetrics().height() / 2));
            return viewport->mapToGlobal(viewport->rect().center());
        }
    }
    // A control says where its caret, or its current item, is; any other says its middle.
    const QRect place = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return focus->mapToGlobal(place.isValid() ? place.center() : focus->rect().center());
}

void OpenMenuBarByKeyboard(QMenuBar* bar)
{
    if (!bar || !bar->isVisible() || bar->actions().isEmpty())
        return;
    // Qt gives the bar's keyboard mode no public call; the bar enters and leaves it on a tap
    // of Alt, which it watches for on its window: the Alt key's shortcut override, then its
    // release. F10 plays that tap, so it highlights the first menu without opening it, puts
    // the focus on the bar and, on a highlighted bar, leaves it, all as Alt does. A key event
    // of a modifier key reports that modifier's own flag flipped (X gives the state before the
    // key), so the events carry the state X would give: Alt not yet held in the press, held
    // in the release.
    QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(bar->window(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(bar->window(), &release);
}
