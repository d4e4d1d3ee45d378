#pragma once
// What a window says to an X11 desktop beyond what Qt says for it, and what it hears from the
// desktop beyond what Qt passes on. Everywhere but on X11 each call does nothing (and
// FrameExtentsKnown() is true: there the platform knows a frame's extents at once).

#include <QRect>
#include <functional>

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

// Writes an empty title, which Qt would replace with the application's name.
void WriteEmptyX11Title(QWidget* window);

// Rewrites the functions of the window's Motif hints after Qt has written them (Qt adds
// resizing whenever any function is named). Its decorations stay as Qt wrote them, less the
// resize handles when resizing is not offered.
void WriteX11Functions(QWidget* window, const WindowFunctions& functions);

// Places a window without a frame: its own top-left at the given point. Qt would place it
// through frame extents that some window managers leave in place when a frame goes.
void PlaceFramelessX11Window(QWidget* window, const QRect& bounds);

// Calls `published` each time the desktop publishes new frame extents for the window, once Qt
// has seen them too. The call stops with the window.
void WatchFrameExtents(QWidget* window, std::function<void()> published);
