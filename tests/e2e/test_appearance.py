#!/usr/bin/python3
"""End to end: the commands that change the window itself, as the desktop
sees them: the caption from the edit box, the opacity from the scroll bar,
and the border styles from the combo box.

Run: test_appearance.py --program build/kelvaro
"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import kelvaro  # noqa: E402

from kelvaro import (BUTTON1, EDIT1, SCROLLBAR1, centre, click_form, pick_style,  # noqa: E402
                     set_edit_text, type_in_combo, wait_frame)

START_GEOMETRY = (235, 154, 638, 479)
FULL = 0xFFFFFFFF
STEP = FULL // 255  # one step of the 8-bit opacity
MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 32, 64


def scroll_arrow(d, win, right):
    x, y, w, h = SCROLLBAR1
    click_form(d, win, x + w - h // 2 - 1 if right else x + h // 2, y + h // 2)


class Appearance(kelvaro.KelvaroCase):
    def test_caption_from_edit_box(self):
        d = self.desk
        app, win, form = self.start()
        cases = [
            ("ascii", "Kelvaro e2e caption"),
            ("cyrillic and symbols", "Окно №2 — проверка ✓"),
            ("spaces kept", "  two  spaces  "),
            ("empty", ""),
        ]
        for name, text in cases:
            with self.subTest(name):
                set_edit_text(d, win, text)
                click_form(d, win, *centre(BUTTON1))
                d.wait_property(win, d.title, text)
                self.assertEqual(d.wm_name(win), text, "WM_NAME")
                self.assertEqual(d.wm_class(win), ("kelvaro", "Kelvaro"), "WM_CLASS")
                self.assertEqual(d.icon_name(win)[0], "Kelvaro", "_NET_WM_ICON_NAME")

    def test_opacity_from_scroll_bar(self):
        d = self.desk
        app, win, form = self.start()
        self.assertIn(d.opacity(win), (None, FULL), "the window is opaque at start")
        for name, right, level in [("201 after a step right", True, 201),
                                   ("200 after a step back", False, 200)]:
            with self.subTest(name):
                scroll_arrow(d, win, right)
                want = level * STEP
                d.wait_property(win, d.opacity, lambda v, want=want: v is not None and
                                abs(v - want) <= STEP)

    def test_border_styles(self):
        d = self.desk
        app, win, form = self.start()
        sizeable = {
            "extents": d.frame_extents(win),
            "dy": form["dy"],
            "actions": d.allowed_actions(win),
        }
        start = d.outer_geometry(win)
        self.assertEqual(start[:2], START_GEOMETRY[:2])
        self.assertGreater(sizeable["dy"], 0, "a menu bar above the form at start")
        self.assertTrue(sizeable["extents"] and sizeable["extents"][2] > 0, "a title bar at start")
        self.assertTrue({"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MINIMIZE",
                         "_NET_WM_ACTION_MAXIMIZE_HORZ"} <= sizeable["actions"], sizeable["actions"])

        # Make the window translucent first: the opacity must outlive every
        # re-created frame.
        scroll_arrow(d, win, True)
        d.wait_property(win, d.opacity, lambda v: v is not None and abs(v - 201 * STEP) <= STEP)

        def dialog(win, form):
            ext = d.frame_extents(win)
            actions = d.allowed_actions(win)
            motif = d.motif_hints(win) or {"flags": 0, "decorations": 0}
            decor = motif["decorations"] if motif["flags"] & 2 else None
            hints = d.normal_hints(win)
            return [
                ("a title bar", bool(ext) and ext[2] > 0),
                ("no menu bar: the form starts at the window's top", form["dy"] == 0),
                # openbox draws the buttons that the Motif decorations ask
                # for (and ignores the Motif functions for these two).
                ("no minimise or maximise button", decor is not None and not decor & 1
                 and not decor & (MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE)),
                ("not resizable", "_NET_WM_ACTION_RESIZE" not in actions and hints["min"]
                 and hints["min"] == hints["max"]),
                ("not maximisable", not actions & {"_NET_WM_ACTION_MAXIMIZE_HORZ",
                                                   "_NET_WM_ACTION_MAXIMIZE_VERT"}),
                ("still closable", "_NET_WM_ACTION_CLOSE" in actions),
            ]

        def none(win, form):
            ext = d.frame_extents(win)
            motif = d.motif_hints(win)
            return [
                ("no frame", not ext or ext == (0, 0, 0, 0)),
                ("no decorations asked for", motif is not None and motif["flags"] & 2
                 and motif["decorations"] == 0),
                ("menu bar kept", form["dy"] == sizeable["dy"]),
            ]

        def back_to_sizeable(win, form):
            return [
                ("the same frame as at start", d.frame_extents(win) == sizeable["extents"]),
                ("menu bar back", form["dy"] == sizeable["dy"]),
                ("resizable with minimise and maximise again",
                 sizeable["actions"] <= d.allowed_actions(win)),
            ]

        steps = [
            ("bsDialog from the list", lambda w: pick_style(d, app, w, "bsDialog"), dialog),
            ("bsNone from the list", lambda w: pick_style(d, app, w, "bsNone"), none),
            ("bsSizeable from the list", lambda w: pick_style(d, app, w, "bsSizeable"),
             back_to_sizeable),
            ("\"b\" typed completes to bsDialog", lambda w: type_in_combo(d, app, w, "b"), dialog),
            ("bsSizeable from the list again", lambda w: pick_style(d, app, w, "bsSizeable"),
             back_to_sizeable),
            # A user may pick styles one right after the other: each change
            # must start from the window where the last one left it.
            ("bsDialog, bsNone, bsSizeable in quick succession",
             lambda w: [pick_style(d, app, w, s) for s in ("bsDialog", "bsNone", "bsSizeable")],
             back_to_sizeable),
        ]
        for name, act, expect in steps:
            with self.subTest(name):
                act(win)
                win = wait_frame(d, app, lambda w, f: ["not " + c for c, ok in expect(w, f)
                                                       if not ok], name)
                win = d.main_window(app)
                g = d.settle(win)
                self.assertEqual(g, start, "outer geometry kept across the style change")
                o = d.opacity(win)
                self.assertTrue(o is not None and abs(o - 201 * STEP) <= STEP,
                                "opacity kept across the style change: %r" % o)
                self.assertEqual(d.title(win), "Form1")


if __name__ == "__main__":
    desktop.main()
