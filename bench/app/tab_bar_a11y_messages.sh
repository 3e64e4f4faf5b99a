#!/bin/bash
# Counts the accessibility messages one tab switch sends: runs the tab bar benchmark's row
# twice (60 and 120 switches) under a private D-Bus session and Xvfb, watching the
# accessibility bus with dbus-monitor, and prints the signals per switch by kind (the
# difference of the two runs over 60, so that opening the 500 documents counts nothing).
#
#   bench/app/tab_bar_a11y_messages.sh <tab_bar_bench> [row filter]
#
# The row filter is a --benchmark_filter (default 'OwnTabBarNextTab/0'; the peer is
# 'PeerNotebookNextTab/'). Everything it writes goes to a folder of its own, removed at the end.
set -eu

if [ "${1:-}" = "--inside" ]; then
    # In the private session: $2 bench, $3 filter, $4 switches, $5 output file.
    address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress | tr -d ' ')
    dbus-monitor --address "$address" > "$5" 2>/dev/null &
    monitor=$!
    sleep 1
    OV_TAB_BAR_BENCH_SWITCHES=$4 "$2" --benchmark_filter="$3" > "$5.run" 2>&1
    sleep 1
    kill "$monitor"
    exit 0
fi

bench=$(readlink -f "${1:?usage: $0 <tab_bar_bench> [row filter]}")
filter=${2:-OwnTabBarNextTab/0}
self=$(readlink -f "$0")
folder=$(mktemp -d "${TMPDIR:-/tmp}/tab_bar_a11y.XXXXXX")
trap 'rm -rf "$folder"' EXIT

for switches in 60 120; do
    # The display first, then the session, so that the accessibility registry it starts finds
    # the display.
    env -u DISPLAY xvfb-run -a -s "-screen 0 1024x768x24" \
        dbus-run-session -- "$self" --inside "$bench" "$filter" "$switches" "$folder/$switches" > /dev/null 2>&1
    grep '^signal' "$folder/$switches" | grep -v 'sender=org.freedesktop.DBus' |
        sed -E 's/.*interface=([^;]*); member=([^ ]*).*/\1.\2/' | sort | uniq -c > "$folder/$switches.kinds"
done
grep -h 'cpu_ms_per_switch' "$folder"/*.run | sed -E 's/^([^ ]*).*(cpu_ms_per_switch=[0-9.]*).*/\1 \2/'
join -1 2 -2 2 -a 2 -e 0 -o 0,1.1,2.1 <(sort -k2 "$folder/60.kinds") <(sort -k2 "$folder/120.kinds") |
    awk '{ d = ($3 - $2) / 60; total += d; if (d) printf "%6.2f %s\n", d, $1 } END { printf "%6.2f per switch in all\n", total }' |
    sort -rn
