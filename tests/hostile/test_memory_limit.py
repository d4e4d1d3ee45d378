#!/usr/bin/python3
"""Kelvaro started under memory limits (`ulimit -v`) around the edge below
which it can no longer make what it needs, threads first.  No start may
hang: each either paints its window, or ends by itself with a non-zero exit
code and a line beginning with its name that says why; and none is still
running 10 s after SIGTERM, painted or not.

The edge depends on the machine, its libraries and its fonts, so the case
finds it first: the lowest limit, to within BISECT_STEP_KB, at which the
program still paints, by bisection between a limit far too small to load the
program and one far above what it uses.  It then starts the program at
limits stepping down from a little above the edge to well below it.  Which
failure comes at a given limit varies from start to start with where the
system places things, so the steps are many and close near the edge.

Run: test_memory_limit.py --program build/kelvaro

Builds on the end-to-end harness (tests/e2e/desktop.py): its own bare Xvfb,
every process stopped by PID, every wait a condition with a deadline.
"""

import os
import signal
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))
import desktop  # noqa: E402

# Qt's repaint log: a window flushed to the screen after painting.
PAINTED = "Painting and flushing dirty top level"
# How long a start may take to paint or to end, on a slow, loaded machine.
START_DEADLINE_S = 2 * desktop.TIMEOUT
# How long the program may take to end after SIGTERM, painted or not.
TERM_DEADLINE_S = 10
LOW_KB, HIGH_KB = 16 * 1024, 1024 * 1024
BISECT_STEP_KB = 1024
# The limits tried, in parts per thousand of the edge.
STEPS = [1040, 1000, 990, 980, 970, 960, 950, 940, 925, 910, 890, 870, 850, 820, 790, 750,
         700, 600, 450, 300]


class Start:
    """One start of the program under a memory limit: what it did before
    SIGTERM, and what it did after."""

    def __init__(self, desk, limit_kb):
        self.limit_kb = limit_kb
        self.app = desk.launch("/bin/sh", "-c", 'ulimit -v %d && exec "$0"' % limit_kb,
                               os.path.abspath(desktop.PROGRAM),
                               env={"QT_LOGGING_RULES": "qt.widgets.painting=true"})
        self.painted = False
        self.ended_by_itself = None
        self.code = None
        self.ended_after_term = None

    def said(self):
        try:
            with open(self.app.stderr_path, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def wait_start(self):
        """Until the window is painted or the program has ended, within the deadline."""
        try:
            desktop.wait_until(lambda: self.app.poll() is not None or PAINTED in self.said(),
                               "the program to paint or end", timeout=START_DEADLINE_S,
                               interval=0.1)
        except desktop.Timeout:
            pass
        self.painted = PAINTED in self.said()
        self.ended_by_itself = self.app.poll() is not None

    def terminate(self, desk):
        """SIGTERM, if it still runs; then whether it ended within TERM_DEADLINE_S."""
        if self.app.poll() is None:
            desk.send_signal(self.app, signal.SIGTERM)
        try:
            self.code = desk.wait_exit(self.app, timeout=TERM_DEADLINE_S)
            self.ended_after_term = True
        except desktop.Timeout:
            self.ended_after_term = False
            self.app.popen.kill()
            self.app.popen.wait()

    def lines(self):
        """What the program said, without Qt's repaint log."""
        return [line for line in self.said().splitlines()
                if line and not line.startswith("qt.widgets.painting")]

    def reasons(self):
        """The lines that begin with the program's name, its own or the system loader's."""
        return [line for line in self.lines()
                if os.path.basename(line.split(": ", 1)[0]) == "kelvaro" and ": " in line]

    def summary(self):
        if self.painted:
            what = "painted"
        elif self.ended_by_itself:
            what = "ended by itself"
        else:
            what = "neither painted nor ended in %gs" % START_DEADLINE_S
        if not self.ended_after_term:
            after = "still running %ds after SIGTERM" % TERM_DEADLINE_S
        else:
            after = "exit code %d" % self.code
        reasons = self.reasons()
        return "%7d kB: %s, %s%s" % (self.limit_kb, what, after,
                                     ": " + reasons[-1] if reasons else "")


class MemoryLimits(unittest.TestCase):

    desk = None

    @classmethod
    def setUpClass(cls):
        cls.desk = desktop.Desktop(window_manager=None).__enter__()

    @classmethod
    def tearDownClass(cls):
        if cls.desk is not None:
            cls.desk.stop()

    def start(self, limit_kb):
        s = Start(self.desk, limit_kb)
        try:
            s.wait_start()
        finally:
            s.terminate(self.desk)
        return s

    def edge(self):
        """The lowest limit at which a start paints, found by bisection."""
        low, high = LOW_KB, HIGH_KB
        if self.start(low).painted:
            self.skipTest("the program paints even with %d kB" % low)
        top = self.start(high)
        if not top.painted:
            self.fail("the program does not paint even with %d kB:\n%s"
                      % (high, "\n".join(top.lines()[-20:])))
        while high - low > BISECT_STEP_KB:
            middle = (low + high) // 2
            s = self.start(middle)
            sys.stderr.write("bisecting: %s\n" % s.summary())
            if s.painted:
                high = middle
            else:
                low = middle
        return high

    def test_starts_around_the_edge(self):
        edge = self.edge()
        sys.stderr.write("the edge: the program paints from %d kB\n" % edge)
        for step in STEPS:
            s = self.start(edge * step // 1000)
            sys.stderr.write("%s\n" % s.summary())
            with self.subTest(limit_kb=s.limit_kb):
                said = "\n".join(s.lines()[-20:])
                self.assertTrue(s.ended_after_term, "%s\n%s" % (s.summary(), said))
                self.assertTrue(s.painted or s.ended_by_itself, "%s\n%s" % (s.summary(), said))
                if s.code != 0:
                    self.assertTrue(s.reasons(), "no line says why:\n%s\n%s"
                                    % (s.summary(), said))
                if not s.painted:
                    self.assertNotEqual(s.code, 0, s.summary())

if __name__ == "__main__":
    desktop.main()
