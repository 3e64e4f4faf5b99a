#!/usr/bin/python3
"""Finds, through AT-SPI, the controls of a dialog by the names a screen reader hears, and the
field labelled by a label. Arguments: the label's name, then the names of other controls.
Prints what it found; exit 0 when all are found within the time limit, 1 when not."""
import sys
import time

import pyatspi

LABEL, NAMES = sys.argv[1], sys.argv[2:]


def walk(acc, found, depth=0):
    if acc is None or depth > 60:
        return
    try:
        name = acc.name or ""
        if name in NAMES:
            found.setdefault(name, acc.getRoleName())
        for relation in acc.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                for k in range(relation.getNTargets()):
                    if relation.getTarget(k).name == LABEL:
                        found.setdefault("labelled by " + LABEL, acc.getRoleName())
        count = acc.childCount
    except Exception:
        return
    for i in range(count):
        try:
            walk(acc.getChildAtIndex(i), found, depth + 1)
        except Exception:
            pass


deadline = time.time() + 15
found = {}
while time.time() < deadline:
    found = {}
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        walk(desktop.getChildAtIndex(i), found)
    if all(n in found for n in NAMES) and ("labelled by " + LABEL) in found:
        print("found: %s" % found)
        sys.exit(0)
    time.sleep(0.2)
print("not found; seen: %s" % found)
sys.exit(1)
