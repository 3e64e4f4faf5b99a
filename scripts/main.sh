#!/usr/bin/env bash
# Sets up and builds the release tree, then runs the main job: the core's first whole
# job on a generated file. A seeded UTF-8 file (1 GiB by default) is opened into a
# document in memory and with its lines left in the file, edited, saved back and compared
# with the expected bytes, each phase timed beside `wc -l`, `cp` and `cp` + `sync FILE` on
# the same file (tools/ovdoc). The benchmark suite runs behind an option: --bench a short
# selection of every program (about a minute), --full every benchmark with three
# repetitions (about ten minutes); both end with a summary table and keep the raw figures
# in <build-dir>/bench-results/.
# Usage: scripts/main.sh [--size MIB] [--bench | --full] [build-dir] [extra benchmark arguments...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
full=0
bench=0
size=1086
while [[ $# -gt 0 ]]; do
    case "$1" in
        --full) full=1; bench=1; shift ;;
        --bench) bench=1; shift ;;
        --size) size="$2"; shift 2 ;;
        *) break ;;
    esac
done
build="$root/build/release"
if [[ $# -gt 0 && "$1" != -* ]]; then build="$1"; shift; fi
start=$(date +%s)
"$root/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=Release

if ((!bench)); then
    ovdoc="$build/tools/ovdoc/ovdoc"
    work="$(mktemp -d "${TMPDIR:-/tmp}/orvane-main.XXXXXX")"
    trap 'rm -rf "$work"' EXIT
    input="$work/input.txt"
    echo "== generating a seeded UTF-8 file of $size MiB (CR LF, one line in ten with non-ASCII characters)"
    "$ovdoc" generate "$input" --size "$size"
    status=0
    echo
    echo "== open into memory, save to a new file, compare"
    "$ovdoc" roundtrip "$input" --references --out "$work/memory.out" || status=1
    rm -f "$work/memory.out"
    echo
    echo "== open with the lines left in the file (text in the temporary line file), save in disk mode to another path, compare"
    "$ovdoc" roundtrip "$input" --mode disk --references --out "$work/disk.out" || status=1
    rm -f "$work/disk.out"
    echo
    echo "== open with the lines read in place from the file, save in disk mode to another path, compare"
    "$ovdoc" roundtrip "$input" --mode source --references --out "$work/source.out" || status=1
    rm -f "$work/source.out"
    echo
    echo "== open into memory, insert a word in the middle line, save, compare with the spliced input"
    lines=$(wc -l < "$input")
    "$ovdoc" roundtrip "$input" --edit "$((lines / 2)):5:inserted" --out "$work/edit.out" || status=1
    rm -f "$work/edit.out"
    echo
    echo "Ratios: open against wc -l, save against cp + sync (the job line against the sum)."
    echo "main.sh: build and round trips took $(( $(date +%s) - start )) s; $( ((status)) && echo "A ROUND TRIP FAILED" || echo "every output equal")"
    exit "$status"
fi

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
