#!/usr/bin/env python3
"""`cmake --install` lays Kelvaro out the freedesktop way, and the desktop tools accept
what it installs.

    check_install_tree.py CMAKE BUILD_DIR CONFIG VERSION

Installs the build into a fresh temporary prefix, checks the binary, the desktop
entry, both hicolor icons and the AppStream metainfo, then runs
desktop-file-validate and appstreamcli on them. When one of those tools is missing
the other checks still run and the test reports itself skipped (exit code 77).
"""

import os
import shutil
import stat
import sys
import tempfile

# Keep the source tree free of __pycache__ folders.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installcheck as ic  # noqa: E402


def check_tree(prefix, version):
    for rel in ic.EXPECTED_FILES:
        path = os.path.join(prefix, rel)
        ic.check(os.path.isfile(path), "%s was not installed" % rel)

    binary = os.path.join(prefix, ic.BINARY)
    ic.check(os.stat(binary).st_mode & stat.S_IXUSR, "%s is not executable" % ic.BINARY)
    with open(binary, "rb") as f:
        ic.check(f.read(4) == b"\x7fELF", "%s is not an ELF program" % ic.BINARY)

    for size, rel in ic.ICONS.items():
        width, height, _, _, entries = ic.png_info(os.path.join(prefix, rel))
        ic.check((width, height) == (size, size),
                 "%s is %sx%s, expected %dx%d" % (rel, width, height, size, size))
        ic.check(entries == 16, "%s has %d colours, expected 16" % (rel, entries))

    entry = ic.check_desktop_entry(os.path.join(prefix, ic.DESKTOP_ENTRY))
    ic.check(os.path.basename(ic.BINARY) == entry["Exec"].split()[0],
             "the desktop entry starts %r, not the installed binary" % entry["Exec"])
    ic.check(all(os.path.basename(p) == entry["Icon"] + ".png" for p in ic.ICONS.values()),
             "the desktop entry's icon %r is not the installed one" % entry["Icon"])

    ic.check_metainfo(os.path.join(prefix, ic.METAINFO), version)

    unexpected = []
    for dirpath, _dirs, files in os.walk(prefix):
        for name in files:
            rel = os.path.relpath(os.path.join(dirpath, name), prefix)
            if rel not in ic.EXPECTED_FILES:
                unexpected.append(rel)
    ic.check(not unexpected, "unexpected files installed: %r" % sorted(unexpected))
    print("install tree: %s" % ", ".join(ic.EXPECTED_FILES))


def run_validators(root, prefix):
    """Runs the desktop validators that are present; returns the names of absent ones."""
    absent = ic.missing_tools("desktop-file-validate", "appstreamcli")
    if "desktop-file-validate" not in absent:
        result = ic.run(["desktop-file-validate", os.path.join(prefix, ic.DESKTOP_ENTRY)])
        # It exits 0 even for hints; anything it prints beyond those is a complaint.
        complaints = [l for l in result.stdout.splitlines() if "hint:" not in l]
        ic.check(result.returncode == 0 and not complaints, "desktop-file-validate rejected the entry")
    if "appstreamcli" not in absent:
        # Warnings make appstreamcli exit non-zero, so a clean exit means no errors
        # and no warnings.
        ic.run_ok(["appstreamcli", "validate", "--no-net", os.path.join(prefix, ic.METAINFO)],
                  "appstreamcli validate")
        # The tree check also follows <launchable> to the installed desktop entry.
        ic.run_ok(["appstreamcli", "validate-tree", "--no-net", root], "appstreamcli validate-tree")
    return absent


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    cmake, build_dir, config, version = argv[1:]
    root = tempfile.mkdtemp(prefix="kelvaro-install-")
    try:
        prefix = os.path.join(root, "usr")
        command = [cmake, "--install", build_dir, "--prefix", prefix]
        if config:
            command += ["--config", config]
        ic.run_ok(command, "cmake --install")
        check_tree(prefix, version)
        absent = run_validators(root, prefix)
    except ic.Failure as failure:
        print("FAIL: %s" % failure)
        return 1
    finally:
        shutil.rmtree(root, ignore_errors=True)
    if absent:
        ic.skip("the install tree is right, but %s %s not installed, so it was not validated "
                "(scripts/install-deps.sh installs them)"
                % (" and ".join(absent), "is" if len(absent) == 1 else "are"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
