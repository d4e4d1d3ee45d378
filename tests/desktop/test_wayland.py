#!/usr/bin/python3
"""Kelvaro on a desktop that only speaks Wayland: under a headless weston,
with QT_QPA_PLATFORM=wayland and no X display, the program starts, shows and
keeps painting its window, prints no error, and ends with 0 on SIGTERM.
What Wayland does not allow (placing the window at 235,154, whole-window
opacity, some frame styles) has to degrade quietly; whatever the program
prints is shown in the test's output.

The client's Wayland traffic (WAYLAND_DEBUG) tells that the window exists
and goes on being redrawn; weston-screenshooter shows what it looks like.

Run: /usr/bin/python3 test_wayland.py --program build/kelvaro
"""

import os
import re
import signal
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session  # noqa: E402

desktop = session.desktop
processes = session.processes
wait_until = session.wait_until

# A line of WAYLAND_DEBUG output: "[1234.567]  -> wl_surface@12.commit()".
PROTOCOL = re.compile(r"^\[\s*\d+\.\d+\]")
# What would mean the program failed rather than degraded.
FATAL = re.compile(r"fatal|abort|segmentation|could not|failed|cannot|error", re.I)
# Commits the window must go on making once shown: the random number alone
# is redrawn ten times a second, so this is some four seconds of life.
FRAMES = 40


def protocol_and_messages(app):
    """(protocol lines, other lines) of the program's standard error."""
    try:
        with open(app.stderr_path, errors="replace") as f:
            lines = f.read().splitlines()
    except OSError:
        lines = []
    protocol = [line for line in lines if PROTOCOL.match(line)]
    return protocol, [line for line in lines if not PROTOCOL.match(line) and line.strip()]


class WaylandOnly(session.unittest.TestCase):
    weston = None

    @classmethod
    def setUpClass(cls):
        cls.weston = session.Weston().__enter__()

    @classmethod
    def tearDownClass(cls):
        if cls.weston is not None:
            cls.weston.stop()

    def launch(self):
        env = self.weston.base_env()
        env.update(self.weston.env())
        env.update({"QT_QPA_PLATFORM": "wayland", "WAYLAND_DEBUG": "client",
                    "XDG_CONFIG_HOME": os.path.join(self.weston.runtime, "home", ".config")})
        out = os.path.join(self.weston.runtime, "program.out")
        err = os.path.join(self.weston.runtime, "program.err")
        popen = processes.spawn([os.path.abspath(desktop.PROGRAM)], out, err, env=env,
                                cwd=env["HOME"])
        app = desktop.Program(popen, out, err)
        self.addCleanup(processes.stop, popen)
        return app

    def test_starts_paints_and_ends_on_sigterm(self):
        app = self.launch()

        def shown():
            if app.poll() is not None:
                raise session.Timeout("the program exited with %s:\n%s" % (app.poll(), app.output()[-3000:]))
            protocol, _ = protocol_and_messages(app)
            titled = [i for i, line in enumerate(protocol) if 'set_title("Form1")' in line]
            if not titled:
                return None
            return [line for line in protocol[titled[0]:] if re.search(r"wl_surface@\d+\.commit\(\)", line)]
        wait_until(lambda: shown(), "the window Form1 to be created and drawn")
        wait_until(lambda: len(shown() or []) > FRAMES,
                   "the window to go on being redrawn (%d frames)" % FRAMES)
        self.assertIsNone(app.poll(), "the program ended by itself")

        picture = self.weston.screenshot()
        if picture is not None:
            w, h, rows = picture
            # The lowered bevel's top edge: a long line in the shadow colour
            # (159, 159, 159 in Qt's own palette) across the form.
            longest = 0
            for row in rows:
                run = 0
                for p in row:
                    run = run + 1 if p[:3] == (159, 159, 159) else 0
                    longest = max(longest, run)
            self.assertGreaterEqual(longest, 600, "the screenshot shows no window with its bevel")

        _, messages = protocol_and_messages(app)
        print("\nUnder Wayland the program printed %d line(s)%s" % (
            len(messages), ":\n  " + "\n  ".join(messages) if messages else "."), flush=True)
        self.assertEqual([m for m in messages if FATAL.search(m)], [], "error messages under Wayland")

        app.popen.send_signal(signal.SIGTERM)
        try:
            code = app.popen.wait(session.TIMEOUT)
        except session.subprocess.TimeoutExpired:
            self.fail("the program did not end within %ss of SIGTERM" % session.TIMEOUT)
        self.assertEqual(code, 0, "exit code on SIGTERM; output:\n%s" % "\n".join(protocol_and_messages(app)[1]))


if __name__ == "__main__":
    # Only weston is needed here; no X server is started.
    if not session.shutil.which("weston"):
        print("SKIP: the Wayland case needs weston (Debian package weston)", flush=True)
        sys.exit(session.SKIP)
    argv = list(sys.argv)
    if "--program" in argv:
        i = argv.index("--program")
        desktop.PROGRAM = argv[i + 1]
        del argv[i:i + 2]
    if not desktop.PROGRAM or not os.access(desktop.PROGRAM, os.X_OK):
        print("error: no runnable program given (--program PATH): %r" % desktop.PROGRAM, file=sys.stderr)
        sys.exit(2)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    result = session.unittest.main(module="__main__", argv=argv, exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
