#!/usr/bin/env bash
# Arrows at Whole Level as a keyboard designer meets them: the editor itself
# started cold under an Xvfb of its own on the sample game with its
# 1000 x 700 x 9 level (bench/editor_lib.sh), the level opened from the
# launch palette in its first window (below a pixel a cell at Whole Level;
# WINDOW, as 1040x740, grows it), View > Whole Level chosen by its keys
# (Alt+W, the arrows, Return), K for the cell cursor, Q for the Select tool
# (no brush frame blinks round the cursor) and Ctrl and the arrows to the
# level's middle, all as X events.
# Measured in each run:
#   - one Right: from the press until the picture of a band of the view round
#     the cursor (60 pixels wide), read from the X server as fast as it gives
#     it, has changed (the first change) and stays the same for 300 ms, and
#     the editor's CPU for it less its idle CPU (bench/editor_lib.sh,
#     timed_settle);
#   - PRESSES (76) presses of Right sent 33 ms apart (30 a second, as a held
#     arrow repeats): the cells the cursor moved, read from the window's
#     title (it names the cursor's cell) once the editor is quiet, and the
#     editor's CPU a press.
# The fastest and the median of RUNS (5) runs; the arrow's first change set
# against a frame (16.7 ms), the cells moved against the presses sent.
#   bench/held_arrows.sh [build folder, default build-release] [core, default 2]
# EDITOR names another editor program to run on the same setup (an earlier
# build's, say), for a comparison. OUTS=N takes the view N steps of Ctrl+-
# out from 1:1 instead of Whole Level (OUTS=0: at 1:1).
source "$(dirname "$0")/bench_args.sh"
editor_program=${EDITOR:-$build/TarnLevelEditor}
runs=${RUNS:-5}
presses=${PRESSES:-76}
window_size=${WINDOW:-}
outs=${OUTS:-}
# The X server on a core of its own (XCORE, the next one): the pictures read
# from it as fast as it gives them must not take the program's core.
export XCORE=${XCORE:-$((core + 1))}
source "$here/editor_lib.sh"
open_editor_bench "$editor_program" xdotool Xvfb xdpyinfo python3

# The cursor's cell and the scale as the level window's title gives them:
# "column row divisor", or false.
cursor_cell() {
    xdotool getwindowname "$level" | sed -e '/(1\//!s/ cell / (1\/1) cell /' |
        sed -n 's/.*(1\/\([0-9]*\)).*cell \([0-9]*\), \([0-9]*\).*/\2 \3 \1/p' | grep .
}

one_run() {
    local width height cell column row divisor column1 row1 ignored moved settled c0 c1 x band
    open_large_level "$editor_program" "$core" "$work/run" "$template" || return 1
    [ -n "$window_size" ] && xdotool windowsize "$level" "${window_size%x*}" "${window_size#*x}"
    # The pointer off the window: the cursor alone stands for it.
    xdotool mousemove 1910 1070
    wait_quiet "$editor" >/dev/null || { echo "the level window never came to rest" >&2; return 1; }
    if [ -z "$outs" ]; then
        # Alt+W opens View; Up from the menu's end passes Layers, Next Level
        # Window, Overview and Go To Cell.
        xsend key alt+w sleep 0.3 key Up Up Up Up Up sleep 0.3 key Return
    elif ((outs > 0)); then
        xsend key $(for _ in $(seq 1 "$outs"); do echo ctrl+minus; done)
    fi
    wait_quiet "$editor" >/dev/null || { echo "the scale never came to rest" >&2; return 1; }
    # Q takes the Select tool, whose press draws no blinking brush frame: the
    # arrows change only the cursor's frame in the picture.
    # Ctrl and the arrows take the cursor a room at a time to the level's middle.
    xsend key k sleep 0.3 key q $(for _ in $(seq 1 25); do echo ctrl+Right ctrl+Down; done)
    wait_quiet "$editor" >/dev/null || { echo "keyboard mode never came to rest" >&2; return 1; }
    cell=$(cursor_cell) ||
        { echo "the title names no cell at a reduced scale: \"$(xdotool getwindowname "$level")\"" >&2; return 1; }
    read -r column row divisor <<<"$cell"
    read -r width height <<<"$(xdrive size "$level")"
    # A band of the view, its whole height, round the cursor's column.
    band=60
    x=$((column * 32 / divisor - 30))
    if [ -n "$outs" ]; then
        # The view scrolled to keep the cursor at its right edge: half a
        # view back to the left, the view stays where it is for the arrow.
        local back=$((width * divisor / 64))
        xsend key $(for _ in $(seq 1 "$back"); do echo Left; done)
        wait_quiet "$editor" >/dev/null || return 1
        cell=$(cursor_cell) || return 1
        read -r column row divisor <<<"$cell"
        band=120
        x=$((width - (back + 1) * 32 / divisor - 44))
    fi
    if ((x < 0)); then x=0; fi
    if ((x + band > width)); then x=$((width - band)); fi
    settled=$(timed_settle "$editor" "$level" "$x,0,$band,$height" key Right) ||
        { echo "Right changed nothing shown" >&2; return 1; }
    wait_quiet "$editor" >/dev/null || return 1
    cell=$(cursor_cell) || return 1
    read -r column1 row1 ignored <<<"$cell"
    ((column1 == column + 1 && row1 == row)) ||
        { echo "Right took the cursor from $column, $row to $column1, $row1" >&2; return 1; }

    c0=$(cpu_of "$editor")
    xsend key --delay 33 $(for _ in $(seq 1 "$presses"); do echo Right; done)
    wait_quiet "$editor" >/dev/null || { echo "the presses never came to rest" >&2; return 1; }
    c1=$(cpu_of "$editor")
    cell=$(cursor_cell) || return 1
    read -r moved row ignored <<<"$cell"
    moved=$((moved - column1))
    echo "$settled $presses $moved $(((c1 - c0) / presses)) 1/$divisor" >>"$results"
}

run_editor_bench "$runs"

summarize "$results" "${window_size:-first}" <<'PY'
import sys
from bench_summary import line
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
for ms, first, cpu, picture, waited, sent, moved, press_ns, scale in rows:
    print(f"Right at {scale}: first change {float(first):7.1f} ms, settled {float(ms):7.1f} ms, "
          f"{float(cpu):6.1f} ms CPU, {float(waited):6.1f} ms waiting for a core; "
          f"{sent} presses at 30 a second moved {moved} cells, {int(press_ns) / 1e6:6.1f} ms CPU a press")
print(f"{len(rows)} runs, arrows at {rows[0][8] if rows else '?'} on 1000 x 700 x 9 in the {sys.argv[2]} window")
line("an arrow to the first change", [float(r[1]) for r in rows], goal=16.7)
line("an arrow to the settled picture", [float(r[0]) for r in rows])
line("the editor's CPU for an arrow", [float(r[2]) for r in rows])
line("the editor's threads waiting for a core meanwhile", [float(r[4]) for r in rows])
line("cells moved by the presses sent", [int(r[6]) for r in rows], unit="", digits=0)
line("presses sent less cells moved", [int(r[5]) - int(r[6]) for r in rows], unit="", goal=0, digits=0)
line("the editor's CPU a press", [int(r[7]) / 1e6 for r in rows])
PY
