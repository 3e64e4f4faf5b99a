#!/usr/bin/env python3
"""Lists the objects of a ninja build tree that may have been compiled from a file that was
written while the compile ran.

Ninja compares modification times: when a header is saved while a compile that reads it is
under way, the object ends up newer than the header and is never rebuilt, although it may
hold the header's old contents (an old class layout, for instance). Such an object reads the
members of a changed class at the wrong offsets. Delete the listed objects and build again.

Usage: scripts/stale-objects.py BUILD_DIR
"""

import os
import subprocess
import sys


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    build = sys.argv[1]
    last = {}
    with open(os.path.join(build, ".ninja_log"), encoding="utf-8") as log:
        for line in log:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 5:
                continue
            start, end, mtime, output, _ = fields
            last[output] = (int(start), int(end), int(mtime))
    found = 0
    for output, (start, end, mtime) in sorted(last.items()):
        if not output.endswith(".o") or not os.path.exists(os.path.join(build, output)):
            continue
        done = mtime / 1e9
        begun = done - (end - start) / 1000.0 - 0.1  # a margin for the log's milliseconds
        deps = subprocess.run(["ninja", "-C", build, "-t", "deps", output], capture_output=True, text=True,
                              check=False).stdout.splitlines()[1:]
        for dep in deps:
            dep = dep.strip()
            if not dep:
                continue
            try:
                written = os.stat(os.path.join(build, dep)).st_mtime_ns / 1e9
            except OSError:
                continue
            if begun <= written <= done:
                print(f"{output}  (compiled while {dep} was written)")
                found += 1
                break
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
