"""Measures Kelvaro against its floor programs on the X display it is given and prints the
table of figures, targets and whether each holds.

Run by bench/run.sh, which starts the X server and the window manager; see bench/README.md.
Everything here is a report: the exit code is 0 whatever the figures are, and 1 only when a
program could not be measured at all (it did not start, or died).
"""

import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xscreen  # noqa: E402

CLK_TCK = os.sysconf("SC_CLK_TCK")

# "Visible and painted": the program's top-level window is mapped, and at least this share
# of the pixels on sixteen evenly spaced lines across it, read back from the screen, is no
# longer the black of the empty server. Both programs paint an opaque light background, so the share jumps from 0 to
# nearly 1 in the one frame that puts the first full paint on screen.
PAINTED_SHARE = 0.90
POLL_SECONDS = 0.0005
START_TIMEOUT = 30.0


def env_int(name, default):
    value = os.environ.get(name, "")
    return int(value) if value.strip() else default


def env_float(name, default):
    value = os.environ.get(name, "")
    return float(value) if value.strip() else default


class Launch:
    """One run of a program: started, watched until its window is on screen, stopped."""

    def __init__(self, screen, argv, log):
        self.screen = screen
        self.argv = argv
        self.log = log
        self.proc = None
        self.t_launch = None
        self.t_painted = None
        self.window = None
        self.share = 0.0

    def start(self):
        self.t_launch = time.monotonic()
        self.proc = subprocess.Popen(self.argv, stdout=self.log, stderr=self.log,
                                     stdin=subprocess.DEVNULL)
        deadline = self.t_launch + START_TIMEOUT
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError(f"{self.argv[0]} exited with {self.proc.returncode} "
                                   "before its window appeared")
            found = self.screen.viewable_window_of(self.proc.pid)
            if not found:
                self.screen.wait_for_change(0.002)
            else:
                window, attrs = found
                t_look = time.monotonic()
                share = self.screen.lit_fraction(self.screen.rect_on_screen(window, attrs))
                if share >= PAINTED_SHARE:
                    self.window, self.share, self.t_painted = window, share, t_look
                    return self.t_painted - self.t_launch
                time.sleep(POLL_SECONDS)
        raise RuntimeError(f"{self.argv[0]}: no painted window within {START_TIMEOUT} s")

    def sleep_until(self, seconds_after_painted):
        delay = self.t_painted + seconds_after_painted - time.monotonic()
        if delay > 0:
            time.sleep(delay)

    def rss_kib(self):
        with open(f"/proc/{self.proc.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        raise RuntimeError("no VmRSS")

    def cpu(self):
        """(utime+stime in seconds from /proc/PID/stat, run time of the live threads in
        seconds from their schedstat, which counts in nanoseconds rather than ticks)."""
        with open(f"/proc/{self.proc.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        ticks = int(fields[11]) + int(fields[12])
        ns = 0
        task_dir = f"/proc/{self.proc.pid}/task"
        for tid in os.listdir(task_dir):
            try:
                with open(f"{task_dir}/{tid}/schedstat") as sched:
                    ns += int(sched.read().split()[0])
            except OSError:
                pass
        return ticks / CLK_TCK, ns / 1e9

    def stop(self):
        if self.proc is None or self.proc.poll() is not None:
            return
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        # Let the window manager take the frame down before the next program starts, so
        # that no run starts on a screen still showing the previous window.
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and self.screen.viewable_window_of(self.proc.pid):
            time.sleep(0.01)
        time.sleep(0.2)


def alternate(names, runs):
    """Run order: ABAB... on even rounds, BABA... on odd ones, so that neither program is
    always the one that runs first after the other."""
    for i in range(runs):
        yield from (names if i % 2 == 0 else list(reversed(names)))


def measure_startup(screen, programs, runs, log):
    samples = {name: {"startup_ms": [], "rss_mib": [], "share": []} for name in programs}
    # One run of each that is not counted: the first start of a program after a build
    # reads its libraries and fonts from disk, which says nothing about the program.
    for name in programs:
        warm = Launch(screen, programs[name], log)
        try:
            warm.start()
        finally:
            warm.stop()
    for name in alternate(list(programs), runs):
        run = Launch(screen, programs[name], log)
        try:
            startup = run.start()
            run.sleep_until(1.0)
            rss = run.rss_kib()
        finally:
            run.stop()
        samples[name]["startup_ms"].append(startup * 1000)
        samples[name]["rss_mib"].append(rss / 1024)
        samples[name]["share"].append(run.share)
        print(f"  {name:14s} start-up {startup * 1000:7.1f} ms   RSS {rss / 1024:6.1f} MiB",
              flush=True)
    return samples


def measure_idle(screen, programs, runs, seconds, settle, log):
    samples = {name: {"cpu_percent": [], "cpu_percent_ns": []} for name in programs}
    for name in alternate(list(programs), runs):
        run = Launch(screen, programs[name], log)
        try:
            run.start()
            run.sleep_until(settle)
            t0 = time.monotonic()
            ticks0, ns0 = run.cpu()
            time.sleep(seconds)
            ticks1, ns1 = run.cpu()
            elapsed = time.monotonic() - t0
        finally:
            run.stop()
        percent = 100 * (ticks1 - ticks0) / elapsed
        percent_ns = 100 * (ns1 - ns0) / elapsed
        samples[name]["cpu_percent"].append(percent)
        samples[name]["cpu_percent_ns"].append(percent_ns)
        print(f"  {name:14s} idle CPU {percent:6.3f} % of a core "
              f"({percent_ns:6.3f} % from schedstat) over {elapsed:.0f} s", flush=True)
    return samples


def run_inprocess(binary, case, log, timeout):
    print(f"  bench_inprocess {case} ...", flush=True)
    started = time.monotonic()
    proc = subprocess.run([binary, case], stdout=subprocess.PIPE, stderr=log,
                          stdin=subprocess.DEVNULL, text=True, timeout=timeout)
    results = {}
    for line in proc.stdout.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[0] == "RESULT":
            results[parts[1]] = float(parts[2])
        elif line.strip():
            print(f"    {line}", flush=True)
    print(f"    ({time.monotonic() - started:.0f} s, exit code {proc.returncode})", flush=True)
    if proc.returncode != 0:
        results["_failed"] = float(proc.returncode)
    return results


class Table:
    def __init__(self):
        self.rows = []

    def add(self, figure, value, target="report", holds=None):
        verdict = "—" if holds is None else ("yes" if holds else "NO")
        self.rows.append((figure, value, target, verdict))

    def missing(self, figure, target, why):
        self.rows.append((figure, f"not measured ({why})", target, "NO"))

    def markdown(self):
        head = ("Figure", "Value", "Target", "Holds")
        widths = [max(len(str(row[i])) for row in self.rows + [head]) for i in range(4)]
        lines = ["| " + " | ".join(h.ljust(w) for h, w in zip(head, widths)) + " |",
                 "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
        for row in self.rows:
            lines.append("| " + " | ".join(str(c).ljust(w) for c, w in zip(row, widths)) + " |")
        return "\n".join(lines)


def ratio_row(table, figure, num, den, target, fmt, unit, below=False):
    """The ratio of two medians against its target: at most the target, or with below=True
    under it (Kelvaro against the same window in plain Qt); a target of None only reports."""
    sign = "<" if below else "≤"
    wanted = "report" if target is None else f"{sign} {target:g}"
    if not num or not den:
        table.missing(figure, wanted, "no samples")
        return
    a, b = statistics.median(num), statistics.median(den)
    ratio = a / b if b > 0 else float("inf")
    value = f"{ratio:.3f} ({fmt.format(a)} / {fmt.format(b)} {unit})"
    if target is None:
        table.add(figure, value)
    else:
        table.add(figure, value, wanted, ratio < target if below else ratio <= target)


def build_table(startup, idle, inproc):
    table = Table()
    if startup:
        k, f = startup["kelvaro"], startup["floor_label"]
        ratio_row(table, "Start-up to painted window, Kelvaro / floor_label",
                  k["startup_ms"], f["startup_ms"], 1.15, "{:.1f}", "ms")
        ratio_row(table, "Resident memory 1 s after, Kelvaro / floor_label",
                  k["rss_mib"], f["rss_mib"], 1.10, "{:.1f}", "MiB")
        if "plain_controls" in startup:
            p = startup["plain_controls"]
            ratio_row(table, "Start-up, Kelvaro / plain_controls", k["startup_ms"],
                      p["startup_ms"], 1, "{:.1f}", "ms", below=True)
            ratio_row(table, "Resident memory, Kelvaro / plain_controls", k["rss_mib"],
                      p["rss_mib"], 1, "{:.1f}", "MiB", below=True)
            ratio_row(table, "Start-up, plain_controls / floor_label", p["startup_ms"],
                      f["startup_ms"], None, "{:.1f}", "ms")
            ratio_row(table, "Resident memory, plain_controls / floor_label", p["rss_mib"],
                      f["rss_mib"], None, "{:.1f}", "MiB")
    if idle:
        k, f = idle["kelvaro"], idle["floor_timers"]
        # The threads' run time in nanoseconds decides. utime + stime counts whole 10 ms ticks,
        # about thirty in a minute at half a per cent of a core, so one tick more or less moves
        # that ratio by 3 %, most of the margin; it is printed as a cross-check only.
        ratio_row(table, "Idle CPU (schedstat, ns), Kelvaro / floor_timers",
                  k["cpu_percent_ns"], f["cpu_percent_ns"], 1.05, "{:.3f}", "% of a core")
        ratio_row(table, "Idle CPU (utime + stime, 10 ms ticks), Kelvaro / floor_timers",
                  k["cpu_percent"], f["cpu_percent"], None, "{:.3f}", "% of a core")
        if k["cpu_percent_ns"]:
            table.add("Idle CPU of Kelvaro, absolute",
                      f"{statistics.median(k['cpu_percent_ns']):.3f} % of a core")
        if "plain_controls" in idle:
            p = idle["plain_controls"]
            ratio_row(table, "Idle CPU (schedstat, ns), Kelvaro / plain_controls",
                      k["cpu_percent_ns"], p["cpu_percent_ns"], 1, "{:.3f}", "% of a core",
                      below=True)

    frame_us = 1e6 / 60

    def got(case, *keys):
        return case is not None and all(key in case for key in keys)

    ticks = inproc.get("ticks")
    if got(ticks, "clock_us", "random_us"):
        for key, name in (("clock_us", "Clock tick"), ("random_us", "Random tick")):
            total = ticks[key]
            table.add(f"{name}, handler + repaint, window shown",
                      f"{total:.1f} µs ({100 * total / frame_us:.2f} % of a 60 Hz frame; "
                      f"handler alone {ticks[key.replace('_us', '_handler_us')]:.1f} µs)",
                      "≤ 10 % of a frame", total <= 0.1 * frame_us)
    elif "ticks" in inproc:
        table.missing("Clock and random ticks", "report", "harness failed")

    memo = inproc.get("memo")
    if memo is not None:
        sizes = [3, 4, 5, 6, 7]
        reached = [n for n in sizes if f"clock_us_1e{n}" in memo]
        for n in reached:
            table.add(f"Clock tick with the memo at 10^{n} lines", f"{memo[f'clock_us_1e{n}']:.1f} µs")
        for n in (6, 7):
            if got(memo, "clock_us_1e3", f"clock_us_1e{n}"):
                r = memo[f"clock_us_1e{n}"] / memo["clock_us_1e3"]
                table.add(f"Clock tick, memo 10^{n} / 10^3 lines", f"{r:.2f}", "≤ 1.5", r <= 1.5)
            else:
                table.missing(f"Clock tick, memo 10^{n} / 10^3 lines", "≤ 1.5",
                              f"memo reached 10^{max(reached) if reached else 0} lines")
        # The text of a time of day is 9 bytes in UTF-8 ("21:54:40" and a break), 18 in UTF-16.
        for n in (6, 7):
            key = f"bytes_per_line_1e{n}"
            if key in memo:
                b = memo[key]
                table.add(f"Memory per memo line (10^3 → 10^{n} lines)",
                          f"{b:.1f} bytes ({b / 9:.2f} × the 9-byte UTF-8 text)", "≤ 10", b <= 10)
            elif n == 6:
                table.missing("Memory per memo line", "≤ 10", "memo did not reach 10^6 lines")

    panel = inproc.get("panel")
    if panel is not None:
        for n in (2, 4, 5):
            if f"pick_us_1e{n}" in panel:
                table.add(f"List pick with the panel at 10^{n} digits",
                          f"{panel[f'pick_us_1e{n}']:.1f} µs")
        if got(panel, "pick_us_1e2", "pick_us_1e5"):
            r = panel["pick_us_1e5"] / panel["pick_us_1e2"]
            table.add("List pick, panel 10^5 / 10^2 digits", f"{r:.2f}", "≤ 2", r <= 2)
        else:
            table.missing("List pick, panel 10^5 / 10^2 digits", "≤ 2", "harness failed")

    day = inproc.get("day")
    if day is not None:
        if got(day, "memo_lines", "bytes_per_line", "first_1000_ms", "last_1000_ms"):
            table.add("Day of ticks: memo lines after 86,400 clock ticks",
                      f"{day['memo_lines']:.0f}", "86400", day["memo_lines"] == 86400)
            table.add("Day of ticks: memory per memo line", f"{day['bytes_per_line']:.1f} bytes",
                      "≤ 20", day["bytes_per_line"] <= 20)
            if "label_equals_last_line" in day:
                table.add("Day of ticks: clock label equals the last memo line",
                          "yes" if day["label_equals_last_line"] else "no", "yes",
                          bool(day["label_equals_last_line"]))
            # Flat means no more growth than the memo case allows between 10^3 and 10^6 lines.
            # The two thousands lie minutes apart, and a shared machine's speed drifts by some
            # per cent between them, so a bound of 1 would be decided by that drift.
            first, last = day["first_1000_ms"], day["last_1000_ms"]
            table.add("Day of ticks: last / first thousand clock ticks, total",
                      f"{last / first:.2f} ({last:.1f} ms / {first:.1f} ms)", "≤ 1.5",
                      last <= 1.5 * first)
            if got(day, "first_1000_median_us", "last_1000_median_us"):
                mf, ml = day["first_1000_median_us"], day["last_1000_median_us"]
                table.add("Day of ticks: last / first thousand clock ticks, median tick",
                          f"{ml / mf:.2f} ({ml:.1f} µs / {mf:.1f} µs)")
            tenths = [day.get(f"tenth_median_us_{i}") for i in range(10)]
            if all(t is not None for t in tenths):
                # The two thousands lie minutes apart and a shared machine's speed drifts in
                # between; the median of each tenth of the day shows whether there is a trend.
                table.add("Day of ticks: median clock tick in each tenth of the day",
                          ", ".join(f"{t:.0f}" for t in tenths) + " µs")
            if "random_us" in day:
                table.add("Day of ticks: random tick, mean over 864,000",
                          f"{day['random_us']:.1f} µs")
        else:
            table.missing("Day of ticks", "see issue", "harness failed")

    restyle = inproc.get("restyle")
    if restyle is not None:
        if got(restyle, "dialog_ms", "sizeable_ms", "colour_ms"):
            table.add("Border style bsDialog, until shown and repainted",
                      f"{restyle['dialog_ms']:.1f} ms")
            table.add("Border style bsSizeable, until shown and repainted",
                      f"{restyle['sizeable_ms']:.1f} ms")
            table.add("Border style round trip", f"{restyle['dialog_ms'] + restyle['sizeable_ms']:.1f} ms")
            table.add("Colour change, until repainted on screen", f"{restyle['colour_ms']:.1f} ms")
        else:
            table.missing("Border style and colour change", "report", "harness failed")
    return table


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--display", required=True)
    parser.add_argument("--kelvaro", required=True)
    parser.add_argument("--floor-label", required=True)
    parser.add_argument("--floor-timers", required=True)
    parser.add_argument("--plain-controls",
                        help="the same window in plain Qt, the reference Kelvaro has to beat")
    parser.add_argument("--inprocess")
    parser.add_argument("--log", required=True)
    parser.add_argument("--results", help="where to write the figures as JSON and Markdown")
    args = parser.parse_args()

    runs = env_int("BENCH_RUNS", 7)
    idle_runs = env_int("BENCH_IDLE_RUNS", 3)
    idle_seconds = env_float("BENCH_IDLE_SECONDS", 60)
    only = set(filter(None, os.environ.get("BENCH_ONLY", "").split(",")))

    def wanted(section):
        return not only or section in only

    def contenders(floor, floor_path):
        # Kelvaro, the floor it is held to, and the plain-Qt window it has to beat.
        programs = {"kelvaro": [args.kelvaro], floor: [floor_path]}
        if args.plain_controls:
            programs["plain_controls"] = [args.plain_controls]
        return programs

    screen = xscreen.Screen(args.display)
    log = open(args.log, "a")
    startup = idle = None
    inproc = {}
    broken = []

    def attempt(section, measure):
        # A program that does not start or dies is reported in the table, and the other
        # sections are still measured.
        try:
            return measure()
        except (RuntimeError, OSError) as error:
            print(f"  {section}: could not be measured: {error}", flush=True)
            broken.append((section, str(error)))
            return None

    try:
        if wanted("startup"):
            print(f"Start-up and memory: {runs} alternating runs of each", flush=True)
            startup = attempt("Start-up and memory", lambda: measure_startup(
                screen, contenders("floor_label", args.floor_label), runs, log))
        if wanted("idle"):
            print(f"Idle CPU: {idle_runs} alternating runs of {idle_seconds:g} s each",
                  flush=True)
            idle = attempt("Idle CPU", lambda: measure_idle(
                screen, contenders("floor_timers", args.floor_timers), idle_runs,
                idle_seconds, 2.0, log))
        cases = [c for c in ("ticks", "memo", "panel", "day", "restyle")
                 if wanted("inprocess") or wanted(c)]
        if cases:
            if args.inprocess and os.access(args.inprocess, os.X_OK):
                print("In-process figures", flush=True)
                for case in cases:
                    try:
                        inproc[case] = run_inprocess(args.inprocess, case, log, 1800)
                    except subprocess.TimeoutExpired:
                        print(f"    {case}: timed out", flush=True)
                        inproc[case] = {}
            else:
                print("In-process figures: bench_inprocess was not built", flush=True)
    finally:
        log.close()
        screen.close()

    table = build_table(startup, idle, inproc)
    for section, why in broken:
        table.missing(section, "see above", why)
    text = table.markdown()
    print()
    print(text)
    print()
    failing = [row[0] for row in table.rows if row[3] == "NO"]
    if failing:
        print(f"{len(failing)} target(s) not met:")
        for figure in failing:
            print(f"  - {figure}")
    else:
        print("Every target holds.")
    if args.results:
        with open(args.results + ".json", "w") as out:
            json.dump({"startup": startup, "idle": idle, "inprocess": inproc}, out, indent=1)
        with open(args.results + ".md", "w") as out:
            out.write(text + "\n")
    # Figures that miss their targets are the report's business; only figures that could not
    # be measured at all make the run fail.
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
