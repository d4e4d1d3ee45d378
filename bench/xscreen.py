"""A few Xlib calls through ctypes, enough to find a program's window and read its pixels.

Only the Python standard library is used, so the benchmark runs with Debian's own python3
and nothing installed beside it.
"""

import array
import ctypes
import ctypes.util
import select

_xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

Window = ctypes.c_ulong
Atom = ctypes.c_ulong

IS_VIEWABLE = 2
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
Z_PIXMAP = 2
ANY_PROPERTY_TYPE = 0
RGB_PLANES = 0x00FFFFFF


class XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int),
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", Window),
        ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
        ("screen", ctypes.c_void_p),
    ]


class XImage(ctypes.Structure):
    # Only the leading fields are read; the image is released through XDestroyImage.
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_char)),
        ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
    ]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)

_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xlib.XDefaultRootWindow.restype = Window
_xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_xlib.XSetErrorHandler.restype = ctypes.c_void_p
_xlib.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
_xlib.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window),
                             ctypes.POINTER(Window), ctypes.POINTER(ctypes.POINTER(Window)),
                             ctypes.POINTER(ctypes.c_uint)]
_xlib.XFree.argtypes = [ctypes.c_void_p]
_xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window,
                                       ctypes.POINTER(XWindowAttributes)]
_xlib.XTranslateCoordinates.argtypes = [ctypes.c_void_p, Window, Window, ctypes.c_int,
                                        ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                        ctypes.POINTER(ctypes.c_int), ctypes.POINTER(Window)]
_xlib.XInternAtom.restype = Atom
_xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_xlib.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
    ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
_xlib.XGetImage.restype = ctypes.POINTER(XImage)
_xlib.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_xlib.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
_xlib.XSelectInput.argtypes = [ctypes.c_void_p, Window, ctypes.c_long]
_xlib.XPending.argtypes = [ctypes.c_void_p]
_xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_xlib.XFlush.argtypes = [ctypes.c_void_p]
_xlib.XConnectionNumber.argtypes = [ctypes.c_void_p]
_xlib.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xlib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]


@_ERROR_HANDLER
def _ignore_errors(_display, _event):
    # Windows come and go while we look at them (a program exiting, a frame being rebuilt);
    # a BadWindow then simply means "not there", so Xlib must not end our process for it.
    return 0


_xlib.XSetErrorHandler(_ignore_errors)


class Screen:
    def __init__(self, display_name):
        self.dpy = _xlib.XOpenDisplay(display_name.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open X display {display_name}")
        self.root = _xlib.XDefaultRootWindow(self.dpy)
        self.width = _xlib.XDisplayWidth(self.dpy, 0)
        self.height = _xlib.XDisplayHeight(self.dpy, 0)
        self._net_wm_pid = _xlib.XInternAtom(self.dpy, b"_NET_WM_PID", 0)
        # Told about every window mapped, unmapped or moved on the root, so that waiting for
        # a window costs the server nothing until something happens there.
        _xlib.XSelectInput(self.dpy, self.root, SUBSTRUCTURE_NOTIFY_MASK)
        self._fd = _xlib.XConnectionNumber(self.dpy)
        self._event = (ctypes.c_long * 32)()

    def _drain(self):
        seen = False
        while _xlib.XPending(self.dpy) > 0:
            _xlib.XNextEvent(self.dpy, self._event)
            seen = True
        return seen

    def wait_for_change(self, timeout):
        """Waits up to `timeout` seconds for a change of the root's children; True if one
        came."""
        _xlib.XFlush(self.dpy)
        if self._drain():
            return True
        readable, _, _ = select.select([self._fd], [], [], timeout)
        return bool(readable) and self._drain()

    def close(self):
        _xlib.XCloseDisplay(self.dpy)

    def children(self, window):
        root, parent = Window(), Window()
        kids = ctypes.POINTER(Window)()
        count = ctypes.c_uint()
        if not _xlib.XQueryTree(self.dpy, window, ctypes.byref(root), ctypes.byref(parent),
                                ctypes.byref(kids), ctypes.byref(count)):
            return []
        result = [kids[i] for i in range(count.value)]
        if kids:
            _xlib.XFree(kids)
        return result

    def attributes(self, window):
        attrs = XWindowAttributes()
        if not _xlib.XGetWindowAttributes(self.dpy, window, ctypes.byref(attrs)):
            return None
        return attrs

    def pid_of(self, window):
        actual_type, actual_format = Atom(), ctypes.c_int()
        items, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        status = _xlib.XGetWindowProperty(
            self.dpy, window, self._net_wm_pid, 0, 1, 0, ANY_PROPERTY_TYPE,
            ctypes.byref(actual_type), ctypes.byref(actual_format), ctypes.byref(items),
            ctypes.byref(after), ctypes.byref(data))
        pid = None
        if status == 0 and data and items.value == 1 and actual_format.value == 32:
            pid = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0]
        if data:
            _xlib.XFree(data)
        return pid

    def viewable_window_of(self, pid):
        """The mapped top-level window of process `pid`: a child of the root (unmanaged) or
        of a window manager's frame, carrying that _NET_WM_PID. None while there is none."""
        for top in self.children(self.root):
            for window in [top] + self.children(top):
                if self.pid_of(window) != pid:
                    continue
                attrs = self.attributes(window)
                if attrs and attrs.map_state == IS_VIEWABLE:
                    return window, attrs
        return None

    def rect_on_screen(self, window, attrs):
        x, y, child = ctypes.c_int(), ctypes.c_int(), Window()
        _xlib.XTranslateCoordinates(self.dpy, window, self.root, 0, 0, ctypes.byref(x),
                                    ctypes.byref(y), ctypes.byref(child))
        left, top = max(0, x.value), max(0, y.value)
        right = min(self.width, x.value + attrs.width)
        bottom = min(self.height, y.value + attrs.height)
        return left, top, max(0, right - left), max(0, bottom - top)

    def lit_fraction(self, rect, rows=16):
        """Share of the pixels on `rows` evenly spaced lines of `rect` of the screen (the
        root window, so exactly what is shown) that are not black. The server's background
        is black and a window shows black until its program has drawn into it. A few lines
        rather than the whole area keep the reading cheap for the server, which the program
        being measured is talking to at the same time."""
        left, top, width, height = rect
        if width == 0 or height == 0:
            return 0.0
        rows = min(rows, height)
        lit = total = 0
        for i in range(rows):
            y = top + (2 * i + 1) * height // (2 * rows)
            image = _xlib.XGetImage(self.dpy, self.root, left, y, width, 1, RGB_PLANES,
                                    Z_PIXMAP)
            if not image:
                return 0.0
            try:
                img = image.contents
                if img.bits_per_pixel != 32:
                    raise RuntimeError("the benchmark expects a 24-bit screen (32 bits per pixel)")
                # At 32 bits per pixel a line is exactly `width` pixels, with no padding.
                raw = ctypes.string_at(img.data, 4 * img.width)
                lit += img.width - array.array("I", raw).count(0)
                total += img.width
            finally:
                _xlib.XDestroyImage(image)
        return lit / total
