#!/usr/bin/python3
"""The X server and the window manager of a test desktop: Xvfb on a display number it picks
itself (``-displayfd``), and one of the window managers users run, with a private session bus
for those that want one. Each is started from a clean environment the caller gives, and
stopped by PID."""

import os
import select
import shutil
import sys
import time

import processes
from waits import TIMEOUT, Timeout, wait_until

# The tools a run needs, with the Debian package that brings each.
TOOLS = {
    "Xvfb": "xvfb",
    "xdotool": "xdotool",
    "xprop": "x11-utils",
    "xwininfo": "x11-utils",
    "xev": "x11-utils",
    "import": "imagemagick",
    "wmctrl": "wmctrl",
    "xclip": "xclip",
}

# The window managers a desktop can run, each with its command line, Debian package, whether it
# needs a session bus of its own and any environment of its own. openbox keeps its own title-bar
# buttons and overrides some window types; metacity, GNOME's mutter and KDE's KWin honour the
# Motif hints and give utility windows a title bar of their own, and metacity keeps
# _NET_FRAME_EXTENTS as they were when a window loses its frame. metacity and mutter read their
# settings through the session bus, as on the GNOME desktops they stand for (without one
# metacity falls back to a frame without its invisible resize borders, which no user sees), and
# KWin registers itself there; so each of them gets a private bus. mutter composites, as GNOME
# does; KWin runs without its compositor, as on a machine without OpenGL, and is a Qt program
# itself, told to use X11.
WINDOW_MANAGERS = {
    "openbox": {"command": ["openbox", "--sm-disable"], "package": "openbox", "bus": False},
    "metacity": {"command": ["metacity", "--no-composite", "--sm-disable"], "package": "metacity",
                 "bus": True},
    "mutter": {"command": ["mutter", "--x11", "--replace", "--sm-disable"], "package": "mutter",
               "bus": True},
    "kwin": {"command": ["kwin_x11"], "package": "kwin-x11", "bus": True,
             "env": {"KWIN_COMPOSE": "N", "QT_QPA_PLATFORM": "xcb"}},
}


def missing_tools(window_manager):
    """Names of the needed tools that are not on PATH, with their packages: the harness's
    own and those of ``window_manager`` (None: no window manager)."""
    tools = dict(TOOLS)
    if window_manager is not None:
        wm = WINDOW_MANAGERS[window_manager]
        tools[wm["command"][0]] = wm["package"]
        if wm["bus"]:
            tools["dbus-daemon"] = "dbus"
    return ["%s (Debian package %s)" % (t, p) for t, p in tools.items() if not shutil.which(t)]


def read_file(path):
    """A log's text, or "" when there is none."""
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


class Xvfb:
    """An Xvfb of ``size`` and ``depth`` with extra ``args``, logging to ``log``, started from
    ``env`` (which names no display). ``display`` is its name once ``start()`` returned."""

    def __init__(self, size, depth, args, log, env):
        self.size, self.depth, self.args, self.log, self.env = size, depth, list(args), log, env
        self.popen = None
        self.display = None

    def start(self):
        # Xvfb writes the display number it chose to the pipe once it accepts connections.
        rfd, wfd = os.pipe()
        w, h = self.size
        try:
            self.popen = processes.spawn(
                ["Xvfb", "-displayfd", str(wfd), *self.args, "-screen", "0",
                 "%dx%dx%d" % (w, h, self.depth), "-nolisten", "tcp", "-noreset"],
                self.log, pass_fds=(wfd,), env=self.env)
            os.close(wfd)
            wfd = None
            number = b""
            deadline = time.monotonic() + TIMEOUT
            while not number.endswith(b"\n"):
                # The pipe reads as ended if Xvfb exits before it writes.
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Timeout("Xvfb did not report its display")
                if select.select([rfd], [], [], left)[0]:
                    chunk = os.read(rfd, 64)
                    number += chunk
                    if not chunk:
                        raise RuntimeError("Xvfb exited with %s: %s"
                                           % (self.popen.wait(TIMEOUT), read_file(self.log)))
        finally:
            os.close(rfd)
            if wfd is not None:
                os.close(wfd)
        self.display = ":" + number.decode().strip()
        return self

    def kill(self):
        """Makes the server go away at once (SIGKILL, as a crash would) and reaps it."""
        self.popen.kill()
        self.popen.wait(TIMEOUT)

    def stop(self):
        if self.popen is not None:
            processes.stop(self.popen)


class WindowManager:
    """The window manager ``name`` (a key of ``WINDOW_MANAGERS``) with extra ``args``, started
    from ``env`` with its logs in ``folder``. ``owns_screen()`` tells when it is ready: it
    returns true once the window manager has taken the screen."""

    def __init__(self, name, args, env, folder, owns_screen):
        self.name, self.args, self.folder, self.owns_screen = name, list(args), folder, owns_screen
        self.setup = WINDOW_MANAGERS[name]
        self.env = dict(env)
        self.env.update(self.setup.get("env", {}))
        self.popen = None
        self.bus = None
        self.log = ""  # the name of the current log in ``folder``

    def start(self):
        """Starts the window manager and waits until it owns the screen. One that exits while
        it starts (mutter does, now and then, on a busy machine) is started once more, and
        what it said is shown."""
        if self.setup["bus"]:
            # Services the window manager starts through its bus (KWin's global shortcuts)
            # run on this display too.
            self.env["DBUS_SESSION_BUS_ADDRESS"] = self._start_bus()
        for attempt in (1, 2):
            self.log = "wm%d.log" % attempt
            self.popen = processes.spawn(self.setup["command"] + self.args,
                                         os.path.join(self.folder, self.log), env=self.env)
            try:
                wait_until(lambda: self.popen.poll() is not None or self.owns_screen(),
                           "%s to own the screen" % self.name)
            except Timeout as e:
                raise Timeout("%s; it said: %s" % (e, self.said()[-2000:])) from None
            if self.popen.poll() is None:
                return self
            said = "%s exited with %s while starting; it said: %s" % (
                self.name, self.popen.returncode, self.said()[-2000:])
            if attempt == 2:
                raise RuntimeError(said)
            print(said + "\nstarting it once more", file=sys.stderr, flush=True)

    def _start_bus(self):
        """Starts a session bus for the window manager alone, whose services see its
        environment, and returns its address."""
        socket = os.path.join(self.folder, "wm-bus")
        self.bus = processes.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                    "--address=unix:path=" + socket],
                                   os.path.join(self.folder, "bus.log"), env=self.env)
        wait_until(lambda: self.bus.poll() is None and os.path.exists(socket),
                   "the window manager's session bus")
        return "unix:path=" + socket

    def said(self):
        """What the window manager has written to its log."""
        return read_file(os.path.join(self.folder, self.log)) if self.log else ""

    def gone(self):
        """Whether it has ended since it started."""
        return self.popen is not None and self.popen.poll() is not None

    def state(self):
        """Whether the window manager still runs, and the last it said."""
        running = "running" if self.popen.poll() is None else \
            "exited with %s" % self.popen.returncode
        return "%s %s; it said: %s" % (self.name, running, self.said().strip()[-1500:])

    def stop(self):
        for p in (self.popen, self.bus):
            if p is not None:
                processes.stop(p)
