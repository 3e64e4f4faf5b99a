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
# OV_XVFB_SCREEN: another screen size (the scaled run takes one twice as large).
# The program leaves a mark once the server is up: without it, a failed run is the server's.
started="$runtime/x-server-started"
dbus-run-session -- xvfb-run -a -s "-screen 0 ${OV_XVFB_SCREEN:-1024x768x24}" \
    sh -c ': > "$0"; exec "$@"' "$started" "$@"
status=$?
if [ "$status" -ne 0 ] && [ ! -e "$started" ]; then
    no_server "Xvfb did not start"
fi
exit "$status"
