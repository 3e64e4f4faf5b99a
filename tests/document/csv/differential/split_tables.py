#!/usr/bin/env python3
"""Seeded RFC 4180 tables for splitting into columns and combining columns, and the check.

Usage: split_tables.py gen SEED COUNT
    Prints one JSON object per table: {"rows", "minimal", "column", "first", "last"}: the
    rows, their lines as csv.writer writes them with minimal quoting (comma, double quote),
    the column to split at ";" and the columns first..last to combine with "-" afterwards.
Usage: split_tables.py check PATH
    PATH holds the tables with "split" (the lines after the split) and "combined" (after
    the combine). csv.reader must read from them the rows a small model computes from the
    rows. Prints each mismatch; exits 1 when there is one.
"""

import csv
import json
import random
import sys

PIECES = ["a", "b", ";", "-", " ", '"', ",", "x;y", "\u00e9", ";;"]


def random_field(rng):
    if rng.random() < 0.2:
        return ""
    return "".join(rng.choice(PIECES) for _ in range(rng.randint(1, 3)))


def random_row(rng, columns):
    row = [random_field(rng) for _ in range(columns)]
    if row == [""]:
        row = ["a"]
    return row


def minimal_line(row):
    buf = []

    class Sink:
        def write(self, s):
            buf.append(s)

    csv.writer(Sink(), quoting=csv.QUOTE_MINIMAL, lineterminator="\n").writerow(row)
    return "".join(buf)[:-1]


def gen(seed, count):
    rng = random.Random(seed)
    for _ in range(count):
        columns = rng.randint(1, 6)
        rows = [random_row(rng, rng.randint(1, columns)) for _ in range(rng.randint(1, 8))]
        first = rng.randint(0, 5)
        table = {
            "rows": rows,
            "minimal": [minimal_line(r) for r in rows],
            "column": rng.randint(0, 5),
            "first": first,
            "last": first + rng.randint(0, 3),
        }
        print(json.dumps(table))


def model_split(rows, column):
    """Each row gets the column (empty cells added); its parts at ";" become cells, and
    every row gets as many as the most divided cell has."""
    padded = [r + [""] * (column + 1 - len(r)) if len(r) <= column else list(r) for r in rows]
    width = max(len(r[column].split(";")) - 1 for r in padded)
    out = []
    for r in padded:
        parts = r[column].split(";")
        out.append(r[:column] + parts + [""] * (width - len(parts) + 1) + r[column + 1:])
    return out


def model_combine(rows, first, last):
    out = []
    for r in rows:
        if len(r) <= first:
            out.append(r)
            continue
        end = min(last, len(r) - 1)
        out.append(r[:first] + ["-".join(r[first:end + 1])] + r[end + 1:])
    return out


def read_rows(lines):
    return [next(csv.reader([line])) if line else [""] for line in lines]


def check(path):
    bad = 0
    with open(path, encoding="utf-8") as f:
        for n, text in enumerate(f):
            t = json.loads(text)
            split = model_split(t["rows"], t["column"])
            combined = model_combine(split, t["first"], t["last"])
            for key, want in (("split", split), ("combined", combined)):
                got = read_rows(t[key])
                if got != want:
                    bad += 1
                    if bad <= 5:
                        print(f"table {n} {key}: {t[key]!r} reads {got!r}, want {want!r} (from {t['minimal']!r})")
    return 1 if bad else 0


if __name__ == "__main__":
    if sys.argv[1] == "gen":
        gen(int(sys.argv[2]), int(sys.argv[3]))
    else:
        sys.exit(check(sys.argv[2]))
