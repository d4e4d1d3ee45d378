#!/usr/bin/env bash
# Writes a PNG of Kelvaro's window in use, frame included: a few seconds after
# start, with the clock and its log running, a circle drawn, a sum revealed and
# a few digits picked. It runs the program on a private Xvfb with openbox, crops
# the screen to the window and stops everything it started, whatever display the
# caller has.
# Usage: scripts/shot.sh PROGRAM OUT.png
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 PROGRAM OUT.png" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$(dirname "$2")"
exec /usr/bin/python3 -B "$here/../tests/e2e/kelvaro.py" shot "$1" "$2"
