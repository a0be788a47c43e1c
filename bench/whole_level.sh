#!/usr/bin/env bash
# View > Whole Level as a designer meets it: the editor itself started cold
# under an Xvfb of its own on the sample game with its 1000 x 700 x 9 level
# made the benches' dense one (bench/DenseLevel.h: every layer about 40 %
# filled), the level opened from the launch palette, its window grown to
# WINDOW (1040x740, room for the level at a pixel a cell), the View menu
# opened from the keyboard (Alt+W) and Whole Level chosen by its keys (the
# arrows, then Return), all as X events. Measured: from the Return to the
# last picture the editor sends (the X server's DAMAGE rectangles of the
# window, none for 300 ms after it), and the editor's CPU time over that
# while. The title must then give a reduced scale. Then the memory given
# back: View > Actual Size chosen the same way, and once the layers' pictures
# kept for Whole Level were let go (5 s after) the editor's resident memory
# is set against what it held at 1:1 before Whole Level (within 5 MB). Cold
# (the first run), the fastest and the median of RUNS (5) runs, against
# 100 ms and 5 MB.
#   bench/whole_level.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor_program=$build/TarnLevelEditor
runs=${RUNS:-5}
window_size=${WINDOW:-1040x740}
dense_level=1
# The X server on a core of its own (XCORE, the next one): the pictures read
# from it as fast as it gives them must not take the program's core.
export XCORE=${XCORE:-$((core + 1))}
source "$here/editor_lib.sh"
open_editor_bench "$editor_program" xdotool Xvfb xdpyinfo python3

# The editor's resident memory, in kilobytes.
resident_of() { awk '/^VmRSS:/ { print $2 }' /proc/"$1"/status; }

one_run() {
    local launch level title settled before whole after
    open_large_level "$editor_program" "$core" "$work/run" "$template" || return 1
    xdotool windowsize "$level" "${window_size%x*}" "${window_size#*x}"
    # The pointer off the window: no brush frame, no menu chosen by hovering.
    xdotool mousemove 1910 1070
    wait_quiet "$editor" >/dev/null || { echo "the grown window never came to rest" >&2; return 1; }
    before=$(resident_of "$editor")
    # Alt+W opens View; Up from the menu's end passes Layers, Next Level
    # Window, World, Overview and Go To Cell.
    xdotool key --window "$level" alt+w
    sleep 0.3
    xdotool key Up Up Up Up Up Up
    sleep 0.3
    # A patch of the view clear of the menu is read once the drawing ended.
    settled=$(damaged "$level" 600,300,200,200 300 --cpu "$editor" key Return) ||
        { echo "Whole Level changed nothing shown" >&2; return 1; }
    title=$(xdotool getwindowname "$level")
    [[ $title == *1/* ]] || { echo "Whole Level was not chosen: the title is \"$title\"" >&2; return 1; }
    # The layers' pictures made while the editor rests, then back to 1:1 (one
    # more Up: Actual Size, above Whole Level).
    wait_quiet "$editor" >/dev/null || return 1
    whole=$(resident_of "$editor")
    xdotool key --window "$level" alt+w
    sleep 0.3
    xdotool key Up Up Up Up Up Up Up Return
    wait_quiet "$editor" >/dev/null || return 1
    title=$(xdotool getwindowname "$level")
    [[ $title != *1/* ]] || { echo "Actual Size was not chosen: the title is \"$title\"" >&2; return 1; }
    sleep 6
    wait_quiet "$editor" >/dev/null || return 1
    after=$(resident_of "$editor")
    echo "$settled $before $whole $after $title" >>"$results"
}

run_editor_bench "$runs"

summarize "$results" "$window_size" <<'PY'
import sys
from bench_summary import line
rows = [line.split(None, 9) for line in open(sys.argv[1]) if line.strip()]
for last, first, picture, cpu, waited, count, before, whole, after, title in rows:
    print(f"Return to the whole level: first picture {float(first):7.1f} ms, last {float(last):7.1f} ms "
          f"({count} rectangles), {float(cpu):6.1f} ms CPU, {float(waited):6.1f} ms waiting for a core; "
          f"memory {int(before) // 1024} MB at 1:1, {int(whole) // 1024} MB at Whole Level, "
          f"{int(after) // 1024} MB back at 1:1   ({title.strip()})")
print(f"{len(rows)} runs, View > Whole Level on the dense 1000 x 700 x 9 level in a {sys.argv[2]} window")
line("the Return to the first picture", [float(r[1]) for r in rows])
line("the Return to the last picture", [float(r[0]) for r in rows], goal=100)
line("the editor's CPU for it", [float(r[3]) for r in rows])
line("the editor's threads waiting for a core meanwhile", [float(r[4]) for r in rows])
line("memory held at Whole Level beyond 1:1", [(int(r[7]) - int(r[6])) / 1024 for r in rows], unit="MB")
line("memory held back at 1:1 beyond before", [(int(r[8]) - int(r[6])) / 1024 for r in rows], unit="MB",
     goal=5)
PY
