#!/bin/sh
# The GUI test wrapper's X server: started without SIGUSR1 ignored, so that it never signals
# the process id its parent had at start (a server started with the signal ignored signals it
# at each reset, when the id may be another process's), and ended before the wrapper returns.
# $1: the wrapper.
marks="$(mktemp -d "${TMPDIR:-/tmp}/ov-xvfb-wrapper.XXXXXX")" || exit 1
trap 'rm -rf "$marks"' EXIT
sh "$1" sh -c '
    echo "$OV_XVFB_PID" > "$0/pid"
    sed -n "s/^SigIgn:[[:space:]]*//p" "/proc/$OV_XVFB_PID/status" > "$0/ignored"' "$marks"
status=$?
[ "$status" -eq 77 ] && exit 77
[ "$status" -eq 0 ] || { echo "the wrapper failed ($status)" >&2; exit 1; }
pid=$(cat "$marks/pid")
ignored=$(cat "$marks/ignored")
[ -n "$pid" ] && [ -n "$ignored" ] || { echo "the server's process was not found" >&2; exit 1; }
if [ $((0x$ignored & 0x200)) -ne 0 ]; then
    echo "the X server ignores SIGUSR1 (mask $ignored): it would signal its parent at each reset" >&2
    exit 1
fi
if kill -0 "$pid" 2>/dev/null; then
    echo "the X server ($pid) outlived the wrapper" >&2
    exit 1
fi
echo "the server ignored no SIGUSR1 and ended with its run"
