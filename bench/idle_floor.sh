#!/usr/bin/env bash
# The editor idling against the floor under it: a program that only waits as
# the editor's idle pass waits (the toolkit's application, one window shown,
# the same wait for the next tick; BM_ToolkitIdleFloor). Each run starts, on
# one core and each under an Xvfb of its own, the floor, and for every build
# folder given the editor with only its palettes and the editor with a level
# window open, in an order that turns with each run; all idle side by side for
# SECONDS (10), and each one's share of the core is read from the scheduler's
# count of its threads' CPU time. The editor's shares are given as ratios to
# the floor's, fastest and median of RUNS (5) runs, per build.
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
seconds=${SECONDS_IDLE:-10}
work=$(mktemp -d)
stop() {
    for f in "$work"/*.pid; do [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null || true; done
    for _ in $(seq 1 100); do [ -z "$(jobs -pr)" ] && break; sleep 0.1; done
    for f in "$work"/*.pid; do [ -f "$f" ] && kill -KILL "$(cat "$f")" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -f "$work"/*.pid "$work"/*.err
}
trap 'stop; rm -rf "$work"' EXIT

# Starts the benchmark $3 of build $2 as $1 under an Xvfb of its own, on the core.
start() {
    local name=$1 build=$2 filter=$3
    TARN_IDLE_SECONDS=$((seconds + 120)) xvfb-run -a -s "-screen 0 1920x1080x24" \
        sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$work/$name.pid" \
        taskset -c "$core" "$build/bench/nq_bench" --benchmark_filter="$filter" \
        >/dev/null 2>"$work/$name.err" &
    # Each X server takes its own display number.
    sleep 3
}


names=(floor)
builtBy=("${builds[0]}")
filters=('^BM_ToolkitIdleFloor/')
for i in "${!builds[@]}"; do
    names+=("palettes$i" "level$i")
    builtBy+=("${builds[$i]}" "${builds[$i]}")
    filters+=('^BM_EditorIdlePalettesOnly/' '^BM_LevelWindowIdle/')
done
: >"$work/results"
for run in $(seq 1 "$runs"); do
    # Each run starts them in another order: of identical idlers, the one
    # started first was seen to cost up to a sixth more than the others and
    # the last one less, so a fixed order would weigh on the ratios.
    for k in "${!names[@]}"; do
        j=$(((k + run - 1) % ${#names[@]}))
        start "${names[$j]}" "${builtBy[$j]}" "${filters[$j]}"
    done
    wait_idling "${names[@]}"
    sleep 3
    declare -A t0 t1
    for name in "${names[@]}"; do t0[$name]=$(cpu "$name"); done
    sleep "$seconds"
    for name in "${names[@]}"; do t1[$name]=$(cpu "$name"); done
    line="$run"
    for name in "${names[@]}"; do line+=" $name=$((t1[$name] - t0[$name]))"; done
    echo "$line" >>"$work/results"
    stop
done

python3 - "$work/results" "$seconds" "${builds[@]}" <<'PY'
import statistics, sys
results, seconds, builds = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
rows = []
for line in open(results):
    fields = line.split()
    rows.append({k: float(v) for k, v in (f.split("=") for f in fields[1:])})
floor = [r["floor"] for r in rows]
print(f"{len(rows)} runs of {seconds:g} s on one core; the floor "
      f"{statistics.median(floor) / 1e9 / seconds * 100:.3f} % of a core (median)")
for i, build in enumerate(builds):
    for kind, label in (("palettes", "palettes only"), ("level", "a level window open")):
        ratios = [r[f"{kind}{i}"] / r["floor"] for r in rows if r["floor"] > 0]
        print(f"{build}: idle, {label:20s} / the floor  fastest {min(ratios):6.2f}  "
              f"median {statistics.median(ratios):6.2f}  goal <= 1.2 "
              f"{'ok' if statistics.median(ratios) <= 1.2 else 'MISSED'}")
PY
