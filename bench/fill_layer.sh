#!/usr/bin/env bash
# A whole layer filled as a designer fills it: the program itself, started
# cold under an Xvfb of its own with a fresh home on the sample game whose
# "Garden Path" is made a dense level of 1000 x 700 cells and 9 layers (the
# first full, the others about 40 % filled with varied pieces), the level
# opened from the launch palette. Each run makes the window show the whole
# level (grown to the largest view, then Ctrl+- down to Whole Level, a pixel a
# cell), takes the Midground piece under a
# right click into the brush, chooses Layer > Box Fill (Ctrl+B) and drags
# over the whole level, all as X events (bench/xdriver.py); then
#   - the time from the button's release to a patch of the view showing the
#     filled layer, as it stays;
#   - the time from Ctrl+Z to the patch as it was before the fill;
# (the pictures read from the X server as fast as it gives them, the clock
# started as the event is sent; the whole window must then show the fill and
# the picture before it again);
#   - the fill redone, the window made its first size again and Ctrl+- down
#     to Whole Level there (1/64), the time from Ctrl+Z to the patch as it stays;
# the fastest and the median of RUNS (5) runs, against 200 ms for the fill
# and, for each undo, one frame (16.7 ms) plus the writes of 700,000 cells.
#   bench/fill_layer.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor_program=$build/TarnLevelEditor
runs=${RUNS:-5}
dense_level=1
source "$here/editor_lib.sh"
open_editor_bench "$editor_program" xdotool Xvfb xdpyinfo python3

# The patch of the view watched: 64 x 64 cells inside the level, clear of the
# box's outline and the pointer.
patch=400,300,64,64
# In the first size at Whole Level the level is 500 x 350 pixels: a patch inside it.
whole_patch=200,150,64,64

one_run() {
    local launch level width height first_size whole whole_ms
    open_level_for_fill "$editor_program" "$core" "$work/run" "$template" || return 1
    local before before_patch outline filled fill undo fill_ms undo_ms
    before=$(picture "$level") && before_patch=$(picture "$level" "$patch") || return 1
    # From the bottom-right cell up past the top-left one (the menu bar above the
    # view): the box is cut to the level.
    drag_over_level
    wait_quiet "$editor" >/dev/null || return 1
    outline=$(picture "$level")
    [ "$outline" != "$before" ] || { echo "the drag showed no outline" >&2; return 1; }
    [ "$(picture "$level" "$patch")" = "$before_patch" ] || { echo "the outline crossed the patch watched" >&2; return 1; }
    fill=$(timed "$level" "$patch" 300 mouseup 1) || { echo "the fill never showed" >&2; return 1; }
    wait_quiet "$editor" >/dev/null || return 1
    filled=$(picture "$level")
    undo=$(timed "$level" "$patch" 300 --to "$before_patch" key ctrl+z) || { echo "the undo never showed" >&2; return 1; }
    wait_quiet "$editor" >/dev/null || return 1
    [ "$filled" != "$before" ] || { echo "the fill changed nothing shown" >&2; return 1; }
    [ "$(picture "$level")" = "$before" ] || { echo "the undo did not bring the picture back" >&2; return 1; }
    read -r fill_ms _ <<<"$fill"
    read -r undo_ms _ <<<"$undo"
    # The undo again at Whole Level in the window's first size, a pixel for
    # each square of 2 x 2 cells: the fill redone, the window its first size,
    # Ctrl+- down to the whole level.
    xsend key ctrl+shift+z
    wait_quiet "$editor" >/dev/null || return 1
    # shellcheck disable=SC2086
    xdotool windowsize "$level" $first_size
    wait_quiet "$editor" >/dev/null || return 1
    xsend key ctrl+minus
    wait_quiet "$editor" >/dev/null || return 1
    [[ $(xdotool getwindowname "$level") == *"(1/64)"* ]] || { echo "Whole Level is not 1/64 in the first size" >&2; return 1; }
    whole=$(timed "$level" "$whole_patch" 300 key ctrl+z) || { echo "the undo at Whole Level never showed" >&2; return 1; }
    read -r whole_ms _ <<<"$whole"
    echo "$fill_ms $undo_ms $whole_ms" >>"$results"
}

run_editor_bench "$runs"

# The yardstick: 700,000 cells written into a layer, in a process of its own on the same core.
writes=$(taskset -c "$core" "$bench" --benchmark_filter='^BM_WriteLayerCells$' --benchmark_repetitions=3 \
    --benchmark_format=json 2>/dev/null | python3 -c 'import json, sys
runs = [b for b in json.load(sys.stdin)["benchmarks"] if b.get("run_type") == "iteration"]
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1}[runs[0]["time_unit"]]
print(min(float(b["real_time"]) for b in runs) * scale)' || echo 0)
summarize "$results" "$writes" <<'PY'
import sys
from bench_summary import line, rows
runs, writes = rows(sys.argv[1]), float(sys.argv[2])
print(f"{len(runs)} runs, a layer of the dense 1000 x 700 x 9 level box-filled")
line("release to the filled layer shown", [float(r[0]) for r in runs], goal=200)
line("Ctrl+Z to the layer shown as before, at Whole Level in the largest view (1/32)", [float(r[1]) for r in runs], goal=1000 / 60 + writes,
     note=f" (a frame + {writes:.1f} of cell writes)")
line("the same at Whole Level in the first view (1/64)", [float(r[2]) for r in runs], goal=1000 / 60 + writes,
     note=f" (a frame + {writes:.1f} of cell writes)")
PY
