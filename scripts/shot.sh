#!/usr/bin/env bash
# Writes a PNG of Kelvaro's window, frame included, as a desktop shows it at start.
# It runs the program on a private Xvfb with openbox, waits until the window is
# painted and in place, crops the screen to the window and stops everything it
# started, whatever display the caller has.
# Usage: scripts/shot.sh PROGRAM OUT.png
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 PROGRAM OUT.png" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$(dirname "$2")"
exec /usr/bin/python3 -B "$here/../tests/e2e/desktop.py" shot "$1" "$2"
