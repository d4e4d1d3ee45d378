#!/usr/bin/env bash
# Measures Kelvaro against its floor programs on a private X server with a window manager
# and prints the table. Usage: bench/run.sh BUILD_DIR
# Knobs (environment): BENCH_RUNS (start-up runs of each program, default 7),
# BENCH_IDLE_RUNS (default 3), BENCH_IDLE_SECONDS (default 60),
# BENCH_ONLY (comma list of startup, idle, inprocess, ticks, memo, panel, day, restyle),
# BENCH_CPUS (a CPU list for taskset, such as 0,1: the whole run, X server and window manager
# included, is kept to those cores, as on a small machine).
set -euo pipefail

if [ -n "${BENCH_CPUS:-}" ] && [ -z "${BENCH_PINNED:-}" ]; then
  export BENCH_PINNED=1
  exec taskset -c "$BENCH_CPUS" "$0" "$@"
fi

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?usage: bench/run.sh BUILD_DIR}"
build="$(cd "$build" && pwd)"

find_binary() {
  local name="$1"; shift
  for candidate in "$@"; do
    if [ -x "$candidate" ]; then echo "$candidate"; return 0; fi
  done
  echo "bench: $name not found in $build; build it first" >&2
  return 1
}
kelvaro="$(find_binary kelvaro "$build/kelvaro" "$build/app/kelvaro")"
floor_label="$(find_binary floor_label "$build/bench/floor_label")"
floor_timers="$(find_binary floor_timers "$build/bench/floor_timers")"
plain_controls="$(find_binary plain_controls "$build/bench/plain_controls")"
inprocess="$build/bench/bench_inprocess"
[ -x "$inprocess" ] || echo "bench: $inprocess not built; the in-process figures are left out" >&2

for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (make deps)" >&2; exit 1; }
done

work="$(mktemp -d /tmp/kelvaro-bench.XXXXXX)"
xvfb_pid=""
wm_pid=""
cleanup() {
  for pid in $wm_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A black, empty root: a window counts as painted once its pixels are no longer black.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -br -nolisten tcp -noreset \
  3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 200); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$work/display" ] || { echo "bench: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

# Nothing from the user's desktop may reach the programs or the window manager.
mkdir -p "$work/config" "$work/runtime" "$work/cache"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" XDG_CACHE_HOME="${XDG_CACHE_HOME:-$HOME/.cache}"
export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_STYLE_OVERRIDE \
      QT_QPA_PLATFORMTHEME WAYLAND_DISPLAY SESSION_MANAGER

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 1 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' \
  || { echo "bench: openbox did not start" >&2; cat "$work/openbox.log" >&2; exit 1; }
# Keep the pointer off the windows, so that no hover effect repaints anything.
xdotool mousemove 1279 1023

echo "Kelvaro benchmark on $DISPLAY (Xvfb + openbox), $(nproc) cores${BENCH_CPUS:+ (CPUs $BENCH_CPUS)}, $(uname -r)"
echo "  kelvaro      $kelvaro"
echo "  floor_label  $floor_label"
echo "  floor_timers $floor_timers"
echo "  plain_controls $plain_controls"
status=0
/usr/bin/python3 "$here/measure.py" --display "$DISPLAY" --kelvaro "$kelvaro" \
  --floor-label "$floor_label" --floor-timers "$floor_timers" \
  --plain-controls "$plain_controls" --inprocess "$inprocess" \
  --log "$build/bench-programs.log" --results "$build/bench-results" || status=$?
echo "Program output: $build/bench-programs.log; figures: $build/bench-results.{md,json}"
exit "$status"
