#!/usr/bin/env python3
"""The editor's aims in one table, read from the JSON files the bench/app programs wrote
(scripts/main.sh --bench or --full): each aim, the measured value, whether it is met, and
the peers measured on the same file (`vim -u NONE -es -c q` open time and max RSS, `wc -l`,
the core's `ovdoc roundtrip --mode source` open phase). Usage: aims_table.py RESULTS_DIR;
aims_table.py --summary RESULTS_DIR prints main.sh's summary lines of those programs."""
import json
import os
import sys


def rows(folder, program):
    """name -> benchmark record (counters included) of one program's Google Benchmark JSON
    file (JSON, since its benchmarks report different counters, which CSV cannot hold)."""
    path = os.path.join(folder, program + ".json")
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        try:
            data = json.load(f)
        except ValueError:
            return {}
    out = {}
    for run in data.get("benchmarks", []):
        if run.get("error_occurred"):
            continue
        name = run["name"]
        if run.get("run_type") == "aggregate":
            if run.get("aggregate_name") != "median":
                continue
            name = name[: -len("_median")] if name.endswith("_median") else name
        out[name] = run
    return out


def find(table, prefix):
    for name, row in table.items():
        if name.startswith(prefix):
            return row
    return None


def num(row, key, scale=1.0):
    try:
        return float(row[key]) * scale
    except (TypeError, KeyError, ValueError):
        return None


def ms_of(row):
    """A row's real time in milliseconds."""
    if row is None:
        return None
    unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}.get(row.get("time_unit"), 1.0)
    return num(row, "real_time", unit)


def fmt(value, unit, digits=1):
    return "—" if value is None else f"{value:.{digits}f} {unit}"


def summary(folder):
    """The summary lines of main.sh for the JSON files: program, benchmark, time."""
    import re
    for file in sorted(os.listdir(folder)):
        if not file.endswith(".json"):
            continue
        program = file[: -len(".json")]
        for name, run in rows(folder, program).items():
            name = re.sub(r"/(min_time:[0-9.]+|iterations:[0-9]+|repeats:[0-9]+|real_time|manual_time)", "", name)
            ms = ms_of(run)
            if ms is None:
                continue
            time = f"{ms / 1000:.3f} s" if ms >= 1000 else f"{ms:.3f} ms" if ms >= 1 else f"{ms * 1000:.3f} us"
            print(f"{program:<18} {name:<50} {time:>14}")


def main():
    folder = sys.argv[-1]
    if sys.argv[1] == "--summary":
        summary(folder)
        return
    window = rows(folder, "window_open_bench")
    pane = rows(folder, "app_pane_bench")
    startup = rows(folder, "startup_bench")

    open_row = find(window, "BM_OpenInWindow")
    vim_row = find(window, "BM_VimOpenQuit")
    wc_row = find(window, "BM_WcLines")
    harness_row = find(window, "BM_HarnessOpenSource")
    vim = fmt(ms_of(vim_row) and ms_of(vim_row) / 1000, "s", 2)
    vim_rss = fmt(num(vim_row, "max_rss_MiB"), "MiB", 0)
    wc = fmt(ms_of(wc_row) and ms_of(wc_row) / 1000, "s", 3)
    harness = fmt(ms_of(harness_row) and ms_of(harness_row) / 1000, "s", 3)
    lines = num(open_row, "lines")
    on = f"{lines / 1e6:.2f} M lines" if lines else "—"

    keys = find(pane, "BM_KeystrokeToFrame/0")
    scroll = find(pane, "BM_OpenAutomation") or find(pane, "BM_PageScroll")
    scroll_lines = num(scroll, "lines")
    # The cairo renderer: what a display without GL (Xvfb, a remote X server) draws with.
    start = find(startup, "BM_Startup/ahead:1/cairo:1") or find(startup, "BM_Startup")

    def met(value, limit):
        if value is None:
            return "not measured"
        return "met" if value <= limit else "MISSED"

    first = num(open_row, "first_frame_ms")
    per_record = num(open_row, "rss_per_record")
    median, p99 = num(keys, "median_ms"), num(keys, "p99_ms")
    cpu = num(scroll, "cpu_ms_per_frame")
    warm = num(start, "median_ms")
    table = [
        ("first paint of 1 GiB", "<= 250 ms", fmt(first, "ms"), met(first, 250), on, vim, vim_rss, wc, harness),
        ("memory after open", "<= 1.2 x line records", "—" if per_record is None else f"{per_record:.2f} x",
         met(per_record, 1.2), on, vim, vim_rss, wc, harness),
        ("keystroke to frame", "<= 8 ms median, <= 16 ms p99",
         "—" if median is None else f"{median:.2f} / {p99:.2f} ms",
         "not measured" if median is None else ("met" if median <= 8 and p99 <= 16 else "MISSED"),
         "—" if keys is None else f"{num(keys, 'view_lines') / 1e6:.0f} M lines", "—", "—", "—", "—"),
        ("page scroll CPU per frame", "<= 4 ms", fmt(cpu, "ms", 3), met(cpu, 4),
         "—" if not scroll_lines else f"{scroll_lines / 1e6:.0f} M lines", "—", "—", "—", "—"),
        ("start-up (warm)", "<= 300 ms", fmt(warm, "ms"), met(warm, 300),
         "no file, " + ("cairo" if start and "cairo:1" in start["name"] else "GTK's renderer"),
         fmt(num(start, "vim_ms"), "ms"), "—", "—", "—"),
    ]
    head = ("aim", "limit", "measured", "", "input", "vim open", "vim max RSS", "wc -l", "ovdoc source open")
    widths = [max(len(str(r[i])) for r in table + [head]) for i in range(len(head))]
    print("Editor aims (bench/app; peers on the same file)")
    for r in [head] + table:
        print("  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip())


if __name__ == "__main__":
    main()
