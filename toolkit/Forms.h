#pragma once
// A top-level window. Its client area is the surface the controls are placed on; the window's
// colour and font are the client area's, so the controls that follow the window inherit them
// from there, while the menu bar keeps the desktop's look.
//
// Geometry. Left, Top, Width and Height are the outer frame's in the normal state: Left and Top
// in screen pixels from the primary monitor's corner, as the desktop counts them at any scale,
// Width and Height in pixels of the design, which a scale factor makes larger. What the
// desktop does with the window is the desktop's, and the form follows it; the program's own
// bounds are fitted only to a frame the form made itself (see FormFrame.h), kept whole inside
// the desktop's work area. The client area
// shows scroll bars when it is smaller than its contents, for the resizable border styles only.
// A frame made anew by a border-style change keeps the outer bounds the window had.
//
// Title. The caption is kept whole; the desktop is given as much of it as a title bar can show.
//
// Events. OnCloseQuery is asked before every close; the form raises no other event. Setting a
// property to the value it has does nothing. A border-style change re-creates the native
// frame: the content of every control survives it, no control raises an event, the focus
// returns to the control that had it, and the client area is repainted.

#include "Controls.h"

#include <QMainWindow>
#include <QPointer>

class TFormFrame;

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

    // The outer frame in the normal state (see Geometry above).
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetBounds(int left, int top, int width, int height);
    // The client area's size, as the program asks for it: the outer bounds follow.
    void SetClientSize(int width, int height);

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
    void CreateNativeWindow();
    void ShowFrame(Qt::WindowStates state, Qt::WindowStates left, bool renewed);
    void FrameRenewed();
    QSize ContentsClientSize() const;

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
    TFormFrame* FFrame = nullptr;
    // The window had the keyboard when a new frame was asked for, and gets it back once shown.
    bool FReactivate = false;
    // The control that had the focus then, which has it again.
    QPointer<QWidget> FRefocus;
};
