#!/usr/bin/env bash
# The editor left still, as a designer leaves it between two thoughts: the
# program itself started cold under an X server of its own on a fresh home
# whose "Garden Path" is the benches' dense level (bench/DenseLevel.h: 1000 x
# 700 x 9, every layer about 40 % filled), opened from the launch palette,
# the pointer then off every window. Three ways of leaving it, each a fresh
# process every run:
#   - at 1:1;
#   - at Whole Level (View > Whole Level by the menu's keys), once its
#     layers' pictures are made;
#   - with the World window shown (View > World, Ctrl+Shift+W) on the levels
#     file holding 200 more levels (nq_bench's BM_WriteWorldForEditor), the
#     dense level still open.
# After it has come to rest (and 3 s more), the editor's CPU time is read from
# the kernel (/proc, by this script: a process apart from the editor) over
# SECONDS_STILL (20) seconds, as a share of a core. Cold, fastest and median
# of RUNS (5) runs, against 0.2 %.
#   bench/still_editor.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor_program=$build/TarnLevelEditor
runs=${RUNS:-5}
seconds=${SECONDS_STILL:-20}
dense_level=1
export XCORE=${XCORE:-$((core + 1))}
source "$here/editor_lib.sh"
open_editor_bench "$editor_program" xdotool Xvfb xdpyinfo python3

# The same home with the world's 200 levels put beside the dense one, which
# stays the levels file's start level.
world_template=$work/world-template
copy_home "$template" "$world_template"
levels="$world_template/home/.local/share/Tarnhollow Sample/TNH Custom Levels/Sample Adventure.tnhlevels"
cp "$levels/Options.txt" "$work/options"
env $(home_env "$world_template") TARN_EDITOR_TEST_ROOT="$world_template" TARN_BENCH_WORLD=1 \
    QT_QPA_PLATFORM=offscreen "$bench" --benchmark_filter='^BM_WriteWorldForEditor' >"$work/writer.out" 2>&1 || true
[ -f "$levels/World 199.plist" ] || { echo "the world was not written:" >&2; cat "$work/writer.out" >&2; exit 1; }
cp "$work/options" "$levels/Options.txt"
rm -rf "$world_template/tmp"/* "$world_template/runtime"/*

# The share of a core (in %) the editor takes while nothing happens.
still_share() {
    local c0 c1 t0 t1
    c0=$(cpu_of "$editor")
    t0=$(now_ns)
    sleep "$seconds"
    c1=$(cpu_of "$editor")
    t1=$(now_ns)
    kill -0 "$editor" 2>/dev/null || { echo "the editor ended while still" >&2; return 1; }
    python3 -c 'import sys; c0, c1, t0, t1 = map(int, sys.argv[1:]); print(f"{(c1 - c0) / (t1 - t0) * 100:.4f}")' \
        "$c0" "$c1" "$t0" "$t1"
}

# The pointer off every window, the editor at rest, then 3 s more.
leave_still() {
    xdotool mousemove 1910 1070
    wait_quiet "$editor" >/dev/null || { echo "the editor never came to rest" >&2; return 1; }
    sleep 3
}

one_run() {
    local actual whole world title
    # At 1:1.
    open_large_level "$editor_program" "$core" "$work/run" "$template" || return 1
    leave_still || return 1
    actual=$(still_share) || return 1
    stop_editor_run
    # At Whole Level: Alt+W opens View; Up from the menu's end passes Layers,
    # Next Level Window, World, Overview and Go To Cell.
    open_large_level "$editor_program" "$core" "$work/run" "$template" || return 1
    xdotool key --window "$level" alt+w
    sleep 0.3
    xdotool key Up Up Up Up Up Up
    sleep 0.3
    xdotool key Return
    sleep 1
    title=$(xdotool getwindowname "$level")
    [[ $title == *1/* ]] || { echo "Whole Level was not chosen: the title is \"$title\"" >&2; return 1; }
    leave_still || return 1
    whole=$(still_share) || return 1
    stop_editor_run
    # The World window shown over the levels file's 201 levels.
    open_large_level "$editor_program" "$core" "$work/run" "$world_template" || return 1
    xsend mousemove --window "$level" 0 0
    xsend key ctrl+shift+w
    window_named "World of Sample Adventure" "$editor" >/dev/null ||
        { echo "View > World showed no world" >&2; return 1; }
    leave_still || return 1
    world=$(still_share) || return 1
    echo "$actual $whole $world" >>"$results"
}

run_editor_bench "$runs"

summarize "$results" "$seconds" <<'PY'
import sys
from bench_summary import line, rows
runs = rows(sys.argv[1])
print(f"{len(runs)} runs, the editor still for {sys.argv[2]} s on the dense 1000 x 700 x 9 level, its CPU as a share of a core")
line("still at 1:1", [float(r[0]) for r in runs], "%", 0.2, digits=3)
line("still at Whole Level", [float(r[1]) for r in runs], "%", 0.2, digits=3)
line("still with the World window shown on 200 levels more", [float(r[2]) for r in runs], "%", 0.2, digits=3)
PY
