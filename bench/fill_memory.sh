#!/usr/bin/env bash
# What twenty whole-layer fills, each undone, leave in memory, as a designer
# makes them: the program itself, started cold under an Xvfb of its own with a
# fresh home on the sample game whose "Garden Path" is made 1000 x 700 cells
# and 9 layers, the level opened from the launch palette, the window grown and
# zoomed out to a pixel a cell, the Midground piece under a right click taken
# into the brush and Layer > Box Fill (Ctrl+B) chosen; then FILLS (20) times a
# drag over the whole level and Ctrl+Z, all as X events (bench/xdriver.py),
# the editor left to come to rest (its recovery copies made) after each. Read:
# the editor's resident memory (VmRSS) after the first fill and its undo, and
# after the last; the fastest (least) and the median of RUNS (5) runs of the
# growth between them, against 10 MB.
#   bench/fill_memory.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor_program=$build/TarnLevelEditor
runs=${RUNS:-5}
fills=${FILLS:-20}
source "$here/editor_lib.sh"
open_editor_bench "$editor_program" xdotool Xvfb xdpyinfo python3

rss_of() { awk '/^VmRSS:/ { print $2 }' /proc/"$1"/status; }

one_run() {
    local launch level width height first last before i
    open_level_for_fill "$editor_program" "$core" "$work/run" "$template" || return 1
    before=$(picture "$level") || return 1
    for i in $(seq 1 "$fills"); do
        drag_over_level mouseup 1
        wait_quiet "$editor" >/dev/null || return 1
        [ "$(picture "$level")" != "$before" ] || { echo "fill $i changed nothing shown" >&2; return 1; }
        xsend key ctrl+z
        wait_quiet "$editor" >/dev/null || return 1
        # The copy of the undone state comes after its settle: the editor at rest again.
        sleep 1.5
        wait_quiet "$editor" >/dev/null || return 1
        [ "$(picture "$level")" = "$before" ] || { echo "undo $i did not bring the picture back" >&2; return 1; }
        [ "$i" = 1 ] && first=$(rss_of "$editor")
    done
    last=$(rss_of "$editor")
    echo "$first $last" >>"$results"
}

run_editor_bench "$runs"

summarize "$results" "$fills" <<'PY'
import sys
from bench_summary import line, rows
runs = rows(sys.argv[1])
for first, last in runs:
    print(f"after one fill undone {float(first) / 1024:7.1f} MB, after {sys.argv[2]} {float(last) / 1024:7.1f} MB")
print(f"{len(runs)} runs, {sys.argv[2]} whole-layer fills of the 1000 x 700 x 9 level, each undone")
line("resident memory grown from the first to the last", [(float(r[1]) - float(r[0])) / 1024 for r in runs],
     unit="MB", goal=10)
PY
