#!/usr/bin/env bash
# The recovery copy of a changed level as a designer meets it: the program itself, started under an Xvfb of its own with a fresh home
# on the sample game whose "Garden Path" is made 1000 x 700 cells and 9
# layers, the level opened from the launch palette. Each run
#   - clears the current layer (Edit's Clear Layer, from its keys): the
#     editor's CPU time over the next 4 s, less its idle CPU over as long
#     (measured just before, the level window open), is what the command and
#     the copy it leads to cost (BM_LargeLevelRecoveryCopy in nq_bench gives
#     the copy alone);
# the fastest and the median of RUNS (5) runs. (The level repeats "Garden
# Path" and so fails the requirements a save checks: the copy's CPU beside the
# save's is BM_LargeLevelRecoveryCopy beside BM_LargeLevelSave in nq_bench.)
# Then, once, the editor runs under strace: after a stroke and 4 s for its
# copy, 5 s idle with the level still changed must make no write of a copy
# (no file made, no rename).
#   bench/recovery_copy.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor=$build/TarnLevelEditor
game=$build/tools/TarnSampleGame
runs=${RUNS:-5}
source "$(dirname "$0")/editor_lib.sh"
need_tools xdotool Xvfb strace
[ -x "$editor" ] && [ -x "$game" ] || { echo "no $editor or $game: build them first" >&2; exit 1; }

work=$(mktemp -d)
pids=()
stop() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    sleep 1
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    pids=()
    wait 2>/dev/null || true
}
trap 'stop; rm -rf "$work"' EXIT

# The CPU time of a process so far, in nanoseconds: its threads' that ended too
# (the copy's writer is one), counted in the kernel's clock ticks.
tick=$(getconf CLK_TCK)
cpu() { awk -v t="$tick" '{ sub(/.*\) /, ""); printf "%.0f\n", ($12 + $13) * 1e9 / t }' /proc/"$1"/stat; }

template=$work/template
make_home "$template" "$game" "$bench" || exit 1
copies="home/.local/share/Tarn Level Editor/Recovery"

window_named() {
    local id
    for _ in $(seq 1 600); do
        kill -0 "$2" 2>/dev/null || return 1
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# An X server and the editor (under $1, a wrapper or nothing) on a copy of the
# template home, its level window open: sets $root, $program and $level.
start_editor() {
    root=$work/run
    copy_home "$template" "$root"
    exec 3>"$work/display"
    taskset -c "$core" Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    pids+=("$!")
    exec 3>&-
    for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=:$(head -n 1 "$work/display")
    for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    env $(home_env "$root") taskset -c "$core" $1 "$editor" >"$work/editor.out" 2>&1 &
    program=$!
    pids+=("$program")
    local launch
    launch=$(window_named "Tarn Level Editor" "$program") ||
        { echo "the editor did not start:" >&2; cat "$work/editor.out" >&2; return 1; }
    sleep 3
    eval "$(xdotool getwindowgeometry --shell "$launch")"
    xdotool mousemove --window "$launch" 216 $((HEIGHT - 64)) click 1
    level=$(window_named "Garden Path" "$program") || { echo "the level window did not open" >&2; return 1; }
    sleep 3
}

# A change to the level as the keys make it: a click in its window (which
# takes the keys), then Clear Layer (Ctrl+Backspace) and its question's
# default button.
stroke() {
    xdotool mousemove --window "$level" 320 240 click 1
    sleep 0.5
    xdotool key ctrl+BackSpace
    sleep 1
    xdotool key Return
}

one_run() {
    start_editor "" || return 1
    i0=$(cpu "$program") w0=$(date +%s%N)
    sleep 4
    i1=$(cpu "$program") w1=$(date +%s%N)
    c0=$(cpu "$program") v0=$(date +%s%N)
    stroke
    sleep 4
    c1=$(cpu "$program") v1=$(date +%s%N)
    [ -n "$(ls "$root/$copies"/*.copy 2>/dev/null)" ] || { echo "the stroke made no copy" >&2; return 1; }
    idle() { echo $(((i1 - i0) * ($2 - $1) / (w1 - w0))); }
    echo "$((c1 - c0 - $(idle "$v0" "$v1")))" >>"$results"
    stop
}

results=$work/results
: >"$results"
measure_runs "$runs" 3 stop
python3 - "$results" <<'PY'
import statistics, sys
copy = sorted(int(l) / 1e6 for l in open(sys.argv[1]) if l.strip())
print(f"{len(copy)} runs, CPU ms of the editor less its idle, 1000 x 700 x 9 level: fastest, median")
print(f"{'Clear Layer and its copy':28s} {copy[0]:10.1f} {statistics.median(copy):10.1f}")
PY

# No write while nothing changes: the file calls of the idle editor, a level changed and copied.
start_editor "strace -f -qq -e trace=openat,rename,renameat,renameat2 -o $work/strace" || exit 1
stroke
sleep 4
mark=$(wc -l <"$work/strace")
sleep 5
after=$(tail -n +"$((mark + 1))" "$work/strace" | grep -c -E 'Recovery|O_CREAT|rename' || true)
before=$(head -n "$mark" "$work/strace" | grep -c 'rename.*Recovery' || true)
echo "copies written after the stroke: $before; file writes in 5 s idle after it: $after   goal >= 1, 0  $( ((before >= 1 && after == 0)) && echo ok || echo MISSED)"
