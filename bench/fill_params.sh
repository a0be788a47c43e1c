#!/usr/bin/env bash
# Flood Fill with a marker that carries parameters, as a designer fills: the
# program itself, started cold under an Xvfb of its own with a fresh home on
# the sample game whose "Garden Path" is an empty level of 200 x 150 cells,
# then one of 600 x 500 (ten times the cells), with note markers and their
# notes on its Stamps layer (BM_WriteParamsLevelForEditor). Each run opens the
# level from the launch palette, makes the Stamps layer current (8), picks a
# note marker up with a right click, chooses Layer > Flood Fill
# (Ctrl+Shift+F) and clicks an empty cell: every other Stamps cell (29,990
# and 299,990) takes the marker and its own copy of the note, all as X
# events (bench/xdriver.py); then
#   - the time from the click to a patch of the view showing the fill, as
#     it stays, and the editor's CPU time meanwhile;
#   - the time from Ctrl+Z to the patch as it was before the fill;
# the fastest and the median of RUNS (5) runs of each size, against 200 ms
# for the smaller fill and ten times its median for the larger.
#   bench/fill_params.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor_program=$build/TarnLevelEditor
runs=${RUNS:-5}
source "$here/editor_lib.sh"
open_editor_bench "$editor_program" xdotool Xvfb xdpyinfo python3

# A home like the template whose "Garden Path" is the level of $2 cells.
params_home() {
    copy_home "$template" "$1"
    env $(home_env "$1") TARN_EDITOR_TEST_ROOT="$1" TARN_BENCH_PARAMS_SIZE="$2" QT_QPA_PLATFORM=offscreen \
        "$bench" --benchmark_filter='^BM_WriteParamsLevelForEditor' >"$1/writer.out" 2>&1 || true
    if ! grep -q BM_WriteParamsLevelForEditor "$1/writer.out" || grep -q "ERROR OCCURRED" "$1/writer.out"; then
        echo "the $2 level was not written:" >&2
        cat "$1/writer.out" >&2
        return 1
    fi
    rm -rf "$1/tmp"/* "$1/runtime"/* "$1/writer.out"
}

# The patch of the view watched: 64 x 64 pixels of empty cells, clear of the
# markers, of the click and of the pointer after it.
patch=400,200,64,64

one_run() {
    local root=$work/run
    local launch level before_patch fill undo
    open_large_level "$editor_program" "$core" "$root" "$home" || return 1
    # The Stamps layer; the marker under the pointer picked up by a right click.
    xsend key 8 mousemove --window "$level" $((8 * 32 + 16)) $((6 * 32 + 16)) click 3 sleep 0.5 key ctrl+shift+f
    wait_quiet "$editor" >/dev/null || return 1
    xsend mousemove --window "$level" 0 0
    wait_quiet "$editor" >/dev/null || return 1
    before_patch=$(picture "$level" "$patch") || return 1
    # The click, then the pointer off the view (over the menu bar): no brush
    # frame blinks in the pictures.
    fill=$(timed "$level" "$patch" 300 --cpu "$editor" --limit 600000 mousemove --window "$level" 100 380 \
        click 1 mousemove --window "$level" 0 0) || { echo "the fill never showed" >&2; return 1; }
    wait_quiet "$editor" >/dev/null || return 1
    undo=$(timed "$level" "$patch" 300 --to "$before_patch" --limit 600000 key ctrl+z) ||
        { echo "the undo never showed" >&2; return 1; }
    wait_quiet "$editor" >/dev/null || return 1
    local fill_ms cpu_ms undo_ms
    read -r fill_ms _ _ cpu_ms _ <<<"$fill"
    read -r undo_ms _ <<<"$undo"
    echo "$size $fill_ms $cpu_ms $undo_ms" >>"$results"
}

all=$work/all
: >"$all"
for size in 200x150 600x500; do
    home=$work/home-$size
    params_home "$home" "$size" || exit 1
    run_editor_bench "$runs"
    cat "$results" >>"$all"
    rm -rf "$home" "$work/run"
done

summarize "$all" <<'PY'
import statistics, sys
from bench_summary import line, rows
runs = rows(sys.argv[1])
small = [r for r in runs if r[0] == "200x150"]
large = [r for r in runs if r[0] == "600x500"]
print(f"{len(small)} + {len(large)} runs, an empty Stamps layer flooded with a note marker and its note")
line("29,990 cells: click to the fill shown", [float(r[1]) for r in small], goal=200)
line("29,990 cells: the editor's CPU meanwhile", [float(r[2]) for r in small])
line("29,990 cells: Ctrl+Z to the layer shown as before", [float(r[3]) for r in small])
ten = 10 * statistics.median(float(r[1]) for r in small) if small else None
line("299,990 cells: click to the fill shown", [float(r[1]) for r in large], goal=ten,
     note=" (ten times the smaller's median)")
line("299,990 cells: the editor's CPU meanwhile", [float(r[2]) for r in large])
line("299,990 cells: Ctrl+Z to the layer shown as before", [float(r[3]) for r in large])
PY
