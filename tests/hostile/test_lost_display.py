#!/usr/bin/python3
"""Kelvaro's X server goes away under the running window, as when it
crashes: the program must end with exit code 1 after one line saying that
the connection to the display was lost, instead of Qt's own warning, and
without a crash on the way out; and so when the Wayland compositor goes away
under a window on Wayland.  A script or a service manager can then tell it
from a normal close, which ends with 0.

Run: test_lost_display.py --program build/kelvaro

Builds on the end-to-end harness (tests/e2e/desktop.py): its own Xvfb and
openbox for each case, every process stopped by PID, every wait a condition
with a deadline.
"""

import os
import re
import shutil
import sys
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "e2e"))
sys.path.insert(0, os.path.join(HERE, os.pardir, "desktop"))
import desktop  # noqa: E402
import kelvaro  # noqa: E402
import processes  # noqa: E402

LINE = 'kelvaro: the connection to the display was lost (the X server of display "%s" went away).'
WAYLAND_LINE = ('kelvaro: the connection to the display was lost '
                '(the Wayland compositor of "%s" went away).')
# A line of WAYLAND_DEBUG output: "[1234.567]  -> wl_surface@12.commit()".
PROTOCOL = re.compile(r"^\[\s*\d+\.\d+\]")
EMPTY_SPOT = (200, 96)  # between the row of buttons and the bevel


def shown(d, app, win, form):
    """The window is up and idle."""


def context_menu_open(d, app, win, form):
    """The context menu is open: its own event loop runs."""
    d.click(*d.form_to_screen(win, *EMPTY_SPOT, form), button=3)
    d.wait_popup(app)


class LostDisplay(unittest.TestCase):

    def check_said(self, code, said, line):
        """Exit code 1, and `line` the last that the program said and its only one."""
        lines = [x for x in said.splitlines() if not PROTOCOL.match(x)]
        sys.stderr.write("exit code %d; the program said:\n%s\n" % (code, "\n".join(lines[-20:])))
        # A negative code is a signal: a crash on the way out.
        self.assertEqual(code, 1, "\n".join(lines[-40:]))
        self.assertEqual([x for x in lines if x.startswith("kelvaro:")], [line])
        self.assertEqual(lines[-1:], [line])
        self.assertNotIn("connection broke", said)
        self.assertNotIn("XIO", said)

    def check(self, before):
        with kelvaro.KelvaroDesktop() as d:
            app = d.launch(desktop.PROGRAM)
            win = d.main_window(app)
            form = d.wait_form(win)
            before(d, app, win, form)
            d.kill_server()
            code = d.wait_exit(app)
            with open(app.stderr_path, errors="replace") as f:
                said = f.read()
        self.check_said(code, said, LINE % d.display)

    def test_window_shown(self):
        self.check(shown)

    def test_context_menu_open(self):
        self.check(context_menu_open)

    def test_wayland_compositor_gone(self):
        if not shutil.which("weston"):
            self.skipTest("needs weston (Debian package weston)")
        import session
        with session.Weston() as weston:
            env = weston.base_env()
            env.update(weston.env())
            env.update({"QT_QPA_PLATFORM": "wayland", "WAYLAND_DEBUG": "client"})
            out = os.path.join(weston.runtime, "program.out")
            err = os.path.join(weston.runtime, "program.err")
            app = desktop.Program(processes.spawn([os.path.abspath(desktop.PROGRAM)], out, err,
                                                 env=env, cwd=env["HOME"]), out, err)
            try:
                # Shown: the window has its title and has been drawn.
                def drawn():
                    said = app.output()
                    at = said.find('set_title("Form1")')
                    return app.poll() is not None or (
                        at >= 0 and re.search(r"wl_surface@\d+\.commit\(\)", said[at:]))
                desktop.wait_until(drawn, "the window to be shown under weston")
                weston.proc.kill()
                weston.proc.wait(desktop.TIMEOUT)
                code = app.popen.wait(desktop.TIMEOUT)
                said = app.output()
            finally:
                if app.poll() is None:
                    app.popen.kill()
                    app.popen.wait()
        self.check_said(code, said, WAYLAND_LINE % weston.socket)


if __name__ == "__main__":
    desktop.main()
