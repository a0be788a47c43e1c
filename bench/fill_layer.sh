#!/usr/bin/env bash
# A whole layer filled as a designer fills it: the program itself, started
# cold under an Xvfb of its own with a fresh home on the sample game whose
# "Garden Path" is made the benches' dense level (bench/DenseLevel.h: 1000 x
# 700 cells, 9 layers each about 40 % filled, single empty cells and pairs
# everywhere, 256 pieces of one set), the level opened from the launch
# palette. Each run makes the window show the whole level (grown to the
# largest view, then Ctrl+- down to Whole Level, a pixel a cell), takes the
# piece under a right click into the brush and chooses Layer > Box Fill
# (Ctrl+B); then for a middle layer (Midground, the key 3) and the top one
# (Stamps, the key 8) in turn, the layer chosen by its key, a drag over the
# whole level, all as X events (bench/xdriver.py):
#   - the time from the button's release to the last picture the editor
#     sends for the fill (the X server's DAMAGE rectangles of the window,
#     none for 300 ms after it);
#   - the time from Ctrl+Z to the last picture of the undo, the window then
#     as it was before the fill;
# then, Stamps' fill redone, the window made its first size again and Ctrl+-
# down to Whole Level there (1/64), the time from Ctrl+Z to its last picture.
# The clock starts as the event is sent; the whole window must then show the
# fill and the picture before it again. Cold (the first run), the fastest and
# the median of RUNS (5) runs, against 200 ms for the fill and, for each
# undo, one frame (16.7 ms) plus the writes of 700,000 cells.
# With DETAILS set, each timing is printed whole as well (bench/xdriver.py's
# damaged: last and first picture, hash, CPU, waiting for a core, rectangles).
#   bench/fill_layer.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor_program=$build/TarnLevelEditor
runs=${RUNS:-5}
dense_level=1
# The X server on a core of its own (XCORE, the next one).
export XCORE=${XCORE:-$((core + 1))}
source "$here/editor_lib.sh"
open_editor_bench "$editor_program" xdotool Xvfb xdpyinfo python3

# A patch of the view read once the drawing ended: 64 x 64 cells inside the
# level, clear of the box's outline and the pointer.
patch=400,300,64,64
# In the first size at Whole Level the level is 500 x 350 pixels: a patch inside it.
whole_patch=200,150,64,64

# The layer of the key $1 filled and the fill undone, timed: "fill_ms undo_ms".
fill_and_undo() {
    local before before_patch outline filled fill undo fill_ms undo_ms
    xsend mousemove --window "$level" 300 200 key "$1" mousemove --window "$level" 0 0
    wait_quiet "$editor" >/dev/null || return 1
    before=$(picture "$level") && before_patch=$(picture "$level" "$patch") || return 1
    # From the bottom-right cell up past the top-left one (the menu bar above the
    # view): the box is cut to the level.
    drag_over_level
    wait_quiet "$editor" >/dev/null || return 1
    outline=$(picture "$level")
    [ "$outline" != "$before" ] || { echo "the drag showed no outline" >&2; return 1; }
    fill=$(damaged "$level" "$patch" 300 --cpu "$editor" mouseup 1) || { echo "the fill of layer $1 never showed" >&2; return 1; }
    wait_quiet "$editor" >/dev/null || return 1
    filled=$(picture "$level")
    undo=$(damaged "$level" "$patch" 300 --to "$before_patch" --cpu "$editor" key ctrl+z) ||
        { echo "the undo of layer $1 never showed" >&2; return 1; }
    wait_quiet "$editor" >/dev/null || return 1
    [ "$filled" != "$before" ] || { echo "the fill of layer $1 changed nothing shown" >&2; return 1; }
    [ "$(picture "$level")" = "$before" ] || { echo "the undo of layer $1 did not bring the picture back" >&2; return 1; }
    read -r fill_ms _ <<<"$fill"
    read -r undo_ms _ <<<"$undo"
    echo "layer $1: fill $fill; undo $undo" >>"$work/details"
    echo "$fill_ms $undo_ms"
}

one_run() {
    local launch level width height first_size whole whole_ms middle top
    open_level_for_fill "$editor_program" "$core" "$work/run" "$template" || return 1
    middle=$(fill_and_undo 3) || return 1
    top=$(fill_and_undo 8) || return 1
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
    whole=$(damaged "$level" "$whole_patch" 300 --cpu "$editor" key ctrl+z) || { echo "the undo at Whole Level never showed" >&2; return 1; }
    read -r whole_ms _ <<<"$whole"
    echo "1/64: undo $whole" >>"$work/details"
    echo "$middle $top $whole_ms" >>"$results"
}

run_editor_bench "$runs"
# Each timing whole: last and first picture, hash, CPU, waiting, rectangles.
[ -z "${DETAILS:-}" ] || cat "$work/details"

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
print(f"{len(runs)} runs, a layer of the dense 1000 x 700 x 9 level box-filled, each timed to its last picture")
undo = dict(goal=1000 / 60 + writes, note=f" (a frame + {writes:.1f} of cell writes)")
for at, name in ((0, "Midground"), (2, "Stamps (the top layer)")):
    line(f"{name}: release to the filled layer's last picture", [float(r[at]) for r in runs], goal=200)
    line(f"{name}: Ctrl+Z to the last picture, Whole Level at 1/32", [float(r[at + 1]) for r in runs], **undo)
line("Stamps: the same at Whole Level in the first view (1/64)", [float(r[4]) for r in runs], **undo)
PY
