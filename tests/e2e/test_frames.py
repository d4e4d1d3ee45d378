#!/usr/bin/python3
"""End to end: the window's frame under the window manager the run names: where the window
opens and how large, the six border styles as the desktop shows them, what stays the
desktop's to decide (maximise, restore, the user's own moves and resizes), and a caption far
longer than any title bar.

Run: test_frames.py --program build/kelvaro [--wm openbox|metacity]
"""

import os
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import kelvaro  # noqa: E402
from kelvaro import (BUTTON1, CONTENTS, DESIGNED_OUTER, centre, click_form,  # noqa: E402
                     pick_style, set_edit_text, shows_whole_form, wait_frame)

MAXIMISED = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}

# What a desktop that honours the window's hints offers the user for each style:
# resizing, minimising, maximising.
OFFERED = {
    "bsDialog": (False, False, False),
    "bsNone": (False, True, False),
    "bsSingle": (False, True, True),
    "bsSizeToolWin": (True, False, False),
    "bsSizeable": (True, True, True),
    "bsToolWindow": (False, False, False),
}
ACTIONS = ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ")

# openbox keeps its own title-bar buttons and actions whatever the hints say, so only a
# window manager that honours them shows the styles' differences in its actions.
HONOURS_HINTS = desktop.WM != "openbox"


def maximise(d, win, on):
    d.run("wmctrl", "-i", "-r", str(win), "-b",
          ("add" if on else "remove") + ",maximized_vert,maximized_horz")


def maximised(d, win):
    return MAXIMISED <= d.wm_state(win)


class Frames(kelvaro.KelvaroCase):
    def test_opens_whole(self):
        d = self.desk
        app, win, form = self.start()
        left, right, top, bottom = d.frame_extents(win)
        outer = d.outer_geometry(win)
        width, height = (round(v * form["scale"]) for v in CONTENTS)
        sys.stderr.write("%s: opens at %r, frame (l, r, t, b) %r, menu bar %d px\n"
                         % (desktop.WM, outer, (left, right, top, bottom), form["dy"]))
        self.assertEqual(outer[:2], DESIGNED_OUTER[:2], "the frame's top-left corner")
        self.assertTrue(shows_whole_form(d, win, form), "no window scroll bar at start")
        # The designed size wherever it leaves room; else just large enough.
        self.assertEqual(outer[2:], (max(DESIGNED_OUTER[2], width + left + right),
                                     max(DESIGNED_OUTER[3], form["dy"] + height + top + bottom)))
        if desktop.WM == "openbox":
            self.assertEqual(outer, DESIGNED_OUTER, "openbox's frame leaves room at 638 x 479")

    def cycle(self, d, win, before, cycles=6):
        """Maximises and restores the window ``cycles`` times through the window manager,
        alternately at once and after the maximised window has settled, and checks that each
        restore brings back exactly the bounds it had."""
        for i in range(cycles):
            with self.subTest(cycle=i + 1):
                maximise(d, win, True)
                desktop.wait_until(lambda: maximised(d, win) and d.outer_geometry(win) != before,
                                   "the window to be maximised")
                if i % 2:
                    d.settle(win)
                maximise(d, win, False)
                desktop.wait_until(lambda: not maximised(d, win) and
                                   d.outer_geometry(win) == before,
                                   "the window to be back at %r (now %r)"
                                   % (before, d.outer_geometry(win)))
                self.assertEqual(d.settle(win), before, "restored and staying there")

    def test_maximise_and_restore(self):
        d = self.desk
        app, win, form = self.start()
        with self.subTest("as it opened"):
            self.cycle(d, win, d.settle(win))
        with self.subTest("after the user moved and resized it"):
            x, y, w, _ = d.outer_geometry(win)
            top = d.frame_extents(win)[2]
            # The title bar's middle, dragged 40 to the right and 30 down.
            grip = (x + w // 2, y + top - 10)
            d.drag(grip[0], grip[1], grip[0] + 40, grip[1] + 30, steps=10)
            desktop.wait_until(lambda: d.outer_geometry(win)[:2] == (x + 40, y + 30),
                               "the window to follow the drag (now %r)" % (d.outer_geometry(win),))
            d.run("wmctrl", "-i", "-r", str(win), "-e", "0,-1,-1,700,520")
            desktop.wait_until(lambda: d.geometry(win)["width"] == 700, "the window to be resized")
            moved = d.settle(win)
            self.assertEqual(moved[:2], (x + 40, y + 30), "the move is kept")
            self.cycle(d, win, moved)
        with self.subTest("after a change to bsSingle, which stays maximisable"):
            before = d.settle(win)
            pick_style(d, app, win, "bsSingle")
            win = wait_frame(d, app, lambda w, f: [], "the new frame")
            self.assertEqual(d.settle(win), before, "the style change keeps the outer bounds")
            self.cycle(d, win, before)
        with self.subTest("a style change while maximised"):
            maximise(d, win, True)
            desktop.wait_until(lambda: maximised(d, win) and d.outer_geometry(win) != before,
                               "the window to be maximised")
            pick_style(d, app, win, "bsSizeable")
            win = wait_frame(d, app, lambda w, f: [] if maximised(d, w) else ["not maximised"],
                             "the new frame, still maximised")
            maximise(d, win, False)
            desktop.wait_until(lambda: not maximised(d, win) and d.outer_geometry(win) == before,
                               "the window to be back at %r (now %r)"
                               % (before, d.outer_geometry(win)))

    def test_maximised_at_start(self):
        if desktop.WM != "openbox":
            self.skipTest("only openbox maximises windows at start by a rule of the user's")
        config = os.path.join(self.desk.tmp, "maximise-kelvaro.xml")
        with open(config, "w") as f:
            f.write('<?xml version="1.0"?>\n<openbox_config xmlns="http://openbox.org/3.4/rc">'
                    '<applications><application class="Kelvaro"><maximized>yes</maximized>'
                    '</application></applications></openbox_config>\n')
        with kelvaro.KelvaroDesktop(wm_args=["--config-file", config]) as d:
            app = d.launch(desktop.PROGRAM)
            try:
                win = d.main_window(app)
                desktop.wait_until(lambda: maximised(d, win), "the window to open maximised")
                d.wait_form(win)
                maximise(d, win, False)
                desktop.wait_until(lambda: not maximised(d, win) and
                                   d.outer_geometry(win) == DESIGNED_OUTER,
                                   "the restored window at its designed bounds (now %r)"
                                   % (d.outer_geometry(win),))
                self.assertEqual(d.settle(win), DESIGNED_OUTER)
            finally:
                desktop._stop_process(app.popen)

    def test_six_styles(self):
        d = self.desk
        app, win, form = self.start()
        start = d.settle(win)
        sizeable = {"top": d.frame_extents(win)[2], "dy": form["dy"]}
        # Each style from the one before it, ending where the window started.
        for name in ["bsNone", "bsSingle", "bsSizeToolWin", "bsToolWindow", "bsDialog",
                     "bsSizeable"]:
            with self.subTest(name):
                pick_style(d, app, win, name)
                win = wait_frame(d, app, lambda w, f: self.style_problems(d, w, f, name, start,
                                                                          sizeable), name)
                self.assertEqual(d.settle(win), start, "outer bounds kept")

    @staticmethod
    def style_problems(d, win, form, name, start, sizeable):
        problems = []
        if d.outer_geometry(win) != start and name != "bsNone":
            problems.append("outer bounds %r, not %r" % (d.outer_geometry(win), start))
        if name == "bsNone":
            g = d.geometry(win)
            client = (g["x"], g["y"], g["width"], g["height"])
            if client != start:
                problems.append("frameless window at %r, not filling %r" % (client, start))
        if (form["dy"] == 0) != (name == "bsDialog"):
            problems.append("menu bar %s" % ("shown" if form["dy"] else "missing"))
        if HONOURS_HINTS:
            actions = d.allowed_actions(win)
            offered = tuple(a in actions for a in ACTIONS)
            if offered != OFFERED[name]:
                problems.append("offers resize/minimise/maximise %r, not %r (%s)"
                                % (offered, OFFERED[name], sorted(actions)))
            top = (d.frame_extents(win) or (0, 0, 0, 0))[2]
            if name in ("bsSizeToolWin", "bsToolWindow") and not 0 < top < sizeable["top"]:
                problems.append("title bar %d px high, not smaller than %d" % (top, sizeable["top"]))
        return problems

    def test_huge_caption(self):
        d = self.desk
        app, win, form = self.start()
        text = ("Кельваро Kelvaro " * (2 * 1024 * 1024 // 17 + 1))[:2 * 1024 * 1024]
        set_edit_text(d, win, text)
        click_form(d, win, *centre(BUTTON1))
        d.wait_property(win, d.title, text[:1024])
        began = time.monotonic()
        d.close_via_wm(win, "alt+F4")
        self.assertEqual(d.wait_exit(app), 0)
        sys.stderr.write("%s: Alt+F4 after a 2 MB caption ended the program in %.2f s\n"
                         % (desktop.WM, time.monotonic() - began))


if __name__ == "__main__":
    desktop.main()
