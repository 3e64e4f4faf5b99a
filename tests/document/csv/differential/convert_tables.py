#!/usr/bin/env python3
"""Seeded RFC 4180 tables for the format conversion, and the check of its results.

Usage: convert_tables.py gen SEED COUNT
    Prints one JSON object per table: {"rows": [[field, ...], ...], "csv": [line, ...]},
    the lines as csv.writer writes them with minimal quoting (comma, double quote, LF ends).
    Fields hold no line breaks (each record is one line of the document); they hold commas,
    tabs, double quotes, apostrophes, spaces and a letter beyond ASCII.
usage: convert_tables.py check PATH
    PATH holds one JSON object per table: {"rows", "csv", "tsv", "back"}. Checks that
    csv.reader with delimiter tab reads the rows from "tsv", and csv.reader the rows from
    "back". Prints each mismatch; exits 1 when there is one.
"""

import csv
import json
import random
import sys

PIECES = ["a", "bc", " ", "\u00e9", '"', '""', ",", "x,y", "\t", "t\tu", "'", "1"]


def random_field(rng):
    if rng.random() < 0.2:
        return ""
    return "".join(rng.choice(PIECES) for _ in range(rng.randint(1, 4)))


def write_line(row):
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
        rows = []
        for _ in range(rng.randint(1, 8)):
            row = [random_field(rng) for _ in range(columns)]
            if row == [""]:
                row = ["a"]  # an empty line is no record
            rows.append(row)
        print(json.dumps({"rows": rows, "csv": [write_line(r) for r in rows]}))


def read_rows(lines, delimiter):
    return [next(csv.reader([line], delimiter=delimiter)) for line in lines]


def check(path):
    bad = 0
    with open(path, encoding="utf-8") as f:
        for n, text in enumerate(f):
            t = json.loads(text)
            for key, delimiter in (("tsv", "\t"), ("back", ",")):
                got = read_rows(t[key], delimiter)
                if got != t["rows"]:
                    bad += 1
                    if bad <= 5:
                        print(f"table {n} {key}: {t[key]!r} reads {got!r}, want {t['rows']!r}")
    return 1 if bad else 0


if __name__ == "__main__":
    if sys.argv[1] == "gen":
        gen(int(sys.argv[2]), int(sys.argv[3]))
    else:
        sys.exit(check(sys.argv[2]))
