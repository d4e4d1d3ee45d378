#!/usr/bin/python3
"""Kelvaro in a Wayland session that also offers X11 (XWayland): with both
WAYLAND_DISPLAY and DISPLAY set and XDG_SESSION_TYPE=wayland, where Qt on
its own would pick Wayland, the program comes up on X11, because placing
the window, its frame styles and its opacity need X11; a platform the user
chose with QT_QPA_PLATFORM is kept.

The X side is the harness's Xvfb + openbox, standing in for XWayland; the
Wayland side is a headless weston when it is installed (without it, the
first case still runs with a socket name that leads nowhere, and the second
is skipped).

Run: /usr/bin/python3 test_wayland_session.py --program build/kelvaro
"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session  # noqa: E402
import test_wayland  # noqa: E402

desktop = session.desktop
processes = session.processes
wait_until = session.wait_until


class WaylandSession(session.SessionCase):
    weston = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if session.shutil.which("weston"):
            try:
                cls.weston = session.Weston().__enter__()
            except BaseException:
                super().tearDownClass()
                raise

    @classmethod
    def tearDownClass(cls):
        if cls.weston is not None:
            cls.weston.stop()
        super().tearDownClass()

    def launch_in_session(self, platform=None):
        """Starts the program with the environment of a Wayland session with
        X11 beside it; QT_QPA_PLATFORM only when ``platform`` is given."""
        env = self.bus.env()
        env.pop("QT_QPA_PLATFORM", None)
        env.update({"XDG_SESSION_TYPE": "wayland", "WAYLAND_DEBUG": "client"})
        if self.weston is not None:
            env.update(self.weston.env())
        else:
            env["WAYLAND_DISPLAY"] = "kelvaro-no-compositor"
        if platform:
            env["QT_QPA_PLATFORM"] = platform
        n = len(self.desk.programs)
        out = os.path.join(self.desk.tmp, "session%d.out" % n)
        err = os.path.join(self.desk.tmp, "session%d.err" % n)
        popen = processes.spawn([os.path.abspath(desktop.PROGRAM)], out, err, env=env,
                                cwd=os.path.join(self.desk.tmp, "home"))
        app = desktop.Program(popen, out, err)
        self.desk.programs.append(app)  # stopped by the desktop too, should a case fail
        self.addCleanup(self._finish, app)
        return app

    @staticmethod
    def _finish(app):
        processes.stop(app.popen)
        _, messages = test_wayland.protocol_and_messages(app)
        if messages:
            sys.stderr.write("--- messages of program %d ---\n%s\n---\n" % (app.pid, "\n".join(messages)))

    def test_comes_up_on_x11(self):
        app = self.launch_in_session()
        win = self.desk.main_window(app)
        self.assertEqual(self.desk.wm_class(win), ("kelvaro", "Kelvaro"))
        self.assertEqual(self.desk.title(win), "Form1")
        # Not a word was said to the compositor.
        protocol, messages = test_wayland.protocol_and_messages(app)
        self.assertEqual(protocol, [], "the program spoke Wayland although X11 was there")
        self.assertEqual([m for m in messages if test_wayland.FATAL.search(m)], [])

    def test_a_chosen_platform_is_kept(self):
        if self.weston is None:
            self.skipTest("needs weston (Debian package weston)")
        app = self.launch_in_session(platform="wayland")

        def on_wayland():
            if app.poll() is not None:
                raise session.Timeout("the program exited with %s" % app.poll())
            protocol, _ = test_wayland.protocol_and_messages(app)
            return any('set_title("Form1")' in line for line in protocol)
        wait_until(on_wayland, "the window to be created on Wayland")
        self.assertEqual(self.desk.windows_of(app), [], "the program also opened a window on X11")


if __name__ == "__main__":
    session.main([
        ("dbus-launch (Debian package dbus-x11)", bool(session.shutil.which("dbus-launch"))),
    ])
