#include "Forms.h"

#include "Application.h"
#include "DesktopX11.h"
#include "FormFrame.h"
#include "Menus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBoundaryFinder>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

// The window's client area. A context-menu request that reaches it, from any control that has
// no menu of its own, opens the window's context menu: at the pointer for a mouse click, at the
// focused control for the keyboard.
class FormClient : public QWidget {
public:
    FormClient(TForm* form) : FForm(form)
    {
        setAutoFillBackground(true);
        setAttribute(Qt::WA_StaticContents);
    }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? KeyboardMenuPlace(FForm)
                                                                         : event->globalPos();
        FForm->PopupContextMenu(at);
    }

private:
    TForm* FForm;
};

bool Resizable(TFormBorderStyle style)
{
    return style == bsSizeable || style == bsSizeToolWin;
}

Qt::WindowFlags FlagsFor(TFormBorderStyle style)
{
    constexpr auto Titled = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    switch (style) {
    case bsNone:
        return Qt::Window | Qt::FramelessWindowHint;
    case bsSingle:
        return Qt::Window | Titled | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
               Qt::WindowCloseButtonHint;
    case bsSizeable:
        return Qt::Window;
    case bsDialog:
        // A plain top-level window with a title and a close box only: a real dialog type
        // would lose the program's taskbar entry on many desktops.
        return Qt::Window | Titled | Qt::WindowCloseButtonHint;
    case bsToolWindow:
    case bsSizeToolWin:
        return Qt::Tool | Titled | Qt::WindowCloseButtonHint;
    }
    return Qt::Window;
}

// What a title bar shows of a caption. A window manager shapes the whole title it is given, and
// one of megabytes holds it up for minutes, with every other window waiting; a title bar shows
// a line. So the desktop gets the caption up to the last whole character (a combining sequence
// or a surrogate pair is never cut) within its first MaxTitleLength characters.
constexpr qsizetype MaxTitleLength = 1024;

QString TitleFor(const QString& caption)
{
    QString title = caption;
    if (title.size() > MaxTitleLength) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, title);
        graphemes.setPosition(MaxTitleLength);
        if (!graphemes.isAtBoundary())
            graphemes.toPreviousBoundary();
        title.truncate(qMax<qsizetype>(0, graphemes.position()));
    }
    // Qt reads "[*]" in a title as a placeholder; doubling it makes it literal.
    title.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
    return title;
}

// What the desktop offers the user for each style. Qt writes functions of its own for the window
// flags, with resizing always among them, and writes nothing when the flags stay the same, as
// they do between the two tool frames; so every style writes its own.
WindowFunctions FunctionsFor(TFormBorderStyle style)
{
    switch (style) {
    case bsSingle:
        return {.resize = false};
    case bsNone:
        return {.resize = false, .maximize = false};
    case bsDialog:
    case bsToolWindow:
        return {.resize = false, .minimize = false, .maximize = false};
    case bsSizeToolWin:
        return {.minimize = false, .maximize = false};
    case bsSizeable:
        break;
    }
    return {};
}

// Every frame that is not resizable is given one size. That is what tells a window manager the
// window cannot be resized: GNOME's window managers ignore the functions' resize bit and take
// only the size hints for it.
bool FixedSize(TFormBorderStyle style)
{
    return !Resizable(style);
}

bool PlatformBlendsWindows()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform == QLatin1String("windows") ||
           platform == QLatin1String("cocoa");
}

} // namespace

TForm::TForm()
{
    setAttribute(Qt::WA_StaticContents);
    // Taskbars and task switchers name the window by the program, whatever its caption.
    if (Application)
        setWindowIconText(Application->Title());
    FScroll = new QScrollArea(this);
    FScroll->setFrameShape(QFrame::NoFrame);
    // The scroll area is the window's own surface, not a control: a click on the window's
    // background leaves the focus where it is, and Tab never stops there.
    FScroll->setFocusPolicy(Qt::NoFocus);
    FScroll->setWidgetResizable(true);
    FScroll->viewport()->setAttribute(Qt::WA_StaticContents);
    FClient = new FormClient(this);
    FScroll->setWidget(FClient);
    setCentralWidget(FScroll);
    FFrame = new TFormFrame(this, [this] { return ContentsClientSize(); });
    ApplyColor();

    auto* shiftF10 = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(shiftF10, &QShortcut::activated, this,
            [this] { PopupContextMenu(KeyboardMenuPlace(this)); });
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] { OpenMenuBarByKeyboard(menuBar()); });
}

TForm::~TForm() = default;

void TForm::SetCaption(const QString& caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    setWindowTitle(TitleFor(caption));
    if (caption.isEmpty())
        ClearNativeTitle();
}

void TForm::ClearNativeTitle()
{
    // Qt's X11 layer shows the application's name in place of an empty title; the window's
    // title is its caption, so an empty caption is written as it is.
    if (FCaption.isEmpty())
        WriteEmptyX11Title(this);
}

void TForm::SetColor(TColor color)
{
    if (color == FColor)
        return;
    FColor = color;
    ApplyColor();
}

void TForm::ApplyColor()
{
    QPalette palette;
    palette.setResolveMask(0);
    palette.setColor(QPalette::Window, FColor.Resolve(QApplication::palette()));
    FClient->setPalette(palette);
}

QFont TForm::Font() const
{
    return FClient->font();
}

void TForm::SetFont(const QFont& font)
{
    FClient->setFont(font);
}

int TForm::Left() const
{
    return FFrame->ScreenPlace().x();
}

int TForm::Top() const
{
    return FFrame->ScreenPlace().y();
}

int TForm::Width() const
{
    return FFrame->Outer().width();
}

int TForm::Height() const
{
    return FFrame->Outer().height();
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    const QRect outer(left, top, width, height);
    if (outer == FFrame->Outer())
        return;
    FFrame->SetOuter(outer);
}

void TForm::SetClientSize(int width, int height)
{
    FFrame->SetClientSize(QSize(width, height));
}

void TForm::SetContentSize(int width, int height)
{
    FClient->setMinimumSize(width, height);
}

QSize TForm::ContentsClientSize() const
{
    // The contents below the menu bar, which shares the client area with them.
    QSize size = FClient->minimumSize();
    if (FMenu && menuBar()->isVisibleTo(this))
        size.rheight() += menuBar()->sizeHint().height();
    return size;
}

bool TForm::event(QEvent* event)
{
    const bool result = QMainWindow::event(event);
    if (event->type() == QEvent::ApplicationPaletteChange)
        SchemeChanged();
    return result;
}

void TForm::SchemeChanged()
{
    // Qt tells only windows of a new desktop scheme, and passes it on only to widgets whose
    // palette is inherited; every control with a system colour of its own looks it up again.
    if (FColor.IsSystem())
        ApplyColor();
    for (QWidget* child : FClient->findChildren<QWidget*>()) {
        if (TControl* control = TControl::From(child))
            control->SchemeChanged();
    }
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    if (style == FBorderStyle)
        return;
    FBorderStyle = style;
    ApplyBorderStyle();
}

void TForm::ApplyBorderStyle()
{
    // A change made while the window waits for the desktop to show the last one counts the
    // window as shown.
    const bool wasVisible = isVisible() || FFrame->Waiting();
    FReactivate = FReactivate || isActiveWindow();
    // The control that has the focus keeps it, whichever window the application counts active.
    FRefocus = QApplication::focusWidget();
    if (FRefocus && FRefocus->window() != this)
        FRefocus = nullptr;
    if (!FRefocus)
        FRefocus = focusWidget();
    const Qt::WindowStates before = windowState();
    Qt::WindowStates state = before;
    if (FBorderStyle == bsDialog || FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin)
        state &= ~(Qt::WindowMaximized | Qt::WindowMinimized);

    // Changing the flags re-creates the native frame and hides the window. The two tool frames
    // have the same flags, which Qt then leaves alone: the window is hidden here, so that the
    // window manager frames it anew and reads its new functions.
    FFrame->Renewing();
    if (windowFlags() == FlagsFor(FBorderStyle))
        hide();
    setWindowFlags(FlagsFor(FBorderStyle));
    setAttribute(Qt::WA_QuitOnClose, true);
    if (FMenu)
        menuBar()->setVisible(FBorderStyle != bsDialog);
    FFrame->Renewed({.frameless = FBorderStyle == bsNone,
                     .fixed = FixedSize(FBorderStyle),
                     .tool = FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin});
    if (wasVisible) {
        setWindowState(state);
        ShowFrame(state, before & ~state, true);
    } else {
        FrameRenewed();
    }
}

// Both a first show and a new border style show the window through these steps:
//  1. The native window is made, and our functions replace Qt's before it is mapped.
//  2. The frame waits, hidden, for the desktop to let go of an old frame and to say what the new
//     one will be, and places the window for it (TFormFrame::Show).
//  3. The window is mapped there, and an empty caption is written as it is.
//  4. A window that was active gets the keyboard back.
//  5. After a new border style, what the client area and the controls need of the new frame:
//     the scroll bars' policy, the focus back, each control's own renewal, the opacity.
//  6. The frame is fitted until it settles (TFormFrame).
void TForm::ShowFrame(Qt::WindowStates state, Qt::WindowStates left, bool renewed)
{
    CreateNativeWindow();
    FFrame->Show(state, left, [this, renewed] {
        show();
        ClearNativeTitle();
        // The desktop does not give a re-created frame the keyboard by itself. Qt forgets that
        // the window was active when it hid it, while the platform may still count it as
        // focused and then sends no activation back; so Qt is told as well.
        if (std::exchange(FReactivate, false)) {
            activateWindow();
            if (QGuiApplication::focusWindow() == windowHandle() && !isActiveWindow())
                QApplication::setActiveWindow(this);
        }
        if (renewed)
            FrameRenewed();
    });
}

void TForm::FrameRenewed()
{
    // A hidden scroll area takes a new policy only at its next resize, which a frame of the same
    // size never brings; so it is given the policy once it shows.
    const auto policy = Resizable(FBorderStyle) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    FScroll->setHorizontalScrollBarPolicy(policy);
    FScroll->setVerticalScrollBarPolicy(policy);
    if (const QPointer<QWidget> focus = std::exchange(FRefocus, nullptr))
        focus->setFocus(Qt::OtherFocusReason);
    for (QWidget* child : FClient->findChildren<QWidget*>()) {
        if (TControl* control = TControl::From(child))
            control->FrameRecreated();
    }
    ApplyOpacity();
}

void TForm::CreateNativeWindow()
{
    // Qt makes the native window when it is shown, and writes its own functions then, with
    // resizing always among them; a window manager reads them when it maps the window and
    // never again. So the window is made first, and ours replace Qt's before it is mapped.
    // New window flags leave the widget without a native window until it is made again.
    if (!testAttribute(Qt::WA_WState_Created))
        create();
    WriteX11Functions(this, FunctionsFor(FBorderStyle));
}

void TForm::SetAlphaBlend(bool on)
{
    if (on == FAlphaBlend)
        return;
    FAlphaBlend = on;
    ApplyOpacity();
}

void TForm::SetAlphaBlendValue(int value)
{
    value = std::clamp(value, 0, 255);
    if (value == FAlphaBlendValue)
        return;
    FAlphaBlendValue = value;
    ApplyOpacity();
}

void TForm::ApplyOpacity()
{
    // Where the desktop cannot blend a window the values are kept and the window stays opaque.
    if (!PlatformBlendsWindows())
        return;
    const qreal level = FAlphaBlend ? FAlphaBlendValue / 255.0 : 1.0;
    if (!qFuzzyCompare(windowOpacity(), level) || FAlphaBlend)
        setWindowOpacity(level);
}

void TForm::SetMenu(TMainMenu* menu)
{
    FMenu = menu;
    menuBar()->setNativeMenuBar(false);
    menu->AttachTo(menuBar());
}

void TForm::SetPopupMenu(TPopupMenu* menu)
{
    FPopupMenu = menu;
}

QWidget* TForm::ActiveControl() const
{
    return FActiveControl;
}

void TForm::SetActiveControl(TControl* control)
{
    FActiveControl = control ? control->Widget() : nullptr;
    if (FActiveControl)
        FActiveControl->setFocus(Qt::OtherFocusReason);
}

void TForm::Show()
{
    if (FActiveControl && !focusWidget())
        FActiveControl->setFocus(Qt::ActiveWindowFocusReason);
    ShowFrame(windowState(), {}, false);
}

bool TForm::CloseQuery()
{
    if (!OnCloseQuery)
        return true;
    bool canClose = true;
    const auto handler = OnCloseQuery;
    GuardEvent([&] { canClose = handler(this); });
    return canClose;
}

void TForm::Close()
{
    if (!CloseQuery())
        return;
    // The main form stays on screen until the application destroys it after the loop.
    if (Application && Application->MainForm() == this)
        Application->Terminate();
    else
        hide();
}

void TForm::closeEvent(QCloseEvent* event)
{
    // The desktop's close request (close box, Alt+F4, taskbar) goes the same way as ours.
    event->ignore();
    Close();
}

QPoint TForm::ClientOrigin() const
{
    // The visible part of the client area: scrolled, its own top-left is out of sight.
    return FScroll->viewport()->mapToGlobal(QPoint(0, 0));
}

void TForm::PopupContextMenu(const QPoint& globalPos)
{
    if (FPopupMenu)
        FPopupMenu->Popup(globalPos);
}
