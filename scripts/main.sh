#!/usr/bin/env bash
# Sets up and builds the release tree, then runs the main job. Until the
# application exists the main job is the benchmark suite on generated data.
# Usage: scripts/main.sh [build-dir] [extra benchmark arguments...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"; shift || true
"$root/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=Release
found=0
for exe in "$build"/bench/*_bench; do
    [[ -x "$exe" ]] || continue
    found=1
    echo "== $(basename "$exe")"
    "$exe" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@"
done
((found)) || echo "main.sh: no benchmark programs were built"
