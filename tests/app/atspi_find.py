#!/usr/bin/python3
"""Finds, through AT-SPI, the accessibles of the running applications whose role is ROLE
("*" for any) and whose name holds NAME (any name when NAME is empty), and prints one line per match:
"role|name|x y width height" (screen coordinates). Exit 0 when at least one was found, 1
when none within the time limit (SECONDS, 15 when not given). Arguments: ROLE [NAME [SECONDS
[description|text|focused|sensitive|checked]]]; with "description" NAME is looked for in the
accessible's description, with "text" in the text it holds (an entry's contents); the line
shows the description, or "name=text", in place of the name; with "focused" only an accessible
that has the focus matches, with "sensitive" only one that can be used (not greyed out), with
"checked" only one that is ticked."""
import sys
import time

import pyatspi

WANT_ROLE = sys.argv[1]
WANT_NAME = sys.argv[2] if len(sys.argv) > 2 else ""
SECONDS = float(sys.argv[3]) if len(sys.argv) > 3 else 15
BY_DESCRIPTION = len(sys.argv) > 4 and sys.argv[4] == "description"
BY_TEXT = len(sys.argv) > 4 and sys.argv[4] == "text"
FOCUSED = len(sys.argv) > 4 and sys.argv[4] == "focused"
SENSITIVE = len(sys.argv) > 4 and sys.argv[4] == "sensitive"
CHECKED = len(sys.argv) > 4 and sys.argv[4] == "checked"


def walk(acc, found, depth=0):
    if acc is None or depth > 60:
        return
    try:
        # A name of several lines or holding "|" is printed on one line, as the reader splits it.
        role, name, count = acc.getRoleName(), (acc.name or "").replace("|", " ").replace("\n", " "), acc.childCount
        if BY_DESCRIPTION:
            name = (acc.description or "").replace("|", " ").replace("\n", " ")
        elif BY_TEXT:
            try:
                text = acc.queryText()
                name = text.getText(0, text.characterCount).replace("|", " ").replace("\n", " ")
            except Exception:
                name = None
    except Exception:
        return
    if (FOCUSED or SENSITIVE or CHECKED) and name is not None:
        state = pyatspi.STATE_FOCUSED if FOCUSED else pyatspi.STATE_SENSITIVE if SENSITIVE else pyatspi.STATE_CHECKED
        try:
            if not acc.getState().contains(state):
                name = None
        except Exception:
            name = None
    if name is not None and WANT_ROLE in ("*", role) and WANT_NAME in name:
        if BY_TEXT:
            name = "%s=%s" % ((acc.name or "").replace("|", " "), name)
        try:
            box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            where = "%d %d %d %d" % (box.x, box.y, box.width, box.height)
        except Exception:
            where = "- - - -"
        found.append("%s|%s|%s" % (role, name, where))
    for i in range(count):
        try:
            walk(acc.getChildAtIndex(i), found, depth + 1)
        except Exception:
            pass


deadline = time.time() + SECONDS
while time.time() < deadline:
    found = []
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        walk(desktop.getChildAtIndex(i), found)
    if found:
        print("\n".join(found))
        sys.exit(0)
    time.sleep(0.2)
print("not found: %r %r" % (WANT_ROLE, WANT_NAME))
sys.exit(1)
