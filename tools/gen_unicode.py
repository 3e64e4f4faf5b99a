#!/usr/bin/env python3
"""Generates core/runtime/host/unicode/unicode_tables.cpp from the Unicode
Character Database files (Debian's unicode-data package, /usr/share/unicode).

Usage: tools/gen_unicode.py [UCD folder] [output file]
"""
import re
import sys

UCD = sys.argv[1] if len(sys.argv) > 1 else '/usr/share/unicode'
OUT = sys.argv[2] if len(sys.argv) > 2 else 'core/runtime/host/unicode/unicode_tables.cpp'

CATEGORIES = ['Cc', 'Cf', 'Cs', 'Co', 'Ll', 'Lm', 'Lo', 'Lt', 'Lu', 'Mc', 'Me', 'Mn', 'Nd', 'Nl',
              'No', 'Pc', 'Pd', 'Pe', 'Pf', 'Pi', 'Po', 'Ps', 'Sc', 'Sk', 'Sm', 'So', 'Zl', 'Zp', 'Zs']
HEX_SUFFIX = re.compile(r'^(CJK COMPATIBILITY IDEOGRAPH-|KHITAN SMALL SCRIPT CHARACTER-|NUSHU CHARACTER-)([0-9A-F]+)$')
MAX_CP = 0x110000


def data_lines(name):
    with open(f'{UCD}/{name}', encoding='utf-8') as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(';')]


def code_range(text):
    first, _, last = text.partition('..')
    return int(first, 16), int(last or first, 16)


def read_unicode_data():
    names, category = [], [None] * MAX_CP
    pending_first = None
    for f in data_lines('UnicodeData.txt'):
        cp, name, cat = int(f[0], 16), f[1], f[2]
        if cp < 0x20:
            name = f[10]
        names.append((cp, name))
        if name.endswith(', First>'):
            pending_first = cp
            continue
        first = pending_first if name.endswith(', Last>') else cp
        pending_first = None
        for c in range(first, cp + 1):
            category[c] = CATEGORIES.index(cat)
    return names, category


def read_ranges(name, default=None):
    values = [default] * MAX_CP
    for f in data_lines(name):
        first, last = code_range(f[0])
        for c in range(first, last + 1):
            values[c] = f[1]
    return values


def east_asian_width():
    raw = [None] * MAX_CP
    for first, last in ((0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF), (0x20000, 0x2FFFD),
                        (0x30000, 0x3FFFD)):
        for c in range(first, last + 1):
            raw[c] = 'W'
    for f in data_lines('EastAsianWidth.txt'):
        first, last = code_range(f[0])
        for c in range(first, last + 1):
            raw[c] = f[1]
    classes = {'N': 1, 'Na': 1, 'H': 1, 'W': 2, 'F': 2, 'A': 3, None: 1}
    return [classes[v] for v in raw]


def script_codes():
    codes = sorted(f[1] for f in data_lines('PropertyValueAliases.txt') if f[0] == 'sc')
    long_to_short = {f[2]: f[1] for f in data_lines('PropertyValueAliases.txt') if f[0] == 'sc'}
    return codes, long_to_short


def word_type(cp, cat, script):
    label = CATEGORIES[cat] if cat is not None else 'Cn'
    if cp == 0x30FC:
        return 3  # the prolonged sound mark joins hiragana words
    if cp == 0xFF70:
        return 4  # its half-width form belongs to half-width katakana
    if label[0] not in 'LN':
        return 1
    if script == 'Hira':
        return 3
    if script == 'Kana':
        return 4
    if script == 'Hani' and label == 'Lo':
        return 2
    return 0


def ranges(values, count=MAX_CP):
    out = []
    for c in range(count):
        if not out or out[-1][1] != values[c]:
            out.append((c, values[c]))
    return out


def merge_unassigned(category):
    # An unassigned run takes the category of the assigned character after it.
    merged = list(category)
    following = None
    for c in range(MAX_CP - 1, -1, -1):
        if merged[c] is None:
            merged[c] = following
        else:
            following = merged[c]
    last = next(v for v in reversed(category) if v is not None)
    return [last if v is None else v for v in merged]


class Pool:
    def __init__(self):
        self.data = bytearray()
        self.index = {}

    def add(self, text):
        if text not in self.index:
            self.index[text] = len(self.data)
            self.data += text.encode('ascii') + b'\0'
        return self.index[text]


def emit_pool(pool):
    lines, chunk = [], ''
    for b in pool.data:
        ch = chr(b)
        piece = '\\0' if b == 0 else '\\"' if ch == '"' else '\\\\' if ch == '\\' else ch
        chunk += piece
        if b == 0 and len(chunk) > 90:
            lines.append(f'    "{chunk}"')
            chunk = ''
    if chunk:
        lines.append(f'    "{chunk}"')
    return '\n'.join(lines)


def packed(rows, offset=0):
    items = [f'0x{(first << 8) | (value + offset):08X}u' for first, value in rows]
    return '\n'.join('    ' + ', '.join(items[i:i + 8]) + ',' for i in range(0, len(items), 8))


def main():
    names, category = read_unicode_data()
    codes, long_to_short = script_codes()
    scripts = read_ranges('Scripts.txt')
    script_ids = [codes.index(long_to_short[s]) if s else -1 for s in scripts]
    eaw = east_asian_width()
    blocks = [(*code_range(f[0]), f[1]) for f in data_lines('Blocks.txt')]
    sequences = []
    for f in data_lines('NamedSequences.txt'):
        cps = [int(x, 16) for x in f[1].split()][:4]
        sequences.append((cps + [-1] * (4 - len(cps)), f[0]))
    sequences.sort()

    pool = Pool()
    block_rows = [(first, last, pool.add(name)) for first, last, name in blocks]
    sequence_rows = [(cps, pool.add(name)) for cps, name in sequences]
    assert len(pool.data) < 65536
    name_rows = []
    for cp, name in names:
        m = HEX_SUFFIX.match(name)
        if m and int(m.group(2), 16) == cp:
            name_rows.append((cp, pool.add(m.group(1)) | (1 << 23)))
        else:
            name_rows.append((cp, pool.add(name)))
    assert len(pool.data) < (1 << 23)

    gc = ranges(merge_unassigned(category))
    sc = ranges(script_ids)
    ea = ranges(eaw)
    wt = ranges([word_type(c, category[c], scripts[c] and long_to_short[scripts[c]]) for c in range(0x10000)],
                0x10000)

    out = [
        '// Generated by tools/gen_unicode.py from the Unicode Character Database 15.0.',
        '// Do not edit; run the generator instead.',
        '',
        '#include "core/runtime/host/unicode/detail/unicode_tables.h"',
        '',
        'namespace ov::unicode_detail {',
        '',
        f'const char StringPool[{len(pool.data) + 1}] =',
        emit_pool(pool) + ';',
        '',
        f'const CBlock Blocks[BlockCount] = {{',
        *[f'    {{0x{a:04X}, 0x{b:04X}, {o}}},' for a, b, o in block_rows],
        '};',
        '',
        f'const CNamedSequence NamedSequences[NamedSequenceCount] = {{',
        *['    {{' + ', '.join(str(c) for c in cps) + f'}}, {o}}},' for cps, o in sequence_rows],
        '};',
        '',
        f'const CNameEntry Names[NameCount] = {{',
        *[f'    {{0x{cp:04X}, 0x{w:06X}}},' for cp, w in name_rows],
        '};',
        '',
        '// Ranges: first code point << 8 | value.',
        f'const uint32_t EastAsianWidthRanges[EastAsianWidthRangeCount] = {{',
        packed(ea),
        '};',
        f'const uint32_t GeneralCategoryRanges[GeneralCategoryRangeCount] = {{',
        packed(gc),
        '};',
        '// The value is the script id plus 1 (0 for no script).',
        f'const uint32_t ScriptRanges[ScriptRangeCount] = {{',
        packed(sc, 1),
        '};',
        f'const uint32_t WordTypeRanges[WordTypeRangeCount] = {{',
        packed(wt),
        '};',
        '',
        'const char* const ScriptCodes[ScriptCodeCount] = {',
        '    ' + ', '.join(f'"{c}"' for c in codes) + ',',
        '};',
        '',
        '} // namespace ov::unicode_detail',
        '',
    ]
    with open(OUT, 'w') as f:
        f.write('\n'.join(out))
    counts = dict(BlockCount=len(block_rows), NamedSequenceCount=len(sequence_rows),
                  NameCount=len(name_rows), EastAsianWidthRangeCount=len(ea),
                  GeneralCategoryRangeCount=len(gc), ScriptRangeCount=len(sc),
                  WordTypeRangeCount=len(wt), ScriptCodeCount=len(codes))
    for key, value in counts.items():
        print(f'{key} = {value}')


main()
