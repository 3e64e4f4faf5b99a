#!/bin/sh
# Runs one GUI test program under one private X server and D-Bus session. Only when Xvfb
# cannot start (Xvfb or xauth missing, or the server failing to come up) is the run
# skipped with a message (status 77); under CI=true it fails then. A failure of the program
# itself is always its own status.
skip_message="no X server could be started (Xvfb): GUI tests skipped"
no_server() {
    if [ "$CI" = true ]; then
        echo "no X server could be started (Xvfb): GUI tests fail under CI=true ($1)" >&2
        exit 1
    fi
    echo "$skip_message"
    echo "($1)" >&2
    exit 77
}
for tool in Xvfb xauth xdpyinfo od timeout; do
    command -v "$tool" >/dev/null 2>&1 || no_server "$tool is missing: packages xvfb, xauth, x11-utils, coreutils"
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
# A display number of this run's own, taken by making a folder (atomic), skipping those
# another X server holds, and given back at the end (two parallel runs never pick the same).
display=$(( 100 + $$ % 800 ))
tries=0
until [ ! -e "/tmp/.X$display-lock" ] && [ ! -e "/tmp/.X11-unix/X$display" ] &&
    mkdir "/tmp/ov-xvfb-display-$display" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -ge 800 ] && no_server "no free display number"
    display=$(( 100 + (display - 99) % 800 ))
done
trap 'rm -rf "$runtime"; rmdir "/tmp/ov-xvfb-display-$display"' EXIT
# OV_WINDOW_MANAGER: a window manager run in the same server for the program's time (full
# screen needs one); it is stopped with the program.
if [ -n "$OV_WINDOW_MANAGER" ] && ! command -v "$OV_WINDOW_MANAGER" >/dev/null 2>&1; then
    [ "$CI" = true ] && { echo "$OV_WINDOW_MANAGER is missing" >&2; exit 1; }
    echo "$OV_WINDOW_MANAGER is missing: the test needs a window manager; skipped"
    exit 77
fi
# The X server is started here, not through xvfb-run: started with SIGUSR1 ignored (as
# xvfb-run does), a server signals the process id its parent had at start each time it resets,
# which it does when its last client leaves; xvfb-run ends without waiting for it, and with ids
# wrapping on a busy machine that id could be another process's by then (a test of a parallel
# run was killed so). Started plainly it sends no signal, and this script waits for its end.
# Ready is when a client can connect (the loop ends as soon as it can, when the server has
# ended, or after two minutes: a server that never takes a client is a failure to start).
# OV_XVFB_SCREEN: another screen size (the scaled run takes one twice as large).
# "-r": the keys never repeat (the setting holds across the server's resets). A key a test
# presses is released by the same xdotool run a moment later, but on a loaded machine that
# run can wait longer than the repeat delay between the two: the key would type itself again
# (one letter typed twice, a shortcut run twice).
auth="$runtime/Xauthority"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
xauth -q -f "$auth" add ":$display" . "$cookie" 2>/dev/null || no_server "xauth could not write the cookie"
Xvfb ":$display" -screen 0 "${OV_XVFB_SCREEN:-1024x768x24}" -r -nolisten tcp -auth "$auth" >"$runtime/xvfb.log" 2>&1 &
xpid=$!
trap 'kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null; rm -rf "$runtime"; rmdir "/tmp/ov-xvfb-display-$display"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
# Ready is also when the server that answers is this run's own: one that lets a client in
# without the cookie is another's that took the number first (an Xvfb started by hand, whose
# keys repeat, or one of another mount namespace seen through its abstract socket), while
# this run's server, refused the number, ends. The tests never run on such a server.
ours() {
    XAUTHORITY="$auth" timeout 60 xdpyinfo -display ":$display" >/dev/null 2>&1 &&
        ! XAUTHORITY=/dev/null timeout 60 xdpyinfo -display ":$display" >/dev/null 2>&1
}
started=$(date +%s)
until ours; do
    if ! kill -0 "$xpid" 2>/dev/null; then
        cat "$runtime/xvfb.log" >&2
        no_server "Xvfb did not start"
    fi
    if [ $(( $(date +%s) - started )) -ge 120 ]; then
        cat "$runtime/xvfb.log" >&2
        no_server "Xvfb took no client within 120 s"
    fi
    sleep 0.05
done
# OV_XVFB_PID: the server's process, for the wrapper's own test.
export OV_XVFB_PID="$xpid"
# The bus itself is started without the display (as before the server was started here): its
# services, the accessibility bus among them, take the display from the program that asks.
dbus-run-session -- env DISPLAY=":$display" XAUTHORITY="$auth" sh -c '
        wm=""
        if [ -n "$OV_WINDOW_MANAGER" ]; then "$OV_WINDOW_MANAGER" >/dev/null 2>&1 & wm=$!; fi
        "$@"; status=$?
        if [ -n "$wm" ]; then kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null; fi
        exit "$status"' - "$@"
exit $?
