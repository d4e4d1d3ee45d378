#!/usr/bin/python3
"""Kelvaro started on a poor desktop: a 16-bit X screen of 800 x 600, a
broken locale, no fonts at all, twice the scale.  In each the window must
come up and be usable, show scroll bars once it is smaller than its
contents, and SIGTERM must end the program with exit code 0.

Run: test_start.py --program build/kelvaro

Builds on the end-to-end harness (tests/e2e/desktop.py): its own Xvfb and
openbox, every process stopped by PID, every wait a condition with a
deadline.
"""

import os
import signal
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))
import desktop  # noqa: E402
import kelvaro  # noqa: E402
import processes  # noqa: E402

EMPTY_FONTCONFIG = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig></fontconfig>
"""

# Where things are on the form, in its client coordinates.
BUTTON1 = (176, 16, 217, 25)
EMPTY_SPOT = (200, 96)  # between the row of buttons and the bevel
BEVEL_SPOT = (120, 262)  # inside the bevel, below the sums, left of the memo
PICTURE_ROW = 184  # a row through the middle of Image1 (form y 120 to 248)


def centre(box):
    x, y, w, h = box
    return x + w // 2, y + h // 2


class PoorDesktop(unittest.TestCase):
    """One 800 x 600 screen at 16 bits per pixel for all the cases."""

    desk = None

    @classmethod
    def setUpClass(cls):
        cls.desk = kelvaro.KelvaroDesktop(size=(800, 600), depth=16).__enter__()
        cls.files = tempfile.mkdtemp(prefix="kelvaro-hostile-")
        cls.fontconfig = os.path.join(cls.files, "empty-fonts.conf")
        with open(cls.fontconfig, "w") as f:
            f.write(EMPTY_FONTCONFIG)

    @classmethod
    def tearDownClass(cls):
        if cls.desk is not None:
            cls.desk.stop()
        for name in os.listdir(cls.files):
            os.unlink(os.path.join(cls.files, name))
        os.rmdir(cls.files)

    def launch(self, env=None, locale="C.UTF-8"):
        """Starts the program; once its window is mapped where the program
        puts it (moved in from 235, 154 to lie whole on the 800 x 600 screen), moves it to the
        screen's top-left corner as a user would, to see all of it."""
        app = self.desk.launch(desktop.PROGRAM, locale=locale, env=env)
        self.addCleanup(self.finish, app)
        win = self.desk.main_window(app)
        self.desk.settle(win)
        left, _, top, _ = self.desk.frame_extents(win) or (0, 0, 0, 0)

        # The program holds its place while its frame settles after showing, so the move
        # is repeated until it stays.
        def moved():
            if self.desk.outer_geometry(win)[:2] == (0, 0):
                return self.desk.settle(win)[:2] == (0, 0)
            self.desk.run("xdotool", "windowmove", str(win), str(left), str(top))
            return False
        desktop.wait_until(moved, "the window to move to the top-left corner")
        return app, win

    def finish(self, app):
        processes.stop(app.popen)
        out = app.output().strip()
        if out:
            sys.stderr.write("--- output of program %d ---\n%s\n---\n" % (app.pid, out[-4000:]))

    def terminate(self, app):
        """SIGTERM ends the program in order, with exit code 0 and no core."""
        self.desk.send_signal(app, signal.SIGTERM)
        code = self.desk.wait_exit(app)
        self.assertEqual(code, 0, "exit code after SIGTERM:\n%s" % app.output()[-4000:])
        self.assertNotIn("Sanitizer", app.output())

    def depth(self, win):
        out = self.desk.run("xwininfo", "-id", str(win))
        for line in out.splitlines():
            if line.strip().startswith("Depth:"):
                return int(line.split(":")[1])
        return None

    def test_sixteen_bits_and_scroll_bars(self):
        app, win = self.launch()
        self.assertEqual(self.depth(win), 16)
        form = self.desk.wait_form(win)

        # It works: the caption command renames the window.
        self.desk.click(*self.desk.form_to_screen(win, *centre(BUTTON1), form))
        self.desk.wait_property(win, self.desk.title, "Форма")

        # Made smaller than its contents, the window scrolls: a wheel turn over
        # an empty spot of the client area moves the form up.
        self.desk.run("xdotool", "windowsize", str(win), "420", "300")
        desktop.wait_until(lambda: self.desk.geometry(win)["width"] <= 430,
                           "the window to become narrower")
        form = self.desk.wait_form(win)
        self.desk.move(*self.desk.form_to_screen(win, *EMPTY_SPOT, form))

        top = desktop.wait_until(lambda: self.desk.bevel_top(win), "the bevel to show")[0]

        def scrolled_down():
            self.desk.run("xdotool", "click", "5")
            now = self.desk.bevel_top(win)
            return now is None or now[0] < top
        desktop.wait_until(scrolled_down, "the form to scroll up under the wheel")

        # Sideways too: a horizontal wheel turn over an empty part of the
        # bevel moves the picture to the left.
        form = self.desk.wait_form(win)
        left = desktop.wait_until(lambda: self.picture_left(win, form), "the picture to show")
        self.desk.move(*self.desk.form_to_screen(win, *BEVEL_SPOT, form))

        def scrolled_sideways():
            self.desk.run("xdotool", "click", "7")
            now = self.picture_left(win, form)
            return now is not None and now < left
        desktop.wait_until(scrolled_sideways, "the form to scroll sideways under the wheel")
        self.terminate(app)

    def picture_left(self, win, form):
        """Where, in the X window, the dark red picture begins along its middle
        row; None when it is not in view."""
        g = self.desk.geometry(win)
        shot = self.desk.screenshot()
        y = g["y"] + form["dy"] + round(PICTURE_ROW * form["scale"])
        if not 0 <= y < shot.height:
            return None
        run = 0
        for x in range(max(g["x"], 0), min(g["x"] + g["width"], shot.width)):
            r, gr, b = shot.pixel(x, y)
            run = run + 1 if (r > 40 and r > 2 * gr and r > 2 * b) else 0
            if run == 8:
                return x - 7 - g["x"]
        return None

    def client_box(self, win):
        g = self.desk.geometry(win)
        return g["x"], g["y"], g["width"], g["height"]

    def test_broken_locale(self):
        app, win = self.launch(env={"LC_ALL": "xx_INVALID"}, locale="xx_INVALID")
        form = self.desk.wait_form(win)
        self.desk.click(*self.desk.form_to_screen(win, *centre(BUTTON1), form))
        self.desk.wait_property(win, self.desk.title, "Форма")
        self.terminate(app)

    def test_no_fonts_at_all(self):
        app, win = self.launch(env={"FONTCONFIG_FILE": self.fontconfig})
        self.desk.wait_form(win)
        self.assertEqual(self.desk.title(win), "Form1")
        self.terminate(app)

    def test_twice_the_scale(self):
        # At twice the scale the window is larger than the screen.
        app, win = self.launch(env={"QT_SCALE_FACTOR": "2"})
        self.desk.settle(win)
        self.assertEqual(self.desk.title(win), "Form1")
        # Something is painted: the client area is not one flat colour.
        shot = self.desk.screenshot()
        x, y, w, h = self.client_box(win)
        x, y = max(x, 0), max(y, 0)
        w, h = min(w, shot.width - x), min(h, shot.height - y)
        desktop.wait_until(lambda: len(set(self.desk.screenshot().crop(x, y, w, h).rgb[::3])) > 1,
                           "the window to be painted")
        self.terminate(app)


if __name__ == "__main__":
    desktop.main()
