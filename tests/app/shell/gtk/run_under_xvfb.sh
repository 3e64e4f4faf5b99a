#!/bin/sh
# Runs a widget test program under a private X server and D-Bus session. Without the tools
# the run is skipped with a message (status 77), except under CI=true, where it fails.
for tool in xvfb-run xauth dbus-run-session; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        if [ "$CI" = true ]; then
            echo "no X server can be started: $tool is missing (packages xvfb, xauth, dbus-daemon)" >&2
            exit 1
        fi
        echo "skipped: no X server can be started: $tool is missing (packages xvfb, xauth, dbus-daemon)"
        exit 77
    fi
done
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
dbus-run-session -- xvfb-run -a -s "-screen 0 ${OV_XVFB_SCREEN:-1024x768x24}" "$@"
