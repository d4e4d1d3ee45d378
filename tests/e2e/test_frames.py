#!/usr/bin/python3
"""End to end: the window's frame under the window manager the run names: where the window
opens and how large, the six border styles as the desktop shows them, what stays the
desktop's to decide (maximise, restore, the user's own moves and resizes), and a caption far
longer than any title bar.

Run: test_frames.py --program build/kelvaro [--wm openbox|metacity|mutter|kwin]
"""

import os
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import kelvaro  # noqa: E402
import processes  # noqa: E402
from kelvaro import (BUTTON1, CONTENTS, DESIGNED_OUTER, centre, click_form,  # noqa: E402
                     pick_style, set_edit_text, shows_whole_form, wait_frame)

MAXIMISED = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}

# What each desktop offers the user for each style: resizing, minimising, maximising. GNOME's
# window managers offer what the window asks for; neither lets a window be maximised that
# cannot be resized, so the single frame offers minimise alone. KWin offers minimise to every
# framed window, and maximise wherever the window can be resized. openbox keeps its own
# title-bar buttons and actions whatever the window asks for, so it is not asked here.
GNOME_OFFERS = {
    "bsDialog": (False, False, False),
    "bsNone": (False, True, False),
    "bsSingle": (False, True, False),
    "bsSizeToolWin": (True, False, False),
    "bsSizeable": (True, True, True),
    "bsToolWindow": (False, False, False),
}
OFFERED = {
    "metacity": GNOME_OFFERS,
    "mutter": GNOME_OFFERS,
    "kwin": {
        "bsDialog": (False, True, False),
        "bsNone": (False, True, False),
        "bsSingle": (False, True, False),
        "bsSizeToolWin": (True, True, True),
        "bsSizeable": (True, True, True),
        "bsToolWindow": (False, True, False),
    },
}
# The functions the window's Motif hints name for each style (move 4, resize 2, minimise 8,
# maximise 16, close 32): the window manager reads them when it maps a frame.
FUNCTIONS = {
    "bsDialog": 0x24,
    "bsNone": 0x2c,
    "bsSingle": 0x3c,
    "bsSizeToolWin": 0x26,
    "bsSizeable": 0x3e,
    "bsToolWindow": 0x24,
}
ACTIONS = ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ")
# The desktops whose tool windows have a smaller title bar of their own.
SMALL_TOOL_TITLES = {"metacity", "mutter"}
TOOL_STYLES = ("bsSizeToolWin", "bsToolWindow")
# The window managers that draw the screen themselves.
COMPOSITING = {"mutter"}


def offered():
    """What the run's window manager offers for each style, or None where it is not asked
    (openbox). Looked up when a check runs: the window manager is named on the command line
    after this file is read."""
    return OFFERED.get(desktop.WM)


def every_change(styles):
    """A walk through ``styles`` that makes every change from one to another exactly once and
    ends where it starts (each style is left and reached as often, so such a walk exists)."""
    left = {a: [b for b in styles if b != a] for a in styles}
    walk, stack = [], [styles[0]]
    while stack:
        here = stack[-1]
        if left[here]:
            stack.append(left[here].pop(0))
        else:
            walk.append(stack.pop())
    return walk[::-1]


def shown_twice(spy, since, compositing=False):
    """The frames (or windows without one) that were shown at one place or size and then given
    another, from what ``spy`` recorded after the ``since`` mark: a flash the user sees. A
    window is shown at the place it last had before it was mapped, which the window manager may
    have given it before the mark; KWin's first frame of one pixel shows nothing. Under a
    compositing window manager a frame shows once the window manager draws it, so the place
    it was mapped at does not count: mutter maps a frame at its client's bounds, then makes it
    the frame's."""
    last, shown, places = {}, set(), {}
    for i, (kind, win, geometry, override) in enumerate(spy.events()):
        if override:
            continue
        if kind in ("CreateNotify", "ConfigureNotify") and geometry and geometry[2:] != (1, 1):
            last[win] = geometry
            if win in shown and i >= since:
                seen = places.setdefault(hex(win), [])
                if geometry not in seen:
                    seen.append(geometry)
        elif kind == "MapNotify":
            shown.add(win)
            if i >= since and win in last and not compositing:
                places[hex(win)] = [last[win]]
        elif kind == "UnmapNotify":
            shown.discard(win)
    return {win: seen for win, seen in places.items() if len(seen) > 1}


def maximise(d, win, on):
    d.run("wmctrl", "-i", "-r", str(win), "-b",
          ("add" if on else "remove") + ",maximized_vert,maximized_horz")


def maximised(d, win):
    return MAXIMISED <= d.wm_state(win)


class Frames(kelvaro.KelvaroCase):
    def test_opens_whole(self):
        d = self.desk
        spy = d.watch_configures()
        mark = spy.mark()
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
        # The first frame appears once, where it stays; KWin does not say how large a frame
        # will be, so its first one is put right once it shows.
        if desktop.WM != "kwin":
            self.assertEqual(shown_twice(spy, mark, compositing=desktop.WM in COMPOSITING), {},
                             "frame moved or resized while shown")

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
        with self.subTest("after a change to bsSingle, maximised where the desktop lets it"):
            before = d.settle(win)
            pick_style(d, app, win, "bsSingle")
            win = wait_frame(d, app, lambda w, f: [], "the new frame")
            self.assertEqual(d.settle(win), before, "the style change keeps the outer bounds")
            if "_NET_WM_ACTION_MAXIMIZE_HORZ" in d.allowed_actions(win):
                self.cycle(d, win, before)
            pick_style(d, app, win, "bsSizeable")
            win = wait_frame(d, app, lambda w, f: [], "the sizeable frame again")
            self.assertEqual(d.settle(win), before, "the style change keeps the outer bounds")
        with self.subTest("a change to a tool frame while maximised puts the window back"):
            maximise(d, win, True)
            desktop.wait_until(lambda: maximised(d, win) and d.outer_geometry(win) != before,
                               "the window to be maximised")
            pick_style(d, app, win, "bsSizeToolWin")
            win = wait_frame(d, app, lambda w, f: ["still maximised"] if maximised(d, w) else
                             [] if d.outer_geometry(w) == before else
                             ["at %r, not %r" % (d.outer_geometry(w), before)],
                             "the new frame, back at its normal bounds")
            self.assertEqual(d.settle(win), before)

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
                processes.stop(app.popen)

    def test_every_change(self):
        d = self.desk
        app, win, form = self.start()
        start = d.settle(win)
        sizeable = {"top": d.frame_extents(win)[2], "dy": form["dy"]}
        walk = every_change(kelvaro.STYLES[kelvaro.STYLES.index("bsSizeable"):] +
                            kelvaro.STYLES[:kelvaro.STYLES.index("bsSizeable")])
        self.assertEqual(len(walk), 31)
        spy = d.watch_configures()
        seen = set()
        tool_framed = False
        for i, (before, name) in enumerate(zip(walk, walk[1:])):
            by = ("keyboard", "mouse")[i % 2]
            made = False
            with self.subTest("%s to %s" % (before, name), by=by):
                mark = spy.mark()
                pick_style(d, app, win, name, by=by)
                win = wait_frame(d, app, lambda w, f: self.style_problems(d, w, f, name, start,
                                                                          sizeable), name)
                self.assertEqual(d.settle(win), start, "outer bounds kept")
                seen.add((before, name))
                made = True
                # The new frame appeared once, at its place and size: it was not shown
                # somewhere and then moved or resized. GNOME's window managers tell how large
                # a frame will be only for an ordinary one, and a tool frame's smaller title
                # bar is known only once one has been made: the first tool frame is put right
                # once it shows.
                moved = shown_twice(spy, mark, compositing=desktop.WM in COMPOSITING)
                if desktop.WM in SMALL_TOOL_TITLES and name in TOOL_STYLES and not tool_framed:
                    moved = {}
                tool_framed = tool_framed or name in TOOL_STYLES
                self.assertEqual(moved, {}, "frame moved or resized while shown")
            # A change that did not end in its frame leaves the next one nothing to start from.
            if not made:
                break
        self.assertEqual(len(seen), 30, "every change between two styles made")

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
        functions = (d.motif_hints(win) or {}).get("functions")
        if functions != FUNCTIONS[name]:
            problems.append("Motif functions %r, not %#x" % (functions, FUNCTIONS[name]))
        table = offered()
        if table:
            actions = d.allowed_actions(win)
            got = tuple(a in actions for a in ACTIONS)
            want = table[name]
            if got != want:
                problems.append("offers resize/minimise/maximise %r, not %r (%s)"
                                % (got, table[name], sorted(actions)))
        if desktop.WM in SMALL_TOOL_TITLES:
            top = (d.frame_extents(win) or (0, 0, 0, 0))[2]
            if name in TOOL_STYLES and not 0 < top < sizeable["top"]:
                problems.append("title bar %d px high, not smaller than %d" % (top, sizeable["top"]))
        return problems

    def test_huge_caption(self):
        d = self.desk
        app, win, form = self.start()
        text = ("Кельваро Kelvaro " * (2 * 1024 * 1024 // 17 + 1))[:2 * 1024 * 1024]

        def renamed():
            # A window manager that asks for every new clipboard itself (KWin) can cut the
            # transfer of so long a text short: then the paste is tried again.
            set_edit_text(d, win, text)
            click_form(d, win, *centre(BUTTON1))
            try:
                return d.wait_property(win, d.title, text[:1024], timeout=desktop.TIMEOUT / 3)
            except desktop.Timeout:
                return None
        # Megabytes through the clipboard take their time on a busy machine.
        desktop.wait_until(renamed, "the window to take the pasted caption",
                           timeout=3 * desktop.TIMEOUT)
        began = time.monotonic()
        d.close_via_wm(win, "alt+F4")
        self.assertEqual(d.wait_exit(app), 0)
        sys.stderr.write("%s: Alt+F4 after a 2 MB caption ended the program in %.2f s\n"
                         % (desktop.WM, time.monotonic() - began))


if __name__ == "__main__":
    desktop.main()
