#!/usr/bin/env bash
# The editor idling against the floor under it: a bare Qt program that only
# waits as the editor waits (bench/yardstick/IdleYardstick.cpp: one window, a
# wake at every next sixtieth of a second), a process of its own with nothing
# of the editor's in it. Each round starts, on one core and each with an X
# server of its own on another, the yardstick and, for every build folder
# given, the editor program itself on a fresh home (bench/editor_lib.sh) with
# only its palettes, and another with the 1000 x 700 level opened by a click
# on the launch palette; all idle side by side for SECONDS_IDLE (5), and each
# one's share of the core is read from the scheduler's count of its threads'
# CPU time. A run is ROUNDS rounds (twice as many as there are idlers), and
# its ratio of an editor to the yardstick is the geometric mean of its rounds'
# ratios. Given are the fastest and the median of RUNS (5) runs, per build.
#   bench/idle_floor.sh [core, default 2] build-folder [build-folder ...]
# XCORE (the next core) runs the X servers. The yardstick, and the home's
# sample game and level, are the first build's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
core=${1:-2}
shift
(($# > 0)) || { echo "usage: $0 [core] build-folder [build-folder ...]" >&2; exit 1; }
builds=("$@")
xcore=${XCORE:-$((core + 1))}
for b in "${builds[@]}"; do
    [ -x "$b/TarnLevelEditor" ] || { echo "no $b/TarnLevelEditor: build it first" >&2; exit 1; }
done
first=${builds[0]}
yardstick=$first/bench/TarnIdleYardstick
[ -x "$yardstick" ] && [ -x "$first/tools/TarnSampleGame" ] && [ -x "$first/bench/nq_bench" ] ||
    { echo "no $yardstick, $first/tools/TarnSampleGame or $first/bench/nq_bench: build them first" >&2; exit 1; }
runs=${RUNS:-5}
seconds=${SECONDS_IDLE:-5}
rounds=${ROUNDS:-0}
work=$(mktemp -d)
source "$here/editor_lib.sh"
trap 'stop_started; rm -rf "$work"' EXIT
template=$work/template
make_home "$template" "$first/tools/TarnSampleGame" "$first/bench/nq_bench" || exit 1

declare -A pid=()
# Starts the idler $1 (the yardstick, or build $2's editor with its palettes
# or with the level open, as $3 says) and returns once it idles; false when
# it could not be brought there (it says why).
start_idler() {
    local name=$1 build=$2 kind=$3 launch
    start_xserver "$xcore"
    if [ "$kind" = yardstick ]; then
        TARN_IDLE_SECONDS=$((seconds + 600)) taskset -c "$core" "$yardstick" >/dev/null 2>"$work/$name.out" &
        pid[$name]=$!
        lib_pids+=("${pid[$name]}")
        for _ in $(seq 1 300); do grep -q idling "$work/$name.out" 2>/dev/null && return 0; sleep 0.1; done
        echo "the yardstick did not start:" >&2
        cat "$work/$name.out" >&2
        return 1
    fi
    copy_home "$template" "$work/home-$name"
    start_editor "$build/TarnLevelEditor" "$core" "$work/home-$name" "$work/$name.out"
    pid[$name]=$editor
    launch=$(window_named "Tarn Level Editor" "$editor") ||
        { echo "$name: the editor did not start:" >&2; cat "$work/$name.out" >&2; return 1; }
    if [ "$kind" = level ]; then
        wait_quiet "$editor" >/dev/null || { echo "$name: the editor did not go quiet" >&2; return 1; }
        click_levels_file "$launch"
        window_named "Garden Path" "$editor" >/dev/null || { echo "$name: the level did not open" >&2; return 1; }
    fi
    wait_quiet "$editor" >/dev/null || { echo "$name: the editor did not go quiet" >&2; return 1; }
}

names=(yardstick)
builtBy=("$first")
kinds=(yardstick)
for i in "${!builds[@]}"; do
    names+=("palettes$i" "level$i")
    builtBy+=("${builds[$i]}" "${builds[$i]}")
    kinds+=(palettes level)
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
    # the minute adds is the same for the yardstick as for the editor.
    round=0
    while ((round < rounds)); do
        ok=1
        for k in "${!names[@]}"; do
            j=$(((k + round) % ${#names[@]}))
            start_idler "${names[$j]}" "${builtBy[$j]}" "${kinds[$j]}" || { ok=0; break; }
        done
        if ((ok)); then
            sleep 3
            declare -A t0=()
            for name in "${names[@]}"; do t0[$name]=$(cpu_of "${pid[$name]}"); done
            sleep "$seconds"
            line="$run"
            for name in "${names[@]}"; do line+=" $name=$(($(cpu_of "${pid[$name]}") - t0[$name]))"; done
            echo "$line" >>"$work/results"
            round=$((round + 1))
        fi
        stop_started
        unset DISPLAY
    done
done

python3 - "$work/results" "$seconds" "$rounds" "${builds[@]}" <<'PY'
import math, statistics, sys
results, seconds, rounds, builds = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
runs = {}
for line in open(results):
    fields = line.split()
    runs.setdefault(fields[0], []).append({k: float(v) for k, v in (f.split("=") for f in fields[1:])})
floor = [r["yardstick"] for rs in runs.values() for r in rs]
print(f"{len(runs)} runs of {rounds} rounds of {seconds:g} s on one core; the yardstick "
      f"{statistics.median(floor) / 1e9 / seconds * 100:.3f} % of a core (median of the rounds)")
for i, build in enumerate(builds):
    for kind, label, goal in (("palettes", "palettes only", 1.5), ("level", "the large level open", None)):
        ratios = [math.exp(statistics.fmean(math.log(r[f"{kind}{i}"] / r["yardstick"]) for r in rs))
                  for rs in runs.values() if all(r["yardstick"] > 0 and r[f"{kind}{i}"] > 0 for r in rs)]
        if not ratios:
            continue
        verdict = "" if goal is None else \
            f"goal <= {goal} {'ok' if statistics.median(ratios) <= goal else 'MISSED'}"
        shares = [r[f"{kind}{i}"] / 1e9 / seconds * 100 for rs in runs.values() for r in rs]
        print(f"{build}: idle, {label:20s} / the yardstick  fastest {min(ratios):6.2f}  "
              f"median {statistics.median(ratios):6.2f}  {verdict}  "
              f"({statistics.median(shares):.3f} % of a core; runs: {' '.join(f'{r:.2f}' for r in ratios)})")
PY
