#!/usr/bin/python3
"""How the end-to-end harness waits: for a condition, polled until a deadline.

A wait is never a fixed sleep, which a slow, loaded two-core machine would outlast: it polls
the condition it needs (``wait_until``) and gives up after a generous deadline. Only input is
paced, as a hand types and moves (see ``Input.type``).
``KELVARO_E2E_TIMEOUT`` (seconds, default 30) scales every deadline.
"""

import os
import time

TIMEOUT = float(os.environ.get("KELVARO_E2E_TIMEOUT", "30"))


class Timeout(AssertionError):
    """A condition did not come true before its deadline."""


def wait_until(condition, what, timeout=None, interval=0.05):
    """Calls ``condition()`` until it returns something truthy and returns that.

    Raises ``Timeout`` naming ``what`` (and the last value seen, or the last
    exception raised by the condition) once ``timeout`` seconds have passed.
    """
    deadline = time.monotonic() + (TIMEOUT if timeout is None else timeout)
    last = None
    while True:
        try:
            value = condition()
            if value:
                return value
            last = value
        except Timeout:
            raise
        except Exception as e:  # a window may vanish while being looked at
            last = e
        if time.monotonic() > deadline:
            raise Timeout("timed out waiting for %s (last seen: %r)" % (what, last))
        time.sleep(interval)
        interval = min(interval * 1.5, 0.25)
