#!/usr/bin/python3
"""A private X desktop for end-to-end tests, with nothing in it about the program under test
(Kelvaro's own layer is ``kelvaro.py``).

``Desktop`` starts its own Xvfb and a window manager (openbox, metacity, mutter or KWin),
launches the program under test with a clean environment, drives it with real X input and
reads what a desktop sees of it. Only the Python standard library is used. It gathers what
these modules do, each on its own:

- ``waits``: ``wait_until``, a condition polled until a deadline; ``TIMEOUT``.
- ``processes``: children started with their output in files and stopped by PID.
- ``xserver``: Xvfb, the window managers and their private session buses.
- ``xquery``: the window manager's windows, their places, properties and pixels.
- ``xinput``: keys, pointer and clipboard, and the window manager's close requests.
- ``xevrecord``: the record of where the window manager puts the top-level windows.
- ``images``: screenshots, their pixels and PNG output.
- ``rerun``: a file's cases, run once more when its window manager went away.

Every process it starts is remembered by PID and stopped in ``__exit__``
(and from ``atexit`` should the test process end some other way); each child
also dies with the test process even if that one is killed outright, and no
Xvfb outlives a run.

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

import os
import shutil
import signal
import subprocess
import sys
import tempfile

import processes
import rerun
import xevrecord
import xserver
from images import Image, colour_distance
from processes import Program, Service
from rerun import RERUN
from waits import TIMEOUT, Timeout, wait_until
from xevrecord import Configures
from xinput import Input
from xquery import WindowQueries
from xserver import TOOLS, WINDOW_MANAGERS

__all__ = ["Configures", "Desktop", "Image", "Program", "RERUN", "SKIP", "Service", "TIMEOUT",
           "TOOLS", "Timeout", "WINDOW_MANAGERS", "colour_distance", "main", "missing_tools",
           "wait_until"]

SKIP = 77

# Set by main() from --program and --wm; the test cases read them.
PROGRAM = os.environ.get("KELVARO_PROGRAM")
WM = os.environ.get("KELVARO_E2E_WM", "openbox")


def missing_tools(window_manager=None):
    """Names of the needed tools that are not on PATH, with their packages: the harness's
    own and the window manager's (the one the run uses, by default)."""
    return xserver.missing_tools(window_manager or WM)


class Desktop(Service, WindowQueries, Input):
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
        self.server_killed = False
        self.programs = []
        self._server = None
        self._manager = None

    # The servers' processes, None until started.

    @property
    def xvfb(self):
        return self._server.popen if self._server else None

    @property
    def wm(self):
        return self._manager.popen if self._manager else None

    @property
    def bus(self):
        """The window manager's private session bus."""
        return self._manager.bus if self._manager else None

    @property
    def wm_log(self):
        """The name of the window manager's log in the desktop's folder."""
        return self._manager.log if self._manager else ""

    # -- start and stop

    def start(self):
        self.tmp = tempfile.mkdtemp(prefix="kelvaro-e2e-")
        for d in ("home", "config", "runtime", "data", "cache"):
            os.makedirs(os.path.join(self.tmp, d), mode=0o700)
        self._stop_at_exit()
        self._server = xserver.Xvfb(self.size, self.depth, self.xvfb_args,
                                    os.path.join(self.tmp, "xvfb.log"),
                                    self.base_env(display=None))
        self.display = self._server.start().display
        if self.resources:
            # -noreset keeps root properties when the last client goes away.
            text = "".join("%s:\t%s\n" % kv for kv in self.resources.items())
            self.run("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", text)
        if self.window_manager:
            # A window manager is ready once the root window points at its check window.
            self._manager = xserver.WindowManager(
                self.window_manager, self.wm_args, self.base_env(), self.tmp,
                lambda: self.root_prop("_NET_SUPPORTING_WM_CHECK", "32x"))
            self._manager.start()
        return self

    def stop(self):
        """Stops, by PID, every process this desktop started; safe to call twice."""
        # Only on the first call: after it, the window manager has gone because it was stopped.
        if self.tmp and self._manager is not None and self._manager.gone() and \
                not self.server_killed:
            rerun.window_manager_gone(self.window_manager_state())
        for prog in self.programs:
            processes.stop(prog.popen)
        for server in (self._manager, self._server):
            if server is not None:
                server.stop()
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
        self._server.kill()

    def window_manager_state(self):
        """Whether the window manager still runs, and the last it said: a window that is
        never managed may be the window manager's doing."""
        if self.wm is None:
            return "no window manager"
        return self._manager.state()

    # -- environments and tools

    def base_env(self, display=""):
        """The clean environment of a program on this desktop: its home, configuration,
        runtime, data and cache folders are empty ones of the desktop's, and there is no
        session bus. ``display`` "" is this desktop's display; None leaves DISPLAY unset."""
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

    def log(self, name):
        """The text of the file ``name`` in the desktop's folder (a log), or "" when none."""
        return xserver.read_file(os.path.join(self.tmp, name))

    def run(self, *cmd, check=True):
        """Runs a tool against this display and returns its stdout as text."""
        r = subprocess.run(list(cmd), env=self.base_env(), stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=TIMEOUT)
        if check and r.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (" ".join(cmd), r.returncode,
                                                       r.stderr.decode(errors="replace").strip()))
        return r.stdout.decode(errors="replace")

    def start_tool(self, cmd, log):
        """Starts a tool on this display that runs until the desktop stops (a clipboard owner,
        a recorder), its output in the file ``log`` of the desktop's folder; returns its
        ``Program``."""
        path = os.path.join(self.tmp, log)
        prog = Program(processes.spawn(cmd, path, env=self.base_env()), path, None)
        self.programs.append(prog)
        return prog

    # -- programs

    def launch(self, program, *args, locale="C.UTF-8", env=None):
        """Starts ``program`` on this display with a clean environment.

        Its configuration, runtime, data and cache folders are empty ones of
        this desktop; the sanitizer option variables pass through so that a
        sanitizer build reports here.  ``env`` adds or overrides variables.
        """
        e = self.base_env()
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
        popen = processes.spawn([os.path.abspath(program), *args], out, err, env=e,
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

    def watch_configures(self):
        """Starts recording how the window manager places the top-level windows (their frames,
        or a window without one) from now until the desktop stops; returns the ``Configures``
        record once the recording runs."""
        return xevrecord.record(self)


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
    rerun.run(argv)


if __name__ == "__main__":
    print(__doc__)
    sys.exit(2)
