#!/usr/bin/env bash
# The editor's idle loop, started as its main starts it, under Xvfb: with only
# its palettes, and with a level window open, each beside a loop that sleeps
# until every next sixtieth of a second. All three run at once on one core for
# 20 s; each one's share of the core is read from the scheduler's count of its
# threads' CPU time (/proc/<pid>/task/*/schedstat), and the editor's shares are
# given as ratios to the sleep loop's. Then, with strace, the idle editor's
# system calls a pass (bench/idle_syscalls.sh).
#   bench/idle_cpu.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
source "$(dirname "$0")/idle_lib.sh"
work=$(mktemp -d)
# The idlers run longer than the measure; they are ended when it is taken.
trap 'stop_idlers; rm -rf "$work"' EXIT
seconds=20

# Starts a benchmark that idles ($2) as $1, recording its pid in $work/$1.pid.
start() {
    local name=$1 filter=$2 display=$3
    local run=(sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$work/$name.pid"
               taskset -c "$core" "$bench" --benchmark_filter="$filter")
    if [ "$display" = 1 ]; then
        TARN_IDLE_SECONDS=$((seconds + 120)) xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}" \
            >/dev/null 2>"$work/$name.err" &
    else
        TARN_IDLE_SECONDS=$((seconds + 120)) "${run[@]}" >/dev/null 2>"$work/$name.err" &
    fi
}
start sleep '^BM_SleepLoop60Hz/' 0
start palettes '^BM_EditorIdlePalettesOnly/' 1
sleep 3 # each X server takes its own display number
start level '^BM_LevelWindowIdle/' 1

# Each idles once its benchmark says so.
wait_idling sleep palettes level
sleep 3
declare -A t0 t1
for name in sleep palettes level; do t0[$name]=$(cpu "$name"); done
start=$(date +%s.%N)
sleep "$seconds"
for name in sleep palettes level; do t1[$name]=$(cpu "$name"); done
end=$(date +%s.%N)

python3 - "$start" "$end" "${t0[sleep]}" "${t1[sleep]}" "${t0[palettes]}" "${t1[palettes]}" \
    "${t0[level]}" "${t1[level]}" <<'PY'
import sys
start, end, *ns = map(float, sys.argv[1:])
wall = end - start
share = lambda a, b: (b - a) / 1e9 / wall * 100
sleep, palettes, level = share(ns[0], ns[1]), share(ns[2], ns[3]), share(ns[4], ns[5])
print(f"{'60 Hz sleep loop, share of a core':58s} {sleep:9.3f} %")
for label, value, goal in (("idle, palettes only / the sleep loop", palettes, 2),
                           ("idle, a level window open / the sleep loop", level, 3)):
    ratio = value / sleep if sleep > 0 else float("inf")
    print(f"{label:58s} {ratio:9.2f} x ({value:.3f} %)  goal <= {goal:<5g} {'ok' if ratio <= goal else 'MISSED'}")
PY
# And the idle editor's system calls a pass, when strace is there to count them.
if command -v strace >/dev/null; then
    "$here/idle_syscalls.sh" "$build" | tail -n 1
fi
