#!/usr/bin/python3
"""End to end: the progress bar mirrors the track bar, driven with real keys
and a real drag, and read back from the screen.

The fill is measured along the progress bar's middle row, in the window's own
pixels (a compositor's copy on the screen can miss a paint): a pixel counts as
filled when it differs clearly from the same pixel of the empty bar at start.
Blocks leave small gaps, so the fill ends where a run of empty pixels longer
than any gap begins.  Positions are compared through the width that 100 fills.

Run: test_progress.py --program build/kelvaro
"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import kelvaro  # noqa: E402

PROGRESSBAR1 = (8, 344, 305, 25)
TRACKBAR1 = (0, 376, 321, 20)
THUMB = 20  # the track bar's thumb length


class Bar:
    """Reads ProgressBar1's fill off the screen."""

    GAP = 6  # empty pixels in a row that end the fill

    def __init__(self, d, win):
        self.d, self.win = d, win
        form = d.wait_form(win)
        x, y, w, h = PROGRESSBAR1
        # In the window's own coordinates.
        inside = d.geometry(win)
        x0, y0 = d.form_to_screen(win, x, y + h // 2, form)
        x1, _ = d.form_to_screen(win, x + w, y, form)
        self.x0, self.x1, self.y = x0 - inside["x"], x1 - inside["x"], y0 - inside["y"]
        self.empty = self.shot().row(self.y, self.x0, self.x1)
        self.full = None

    def shot(self):
        return self.d.window_image(self.win)

    def fill(self, shot=None):
        """Filled pixels from the bar's left end."""
        row = (shot or self.shot()).row(self.y, self.x0, self.x1)
        filled = [desktop.colour_distance(p, q) > 40 for p, q in zip(row, self.empty)]
        end, run = 0, 0
        for i, f in enumerate(filled):
            if f:
                end, run = i + 1, 0
            else:
                run += 1
                if run >= self.GAP:
                    break
        return end

    def blocks(self, shot=None):
        """Start offsets of the filled stretches (one when drawn smooth)."""
        row = (shot or self.shot()).row(self.y, self.x0, self.x1)
        filled = [desktop.colour_distance(p, q) > 40 for p, q in zip(row, self.empty)]
        return [i for i, f in enumerate(filled) if f and (i == 0 or not filled[i - 1])]

    def expected(self, position):
        return round(self.full * position / 100)

    def tolerance(self):
        # A block-drawn bar shows whole blocks only: allow one block's pitch.
        starts = self.pitch_starts
        pitch = max(b - a for a, b in zip(starts, starts[1:])) if len(starts) > 1 else 0
        return max(4, pitch + 2)

    def wait_position(self, positions, what):
        """Waits until the fill matches one of ``positions`` and returns it."""
        tol = self.tolerance()
        seen = []

        def matches():
            f = self.fill()
            seen[:] = [f]
            return [p for p in positions if abs(f - self.expected(p)) <= tol]
        try:
            p = desktop.wait_until(matches, what)[0]
            sys.stderr.write("  %s: %d px filled, %d expected for %d\n"
                             % (what, seen[0], self.expected(p), p))
            return p
        except desktop.Timeout:
            raise AssertionError("%s: progress fill %r px, expected %s (of %d px for 100, ±%d)"
                                 % (what, seen[0] if seen else None,
                                    " or ".join("%d px for %d" % (self.expected(p), p)
                                                for p in positions), self.full, tol)) from None


def thumb_centre(d, win, position):
    """Screen point of the track bar's thumb at ``position``."""
    x, y, w, h = TRACKBAR1
    cx = x + THUMB / 2 + (w - THUMB) * position / 100
    return d.form_to_screen(win, round(cx), y + h // 2)


class ProgressMirror(kelvaro.KelvaroCase):
    def setUp(self):
        d = self.desk
        self.app, self.win, self.form = self.start()
        self.bar = Bar(d, self.win)
        self.assertEqual(self.bar.fill(), 0, "the progress bar is empty at start")
        # Pressing the thumb without moving gives the track bar the focus and
        # leaves it at 0.
        x, y = thumb_centre(d, self.win, 0)
        d.click(x, y)
        d.key(None, "End")
        self.bar.full = desktop.wait_until(lambda: self.bar.fill() >= 0.9 * PROGRESSBAR1[2] * self.form["scale"]
                                           and self.bar.fill(), "End to fill the progress bar")
        self.bar.pitch_starts = self.bar.blocks()
        sys.stderr.write("progress bar: %d px filled at 100, blocks start at %r\n"
                         % (self.bar.full, self.bar.pitch_starts[:8]))

    def test_keys(self):
        d, bar = self.desk, self.bar
        # Each row starts from an end, so that one wrong step does not spoil
        # the next rows.
        steps = [
            ("Home from the end", ["Home"], [0]),
            ("Right x30 from 0", ["Right"] * 30, [30]),
            ("End from 30", ["End"], [100]),
            ("Left x10 from 100", ["Left"] * 10, [90]),
            ("Home from 90", ["Home"], [0]),
            ("Right x50 from 0", ["Right"] * 50, [50]),
            ("Left x50 back to 0", ["Left"] * 50, [0]),
        ]
        for name, keys, positions in steps:
            with self.subTest(name):
                d.key(None, *keys)
                bar.wait_position(positions, name)
        with self.subTest("one step from the start shows, and so does one step back to it"):
            # Steps too small to be told apart within the tolerance: each must change the fill.
            d.key(None, "Home")
            bar.wait_position([0], "Home")
            d.key(None, "Right")
            one = desktop.wait_until(lambda: bar.fill() or None, "Right from 0 to fill a little")
            d.key(None, "Right")
            desktop.wait_until(lambda: bar.fill() > one, "a second Right to fill more")
            d.key(None, "Left")
            desktop.wait_until(lambda: bar.fill() == one, "Left from 2 to fill as at 1")
        with self.subTest("Page Down and Page Up move 2 a page, in opposite directions"):
            d.key(None, "End")
            bar.wait_position([100], "End")
            d.key(None, "Home", *["Next"] * 10)
            first = bar.wait_position([20, 0], "Page Down x10 from 0")
            d.key(None, *["Prior"] * 10)
            bar.wait_position([20 - first], "Page Up x10 after that")

    def test_drag(self):
        d, bar = self.desk, self.bar
        d.key(None, "Home")
        bar.wait_position([0], "Home before the drag")
        x0, y = thumb_centre(d, self.win, 0)
        x50, _ = thumb_centre(d, self.win, 50)
        x100, _ = thumb_centre(d, self.win, 100)
        d.press(x0, y)
        try:
            with self.subTest("dragged to the middle, still held"):
                for i in range(1, 11):
                    d.move(round(x0 + (x50 - x0) * i / 10), y)
                bar.wait_position([50], "thumb held at the middle")
            with self.subTest("dragged past the right end"):
                for i in range(1, 11):
                    d.move(round(x50 + (x100 + 40 - x50) * i / 10), y)
                bar.wait_position([100], "thumb held past the end")
        finally:
            d.release()
        with self.subTest("released at the end"):
            bar.wait_position([100], "thumb released")
        with self.subTest("dragged back past the left end"):
            d.drag(x100, y, x0 - 40, y, steps=15)
            bar.wait_position([0], "thumb dragged back")


if __name__ == "__main__":
    desktop.main()
