#!/usr/bin/python3
"""A record of where the window manager puts the top-level windows, taken by ``xev`` on the
root window: each window's place and size as the window manager gave it (ConfigureNotify), and
when it was shown (MapNotify, UnmapNotify)."""

import os
import re

from waits import wait_until


class Configures:
    """What ``xev`` recorded in the file ``log``."""

    def __init__(self, log):
        self.log = log

    def events(self):
        """(kind, window, (x, y, width, height) or None, override redirect) in order."""
        out, cur = [], None
        with open(self.log, errors="replace") as f:
            for line in f:
                m = re.match(r"(\w+) event, serial \d+, synthetic \w+, window 0x[0-9a-f]+", line)
                if m:
                    cur = [m.group(1), None, None, False]
                    out.append(cur)
                    continue
                if cur is None:
                    continue
                m = re.search(r"window (0x[0-9a-f]+), \(([-\d]+),([-\d]+)\), "
                              r"width (\d+), height (\d+)", line)
                if m:
                    cur[1] = int(m.group(1), 16)
                    cur[2] = tuple(int(v) for v in m.groups()[1:])
                elif cur[1] is None:
                    m = re.search(r"event 0x[0-9a-f]+, window (0x[0-9a-f]+)", line)
                    if m:
                        cur[1] = int(m.group(1), 16)
                if "override YES" in line:
                    cur[3] = True
        return [tuple(e) for e in out]

    def mark(self):
        """Where the record stands now, for ``shown_twice(since=...)``."""
        return len(self.events())

    def shown_twice(self, since=0):
        """The shown, managed top-level windows (frames, or a window without one) that the
        window manager gave more than one place or size while they were shown, with those
        places: a window shown somewhere it does not stay is a flash the user sees. A frame
        window of one pixel, which KWin makes before it sizes the frame, shows nothing. Only
        what was recorded after the ``since`` mark counts."""
        shown, places = set(), {}
        for i, (kind, win, geometry, override) in enumerate(self.events()):
            if kind == "MapNotify":
                shown.add(win)
            elif kind == "UnmapNotify":
                shown.discard(win)
            elif kind == "ConfigureNotify" and win in shown and not override and \
                    i >= since and geometry[2:] != (1, 1):
                seen = places.setdefault(hex(win), [])
                if geometry not in seen:
                    seen.append(geometry)
        return {win: seen for win, seen in places.items() if len(seen) > 1}


def record(desk):
    """Starts recording on ``desk`` (a ``Desktop``: its ``start_tool()``, ``run()`` and
    ``tmp``) until it stops; returns the ``Configures`` record once the recording runs."""
    log = "configures%d.log" % len(desk.programs)
    desk.start_tool(["xev", "-root", "-event", "substructure", "-event", "property"], log)
    path = os.path.join(desk.tmp, log)

    def listening():
        # A change to a root property of its own shows once xev listens.
        desk.run("xprop", "-root", "-f", "_KELVARO_E2E_PROBE", "8s", "-set",
                 "_KELVARO_E2E_PROBE", "x")
        return os.path.getsize(path) > 0
    wait_until(listening, "xev to listen")
    return Configures(path)
