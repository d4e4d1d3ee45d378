"""Shared pieces of the install and package checks: what an installed Kelvaro looks
like, small readers for the files involved, and process helpers that never leave a
child running."""

import configparser
import ctypes
import os
import shutil
import signal
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

SKIP = 77

APPSTREAM_ID = "io.github.kelvaro.Kelvaro"

# Paths below the install prefix, as the freedesktop specifications place them.
BINARY = "bin/kelvaro"
DESKTOP_ENTRY = "share/applications/kelvaro.desktop"
METAINFO = "share/metainfo/%s.metainfo.xml" % APPSTREAM_ID
ICONS = {
    32: "share/icons/hicolor/32x32/apps/kelvaro.png",
    64: "share/icons/hicolor/64x64/apps/kelvaro.png",
}
EXPECTED_FILES = [BINARY, DESKTOP_ENTRY, METAINFO] + list(ICONS.values())


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def skip(message):
    print("SKIP: " + message)
    sys.exit(SKIP)


def missing_tools(*names):
    return [n for n in names if shutil.which(n) is None]


def run(argv, **kwargs):
    """Runs a command to completion, echoing it, and returns its CompletedProcess."""
    print("+ " + " ".join(argv), flush=True)
    kwargs.setdefault("stdout", subprocess.PIPE)
    kwargs.setdefault("stderr", subprocess.STDOUT)
    kwargs.setdefault("text", True)
    result = subprocess.run(argv, **kwargs)
    if result.stdout:
        print(result.stdout.rstrip(), flush=True)
    return result


def run_ok(argv, what, **kwargs):
    result = run(argv, **kwargs)
    check(result.returncode == 0, "%s failed with exit code %d" % (what, result.returncode))
    return result


def png_info(path):
    """(width, height, bit depth, colour type, palette entries) of a PNG file."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "%s is not a PNG file" % path)
    pos = 8
    width = height = depth = colour_type = None
    palette_entries = 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type = struct.unpack(">IIBB", body[:10])
        elif kind == b"PLTE":
            palette_entries = length // 3
        pos += 12 + length
    return width, height, depth, colour_type, palette_entries


def read_desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive in desktop entries
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    check(parser.has_section("Desktop Entry"), "%s has no [Desktop Entry] group" % path)
    return dict(parser["Desktop Entry"])


def check_desktop_entry(path):
    entry = read_desktop_entry(path)
    wanted = {
        "Type": "Application",
        "Name": "Kelvaro",
        "Exec": "kelvaro",
        "Icon": "kelvaro",
        "Terminal": "false",
        "StartupWMClass": "Kelvaro",
    }
    for key, value in wanted.items():
        check(entry.get(key) == value,
              "%s: %s is %r, expected %r" % (path, key, entry.get(key), value))
    check(entry.get("Comment"), "%s has no Comment" % path)
    check(entry.get("Comment[ru]"), "%s has no Russian Comment" % path)
    categories = [c for c in entry.get("Categories", "").split(";") if c]
    check(categories, "%s has no Categories" % path)
    return entry


def check_metainfo(path, version):
    root = ET.parse(path).getroot()
    check(root.tag == "component" and root.get("type") == "desktop-application",
          "%s is not a desktop-application component" % path)

    def text(tag):
        node = root.find(tag)
        return node.text.strip() if node is not None and node.text else None

    check(text("id") == APPSTREAM_ID, "%s: id is %r" % (path, text("id")))
    check(os.path.basename(path) == APPSTREAM_ID + ".metainfo.xml",
          "%s is not named after its component id" % path)
    check(text("name") == "Kelvaro", "%s: name is %r" % (path, text("name")))
    check(text("metadata_license") == "CC0-1.0", "%s: metadata_license" % path)
    check(text("project_license"), "%s: no project_license" % path)
    check(text("summary"), "%s: no summary" % path)
    check(root.find("description") is not None, "%s: no description" % path)
    check(root.find("content_rating") is not None, "%s: no content_rating" % path)
    launchables = [(n.get("type"), (n.text or "").strip()) for n in root.findall("launchable")]
    check(("desktop-id", "kelvaro.desktop") in launchables,
          "%s does not launch kelvaro.desktop: %r" % (path, launchables))
    releases = [(r.get("version"), r.get("date")) for r in root.findall("releases/release")]
    check(releases and releases[0][0] == version,
          "%s: newest release %r does not match the project version %s" % (path, releases, version))


def _die_with_parent():
    """Asks the kernel to end the child if the check itself is killed outright (as a
    test timeout does), when no clean-up code of ours gets to run."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Processes:
    """Children started by a check, stopped by PID on the way out however it ends."""

    def __init__(self):
        self.children = []
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, self._on_signal)

    def _on_signal(self, signum, _frame):
        self.stop_all()
        sys.exit(128 + signum)

    def start(self, argv, **kwargs):
        print("+ " + " ".join(argv), flush=True)
        child = subprocess.Popen(argv, preexec_fn=_die_with_parent, **kwargs)
        self.children.append(child)
        return child

    def stop_all(self):
        for child in reversed(self.children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()
        self.children = []


def wait_until(condition, deadline_s, step_s=0.1):
    """Polls condition() until it returns something true or the deadline passes."""
    end = time.monotonic() + deadline_s
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= end:
            return value
        time.sleep(step_s)
