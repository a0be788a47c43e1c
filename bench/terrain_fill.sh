#!/usr/bin/env bash
# A whole layer filled with a terrain as a designer fills it: the program
# itself, started cold under an Xvfb of its own with a fresh home on the
# sample game whose "Garden Path" is made a dense level of 1000 x 700 cells
# and 9 layers (bench/fill_layer.sh's), its "Garden Bricks" set given the
# terrain marks of the sample's 16-piece corner set ("Garden Ground"), the
# level opened from the launch palette. Each run makes the window show the
# whole level (grown to the largest view, then Ctrl+- down to Whole Level, a
# pixel a cell), readies the Terrain tool as bench/editor_lib.sh's
# clear_for_terrain does (Garden Bricks chosen, its first piece clicked in
# the palette, the Midground layer cleared, G) and Flood Fill
# (Ctrl+Shift+F), all as X events (bench/xdriver.py); then the time from the
# click on the empty layer
# to a patch of the view showing the layer filled, as it stays: the editor's
# whole step, the terrain painted, the step recorded for Undo and the view
# drawn again
# (the picture read from the X server as fast as it gives it, the clock
# started as the click is sent); the fastest and the median of RUNS (5) runs,
# against 300 ms.
#   bench/terrain_fill.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor_program=$build/TarnLevelEditor
runs=${RUNS:-5}
dense_level=1
source "$here/editor_lib.sh"
open_editor_bench "$editor_program" xdotool Xvfb xdpyinfo python3

mark_bricks_as_corner_set "$template"

# The patch of the view watched: 64 x 64 cells inside the level, clear of the pointer.
patch=400,300,64,64

one_run() {
    open_large_level "$editor_program" "$core" "$work/run" "$template" || return 1
    grow_to_largest_view || return 1
    xsend mousemove --window "$level" 500 350 key ctrl+minus ctrl+minus ctrl+minus ctrl+minus ctrl+minus \
        ctrl+minus
    wait_quiet "$editor" >/dev/null || return 1
    [[ $(xdotool getwindowname "$level") == *"(1/32)"* ]] || { echo "the view is not at Whole Level" >&2; return 1; }
    clear_for_terrain ctrl+shift+f || return 1
    local cleared shown fill fill_ms
    cleared=$(picture "$level" "$patch") || return 1
    shown=$(windows_shown)
    xsend mousemove --window "$level" 200 150
    wait_quiet "$editor" >/dev/null || return 1
    fill=$(timed "$level" "$patch" 300 click 1) || { echo "the terrain fill never showed" >&2; return 1; }
    wait_quiet "$editor" >/dev/null || return 1
    acted_alone "$level" "$patch" "$cleared" "$shown" "the fill" || return 1
    read -r fill_ms _ <<<"$fill"
    echo "$fill_ms" >>"$results"
}

run_editor_bench "$runs"

summarize "$results" <<'PY'
import sys
from bench_summary import line, rows
runs = rows(sys.argv[1])
print(f"{len(runs)} runs, a cleared layer of the dense 1000 x 700 x 9 level flood-filled with a terrain")
line("click to the filled layer shown", [float(r[0]) for r in runs], goal=300)
PY
