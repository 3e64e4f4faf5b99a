#!/usr/bin/env python3
"""The aims of the open and the save of a large file in one table, from the rows that
`ovdoc roundtrip --table` and `ovdoc time --table` appended to one file (scripts/main.sh
--bench): each aim with the measured value, its processor time, the ratio to the peer
program run just before on the same file (`wc -l` for an open, `cp` + `sync` for a save),
the limit and the goal, and whether the limit is met; the peers of the run beside it.

Every storage may run several times (labels "in memory/1", "in memory/2", ...): each aim
takes the run with the lowest ratio, since a shared machine only ever slows a run down. An
open that misses its limit by more than twice is told in words on the first line.

Usage: open_save_aims.py TABLE [OUT]  (OUT: a Markdown file that keeps the run)"""
import os
import sys

# (storage, phase, peer, limit, goal, what): the ratio of the phase's time to the peer's
# time must stay at or under limit; goal is where the work aims.
AIMS = [
    ("in place", "open", "wc", 0.5, 0.25, "open, lines read in place"),
    ("in memory", "open", "wc", 2.0, 1.5, "open into memory"),
    ("in place", "save", "cpSync", 1.1, 1.0, "save, lines read in place, to another path"),
    ("in memory", "save", "cpSync", 1.2, 1.0, "save from memory to another path"),
]
# The peak resident memory of the open into memory, as a multiple of the file's size.
PEAK_LIMIT = 3.0
PEER_NAMES = {"wc": "wc -l", "cpSync": "cp + sync"}


def read_runs(path):
    """label -> list of runs; a run: its references and phase -> (seconds, peak, cpu)."""
    runs = {}
    with open(path) as f:
        for line in f:
            cells = line.rstrip("\n").split("\t")
            if cells[0] == "reference" and len(cells) >= 7:
                storage, _, number = cells[1].partition("/")
                run = {"storage": storage, "run": number or "1", "phases": {},
                       "wc": float(cells[2]), "cp": float(cells[3]), "cpSync": float(cells[4]),
                       "lines": int(cells[5]), "bytes": int(cells[6]),
                       "wcCpu": float(cells[7]) if len(cells) > 7 else None}
                runs.setdefault(storage, []).append(run)
            elif cells[0] == "phase" and len(cells) >= 5:
                storage = cells[1].partition("/")[0]
                cpu = float(cells[5]) if len(cells) > 5 and float(cells[5]) >= 0 else None
                entry = (float(cells[3]), int(cells[4]), cpu)
                if storage in runs:
                    runs[storage][-1]["phases"][cells[2]] = entry
                else:
                    # A peer without references of its own (vim): its phases by name.
                    runs.setdefault(storage, [{"storage": storage, "phases": {}}])[0]["phases"][cells[2]] = entry
    return runs


def seconds(value):
    return "—" if value is None else f"{value:.3f} s"


def build(runs):
    """The first lines (misses by more than twice, in words) and the table's rows."""
    rows, alarms = [], []
    for storage, phase, peer, limit, goal, what in AIMS:
        candidates = [r for r in runs.get(storage, []) if phase in r["phases"] and r.get(peer, 0) > 0]
        if not candidates:
            rows.append((what, "—", "—", "—", f"<= {limit:g}x {PEER_NAMES[peer]}", f"{goal:g}x", "not measured"))
            continue
        best = min(candidates, key=lambda r: r["phases"][phase][0] / r[peer])
        time, _, cpu = best["phases"][phase]
        ratio = time / best[peer]
        state = ("met, goal too" if ratio <= goal else "met") if ratio <= limit else "MISSED"
        rows.append((what, seconds(time), seconds(cpu), f"{ratio:.2f}x {PEER_NAMES[peer]}",
                     f"<= {limit:g}x", f"{goal:g}x", state))
        if phase == "open" and ratio > 2 * limit:
            alarms.append(f"THE OPEN IS TOO SLOW: the {what} took {time:.3f} s, {ratio:.2f} times "
                          f"{PEER_NAMES[peer]} ({best[peer]:.3f} s on the same file), more than twice its limit of "
                          f"{limit:g} times ({'one run' if len(candidates) == 1 else f'the best of {len(candidates)} runs'}).")
    memory = [r for r in runs.get("in memory", []) if "open" in r["phases"] and r.get("bytes")]
    if memory:
        best = min(memory, key=lambda r: r["phases"]["open"][1])
        peak = best["phases"]["open"][1] / best["bytes"]
        rows.append(("peak memory of the open into memory", f"{best['phases']['open'][1] / 2**30:.2f} GiB", "—",
                     f"{peak:.2f}x the file", f"<= {PEAK_LIMIT:g}x", "—", "met" if peak <= PEAK_LIMIT else "MISSED"))
    return alarms, rows


def peers(runs):
    """One line of the peer programs of the runs: wc -l, cp + sync and vim's open."""
    parts = []
    refs = [r for storage in runs.values() for r in storage if r.get("wc")]
    if refs:
        wc = min(r["wc"] for r in refs)
        cpus = [r["wcCpu"] for r in refs if r.get("wcCpu") is not None]
        parts.append(f"wc -l {wc:.3f} s" + (f" (cpu {min(cpus):.3f} s)" if cpus else ""))
        parts.append(f"cp + sync {min(r['cpSync'] for r in refs):.3f} s")
        first = refs[0]
        head = f"{first['bytes'] / 2**30:.2f} GiB, {first['lines']} lines"
    else:
        head = "no references measured"
    for storage in runs.values():
        for r in storage:
            if "wc" not in r and "open" in r["phases"]:
                parts.append(f"{r['storage']} open {r['phases']['open'][0]:.3f} s")
    # The machine's load beside the figures: the open's threads share the processors with it,
    # while wc -l takes one.
    parts.append("load average %.1f %.1f %.1f" % os.getloadavg())
    return head, ", ".join(parts)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    runs = read_runs(sys.argv[1])
    alarms, rows = build(runs)
    head, peer_line = peers(runs)
    lines = list(alarms)
    lines.append(f"Aims of the open and the save ({head}; best run of each storage)")
    titles = ("aim", "time", "cpu", "ratio", "limit", "goal", "")
    widths = [max(len(str(r[i])) for r in rows + [titles]) for i in range(len(titles))]
    for r in [titles] + rows:
        lines.append("  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip())
    lines.append(f"peers in the same run: {peer_line}")
    text = "\n".join(lines)
    print(text)
    if len(sys.argv) > 2:
        with open(sys.argv[2], "w") as out:
            out.write("# Aims of the open and the save (scripts/main.sh --bench)\n\n```\n" + text + "\n```\n")


if __name__ == "__main__":
    main()
