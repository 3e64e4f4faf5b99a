#!/usr/bin/env bash
# Sets up and builds the release tree, then runs the main job. Until the
# application exists the main job is the benchmark suite on generated data:
# by default a short selection of every program (about a minute), with
# --full every benchmark with three repetitions (about ten minutes). Both end with
# a summary table; the raw figures stay in <build-dir>/bench-results/.
# Usage: scripts/main.sh [--full] [build-dir] [extra benchmark arguments...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
full=0
if [[ "${1:-}" == --full ]]; then full=1; shift; fi
build="$root/build/release"
if [[ $# -gt 0 && "$1" != -* ]]; then build="$1"; shift; fi
start=$(date +%s)
"$root/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=Release

# The short selection: one filter per program, on the sizes that show the
# steady rate. A program missing here runs only with --full.
declare -A quick_filter=(
    [arena_bench]='.'
    [codepage_bench]='^BM_(Utf8Decode(Ascii|Japanese|Mixed)(Scalar)?/262144|MultiByteToUtf16Utf8/1048576/|Utf8Encode|ShiftJisDecode)'
    [kernel_bench]='^BM_(NextCrLfA|CountNLA|Utf8ToUtf16_fast|MakeUpperFast|wmemstr|sha256_16KiB)/'
    [locks_bench]='^BM_(UnfairLock|CriticalSection|StdMutex)/real_time/threads:(1|8)$'
    [no_memory_bench]='.'
    [private_heap_bench]='^BM_((PrivateHeapAllocFree|MallocFree)/real_time/threads:(1|8)$|DestroyHeap/)'
    [sort_bench]='/(ours|std_sort)/'
    [work_pool_bench]='.'
)
# The sorts read their input sizes from the environment; the short run sorts a tenth.
quick_env=(OV_SORT_BENCH_RECORDS=2000000 OV_SORT_BENCH_LINES=800000)

results="$build/bench-results"
rm -rf "$results"
mkdir -p "$results"
found=0
for exe in "$build"/bench/*_bench; do
    [[ -x "$exe" ]] || continue
    name="$(basename "$exe")"
    out=(--benchmark_out="$results/$name.csv" --benchmark_out_format=csv)
    found=1
    if ((full)); then
        echo "== $name"
        "$exe" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "${out[@]}" "$@"
    elif [[ -n "${quick_filter[$name]:-}" ]]; then
        echo "== $name (short selection)"
        env "${quick_env[@]}" "$exe" --benchmark_filter="${quick_filter[$name]}" --benchmark_min_time=0.1 \
            "${out[@]}" "$@"
    else
        echo "== $name: runs only with --full"
    fi
done
((found)) || { echo "main.sh: no benchmark programs were built"; exit 1; }

# Summary: one line per benchmark (with --full the median of its repetitions).
echo
echo "Summary ($( ((full)) && echo "full suite, medians of 3" || echo "short selection; scripts/main.sh --full runs everything"))"
printf '%-18s %-50s %14s %18s\n' program benchmark time throughput
for csv in "$results"/*.csv; do
    [[ -s "$csv" ]] || continue
    awk -v program="$(basename "$csv" .csv)" '
        # The CSV of Google Benchmark: a quoted name, then iterations, real
        # time, cpu time, time unit, bytes/s, items/s, label, error columns.
        /^"/ {
            end = index(substr($0, 2), "\"")
            name = substr($0, 2, end - 1)
            rest = substr($0, end + 3)
            n = split(rest, f, ",")
            if (n < 6 || f[2] == "") next
            # Repeated benchmarks report aggregates only: keep their median.
            # Those fixed at one repetition report their one run.
            if (name ~ /_(mean|stddev|cv)$/) next
            sub(/_median$/, "", name)
            label = rest
            for (i = 0; i < 6; ++i) label = substr(label, index(label, ",") + 1)
            if (substr(label, 1, 1) == "\"") {
                label = substr(label, 2)
                label = substr(label, 1, index(label, "\"") - 1)
            } else {
                label = ""
            }
            if (label != "") name = name " [" label "]"
            gsub(/\/(min_time:[0-9.]+|iterations:[0-9]+|repeats:[0-9]+|real_time|manual_time)/, "", name)
            ns = f[2] * (f[4] == "s" ? 1e9 : f[4] == "ms" ? 1e6 : f[4] == "us" ? 1e3 : 1)
            if (ns >= 1e9) time = sprintf("%.3f s", ns / 1e9)
            else if (ns >= 1e6) time = sprintf("%.3f ms", ns / 1e6)
            else if (ns >= 1e3) time = sprintf("%.3f us", ns / 1e3)
            else time = sprintf("%.3f ns", ns)
            rate = ""
            if (f[5] + 0 > 0) rate = sprintf("%.2f GB/s", f[5] / 1e9)
            else if (f[6] + 0 >= 1e6) rate = sprintf("%.1f M items/s", f[6] / 1e6)
            else if (f[6] + 0 >= 1e3) rate = sprintf("%.1f k items/s", f[6] / 1e3)
            else if (f[6] + 0 > 0) rate = sprintf("%.1f items/s", f[6])
            printf "%-18s %-50s %14s %18s\n", program, name, time, rate
        }' "$csv"
done
echo "main.sh: build and benchmarks took $(( $(date +%s) - start )) s"
