#!/usr/bin/env bash
# The editor idling against the floor under it: a program that only waits as
# the editor's idle pass waits (the toolkit's application, one window shown,
# the same wait for the next tick; BM_ToolkitIdleFloor). Each run starts, on
# one core and each under an Xvfb of its own, the floor, and for every build
# folder given the editor with only its palettes and the editor with a level
# window open; all idle side by side for SECONDS (5), and each one's share of
# the core is read from the scheduler's count of its threads' CPU time: a
# round. A run is ROUNDS rounds (twice as many as there are idlers), and its
# ratio of an editor to the floor is the geometric mean of its rounds' ratios.
# Given are the fastest and the median of RUNS (5) runs, per build.
#   bench/idle_floor.sh [core, default 2] build-folder [build-folder ...]
# The floor is the first build's.
set -euo pipefail
source "$(dirname "$0")/idle_lib.sh"
core=${1:-2}
shift
(($# > 0)) || { echo "usage: $0 core build-folder [build-folder ...]" >&2; exit 1; }
builds=("$@")
for b in "${builds[@]}"; do
    [ -x "$b/bench/nq_bench" ] || { echo "no $b/bench/nq_bench: build the nq_bench target first" >&2; exit 1; }
done
runs=${RUNS:-5}
seconds=${SECONDS_IDLE:-5}
rounds=${ROUNDS:-0}
work=$(mktemp -d)
trap 'stop_idlers; rm -rf "$work"' EXIT

# Starts the benchmark $3 of build $2 as $1 under an Xvfb of its own (looked
# for from display $4 up), on the core.
start() {
    local name=$1 build=$2 filter=$3 display=$4
    TARN_IDLE_SECONDS=$((seconds + 120)) xvfb-run -a -n "$display" -s "-screen 0 1920x1080x24" \
        sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$work/$name.pid" \
        taskset -c "$core" "$build/bench/nq_bench" --benchmark_filter="$filter" \
        >/dev/null 2>"$work/$name.err" &
    # Long enough for the starts to come in the order asked.
    sleep 0.2
}

names=(floor)
builtBy=("${builds[0]}")
filters=('^BM_ToolkitIdleFloor/')
for i in "${!builds[@]}"; do
    names+=("palettes$i" "level$i")
    builtBy+=("${builds[$i]}" "${builds[$i]}")
    filters+=('^BM_EditorIdlePalettesOnly/' '^BM_LevelWindowIdle/')
done
((rounds > 0)) || rounds=$((2 * ${#names[@]}))
: >"$work/results"
for run in $(seq 1 "$runs"); do
    # Idlers on one core wake on the same tick, and an idler keeps its place
    # among the others for as long as it runs: the same program read up to a
    # third more or less with its place, and all of them twice as much in one
    # minute as in the next. So each round starts them anew, in an order
    # turned by one place, and a run's ratio is the geometric mean of its
    # rounds' ratios: what a place adds evens out over the rounds, and what
    # the minute adds is the same for the floor as for the editor.
    for round in $(seq 0 $((rounds - 1))); do
        for k in "${!names[@]}"; do
            j=$(((k + round) % ${#names[@]}))
            start "${names[$j]}" "${builtBy[$j]}" "${filters[$j]}" $((300 + 10 * j))
        done
        wait_idling "${names[@]}"
        sleep 3
        declare -A t0=()
        for name in "${names[@]}"; do t0[$name]=$(cpu "$name"); done
        sleep "$seconds"
        line="$run"
        for name in "${names[@]}"; do line+=" $name=$(($(cpu "$name") - t0[$name]))"; done
        echo "$line" >>"$work/results"
        stop_idlers
    done
done

python3 - "$work/results" "$seconds" "$rounds" "${builds[@]}" <<'PY'
import math, statistics, sys
results, seconds, rounds, builds = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
runs = {}
for line in open(results):
    fields = line.split()
    runs.setdefault(fields[0], []).append({k: float(v) for k, v in (f.split("=") for f in fields[1:])})
floor = [r["floor"] for rs in runs.values() for r in rs]
print(f"{len(runs)} runs of {rounds} rounds of {seconds:g} s on one core; the floor "
      f"{statistics.median(floor) / 1e9 / seconds * 100:.3f} % of a core (median of the rounds)")
for i, build in enumerate(builds):
    for kind, label in (("palettes", "palettes only"), ("level", "a level window open")):
        ratios = [math.exp(statistics.fmean(math.log(r[f"{kind}{i}"] / r["floor"]) for r in rs))
                  for rs in runs.values() if all(r["floor"] > 0 and r[f"{kind}{i}"] > 0 for r in rs)]
        print(f"{build}: idle, {label:20s} / the floor  fastest {min(ratios):6.2f}  "
              f"median {statistics.median(ratios):6.2f}  goal <= 1.2 "
              f"{'ok' if statistics.median(ratios) <= 1.2 else 'MISSED'}  "
              f"(runs: {' '.join(f'{r:.2f}' for r in ratios)})")
PY
