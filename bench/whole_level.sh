#!/usr/bin/env bash
# View > Whole Level as a designer meets it: the editor itself started cold
# under an Xvfb of its own on the sample game with its 1000 x 700 x 9 level
# (bench/editor_lib.sh), the level opened from the launch palette, its window
# grown to WINDOW (1040x740, room for the level at a pixel a cell), the View
# menu opened from the keyboard (Alt+W) and Whole Level chosen by its keys
# (the arrows, then Return), all as X events. Measured: from the Return until
# the window's picture, read from the X server as fast as it gives it (a
# patch of the view clear of the menu), has changed and stays the same (for
# 300 ms): the time of its first reading of
# the last picture; and the editor's CPU time over that while, less its idle
# CPU (bench/editor_lib.sh, timed_settle). The title must then give a reduced
# scale. The fastest and the median of RUNS (5) runs are set against 100 ms.
#   bench/whole_level.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor_program=$build/TarnLevelEditor
runs=${RUNS:-5}
window_size=${WINDOW:-1040x740}
# The X server on a core of its own (XCORE, the next one): the pictures read
# from it as fast as it gives them must not take the program's core.
export XCORE=${XCORE:-$((core + 1))}
source "$here/editor_lib.sh"
open_editor_bench "$editor_program" xdotool Xvfb xdpyinfo python3

one_run() {
    local launch level title settled
    open_large_level "$editor_program" "$core" "$work/run" "$template" || return 1
    xdotool windowsize "$level" "${window_size%x*}" "${window_size#*x}"
    # The pointer off the window: no brush frame, no menu chosen by hovering.
    xdotool mousemove 1910 1070
    wait_quiet "$editor" >/dev/null || { echo "the grown window never came to rest" >&2; return 1; }
    # Alt+W opens View; Up from the menu's end passes Layers, Next Level
    # Window, World, Overview and Go To Cell.
    xdotool key --window "$level" alt+w
    sleep 0.3
    xdotool key Up Up Up Up Up Up
    sleep 0.3
    # A patch of the view clear of the menu is watched (bench/xdriver.py).
    settled=$(timed_settle "$editor" "$level" 600,300,200,200 key Return) ||
        { echo "Whole Level changed nothing shown" >&2; return 1; }
    title=$(xdotool getwindowname "$level")
    [[ $title == *1/* ]] || { echo "Whole Level was not chosen: the title is \"$title\"" >&2; return 1; }
    echo "$settled $title" >>"$results"
}

run_editor_bench "$runs"

summarize "$results" "$window_size" <<'PY'
import sys
from bench_summary import line
rows = [line.split(None, 5) for line in open(sys.argv[1]) if line.strip()]
for ms, first, cpu, picture, waited, title in rows:
    print(f"Return to the whole level: first change {float(first):7.1f} ms, settled {float(ms):7.1f} ms, "
          f"{float(cpu):6.1f} ms CPU, {float(waited):6.1f} ms waiting for a core, picture {picture[:12]}"
          f"   ({title.strip()})")
print(f"{len(rows)} runs, View > Whole Level on 1000 x 700 x 9 in a {sys.argv[2]} window")
line("the Return to the first change", [float(r[1]) for r in rows])
line("the Return to the settled picture", [float(r[0]) for r in rows], goal=100)
line("the editor's CPU for it", [float(r[2]) for r in rows])
line("the editor's threads waiting for a core meanwhile", [float(r[4]) for r in rows])
PY
