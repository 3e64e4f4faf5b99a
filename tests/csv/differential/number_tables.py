#!/usr/bin/env python3
"""Seeded tables of numbers and text with the count and sum of their numbers.

Usage: number_tables.py SEED COUNT

Prints one JSON object per table:
  {"sep": separator, "grouping": bool, "lines": [...],
   "blocks": [[first column, last column, real, count, integer sum, real sum], ...],
   "text": [real, count, integer sum, real sum]}
"real" tells that the sum is made with reals (a real token was met); the integer sum is
then null and the real sum is math.fsum of the values. The numbers of a text are found by
the token rules of the editor's cell sum, written here on their own: a token starts at a
digit, the decimal point or a minus sign; digits may be grouped by the thousands separator
(the first one anywhere, each further one exactly four units after the last); a decimal
point or a small e after a well-formed run makes a real token (after the e an optional sign
and digits, after the point digits and points); a token of 80 units or more is ignored; a
whole token is used when it is 1 to 18 units long; scanning goes on one unit after a token.
The minus sign directly before a small e is not generated (the editor reads no number there).
"""

import json
import math
import random
import sys

DEC = "."


def tokens(text, group):
    """(kind, token) for every token of text: kind 'whole' or 'real'."""
    out = []
    p, n = 0, len(text)
    while p < n:
        s = p
        while s < n and not (text[s].isdigit() and text[s].isascii() or text[s] == DEC or text[s] == "-"):
            s += 1
        if s >= n:
            break
        q = s + 1 if text[s] == "-" else s
        last_sep = None
        end = None
        while q < n:
            c = text[q]
            if "0" <= c <= "9":
                q += 1
                continue
            if group is None or c != group:
                break
            if last_sep is not None and q - last_sep != 4:
                end = last_sep
                break
            last_sep = q
            q += 1
        kind = "whole"
        if end is None:
            well = last_sep is None or q - last_sep == 4
            if not well:
                end = last_sep
            else:
                end = q
                if q < n and text[q] == "e":
                    v = q + 1
                    if v < n and text[v] in "+-":
                        v += 1
                    while v < n and "0" <= text[v] <= "9":
                        v += 1
                    end, kind = v, "real"
                elif q < n and text[q] == DEC:
                    v = q + 1
                    while v < n and ("0" <= text[v] <= "9" or text[v] == DEC):
                        v += 1
                    end, kind = v, "real"
        out.append((kind, text[s:end]))
        p = end + 1
    return out


def numbers(text, group):
    """(real met, [(is whole, value)]) of the numbers the rules take from text."""
    real_met = False
    values = []
    for kind, tok in tokens(text, group):
        if len(tok) >= 80:
            continue
        if kind == "real":
            real_met = True
            copy = tok.replace(group, "") if group else tok
            try:
                values.append((False, float(copy)))
            except ValueError:
                pass
            continue
        if not 1 <= len(tok) <= 18:
            continue
        digits = [c for c in tok if "0" <= c <= "9"]
        if not digits:
            continue
        v = int("".join(digits))
        values.append((True, -v if tok[0] == "-" else v))
    return real_met, values


def answer(texts, group):
    real = False
    values = []
    for t in texts:
        r, v = numbers(t, group)
        real = real or r
        values += v
    count = len(values)
    if real:
        return [True, count, None, math.fsum(float(x) for _, x in values)]
    return [False, count, sum(x for _, x in values), float(sum(x for _, x in values))]


WORDS = ["apples", "pears", "Total", "x", "$", "%", "(", ")", "+", "re", "item", "\u00e9t\u00e9", " "]


def random_number(rng, grouping):
    r = rng.random()
    if r < 0.45:
        return str(rng.randint(-10**6, 10**9))
    if r < 0.55 and grouping:
        return "{:,}".format(rng.randint(1000, 10**10))
    if r < 0.62:
        return "%d.%d" % (rng.randint(-999, 9999), rng.randint(0, 999))
    if r < 0.66:
        return "%de%d" % (rng.randint(1, 99), rng.randint(0, 5))
    if r < 0.70:
        return rng.choice(["1.2.3", "3em", "2E3", "2026-12-16", "5-3", "- 5", "1,23", "123,", ".5", "5."])
    return str(rng.randint(0, 99))


def random_cell(rng, grouping, real_rate):
    parts = []
    for _ in range(rng.randint(0, 3)):
        if rng.random() < 0.6:
            n = random_number(rng, grouping)
            if rng.random() > real_rate and any(c in n for c in ".e"):
                n = str(rng.randint(0, 500))
            parts.append(n)
        else:
            parts.append(rng.choice(WORDS))
    return " ".join(parts)


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    for _ in range(count):
        sep = rng.choice([";", "\t"])
        grouping = rng.random() < 0.5
        group = "," if grouping else None
        real_rate = rng.choice([0.0, 0.0, 0.05, 1.0])
        width = rng.randint(1, 5)
        rows = [[random_cell(rng, grouping, real_rate) for _ in range(rng.randint(1, width))]
                for _ in range(rng.randint(1, 8))]
        lines = [sep.join(r) for r in rows]
        blocks = []
        for _ in range(2):
            first = rng.randint(0, width - 1)
            last = rng.randint(first, width)
            cells = [c for r in rows for j, c in enumerate(r) if first <= j <= last]
            blocks.append([first, last] + answer(cells, group))
        print(json.dumps({"sep": sep, "grouping": grouping, "lines": lines, "blocks": blocks,
                          "text": answer(lines, group)}))


if __name__ == "__main__":
    main()
