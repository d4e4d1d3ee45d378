#!/usr/bin/python3
"""Running a test file's cases, once more on new desktops when its window manager went away.

mutter, now and then on a busy machine, exits on an X error of its own as a window goes away
(a program's exit), and every later wait of the file fails for that. A session starts a
crashed window manager again; so a file that fails after its window manager went away by
itself runs once more, from the start in a new process, and counts only as that run goes.
"""

import os
import sys
import unittest

# Set in the environment of the second run, which is not repeated.
RERUN = "KELVARO_E2E_RERUN"

# What each window manager that went away by itself during this run last said.
GONE = []


def window_manager_gone(state):
    """Notes that a desktop's window manager went away by itself, with ``state``, what it last
    said; called by the desktop as it stops."""
    GONE.append(state)


def run(argv):
    """Runs the unittest cases of ``__main__`` with the unittest arguments ``argv`` and exits
    with 0 when they passed, 1 when not. A failed run after a window manager went away
    starts the file's process anew, with its own command line, unless it was that rerun."""
    result = unittest.main(module="__main__", argv=argv, exit=False, verbosity=2).result
    if not result.wasSuccessful() and GONE and not os.environ.get(RERUN):
        print("\n=== the window manager went away during this run, and the run failed:\n%s\n"
              "=== running the file once more on new desktops\n"
              % "\n".join(GONE), file=sys.stderr, flush=True)
        sys.stdout.flush()
        os.execve(sys.executable, [sys.executable] + sys.argv, {**os.environ, RERUN: "1"})
    sys.exit(0 if result.wasSuccessful() else 1)
