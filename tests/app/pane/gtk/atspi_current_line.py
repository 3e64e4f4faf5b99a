#!/usr/bin/python3
"""Finds, through AT-SPI, the text box whose description is the wanted line and whose
label names the wanted line number; prints what it found. Exit 0 when found, 1 when not
within the time limit. Arguments: the line's text, the label's "line N" part."""
import sys
import time

import pyatspi

WANT_TEXT, WANT_LABEL = sys.argv[1], sys.argv[2]


def walk(acc, depth=0):
    if acc is None or depth > 60:
        return None
    try:
        if acc.description == WANT_TEXT and WANT_LABEL in (acc.name or ""):
            return acc
        count = acc.childCount
    except Exception:
        return None
    for i in range(count):
        try:
            found = walk(acc.getChildAtIndex(i), depth + 1)
        except Exception:
            found = None
        if found:
            return found
    return None


deadline = time.time() + 15
while time.time() < deadline:
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        found = walk(desktop.getChildAtIndex(i))
        if found:
            print("found: %s | %s | %s" % (found.getRoleName(), found.name, found.description))
            sys.exit(0)
    time.sleep(0.2)
print("not found: %r %r" % (WANT_TEXT, WANT_LABEL))
sys.exit(1)
