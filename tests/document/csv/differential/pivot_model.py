#!/usr/bin/env python3
"""Seeded pivot tables and their expected results, one JSON object per line.

Usage: pivot_model.py SEED COUNT

Each table is a separated-values document (comma mode with quoting, or tab mode), a
pivot request and the lines the pivot table must hold. The model reads cells with
csv.reader, keeps keys as they stand (quotes and letter case are part of a key), orders
rows and columns by first appearance and applies the integer and real readers of the
aggregation writers.
"""
import csv
import json
import random
import re
import sys

DBL_MAX = sys.float_info.max
REAL = re.compile(r'[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?')


def read_int(cell, group):
    if len(cell) < 1 or len(cell) > 18:
        return None
    i, neg = 0, False
    if cell[0] == '-':
        if len(cell) == 1:
            return None
        neg, i = True, 1
    v, taken = 0, False
    for ch in cell[i:]:
        if '0' <= ch <= '9':
            v = v * 10 + ord(ch) - 48
        elif group is None or ch != group:
            break
        taken = True
    if not taken:
        return None
    return -v if neg else v


def read_real(cell):
    i = 0
    while i < len(cell) and cell[i] in '\t ':
        i += 1
    run = ''
    while i < len(cell) and len(run) < 63 and (cell[i].isdigit() and cell[i].isascii() or cell[i] in '+-.Ee'):
        run += cell[i]
        i += 1
    m = REAL.match(run)
    return float(m.group(0)) if m else None


def fmt_real(v, decimals):
    return '%.*f' % (6 if decimals < 0 else decimals, v)


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


class Kind:
    def __init__(self, kind, real, decimals):
        self.kind, self.real, self.decimals = kind, real, decimals

    def start(self):
        if self.kind == 3:
            return -DBL_MAX if self.real else -(1 << 63)
        if self.kind == 4:
            return DBL_MAX if self.real else (1 << 63) - 1
        return 0.0 if self.real and self.kind != 0 else 0

    def fold(self, acc, v):
        if self.kind == 3:
            return max(acc, v)
        if self.kind == 4:
            return min(acc, v)
        return acc + v

    def fmt(self, v):
        return fmt_real(v, self.decimals) if self.real and self.kind != 0 else str(v)

    def mean(self, s, n):
        return fmt_real(s / n, self.decimals) if self.real else str(trunc_div(s, n))

    def adds(self):
        return self.kind in (0, 1, 2)

    def total(self, acc, cnt, found):
        """The total cell of a set of cells."""
        if self.adds():
            s = self.start()
            for a in acc:
                s += a
            if self.kind == 2:
                n = sum(cnt)
                return self.mean(s, n) if n > 0 else ''
            return self.fmt(s)
        s, anyv = self.start(), False
        for a, f in zip(acc, found):
            if f:
                s, anyv = self.fold(s, a), True
        return self.fmt(s) if anyv else ''


def split(line, mode):
    if mode == 1:
        return next(csv.reader([line]))
    return next(csv.reader([line], delimiter='\t', quoting=csv.QUOTE_NONE))


def model(t):
    mode, sep = t['mode'], (',' if t['mode'] == 1 else '\t')
    cells = t['cells']
    heading, row, col, value = t['heading'], t['row'], t['col'], t['value']
    v = value if value >= 0 else col
    kind = Kind(t['type'], t['decimals'] != 0, t['decimals'])
    group = ',' if t['grouping'] else None
    data = cells[heading:]
    columns = col >= 0
    row_keys, row_lines = [], {}
    for y, c in enumerate(data):
        if c[row] not in row_lines:
            row_keys.append(c[row])
            row_lines[c[row]] = []
        row_lines[c[row]].append(y)
    col_keys = []
    if columns:
        for c in data:
            if c[col] not in col_keys:
                col_keys.append(c[col])
    n = max(len(col_keys), 1) if columns else 1
    out = []
    head = cells[0][row] if heading > 0 else ''
    if columns:
        head += ''.join(sep + k for k in col_keys)
        if t['totalRows']:
            head += sep + 'All'
    else:
        head += sep + (cells[0][v] if v >= 0 else '')
    out.append(head)
    tacc, tcnt, tfound = [kind.start()] * n, [0] * n, [False] * n
    for key in row_keys:
        acc, cnt, found = [kind.start()] * n, [0] * n, [False] * n
        if not columns and kind.kind == 0:
            acc[0], found[0] = len(row_lines[key]), True
        else:
            for y in row_lines[key]:
                x = col_keys.index(data[y][col]) if columns else 0
                cell = data[y][v]
                if kind.kind == 0:
                    if cell:
                        acc[x] += 1
                        found[x] = True
                    continue
                num = read_real(cell) if kind.real else read_int(cell, group)
                if num is None:
                    continue
                found[x] = True
                acc[x] = kind.fold(acc[x], num)
                cnt[x] += 1
        line = key
        for i in range(n):
            line += sep
            if not found[i]:
                continue
            line += kind.mean(acc[i], cnt[i]) if kind.kind == 2 else kind.fmt(acc[i])
            tacc[i] = kind.fold(tacc[i], acc[i])
            tcnt[i] += cnt[i]
            tfound[i] = True
        if columns and t['totalRows']:
            line += sep + kind.total(acc, cnt, found)
        out.append(line)
    if t['totalCols']:
        line = 'Total'
        for i in range(n):
            line += sep
            if kind.kind == 2:
                line += kind.mean(tacc[i], tcnt[i]) if tcnt[i] > 0 else ''
            elif kind.adds():
                line += kind.fmt(tacc[i])
            elif tfound[i]:
                line += kind.fmt(tacc[i])
        if columns and t['totalRows']:
            line += sep + kind.total(tacc, tcnt, tfound)
        out.append(line)
    if t['lastEmpty']:
        out.append('')
    return out


ROWS = ['a', 'b', 'A', '"a"', 'c d', '', 'b']
ROWS_CSV = ['"x,y"', '"q""r"']
COLS = ['x', 'y', 'X', '"x"', '']
VALUES = ['1', '-2', '12', '999999999999999999', '', 'abc', '12abc', '-0', ' 5', '0x10', '1e3', '2.5',
          '-7.25', 'inf', '   ', '-', '+3', '"5"', '123456789012345678901', '.5', '7.']
VALUES_CSV = ['"1,234"', '"-1,5"']
VALUES_TSV = ['1,234', '-12,345,678', '\t3']


def table(rng):
    mode = rng.choice([1, 1, 2])
    sep = ',' if mode == 1 else '\t'
    ncols = rng.choice([3, 4])
    order = list(range(ncols))
    rng.shuffle(order)
    row, col, value = order[0], order[1], order[2]
    if rng.random() < 0.4:
        col = -1
    if rng.random() < 0.15:
        value = -1
    kind = rng.randrange(5)
    if value < 0 and col < 0:
        kind = 0
    decimals = rng.choice([0, 0, 1, 2, 3, -1, 16])
    rows = ROWS + (ROWS_CSV if mode == 1 else [])
    values = [x for x in VALUES + (VALUES_CSV if mode == 1 else VALUES_TSV) if '\t' not in x]
    heading = rng.choice([0, 1, 1])
    cells = []
    if heading:
        cells.append(['h%d' % i for i in range(ncols)])
    for _ in range(rng.randrange(1, 25)):
        c = []
        for i in range(ncols):
            if i == row:
                c.append(rng.choice(rows))
            elif i == col:
                c.append(rng.choice(COLS))
            else:
                c.append(rng.choice(values))
        cells.append(c)
    # A last data line without text would read as the document's empty last line.
    lines = [sep.join(c) for c in cells]
    for line, c in zip(lines, cells):
        assert split(line, mode) == [x[1:-1].replace('""', '"') if mode == 1 and x.startswith('"') else x
                                     for x in c], (line, c)
    return {'mode': mode, 'cells': cells, 'lines': lines, 'lastEmpty': rng.random() < 0.3, 'row': row,
            'col': col, 'value': value, 'type': kind, 'decimals': decimals, 'heading': heading,
            'totalCols': rng.random() < 0.5, 'totalRows': rng.random() < 0.5, 'grouping': rng.random() < 0.5}


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    for _ in range(count):
        t = table(rng)
        t['expected'] = model(t)
        del t['cells']
        print(json.dumps(t))


if __name__ == '__main__':
    main()
