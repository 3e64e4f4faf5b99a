#!/bin/sh
# Checks a desktop entry as desktop environments read it: desktop-file-validate must accept it
# without errors or warnings. Without the tool the check is skipped (status 77), except under
# CI=true, where it fails.
if ! command -v desktop-file-validate >/dev/null 2>&1; then
    if [ "$CI" = true ]; then
        echo "desktop-file-validate is missing (package desktop-file-utils)" >&2
        exit 1
    fi
    echo "skipped: desktop-file-validate is missing (package desktop-file-utils)"
    exit 77
fi
output="$(desktop-file-validate "$1" 2>&1)"
status=$?
if [ $status -ne 0 ] || [ -n "$output" ]; then
    echo "$output" >&2
    exit 1
fi
