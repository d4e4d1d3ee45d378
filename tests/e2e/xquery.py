#!/usr/bin/python3
"""What a desktop sees of a program's windows: the window manager's list, each window's place
and size, its properties (``xprop``, ``xwininfo``, ``xdotool search``) and its pixels.

``WindowQueries`` is mixed into ``Desktop``; it needs only ``run(*cmd, check=True)``, which runs
a tool on the display and returns its output, ``base_env()``, the environment of a tool there,
and ``window_manager_state()``, said when a window is never managed.
"""

import re

import images
from waits import Timeout, wait_until


def parse_prop(out, name, fmt):
    """The value of property ``name`` in ``xprop -notype -f NAME FMT NAME``'s output ``out``: a
    list of ints for the numeric formats, of names for 32a, or None when it is not set."""
    line = out.strip()
    if not line.startswith(name) or "not found" in line or "no such atom" in line:
        return None
    m = re.match(r"%s(?:\(\w+\))?\s*[=:]\s*(.*)$" % re.escape(name), line, re.S)
    if not m:
        return None
    body = m.group(1).strip()
    if body.startswith("window id #"):
        body = body[len("window id #"):].strip()
    if fmt.endswith("a"):
        return [a.strip() for a in body.split(",") if a.strip()]
    return [int(v, 0) for v in re.split(r"[,\s]+", body) if v]


class WindowQueries:
    """Reading the windows of the display, as a pager, a taskbar or a screenshot tool does."""

    # -- windows

    def client_list(self):
        """The top-level windows the window manager manages (_NET_CLIENT_LIST)."""
        v = self.root_prop("_NET_CLIENT_LIST", "32x")
        return v or []

    def windows_of(self, prog):
        """Viewable windows, managed or not, whose _NET_WM_PID is the program's."""
        out = self.run("xdotool", "search", "--onlyvisible", "--pid", str(prog.pid), check=False)
        return [int(w) for w in out.split()]

    def main_window(self, prog, timeout=None):
        """Waits until the program has a managed, mapped top-level window and
        returns its X id (the client window, not the window manager's frame)."""
        def find():
            if prog.poll() is not None:
                raise Timeout("program exited with %s before showing a window:\n%s"
                              % (prog.poll(), prog.output()))
            for w in self.client_list():
                try:
                    if self.prop(w, "_NET_WM_PID", "32c") == [prog.pid] and \
                            self.geometry(w)["map_state"] == "IsViewable":
                        return w
                except RuntimeError:
                    # A window that has gone, which a busy window manager still lists.
                    continue
            return None
        try:
            return wait_until(find, "a mapped window of program %d" % prog.pid, timeout)
        except Timeout as e:
            raise Timeout("%s; %s" % (e, self.window_manager_state())) from None

    def popups(self, prog):
        """The program's viewable override-redirect windows (menus, lists, tips)."""
        return [w for w in self.windows_of(prog) if self.geometry(w)["override_redirect"]]

    def wait_popup(self, prog, timeout=None):
        """Waits for a popup (menu, drop-down list) and returns its geometry dict."""
        ws = wait_until(lambda: self.popups(prog), "a popup window", timeout)
        return self.geometry(ws[-1])

    def geometry(self, win):
        """xwininfo of ``win``: absolute x, y of its inside, width, height,
        map_state and override_redirect."""
        out = self.run("xwininfo", "-id", str(win))

        def field(name):
            m = re.search(r"^\s*%s:\s*(.*)$" % re.escape(name), out, re.M)
            if not m:
                raise RuntimeError("xwininfo gave no %s" % name)
            return m.group(1).strip()
        return {
            "id": win,
            "x": int(field("Absolute upper-left X")),
            "y": int(field("Absolute upper-left Y")),
            "width": int(field("Width")),
            "height": int(field("Height")),
            "map_state": field("Map State"),
            "override_redirect": field("Override Redirect State") == "yes",
        }

    def frame_extents(self, win):
        """(left, right, top, bottom) of the window manager's frame, or None when unset. A
        window the window manager has not put in a frame has none, whatever extents it was
        left with (metacity keeps those of a frame the window lost)."""
        if self.parent(win) == self.root():
            return (0, 0, 0, 0)
        v = self.prop(win, "_NET_FRAME_EXTENTS", "32c")
        return tuple(v) if v else None

    def parent(self, win):
        """The X window ``win`` is a child of."""
        out = self.run("xwininfo", "-children", "-id", str(win))
        m = re.search(r"Parent window id: (0x[0-9a-f]+)", out)
        return int(m.group(1), 16) if m else None

    def root(self):
        out = self.run("xwininfo", "-root")
        m = re.search(r"Window id: (0x[0-9a-f]+)", out)
        return int(m.group(1), 16) if m else None

    def outer_geometry(self, win):
        """(x, y, width, height) of the window with its frame, on the screen."""
        g = self.geometry(win)
        left, right, top, bottom = self.frame_extents(win) or (0, 0, 0, 0)
        return (g["x"] - left, g["y"] - top, g["width"] + left + right, g["height"] + top + bottom)

    def client_to_screen(self, win, x, y):
        """Screen coordinates of point (x, y) of the X window's inside."""
        g = self.geometry(win)
        return g["x"] + x, g["y"] + y

    def settle(self, win, timeout=None):
        """Waits until the window's outer geometry stays the same across two
        looks a moment apart (a window is often resized right after it first
        shows) and returns it."""
        last = []

        def same():
            g = self.outer_geometry(win)
            hit = last == [g]
            last[:] = [g]
            return g if hit else None
        return wait_until(same, "window %#x to stop moving" % win, timeout, interval=0.3)

    # -- properties

    def prop(self, win, name, fmt):
        """A property read with ``xprop -f NAME FMT``: a list of ints for the
        numeric formats (8x, 8c, 32c, 32x, 32i), of names for 32a, or None
        when the window has no such property."""
        return parse_prop(self.run("xprop", "-notype", "-id", str(win), "-f", name, fmt, name),
                          name, fmt)

    def root_prop(self, name, fmt):
        """A property of the root window, read as ``prop()`` reads one of a window."""
        return parse_prop(self.run("xprop", "-notype", "-root", "-f", name, fmt, name), name, fmt)

    def text(self, win, name):
        """A text property as a str, or None when unset.

        UTF8_STRING and STRING are decoded from their bytes; COMPOUND_TEXT
        (what Qt writes to WM_NAME for non-Latin-1 text) is taken as xprop
        converts it to the UTF-8 locale it runs in.
        """
        out = self.run("xprop", "-id", str(win), name).strip()
        m = re.match(r"%s\((\w+)\) =\s?(.*)$" % re.escape(name), out, re.S)
        if not m:
            return None
        kind = m.group(1)
        if kind == "COMPOUND_TEXT":
            body = m.group(2)
            return body[body.index('"') + 1:body.rindex('"')] if '"' in body else ""
        v = self.prop(win, name, "8x") or []
        return bytes(v).decode("latin-1" if kind == "STRING" else "utf-8", errors="replace")

    def title(self, win):
        """_NET_WM_NAME, the title the desktop shows."""
        return self.text(win, "_NET_WM_NAME")

    def wm_name(self, win):
        return self.text(win, "WM_NAME")

    def icon_name(self, win):
        """(_NET_WM_ICON_NAME, WM_ICON_NAME)."""
        return self.text(win, "_NET_WM_ICON_NAME"), self.text(win, "WM_ICON_NAME")

    def wm_class(self, win):
        """WM_CLASS as (instance, class)."""
        v = self.prop(win, "WM_CLASS", "8x")
        if v is None:
            return None
        return tuple(p.decode("utf-8", errors="replace") for p in bytes(v).rstrip(b"\0").split(b"\0"))

    def icon_sizes(self, win):
        """The (width, height) of each picture in _NET_WM_ICON; [] when none."""
        v = self.prop(win, "_NET_WM_ICON", "32c")
        sizes = []
        while v and len(v) >= 2:
            w, h = v[0], v[1]
            sizes.append((w, h))
            v = v[2 + w * h:]
        return sizes

    def opacity(self, win):
        """_NET_WM_WINDOW_OPACITY (0..0xffffffff), or None when not set."""
        v = self.prop(win, "_NET_WM_WINDOW_OPACITY", "32c")
        return v[0] if v else None

    def motif_hints(self, win):
        """_MOTIF_WM_HINTS as a dict (flags, functions, decorations, input_mode,
        status), or None when not set."""
        v = self.prop(win, "_MOTIF_WM_HINTS", "32c")
        if not v:
            return None
        v = (v + [0] * 5)[:5]
        return dict(zip(("flags", "functions", "decorations", "input_mode", "status"), v))

    def normal_hints(self, win):
        """WM_NORMAL_HINTS' minimum and maximum size: {'min': (w, h), 'max': (w, h)}."""
        out = self.run("xprop", "-id", str(win), "WM_NORMAL_HINTS")
        hints = {}
        for key, label in (("min", "minimum size"), ("max", "maximum size")):
            m = re.search(r"program specified %s: (\d+) by (\d+)" % label, out)
            hints[key] = (int(m.group(1)), int(m.group(2))) if m else None
        return hints

    def window_type(self, win):
        return self.prop(win, "_NET_WM_WINDOW_TYPE", "32a") or []

    def allowed_actions(self, win):
        """What the window manager lets the user do with the window (_NET_WM_ALLOWED_ACTIONS)."""
        return set(self.prop(win, "_NET_WM_ALLOWED_ACTIONS", "32a") or [])

    def wm_state(self, win):
        return set(self.prop(win, "_NET_WM_STATE", "32a") or [])

    def active_window(self):
        v = self.root_prop("_NET_ACTIVE_WINDOW", "32x")
        return v[0] if v else None

    def wait_property(self, win, getter, expected, timeout=None):
        """Waits until ``getter(win)`` equals ``expected`` (or, when
        ``expected`` is callable, until it returns true for the value);
        returns the value."""
        test = expected if callable(expected) else (lambda v: v == expected)
        box = []

        def check():
            v = getter(win)
            box[:] = [v]
            return test(v)
        try:
            wait_until(check, "%s of window %#x to be %r" % (getattr(getter, "__name__", getter),
                                                             win, expected), timeout)
        except Timeout as e:
            raise Timeout("%s; last value %r" % (e, box[0] if box else None)) from None
        return box[0]

    # -- pixels

    def screenshot(self):
        """The whole screen as an ``Image``."""
        return images.grab("root", self.base_env())

    def window_image(self, win):
        """What ``win`` itself holds, as an ``Image`` of its inside.

        Under a compositing window manager this is the window's own pixmap, as the program
        painted it, rather than the compositor's copy on the screen, which can lag behind: on
        two busy cores mutter kept a progress bar on the screen at 94 for over a minute after
        the program had painted it at 100 (the compositor missed the second of two paints
        13 ms apart). Without a compositor it is the screen under the window."""
        return images.grab(str(win), self.base_env())
