#!/usr/bin/python3
"""The window on a high-density screen keeps its designed proportions.

The window is photographed at 1x and then on screens where Qt draws at 2x:
with QT_SCALE_FACTOR=2, and on a 192-dpi X screen announced the ways a
desktop does (the Xft.dpi resource, QT_FONT_DPI).  Everything found by its
colour on the 1x picture (the menu bar, the bevel, the white fields of the
edit box, combo box, memo, list box and panel, the picture, the captions'
ink) must stand at twice the place with twice the size on the 2x one, the
captions must not be cut, the picture must be scaled without blurring, and
the window icon must offer its 64 x 64 artwork.

A 192-dpi Xvfb (-dpi 192) with QT_USE_PHYSICAL_DPI is also started: Qt 6.4's
X11 platform takes the screen's size from RandR, which Xvfb keeps at 96 dpi,
so the program runs at 1x there; the case checks it starts and keeps its
proportions, and prints the scale it observed.

Run: /usr/bin/python3 test_hidpi.py --program build/kelvaro
"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session  # noqa: E402

desktop = session.desktop
processes = session.processes
wait_until = session.wait_until

SCREEN = (2560, 2048)
RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "resources")

# Window design, in the form's client coordinates (below the menu bar).
DESIGN_OUTER = (235, 154, 638, 479)
BEVEL = (0, 104, 625, 169)
# White fields, each found from a point inside it that no text reaches: the
# run of the field's colour up and down from there gives its top and bottom,
# the run along the row just below its top gives its left and right.
FIELDS = {
    "Edit1": (140, 29),
    "ComboBox1": (200, 74),
    "Memo1": (300, 200),
    "ListBox1": (548, 356),
    "Panel1": (200, 408),
}
PICTURE_AREA = (330, 105, 160, 160)  # holds Image1 (344, 120, 129 x 129) with room around it
# Captions, each inside the box of its control (labels: a box their text fits in).
CAPTIONS = {
    "Button1": (176, 16, 217, 25),
    "Button2": (408, 16, 185, 25),
    "BitBtn1": (368, 64, 97, 25),
    "Button3": (472, 64, 73, 25),
    "Button4": (552, 64, 73, 25),
    "Label1": (8, 64, 110, 20),
    "Label8": (328, 280, 150, 15),
}
MENU_TEXT_WIDTH = 120  # the menu bar's "Опции" lies within this much from the left

PLACE = 2  # pixels of tolerance for places and sizes
INK = 128  # text is drawn darker than this (luminance), frames and faces lighter


def luminance(p):
    return (299 * p[0] + 587 * p[1] + 114 * p[2]) // 1000


def reddish(p):
    return p[0] >= 40 and p[0] > 2 * p[1] + 10 and p[0] > 2 * p[2] + 10


class Shot:
    """A screenshot of the window with what was found on it, in device pixels
    relative to the form's client area."""

    def __init__(self, img, geometry, outer, frame, icons):
        self.img, self.g, self.outer, self.frame, self.icons = img, geometry, outer, frame, icons
        self.found = {}

    def px(self, x, y):
        return self.img.pixel(x, y)

    def locate(self):
        """Finds the bevel's top line (a long run of one colour starting at the
        window's left edge, with other colours above it); False when the
        window is not painted yet."""
        g = self.g
        x0, y0, w, h = g["x"], g["y"], g["width"], g["height"]
        if x0 < 0 or y0 < 0 or x0 + w > self.img.width or y0 + h > self.img.height:
            return False
        for r in range(2, h - 2):
            c = self.px(x0, y0 + r)
            if self.px(x0 + 10, y0 + r - 1) == c:
                continue
            run = 1
            while run < w and self.px(x0 + run, y0 + r) == c:
                run += 1
            if 300 <= run <= w - 6:
                self.line_colour, self.bevel_run = c, run
                self.scale = max(1, round(run / 624.0))
                s = self.scale
                self.dy = r - BEVEL[1] * s
                self.ox, self.oy = x0, y0 + self.dy
                return True
        return False

    def at(self, x, y):
        """Device position of form point (x, y)."""
        return self.ox + x * self.scale, self.oy + y * self.scale

    def run(self, x, y, dx, dy):
        """How far the colour at (x, y) goes on in direction (dx, dy)."""
        c = self.px(x, y)
        n = 0
        while 0 <= x + (n + 1) * dx < self.img.width and 0 <= y + (n + 1) * dy < self.img.height \
                and self.px(x + (n + 1) * dx, y + (n + 1) * dy) == c:
            n += 1
        return n

    def field(self, point):
        x, y = self.at(*point)
        top, bottom = y - self.run(x, y, 0, -1), y + self.run(x, y, 0, 1)
        row = top + self.scale
        left, right = x - self.run(x, row, -1, 0), x + self.run(x, row, 1, 0)
        return (left - self.ox, top - self.oy, right - left + 1, bottom - top + 1)

    def bbox(self, box, test):
        """Bounding box (relative to the form) of the pixels in form box
        ``box`` that pass ``test``, or None."""
        x, y, w, h = box
        x0, y0 = self.at(x, y)
        x1, y1 = self.at(x + w, y + h)
        xs, ys = [], []
        for yy in range(max(0, y0), min(self.img.height, y1)):
            for xx in range(max(0, x0), min(self.img.width, x1)):
                if test(self.px(xx, yy)):
                    xs.append(xx)
                    ys.append(yy)
        if not xs:
            return None
        return (min(xs) - self.ox, min(ys) - self.oy, max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)

    def thickness(self, x, y, colour):
        """How many rows of the colour the column at x has within two
        logical pixels of device row y: the width of a line drawn there."""
        reach = 2 * self.scale
        return sum(1 for yy in range(y - reach, y + reach + 1)
                   if 0 <= yy < self.img.height and self.px(x, yy) == colour)

    def measure(self):
        s = self.scale
        f = self.found
        f["menu bar height"] = self.dy
        f["bevel length"] = self.bevel_run
        # A lowered bevel: shadow along the top, highlight along the bottom.
        bx, by = self.at(BEVEL[0] + 10, BEVEL[1])
        f["bevel top line"] = self.thickness(bx, by, self.line_colour)
        _, bottom = self.at(BEVEL[0] + 10, BEVEL[1] + BEVEL[3] - 1)
        highlight = max((self.px(bx, yy) for yy in range(bottom - s, bottom + s + 1)), key=luminance)
        f["bevel bottom line"] = self.thickness(bx, bottom, highlight)
        for name, point in FIELDS.items():
            f[name] = self.field(point)
        f["Image1"] = self.bbox(PICTURE_AREA, reddish)
        for name, (x, y, w, h) in CAPTIONS.items():
            # Two pixels in from the control's edge: its frame is no ink.
            f[name + " caption"] = self.bbox((x + 2, y + 2, w - 4, h - 4), lambda p: luminance(p) < INK)
        menu_top = self.g["y"] - self.oy
        f["menu text"] = self.bbox((0, menu_top // s, MENU_TEXT_WIDTH, -menu_top // s),
                                   lambda p: luminance(p) < INK)
        return self


def photograph(desk, app, win):
    """Waits for the window to be painted and still; returns its Shot."""
    desk.settle(win)

    def shot():
        s = Shot(desk.screenshot(), desk.geometry(win), desk.outer_geometry(win),
                 desk.frame_extents(win), None)
        return s if s.locate() else None
    wait_until(shot, "the window to be painted")
    # Once painted, look again a moment later, so that a late resize or
    # repaint is not caught halfway.
    desk.settle(win)
    s = wait_until(shot, "the window to be painted")
    s.icons = desk.prop(win, "_NET_WM_ICON", "32c") or []
    s.program_output = app.output()
    return s.measure()


def icon_images(values):
    """The pictures in a _NET_WM_ICON value: {(w, h): [ARGB ints]} (the first
    of each size)."""
    images = {}
    while values and len(values) >= 2:
        w, h = values[0], values[1]
        images.setdefault((w, h), values[2:2 + w * h])
        values = values[2 + w * h:]
    return images


def run_program(desk_factory, env):
    """Starts a desktop, a session bus and the program; returns its Shot and
    stops everything by PID."""
    with desk_factory() as desk, session.SessionBus(desk) as bus:
        e = bus.program_env()
        e.update(env)
        app = desk.launch(desktop.PROGRAM, env=e)
        try:
            win = desk.main_window(app)
            return photograph(desk, app, win)
        finally:
            processes.stop(app.popen)
            out = app.output().strip()
            if out:
                sys.stderr.write("--- output of program %d (%s) ---\n%s\n---\n"
                                 % (app.pid, env or "1x", out[-3000:]))


# name, Xvfb arguments, X resources, program environment, scale Qt should draw at
VARIANTS = [
    ("scale_factor_2", [], None, {"QT_SCALE_FACTOR": "2"}, 2),
    ("dpi_192_xft_resource", ["-dpi", "192"], {"Xft.dpi": "192"}, {}, 2),
    ("dpi_192_qt_font_dpi", ["-dpi", "192"], None, {"QT_FONT_DPI": "192"}, 2),
    ("dpi_192_physical", ["-dpi", "192"], None, {"QT_USE_PHYSICAL_DPI": "1"}, None),
]


class HiDpi(session.unittest.TestCase):
    reference = None

    @classmethod
    def setUpClass(cls):
        cls.reference = run_program(lambda: session.ScreenDesktop(size=SCREEN), {})
        if cls.reference.scale != 1:
            raise AssertionError("the reference window is not drawn at 1x (scale %s)"
                                 % cls.reference.scale)

    def near(self, got, want, tolerance, what):
        self.assertLessEqual(abs(got - want), tolerance, "%s: %s, expected %s (±%s)"
                             % (what, got, want, tolerance))

    def compare(self, name, shot, expected):
        ref = self.reference
        k = shot.scale
        print("\n%s: drawn at %dx; outer %s, client %dx%d, frame %s; icons %s" % (
            name, k, shot.outer, shot.g["width"], shot.g["height"], shot.frame,
            sorted(icon_images(shot.icons))), flush=True)
        if expected is not None:
            self.assertEqual(k, expected, "%s: the window is drawn at %dx, expected %dx"
                             % (name, k, expected))

        with self.subTest("window"):
            # The window keeps its designed place in screen pixels, and its
            # designed outer size, in device pixels twice the 1x ones (openbox's
            # frame is not scaled, so the client inside takes up the difference).
            for i, what in enumerate(("left", "top")):
                self.near(shot.outer[i], ref.outer[i], PLACE, "outer " + what)
            for i, what in ((2, "width"), (3, "height")):
                self.near(shot.outer[i], k * ref.outer[i], PLACE, "outer " + what)
            left, right, top, bottom = shot.frame or (0, 0, 0, 0)
            self.near(shot.g["width"], k * ref.outer[2] - left - right, PLACE, "client width")
            self.near(shot.g["height"], k * ref.outer[3] - top - bottom, PLACE, "client height")
        for key in ("menu bar height", "bevel length"):
            with self.subTest(key):
                self.near(shot.found[key], k * ref.found[key], PLACE, key)
        for key in ("bevel top line", "bevel bottom line"):
            with self.subTest(key):
                self.assertEqual(shot.found[key], k * ref.found[key],
                                 "%s: %d pixels thick, expected %d (the 1x line is %d)"
                                 % (key, shot.found[key], k * ref.found[key], ref.found[key]))
        for key in list(FIELDS) + ["Image1"]:
            with self.subTest(key):
                got, want = shot.found[key], ref.found[key]
                self.assertIsNotNone(got, "%s not found at %dx" % (key, k))
                for i, what in enumerate(("left", "top", "width", "height")):
                    self.near(got[i], k * want[i], PLACE, "%s %s (%s vs 1x %s)" % (key, what, got, want))
        with self.subTest("picture not blurred"):
            self.assertGreaterEqual(self.sharpness(ref, shot), 0.95,
                                    "the picture is not scaled pixel for pixel")
        for key in [c + " caption" for c in CAPTIONS] + ["menu text"]:
            with self.subTest(key):
                got, want = shot.found[key], ref.found[key]
                self.assertIsNotNone(want, "%s: no text at 1x" % key)
                self.assertIsNotNone(got, "%s: no text at %dx" % (key, k))
                # Glyphs are hinted and smoothed anew at each size: allow a few
                # pixels along a long caption, and some across the smoothed
                # edges of its letters.
                along = max(3, round(0.03 * k * want[2]))
                across = max(4, round(0.15 * k * want[3]))
                for i, what in enumerate(("left", "top", "width", "height")):
                    self.near(got[i], k * want[i], along if i in (0, 2) else across,
                              "%s %s (%s vs 1x %s)" % (key, what, got, want))
        if k == 2:
            with self.subTest("icon"):
                images = icon_images(shot.icons)
                self.assertIn((64, 64), images, "_NET_WM_ICON offers %s, no 64x64 picture"
                              % sorted(images))
                self.assertTrue(self.is_artwork(images[(64, 64)], "kelvaro@2x.png"),
                                "the 64x64 icon is not the 2x artwork (an enlarged 32x32?)")

    def sharpness(self, ref, shot):
        """Share of the 1x picture's pixels that come out as a block of k x k
        equal pixels at scale k."""
        k = shot.scale
        rx, ry, rw, rh = ref.found["Image1"]
        sx, sy, _, _ = shot.found["Image1"]
        good = total = 0
        for j in range(0, rh, 3):
            for i in range(0, rw, 3):
                want = ref.px(ref.ox + rx + i, ref.oy + ry + j)
                block = [shot.px(shot.ox + sx + k * i + a, shot.oy + sy + k * j + b)
                         for a in range(k) for b in range(k)]
                total += 1
                good += all(desktop.colour_distance(p, want) <= 8 for p in block)
        return good / total if total else 0.0

    @staticmethod
    def is_artwork(argb, filename):
        w, h, rows = session.read_png(os.path.join(RESOURCES, filename))
        if len(argb) != w * h:
            return False
        for y in range(h):
            for x in range(w):
                r, g, b, a = rows[y][x]
                v = argb[y * w + x]
                va = (v >> 24) & 0xFF
                if abs(va - a) > 8:
                    return False
                if a > 128 and desktop.colour_distance(((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF),
                                                       (r, g, b)) > 8:
                    return False
        return True

    def test_reference_icon(self):
        """At 1x the window offers the 32x32 icon as drawn."""
        images = icon_images(self.reference.icons)
        self.assertIn((32, 32), images, "_NET_WM_ICON offers %s" % sorted(images))
        self.assertTrue(self.is_artwork(images[(32, 32)], "kelvaro.png"))


def _variant_test(name, xvfb_args, resources, env, expected):
    def test(self):
        shot = run_program(lambda: session.ScreenDesktop(size=SCREEN, xvfb_args=xvfb_args,
                                                         resources=resources), env)
        self.compare(name, shot, expected)
    test.__doc__ = "%s: Xvfb %s, resources %s, %s" % (name, " ".join(xvfb_args) or "-", resources, env)
    return test


for _v in VARIANTS:
    setattr(HiDpi, "test_" + _v[0], _variant_test(*_v))


if __name__ == "__main__":
    session.main([
        ("dbus-launch (Debian package dbus-x11)", bool(session.shutil.which("dbus-launch"))),
    ])
