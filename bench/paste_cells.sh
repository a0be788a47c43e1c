#!/usr/bin/env bash
# A whole level carried under the pointer as a designer pastes it: the
# program itself, started cold under an Xvfb of its own with a fresh home on
# the sample game whose "Garden Path" is made 1000 x 700 cells and 9 layers,
# the level opened from the launch palette and zoomed out (Ctrl+- three times:
# a cell is 4 pixels), Layer > Select Cells by its key, Select All Cells and
# Copy Cells by theirs, then Paste Cells with the pointer over the view. The
# block's pieces follow the pointer; measured, the first move of the pointer
# by a cell (an X event, bench/xdriver.py): from the move, the clock started
# as it is sent, to a patch of the view showing the block there as it stays.
# The fastest and the median of RUNS (5) runs, against one frame (16.7 ms).
#   bench/paste_cells.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor_program=${EDITOR:-$build/TarnLevelEditor}
runs=${RUNS:-5}
source "$here/editor_lib.sh"
open_editor_bench "$editor_program" xdotool Xvfb xdpyinfo python3

# The patch of the view watched: cells of the carried block near the pointer.
patch=300,240,100,100

one_run() {
    local root=$work/run
    local launch level before carried moved ms
    open_large_level "$editor_program" "$core" "$root" "$template" || return 1
    xsend mousemove --window "$level" 300 200 key ctrl+minus ctrl+minus ctrl+minus q shift+ctrl+a shift+ctrl+c
    wait_quiet "$editor" >/dev/null || { echo "the copy never came to rest" >&2; return 1; }
    before=$(picture "$level") || return 1
    xsend key shift+ctrl+v
    wait_quiet "$editor" >/dev/null || { echo "the paste never came to rest" >&2; return 1; }
    carried=$(picture "$level") || return 1
    [ "$carried" != "$before" ] || { echo "Paste Cells showed nothing under the pointer" >&2; return 1; }
    moved=$(timed "$level" "$patch" 300 mousemove --window "$level" 304 200) ||
        { echo "the block never followed the pointer" >&2; return 1; }
    read -r ms _ <<<"$moved"
    echo "$ms" >>"$results"
}

run_editor_bench "$runs"

summarize "$results" <<'PY'
import sys
from bench_summary import line, rows
ms = [float(r[0]) for r in rows(sys.argv[1])]
print(f"{len(ms)} runs")
line("1000 x 700 x 9 cells carried a cell on, move to the screen", ms, goal=1000 / 60)
PY
