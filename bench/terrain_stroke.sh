#!/usr/bin/env bash
# A terrain stroke across a room as a designer drags one: the program itself,
# started cold under an Xvfb of its own with a fresh home on the sample game
# whose "Garden Path" is made a dense level of 1000 x 700 cells and 9 layers
# (bench/fill_layer.sh's), its "Garden Bricks" set given the terrain marks of
# the sample's 16-piece corner set ("Garden Ground"), the level opened from
# the launch palette. Each run grows the window to the largest view (1:1, 32
# pixels a cell), readies the Terrain tool as bench/editor_lib.sh's
# clear_for_terrain does (Garden Bricks chosen, its first piece clicked in the
# palette, the Midground layer cleared, G), presses the button on a cell and
# then moves the
# pointer in one motion 19 cells to the right, a room's width (20 cells), all
# as X events (bench/xdriver.py); then the time from that motion to a patch of
# the view near the stroke's far end showing the painted row and its
# neighbours' pieces, as it stays: the cells painted, their pieces chosen and
# the view drawn again (the picture read from the X server as fast as it gives
# it, the clock started as the motion is sent; the cells under the pointer,
# where the brush's frame blinks, left out); the fastest and the median of
# RUNS (5) runs, against a frame (16.7 ms at 60 Hz).
#   bench/terrain_stroke.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor_program=$build/TarnLevelEditor
runs=${RUNS:-5}
dense_level=1
source "$here/editor_lib.sh"
open_editor_bench "$editor_program" xdotool Xvfb xdpyinfo python3

mark_bricks_as_corner_set "$template"

# The stroke: from (x0, y) of the window to 19 cells of 32 pixels to its right.
x0=48 y=300 x1=$((48 + 19 * 32))
# The patch watched: the four cells ending two cells short of the far end,
# and the rows above and below the stroke, whose corners it changes.
patch=$((x0 + 13 * 32)),$((y - 48)),128,96
# The cells around the pointer at the far end.
pointer=$((x1 - 48)),$((y - 48)),96,96

one_run() {
    open_large_level "$editor_program" "$core" "$work/run" "$template" || return 1
    grow_to_largest_view || return 1
    [[ $(xdotool getwindowname "$level") != *"(1/"* ]] || { echo "the view is not at 1:1" >&2; return 1; }
    clear_for_terrain || return 1
    local cleared shown stroke stroke_ms
    xsend mousemove --window "$level" "$x0" "$y" mousedown 1
    wait_quiet "$editor" >/dev/null || return 1
    cleared=$(picture "$level" "$patch") || return 1
    shown=$(windows_shown)
    stroke=$(timed "$level" "$patch" 300 --ignore "$pointer" mousemove --window "$level" "$x1" "$y") ||
        { echo "the stroke never showed at its far end" >&2; return 1; }
    xsend mouseup 1
    wait_quiet "$editor" >/dev/null || return 1
    acted_alone "$level" "$patch" "$cleared" "$shown" "the stroke" || return 1
    read -r stroke_ms _ <<<"$stroke"
    echo "$stroke_ms" >>"$results"
}

run_editor_bench "$runs"

summarize "$results" <<'PY'
import sys
from bench_summary import line, rows
runs = rows(sys.argv[1])
print(f"{len(runs)} runs, a terrain stroke across a room of the dense 1000 x 700 x 9 level at 1:1")
line("motion to the stroke's far end shown", [float(r[0]) for r in runs], goal=16.7)
PY
