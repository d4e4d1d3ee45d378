#pragma once
// What a window says to an X11 desktop beyond what Qt says for it, and what it hears from the
// desktop beyond what Qt passes on. Everywhere but on X11 each call does nothing, and each
// question has the answer that lets the caller go on at once. Nothing here waits: what the
// window manager does in answer is heard later, through WatchX11Window().

#include <QMargins>
#include <QRect>
#include <functional>
#include <optional>

class QWidget;

// The functions a window manager offers the user for a window (the Motif hints' functions);
// moving is always offered.
struct WindowFunctions {
    bool resize = true;
    bool minimize = true;
    bool maximize = true;
    bool close = true;
};

// Whether the program's windows are shown through Qt's X11 platform.
bool IsX11Desktop();

// The X server counts device pixels, Qt's widgets pixels of the design, which a scale factor
// makes larger. Qt keeps a screen's corner where the server has it and scales from there, as
// these do for a rectangle on the window's screen.
QRect ToDevicePixels(const QWidget* window, const QRect& r);
QRect FromDevicePixels(const QWidget* window, const QRect& r);

// Writes an empty title, which Qt would replace with the application's name.
void WriteEmptyX11Title(QWidget* window);

// Rewrites the functions of the window's Motif hints after Qt has written them (Qt adds
// resizing whenever any function is named). Its decorations stay as Qt wrote them, less the
// resize handles when resizing is not offered.
void WriteX11Functions(QWidget* window, const WindowFunctions& functions);

// Places a window, inside and frame, in device pixels, as the window manager reads a request: by
// the corner its gravity names (Qt gives a window static gravity, or north-west once it is moved by
// its frame). Qt would place a window through its own idea of where it stands, which takes a
// request the window manager refused for done, or frame extents some window managers leave in
// place when a frame goes.
void PlaceX11Window(QWidget* window, const QRect& inside, const QMargins& frame);

// Where the window's inside stands on the screen as the X server has it, in device pixels,
// which is where the
// window manager has put it. Qt's own geometry takes a move or resize for done as soon as it is
// asked for, and a window manager may refuse one. Nothing off X11 or before the window exists.
std::optional<QRect> X11ClientGeometry(const QWidget* window);

// Tells Qt where the X server has the window, when Qt thinks it elsewhere: Qt reads the place
// of a window just framed from the frame as it was a moment before, and under openbox a
// frameless window then counts itself at the screen's corner, with its menus and lists there.
void TellQtX11Geometry(QWidget* window);

// Whether the window manager has let go of a window that has been hidden, giving it back to the
// root window: until then it may still move the window, and drops requests for it. True off X11
// and for a window that does not exist yet.
bool X11Released(const QWidget* window);

// The frame extents the window manager has published for the window (_NET_FRAME_EXTENTS), in
// device pixels, read from the server: Qt works them out from the windows around its own, and while
// a window manager is still making a frame (KWin makes it one pixel wide first) that gives
// nonsense.
std::optional<QMargins> X11FrameExtents(const QWidget* window);

// Asks the window manager what frame it will give the window once it is mapped
// (_NET_REQUEST_FRAME_EXTENTS); the answer is published as the window's extents. The window
// must not be mapped yet. False where the window manager does not take the question.
bool RequestX11FrameExtents(QWidget* window);

// The part of the screen the window manager leaves to windows on the current desktop
// (_NET_WORKAREA), in device pixels: the screens less the desktop's panels. Nothing where it
// publishes none.
std::optional<QRect> X11WorkArea();

// Whether the window manager shows the window maximised (_NET_WM_STATE), which Qt may not have
// heard yet; and the request to show it unmaximised.
bool X11Maximised(const QWidget* window);
void RequestX11Unmaximised(QWidget* window);

// What the desktop did to a window, as WatchX11Window() hears it.
enum class X11Heard {
    // New frame extents were published.
    FrameExtents,
    // The window manager took the window into a frame or gave it back to the root window.
    Reparented,
};

// Calls `heard` each time the desktop does one of those to the window, once Qt has seen the
// same event. The calls stop with the window.
void WatchX11Window(QWidget* window, std::function<void(X11Heard)> heard);
