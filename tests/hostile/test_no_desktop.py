#!/usr/bin/python3
"""Kelvaro started where there is no desktop: no display at all, or one that
is named but does not answer, for X11 and for Wayland.  Each time the program
must say so in one line and end with exit code 1: no abort, no core dump, no
plug-in message in front of the line.

Run: test_no_desktop.py --program build/kelvaro
"""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

PROGRAM = None
LINE = "kelvaro: there is no desktop to show the window on (%s)."
DEADLINE_S = 60


def free_x_display():
    """An X display number no server on this machine has taken."""
    for n in range(917, 1017):
        if not (os.path.exists("/tmp/.X11-unix/X%d" % n) or os.path.exists("/tmp/.X%d-lock" % n)):
            return ":%d" % n
    raise unittest.SkipTest("no free X display number")


class NoDesktop(unittest.TestCase):

    def start(self, env, args=()):
        """Runs the program in an empty folder with exactly `env`; returns its
        exit code, its output and its error output, and what it left in the folder."""
        with tempfile.TemporaryDirectory(prefix="kelvaro-no-desktop-") as folder:
            runtime = os.path.join(folder, "run")
            os.mkdir(runtime, 0o700)
            env = {k: v.replace("{runtime}", runtime) for k, v in env.items()}
            done = subprocess.run([PROGRAM, *args], env=env, cwd=folder, stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, timeout=DEADLINE_S)
            left = sorted(n for n in os.listdir(folder) if n != "run")
        return done.returncode, done.stdout, done.stderr, left

    def check(self, env, why, args=()):
        code, out, err, left = self.start(env, args)
        # A negative code is a signal: Qt's abort.
        self.assertEqual(code, 1, "exit code %d, said:\n%s" % (code, err))
        self.assertEqual(err.splitlines(), [LINE % why])
        self.assertEqual(out, "")
        self.assertEqual(left, [], "left behind: %r" % left)

    def test_cases(self):
        display = free_x_display()
        cases = [
            ("nothing at all", {}, (), "neither DISPLAY nor WAYLAND_DISPLAY is set"),
            ("a home and a path only", {"HOME": "/nonexistent", "PATH": "/usr/bin:/bin"}, (),
             "neither DISPLAY nor WAYLAND_DISPLAY is set"),
            ("an X display that does not answer", {"DISPLAY": display}, (),
             'cannot connect to display "%s"' % display),
            ("a Wayland display that does not answer",
             {"WAYLAND_DISPLAY": "kelvaro-none", "XDG_RUNTIME_DIR": "{runtime}"}, (),
             'cannot connect to Wayland display "kelvaro-none"'),
            ("X11 chosen, no DISPLAY", {"QT_QPA_PLATFORM": "xcb"}, (), "DISPLAY is not set"),
            ("X11 chosen by -platform, only Wayland's display named",
             {"WAYLAND_DISPLAY": "kelvaro-none", "XDG_RUNTIME_DIR": "{runtime}"},
             ("-platform", "xcb"), "DISPLAY is not set"),
        ]
        for name, env, args, why in cases:
            with self.subTest(name):
                self.check(env, why, args)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    options, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(options.program)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
