#!/usr/bin/env bash
# Starts Kelvaro on the current desktop, or says plainly that there is none.
set -euo pipefail
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "kelvaro: no desktop to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "kelvaro: run it from a desktop session, or use 'make shot' for a screenshot under Xvfb." >&2
  exit 1
fi
exec "$1"
