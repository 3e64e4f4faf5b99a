#!/usr/bin/env bash
# Sets up and builds the release tree, then runs the main job: the core's first whole
# job on a generated file. A seeded UTF-8 file (1.06 GiB by default) is opened into a
# document in memory and with its lines left in the file, edited, saved and compared with
# the expected bytes, each phase timed beside `wc -l`, `cp` and `cp` + `sync FILE` on the
# same file and `vim -es` when vim is present (tools/ovdoc); it ends with a results table.
# The default run builds only the harness. The benchmark suite runs behind an option: --bench a short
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
# The release tree builds no tests; the default run builds only the harness it runs.
if ((bench)); then
    "$root/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_TESTS=OFF
else
    OV_TARGETS=ovdoc "$root/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_TESTS=OFF
fi

if ((!bench)); then
    ovdoc="$build/tools/ovdoc/ovdoc"
    work="$(mktemp -d "${TMPDIR:-/tmp}/orvane-main.XXXXXX")"
    trap 'rm -rf "$work"' EXIT
    input="$work/input.txt"
    table="$work/results.tsv"
    echo "main.sh: built in $(( $(date +%s) - start )) s"
    echo "== generating a seeded UTF-8 file of $size MiB (CR LF, one line in ten with non-ASCII characters)"
    "$ovdoc" generate "$input" --size "$size"
    edit="$(( $(wc -l < "$input") / 2 )):5:inserted"
    status=0
    # One run per storage of the lines' text: open, insert a word in the middle line, save to
    # a new file, compare with the input and the word spliced in.
    run() {
        local label="$1" mode="$2"
        "$ovdoc" roundtrip "$input" --mode "$mode" --references --edit "$edit" --out "$work/out.txt" \
            --table "$table" --label "$label" || status=1
        rm -f "$work/out.txt"
    }
    echo
    echo "== in memory: open, insert a word in the middle line, save, compare"
    run "in memory" mem
    echo
    echo "== lines left in the file, text in the temporary line file (UTF-16): open, insert, save in disk mode, compare"
    run "line file" disk
    echo
    echo "== lines left in the file, text read in place from it: open, insert, save in disk mode, compare"
    run "in place" source
    if command -v vim >/dev/null 2>&1; then
        echo
        echo "== vim -es on the same file: open and quit; open, write to another path and quit"
        vim_args=(vim -es -u NONE -i NONE -n)
        "$ovdoc" time --table "$table" --label "vim -es" --phase open "${vim_args[@]}" -c q "$input" ||
            echo "main.sh: vim failed (not counted)"
        "$ovdoc" time --table "$table" --label "vim -es" --phase open+write \
            "${vim_args[@]}" -c "w! $work/vim.txt" -c q "$input" || echo "main.sh: vim failed (not counted)"
        rm -f "$work/vim.txt"
    fi

    # The results table: each phase per storage with its time, its ratios to the reference
    # commands on the same file (each run's own, the first run's for vim) and the process's
    # peak resident memory during the phase, also as a multiple of the file's size.
    echo
    awk -F '\t' '
        function gib(b) { return b / 1073741824 }
        $1 == "reference" {
            wc[$2] = $3; cp[$2] = $4; cps[$2] = $5
            if (!first) { first = $2; lines = $6; bytes = $7 }
            next
        }
        $1 == "phase" { n++; label[n] = $2; phase[n] = $3; secs[n] = $4; peak[n] = $5 }
        END {
            printf "Results: a seeded UTF-8 file of %.2f GiB (%d bytes, %d lines; mostly ASCII)\n", gib(bytes), bytes, lines
            printf "%-11s %-11s %9s %9s %9s %11s %12s %8s\n", "storage", "phase", "time", "/ wc -l", "/ cp",
                "/ cp+sync", "peak memory", "/ file"
            for (i = 1; i <= n; ++i) {
                r = label[i] in wc ? label[i] : first
                printf "%-11s %-11s %7.3f s %8.2fx %8.2fx %10.2fx %8.2f GiB %7.2fx\n", label[i], phase[i], secs[i],
                    secs[i] / wc[r], secs[i] / cp[r], secs[i] / cps[r], gib(peak[i]), peak[i] / bytes
            }
            printf "references (%s run): wc -l %.3f s, cp %.3f s, cp + sync %.3f s\n", first, wc[first], cp[first], cps[first]
        }' "$table"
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
