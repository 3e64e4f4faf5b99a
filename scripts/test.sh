#!/usr/bin/env bash
# Sets up, builds and runs every test. Exit status is non-zero on any failure.
# Usage: scripts/test.sh [build-dir] [extra cmake arguments...]
# OV_JOBS sets the parallel build and test jobs (default: every processor).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/test}"; shift || true
start=$(date +%s)
"$root/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cd "$build"
ctest -j "${OV_JOBS:-$(nproc)}" --output-on-failure --timeout 300
echo "test.sh: build and tests took $(( $(date +%s) - start )) s"
