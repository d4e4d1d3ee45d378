#!/usr/bin/python3
"""Driving a desktop as its user does: real X input through ``xdotool`` (keys, typing, the
pointer), the clipboard through ``xclip``, and the window manager's close requests, the one
thing the command-line tools cannot send, through libX11 with ``ctypes``.

``Input`` is mixed into ``Desktop``; beside the window queries it needs ``run(*cmd,
check=True)``, ``base_env()``, ``start_tool(cmd, log)`` for a tool that runs until the desktop
stops, ``display``, and ``tmp`` and ``programs`` to name its files.
"""

import ctypes
import ctypes.util
import os
import subprocess
import time

from waits import TIMEOUT, wait_until

SUBSTRUCTURE_NOTIFY = 1 << 19
SUBSTRUCTURE_REDIRECT = 1 << 20


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def send_client_message(display, target, window, message_type, data, mask):
    """Sends one 32-bit ClientMessage on ``display``, as a pager or the window manager would.

    ``target`` is the window the event is sent to (``None`` = the root),
    ``window`` the window it is about; ``data`` holds up to five longs, where
    a string is taken as an atom name.
    """
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError("cannot open display %s" % display)
    try:
        ev = _XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.send_event = 1
        ev.xclient.window = window
        ev.xclient.message_type = x11.XInternAtom(dpy, message_type.encode(), 0)
        ev.xclient.format = 32
        for i, v in enumerate(data):
            ev.xclient.data[i] = x11.XInternAtom(dpy, v.encode(), 0) if isinstance(v, str) else v
        dest = x11.XDefaultRootWindow(dpy) if target is None else target
        if not x11.XSendEvent(dpy, dest, 0, mask, ctypes.byref(ev)):
            raise RuntimeError("XSendEvent failed")
        x11.XSync(dpy, 0)
    finally:
        x11.XCloseDisplay(dpy)


class Input:
    """Keys, pointer, clipboard and window-manager requests, as the user gives them."""

    # -- keys

    def activate(self, win):
        """Gives ``win`` the focus through the window manager and waits for it."""
        self.run("xdotool", "windowactivate", "--sync", str(win))
        wait_until(lambda: self.active_window() == win, "window %#x to be active" % win)

    def key(self, win, *keysyms):
        """Presses and releases each key (X keysym names, "ctrl+a" style
        chords allowed) with real input; activates ``win`` first unless None."""
        if win is not None:
            self.activate(win)
        self.run("xdotool", "key", "--delay", "40", *keysyms)

    def type(self, text):
        """Types ``text`` into whatever has the focus (Unicode included).

        xdotool types a character missing from the keyboard map by remapping a spare key just
        before pressing it; if the program has not read the new map yet, it sees the previous
        character. So runs of plain ASCII go in one call, and every other character on its own,
        paced, giving the program time to read each new map: a program says nothing when it
        has read a keyboard map, so there is no condition to wait for. Text that must arrive
        whatever the pace is better pasted.
        """
        run = ""
        for ch in text + "\0":
            if ch != "\0" and ord(ch) < 128:
                run += ch
                continue
            if run:
                self.run("xdotool", "type", "--delay", "40", "--", run)
                run = ""
            if ch != "\0":
                self.run("xdotool", "type", "--delay", "120", "--", ch)
                time.sleep(0.1)

    # -- clipboard

    def offer_clipboard(self, text):
        """Puts ``text`` on the clipboard, as another program would after the user copied it;
        the offering program (xclip) serves it until the desktop stops. xclip ends on the first
        X error, as when a program that asked for a large text goes away during the transfer
        (KWin asks for every new clipboard); it is then started again."""
        n = len(self.programs)
        path = os.path.join(self.tmp, "clipboard%d.txt" % n)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        offering = []

        def offered():
            if not offering or offering[-1].poll() is not None:
                offering.append(self.start_tool(
                    ["xclip", "-selection", "clipboard", "-quiet", "-i", path],
                    "xclip%d-%d.log" % (n, len(offering))))
            # Asked for what it offers, not for the text: a text of megabytes takes long to
            # come across on a busy machine.
            # xclip serves one request at a time, and may still be busy with the last paste.
            try:
                r = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"],
                                   env=self.base_env(), stdin=subprocess.DEVNULL,
                                   capture_output=True, timeout=TIMEOUT / 3)
            except subprocess.TimeoutExpired:
                return False
            return offering[-1].poll() is None and r.returncode == 0 and \
                b"UTF8_STRING" in r.stdout
        wait_until(offered, "the clipboard to offer the text", timeout=3 * TIMEOUT)

    def paste(self, text):
        """Pastes ``text`` into whatever has the focus with Ctrl+V, through the clipboard."""
        self.offer_clipboard(text)
        self.key(None, "ctrl+v")

    # -- pointer

    def pointer(self):
        """Where the pointer is on the screen, as (x, y)."""
        out = self.run("xdotool", "getmouselocation", "--shell")
        where = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(where["X"]), int(where["Y"])

    def move(self, x, y):
        # xdotool's --sync waits for the pointer to move, and it does not when it is there
        # already: then xdotool waits some seconds for nothing.
        if self.pointer() != (x, y):
            self.run("xdotool", "mousemove", "--sync", str(x), str(y))

    def click(self, x, y, button=1):
        """Moves the pointer to screen (x, y) and clicks ``button`` there."""
        self.move(x, y)
        self.run("xdotool", "click", str(button))

    def press(self, x, y, button=1):
        self.move(x, y)
        self.run("xdotool", "mousedown", str(button))

    def release(self, button=1):
        self.run("xdotool", "mouseup", str(button))

    def drag(self, x0, y0, x1, y1, steps=20, button=1):
        """Presses at (x0, y0), moves in ``steps`` steps to (x1, y1), releases."""
        self.press(x0, y0, button)
        for i in range(1, steps + 1):
            self.move(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps))
        self.release(button)

    # -- the window manager

    def close_via_wm(self, win, how="request"):
        """Closes ``win`` the way the desktop does, never destroying it by force.

        ``how``: "request" sends _NET_CLOSE_WINDOW to the root as a taskbar or
        pager does (the window manager then sends WM_DELETE_WINDOW); "alt+F4" presses
        the window manager's close key on the active window; "delete" sends
        WM_DELETE_WINDOW straight to the window; "close button" clicks the
        close button at the right end of the title bar.
        """
        if how == "request":
            send_client_message(self.display, None, win, "_NET_CLOSE_WINDOW",
                                [0, 2],  # CurrentTime, from a pager
                                SUBSTRUCTURE_NOTIFY | SUBSTRUCTURE_REDIRECT)
        elif how == "alt+F4":
            self.key(win, "alt+F4")
        elif how == "delete":
            send_client_message(self.display, win, win, "WM_PROTOCOLS",
                                ["WM_DELETE_WINDOW", 0], 0)
        elif how == "close button":
            x, y, w, _ = self.outer_geometry(win)
            left, right, top, _ = self.frame_extents(win)
            # Every window manager here ends the title bar with the close button (openbox's
            # default layout "NLIMC" too), a square about as high as the title bar's inside.
            self.click(x + w - right - top // 2 - 1, y + top // 2)
        else:
            raise ValueError(how)
