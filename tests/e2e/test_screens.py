#!/usr/bin/python3
"""End to end: where the window opens on the screens people use: common sizes at the scale
factors of a laptop at 125 % or a 4K monitor at 200 %, a desktop panel that takes part of the
screen, and two monitors of which the right one is primary. The frame's top-left stands at
235, 154 screen pixels from its monitor's corner where the window fits there; elsewhere it
moves just far enough to lie whole inside the work area, and a window larger than the work
area fills it.

Each case starts a desktop of its own. They run under openbox, which places a window exactly
where it asks, and under metacity for GNOME's window managers, which also keep windows on the
screen by themselves; the other window managers are covered by test_frames.

Run: test_screens.py --program build/kelvaro [--wm openbox|metacity]
"""

import ctypes
import ctypes.util
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import kelvaro  # noqa: E402
from kelvaro import DESIGNED_OUTER  # noqa: E402

WINDOW_MANAGERS = ("openbox", "metacity")

# Screen size, scale factor, and the height of a panel along the bottom edge (0: none).
CASES = [
    ((1366, 768), 1, 0),
    ((1366, 768), 1.25, 0),
    ((1280, 1024), 1.5, 0),
    ((1920, 1080), 2, 0),
    ((1024, 768), 1.25, 0),
    ((800, 600), 1, 0),
    ((1366, 768), 1.25, 48),
    ((800, 600), 1.5, 32),
]


class Dock:
    """A desktop panel: a dock window along the bottom edge of the screen, ``height`` pixels
    high, that tells the window manager to keep that strip free (_NET_WM_STRUT_PARTIAL). It
    lives as long as its connection to the X server, which this object holds."""

    def __init__(self, display, screen, height):
        x11 = self.x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                            ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                        ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                        ctypes.c_void_p, ctypes.c_int]
        x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XUnmapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display %s" % display)
        w, h = screen
        self.window = x11.XCreateSimpleWindow(self.dpy, x11.XDefaultRootWindow(self.dpy),
                                              0, h - height, w, height, 0, 0, 0x404040)

        def atom(name):
            return x11.XInternAtom(self.dpy, name.encode(), 0)

        def set32(name, kind, values):
            # Format-32 data goes to Xlib as longs.
            data = (ctypes.c_long * len(values))(*values)
            x11.XChangeProperty(self.dpy, self.window, atom(name), kind, 32, 0, data,
                                len(values))
        set32("_NET_WM_WINDOW_TYPE", 4, [atom("_NET_WM_WINDOW_TYPE_DOCK")])  # XA_ATOM
        # left, right, top, bottom, then the start and end of each along its edge.
        set32("_NET_WM_STRUT", 6, [0, 0, 0, height])  # XA_CARDINAL
        set32("_NET_WM_STRUT_PARTIAL", 6, [0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, w - 1])
        x11.XMapWindow(self.dpy, self.window)
        x11.XSync(self.dpy, 0)

    def show_again(self):
        """Unmaps and maps the panel, for the window manager to take it anew."""
        self.x11.XUnmapWindow(self.dpy, self.window)
        self.x11.XMapWindow(self.dpy, self.window)
        self.x11.XSync(self.dpy, 0)

    def wait_work_area(self, d, height):
        """Waits until the work area leaves the panel out. On a loaded machine a window
        manager that has only just started once took no notice of the panel's first map, so
        the panel is shown again every couple of seconds until it does."""
        looks = [0]

        def left_out():
            looks[0] += 1
            if looks[0] % 40 == 0:
                self.show_again()
            return (work_area(d) or (0, 0, 0, 0))[3] == height
        try:
            desktop.wait_until(left_out, "the work area to leave out the panel")
        except desktop.Timeout as e:
            raise desktop.Timeout("%s; work area %r, the panel's properties: %s" % (
                e, work_area(d), d.run("xprop", "-id", str(self.window), check=False).strip()))

    def close(self):
        if self.dpy:
            self.x11.XCloseDisplay(self.dpy)
            self.dpy = None


def work_area(d):
    """The work area of the current desktop (_NET_WORKAREA): x, y, width, height."""
    out = d.run("xprop", "-root", "-notype", "_NET_WORKAREA", "_NET_CURRENT_DESKTOP")
    areas, current = None, 0
    for line in out.splitlines():
        name, _, value = line.partition("=")
        if name.strip() == "_NET_WORKAREA" and value.strip():
            areas = [int(v) for v in value.split(",")]
        elif name.strip() == "_NET_CURRENT_DESKTOP" and value.strip():
            current = int(value)
    return tuple(areas[4 * current:4 * current + 4]) if areas else None


def intersect(a, b):
    x0, y0 = max(a[0], b[0]), max(a[1], b[1])
    x1, y1 = min(a[0] + a[2], b[0] + b[2]), min(a[1] + a[3], b[1] + b[3])
    return (x0, y0, x1 - x0, y1 - y0)


def inside(box, area):
    return box[0] >= area[0] and box[1] >= area[1] and \
        box[0] + box[2] <= area[0] + area[2] and box[1] + box[3] <= area[1] + area[3]


class Screens(kelvaro.KelvaroCase):
    @classmethod
    def setUpClass(cls):
        # Every case brings its own desktop.
        if desktop.WM not in WINDOW_MANAGERS:
            raise __import__("unittest").SkipTest(
                "the screen cases run under %s" % " and ".join(WINDOW_MANAGERS))

    @classmethod
    def tearDownClass(cls):
        pass

    def check_opening(self, d, scale, area, corner):
        """Starts the program at a scale factor on desktop ``d`` and checks, once its window
        is painted and stays where it is, where it opened against the work area ``area`` of
        the monitor whose top-left is ``corner``."""
        app = d.launch(desktop.PROGRAM, env={"QT_SCALE_FACTOR": str(scale)})
        try:
            win = d.main_window(app)
            d.wait_form(win)
            outer = d.settle(win)
            form = d.wait_form(win)
            self.check_place(d, outer, area, corner, scale)
            self.check_scrolls(d, win, form, outer, area, scale)
        finally:
            # Stopped while its desktop runs, and what it said shown.
            kelvaro.finish(app)

    def test_screen_sizes_and_scales(self):
        for size, scale, panel in CASES:
            with self.subTest(screen="%dx%d" % size, scale=scale, panel=panel):
                with kelvaro.KelvaroDesktop(size=size) as d:
                    # The panel goes before its X server does: Xlib ends a program whose
                    # server has gone.
                    dock = Dock(d.display, size, panel) if panel else None
                    try:
                        if dock:
                            dock.wait_work_area(d, size[1] - panel)
                        area = intersect(work_area(d) or (0, 0) + size, (0, 0) + size)
                        self.check_opening(d, scale, area, (0, 0))
                    finally:
                        if dock:
                            dock.close()

    def check_place(self, d, outer, area, corner, scale):
        sys.stderr.write("%s: %s at scale %s in work area %r: frame at %r\n"
                         % (desktop.WM, "x".join(map(str, d.size)), scale, area, outer))
        self.assertTrue(inside(outer, area), "the frame %r lies whole inside the work area %r"
                        % (outer, area))
        x, y, w, h = outer
        designed = (corner[0] + DESIGNED_OUTER[0], corner[1] + DESIGNED_OUTER[1])
        if w >= area[2] - scale or h >= area[3] - scale:
            # Larger than the work area: as large as it (to within a pixel of the design), from
            # its corner on the sides it fills.
            if w >= area[2] - scale:
                self.assertEqual(x, area[0], "a frame as wide as the work area starts at its left")
                self.assertLessEqual(area[2] - w, scale)
            if h >= area[3] - scale:
                self.assertEqual(y, area[1], "a frame as high as the work area starts at its top")
                self.assertLessEqual(area[3] - h, scale)
        else:
            # The designed place, or just far enough from it to lie whole in the work area.
            self.assertEqual((x, y), (min(designed[0], area[0] + area[2] - w),
                                      min(designed[1], area[1] + area[3] - h)),
                             "the frame's top-left")
        if desktop.WM == "openbox" and w < area[2] - scale and h < area[3] - scale:
            # openbox's frame leaves room at the designed size, which the scale makes larger.
            self.assertLessEqual(abs(w - DESIGNED_OUTER[2] * scale), 2, "the frame's width")
            self.assertLessEqual(abs(h - DESIGNED_OUTER[3] * scale), 2, "the frame's height")

    def check_scrolls(self, d, win, form, outer, area, scale):
        """A window that fits shows all of its contents; one made as large as the work area
        shows less, and scrolls the rest. The contents are as large as the scale factor makes
        them (the design's scale read off the window would count only what shows of it)."""
        squeezed = outer[2] >= area[2] - scale or outer[3] >= area[3] - scale
        g = d.geometry(win)
        width, height = (round(v * scale) for v in kelvaro.CONTENTS)
        whole = g["width"] >= width and g["height"] - form["dy"] >= height
        self.assertEqual(whole, not squeezed,
                         "the window shows all its contents" if not squeezed else
                         "the window, as large as the work area, shows less than its contents")

    def test_two_monitors(self):
        # Xvfb keeps RandR monitors set on it while clients come and go (the harness starts it
        # with -noreset). The right monitor is primary.
        with kelvaro.KelvaroDesktop(size=(3200, 1080)) as d:
            d.run("xrandr", "--setmonitor", "LEFT", "1280/338x1024/270+0+0", "none")
            d.run("xrandr", "--setmonitor", "*RIGHT", "1920/508x1080/286+1280+0", "screen")
            desktop.wait_until(lambda: "*RIGHT" in d.run("xrandr", "--listmonitors"),
                               "the two monitors")
            for scale in (1, 1.25):
                with self.subTest(scale=scale):
                    right = (1280, 0, 1920, 1080)
                    area = intersect(work_area(d) or (0, 0, 3200, 1080), right)
                    self.check_opening(d, scale, area, right[:2])


if __name__ == "__main__":
    desktop.main()
