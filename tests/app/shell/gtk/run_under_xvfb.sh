#!/bin/sh
# Runs one GUI test program under one private X server and D-Bus session. Only when Xvfb
# cannot start (xvfb-run or xauth missing, or the server failing to come up) is the run
# skipped with a message (status 77); under CI=true it fails then. A failure of the program
# itself is always its own status.
skip_message="no X server could be started (xvfb-run): GUI tests skipped"
no_server() {
    if [ "$CI" = true ]; then
        echo "no X server could be started (xvfb-run): GUI tests fail under CI=true ($1)" >&2
        exit 1
    fi
    echo "$skip_message"
    echo "($1)" >&2
    exit 77
}
for tool in xvfb-run xauth; do
    command -v "$tool" >/dev/null 2>&1 || no_server "$tool is missing: packages xvfb, xauth"
done
if ! command -v dbus-run-session >/dev/null 2>&1; then
    [ "$CI" = true ] && { echo "dbus-run-session is missing (package dbus-daemon)" >&2; exit 1; }
    echo "no D-Bus session could be started (dbus-run-session is missing): GUI tests skipped"
    exit 77
fi
# The cairo renderer needs no GL and draws the same on every machine; with GL off the
# display opens without loading Mesa (whose configuration reader deadlocks under
# ThreadSanitizer).
export GSK_RENDERER=cairo GDK_DEBUG=gl-disable
# A runtime folder of this run's own: the accessibility bus puts its socket there (else under
# the user's ~/.cache, shared by parallel runs), removed afterwards.
runtime="$(mktemp -d "${TMPDIR:-/tmp}/ov-xvfb.XXXXXX")" || exit 1
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
# A display number of this run's own. xvfb-run -a takes the first number without a lock
# file, so parallel runs could pick the same one and the later server fail to start while
# its program still ran; a number is taken here by making a folder (atomic), skipping those
# another X server holds, and given back at the end.
display=$(( 100 + $$ % 800 ))
tries=0
until [ ! -e "/tmp/.X$display-lock" ] && mkdir "/tmp/ov-xvfb-display-$display" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -ge 800 ] && no_server "no free display number"
    display=$(( 100 + (display - 99) % 800 ))
done
trap 'rm -rf "$runtime"; rmdir "/tmp/ov-xvfb-display-$display"' EXIT
# OV_XVFB_SCREEN: another screen size (the scaled run takes one twice as large).
# -noreset: the X server signals (SIGUSR1) the process id its parent had at start each time it
# resets, which it does when its last client leaves; once xvfb-run has ended and the id has
# been given to another process (ids wrap at 32768 on a busy machine), that process, often a
# test of a parallel run, was killed by it. Without resets the one signal is the start's,
# while xvfb-run waits for it.
# The program leaves a mark once the server is up: without it, a failed run is the server's.
started="$runtime/x-server-started"
# OV_WINDOW_MANAGER: a window manager run in the same server for the program's time (full
# screen needs one); it is stopped with the program.
if [ -n "$OV_WINDOW_MANAGER" ] && ! command -v "$OV_WINDOW_MANAGER" >/dev/null 2>&1; then
    [ "$CI" = true ] && { echo "$OV_WINDOW_MANAGER is missing" >&2; exit 1; }
    echo "$OV_WINDOW_MANAGER is missing: the test needs a window manager; skipped"
    exit 77
fi
dbus-run-session -- xvfb-run -n "$display" -s "-noreset -screen 0 ${OV_XVFB_SCREEN:-1024x768x24}" \
    sh -c ': > "$0"; shift
        wm=""
        if [ -n "$OV_WINDOW_MANAGER" ]; then "$OV_WINDOW_MANAGER" >/dev/null 2>&1 & wm=$!; fi
        "$@"; status=$?
        if [ -n "$wm" ]; then kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null; fi
        exit "$status"' "$started" - "$@"
status=$?
if [ "$status" -ne 0 ] && [ ! -e "$started" ]; then
    no_server "Xvfb did not start"
fi
exit "$status"
