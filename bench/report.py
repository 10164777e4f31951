#!/usr/bin/env python3
"""Reads what one run of scripts/bench.sh measured and prints one table: row, figure, ratio to
its floor or peer, goal, met or not.

Inputs, from the folder given as the first argument:
  *.json            Google Benchmark outputs (--benchmark_out_format=json), with repetitions;
  measurements.tsv  the other measurements, a line each: <key> TAB <value> (a key may repeat,
                    once per repetition).

Every figure is given as the median of its repetitions with their range; a ratio is taken per
repetition (numerator and denominator from the same repetition, so both saw the same machine)
and judged by its median. A row whose inputs are missing says so and counts as not met.
"""
import json
import re
import statistics
import sys
from collections import defaultdict
from pathlib import Path

UNIT_TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def load(folder):
    times = defaultdict(dict)     # benchmark name -> {repetition: ms}
    counters = defaultdict(dict)  # (benchmark name, counter) -> {repetition: value}
    for path in sorted(folder.glob("*.json")):
        try:
            data = json.loads(path.read_text())
        except (OSError, ValueError):
            continue
        for run in data.get("benchmarks", []):
            if run.get("run_type") != "iteration" or run.get("error_occurred"):
                continue
            # A fixed iteration count shows in the name ("BM_X/iterations:4/real_time"); rows name
            # the benchmark without it.
            name = re.sub(r"/iterations:\d+", "", run["name"])
            rep = run.get("repetition_index", 0)
            key = "real_time" if name.endswith("/real_time") else "cpu_time"
            times[name][rep] = run[key] * UNIT_TO_MS.get(run.get("time_unit", "ns"), 1e-6)
            for counter, value in run.items():
                if isinstance(value, (int, float)) and counter not in (
                        "real_time", "cpu_time", "iterations", "repetitions", "repetition_index",
                        "threads", "family_index", "per_family_instance_index"):
                    counters[(name, counter)][rep] = float(value)
    measured = defaultdict(list)
    tsv = folder / "measurements.tsv"
    if tsv.exists():
        for line in tsv.read_text().splitlines():
            parts = line.split("\t")
            if len(parts) == 2:
                try:
                    measured[parts[0]].append(float(parts[1]))
                except ValueError:
                    pass
    return times, counters, measured


def fmt(value):
    if value is None:
        return "—"
    if abs(value) >= 100:
        return f"{value:.0f}"
    if abs(value) >= 10:
        return f"{value:.1f}"
    if abs(value) >= 0.01 or value == 0:
        return f"{value:.2f}"
    return f"{value:.2g}"  # a tiny ratio keeps its digits instead of reading 0.00


def spread(values, unit=""):
    if not values:
        return "—"
    # Times of a few microseconds read better in microseconds than as "0.00 ms".
    if unit == " ms" and max(abs(v) for v in values) < 0.1:
        values, unit = [v * 1000 for v in values], " µs"
    lo, mid, hi = min(values), statistics.median(values), max(values)
    if len(values) == 1 or fmt(lo) == fmt(hi):
        return f"{fmt(mid)}{unit}"
    return f"{fmt(mid)}{unit} ({fmt(lo)}–{fmt(hi)})"


def meets(value, goal):
    op, bound = goal
    return {"<": value < bound, "<=": value <= bound, ">=": value >= bound, ">": value > bound}[op]


class Table:
    def __init__(self, times, counters, measured):
        self.times, self.counters, self.measured = times, counters, measured
        self.rows = []

    def add(self, row, figures, unit, ratios, goal, judged_on="ratio"):
        judged = ratios if judged_on == "ratio" else figures
        if goal is None:
            self.rows.append((row, spread(figures, unit), spread(ratios, "×") if ratios else "—", "—",
                              "—" if judged else "missing"))
            return
        if judged:
            met = "yes" if meets(statistics.median(judged), goal) else "NO"
        else:
            met = "missing"
        self.rows.append((row, spread(figures, unit), spread(ratios, "×") if ratios else "—",
                          f"{'ratio' if judged_on == 'ratio' else 'figure'} {goal[0]} {fmt(goal[1])}", met))

    # A benchmark's time against another's from the same program run.
    def bench_ratio(self, row, numerator, denominator, goal):
        num, den = self.times.get(numerator, {}), self.times.get(denominator, {})
        reps = sorted(set(num) & set(den))
        self.add(row, [num[r] for r in reps] or list(num.values()), " ms",
                 [num[r] / den[r] for r in reps if den[r] > 0], goal)

    # A counter a benchmark reports, against a fixed goal.
    def bench_counter(self, row, benchmark, counter, unit, goal):
        values = list(self.counters.get((benchmark, counter), {}).values())
        self.add(row, values, unit, [], goal, judged_on="figure")

    # A measured figure against a fixed goal.
    def figure(self, row, key, unit, goal):
        self.add(row, self.measured.get(key, []), unit, [], goal, judged_on="figure")

    # Two measured figures taken side by side in the same repetitions.
    def measured_ratio(self, row, numerator, denominator, unit, goal):
        num, den = self.measured.get(numerator, []), self.measured.get(denominator, [])
        n = min(len(num), len(den))
        self.add(row, num, unit, [num[i] / den[i] for i in range(n) if den[i] > 0], goal)

    def print(self):
        headers = ("row", "figure", "ratio", "goal", "met")
        widths = [max(len(h), *(len(r[i]) for r in self.rows)) for i, h in enumerate(headers)]
        line = "  ".join(h.ljust(w) for h, w in zip(headers, widths))
        print(line)
        print("  ".join("-" * w for w in widths))
        for r in self.rows:
            print("  ".join(c.ljust(w) for c, w in zip(r, widths)))
        judged = [r for r in self.rows if r[3] != "—"]
        missing = sum(1 for r in judged if r[4] != "yes")
        print(f"\n{len(judged) - missing} of {len(judged)} rows with a goal meet it.")
        return missing


def main():
    folder = Path(sys.argv[1])
    times, counters, measured = load(folder)
    t = Table(times, counters, measured)

    # Local store.
    for entries in ("10k", "100k", "1M"):
        t.bench_ratio(f"box open, {entries} entries ÷ reading the file", f"BM_BoxOpen{entries}/real_time",
                      f"BM_ReadFile{entries}/real_time", ("<=", 4))
    t.bench_ratio("box put ÷ raw append of the same bytes", "BM_BoxPut", "BM_RawAppend", ("<=", 1.5))

    # Stations and the map.
    t.bench_ratio("shipped stations, region view ÷ copying the hits", "BM_RegionView_Grid",
                  "BM_RegionView_CopyHits", ("<=", 2))
    t.bench_ratio("map frame, 10,000 markers ÷ bare tiles", "BM_FrameWithMarkers/10000", "BM_FrameBareTiles",
                  ("<=", 2))
    # Zooms in their numeric order ("40" before "120").
    by_zoom = sorted(times, key=lambda n: (re.sub(r"/\d+$", "", n), int(m.group(1)) if (m := re.search(r"/(\d+)$", n)) else 0))
    # The refresh the map runs on every redraw, fix and tick against the floor of its zoom: the kept
    # build and the list open, judged. A new list (a status refresh: the same stations at the same
    # places, new records) and new places (stations that moved: the full build) are shown for scale.
    refreshes = {"Cycle": ("", ("<=", 3)), "Listed": (", list open", ("<=", 3)),
                 "Rebuild": (", new list of the same stations", None)}
    for name in by_zoom:
        m = re.fullmatch(r"BM_Refresh(Cycle|Rebuild|Listed)/(\d+)", name)
        if m:
            floor = f"BM_RefreshFloor/{m.group(2)}"
            label, goal = refreshes[m.group(1)]
            t.bench_ratio(f"map refresh{label}, zoom arg {m.group(2)} ÷ one pass over the stations", name, floor, goal)
    for name in by_zoom:
        m = re.fullmatch(r"BM_RefreshNewGeometry/(\d+)", name)
        if m:
            t.bench_ratio(f"map refresh, moved stations, zoom arg {m.group(1)} ÷ one pass over the stations",
                          name, f"BM_RefreshFloor/{m.group(1)}", None)
    for name in by_zoom:
        if name.startswith("BM_Refresh100k"):
            what = "100,000 stations, new list of the same" if name.startswith("BM_Refresh100kRebuild") else "100,000 stations"
            t.add(f"map refresh, {what} ({name.split('/', 1)[-1]})",
                  list(times[name].values()), " ms", [], ("<", 16), judged_on="figure")

    # Screens.
    # A turn's own work is its thread's processor time: that is what the program can keep under a
    # frame. The wall time beside it also holds the time the turn waited for a core while other
    # programs ran (on a shared machine, up to several times the work), so it is shown, not judged.
    t.bench_counter("chat, slowest turn with 1,000 live messages (processor time)", "BM_LiveMessages",
                    "slowest_turn_cpu_ms", " ms", ("<", 16))
    t.bench_counter("chat, slowest turn with 1,000 live messages (wall time)", "BM_LiveMessages", "slowest_turn_ms",
                    " ms", None)
    t.bench_counter("sign-in backdrop at rest (benchmark)", "BM_SignInBackdropAtRest/real_time", "core_percent",
                    " %", ("<", 3))

    # The real program.
    # Every place is listed, measured or not: a place the run could not reach shows as missing.
    places = ["sign-in", "map", "feed", "chat", "fuel-hero", "profile"]
    for key in sorted(measured):
        m = re.fullmatch(r"idle_cpu_percent:(.+)", key)
        if m and m.group(1) not in places:
            places.append(m.group(1))
    for where in places:
        t.figure(f"program at rest, {where} (% of a core, 30 s)", f"idle_cpu_percent:{where}", " %",
                 ("<", 3 if where == "sign-in" else 2))
    t.measured_ratio("start-up to first frame ÷ a minimal Qt window", "startup_first_frame_ms:korvanta",
                     "startup_first_frame_ms:minimal", " ms", ("<=", 2))

    # Gateway against the same transaction straight into PostgreSQL.
    for key in sorted(measured, key=lambda k: (len(k), k)):
        m = re.fullmatch(r"rest_load_ratio:(\d+)", key)
        if m:
            t.figure(f"gateway, {m.group(1)} HTTP threads ÷ direct SQL", key, "×",
                     (">=", 0.8) if m.group(1) == "4" else None)
    t.measured_ratio("gateway, 8 HTTP threads ÷ 4 (no drop)", "rest_load_rps:8", "rest_load_rps:4", " req/s",
                     (">=", 0.95))

    # A plain read (a connection of its own, from an address of its own) while other clients load
    # the gateway: the gateway's tests check only that it does not wait behind that work.
    t.figure("gateway, plain read with nothing else running", "plain_read_ms:calm", " ms", None)
    t.figure("gateway, plain read while one client floods pattern filters", "plain_read_ms:pattern_flood", " ms",
             ("<", 200))
    t.figure("gateway, plain read while three clients run costly pattern reads", "plain_read_ms:pattern_readers",
             " ms", ("<", 1000))

    missing = t.print()
    sys.exit(0 if "--strict" not in sys.argv or missing == 0 else 1)


if __name__ == "__main__":
    main()
