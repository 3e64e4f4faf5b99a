#!/usr/bin/env bash
# Builds the editor and the GUI test programs with AddressSanitizer and
# UndefinedBehaviorSanitizer (-DOV_SANITIZE=address) in one build tree and runs every CTest
# entry labelled gui there (each under its own X server, as in the plain tree).
# Every sanitizer report is written to a file of its own under <build>/sanitizer-reports,
# also those of the Orvane programs the end-to-end cases start, whose standard error a case
# may not pass on; the script prints them and ends non-zero when there is one or a case fails.
# Address errors and undefined behaviour stop the program at the first report; leaks are
# reported against the suppressions in tests/app/shell/gtk/lsan_suppressions.txt (libraries
# built without the sanitizer, each with its reason), which CTest passes to every entry.
# Usage: scripts/sanitize-gui.sh [build-dir, default build/asan] [ctest regex, default all]
# OV_JOBS sets the build jobs (default: every processor), OV_TEST_JOBS the tests run at once
# (default 4). Only the programs the gui entries run are built (about 8 GB of objects).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/asan}"
regex="${2:-.}"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOV_SANITIZE=address \
    -DOV_BUILD_BENCH=OFF >/dev/null
build="$(cd "$build" && pwd)"

# The programs the gui entries run: every word of their commands that is a file the build
# makes (the test program, the Orvane and orvane-mcp an end-to-end script is given), plus the
# Orvane the end-to-end cases start through OV_ORVANE (their helper programs are their
# dependencies).
mapfile -t targets < <(
    ctest --test-dir "$build" -N -L gui --show-only=json-v1 |
        python3 -c 'import json, sys
prefix = sys.argv[1]
for test in json.load(sys.stdin)["tests"]:
    for word in test.get("command", []):
        if word.startswith(prefix):
            print(word[len(prefix):])' "$build/" |
        sort -u | grep -Fx -f <(ninja -C "$build" -t targets all | sed 's/: .*//'))
targets+=(Orvane orvane-mcp)
ninja -C "$build" -j "${OV_JOBS:-$(nproc)}" "${targets[@]}"

reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
# print_suppressions=0: a run whose leaks were all suppressed leaves no file.
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:print_suppressions=0"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"
status=0
ctest --test-dir "$build" -L gui -R "$regex" -j "${OV_TEST_JOBS:-4}" --output-on-failure || status=$?
shopt -s nullglob
found=("$reports"/*)
for report in "${found[@]}"; do
    echo "=== $report"
    cat "$report"
done
if ((${#found[@]})); then
    echo "sanitize-gui.sh: ${#found[@]} sanitizer report(s) under $reports" >&2
    status=1
fi
exit "$status"
