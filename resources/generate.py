#!/usr/bin/env python3
"""Draws Kelvaro's picture and program icon.

    python3 resources/generate.py [OUTPUT_DIR]

writes picture.bmp, kelvaro.png and kelvaro@2x.png into OUTPUT_DIR (by default the
folder this script lives in). The output is byte for byte the same on every run and
every Python 3 version: the only randomness is our own xorshift generator with a fixed
seed, the arithmetic is plain IEEE double arithmetic (no libm calls whose last bit
could differ), and the PNG data is stored in uncompressed deflate blocks so that the
bytes do not depend on the zlib build either. Only the standard library is used.
"""

import math
import os
import struct
import sys
import zlib

PICTURE_SIZE = 128
PICTURE_COLOURS = 231
PELS_PER_METRE_96_DPI = 3780
SEED = 0x4B454C56  # "KELV"


class XorShift32:
    """Marsaglia's xorshift32; tiny, fully specified and the same everywhere."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF or 1

    def next_u32(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x

    def next_unit(self):
        return self.next_u32() / 4294967296.0


# ---------------------------------------------------------------------------------
# The picture: a 128 x 128 8-bit BMP of dark red clouds.
# ---------------------------------------------------------------------------------

def cloud_field(size, rng):
    """Fractal value noise that wraps at the edges, as a flat list of floats."""
    octaves = []
    amplitude = 1.0
    for cells in (4, 8, 16, 32):
        lattice = [[rng.next_unit() for _ in range(cells)] for _ in range(cells)]
        octaves.append((cells, amplitude, lattice))
        amplitude *= 0.55
    field = []
    for y in range(size):
        for x in range(size):
            total = 0.0
            for cells, amp, lattice in octaves:
                fx = x * cells / size
                fy = y * cells / size
                ix = int(fx)
                iy = int(fy)
                tx = fx - ix
                ty = fy - iy
                tx = tx * tx * (3.0 - 2.0 * tx)
                ty = ty * ty * (3.0 - 2.0 * ty)
                x1 = (ix + 1) % cells
                y1 = (iy + 1) % cells
                top = lattice[iy][ix] + (lattice[iy][x1] - lattice[iy][ix]) * tx
                bottom = lattice[y1][ix] + (lattice[y1][x1] - lattice[y1][ix]) * tx
                total += amp * (top + (bottom - top) * ty)
            field.append(total)
    return field


def dark_red_palette(count):
    """`count` distinct colours running from almost black to a deep brick red."""
    palette = []
    seen = set()
    last = count - 1
    for i in range(count):
        r = 20 + i * 132 // last
        g = i * i * 34 // (last * last)
        b = 4 + i * 18 // last
        while (r, g, b) in seen:  # neighbours that round alike get a nudge of blue
            b += 1
        seen.add((r, g, b))
        palette.append((r, g, b))
    return palette


def picture_indices(size, colours, rng):
    """Maps the cloud field onto palette indices by rank, so every entry is used."""
    field = cloud_field(size, rng)
    order = sorted(range(len(field)), key=lambda i: (field[i], i))
    indices = [0] * len(field)
    for rank, pixel in enumerate(order):
        indices[pixel] = rank * colours // len(field)
    return indices


def bmp_bytes(size, palette, indices):
    stride = (size + 3) // 4 * 4
    palette_bytes = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    pixel_bytes = bytearray()
    for y in range(size - 1, -1, -1):  # a positive height means bottom-up rows
        row = bytes(indices[y * size:(y + 1) * size])
        pixel_bytes += row + b"\0" * (stride - size)
    offset = 14 + 40 + len(palette_bytes)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixel_bytes), 0, 0, offset)
    info_header = struct.pack(
        "<IiiHHIIiiII",
        40,  # header size
        size, size,
        1,  # planes
        8,  # bits per pixel
        0,  # BI_RGB: uncompressed
        len(pixel_bytes),
        PELS_PER_METRE_96_DPI, PELS_PER_METRE_96_DPI,
        len(palette),  # colours used
        0,  # every colour is important
    )
    return file_header + info_header + palette_bytes + bytes(pixel_bytes)


# ---------------------------------------------------------------------------------
# The icon: a little classic window with a picture tile marked "K", an edit box, a
# button and a progress bar. It is described in a 32 x 32 unit space and rasterised
# afresh at each scale, so the 64 x 64 version has finer diagonals rather than
# doubled pixels.
# ---------------------------------------------------------------------------------

ICON_UNITS = 32
TRANSPARENT, BLACK, WHITE, SILVER, GREY, NAVY, BLUE, RED_DARK, RED_MID, RED_LIGHT, \
    GOLD, GREEN, GREY_DARK, GREY_LIGHT, CREAM, GOLD_DARK = range(16)
ICON_PALETTE = [
    (0, 0, 0),        # transparent
    (0, 0, 0),
    (255, 255, 255),
    (192, 192, 192),
    (128, 128, 128),
    (0, 0, 128),
    (16, 132, 208),
    (72, 6, 6),
    (112, 12, 10),
    (160, 28, 20),
    (255, 204, 0),
    (0, 160, 0),
    (64, 64, 64),
    (223, 223, 223),
    (255, 240, 192),
    (176, 128, 0),
]


class Canvas:
    def __init__(self, scale):
        self.scale = scale
        self.size = ICON_UNITS * scale
        self.pixels = [TRANSPARENT] * (self.size * self.size)

    def rect(self, x0, y0, x1, y1, colour):
        s = self.scale
        for y in range(y0 * s, y1 * s):
            for x in range(x0 * s, x1 * s):
                self.pixels[y * self.size + x] = colour

    def frame(self, x0, y0, x1, y1, top_left, bottom_right):
        """A one-unit bevel: light on the top and left, dark on the bottom and right."""
        self.rect(x0, y0, x1, y0 + 1, top_left)
        self.rect(x0, y0, x0 + 1, y1, top_left)
        self.rect(x0, y1 - 1, x1, y1, bottom_right)
        self.rect(x1 - 1, y0, x1, y1, bottom_right)

    def polygon(self, points, colour):
        """Fills the pixels whose centres lie inside the polygon (even-odd rule)."""
        s = self.scale
        n = len(points)
        for py in range(self.size):
            cy = (py + 0.5) / s
            for px in range(self.size):
                cx = (px + 0.5) / s
                inside = False
                for i in range(n):
                    ax, ay = points[i]
                    bx, by = points[(i + 1) % n]
                    if (ay > cy) != (by > cy):
                        if cx < ax + (cy - ay) * (bx - ax) / (by - ay):
                            inside = not inside
                if inside:
                    self.pixels[py * self.size + px] = colour

    def stroke(self, x0, y0, x1, y1, half_width, colour):
        """A straight stroke: the rectangle of the given half width around the segment."""
        dx, dy = x1 - x0, y1 - y0
        # sqrt is correctly rounded by IEEE 754, unlike pow, so this stays reproducible.
        length = math.sqrt(dx * dx + dy * dy)
        nx, ny = -dy / length * half_width, dx / length * half_width
        self.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny),
                      (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], colour)


def draw_icon(scale, cloud):
    c = Canvas(scale)
    # Window frame and title bar.
    c.rect(1, 2, 31, 30, BLACK)
    c.rect(2, 3, 30, 10, NAVY)
    c.rect(16, 3, 30, 10, BLUE)
    c.rect(4, 5, 12, 8, WHITE)
    c.rect(23, 4, 29, 9, SILVER)
    c.frame(23, 4, 29, 9, WHITE, GREY_DARK)
    c.stroke(24.2, 5.2, 27.8, 7.8, 0.42, BLACK)
    c.stroke(24.2, 7.8, 27.8, 5.2, 0.42, BLACK)
    # Client area.
    c.rect(2, 10, 30, 29, SILVER)
    # The picture tile: the same clouds as the program's picture, in three reds.
    s = c.scale
    for py in range(12 * s, 24 * s):
        for px in range(4 * s, 16 * s):
            v = cloud[(py * 4 // s) % PICTURE_SIZE * PICTURE_SIZE + (px * 4 // s) % PICTURE_SIZE]
            c.pixels[py * c.size + px] = RED_DARK if v < 77 else RED_MID if v < 154 else RED_LIGHT
    c.frame(4, 12, 16, 24, GREY, WHITE)
    # The "K": an upright and two arms.
    c.rect(6, 14, 8, 22, GOLD)
    c.stroke(8.0, 18.2, 13.4, 14.0, 1.0, GOLD)
    c.stroke(9.0, 17.2, 13.6, 22.0, 1.0, GOLD)
    c.rect(6, 21, 8, 22, GOLD_DARK)
    # Edit box.
    c.rect(18, 12, 28, 16, WHITE)
    c.frame(18, 12, 28, 16, GREY, GREY_LIGHT)
    c.rect(19, 13, 20, 15, BLACK)  # the caret
    # Button.
    c.rect(18, 18, 28, 24, SILVER)
    c.frame(18, 18, 28, 24, WHITE, BLACK)
    c.rect(19, 22, 27, 23, GREY)
    c.rect(26, 19, 27, 23, GREY)
    c.rect(21, 20, 25, 21, GREY_DARK)  # its caption
    # Progress bar.
    c.rect(4, 25, 28, 28, WHITE)
    c.frame(4, 25, 28, 28, GREY, WHITE)
    for x in range(5, 19, 3):
        c.rect(x, 26, x + 2, 27, GREEN)
    return c


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def stored_zlib(data):
    """A zlib stream of uncompressed deflate blocks: the bytes are fixed by the data alone."""
    out = bytearray(b"\x78\x01")
    pos = 0
    while True:
        block = data[pos:pos + 65535]
        pos += len(block)
        final = pos >= len(data)
        out += struct.pack("<BHH", 1 if final else 0, len(block), len(block) ^ 0xFFFF)
        out += block
        if final:
            break
    out += struct.pack(">I", zlib.adler32(data) & 0xFFFFFFFF)
    return bytes(out)


def png_bytes(canvas):
    size = canvas.size
    raw = bytearray()
    for y in range(size):
        raw.append(0)  # filter: none
        row = canvas.pixels[y * size:(y + 1) * size]
        for x in range(0, size, 2):
            raw.append(row[x] << 4 | row[x + 1])
    palette = b"".join(struct.pack("BBB", *rgb) for rgb in ICON_PALETTE)
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 4, 3, 0, 0, 0))
            + png_chunk(b"PLTE", palette)
            + png_chunk(b"tRNS", bytes([0]))  # index 0 is see-through, the rest opaque
            + png_chunk(b"IDAT", stored_zlib(bytes(raw)))
            + png_chunk(b"IEND", b""))


def generate(out_dir):
    rng = XorShift32(SEED)
    indices = picture_indices(PICTURE_SIZE, PICTURE_COLOURS, rng)
    files = {
        "picture.bmp": bmp_bytes(PICTURE_SIZE, dark_red_palette(PICTURE_COLOURS), indices),
        "kelvaro.png": png_bytes(draw_icon(1, indices)),
        "kelvaro@2x.png": png_bytes(draw_icon(2, indices)),
    }
    os.makedirs(out_dir, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    return sorted(files)


def main(argv):
    if len(argv) > 2:
        sys.stderr.write("usage: generate.py [OUTPUT_DIR]\n")
        return 2
    out_dir = argv[1] if len(argv) == 2 else os.path.dirname(os.path.abspath(__file__))
    for name in generate(out_dir):
        print(os.path.join(out_dir, name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
