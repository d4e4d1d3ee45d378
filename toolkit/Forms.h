#pragma once
// A top-level window. Its client area is the surface the controls are placed on; the window's
// colour and font are the client area's, so the controls that follow the window inherit them
// from there, while the menu bar keeps the desktop's look.
//
// Geometry. Left, Top, Width and Height are the outer frame's, as the desktop places it.
// The client area shows scroll bars when it is smaller than its contents, for the resizable
// border styles only. A frame made anew by a border-style change keeps the outer bounds the
// window had, whatever the desktop does with it while it settles.
//
// Events. OnCloseQuery is asked before every close; the form raises no other event. Setting a
// property to the value it has does nothing. A border-style change re-creates the native
// frame: the content of every control survives it, no control raises an event, the focus
// returns to the control that had it, and the client area is repainted.

#include "Controls.h"

#include <QMainWindow>
#include <QMargins>
#include <QPointer>

class QScrollArea;
class TMainMenu;
class TPopupMenu;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

class TForm : public QMainWindow, public TObject {
public:
    TForm();
    ~TForm() override;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);

    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    QFont Font() const;
    void SetFont(const QFont& font);

    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle style);

    bool AlphaBlend() const { return FAlphaBlend; }
    void SetAlphaBlend(bool on);
    int AlphaBlendValue() const { return FAlphaBlendValue; }
    void SetAlphaBlendValue(int value);

    // The outer frame.
    int Left() const { return FOuter.x(); }
    int Top() const { return FOuter.y(); }
    int Width() const { return FOuter.width(); }
    int Height() const { return FOuter.height(); }
    void SetBounds(int left, int top, int width, int height);
    // The client area's size, as the program asks for it: the outer bounds follow.
    void resize(const QSize& size);
    void resize(int width, int height) { resize(QSize(width, height)); }

    // The extent of the client area's contents, beyond which it scrolls.
    void SetContentSize(int width, int height);

    void SetMenu(TMainMenu* menu);
    void SetPopupMenu(TPopupMenu* menu);
    TPopupMenu* PopupMenu() const { return FPopupMenu; }

    QWidget* ActiveControl() const;
    void SetActiveControl(TControl* control);

    // The surface controls are placed on.
    QWidget* Client() const { return FClient; }

    // Shows the window at its place, focusing its active control.
    void Show();
    // Asks OnCloseQuery, then closes; closing the main form ends the application.
    void Close();
    bool CloseQuery();
    std::function<bool(TObject* Sender)> OnCloseQuery;

    // Opens the context menu, at a global position.
    void PopupContextMenu(const QPoint& globalPos);
    // Where the keyboard opens the context menu: the top-left corner of the client area shown.
    QPoint ClientOrigin() const;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ApplyColor();
    void SchemeChanged();
    void ClearNativeTitle();
    void ApplyOpacity();
    void ApplyBorderStyle();
    void FitFrame();
    void FitLater();
    QMargins KnownFrame() const;

    QString FCaption;
    QScrollArea* FScroll = nullptr;
    QWidget* FClient = nullptr;
    TMainMenu* FMenu = nullptr;
    TPopupMenu* FPopupMenu = nullptr;
    QPointer<QWidget> FActiveControl;
    TColor FColor = clBtnFace;
    TFormBorderStyle FBorderStyle = bsSizeable;
    bool FAlphaBlend = false;
    int FAlphaBlendValue = 255;
    QRect FOuter{0, 0, 0, 0};
    QMargins FFrame;        // frame extents the client size was last fitted to
    bool FFitting = false;  // inside our own move/resize
    bool FSettling = false; // a new frame is being placed; its outer bounds stand
    int FFitGeneration = 0;
};
