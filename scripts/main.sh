#!/usr/bin/env bash
# Sets up and builds the release tree, then runs the main job. With a display the editor opens
# two generated samples, a 1 GiB log (10 M lines, read in place) and a CSV file of 200 MB
# (quoted fields with commas and line breaks), and the job prints the launch and first-paint
# times the editor reports ("OVOpen" lines), then waits until the editor is closed; the
# editor keeps its settings in the work folder unless --user-settings is given. Without a
# display it runs the core's round trips: a seeded UTF-8 file (1.06 GiB by default) is opened
# into a document in memory and with its lines left in the file, edited, saved and compared
# with the expected bytes, each phase timed beside `wc -l`, `cp` and `cp` + `sync FILE` on
# the same file and `vim -es` when vim is present (tools/ovdoc); it ends with a results table
# and the way to start the editor. The samples live in a work folder that needs 3 GiB free
# and is removed on every exit (Ctrl+C too).
# The benchmark suite runs behind an option: --bench a short selection of every program
# (about a minute), --full every benchmark with three repetitions (about ten minutes); both
# include the editor's programs (bench/app, under xvfb-run without a display), print a
# summary table and the table of the editor's aims, keep the raw figures in
# <build-dir>/bench-results/, and end with the table of the aims of the open and the save of
# a generated file of --size MiB (kept under bench/results/; an open far off its aim first).
# Usage: scripts/main.sh [--size MIB] [--user-settings] [--bench | --full] [build-dir] [extra benchmark arguments...]
# For testing this script only: OV_MAIN_LOG_MIB and OV_MAIN_CSV_MIB set the samples' sizes,
# OV_MAIN_NEED_MIB the free space asked for. OV_BENCH_OPEN_RUNS sets the runs of each storage
# in the open and save aims of --bench (default 2).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
full=0
bench=0
size=1086
user_settings=0
while [[ $# -gt 0 ]]; do
    case "$1" in
        --full) full=1; bench=1; shift ;;
        --bench) bench=1; shift ;;
        --size) size="$2"; shift 2 ;;
        --user-settings) user_settings=1; shift ;;
        *) break ;;
    esac
done
build="$root/build/release"
if [[ $# -gt 0 && "$1" != -* ]]; then build="$1"; shift; fi
start=$(date +%s)
# The editor is built when pkg-config finds gtk4 (libgtk-4-dev, in the set-up's list).
targets=ovdoc
if pkg-config --exists gtk4 2>/dev/null; then targets="ovdoc Orvane"; fi
# The release tree builds no tests; the default run builds only what it runs.
if ((bench)); then
    "$root/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_TESTS=OFF
else
    OV_TARGETS="$targets" "$root/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_TESTS=OFF
fi
ovdoc="$build/tools/ovdoc/ovdoc"
orvane="$build/bin/Orvane"

# The work folder of the samples and their outputs, removed on every exit path.
work=""
cleanup() { [[ -n "$work" ]] && rm -rf "$work"; work=""; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
make_work() {
    work="$(mktemp -d "${TMPDIR:-/tmp}/orvane-main.XXXXXX")"
    local need_mib="${OV_MAIN_NEED_MIB:-3072}" free_kib
    free_kib="$(df -Pk "$work" | awk 'NR == 2 { print $4 }')"
    if (( free_kib / 1024 < need_mib )); then
        echo "main.sh: $(( free_kib / 1024 )) MiB free in $(dirname "$work"), but the samples and their outputs need $need_mib MiB; set TMPDIR to a folder with room" >&2
        exit 1
    fi
}

# The job's editor runs on a session bus of its own: an Orvane the user has open would
# otherwise take its files (a second start hands them over), and the job deletes them.
own_bus=()
if command -v dbus-run-session >/dev/null 2>&1; then own_bus=(dbus-run-session --); fi

# A display the editor can use: DISPLAY or WAYLAND_DISPLAY set and GTK opening it (the
# editor's launch check opens its window, reports its first frame and quits).
display_ok() {
    [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]] || return 1
    [[ -x "$orvane" ]] || return 1
    local check
    check="$(XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" timeout 30 \
        "${own_bus[@]}" "$orvane" -OVLaunchCheck 1 2>/dev/null)" || return 1
    [[ "$check" == *"launch first-frame "* ]] || return 1
    echo "main.sh: start-up to the first frame: ${check#launch first-frame }" | sed 's/ core-join.*//'
}

if ((!bench)); then
    make_work
    mkdir -p "$work/config" "$work/state"
    echo "main.sh: built in $(( $(date +%s) - start )) s"
    if display_ok; then
        log_mib="${OV_MAIN_LOG_MIB:-1024}"
        csv_mib="${OV_MAIN_CSV_MIB:-191}"
        echo "== generating sample.log ($log_mib MiB, about $(( (log_mib << 20) / 107 )) lines) and sample.csv ($csv_mib MiB, quoted fields with commas and line breaks)"
        "$ovdoc" generate "$work/sample.log" --size "$log_mib" --kind log
        "$ovdoc" generate "$work/sample.csv" --size "$csv_mib" --kind csv
        # Settings and state (recent files, crash records) in the work folder: the samples
        # never reach the user's lists.
        settings=(env "XDG_CONFIG_HOME=$work/config" "XDG_STATE_HOME=$work/state")
        if ((user_settings)); then
            settings=(env)
            echo "== the editor uses your settings (--user-settings)"
        else
            echo "== the editor keeps its settings in the work folder (--user-settings uses yours)"
        fi
        echo "== starting $orvane on both samples; close it to end the job"
        # The editor reports its times on standard output: launch, first paint per file, and
        # "ready" once the last file shows its text; no watchdog for a person's session.
        status=0
        "${settings[@]}" "${own_bus[@]}" "$orvane" -OVOpen "$work/sample.log|$work/sample.csv" -OVWatchdog 0 |
            while IFS= read -r line; do
                case "$line" in
                    "OVOpen launch "*) echo "editor: launch ${line#OVOpen launch } (process start to the open call)" ;;
                    "OVOpen first-paint "*)
                        rest="${line#OVOpen first-paint }"
                        echo "editor: first paint of $(basename "${rest#* ms }") ${rest%% ms *} ms (open call to the window's first frame)" ;;
                    "OVOpen ready "*)
                        rest="${line#OVOpen ready }"
                        echo "editor: $(basename "${rest#* ms }") shown with its text after ${rest%% ms *} ms" ;;
                    *) echo "$line" ;;
                esac
            done || status=$?
        echo "main.sh: the editor ended (status $status) after $(( $(date +%s) - start )) s"
        exit "$status"
    fi
    input="$work/input.txt"
    table="$work/results.tsv"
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
    if [[ -x "$orvane" ]]; then
        hint="${orvane#"$root"/} FILE"
        # The terminal's wrapper (scripts/orvane) is copied beside the program it starts.
        wrapper="$(dirname "$orvane")/orvane"
        if [[ -x "$wrapper" ]]; then hint="$hint (or ${wrapper#"$root"/} FILE)"; fi
        echo "No display: start the editor with $hint"
    else
        echo "No display, and the editor was not built (pkg-config finds no gtk4: package libgtk-4-dev)"
    fi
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
    # The editor's aims (bench/app): first paint and memory of 1 GiB with its peers, keystroke
    # to frame without wrapping, the page scroll of the Orvane program over 100 M lines, the
    # warm start-up.
    [window_open_bench]='.'
    [app_pane_bench]='^BM_(KeystrokeToFrame/0/|OpenAutomation)'
    [startup_bench]='^BM_Startup/ahead:1/'
    # The terminal command: its parse of 10,000 files, the wrapper's file shown in the editor.
    [cmdline_bench]='^BM_(ParseMain|WrapperToFileShown/cairo:1/)'
)
# The editor's programs need a display: without one they run under a private X server.
declare -A gui_bench=([window_open_bench]=1 [app_pane_bench]=1 [startup_bench]=1 [cmdline_bench]=1)
gui_wrap=()
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    gui_wrap=(dbus-run-session -- xvfb-run -a -s "-screen 0 1024x768x24")
fi
# The sorts read their input sizes from the environment; the short run sorts a tenth.
quick_env=(OV_SORT_BENCH_RECORDS=2000000 OV_SORT_BENCH_LINES=800000)

results="$build/bench-results"
rm -rf "$results"
mkdir -p "$results"
# The 100 M-line input of the page-scroll aim: made once per run in the build tree (10 bytes a
# line, 1 GB), removed on every exit.
if [[ -x "$build/bench/app_pane_bench" ]]; then
    work="$build/bench-inputs"
    rm -rf "$work"
    mkdir -p "$work"
    echo "== generating 100,000,000 lines for the page-scroll aim"
    seq -w 1 100000000 > "$work/lines-100M.txt"
    export OV_PANE_BENCH_OPEN_FILE="$work/lines-100M.txt" OV_PANE_BENCH_OPEN_LINES=100000000
fi
found=0
for exe in "$build"/bench/*_bench; do
    [[ -x "$exe" ]] || continue
    name="$(basename "$exe")"
    out=(--benchmark_out="$results/$name.csv" --benchmark_out_format=csv)
    found=1
    wrap=()
    if [[ -n "${gui_bench[$name]:-}" ]]; then
        # Their benchmarks report different counters, which the CSV form cannot hold.
        wrap=("${gui_wrap[@]}")
        out=(--benchmark_out="$results/$name.json" --benchmark_out_format=json)
    fi
    if ((full)); then
        echo "== $name"
        "${wrap[@]}" "$exe" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "${out[@]}" "$@"
    elif [[ -n "${quick_filter[$name]:-}" ]]; then
        echo "== $name (short selection)"
        "${wrap[@]}" env "${quick_env[@]}" "$exe" --benchmark_filter="${quick_filter[$name]}" \
            --benchmark_min_time=0.1 "${out[@]}" "$@"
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
python3 "$root/bench/app/aims_table.py" --summary "$results"
cleanup
echo
python3 "$root/bench/app/aims_table.py" "$results"
echo "main.sh: build and benchmarks took $(( $(date +%s) - start )) s (load average $(cut -d' ' -f1-3 /proc/loadavg))"

# The aims of the open and the save end the run: a seeded UTF-8 file of --size MiB is opened
# into memory and with its lines read in place, saved to another path and compared, each
# OV_BENCH_OPEN_RUNS times (default 2; the best run counts), beside wc -l, cp + sync and vim's
# open on the same file in the same run. bench/results/ keeps the table; an open that misses
# its limit by more than twice is told in words on the table's first line.
make_work
input="$work/input.txt"
table="$work/open-save.tsv"
echo
echo "== open and save aims: a seeded UTF-8 file of $size MiB, opened, saved and compared"
"$ovdoc" generate "$input" --size "$size"
for ((run = 1; run <= ${OV_BENCH_OPEN_RUNS:-2}; ++run)); do
    for storage in "in memory:mem" "in place:source"; do
        "$ovdoc" roundtrip "$input" --mode "${storage#*:}" --references --out "$work/out.txt" --table "$table" \
            --label "${storage%%:*}/$run" | grep -E '^(reference|open|save) |DIFFERS|FAILED' ||
            echo "main.sh: the round trip ${storage%%:*} failed (not counted)"
        rm -f "$work/out.txt"
    done
done
if command -v vim >/dev/null 2>&1; then
    "$ovdoc" time --table "$table" --label "vim -es" --phase open vim -es -u NONE -i NONE -n -c q "$input" >/dev/null ||
        echo "main.sh: vim failed (not counted)"
fi
echo
kept="$root/bench/results/$(date -u +%Y-%m-%d-%H%M)-$(hostname -s)-open-save-aims.md"
python3 "$root/bench/document/open_save_aims.py" "$table" "$kept"
echo "main.sh: the table is kept in ${kept#"$root"/}"
cleanup
