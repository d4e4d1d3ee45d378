#!/usr/bin/env python3
"""The committed picture and icons are exactly what resources/generate.py draws, and
they have the formats the window relies on.

    check_resources.py RESOURCES_DIR
"""

import os
import struct
import subprocess
import sys
import tempfile

# Keep the source tree free of __pycache__ folders.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from installcheck import Failure, check, png_info  # noqa: E402

GENERATED = ["picture.bmp", "kelvaro.png", "kelvaro@2x.png"]


def check_reproducible(resources):
    with tempfile.TemporaryDirectory(prefix="kelvaro-resources-") as out:
        subprocess.run([sys.executable, os.path.join(resources, "generate.py"), out],
                       check=True, stdout=subprocess.DEVNULL)
        made = sorted(os.listdir(out))
        check(made == sorted(GENERATED), "generate.py wrote %r" % made)
        for name in GENERATED:
            with open(os.path.join(resources, name), "rb") as f:
                committed = f.read()
            with open(os.path.join(out, name), "rb") as f:
                fresh = f.read()
            check(committed == fresh,
                  "%s differs from what generate.py draws now; rerun it and commit" % name)
        print("generate.py reproduces %s byte for byte" % ", ".join(GENERATED))


def check_picture(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, file_size, _, _, offset = struct.unpack("<2sIHHI", data[:14])
    (header_size, width, height, planes, bits, compression, image_size,
     ppm_x, ppm_y, used, _important) = struct.unpack("<IiiHHIIiiII", data[14:54])
    facts = [
        ("signature", magic, b"BM"),
        ("file size field", file_size, len(data)),
        ("info header size", header_size, 40),
        ("width", width, 128),
        ("height", height, 128),
        ("planes", planes, 1),
        ("bits per pixel", bits, 8),
        ("compression (BI_RGB)", compression, 0),
        ("horizontal pixels per metre (96 dpi)", ppm_x, 3780),
        ("vertical pixels per metre (96 dpi)", ppm_y, 3780),
        ("palette entries", used, 231),
        ("pixel data offset", offset, 54 + 4 * 231),
        ("image size", image_size, 128 * 128),
    ]
    for what, actual, expected in facts:
        check(actual == expected, "picture.bmp: %s is %r, expected %r" % (what, actual, expected))
    palette = [tuple(data[54 + 4 * i:57 + 4 * i]) for i in range(used)]
    check(len(set(palette)) == used, "picture.bmp: palette entries repeat")
    # Dark red: red dominates every entry and none is brighter than a deep brick.
    for b, g, r in palette:
        check(r > g and r > b and r <= 170, "picture.bmp: %r is not a dark red" % ((r, g, b),))
    pixels = data[offset:offset + image_size]
    check(max(pixels) < used, "picture.bmp: a pixel indexes past the palette")
    check(len(set(pixels)) == used, "picture.bmp: not every palette entry is used")
    print("picture.bmp: 128x128, 8 bpp, BI_RGB, 231 dark reds, 96 dpi")


def check_icon(path, size):
    width, height, depth, colour_type, entries = png_info(path)
    check((width, height) == (size, size), "%s is %sx%s, expected %d" % (path, width, height, size))
    check(depth == 4 and colour_type == 3, "%s is not a 4-bit indexed PNG" % path)
    check(entries == 16, "%s has %d palette entries, expected 16" % (path, entries))
    print("%s: %dx%d, 16 colours" % (os.path.basename(path), size, size))


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    resources = argv[1]
    try:
        check_reproducible(resources)
        check_picture(os.path.join(resources, "picture.bmp"))
        check_icon(os.path.join(resources, "kelvaro.png"), 32)
        check_icon(os.path.join(resources, "kelvaro@2x.png"), 64)
    except Failure as failure:
        print("FAIL: %s" % failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
