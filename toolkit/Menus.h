#pragma once
// Menus: the window's menu bar and its context menu, made of menu items.
//
// Events. A menu item raises OnClick when the user chooses it, by mouse or keyboard. A caption
// of "-" makes the item a separator, which cannot be chosen. No item here has a shortcut.

#include "Classes.h"

#include <QAction>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <vector>

class QMenuBar;
class QWidget;

// Where a menu asked for from the keyboard (the Menu key, Shift+F10) opens, on the screen: at
// the caret of the text control that has the window's focus, at the current item of a list,
// and at the centre of any other control; at the window's centre when nothing has the focus.
// This is where Qt's and GTK's own context menus open.
QPoint KeyboardMenuPlace(const QWidget* window);

// Opens the menu bar from the keyboard, as GNOME's programs do on F10 and as a tap of Alt does:
// the first menu is highlighted and the arrow keys then open and move along the menus and
// their items; Escape closes a menu and a second Escape, or F10 again, leaves the bar.
void OpenMenuBarByKeyboard(QMenuBar* bar);

class TMenuItem : public QObject, public TObject {
public:
    explicit TMenuItem(QObject* owner);
    ~TMenuItem() override;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);

    // Appends a sub-item; the item then opens a submenu.
    void Add(TMenuItem* item);

    TNotifyEvent OnClick;

    QAction* Action() const { return FAction; }

private:
    QString FCaption;
    QAction* FAction;
    QMenu* FSubmenu = nullptr;
};

class TMainMenu : public QObject, public TObject {
public:
    explicit TMainMenu(QObject* owner) : QObject(owner) {}
    void Add(TMenuItem* item);
    void AttachTo(QMenuBar* bar);

private:
    std::vector<TMenuItem*> FItems;
    QPointer<QMenuBar> FBar;
};

class TPopupMenu : public QObject, public TObject {
public:
    explicit TPopupMenu(QObject* owner);
    ~TPopupMenu() override;
    void Add(TMenuItem* item);
    // Opens the menu at a global position; the chosen item's OnClick runs once it closes.
    void Popup(const QPoint& globalPos);
    QMenu* Menu() const { return FMenu; }

private:
    QMenu* FMenu;
};
