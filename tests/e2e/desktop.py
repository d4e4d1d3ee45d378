#!/usr/bin/python3
"""A private X desktop for end-to-end tests, with nothing in it about the program under test
(Kelvaro's own layer is ``kelvaro.py``).

``Desktop`` starts its own Xvfb (on a display number that Xvfb picks itself
through ``-displayfd``) and a window manager (openbox, metacity, mutter or
KWin), launches
the program under test with a clean environment, drives it with real X input
(``xdotool``, the clipboard through ``xclip``) and reads what a desktop sees
of it (``xprop``, ``xwininfo``, root-window screenshots taken with
ImageMagick's ``import``).  Only the Python standard library is used; the one
thing the command-line tools cannot do, sending a window-manager client
message, goes through libX11 with ``ctypes``.

Every process it starts is remembered by PID and stopped in ``__exit__``
(and from ``atexit`` should the test process end some other way); each child
also gets ``PR_SET_PDEATHSIG`` so that it dies with the test process even if
that one is killed outright, and no Xvfb outlives a run.

Synchronisation is always "poll until a condition holds, give up after a
generous deadline" (``wait_until``), never a fixed sleep, so the tests pass on
a slow, loaded two-core machine.  ``KELVARO_E2E_TIMEOUT`` (seconds, default
30) scales every deadline.

Typical use::

    with Desktop() as d:
        app = d.launch("build/kelvaro")
        win = d.main_window(app)
        assert d.title(win) == "Form1"
        d.close_via_wm(win)
        assert d.wait_exit(app) == 0

Test files call ``desktop.main()``, which takes ``--program PATH`` and
``--wm NAME`` off the command line, exits with 77 (CTest's skip code) when a
tool is missing, and runs the unittest cases of the calling module.
"""

import atexit
import ctypes
import ctypes.util
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

TIMEOUT = float(os.environ.get("KELVARO_E2E_TIMEOUT", "30"))
SKIP = 77
# What each window manager that went away by itself during this run last said (see main()).
WINDOW_MANAGERS_GONE = []
RERUN = "KELVARO_E2E_RERUN"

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

# Set by main() from --program and --wm; the test cases read them.
PROGRAM = os.environ.get("KELVARO_PROGRAM")
WM = os.environ.get("KELVARO_E2E_WM", "openbox")


class Timeout(AssertionError):
    """A condition did not come true before its deadline."""


def wait_until(condition, what, timeout=None, interval=0.05):
    """Calls ``condition()`` until it returns something truthy and returns that.

    Raises ``Timeout`` naming ``what`` (and the last value seen, or the last
    exception raised by the condition) once ``timeout`` seconds have passed.
    """
    deadline = time.monotonic() + (TIMEOUT if timeout is None else timeout)
    last = None
    while True:
        try:
            value = condition()
            if value:
                return value
            last = value
        except Timeout:
            raise
        except Exception as e:  # a window may vanish while being looked at
            last = e
        if time.monotonic() > deadline:
            raise Timeout("timed out waiting for %s (last seen: %r)" % (what, last))
        time.sleep(interval)
        interval = min(interval * 1.5, 0.25)


def missing_tools(window_manager=None):
    """Names of the needed tools that are not on PATH, with their packages: the harness's
    own and the window manager's (the one the run uses, by default)."""
    tools = dict(TOOLS)
    wm = WINDOW_MANAGERS[window_manager or WM]
    tools[wm["command"][0]] = wm["package"]
    if wm["bus"]:
        tools["dbus-daemon"] = "dbus"
    return ["%s (Debian package %s)" % (t, p) for t, p in tools.items() if not shutil.which(t)]


def _die_with_parent():
    # Runs in the child between fork and exec: ask the kernel to kill it when
    # the test process goes away, however that happens.
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        PR_SET_PDEATHSIG = 1
        libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
    except Exception:
        pass


def _spawn(cmd, stdout, stderr=None, **kw):
    """Popen with its output going to files (``stderr`` None: same file);
    the parent's copies of the files are closed at once."""
    out = open(stdout, "wb")
    err = open(stderr, "wb") if stderr else None
    try:
        return subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=err or subprocess.STDOUT, preexec_fn=_die_with_parent, **kw)
    finally:
        out.close()
        if err:
            err.close()


def _stop_process(proc, grace=5.0):
    """Stops one child by its PID: SIGTERM, then SIGKILL after ``grace`` s."""
    if proc.poll() is not None:
        return
    try:
        proc.send_signal(signal.SIGTERM)
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(grace)
    except ProcessLookupError:
        pass


# ---------------------------------------------------------------- images


class Image:
    """An RGB picture read from a PPM, with pixel access and PNG output."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @classmethod
    def from_ppm(cls, data):
        # P6 header: magic, width, height, maxval, each separated by
        # whitespace (comments are not written by ImageMagick).
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        if not m:
            raise ValueError("not a binary PPM")
        w, h, maxval = map(int, m.groups())
        if maxval != 255:
            raise ValueError("PPM with maxval %d" % maxval)
        rgb = data[m.end():m.end() + 3 * w * h]
        if len(rgb) != 3 * w * h:
            raise ValueError("short PPM")
        return cls(w, h, rgb)

    def pixel(self, x, y):
        """(r, g, b) at (x, y); coordinates outside the picture raise."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError("pixel %d,%d outside %dx%d" % (x, y, self.width, self.height))
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def row(self, y, x0=0, x1=None):
        """Pixels of row ``y`` from ``x0`` up to (not including) ``x1``."""
        x1 = self.width if x1 is None else x1
        return [self.pixel(x, y) for x in range(x0, x1)]

    def crop(self, x, y, w, h):
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + w), min(self.height, y + h)
        stride = 3 * self.width
        rows = [self.rgb[r * stride + 3 * x0:r * stride + 3 * x1] for r in range(y0, y1)]
        return Image(x1 - x0, y1 - y0, b"".join(rows))

    def save_png(self, path):
        """Writes the picture as an 8-bit RGB PNG (no external tool needed)."""
        stride = 3 * self.width
        raw = b"".join(b"\0" + self.rgb[r * stride:(r + 1) * stride] for r in range(self.height))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
            f.write(chunk(b"IEND", b""))


def colour_distance(a, b):
    return max(abs(p - q) for p, q in zip(a, b))


# ---------------------------------------------------------------- X client messages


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


def _send_client_message(display, target, window, message_type, data, mask):
    """Sends one 32-bit ClientMessage, as a pager or the window manager would.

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


SUBSTRUCTURE_NOTIFY = 1 << 19
SUBSTRUCTURE_REDIRECT = 1 << 20


# ---------------------------------------------------------------- the desktop


class Program:
    """A launched program: its ``subprocess.Popen`` and its output files."""

    def __init__(self, popen, stdout_path, stderr_path):
        self.popen, self.stdout_path, self.stderr_path = popen, stdout_path, stderr_path

    @property
    def pid(self):
        return self.popen.pid

    def poll(self):
        return self.popen.poll()

    def output(self):
        """Everything the program wrote so far, stdout then stderr."""
        parts = []
        for p in (self.stdout_path, self.stderr_path):
            if not p:
                continue
            try:
                with open(p, errors="replace") as f:
                    parts.append(f.read())
            except OSError:
                pass
        return "".join(parts)


class Configures:
    """What ``xev`` recorded of the top-level windows: each window's place and size as the
    window manager gave it (ConfigureNotify), and when it was shown (MapNotify, UnmapNotify)."""

    def __init__(self, log):
        self.log = log

    def events(self):
        """(kind, window, (x, y, width, height) or None, override redirect) in order."""
        out, cur = [], None
        with open(self.log, errors="replace") as f:
            for line in f:
                m = re.match(r"(\w+) event, serial \d+, synthetic \w+, window 0x[0-9a-f]+", line)
                if m:
                    cur = [m.group(1), None, None, False]
                    out.append(cur)
                    continue
                if cur is None:
                    continue
                m = re.search(r"window (0x[0-9a-f]+), \(([-\d]+),([-\d]+)\), "
                              r"width (\d+), height (\d+)", line)
                if m:
                    cur[1] = int(m.group(1), 16)
                    cur[2] = tuple(int(v) for v in m.groups()[1:])
                elif cur[1] is None:
                    m = re.search(r"event 0x[0-9a-f]+, window (0x[0-9a-f]+)", line)
                    if m:
                        cur[1] = int(m.group(1), 16)
                if "override YES" in line:
                    cur[3] = True
        return [tuple(e) for e in out]

    def mark(self):
        """Where the record stands now, for ``shown_twice(since=...)``."""
        return len(self.events())

    def shown_twice(self, since=0):
        """The shown, managed top-level windows (frames, or a window without one) that the
        window manager gave more than one place or size while they were shown, with those
        places: a window shown somewhere it does not stay is a flash the user sees. A frame
        window of one pixel, which KWin makes before it sizes the frame, shows nothing. Only
        what was recorded after the ``since`` mark counts."""
        shown, places = set(), {}
        for i, (kind, win, geometry, override) in enumerate(self.events()):
            if kind == "MapNotify":
                shown.add(win)
            elif kind == "UnmapNotify":
                shown.discard(win)
            elif kind == "ConfigureNotify" and win in shown and not override and \
                    i >= since and geometry[2:] != (1, 1):
                seen = places.setdefault(hex(win), [])
                if geometry not in seen:
                    seen.append(geometry)
        return {win: seen for win, seen in places.items() if len(seen) > 1}


class Service:
    """Something a test starts and must stop, by PID, however the test ends: a
    context manager whose stop() also runs at interpreter exit until it has
    run once. Subclasses call _stop_at_exit() first thing in start() and
    _forget_stop_at_exit() in stop(), which must be safe to call twice."""

    _atexit = None

    def __enter__(self):
        try:
            return self.start()
        except BaseException:
            self.stop()
            raise

    def __exit__(self, *exc):
        self.stop()
        return False

    def _stop_at_exit(self):
        self._atexit = self.stop
        atexit.register(self._atexit)

    def _forget_stop_at_exit(self):
        if self._atexit is not None:
            atexit.unregister(self._atexit)
            self._atexit = None


class Desktop(Service):
    """Xvfb and a window manager on a free display, and the means to drive a program there.
    ``window_manager`` names one of ``WINDOW_MANAGERS`` (by default the run's, ``WM``), or is
    None for a bare X server; ``xvfb_args`` go to the X server (for example ``-dpi 192``);
    ``resources`` are published on the root window, as ``xrdb`` or a settings daemon does on
    a real desktop; ``wm_args`` are added to the window manager's command line."""

    def __init__(self, size=(1280, 1024), depth=24, window_manager="", xvfb_args=(),
                 resources=None, wm_args=()):
        if window_manager == "" or window_manager is True:
            window_manager = WM
        elif window_manager is False:
            window_manager = None
        if window_manager is not None and window_manager not in WINDOW_MANAGERS:
            raise ValueError("unknown window manager %r" % window_manager)
        self.size, self.depth, self.window_manager = size, depth, window_manager
        self.wm_args = list(wm_args)
        self.xvfb_args = list(xvfb_args)
        self.resources = resources
        self.display = None
        self.tmp = None
        self.xvfb = None
        self.wm = None
        self.wm_log = ""
        self.server_killed = False
        self.bus = None
        self.programs = []

    # -- start and stop

    def start(self):
        self.tmp = tempfile.mkdtemp(prefix="kelvaro-e2e-")
        for d in ("home", "config", "runtime", "data", "cache"):
            os.makedirs(os.path.join(self.tmp, d), mode=0o700)
        self._stop_at_exit()

        # Xvfb writes the display number it chose to the pipe once it
        # accepts connections.
        rfd, wfd = os.pipe()
        w, h = self.size
        self.xvfb = _spawn(
            ["Xvfb", "-displayfd", str(wfd), *self.xvfb_args, "-screen", "0",
             "%dx%dx%d" % (w, h, self.depth), "-nolisten", "tcp", "-noreset"],
            os.path.join(self.tmp, "xvfb.log"), pass_fds=(wfd,), env=self._base_env(display=None))
        os.close(wfd)
        number = b""
        deadline = time.monotonic() + TIMEOUT
        os.set_blocking(rfd, False)
        try:
            while not number.endswith(b"\n"):
                if self.xvfb.poll() is not None:
                    raise RuntimeError("Xvfb exited with %s: %s" % (self.xvfb.returncode,
                                                                    self._log("xvfb.log")))
                if time.monotonic() > deadline:
                    raise Timeout("Xvfb did not report its display")
                try:
                    chunk = os.read(rfd, 64)
                    number += chunk
                    if not chunk:
                        time.sleep(0.05)
                except BlockingIOError:
                    time.sleep(0.05)
        finally:
            os.close(rfd)
        self.display = ":" + number.decode().strip()

        if self.resources:
            # -noreset keeps root properties when the last client goes away.
            text = "".join("%s:\t%s\n" % kv for kv in self.resources.items())
            self.run("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", text)
        if self.window_manager:
            wm = WINDOW_MANAGERS[self.window_manager]
            env = self._base_env()
            env.update(wm.get("env", {}))
            if wm["bus"]:
                # Services the window manager starts through its bus (KWin's global shortcuts)
                # run on this display too.
                env["DBUS_SESSION_BUS_ADDRESS"] = self._start_bus(env)
            self._start_window_manager(wm, env)
        return self

    def _start_window_manager(self, wm, env):
        """Starts the window manager and waits until it owns the screen. One that exits while
        it starts (mutter does, now and then, on a busy machine) is started once more, and
        what it said is shown."""
        for attempt in (1, 2):
            log = self.wm_log = "wm%d.log" % attempt
            self.wm = _spawn(wm["command"] + self.wm_args, os.path.join(self.tmp, log), env=env)
            # A window manager is ready once the root window points at its check window.
            try:
                wait_until(lambda: self.wm.poll() is not None or
                           self._root_prop("_NET_SUPPORTING_WM_CHECK", "32x"),
                           "%s to own the screen" % self.window_manager)
            except Timeout as e:
                raise Timeout("%s; it said: %s" % (e, self._log(log)[-2000:])) from None
            if self.wm.poll() is None:
                return
            said = "%s exited with %s while starting; it said: %s" % (
                self.window_manager, self.wm.returncode, self._log(log)[-2000:])
            if attempt == 2:
                raise RuntimeError(said)
            print(said + "\nstarting it once more", file=sys.stderr, flush=True)

    def _start_bus(self, env):
        """Starts a session bus for the window manager alone, whose services see ``env``, and
        returns its address."""
        socket = os.path.join(self.tmp, "wm-bus")
        self.bus = _spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                           "--address=unix:path=" + socket], os.path.join(self.tmp, "bus.log"),
                          env=env)
        wait_until(lambda: self.bus.poll() is None and os.path.exists(socket),
                   "the window manager's session bus")
        return "unix:path=" + socket

    def stop(self):
        """Stops, by PID, every process this desktop started; safe to call twice."""
        # Only on the first call: after it, the window manager has gone because it was stopped.
        if self.tmp and self.wm is not None and self.wm.poll() is not None and \
                not self.server_killed:
            WINDOW_MANAGERS_GONE.append(self.window_manager_state())
        for prog in self.programs:
            _stop_process(prog.popen)
        for p in (self.wm, self.bus, self.xvfb):
            if p is not None:
                _stop_process(p)
        self._forget_stop_at_exit()
        if self.tmp and os.environ.get("KELVARO_E2E_KEEP"):
            sys.stderr.write("kept the desktop's logs in %s\n" % self.tmp)
        elif self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
        self.tmp = None

    def kill_server(self):
        """Makes the X server go away under the running programs (SIGKILL, as
        a crash would), and waits for it to be gone."""
        self.server_killed = True
        self.xvfb.kill()
        self.xvfb.wait(TIMEOUT)

    # -- environments and tools

    def _base_env(self, display=""):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.path.join(self.tmp, "home"),
            "XDG_CONFIG_HOME": os.path.join(self.tmp, "config"),
            "XDG_RUNTIME_DIR": os.path.join(self.tmp, "runtime"),
            "XDG_DATA_HOME": os.path.join(self.tmp, "data"),
            "XDG_CACHE_HOME": os.path.join(self.tmp, "cache"),
            "LANG": "C.UTF-8",
            # No session bus: without this, libdbus would autolaunch a daemon that outlives
            # the test.
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.tmp, "no-session-bus"),
        }
        if display is not None:
            env["DISPLAY"] = self.display if display == "" else display
        return env

    def _log(self, name):
        try:
            with open(os.path.join(self.tmp, name), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def run(self, *cmd, check=True):
        """Runs a tool against this display and returns its stdout as text."""
        r = subprocess.run(list(cmd), env=self._base_env(), stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=TIMEOUT)
        if check and r.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (" ".join(cmd), r.returncode,
                                                       r.stderr.decode(errors="replace").strip()))
        return r.stdout.decode(errors="replace")

    # -- programs

    def launch(self, program, *args, locale="C.UTF-8", env=None):
        """Starts ``program`` on this display with a clean environment.

        Its configuration, runtime, data and cache folders are empty ones of
        this desktop; the sanitizer option variables pass through so that a
        sanitizer build reports here.  ``env`` adds or overrides variables.
        """
        e = self._base_env()
        e["LANG"] = locale
        e["QT_QPA_PLATFORM"] = "xcb"
        for k in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
            if k in os.environ:
                e[k] = os.environ[k]
        if env:
            e.update(env)
        n = len(self.programs)
        out = os.path.join(self.tmp, "program%d.out" % n)
        err = os.path.join(self.tmp, "program%d.err" % n)
        popen = _spawn([os.path.abspath(program), *args], out, err, env=e,
                       cwd=os.path.join(self.tmp, "home"))
        prog = Program(popen, out, err)
        self.programs.append(prog)
        return prog

    def wait_exit(self, prog, timeout=None):
        """Waits for the program to end and returns its exit code (negative:
        the signal that killed it)."""
        try:
            return prog.popen.wait(TIMEOUT if timeout is None else timeout)
        except subprocess.TimeoutExpired:
            raise Timeout("program %d still running after %ss" % (prog.pid, timeout or TIMEOUT))

    def send_signal(self, prog, sig):
        prog.popen.send_signal(sig)

    # -- windows

    def client_list(self):
        """The top-level windows the window manager manages (_NET_CLIENT_LIST)."""
        v = self._root_prop("_NET_CLIENT_LIST", "32x")
        return v or []

    def windows_of(self, prog):
        """Viewable windows, managed or not, whose _NET_WM_PID is the program's."""
        out = self.run("xdotool", "search", "--onlyvisible", "--pid", str(prog.pid), check=False)
        return [int(w) for w in out.split()]

    def main_window(self, prog, timeout=None):
        """Waits until the program has a managed, mapped top-level window and
        returns its X id (the client window, not openbox's frame)."""
        def find():
            if prog.poll() is not None:
                raise Timeout("program exited with %s before showing a window:\n%s"
                              % (prog.poll(), prog.output()))
            for w in self.client_list():
                try:
                    if self.prop(w, "_NET_WM_PID", "32c") == [prog.pid] and \
                            self.geometry(w)["map_state"] == "IsViewable":
                        return w
                except RuntimeError:
                    # A window that has gone, which a busy window manager still lists.
                    continue
            return None
        try:
            return wait_until(find, "a mapped window of program %d" % prog.pid, timeout)
        except Timeout as e:
            raise Timeout("%s; %s" % (e, self.window_manager_state())) from None

    def window_manager_state(self):
        """Whether the window manager still runs, and the last it said: a window that is
        never managed may be the window manager's doing."""
        if self.wm is None:
            return "no window manager"
        said = self._log(self.wm_log).strip()[-1500:]
        running = "running" if self.wm.poll() is None else "exited with %s" % self.wm.returncode
        return "%s %s; it said: %s" % (self.window_manager, running, said)

    def popups(self, prog):
        """The program's viewable override-redirect windows (menus, lists, tips)."""
        return [w for w in self.windows_of(prog) if self.geometry(w)["override_redirect"]]

    def wait_popup(self, prog, timeout=None):
        """Waits for a popup (menu, drop-down list) and returns its geometry dict."""
        ws = wait_until(lambda: self.popups(prog), "a popup window", timeout)
        return self.geometry(ws[-1])

    def geometry(self, win):
        """xwininfo of ``win``: absolute x, y of its inside, width, height,
        map_state and override_redirect."""
        out = self.run("xwininfo", "-id", str(win))
        def field(name):
            m = re.search(r"^\s*%s:\s*(.*)$" % re.escape(name), out, re.M)
            if not m:
                raise RuntimeError("xwininfo gave no %s" % name)
            return m.group(1).strip()
        return {
            "id": win,
            "x": int(field("Absolute upper-left X")),
            "y": int(field("Absolute upper-left Y")),
            "width": int(field("Width")),
            "height": int(field("Height")),
            "map_state": field("Map State"),
            "override_redirect": field("Override Redirect State") == "yes",
        }

    def frame_extents(self, win):
        """(left, right, top, bottom) of the window manager's frame, or None when unset. A
        window the window manager has not put in a frame has none, whatever extents it was
        left with (metacity keeps those of a frame the window lost)."""
        if self.parent(win) == self.root():
            return (0, 0, 0, 0)
        v = self.prop(win, "_NET_FRAME_EXTENTS", "32c")
        return tuple(v) if v else None

    def parent(self, win):
        """The X window ``win`` is a child of."""
        out = self.run("xwininfo", "-children", "-id", str(win))
        m = re.search(r"Parent window id: (0x[0-9a-f]+)", out)
        return int(m.group(1), 16) if m else None

    def root(self):
        out = self.run("xwininfo", "-root")
        m = re.search(r"Window id: (0x[0-9a-f]+)", out)
        return int(m.group(1), 16) if m else None

    def outer_geometry(self, win):
        """(x, y, width, height) of the window with its frame, on the screen."""
        g = self.geometry(win)
        left, right, top, bottom = self.frame_extents(win) or (0, 0, 0, 0)
        return (g["x"] - left, g["y"] - top, g["width"] + left + right, g["height"] + top + bottom)

    def client_to_screen(self, win, x, y):
        """Screen coordinates of point (x, y) of the X window's inside."""
        g = self.geometry(win)
        return g["x"] + x, g["y"] + y

    # -- properties

    def prop(self, win, name, fmt):
        """A property read with ``xprop -f NAME FMT``: a list of ints for the
        numeric formats (8x, 8c, 32c, 32x, 32i), of names for 32a, or None
        when the window has no such property."""
        return self._parse_prop(self.run("xprop", "-notype", "-id", str(win), "-f", name, fmt, name),
                                name, fmt)

    def _root_prop(self, name, fmt):
        return self._parse_prop(self.run("xprop", "-notype", "-root", "-f", name, fmt, name), name, fmt)

    @staticmethod
    def _parse_prop(out, name, fmt):
        line = out.strip()
        if not line.startswith(name) or "not found" in line or "no such atom" in line:
            return None
        m = re.match(r"%s(?:\(\w+\))?\s*[=:]\s*(.*)$" % re.escape(name), line, re.S)
        if not m:
            return None
        body = m.group(1).strip()
        if body.startswith("window id #"):
            body = body[len("window id #"):].strip()
        if fmt.endswith("a"):
            return [a.strip() for a in body.split(",") if a.strip()]
        return [int(v, 0) for v in re.split(r"[,\s]+", body) if v]

    def text(self, win, name):
        """A text property as a str, or None when unset.

        UTF8_STRING and STRING are decoded from their bytes; COMPOUND_TEXT
        (what Qt writes to WM_NAME for non-Latin-1 text) is taken as xprop
        converts it to the UTF-8 locale it runs in.
        """
        out = self.run("xprop", "-id", str(win), name).strip()
        m = re.match(r"%s\((\w+)\) =\s?(.*)$" % re.escape(name), out, re.S)
        if not m:
            return None
        kind = m.group(1)
        if kind == "COMPOUND_TEXT":
            body = m.group(2)
            return body[body.index('"') + 1:body.rindex('"')] if '"' in body else ""
        v = self.prop(win, name, "8x") or []
        return bytes(v).decode("latin-1" if kind == "STRING" else "utf-8", errors="replace")

    def title(self, win):
        """_NET_WM_NAME, the title the desktop shows."""
        return self.text(win, "_NET_WM_NAME")

    def wm_name(self, win):
        return self.text(win, "WM_NAME")

    def icon_name(self, win):
        """(_NET_WM_ICON_NAME, WM_ICON_NAME)."""
        return self.text(win, "_NET_WM_ICON_NAME"), self.text(win, "WM_ICON_NAME")

    def wm_class(self, win):
        """WM_CLASS as (instance, class)."""
        v = self.prop(win, "WM_CLASS", "8x")
        if v is None:
            return None
        return tuple(p.decode("utf-8", errors="replace") for p in bytes(v).rstrip(b"\0").split(b"\0"))

    def icon_sizes(self, win):
        """The (width, height) of each picture in _NET_WM_ICON; [] when none."""
        v = self.prop(win, "_NET_WM_ICON", "32c")
        sizes = []
        while v and len(v) >= 2:
            w, h = v[0], v[1]
            sizes.append((w, h))
            v = v[2 + w * h:]
        return sizes

    def opacity(self, win):
        """_NET_WM_WINDOW_OPACITY (0..0xffffffff), or None when not set."""
        v = self.prop(win, "_NET_WM_WINDOW_OPACITY", "32c")
        return v[0] if v else None

    def motif_hints(self, win):
        """_MOTIF_WM_HINTS as a dict (flags, functions, decorations, input_mode,
        status), or None when not set."""
        v = self.prop(win, "_MOTIF_WM_HINTS", "32c")
        if not v:
            return None
        v = (v + [0] * 5)[:5]
        return dict(zip(("flags", "functions", "decorations", "input_mode", "status"), v))

    def normal_hints(self, win):
        """WM_NORMAL_HINTS' minimum and maximum size: {'min': (w, h), 'max': (w, h)}."""
        out = self.run("xprop", "-id", str(win), "WM_NORMAL_HINTS")
        hints = {}
        for key, label in (("min", "minimum size"), ("max", "maximum size")):
            m = re.search(r"program specified %s: (\d+) by (\d+)" % label, out)
            hints[key] = (int(m.group(1)), int(m.group(2))) if m else None
        return hints

    def window_type(self, win):
        return self.prop(win, "_NET_WM_WINDOW_TYPE", "32a") or []

    def allowed_actions(self, win):
        """What openbox lets the user do with the window (_NET_WM_ALLOWED_ACTIONS)."""
        return set(self.prop(win, "_NET_WM_ALLOWED_ACTIONS", "32a") or [])

    def wm_state(self, win):
        return set(self.prop(win, "_NET_WM_STATE", "32a") or [])

    def active_window(self):
        v = self._root_prop("_NET_ACTIVE_WINDOW", "32x")
        return v[0] if v else None

    def wait_property(self, win, getter, expected, timeout=None):
        """Waits until ``getter(win)`` equals ``expected`` (or, when
        ``expected`` is callable, until it returns true for the value);
        returns the value."""
        test = expected if callable(expected) else (lambda v: v == expected)
        box = []

        def check():
            v = getter(win)
            box[:] = [v]
            return test(v)
        try:
            wait_until(check, "%s of window %#x to be %r" % (getattr(getter, "__name__", getter),
                                                             win, expected), timeout)
        except Timeout as e:
            raise Timeout("%s; last value %r" % (e, box[0] if box else None)) from None
        return box[0]

    # -- input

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

        def offer():
            log = os.path.join(self.tmp, "xclip%d-%d.log" % (n, len(offering)))
            popen = _spawn(["xclip", "-selection", "clipboard", "-quiet", "-i", path], log,
                           env=self._base_env())
            prog = Program(popen, log, None)
            self.programs.append(prog)
            offering.append(prog)

        def offered():
            if not offering or offering[-1].poll() is not None:
                offer()
            # Asked for what it offers, not for the text: a text of megabytes takes long to
            # come across on a busy machine.
            # xclip serves one request at a time, and may still be busy with the last paste.
            try:
                r = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"],
                                   env=self._base_env(), stdin=subprocess.DEVNULL,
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

    def type(self, text):
        """Types ``text`` into whatever has the focus (Unicode included).

        xdotool types a character missing from the keyboard map by remapping a spare key just
        before pressing it; if the program has not read the new map yet, it sees the previous
        character. So runs of plain ASCII go in one call, and every other character on its own,
        paced, giving the program time to read each new map.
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

    def close_via_wm(self, win, how="request"):
        """Closes ``win`` the way the desktop does, never destroying it by force.

        ``how``: "request" sends _NET_CLOSE_WINDOW to the root as a taskbar or
        pager does (openbox then sends WM_DELETE_WINDOW); "alt+F4" presses
        openbox's close key on the active window; "delete" sends
        WM_DELETE_WINDOW straight to the window; "close button" clicks the
        close button at the right end of openbox's title bar.
        """
        if how == "request":
            _send_client_message(self.display, None, win, "_NET_CLOSE_WINDOW",
                                 [0, 2],  # CurrentTime, from a pager
                                 SUBSTRUCTURE_NOTIFY | SUBSTRUCTURE_REDIRECT)
        elif how == "alt+F4":
            self.key(win, "alt+F4")
        elif how == "delete":
            _send_client_message(self.display, win, win, "WM_PROTOCOLS",
                                 ["WM_DELETE_WINDOW", 0], 0)
        elif how == "close button":
            x, y, w, _ = self.outer_geometry(win)
            left, right, top, _ = self.frame_extents(win)
            # openbox's default layout "NLIMC" ends with the close button, a
            # square about as high as the title bar's inside.
            self.click(x + w - right - top // 2 - 1, y + top // 2)
        else:
            raise ValueError(how)

    def watch_configures(self):
        """Starts recording how the window manager places the top-level windows (their frames,
        or a window without one) from now until the desktop stops; returns the ``Configures``
        record once the recording runs."""
        n = len(self.programs)
        log = os.path.join(self.tmp, "configures%d.log" % n)
        popen = _spawn(["xev", "-root", "-event", "substructure", "-event", "property"], log,
                       env=self._base_env())
        self.programs.append(Program(popen, log, None))

        def listening():
            # A change to a root property of its own shows once xev listens.
            self.run("xprop", "-root", "-f", "_KELVARO_E2E_PROBE", "8s", "-set",
                     "_KELVARO_E2E_PROBE", "x")
            return os.path.getsize(log) > 0
        wait_until(listening, "xev to listen")
        return Configures(log)

    # -- screenshots

    def screenshot(self):
        """The whole screen as an ``Image``."""
        return self._import("root")

    def window_image(self, win):
        """What ``win`` itself holds, as an ``Image`` of its inside.

        Under a compositing window manager this is the window's own pixmap, as the program
        painted it, rather than the compositor's copy on the screen, which can lag behind: on
        two busy cores mutter kept a progress bar on the screen at 94 for over a minute after
        the program had painted it at 100 (the compositor missed the second of two paints
        13 ms apart). Without a compositor it is the screen under the window."""
        return self._import(str(win))

    def _import(self, window):
        r = subprocess.run(["import", "-silent", "-window", window, "-depth", "8", "ppm:-"],
                           env=self._base_env(), stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=TIMEOUT)
        if r.returncode != 0:
            raise RuntimeError("import failed: %s" % r.stderr.decode(errors="replace"))
        return Image.from_ppm(r.stdout)

    def window_shot(self, win, with_frame=True):
        """A screenshot cropped to the window (with openbox's frame by default)."""
        x, y, w, h = self.outer_geometry(win) if with_frame else \
            (lambda g: (g["x"], g["y"], g["width"], g["height"]))(self.geometry(win))
        return self.screenshot().crop(x, y, w, h)

    def wait_pixel(self, x, y, colour, tolerance=8, timeout=None):
        """Waits until the screen pixel at (x, y) is ``colour`` (r, g, b)
        within ``tolerance`` per channel, or until ``colour(rgb)`` is true
        when it is callable; returns the pixel."""
        test = colour if callable(colour) else (lambda p: colour_distance(p, colour) <= tolerance)
        box = []

        def check():
            p = self.screenshot().pixel(x, y)
            box[:] = [p]
            return test(p)
        wait_until(check, "pixel %d,%d to be %r (last %r)" % (x, y, colour, box), timeout)
        return box[0]

    def settle(self, win, timeout=None):
        """Waits until the window's outer geometry stays the same across two
        looks a moment apart (a window is often resized right after it first
        shows) and returns it."""
        last = []

        def same():
            g = self.outer_geometry(win)
            hit = last == [g]
            last[:] = [g]
            return g if hit else None
        return wait_until(same, "window %#x to stop moving" % win, timeout, interval=0.3)


# ---------------------------------------------------------------- entry points


def main():
    """Entry point of a test file: ``test_x.py --program PATH [--wm NAME] [unittest args]``."""
    global PROGRAM, WM
    argv = list(sys.argv)
    for option in ("--program", "--wm"):
        if option in argv:
            i = argv.index(option)
            if option == "--program":
                PROGRAM = argv[i + 1]
            else:
                WM = argv[i + 1]
            del argv[i:i + 2]
    if WM not in WINDOW_MANAGERS:
        print("error: unknown window manager %r (known: %s)" % (WM, ", ".join(WINDOW_MANAGERS)),
              file=sys.stderr)
        sys.exit(2)
    missing = missing_tools()
    if missing:
        print("SKIP: the end-to-end tests need " + ", ".join(missing), flush=True)
        sys.exit(SKIP)
    if not PROGRAM or not os.access(PROGRAM, os.X_OK):
        print("error: no runnable program given (--program PATH): %r" % PROGRAM, file=sys.stderr)
        sys.exit(2)
    # SIGTERM from CTest's timeout handling still stops our servers.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    result = unittest.main(module="__main__", argv=argv, exit=False, verbosity=2).result
    if not result.wasSuccessful() and WINDOW_MANAGERS_GONE and not os.environ.get(RERUN):
        # mutter, now and then on a busy machine, exits on an X error of its own as a window
        # goes away (a program's exit), and every later wait of the file fails for that. A
        # session starts a crashed window manager again; the file is run once more, on new
        # desktops, and passes only if it passes there.
        print("\n=== the window manager went away during this run, and the run failed:\n%s\n"
              "=== running the file once more on new desktops\n"
              % "\n".join(WINDOW_MANAGERS_GONE), file=sys.stderr, flush=True)
        sys.stdout.flush()
        os.execve(sys.executable, [sys.executable] + sys.argv, {**os.environ, RERUN: "1"})
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    print(__doc__)
    sys.exit(2)
