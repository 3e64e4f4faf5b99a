#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) in
# build/fuzz and runs each for a while, starting from its checked-in corpus. New inputs stay
# in build/fuzz/fuzz/corpus-<target>; a failing input is kept as build/fuzz/fuzz/<target>-crash-*
# and the script ends non-zero. With --merge, the new inputs that add coverage are merged
# into fuzz/corpus/<target> (keep that corpus small: the test suite replays it).
# Usage: scripts/fuzz.sh [--merge] [seconds per target, default 60] [target...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/fuzz"
merge=0
if [[ "${1:-}" == "--merge" ]]; then merge=1; shift; fi
seconds="${1:-60}"; shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
    for dir in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="${CC:-clang}" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" \
    -DOV_BUILD_FUZZ=ON -DOV_SANITIZE=address -DOV_BUILD_TESTS=OFF -DOV_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${OV_JOBS:-$(nproc)}" --target "${targets[@]}"

# Scratch files of an input that fails stay in the build tree, not in the system's /tmp.
export TMPDIR="$build/fuzz/tmp"
mkdir -p "$TMPDIR"
failed=()
for target in "${targets[@]}"; do
    work="$build/fuzz/corpus-$target"
    mkdir -p "$work"
    echo "fuzz.sh: $target for $seconds s"
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
            -artifact_prefix="$build/fuzz/$target-" "$work" "$root/fuzz/corpus/$target"; then
        failed+=("$target")
        continue
    fi
    if ((merge)); then
        "$build/fuzz/$target" -merge=1 "$root/fuzz/corpus/$target" "$work"
    fi
done
if ((${#failed[@]})); then
    echo "fuzz.sh: failing targets: ${failed[*]} (inputs in $build/fuzz)" >&2
    exit 1
fi
echo "fuzz.sh: every target ran $seconds s without a failure"
