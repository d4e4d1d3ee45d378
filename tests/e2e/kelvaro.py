#!/usr/bin/python3
"""Kelvaro's window as the end-to-end cases see and drive it, on top of the generic desktop
driver in ``desktop.py``: where the form's client area lies in the X window, where its objects
are, the few actions several cases take (clicking an object, filling the edit box, picking a
border style), the cases' base class, and the picture of the window in use that ``make shot``
writes.

Command line (used by ``scripts/shot.sh``)::

    /usr/bin/python3 tests/e2e/kelvaro.py shot PROGRAM OUT.png
"""

import os
import sys
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import processes  # noqa: E402

# Form client coordinates (below the menu bar): left, top, width, height.
EDIT1 = (8, 16, 153, 27)
BUTTON1 = (176, 16, 217, 25)
COMBOBOX1 = (120, 64, 145, 21)
BITBTN1 = (368, 64, 97, 25)
SCROLLBAR1 = (8, 280, 305, 17)
BUTTON3 = (472, 64, 73, 25)
LISTBOX1 = (480, 296, 137, 121)
RADIOGROUP1 = (8, 112, 89, 145)
LABEL2 = (280, 64, 10, 24)
# The one-pixel top edge of Bevel1, the longest line in the form's contents.
BEVEL1_TOP, BEVEL1_WIDTH = 104, 625
# The extent of the form's contents, beyond which it scrolls.
CONTENTS = (625, 417)

# Where the definition places the window and how large it makes it, frame included.
DESIGNED_OUTER = (235, 154, 638, 479)

# How far two pixels of the menu bar's line may differ where the window is translucent.
LINE_TOLERANCE = 12

# The combo box's items, in list order.
STYLES = ["bsDialog", "bsNone", "bsSingle", "bsSizeToolWin", "bsSizeable", "bsToolWindow"]


def centre(box):
    x, y, w, h = box
    return x + w // 2, y + h // 2


def click_form(d, win, x, y):
    d.click(*d.form_to_screen(win, x, y))


def set_edit_text(d, win, text):
    """Replaces the edit box's text: typed when it is plain ASCII, pasted otherwise (typing
    what the keyboard map lacks depends on the desktop's handling of map changes)."""
    click_form(d, win, *centre(EDIT1))
    d.key(None, "ctrl+a", "BackSpace")
    if text and all(ord(c) < 128 for c in text):
        d.type(text)
    elif text:
        d.paste(text)


def pick_style(d, app, win, name, by="keyboard"):
    """Picks an item of ComboBox1 from its drop-down list, as a user does: with the keyboard
    (focus the edit field, F4 opens the list, Home and Down walk to the row, Return picks it)
    or with the mouse (a click on the box's arrow opens the list, a click on the row picks it).
    Either is one change only, whatever the text was."""
    x, y, w, h = COMBOBOX1
    if by == "keyboard":
        click_form(d, win, x + w // 3, y + h // 2)
        d.key(None, "F4")
        d.wait_popup(app)
        d.key(None, "Home", *["Down"] * STYLES.index(name), "Return")
    elif by == "mouse":
        click_form(d, win, x + w - 6, y + h // 2)
        popup = d.wait_popup(app)
        # The list shows all six rows, one height each, inside a frame of a pixel or two.
        row = popup["height"] / len(STYLES)
        d.click(popup["x"] + popup["width"] // 2,
                popup["y"] + round(row * (STYLES.index(name) + 0.5)))
        desktop.wait_until(lambda: not d.popups(app), "the list to close")
    else:
        raise ValueError(by)


def type_in_combo(d, app, win, text):
    x, y, w, h = COMBOBOX1
    click_form(d, win, x + w // 3, y + h // 2)
    d.key(None, "ctrl+a", "BackSpace")
    d.type(text)


def shows_whole_form(d, win, form):
    """Whether the window's client area holds all of the form's contents below the menu
    bar, so that the window shows no scroll bar."""
    g = d.geometry(win)
    width, height = (round(v * form["scale"]) for v in CONTENTS)
    return g["width"] >= width and g["height"] - form["dy"] >= height


def wait_frame(d, app, problems, what):
    """Waits until the program's window is painted and ``problems(win, form)`` lists none, and
    returns the window; the window is looked up afresh each time, as a new frame may come with
    a new one. Raises AssertionError naming the problems last seen."""
    last = []

    def holds():
        win = d.main_window(app)
        form = d.locate_form(win)
        if form is None:
            return None
        last[:] = problems(win, form)
        return None if last else win
    try:
        return desktop.wait_until(holds, what)
    except desktop.Timeout:
        raise AssertionError("%s: %s" % (what, "; ".join(last) or "the window is not painted")) \
            from None


class KelvaroDesktop(desktop.Desktop):
    """A desktop that knows where Kelvaro's form lies in its window."""

    def locate_form(self, win, shot=None):
        """Finds where the form's client area lies inside the X window, from the window itself.

        Qt's X window holds the menu bar above the form's client area, so form coordinates are
        offset by the menu bar's height, and by nothing when the menu bar is hidden. The menu
        bar ends in a one-pixel line across the whole window, which nothing else draws near
        the window's top. Returns {"dy": offset of form y 0 in the X window, "scale": the
        design metrics' scaling}, or None while the window is not painted (all one colour).

        It reads the window's own pixels: a compositor can leave a strip of the screen as it
        was, and mutter on a busy machine showed the form's controls for good with the menu
        bar's strip still blank above them.
        """
        img = shot or self.window_pixels(win)
        if img is None or img.width < 8:
            return None
        w, h = img.width, img.height
        top = min(h, 64)
        rows = [img.row(r, 0, w) for r in range(top)]
        if len({p for row in rows for p in row}) < 3:
            return None
        # A translucent window shows what lies under it a little, which varies along a row:
        # colours count as the same within LINE_TOLERANCE.
        def same(a, b):
            return desktop.colour_distance(a, b) <= LINE_TOLERANCE
        dy = 0
        for r in range(1, top - 1):
            line = rows[r][0]
            if all(same(p, line) for p in rows[r]) and not same(rows[r - 1][-3], line) and \
                    not same(rows[r + 1][-3], line):
                dy = r + 1
                break
        return {"dy": dy, "scale": self.design_scale(win, img, dy)}

    def window_pixels(self, win):
        """The window's own pixels, or None while it cannot be read (not mapped yet, or, without
        a compositor, partly off the screen)."""
        try:
            return self.window_image(win)
        except RuntimeError:
            return None

    def design_scale(self, win, img, dy):
        """How much the window's design was scaled for its font (1 unless it ran with a font
        of another height), read off Bevel1's length where it shows; 1 where it does not."""
        bevel = self.bevel_top(win, img)
        if bevel is None:
            return 1.0
        scale = (bevel[1] + 1) / BEVEL1_WIDTH
        return 1.0 if abs(scale - 1.0) < 0.01 else scale

    def bevel_top(self, win, shot=None):
        """(y in the X window, length) of Bevel1's top edge, a line of about 624 pixels, or
        None when it is not in view: where the form's contents are, scrolled or not. Read
        from the window's own pixels, as ``locate_form`` does."""
        img = shot or self.window_pixels(win)
        if img is None:
            return None
        w, h = img.width, img.height
        for r in range(1, h - 1):
            c = img.pixel(0, r)
            run = 1
            while run < w and img.pixel(run, r) == c:
                run += 1
            if not 300 <= run < w:
                continue
            # A line, not the edge of a filled area: the rows above and below
            # differ from it a few pixels in.
            if img.pixel(10, r - 1) == c or img.pixel(10, r + 1) == c:
                continue
            return r, run
        return None

    def wait_form(self, win, timeout=None):
        """Waits until the form is painted and returns ``locate_form``'s result, once two
        looks in a row agree, so that a look between two paints is not taken."""
        last = [None]

        def painted():
            now = self.locate_form(win)
            agreed = now is not None and now == last[0]
            last[0] = now
            return now if agreed else None
        return desktop.wait_until(painted, "the form of window %#x to be painted" % win,
                                  timeout)

    def form_to_screen(self, win, x, y, form=None):
        """Screen coordinates of point (x, y) of the form's client area."""
        f = form or self.wait_form(win)
        g = self.geometry(win)
        s = f["scale"]
        return g["x"] + round(x * s), g["y"] + f["dy"] + round(y * s)


class KelvaroCase(unittest.TestCase):
    """Base of the end-to-end cases: one desktop per test class, a fresh
    program for each ``start()``, all of it stopped by PID afterwards (the
    program's output is printed then, to explain a failure)."""

    desk = None
    reporting = False  # whether this case says, at its end, that the window manager has gone

    @classmethod
    def setUpClass(cls):
        cls.desk = KelvaroDesktop().__enter__()

    @classmethod
    def tearDownClass(cls):
        if cls.desk is not None:
            cls.desk.stop()

    def start(self, *args, **kw):
        """Launches the program; returns (program, window, form location)
        once its window is mapped, painted and in place."""
        app = self.desk.launch(desktop.PROGRAM, *args, **kw)
        self.addCleanup(finish, app)
        if not self.reporting:
            self.reporting = True
            self.addCleanup(self.report_window_manager)
        win = self.desk.main_window(app)
        self.desk.wait_form(win)
        self.desk.settle(win)
        return app, win, self.desk.wait_form(win)

    def report_window_manager(self):
        """Says so when the window manager has gone during the case: every later wait for
        the desktop then fails, and that is the cause to look at (mutter, now and then on a
        busy machine, exits on an X error of its own as a program's window goes away)."""
        wm = self.desk.wm
        if wm is not None and wm.poll() is not None:
            sys.stderr.write("--- the window manager has gone: %s\n" % self.desk.window_manager_state())

    def stop(self, app):
        """Stops a program started by ``start()`` now rather than at the end
        of the test (a program left in a menu would hold the pointer)."""
        processes.stop(app.popen)


def finish(app):
    """Stops a program a case started and prints what it wrote, to explain a failure."""
    processes.stop(app.popen)
    out = app.output().strip()
    if out:
        sys.stderr.write("--- output of program %d ---\n%s\n---\n" % (app.pid, out[-4000:]))


def shot(program, out):
    """Writes a PNG of the window in use, frame included, to ``out``: a few seconds after start,
    with the clock and its log running, a circle drawn, a sum revealed and a few digits picked."""
    missing = desktop.missing_tools()
    if missing:
        print("shot: cannot take a screenshot without " + ", ".join(missing), file=sys.stderr)
        return 1
    with KelvaroDesktop() as d:
        began = time.monotonic()
        prog = d.launch(program)
        win = d.main_window(prog)
        form = d.wait_form(win)
        d.settle(win)
        form = d.wait_form(win)
        # A sum revealed: " 4 + 7 =", the third of the group's five rows.
        x, y, w, h = RADIOGROUP1
        click_form(d, win, x + 20, y + 20 + 24 * 2 + 12)
        # Digits picked in the list, which the panel records.
        x, y, w, h = LISTBOX1
        for digit in (3, 7, 5):
            click_form(d, win, x + w // 2, y + 2 + 13 * (digit - 1) + 6)
        click_form(d, win, *centre(BUTTON3))
        # The pointer out of the way, and the focus where it does not stand out.
        d.move(*d.form_to_screen(win, 200, 96, form))
        # A few seconds of the clock: its label in green and its lines in the memo.
        x, y, w, h = LABEL2

        def clock_shown():
            g = d.geometry(win)
            shot = d.screenshot()
            row = shot.row(g["y"] + form["dy"] + round((y + h // 2) * form["scale"]),
                           g["x"] + round(x * form["scale"]), g["x"] + round((x + 90) * form["scale"]))
            return time.monotonic() - began > 4 and any(g_ > 90 and r < 60 and b < 60
                                                         for r, g_, b in row)
        desktop.wait_until(clock_shown, "the clock to have run for a few seconds")
        x, y, w, h = d.outer_geometry(win)
        d.screenshot().crop(x, y, w, h).save_png(out)
        print("shot: wrote %s, the window in use with its frame: %dx%d at %d,%d"
              % (out, w, h, x, y))
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "shot":
        sys.exit(shot(sys.argv[2], sys.argv[3]))
    print(__doc__)
    print("usage: %s shot PROGRAM OUT.png" % sys.argv[0], file=sys.stderr)
    sys.exit(2)
