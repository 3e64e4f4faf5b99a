#!/usr/bin/env python3
"""Seeded RFC 4180 tables for the quote commands, and the check of their results.

Usage: quote_tables.py gen SEED COUNT
    Prints one JSON object per table: {"rows": [[field, ...], ...], "minimal": [line, ...]},
    the lines as csv.writer writes them with minimal quoting (comma, double quote, LF ends).
    Fields hold no line breaks (each record is one line of the document), and no row is a
    single empty field (the writer gives that one as "" on its own).
usage: quote_tables.py check PATH
    PATH holds one JSON object per table: {"rows", "minimal", "added", "removed"}. Checks
    that csv.reader reads the rows back from "added" and from "removed", and that
    "removed" is the minimal text. Prints each mismatch; exits 1 when there is one.
"""

import csv
import json
import random
import sys

PIECES = ["a", "bc", " ", "\u00e9", '"', '""', ",", "x,y", "'", "1"]


def random_field(rng):
    if rng.random() < 0.2:
        return ""
    return "".join(rng.choice(PIECES) for _ in range(rng.randint(1, 4)))


def random_row(rng, columns):
    row = [random_field(rng) for _ in range(columns)]
    if row == [""]:
        row = ["a"]
    return row


def minimal_lines(rows):
    out = []
    for row in rows:
        buf = []

        class Sink:
            def write(self, s):
                buf.append(s)

        csv.writer(Sink(), quoting=csv.QUOTE_MINIMAL, lineterminator="\n").writerow(row)
        out.append("".join(buf)[:-1])
    return out


def gen(seed, count):
    rng = random.Random(seed)
    for _ in range(count):
        columns = rng.randint(1, 6)
        rows = [random_row(rng, columns) for _ in range(rng.randint(1, 8))]
        print(json.dumps({"rows": rows, "minimal": minimal_lines(rows)}))


def read_rows(lines):
    return [next(csv.reader([line])) if line else [] for line in lines]


def check(path):
    bad = 0
    with open(path, encoding="utf-8") as f:
        for n, text in enumerate(f):
            t = json.loads(text)
            for key in ("added", "removed"):
                got = read_rows(t[key])
                if got != t["rows"]:
                    bad += 1
                    if bad <= 5:
                        print(f"table {n} {key}: {t[key]!r} reads {got!r}, want {t['rows']!r}")
            if t["removed"] != t["minimal"]:
                bad += 1
                if bad <= 5:
                    print(f"table {n}: removed {t['removed']!r}, minimal {t['minimal']!r}")
    return 1 if bad else 0


if __name__ == "__main__":
    if sys.argv[1] == "gen":
        gen(int(sys.argv[2]), int(sys.argv[3]))
    else:
        sys.exit(check(sys.argv[2]))
