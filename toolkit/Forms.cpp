#include "Forms.h"

#include "Application.h"
#include "Menus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// The window's client area. A context-menu request that reaches it, from any control that has
// no menu of its own, opens the window's context menu: at the pointer for a mouse click, at the
// client area's top-left corner for the keyboard.
class TFormClient : public QWidget {
public:
    TFormClient(TForm* form) : FForm(form)
    {
        setAutoFillBackground(true);
        setAttribute(Qt::WA_StaticContents);
    }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? FForm->ClientOrigin()
                                                                         : event->globalPos();
        FForm->PopupContextMenu(at);
    }

private:
    TForm* FForm;
};

bool resizable(TFormBorderStyle style)
{
    return style == bsSizeable || style == bsSizeToolWin;
}

Qt::WindowFlags flagsFor(TFormBorderStyle style)
{
    constexpr auto titled = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    switch (style) {
    case bsNone:
        return Qt::Window | Qt::FramelessWindowHint;
    case bsSingle:
        return Qt::Window | titled | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
               Qt::WindowCloseButtonHint;
    case bsSizeable:
        return Qt::Window;
    case bsDialog:
        // A plain top-level window with a title and a close box only: a real dialog type
        // would lose the program's taskbar entry on many desktops.
        return Qt::Window | titled | Qt::WindowCloseButtonHint;
    case bsToolWindow:
    case bsSizeToolWin:
        return Qt::Tool | titled | Qt::WindowCloseButtonHint;
    }
    return Qt::Window;
}

void writeEmptyX11Title(WId window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window)
        return;
    auto atom = [&](const char* name) -> xcb_atom_t {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    };
    const xcb_atom_t netWmName = atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    const auto id = xcb_window_t(window);
    if (netWmName != xcb_atom_t(XCB_ATOM_NONE) && utf8 != xcb_atom_t(XCB_ATOM_NONE))
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netWmName, utf8, 8, 0, "");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        0, "");
    xcb_flush(connection);
}

bool platformBlendsWindows()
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
    FClient = new TFormClient(this);
    FScroll->setWidget(FClient);
    setCentralWidget(FScroll);
    ApplyColor();

    auto* shiftF10 = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(shiftF10, &QShortcut::activated, this, [this] { PopupContextMenu(ClientOrigin()); });
}

TForm::~TForm() = default;

void TForm::SetCaption(const QString& caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    // Qt reads "[*]" in a title as a placeholder; doubling it makes it literal.
    QString title = caption;
    title.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
    setWindowTitle(title);
    if (caption.isEmpty())
        ClearNativeTitle();
}

void TForm::ClearNativeTitle()
{
    // Qt's X11 layer shows the application's name in place of an empty title; the window's
    // title is its caption, so an empty caption is written as it is, through the X connection
    // Qt already has.
    if (FCaption.isEmpty() && testAttribute(Qt::WA_WState_Created))
        writeEmptyX11Title(winId());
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

void TForm::SetBounds(int left, int top, int width, int height)
{
    const QRect outer(left, top, width, height);
    if (outer == FOuter)
        return;
    FOuter = outer;
    FFitting = true;
    const QMargins frame = KnownFrame();
    move(left, top);
    QMainWindow::resize(width - frame.left() - frame.right(),
                        height - frame.top() - frame.bottom());
    FFitting = false;
}

QMargins TForm::KnownFrame() const
{
    if (FFrame.left() >= 0)
        return FFrame;
    return windowHandle() ? windowHandle()->frameMargins() : QMargins();
}

void TForm::resize(const QSize& size)
{
    // The program's own new size is the window's, even while a new frame settles.
    const QMargins frame = KnownFrame();
    FOuter.setSize(size.grownBy(frame));
    FSettling = false;
    QMainWindow::resize(size);
}

void TForm::SetContentSize(int width, int height)
{
    FClient->setMinimumSize(width, height);
}

void TForm::FitFrame()
{
    QWindow* window = windowHandle();
    // A maximised or minimised window is the desktop's to size; it is fitted once it is back.
    if (!window || !isVisible() || windowState() != Qt::WindowNoState)
        return;
    const QMargins frame = window->frameMargins();
    if (frame == FFrame && !(FSettling && frameGeometry() != FOuter))
        return;
    FFrame = frame;
    const QSize client(FOuter.width() - frame.left() - frame.right(),
                       FOuter.height() - frame.top() - frame.bottom());
    FFitting = true;
    if (resizable(FBorderStyle)) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        QMainWindow::resize(client);
    } else {
        setFixedSize(client);
    }
    // A frame of another thickness moves the client area; the frame stays where it was.
    if (frameGeometry().topLeft() != FOuter.topLeft())
        move(FOuter.topLeft());
    FFitting = false;
}

bool TForm::event(QEvent* event)
{
    const bool result = QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::ApplicationPaletteChange:
        SchemeChanged();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (FFitting)
            break;
        // While a frame's extents are not fitted yet, the geometry is in passing.
        if (windowHandle() && windowHandle()->frameMargins() != FFrame) {
            FitFrame();
            break;
        }
        if (!isVisible() || windowState() != Qt::WindowNoState)
            break;
        if (FSettling) {
            // The desktop may place and size a new frame on its own for a moment; the frame
            // keeps the outer bounds it had.
            FitFrame();
            break;
        }
        FOuter = frameGeometry();
        break;
    case QEvent::Show:
    case QEvent::WindowActivate:
    case QEvent::WindowStateChange:
        FitFrame();
        break;
    default:
        break;
    }
    return result;
}

void TForm::SchemeChanged()
{
    // Qt tells only windows of a new desktop scheme, and passes it on only to widgets whose
    // palette is inherited; every control with a system colour of its own looks it up again.
    if (FColor.IsSystem())
        ApplyColor();
    for (QWidget* child : FClient->findChildren<QWidget*>()) {
        if (auto* control = dynamic_cast<TControl*>(child))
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
    const bool wasVisible = isVisible();
    const bool wasActive = isActiveWindow();
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (focus && focus->window() != this)
        focus = nullptr;
    if (!focus)
        focus = focusWidget();
    const QRect outer = FOuter;
    Qt::WindowStates state = windowState();
    if (FBorderStyle == bsDialog || FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin)
        state &= ~(Qt::WindowMaximized | Qt::WindowMinimized);

    // Changing the flags re-creates the native frame and hides the window.
    setWindowFlags(flagsFor(FBorderStyle));
    setAttribute(Qt::WA_QuitOnClose, true);
    if (FMenu)
        menuBar()->setVisible(FBorderStyle != bsDialog);
    const auto policy = resizable(FBorderStyle) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    FScroll->setHorizontalScrollBarPolicy(policy);
    FScroll->setVerticalScrollBarPolicy(policy);

    // The new frame's extents are known only once it is shown; until then the old ones stand
    // in, and the window is fitted to the same outer size as soon as they arrive.
    QMargins guess = FFrame.left() < 0 && windowHandle() ? windowHandle()->frameMargins() : FFrame;
    if (FBorderStyle == bsNone)
        guess = QMargins();
    FFrame = QMargins(-1, -1, -1, -1);
    FSettling = true;
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    FOuter = outer;
    if (!(state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        FFitting = true;
        move(outer.topLeft());
        QMainWindow::resize(outer.width() - guess.left() - guess.right(),
                            outer.height() - guess.top() - guess.bottom());
        FFitting = false;
    }

    if (wasVisible) {
        setWindowState(state);
        show();
        ClearNativeTitle();
        // The desktop does not give a re-created frame the keyboard by itself. Qt forgets that
        // the window was active when it hid it, while the platform may still count it as
        // focused and then sends no activation back; so Qt is told as well.
        if (wasActive) {
            activateWindow();
            if (QGuiApplication::focusWindow() == windowHandle() && !isActiveWindow())
                QApplication::setActiveWindow(this);
        }
        FitLater();
    }
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
    for (QWidget* child : FClient->findChildren<QWidget*>()) {
        if (auto* control = dynamic_cast<TControl*>(child))
            control->FrameRecreated();
    }
    ApplyOpacity();
}

void TForm::FitLater()
{
    // Window managers publish the frame's extents a little after mapping it, and may place a
    // frame made anew on their own meanwhile. A new frame is fitted back to the outer bounds
    // it had until it has held them at two checks in a row, or until the last check.
    const int generation = ++FFitGeneration;
    auto held = std::make_shared<int>(0);
    QPointer<TForm> self(this);
    for (int delay : {0, 50, 200, 1000})
        QTimer::singleShot(delay, this, [self, delay, generation, held] {
            if (!self || generation != self->FFitGeneration)
                return;
            self->FitFrame();
            const bool holds = self->isVisible() && self->windowState() == Qt::WindowNoState &&
                               self->frameGeometry() == self->FOuter;
            *held = holds ? *held + 1 : 0;
            if (*held >= 2 || delay == 1000)
                self->FSettling = false;
        });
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
    if (!platformBlendsWindows())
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
    show();
    ClearNativeTitle();
    FitLater();
}

bool TForm::CloseQuery()
{
    if (!OnCloseQuery)
        return true;
    bool canClose = true;
    const auto handler = OnCloseQuery;
    TApplication::Guard([&] { canClose = handler(this); });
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
