#!/usr/bin/python3
"""The clock as a user reads it beside a desk clock, through the accessibility
bus (at-spi) as a screen reader does: it shows the second that has begun,
wherever in a second the program started, and its format follows GNOME's
region for formats (``org.gnome.system.locale region``, in dconf) while it
runs, unless the program's environment sets LC_ALL or LC_TIME.

Each case runs its own X desktop, session bus and accessibility bus; the
region cases write the setting with ``gsettings`` on that bus, which starts
``dconf-service`` there, under the desktop's private home.

Run: /usr/bin/python3 test_clock.py --program build/kelvaro
"""

import os
import re
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session  # noqa: E402

wait_until = session.wait_until

# The label's accessible name: what it is for, then the time it shows.
CLOCK_NAME = re.compile(r"^Часы(?: (.*))?$")
# The program's own locale here is C.UTF-8: 24 hours, leading zeros.
TIME_24 = re.compile(r"^([01]\d|2[0-3]):([0-5]\d):([0-5]\d)$")
# en_US: a 12-hour clock with the designator after the time.
TIME_12 = re.compile(r"^(0[1-9]|1[0-2]):[0-5]\d:[0-5]\d (AM|PM)$")

READ_SECONDS = 6.0


def seconds_of_day(text):
    m = TIME_24.match(text)
    return int(m.group(1)) * 3600 + int(m.group(2)) * 60 + int(m.group(3)) if m else None


def wall_seconds_of_day(t):
    lt = time.localtime(t)
    return lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec


def sleep_until_phase(phase):
    """Returns at the next moment the wall clock is ``phase`` seconds into a second."""
    now = time.time()
    target = int(now) + phase
    if target <= now + 0.05:
        target += 1
    while True:
        left = target - time.time()
        if left <= 0:
            return
        time.sleep(left)


class Clock(session.AccessibleSessionCase):
    # -- reading the label

    def clock_label(self, app):
        """The accessible object of the clock's label, read afresh on every look."""
        acc = self.application(app)

        def find(node, depth=0):
            if node is None or depth > 8:
                return None
            if node.getRoleName() == "label" and CLOCK_NAME.match(node.name or ""):
                return node
            for i in range(node.childCount):
                found = find(node.getChildAtIndex(i), depth + 1)
                if found is not None:
                    return found
            return None
        return wait_until(lambda: find(acc), "the clock's label on the accessibility bus")

    @staticmethod
    def shown(label):
        m = CLOCK_NAME.match(label.name or "")
        return m.group(1) if m else None

    def wait_shown(self, label, pattern, what):
        return wait_until(lambda: (lambda t: t if t and pattern.match(t) else None)(self.shown(label)),
                          what)

    def ticks(self, label, count, pattern):
        """The next ``count`` texts the label shows, each checked against ``pattern``."""
        seen = [self.shown(label)]
        def changed():
            t = self.shown(label)
            if t != seen[-1]:
                seen.append(t)
            return len(seen) > count
        wait_until(changed, "%d ticks of the clock (seen %r)" % (count, seen), interval=0.02)
        for t in seen[1:]:
            self.assertRegex(t or "", pattern, "the ticks shown: %r" % seen)
        return seen[1:]

    # -- the phase

    def test_label_shows_the_second_that_has_begun(self):
        """Started at three points of a second, the label shows the second
        the wall clock is in for nearly all of each second: the previous one
        only for the moment between the second's start and its tick."""
        results = []
        for phase in (0.15, 0.45, 0.8):
            sleep_until_phase(phase)
            app = self.launch()
            label = self.clock_label(app)
            self.wait_shown(label, TIME_24, "the first tick")
            reads = behind = ahead = 0
            examples = []
            end = time.time() + READ_SECONDS
            while time.time() < end:
                before = time.time()
                text = self.shown(label)
                after = time.time()
                shown = seconds_of_day(text or "")
                self.assertIsNotNone(shown, "the label shows %r" % text)
                reads += 1
                # The label was read at some moment between before and after.
                if (wall_seconds_of_day(before) - shown) % 86400 in range(1, 3600):
                    behind += 1
                    if len(examples) < 5:
                        examples.append("%s at %.3f" % (text, before % 60))
                elif (shown - wall_seconds_of_day(after)) % 86400 in range(1, 3600):
                    ahead += 1
            session.processes.stop(app.popen)
            results.append((phase, reads, behind, ahead, examples))
        report = "; ".join("started %.2f s into a second: %d of %d reads behind (%s), %d ahead"
                           % (p, b, r, ", ".join(e), a) for p, r, b, a, e in results)
        sys.stderr.write(report + "\n")
        for phase, reads, behind, ahead, _ in results:
            self.assertGreater(reads, 100, report)
            # Never a second that has not begun.
            self.assertEqual(ahead, 0, report)
            # A busy machine may hold a tick up now and then.
            self.assertLess(behind / reads, 0.2, report)
        self.assertLess(sum(r[2] for r in results) / sum(r[1] for r in results), 0.1, report)

    # -- the region

    def gsettings(self, *args):
        env = self.bus.env()
        env["GSETTINGS_BACKEND"] = "dconf"
        r = subprocess.run(["gsettings", *args], env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=session.TIMEOUT)
        self.assertEqual(r.returncode, 0, "gsettings %s: %s" % (" ".join(args), r.stderr))
        return r.stdout.strip()

    def set_region(self, region):
        self.gsettings("set", "org.gnome.system.locale", "region", region)
        self.assertEqual(self.gsettings("get", "org.gnome.system.locale", "region"), "'%s'" % region)

    def start_with_region(self, env=None):
        self.set_region("")
        self.addCleanup(self.set_region, "")
        e = {"GSETTINGS_BACKEND": "dconf"}
        e.update(env or {})
        app = self.launch(e)
        label = self.clock_label(app)
        self.wait_shown(label, TIME_24, "the first tick in the program's own 24-hour format")
        return app, label

    def test_format_follows_the_region(self):
        """A 12-hour region set while the program runs gives 12-hour ticks
        from the next tick on; the region set back gives 24-hour ones."""
        app, label = self.start_with_region()
        self.set_region("en_US.UTF-8")
        self.wait_shown(label, TIME_12, "a tick in the 12-hour format of en_US")
        self.ticks(label, 2, TIME_12)
        self.set_region("de_DE.UTF-8")
        self.wait_shown(label, TIME_24, "a tick in the 24-hour format of de_DE")
        self.ticks(label, 2, TIME_24)
        self.set_region("en_US.UTF-8")
        self.wait_shown(label, TIME_12, "a tick in the 12-hour format of en_US again")
        self.set_region("")
        self.wait_shown(label, TIME_24, "a tick in the program's own format again")
        self.ticks(label, 2, TIME_24)
        self.assertIsNone(app.poll())

    def test_environment_overrides_the_region(self):
        """LC_TIME or LC_ALL set for the program is the user's own choice:
        the region's changes leave the format alone."""
        for variable in ("LC_TIME", "LC_ALL"):
            with self.subTest(variable):
                app, label = self.start_with_region({variable: "C.UTF-8"})
                self.set_region("en_US.UTF-8")
                self.ticks(label, 3, TIME_24)
                self.assertIsNone(app.poll())
                session.processes.stop(app.popen)

    def test_without_the_schema_nothing_changes(self):
        """Where GSettings has no schema for the region, the program keeps
        its own format and runs on."""
        empty = os.path.join(self.desk.tmp, "no-schemas")
        os.makedirs(os.path.join(empty, "glib-2.0", "schemas"), exist_ok=True)
        app, label = self.start_with_region({"XDG_DATA_DIRS": empty})
        self.set_region("en_US.UTF-8")
        self.ticks(label, 3, TIME_24)
        self.assertIsNone(app.poll())


def requirements():
    return [
        ("pyatspi for /usr/bin/python3 (Debian: python3-pyatspi)", session.have_pyatspi()),
        ("dbus-launch (Debian: dbus-x11)", shutil.which("dbus-launch") is not None),
        ("/usr/libexec/at-spi-bus-launcher (Debian: at-spi2-core)",
         os.path.exists(session.AT_SPI_BUS_LAUNCHER)),
        ("gsettings (Debian: libglib2.0-bin)", shutil.which("gsettings") is not None),
        ("dconf-service (Debian: dconf-service)", os.path.exists("/usr/libexec/dconf-service")),
        ("GNOME's schemas (Debian: gsettings-desktop-schemas)",
         os.path.exists("/usr/share/glib-2.0/schemas/org.gnome.system.locale.gschema.xml")),
    ]


if __name__ == "__main__":
    session.main(requirements())
