#!/usr/bin/env python3
"""Seeded tables written by Python's csv writer and read back by its reader.

Usage: csv_tables.py SEED COUNT

Prints one JSON object per table: {"sep": separator, "records": [[line, [fields...]], ...]}.
Each line is one record as the editor's layout joins it: the record's text without its
line terminator, line breaks inside quoted fields kept inline. The fields are what
csv.reader gives for the whole file (read back through a leading BOM as utf-8-sig). The
two-unit separator "::" has no csv dialect: its records are written by hand with the same
quoting rules and the fields are the rows themselves.
"""

import csv
import io
import json
import random
import sys

SEPARATORS = [",", ";", "|", "\t", "::"]
PIECES = ["a", "b", "xyz", " ", "\u00e9", "\u2502", '"', '""', ",", ";", "|", "\t", ":", "::", "\r\n", "\n"]
# A lone CR is left out: Python 3.11's writer quotes only the characters of its line
# terminator, so with "\n" it writes a lone CR bare and its own reader splits the record.


def random_field(rng):
    if rng.random() < 0.15:
        return ""
    return "".join(rng.choice(PIECES) for _ in range(rng.randint(1, 5)))


def write_by_hand(rows, sep, quote_all, terminator):
    def cell(text):
        special = any(c in text for c in '"\r\n:')
        if quote_all or special:
            return '"' + text.replace('"', '""') + '"'
        return text
    return [sep.join(cell(f) for f in row) for row in rows], "".join(
        sep.join(cell(f) for f in row) + terminator for row in rows)


def write_with_csv(rows, sep, quote_all, terminator):
    records = []
    for row in rows:
        out = io.StringIO()
        csv.writer(out, delimiter=sep, quoting=csv.QUOTE_ALL if quote_all else csv.QUOTE_MINIMAL,
                   lineterminator=terminator).writerow(row)
        text = out.getvalue()
        assert text.endswith(terminator)
        records.append(text[: -len(terminator)])
    return records, "".join(r + terminator for r in records)


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    for _ in range(count):
        sep = rng.choice(SEPARATORS)
        quote_all = rng.random() < 0.3
        terminator = rng.choice(["\r\n", "\n"])
        width = rng.randint(1, 6)
        rows = [[random_field(rng) for _ in range(width)] for _ in range(rng.randint(1, 6))]
        # A row of one empty field is written as an empty line, which csv.reader reads as
        # no field at all; the writer's own output for it differs by dialect, so keep the
        # tables free of it (the empty line has its own case in the malformed table).
        rows = [r if r != [""] else ["a"] for r in rows]
        if sep == "::":
            records, text = write_by_hand(rows, sep, quote_all, terminator)
            fields = rows
        else:
            records, text = write_with_csv(rows, sep, quote_all, terminator)
            data = ("\ufeff" + text).encode("utf-8")
            fields = list(csv.reader(io.StringIO(data.decode("utf-8-sig"), newline=""), delimiter=sep))
            assert fields == rows, (rows, fields)
        print(json.dumps({"sep": sep, "records": [[r, f] for r, f in zip(records, fields)]}))


if __name__ == "__main__":
    main()
