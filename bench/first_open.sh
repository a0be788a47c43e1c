#!/usr/bin/env bash
# The first open of a large level as a designer meets it, one build beside
# another. Each run starts, for every build in turn (the order turned each
# run), the editor program itself fresh, on one core, with its X server on
# another, on a fresh copy of one home: the sample game installed and its
# level "Garden Path" made 1000 x 700 cells and 9 layers (bench/editor_lib.sh).
# Measured from outside the editor, from the scheduler's count of its threads'
# CPU time:
#   - the start: the wall time and the CPU time from the program's start to
#     its launch palette shown;
#   - the first open: a click on the levels file's button of the launch
#     palette (X events), until the level's window is shown and the editor is
#     quiet again (two looks of 0.2 s each under a tenth of a core): its CPU
#     time, and the most memory the process held then (peak RSS).
# Given are the fastest and the median of RUNS (5) runs per build and, for two
# builds, the second's as a share of the first's.
#   bench/first_open.sh [core, default 2] build-folder [build-folder]
# XCORE (the next core) is the X server's. The home is made with the programs
# of the last build given (its tools and its nq_bench); the others need only
# their TarnLevelEditor.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
core=${1:-2}
shift
(($# > 0)) || { echo "usage: $0 [core] build-folder [build-folder]" >&2; exit 1; }
builds=("$@")
xcore=${XCORE:-$((core + 1))}
runs=${RUNS:-5}
source "$here/editor_lib.sh"
need_tools xdotool Xvfb xdpyinfo
for b in "${builds[@]}"; do
    [ -x "$b/TarnLevelEditor" ] || { echo "no $b/TarnLevelEditor: build it first" >&2; exit 1; }
done
last=${builds[-1]}
[ -x "$last/tools/TarnSampleGame" ] && [ -x "$last/bench/nq_bench" ] ||
    { echo "no $last/tools/TarnSampleGame or $last/bench/nq_bench: build them first" >&2; exit 1; }

work=$(mktemp -d)
trap 'stop_started; rm -rf "$work"' EXIT
template=$work/template
make_home "$template" "$last/tools/TarnSampleGame" "$last/bench/nq_bench" || exit 1

# One run of build $1 (its index $2); false when the editor could not be
# driven (it says why).
one_run() {
    local build=$1 i=$2
    local root=$work/run launch level shown_ns shown_cpu c0 quiet
    copy_home "$template" "$root"
    start_xserver "$xcore"
    start_editor "$build/TarnLevelEditor" "$core" "$root"
    launch=$(window_named "Tarn Level Editor" "$editor" 0.02) ||
        { echo "$build: the editor did not start:" >&2; cat "$work/editor.out" >&2; return 1; }
    shown_ns=$(now_ns)
    shown_cpu=$(cpu_of "$editor")
    wait_quiet "$editor" >/dev/null || { echo "$build: the editor did not go quiet" >&2; return 1; }
    sleep 1
    c0=$(cpu_of "$editor")
    click_levels_file "$launch"
    level=$(window_named "Garden Path" "$editor" 0.02) ||
        { echo "$build: the level window did not open" >&2; return 1; }
    quiet=$(wait_quiet "$editor") || { echo "$build: the editor did not go quiet" >&2; return 1; }
    echo "$i $((shown_ns - started_ns)) $shown_cpu $((quiet - c0)) $(peak_rss_of "$editor")" >>"$work/results"
}

: >"$work/results"
for run in $(seq 1 "$runs"); do
    for k in "${!builds[@]}"; do
        i=$(((k + run) % ${#builds[@]}))
        for attempt in 1 2 3; do
            ok=0
            one_run "${builds[$i]}" "$i" && ok=1
            stop_started
            unset DISPLAY
            ((ok)) && break
        done
    done
done

python3 - "$work/results" "${builds[@]}" <<'PY'
import statistics, sys
results, builds = sys.argv[1], sys.argv[2:]
rows = {i: [] for i in range(len(builds))}
for line in open(results):
    i, wall, start_cpu, open_cpu, rss = map(float, line.split())
    rows[int(i)].append((wall / 1e6, start_cpu / 1e6, open_cpu / 1e6, rss / 1024))
labels = ("start to the launch palette, wall", "start to the launch palette, CPU",
          "first open of the 1000 x 700 x 9 level, CPU", "peak RSS with the level open")
units = ("ms", "ms", "ms", "MB")
figures = {}
for i, build in enumerate(builds):
    print(f"{build}: {len(rows[i])} runs")
    for k, (label, unit) in enumerate(zip(labels, units)):
        values = [r[k] for r in rows[i]]
        if not values:
            continue
        figures[(i, k)] = (min(values), statistics.median(values))
        print(f"  {label:45s} fastest {min(values):8.1f} {unit}  median {statistics.median(values):8.1f} {unit}"
              f"  (runs: {' '.join(f'{v:.0f}' for v in values)})")
if len(builds) == 2 and all((i, k) in figures for i in (0, 1) for k in range(4)):
    print(f"the second build against the first:")
    for k, (label, unit) in enumerate(zip(labels, units)):
        (f0, m0), (f1, m1) = figures[(0, k)], figures[(1, k)]
        if unit == "MB":
            print(f"  {label:45s} fastest {f1 - f0:+8.1f} MB  median {m1 - m0:+8.1f} MB")
        else:
            print(f"  {label:45s} fastest {f1 / f0:8.2f} x   median {m1 / m0:8.2f} x")
PY
