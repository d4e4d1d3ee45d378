#!/usr/bin/python3
"""End to end: how Kelvaro's window presents itself to the desktop at start,
and every way out of the program.

Run: test_lifetime.py --program build/kelvaro
"""

import os
import signal
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import kelvaro  # noqa: E402

# Where things are on the form, in its client coordinates (below the menu bar).
BITBTN1 = (368, 64, 97, 25)
EMPTY_SPOT = (200, 96)  # between the row of buttons and the bevel


def centre(box):
    x, y, w, h = box
    return x + w // 2, y + h // 2


def via_exit_button(d, app, win, form):
    d.click(*d.form_to_screen(win, *centre(BITBTN1), form))


def via_main_menu(d, app, win, form):
    # "Опции" is the menu bar's first title, at its left end; its submenu
    # holds the colour and caption commands, a separator and "Выход".
    d.click(*d.client_to_screen(win, 20, form["dy"] // 2))
    d.wait_popup(app)
    d.key(None, "Down", "Down", "Down", "Return")


def via_context_menu(d, app, win, form):
    d.click(*d.form_to_screen(win, *EMPTY_SPOT, form), button=3)
    d.wait_popup(app)
    d.key(None, "Down", "Down", "Down", "Return")


def via_wm(how):
    return lambda d, app, win, form: d.close_via_wm(win, how)


def via_signal(sig):
    return lambda d, app, win, form: d.send_signal(app, sig)


WAYS_OUT = [
    ("BitBtn1 \"&Выход\"", via_exit_button),
    ("main menu Опции → Выход", via_main_menu),
    ("context menu → Выход", via_context_menu),
    ("close button of the title bar", via_wm("close button")),
    ("Alt+F4", via_wm("alt+F4")),
    ("the desktop's close command (_NET_CLOSE_WINDOW)", via_wm("request")),
    ("SIGTERM", via_signal(signal.SIGTERM)),
    ("SIGINT", via_signal(signal.SIGINT)),
]


class Lifetime(kelvaro.KelvaroCase):
    def test_window_at_start(self):
        d = self.desk
        app, win, form = self.start()
        expected = [
            ("_NET_WM_NAME", d.title, "Form1"),
            ("WM_NAME", d.wm_name, "Form1"),
            ("WM_CLASS (instance, class)", d.wm_class, ("kelvaro", "Kelvaro")),
            ("_NET_WM_ICON_NAME", lambda w: d.icon_name(w)[0], "Kelvaro"),
            ("the frame's top-left corner at its designed place", lambda w: d.outer_geometry(w)[:2],
             (235, 154)),
            ("a normal top-level window", lambda w: "_NET_WM_WINDOW_TYPE_NORMAL" in d.window_type(w),
             True),
            ("the window carries a picture in _NET_WM_ICON", lambda w: bool(d.icon_sizes(w)), True),
        ]
        for what, getter, value in expected:
            with self.subTest(what):
                self.assertEqual(getter(win), value, what)
        sys.stderr.write("menu bar: the form's client area starts %d px below the X window's top "
                         "(scale %.2f); frame extents (l, r, t, b) %r; icons %r\n"
                         % (form["dy"], form["scale"], d.frame_extents(win), d.icon_sizes(win)))

    def test_ways_out(self):
        d = self.desk
        for name, action in WAYS_OUT:
            with self.subTest(name):
                app, win, form = self.start()
                try:
                    action(d, app, win, form)
                    self.assertEqual(d.wait_exit(app), 0, "exit code after " + name)
                finally:
                    self.stop(app)

    def test_x_server_going_away(self):
        # Its own desktop: the server dies under the program.
        with kelvaro.KelvaroDesktop() as d:
            app = d.launch(desktop.PROGRAM)
            win = d.main_window(app)
            d.wait_form(win)
            d.kill_server()
            code = d.wait_exit(app)
            out = app.output()
            # A display lost under a window is a failure, said in one line: a script or a
            # service manager must tell it from a close.
            self.assertEqual(code, 1, "exit code %d when the X server went away:\n%s" % (code, out))
            self.assertIn("the connection to the display was lost", out)
            self.assertNotIn("core dumped", out)


if __name__ == "__main__":
    desktop.main()
