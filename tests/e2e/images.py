#!/usr/bin/python3
"""Pictures of the screen or of one window: taken with ImageMagick's ``import`` as a binary
PPM, read into an ``Image`` with pixel access, and written as PNG with the standard library."""

import re
import struct
import subprocess
import zlib

from waits import TIMEOUT


class Image:
    """An RGB picture read from a PPM, with pixel access and PNG output."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @classmethod
    def from_ppm(cls, data):
        # P6 header: magic, width, height, maxval, each separated by
        # whitespace (comments are not written by ImageMagick).
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        if not m:
            raise ValueError("not a binary PPM")
        w, h, maxval = map(int, m.groups())
        if maxval != 255:
            raise ValueError("PPM with maxval %d" % maxval)
        rgb = data[m.end():m.end() + 3 * w * h]
        if len(rgb) != 3 * w * h:
            raise ValueError("short PPM")
        return cls(w, h, rgb)

    def pixel(self, x, y):
        """(r, g, b) at (x, y); coordinates outside the picture raise."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError("pixel %d,%d outside %dx%d" % (x, y, self.width, self.height))
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def row(self, y, x0=0, x1=None):
        """Pixels of row ``y`` from ``x0`` up to (not including) ``x1``."""
        x1 = self.width if x1 is None else x1
        return [self.pixel(x, y) for x in range(x0, x1)]

    def crop(self, x, y, w, h):
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + w), min(self.height, y + h)
        stride = 3 * self.width
        rows = [self.rgb[r * stride + 3 * x0:r * stride + 3 * x1] for r in range(y0, y1)]
        return Image(x1 - x0, y1 - y0, b"".join(rows))

    def save_png(self, path):
        """Writes the picture as an 8-bit RGB PNG (no external tool needed)."""
        stride = 3 * self.width
        raw = b"".join(b"\0" + self.rgb[r * stride:(r + 1) * stride] for r in range(self.height))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
            f.write(chunk(b"IEND", b""))


def colour_distance(a, b):
    return max(abs(p - q) for p, q in zip(a, b))


def grab(window, env):
    """An ``Image`` of ``window`` ("root" for the whole screen, or an X id as text) on the
    display that ``env`` names."""
    r = subprocess.run(["import", "-silent", "-window", window, "-depth", "8", "ppm:-"],
                       env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
    if r.returncode != 0:
        raise RuntimeError("import failed: %s" % r.stderr.decode(errors="replace"))
    return Image.from_ppm(r.stdout)
