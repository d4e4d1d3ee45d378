#!/usr/bin/python3
"""Kelvaro's X server goes away under the running window, as when it
crashes: the program must end with exit code 1 after one line saying that
the connection to the display was lost, instead of Qt's own warning, and
without a crash on the way out.  A script or a service manager can then tell
it from a normal close, which ends with 0.

Run: test_lost_display.py --program build/kelvaro

Builds on the end-to-end harness (tests/e2e/desktop.py): its own Xvfb and
openbox for each case, every process stopped by PID, every wait a condition
with a deadline.
"""

import os
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))
import desktop  # noqa: E402
import kelvaro  # noqa: E402

LINE = 'kelvaro: the connection to the display was lost (the X server of display "%s" went away).'
EMPTY_SPOT = (200, 96)  # between the row of buttons and the bevel


def shown(d, app, win, form):
    """The window is up and idle."""


def context_menu_open(d, app, win, form):
    """The context menu is open: its own event loop runs."""
    d.click(*d.form_to_screen(win, *EMPTY_SPOT, form), button=3)
    d.wait_popup(app)


class LostDisplay(unittest.TestCase):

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
        lines = said.splitlines()
        sys.stderr.write("exit code %d; the program said:\n%s\n" % (code, said[-2000:]))
        # A negative code is a signal: a crash on the way out.
        self.assertEqual(code, 1, said[-4000:])
        self.assertEqual([line for line in lines if line.startswith("kelvaro:")],
                         [LINE % d.display])
        self.assertEqual(lines[-1:], [LINE % d.display])
        self.assertNotIn("connection broke", said)
        self.assertNotIn("XIO", said)

    def test_window_shown(self):
        self.check(shown)

    def test_context_menu_open(self):
        self.check(context_menu_open)


if __name__ == "__main__":
    desktop.main()
