#!/usr/bin/env python3
"""`cpack -G DEB` makes a Debian package whose dependencies are computed, which
unpacks into the freedesktop layout under /usr, and whose binary starts on its own,
away from the build tree, and ends cleanly on SIGTERM.

    check_deb.py CPACK CPACK_CONFIG VERSION

The package is built into a temporary directory, unpacked there with `dpkg -x`, and
the unpacked /usr/bin/kelvaro is started on a private Xvfb server. Exit code 77
means a tool it needs is missing.
"""

import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Keep the source tree free of __pycache__ folders.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installcheck as ic  # noqa: E402

# Generous: a loaded two-core machine may take a while to start Xvfb and the program.
START_DEADLINE_S = 90
EXIT_DEADLINE_S = 30

# Libraries the binary links directly, which shlibdeps must have turned into Depends, and Qt's
# translations, which the colour chooser and the error box need to speak the user's language.
REQUIRED_DEPENDS = ["libqt6widgets6", "libqt6gui6", "libqt6core6", "libc6", "libstdc++6",
                    "qt6-translations-l10n"]


def build_package(cpack, config, out_dir):
    ic.run_ok([cpack, "-G", "DEB", "--config", config, "-B", out_dir], "cpack -G DEB")
    debs = [n for n in os.listdir(out_dir) if n.endswith(".deb")]
    ic.check(len(debs) == 1, "cpack made %r, expected one .deb" % debs)
    return os.path.join(out_dir, debs[0])


def control_fields(deb):
    text = ic.run_ok(["dpkg-deb", "-f", deb], "dpkg-deb -f").stdout
    fields = {}
    key = None
    for line in text.splitlines():
        if line[:1] in (" ", "\t") and key:
            fields[key] += "\n" + line.strip()
        elif ":" in line:
            key, value = line.split(":", 1)
            fields[key] = value.strip()
    return fields


def check_control(deb, version):
    ic.run_ok(["dpkg-deb", "-I", deb], "dpkg-deb -I")
    fields = control_fields(deb)
    ic.check(fields.get("Package") == "kelvaro", "Package is %r" % fields.get("Package"))
    ic.check(fields.get("Version") == version,
             "Version is %r, expected the project's %s" % (fields.get("Version"), version))
    ic.check(fields.get("Maintainer") == "Kelvaro maintainers <kelvaro@localhost>",
             "Maintainer is %r" % fields.get("Maintainer"))
    ic.check(fields.get("Section"), "the package has no Section")
    ic.check(fields.get("Description"), "the package has no Description")
    depends = {re.split(r"[\s(]", d.strip())[0] for d in fields.get("Depends", "").split(",")}
    missing = [d for d in REQUIRED_DEPENDS if d not in depends]
    ic.check(not missing, "Depends %r lacks %r" % (fields.get("Depends"), missing))
    expected = "kelvaro_%s_%s.deb" % (version, fields.get("Architecture"))
    ic.check(os.path.basename(deb) == expected,
             "the package is called %s, expected %s" % (os.path.basename(deb), expected))


def check_contents(root):
    prefix = os.path.join(root, "usr")
    found = set()
    for dirpath, _dirs, files in os.walk(root):
        for name in files:
            found.add(os.path.relpath(os.path.join(dirpath, name), root))
    wanted = {os.path.join("usr", rel) for rel in ic.EXPECTED_FILES}
    ic.check(found == wanted, "the package holds %r, expected %r" % (sorted(found), sorted(wanted)))
    ic.check_desktop_entry(os.path.join(prefix, ic.DESKTOP_ENTRY))
    return os.path.join(prefix, ic.BINARY)


def start_xvfb(processes):
    """Starts a private Xvfb and returns its display name once it accepts clients."""
    read_end, write_end = os.pipe()
    processes.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                     "-nolisten", "tcp", "-noreset"],
                    pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    end = time.monotonic() + START_DEADLINE_S
    try:
        while not number.endswith(b"\n"):
            left = end - time.monotonic()
            ic.check(left > 0, "Xvfb did not report its display within %d s" % START_DEADLINE_S)
            ready, _, _ = select.select([read_end], [], [], left)
            if ready:
                chunk = os.read(read_end, 16)
                ic.check(chunk, "Xvfb exited before it reported its display")
                number += chunk
    finally:
        os.close(read_end)
    return ":" + number.decode().strip()


def run_installed(binary, work, processes):
    display = start_xvfb(processes)
    env = {k: v for k, v in os.environ.items()
           if k not in ("LD_LIBRARY_PATH", "LD_PRELOAD", "QT_PLUGIN_PATH",
                        "QT_QPA_PLATFORM_PLUGIN_PATH", "WAYLAND_DISPLAY", "QT_SCALE_FACTOR")}
    runtime_dir = os.path.join(work, "run")
    os.mkdir(runtime_dir, 0o700)
    env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime_dir)
    # Started from an unrelated directory, so nothing can come from the build tree.
    program = processes.start([binary], env=env, cwd=work)

    def window_shown():
        ic.check(program.poll() is None,
                 "the installed kelvaro exited with code %s before showing its window"
                 % program.returncode)
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "Kelvaro"],
                               env=dict(env), stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        return found.stdout.split()

    windows = ic.wait_until(window_shown, START_DEADLINE_S)
    ic.check(windows, "no window of class Kelvaro appeared within %d s" % START_DEADLINE_S)
    print("the installed kelvaro shows window %s on %s" % (", ".join(windows), display))

    program.send_signal(signal.SIGTERM)
    try:
        code = program.wait(timeout=EXIT_DEADLINE_S)
    except subprocess.TimeoutExpired:
        raise ic.Failure("kelvaro did not end within %d s of SIGTERM" % EXIT_DEADLINE_S)
    ic.check(code == 0, "kelvaro ended with exit code %d on SIGTERM, expected 0" % code)
    print("kelvaro ended with exit code 0 on SIGTERM")


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    cpack, config, version = argv[1:]
    if not os.path.isfile(config):
        ic.skip("%s does not exist: packaging is set up only when Kelvaro is the top-level "
                "project" % config)
    absent = ic.missing_tools(cpack, "dpkg-deb", "dpkg", "dpkg-shlibdeps", "Xvfb", "xdotool")
    if absent:
        ic.skip("%s not installed (scripts/install-deps.sh installs them)" % ", ".join(absent))

    processes = ic.Processes()
    work = tempfile.mkdtemp(prefix="kelvaro-deb-")
    try:
        deb = build_package(cpack, config, os.path.join(work, "out"))
        check_control(deb, version)
        root = os.path.join(work, "root")
        ic.run_ok(["dpkg", "-x", deb, root], "dpkg -x")
        binary = check_contents(root)
        run_installed(binary, work, processes)
    except ic.Failure as failure:
        print("FAIL: %s" % failure)
        return 1
    finally:
        processes.stop_all()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
