#!/usr/bin/python3
"""What a desktop session offers a program besides the X server, for the
desktop-integration cases: a private D-Bus session bus with the
accessibility bus (at-spi) on it, an X server with a chosen resolution and X
resources, and a headless Wayland compositor (weston).

Everything builds on the end-to-end harness in ``tests/e2e/desktop.py``
(Xvfb + openbox, X input and property readers, ``wait_until``); this module
only adds the servers those cases do not need.  Every process started here is
remembered by PID and stopped by PID, on failure too (``stop()`` is also
registered with ``atexit``).

Besides the harness's tools these cases use ``dbus-launch`` (Debian package
dbus-x11), ``/usr/libexec/at-spi-bus-launcher`` (at-spi2-core), ``pyatspi``
for Debian's ``/usr/bin/python3`` (python3-pyatspi) and ``weston``; each case
file checks for what it needs and exits with 77 (skipped) naming the missing
package.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))
import desktop  # noqa: E402
import kelvaro  # noqa: E402
import processes  # noqa: E402

TIMEOUT = desktop.TIMEOUT
SKIP = desktop.SKIP
wait_until = desktop.wait_until
Timeout = desktop.Timeout

AT_SPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def skip_unless(requirements):
    """Exits with CTest's skip code, saying what is missing, when one of the
    ``requirements`` ((description, available) pairs) is not met."""
    missing = [what for what, available in requirements if not available]
    if missing:
        print("SKIP: this case needs " + "; ".join(missing), flush=True)
        sys.exit(SKIP)


def have_pyatspi():
    try:
        import pyatspi  # noqa: F401
        return True
    except Exception:
        return False


def _process_gone(pid):
    """True once ``pid`` has ended (a zombie nobody reaps counts as ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except (OSError, IndexError):
        return True


def _stop_foreign(pid):
    """Stops a process this test started but is not the parent of (dbus-launch
    forks the bus away), by its PID: SIGTERM, then SIGKILL."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            return
        try:
            wait_until(lambda: _process_gone(pid), "process %d to end" % pid, timeout=5)
            return
        except Timeout:
            continue


# ---------------------------------------------------------------- X server with a resolution


# The harness's desktop already takes extra X server arguments and resources.
ScreenDesktop = kelvaro.KelvaroDesktop


# ---------------------------------------------------------------- session bus and at-spi


class SessionBus(desktop.Service):
    """A private D-Bus session bus for one desktop, optionally with the
    accessibility bus (at-spi) a screen reader talks to.

    A program started without any session bus makes libdbus autolaunch one
    that outlives it; passing ``env()`` to every program avoids that too.
    """

    def __init__(self, desk, accessibility=False):
        self.desk = desk
        self.accessibility = accessibility
        self.address = None
        self.pid = None
        self.launcher = None

    def start(self):
        self._stop_at_exit()
        # Without DISPLAY, dbus-launch leaves no helper behind that watches the
        # X server: the bus daemon is the one process to stop.
        r = subprocess.run(["dbus-launch"], env=self.desk.base_env(display=None),
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=TIMEOUT)
        values = dict(line.split("=", 1) for line in r.stdout.splitlines() if "=" in line)
        if r.returncode != 0 or "DBUS_SESSION_BUS_ADDRESS" not in values:
            raise RuntimeError("dbus-launch failed (%d): %s" % (r.returncode, r.stderr.strip()))
        self.address = values["DBUS_SESSION_BUS_ADDRESS"]
        self.pid = int(values["DBUS_SESSION_BUS_PID"])
        if self.accessibility:
            self.launcher = processes.spawn([AT_SPI_BUS_LAUNCHER, "--launch-immediately"],
                                            os.path.join(self.desk.tmp, "at-spi.log"), env=self.env())
            # The launcher publishes the accessibility bus on the root window
            # once that bus runs.
            wait_until(self._accessibility_bus, "the accessibility bus to start")
        return self

    def _accessibility_bus(self):
        if self.launcher.poll() is not None:
            raise RuntimeError("at-spi-bus-launcher exited with %s: %s" % (
                self.launcher.returncode, self.desk.log("at-spi.log")))
        out = self.desk.run("xprop", "-root", "AT_SPI_BUS", check=False)
        m = re.search(r'"(unix:[^"]+)"', out)
        return m.group(1) if m else None

    def env(self):
        """The environment of a program on this desktop and bus."""
        e = self.desk.base_env()
        e["DBUS_SESSION_BUS_ADDRESS"] = self.address
        return e

    def program_env(self):
        """What ``Desktop.launch(env=...)`` needs to add for this bus."""
        e = {"DBUS_SESSION_BUS_ADDRESS": self.address}
        if self.accessibility:
            e["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        return e

    def stop(self):
        """Stops, by PID, the launcher (which ends the accessibility bus it
        started) and the session bus; safe to call twice."""
        if self.launcher is not None:
            processes.stop(self.launcher)
            self.launcher = None
        if self.pid is not None:
            _stop_foreign(self.pid)
            self.pid = None
        self._forget_stop_at_exit()


# ---------------------------------------------------------------- Wayland


class Weston(desktop.Service):
    """A headless weston with its own runtime folder (mode 0700) and socket.

    It renders with pixman, so that ``screenshot()`` (weston-screenshooter,
    allowed by --debug) shows what clients drew.
    """

    def __init__(self, socket="kelvaro-wayland-0", size=(1280, 1024)):
        self.socket, self.size = socket, size
        self.runtime = None
        self.proc = None

    def start(self):
        self._stop_at_exit()
        self.runtime = tempfile.mkdtemp(prefix="kelvaro-wayland-")
        os.chmod(self.runtime, 0o700)
        for d in ("home", "shots"):
            os.makedirs(os.path.join(self.runtime, d), mode=0o700)
        w, h = self.size
        self.proc = processes.spawn(["weston", "--backend=headless-backend.so", "--use-pixman", "--debug",
                                     "--width=%d" % w, "--height=%d" % h, "--idle-time=0",
                                     "--socket=" + self.socket],
                                    os.path.join(self.runtime, "weston.out"), env=self.base_env())
        path = os.path.join(self.runtime, self.socket)
        wait_until(lambda: self._alive() and os.path.exists(path), "weston to open its socket")
        return self

    def base_env(self):
        """A clean environment on this compositor, with no X display."""
        return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                "HOME": os.path.join(self.runtime, "home"),
                "XDG_RUNTIME_DIR": self.runtime, "LANG": "C.UTF-8"}

    def _alive(self):
        if self.proc.poll() is not None:
            raise RuntimeError("weston exited with %s: %s" % (self.proc.returncode, self.output()))
        return True

    def output(self):
        try:
            with open(os.path.join(self.runtime, "weston.out"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def env(self):
        """What a client needs to reach this compositor."""
        return {"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": self.socket}

    def screenshot(self):
        """The compositor's output as (width, height, RGBA rows), or None
        when weston-screenshooter is not installed."""
        if not shutil.which("weston-screenshooter"):
            return None
        shots = os.path.join(self.runtime, "shots")
        for f in os.listdir(shots):
            os.unlink(os.path.join(shots, f))
        env = self.base_env()
        env["WAYLAND_DISPLAY"] = self.socket
        r = subprocess.run(["weston-screenshooter"], env=env, cwd=shots, stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=TIMEOUT)
        if r.returncode != 0:
            raise RuntimeError("weston-screenshooter failed (%d): %s" % (r.returncode, r.stderr))
        files = wait_until(lambda: [f for f in os.listdir(shots) if f.endswith(".png")],
                           "the screenshot to be written")
        return read_png(os.path.join(shots, files[0]))

    def stop(self):
        if self.proc is not None:
            processes.stop(self.proc)
            self.proc = None
        if self.runtime and not os.environ.get("KELVARO_E2E_KEEP"):
            shutil.rmtree(self.runtime, ignore_errors=True)
            self.runtime = None
        self._forget_stop_at_exit()


# ---------------------------------------------------------------- pictures


def read_png(path):
    """(width, height, rows of (r, g, b, a)) of an 8-bit or palette PNG, with
    only the standard library; enough for the program's own icons."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is not a PNG" % path)
    pos, idat, palette, alpha = 8, b"", [], []
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            depth, colour, interlace = body[8], body[9], body[12]
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"tRNS":
            alpha = list(body)
        elif kind == b"IDAT":
            idat += body
    if interlace:
        raise ValueError("interlaced PNG not supported")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bits = depth * channels
    stride = (width * bits + 7) // 8
    bpp = max(1, bits // 8)
    raw = zlib.decompress(idat)
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        prev = line
        pixels = []
        for x in range(width):
            if depth < 8:
                byte = line[x * depth // 8]
                shift = 8 - depth - (x * depth) % 8
                samples = [(byte >> shift) & ((1 << depth) - 1)]
            else:
                samples = list(line[x * bpp:(x + 1) * bpp])
            if colour == 3:
                i = samples[0]
                pixels.append(palette[i] + (alpha[i] if i < len(alpha) else 255,))
            elif colour == 6:
                pixels.append(tuple(samples))
            elif colour == 2:
                pixels.append(tuple(samples) + (255,))
            elif colour == 0:
                pixels.append((samples[0],) * 3 + (255,))
            else:
                pixels.append((samples[0],) * 3 + (samples[1],))
        rows.append(pixels)
    return width, height, rows


# ---------------------------------------------------------------- cases


class SessionCase(unittest.TestCase):
    """Base of the cases here: one desktop (``make_desktop()``) and one
    session bus per test class, a fresh program for each ``start()``, all of
    it stopped by PID afterwards; the program's output is printed then."""

    desk = None
    bus = None
    accessibility = False

    @classmethod
    def make_desktop(cls):
        return kelvaro.KelvaroDesktop()

    @classmethod
    def setUpClass(cls):
        cls.desk = cls.make_desktop().__enter__()
        try:
            cls.bus = SessionBus(cls.desk, accessibility=cls.accessibility).__enter__()
        except BaseException:
            cls.desk.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.bus is not None:
            cls.bus.stop()
        if cls.desk is not None:
            cls.desk.stop()

    def launch(self, env=None):
        """Starts the program on this desktop and bus; returns it at once."""
        e = self.bus.program_env()
        e.update(env or {})
        app = self.desk.launch(desktop.PROGRAM, env=e)
        self.addCleanup(kelvaro.finish, app)
        return app

    def start(self, env=None):
        """Starts the program and returns (program, window) once its window
        is mapped and stands still."""
        app = self.launch(env)
        win = self.desk.main_window(app)
        self.desk.settle(win)
        return app, win


class AccessibleSessionCase(SessionCase):
    """A session case with the accessibility bus, read through pyatspi."""

    accessibility = True
    pyatspi = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # pyatspi finds the accessibility bus through the session bus and the
        # X root window of this process's environment.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = cls.bus.address
        os.environ["DISPLAY"] = cls.desk.display
        import pyatspi
        cls.pyatspi = pyatspi

    def application(self, app):
        """The program's accessible application (see ``accessible_application``)."""
        return accessible_application(self.pyatspi, app)


def accessible_application(pyatspi, app):
    """The program's accessible application, found by its process id, its states
    read fresh on every look (the focus moves under us)."""
    def find():
        if app.poll() is not None:
            raise Timeout("program exited with %s" % app.poll())
        registry = pyatspi.Registry.getDesktop(0)
        for i in range(registry.childCount):
            a = registry.getChildAtIndex(i)
            if a is not None and a.get_process_id() == app.pid:
                return a
        return None
    acc = wait_until(find, "the program to show up on the accessibility bus")
    from gi.repository import Atspi
    acc.set_cache_mask(Atspi.Cache.NONE)
    return acc

def main(requirements=()):
    """Entry point of a case file: skips when the harness's tools or one of
    ``requirements`` is missing, then runs the file's cases."""
    skip_unless(list(requirements))
    desktop.main()
