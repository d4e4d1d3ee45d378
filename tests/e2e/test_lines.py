#!/usr/bin/python3
"""End to end: every line of the controls' frames shows at the desktop's scale.

The program runs on one X server with the ``Xft.dpi`` resource a desktop sets for a scaled
screen (none, then 120, 144 and 192, which Qt takes for 1, 1.25, 1.5 and 2 device pixels to the
logical one). In the window's own pixels, each edge of the progress bar, the memo, the list,
the edit box, the panel, the bevel and two buttons is read across at every device column (or
row) between its corners, from a little outside the control inwards. The colours met on the
way at scale 1, at the same logical place, must all be met there, in the same order: a line
that the painter dropped between two rows of device pixels is missing from the column.

Run: test_lines.py --program build/kelvaro
"""

import math
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import kelvaro  # noqa: E402

# Form client coordinates, and how many logical pixels deep the lines of each frame reach.
CONTROLS = [
    ("progress bar", (8, 344, 305, 25), 1),
    ("memo", (144, 120, 185, 137), 1),
    ("list", kelvaro.LISTBOX1, 1),
    ("edit box", kelvaro.EDIT1, 2),
    ("panel", (8, 400, 441, 17), 2),
    ("bevel", (0, 104, 625, 169), 1),
    ("button", kelvaro.BUTTON1, 1),
    # The clock's label ends just left of this button, and its green digits, which change
    # every second, can reach into what is read outside the button's left edge.
    ("button with a picture", kelvaro.BITBTN1, 1, ("top", "bottom", "right")),
]
SIDES = ("top", "bottom", "left", "right")


def sides(control):
    """The edges read of a control: all four unless it names its own."""
    return control[3] if len(control) > 3 else SIDES
OUTSIDE = 2  # logical pixels read outside each edge
CORNER = 3  # logical pixels left out at each end of an edge, where some styles round it
# Lines differ from their neighbours by far more; a line drawn with smoothing at a fractional
# scale stays within it of its colour at scale 1.
TOLERANCE = 10


class Picture:
    """The window's own pixels at ``scale``, with the form's client area ``dy`` device rows
    down (a fraction where the menu bar above it is not a whole number of device rows)."""

    def __init__(self, image, dy, scale):
        self.image, self.dy, self.scale = image, dy, scale

    def across(self, rect, depth, side, along):
        """The pixels across ``side`` of ``rect`` at device column (or row, for the left and
        right) ``along`` of the form, from outside inwards."""
        x, y, w, h = rect
        edge = {"top": y, "bottom": y + h, "left": x, "right": x + w}[side]
        inwards_up = side in ("bottom", "right")
        vertical = side in ("top", "bottom")
        # Rows lie below the client area's top; columns start at the window's left.
        offset = self.dy if vertical else 0
        lo = math.floor(offset + (edge - (depth if inwards_up else OUTSIDE)) * self.scale)
        hi = math.ceil(offset + (edge + (OUTSIDE if inwards_up else depth)) * self.scale)
        pixels = []
        for i in range(lo, hi):
            px, py = (along, i) if vertical else (i, along)
            if 0 <= px < self.image.width and 0 <= py < self.image.height:
                pixels.append(self.image.pixel(px, py))
        return pixels[::-1] if inwards_up else pixels

    def span(self, rect, side):
        """The device columns (or rows) along ``side`` between its corners."""
        x, y, w, h = rect
        start, length, offset = (x, w, 0) if side in ("top", "bottom") else (y, h, self.dy)
        return range(math.ceil(offset + (start + CORNER) * self.scale),
                     math.floor(offset + (start + length - CORNER) * self.scale))

    def logical(self, along, side):
        """The logical column (or row) of the form at device column (or row) ``along``."""
        offset = 0 if side in ("top", "bottom") else self.dy
        return math.floor((along - offset) / self.scale)

    def device(self, logical, side):
        """The device column (or row) at logical column (or row) ``logical``: the first one
        that lies inside it, for a picture at scale 1 the same."""
        offset = 0 if side in ("top", "bottom") else self.dy
        return math.ceil(offset + logical * self.scale)


def bevel_top(image, scale):
    """The first device row of Bevel1's top edge in the window, which places the form's client
    area: the first row that begins with a line of one colour about as long as the bevel (its
    last pixels are the right edge's), below a row of another colour, or None while there is
    none (the window is not painted yet). The menu bar's line, across the whole window, is not
    it. At 2 and more the line is two device rows or more."""
    length = round(kelvaro.BEVEL1_WIDTH * scale)
    line = length - 2 * math.ceil(scale)
    if image.width <= length + 2:
        return None
    for r in range(1, image.height):
        row = image.row(r, 0, line)
        if any(p != row[0] for p in row) or image.pixel(length + 2, r) == row[0]:
            continue
        if image.pixel(10, r - 1) != row[0]:
            return r
    return None


def runs(pixels):
    """The colours met one after another, each once however many pixels it lasts."""
    out = []
    for p in pixels:
        if not out or desktop.colour_distance(out[-1], p) > TOLERANCE:
            out.append(p)
    return out


def meets_in_order(pixels, expected):
    """Whether every colour of ``expected`` is met in ``pixels``, in order."""
    n = 0
    for p in pixels:
        if n < len(expected) and desktop.colour_distance(p, expected[n]) <= TOLERANCE:
            n += 1
    return n == len(expected)


def hexes(colours):
    return " ".join("#%02x%02x%02x" % c for c in colours)


def missing_lines(reference, picture):
    """For each control and side where ``picture`` lacks a line of ``reference`` somewhere,
    what it lacks and where first."""
    problems = []
    for control in CONTROLS:
        name, rect, depth = control[:3]
        for side in sides(control):
            span = picture.span(rect, side)
            lacking, first = 0, None
            for along in span:
                at = reference.device(picture.logical(along, side), side)
                expected = runs(reference.across(rect, depth, side, at))
                shown = picture.across(rect, depth, side, along)
                if not meets_in_order(shown, expected):
                    lacking += 1
                    if first is None:
                        first = "at %d: %s where scale 1 has %s" % (along, hexes(shown),
                                                                   hexes(expected))
            if lacking:
                problems.append("%s, %s edge: no line in %d of %d device %s, %s"
                                % (name, side, lacking, len(span),
                                   "columns" if side in ("top", "bottom") else "rows", first))
    return problems


def bands(picture):
    """Every band's pixels, to tell when two pictures show the same frames."""
    return [picture.across(control[1], control[2], side, along)
            for control in CONTROLS for side in sides(control)
            for along in picture.span(control[1], side)]


class FrameLines(kelvaro.KelvaroCase):
    @classmethod
    def setUpClass(cls):
        # Large enough for the window at twice its size wherever it is placed, so that all of
        # it is on the screen, where its pixels can be read.
        cls.desk = kelvaro.KelvaroDesktop(size=(2560, 1600)).__enter__()

    def use_dpi(self, dpi):
        """Sets the desktop's ``Xft.dpi`` for the programs started after it, or none."""
        if dpi is None:
            self.desk.run("xprop", "-root", "-remove", "RESOURCE_MANAGER", check=False)
        else:
            self.desk.run("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                          "RESOURCE_MANAGER", "Xft.dpi:\t%d\n" % dpi)

    def start_at(self, dpi):
        """Starts the program at ``dpi`` and gives its window the focus, as a user's window
        has it; returns the program, its window and a function taking a picture."""
        self.use_dpi(dpi)
        app, win, form = self.start()
        self.desk.activate(win)
        scale = (dpi or 96) / 96

        def picture():
            image = self.desk.window_pixels(win)
            top = image and bevel_top(image, scale)
            if top is None:
                return None
            return Picture(image, top - kelvaro.BEVEL1_TOP * scale, scale)
        return app, win, picture

    shot_at_scale_1 = None

    def reference(self):
        """The picture at scale 1, once two pictures in a row show the same frames (the edit
        box's, for one, changes as it takes the focus). Taken once for the desktop."""
        if FrameLines.shot_at_scale_1 is not None:
            return FrameLines.shot_at_scale_1
        app, win, picture = self.start_at(None)
        last = [None]

        def steady():
            now = picture()
            if now is None:
                return None
            same = last[0] is not None and bands(now) == bands(last[0])
            last[0] = now
            return now if same else None
        FrameLines.shot_at_scale_1 = desktop.wait_until(steady,
                                                        "the frames at scale 1 to stay as they are")
        self.stop(app)
        return FrameLines.shot_at_scale_1

    def check_dpi(self, dpi):
        reference = self.reference()
        app, win, picture = self.start_at(dpi)
        seen = [["the window is not painted"]]

        def whole():
            now = picture()
            if now is None:
                return False
            seen[0] = missing_lines(reference, now)
            return not seen[0]
        try:
            desktop.wait_until(whole, "every line of the frames at Xft.dpi %d" % dpi)
        except desktop.Timeout:
            self.fail("at Xft.dpi %d (%g device pixels to the logical one): %s"
                      % (dpi, dpi / 96, "; ".join(seen[0])))
        sys.stderr.write("Xft.dpi %d: every line of the frames is there\n" % dpi)

    def test_lines_at_120_dpi(self):
        self.check_dpi(120)

    def test_lines_at_144_dpi(self):
        self.check_dpi(144)

    def test_lines_at_192_dpi(self):
        self.check_dpi(192)


if __name__ == "__main__":
    desktop.main()
