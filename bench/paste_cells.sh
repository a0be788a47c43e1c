#!/usr/bin/env bash
# A whole level carried under the pointer as a designer pastes it: the
# program itself, started cold under an Xvfb of its own with a fresh home on
# the sample game whose "Garden Path" is made 1000 x 700 cells and 9 layers,
# the level opened from the launch palette and zoomed out (Ctrl+- three times:
# a cell is 4 pixels), Layer > Select Cells by its key, Select All Cells and
# Copy Cells by theirs, then Paste Cells with the pointer over the view. The
# block's pieces follow the pointer; measured, the first move of the pointer
# by a cell: from the move to the window's picture showing the block there.
# The fastest and the median of RUNS (5) runs, against one frame (16.7 ms).
#   bench/paste_cells.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor_program=${EDITOR:-$build/TarnLevelEditor}
runs=${RUNS:-5}
source "$here/editor_lib.sh"
open_editor_bench "$editor_program" xdotool Xvfb python3
write_picture_timer

one_run() {
    local root=$work/run
    local launch level before carried ms
    open_large_level "$editor_program" "$core" "$root" "$template" || return 1
    xdotool mousemove --window "$level" 300 200
    xdotool key ctrl+minus ctrl+minus ctrl+minus q shift+ctrl+a shift+ctrl+c
    wait_quiet "$editor" >/dev/null || { echo "the copy never came to rest" >&2; return 1; }
    before=$(picture "$level")
    xdotool key shift+ctrl+v
    wait_quiet "$editor" >/dev/null || { echo "the paste never came to rest" >&2; return 1; }
    carried=$(picture "$level")
    [ "$carried" != "$before" ] || { echo "Paste Cells showed nothing under the pointer" >&2; return 1; }
    ms=$(FROM="$carried" timed "$level" mousemove --window "$level" 304 200) ||
        { echo "the block never followed the pointer" >&2; return 1; }
    echo "$ms" >>"$results"
}

run_editor_bench "$runs"

python3 - "$results" <<'PY'
import statistics, sys
ms = sorted(float(line) for line in open(sys.argv[1]) if line.strip())
lo, med = ms[0], statistics.median(ms)
print(f"{len(ms)} runs")
print(f"{'1000 x 700 x 9 cells carried a cell on, move to the screen':60s} min {lo:8.1f}  median {med:8.1f} ms"
      f"  goal <= 16.7 {'ok' if med <= 16.7 else 'MISSED'}")
PY
