#!/usr/bin/env bash
# A layer hidden at 1:1 as a designer hides it, beside the general tile-map
# editor Debian packages (tiled) on the same map. Each run starts, under an
# Xvfb of its own (on the next core), first the editor itself cold on the
# sample game with its 1000 x 700 x 9 level made dense (every layer about 40 %
# filled, single empty cells and pairs; bench/DenseLevel.h), its
# level window grown to the largest view (1000 x 700 pixels), tiled's window
# sized to a map view about the same, the Midground layer chosen (the key
# 3), then Ctrl+Shift+4, the key that hides it; then tiled cold on a fresh
# home with the same level written as its map (bench/yardstick/LevelAsTmx.cpp),
# its Properties and Project docks closed so that its map view is about the
# editor's, Normal Size (Ctrl+0), and a click on the eye of the map's layer 3
# (Midground) in its Layers dock. All of it is X events (xdotool; the timed
# key and click through bench/xdriver.py, the clock started as each is sent).
# Measured for each program: from the key (the click) until a patch of the
# view showing Midground pieces, read from the X server as fast as it gives
# it, has changed and stays the same (for 300 ms); and the process's CPU time
# up to that picture, less its idle CPU over as long. The fastest and the
# median of RUNS (5) runs, set against one frame (16.7 ms) and 0.5x tiled's CPU.
#   bench/hide_side_by_side.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
source "$here/editor_lib.sh"
# The X servers on the next core, clear of the programs measured.
export XCORE=${XCORE:-$((core + 1))}
editor_program=$build/TarnLevelEditor
dense_level=1
open_tiled_bench "$editor_program"
runs=${RUNS:-5}

editor_hide() {
    local launch level
    open_large_level "$editor_program" "$core" "$work/run" "$template" || return 1
    grow_to_largest_view || return 1
    xsend mousemove --window "$level" 112 162 key 3
    wait_quiet "$editor" >/dev/null || return 1
    # The pointer over the menu bar: no brush frame blinks in the pictures.
    xsend mousemove --window "$level" 0 0
    wait_quiet "$editor" >/dev/null || return 1
    hide=$(timed_settle "$editor" "$level" 96,140,160,48 key ctrl+shift+4) ||
        { echo "Ctrl+Shift+4 changed nothing shown" >&2; return 1; }
}

tiled_hide() {
    local window
    start_tiled "$work/map/level.tmx" || return 1
    xdotool windowsize "$window" 1040 820 windowfocus "$window"
    sleep 0.3
    # The close boxes of the Properties and the Project docks, then the
    # map at 100 % about the view's middle.
    xdotool mousemove --window "$window" 528 100 click 1
    sleep 0.3
    xdotool mousemove --window "$window" 250 31 click 1
    sleep 0.3
    xdotool mousemove --window "$window" 400 400 key ctrl+0
    # The pointer on layer 3's eye in the Layers dock.
    xdotool mousemove --window "$window" 1004 250
    wait_quiet "$peer" >/dev/null || { echo "tiled never came to rest" >&2; return 1; }
    hide=$(timed_settle "$peer" "$window" 470,150,200,50 click 1) ||
        { echo "tiled's eye changed nothing shown" >&2; return 1; }
}

one_run() {
    local hide ours peer
    editor_hide || return 1
    ours=$hide
    stop_started
    unset DISPLAY
    tiled_hide || return 1
    echo "$ours $hide" >>"$results"
}

run_editor_bench "$runs"

summarize "$results" <<'PY'
import sys
from bench_summary import line
# Each run: the editor's and tiled's ms, first_ms, cpu_ms, picture and
# waited_ms (bench/editor_lib.sh, timed_settle).
runs = [line.split() for line in open(sys.argv[1]) if line.strip()]
rows = [[float(v) for v in r[0:3] + r[5:8]] for r in runs]
for i, (ms, first, cpu, peer_ms, peer_first, peer_cpu) in enumerate(rows, 1):
    print(f"run {i}: the editor's hidden layer settled {ms:6.1f} ms, {cpu:6.2f} ms CPU; "
          f"tiled's {peer_ms:6.1f} ms, {peer_cpu:6.2f} ms CPU")
print(f"{len(rows)} runs, Midground hidden at 1:1 on the 1000 x 700 x 9 level")
line("the editor: Ctrl+Shift+4 to the settled picture", [r[0] for r in rows], goal=1000 / 60, digits=2)
line("tiled: the click to the settled picture", [r[3] for r in rows], digits=2)
line("the editor: the hidden layer's CPU", [r[2] for r in rows], digits=2)
line("tiled: the hidden layer's CPU", [r[5] for r in rows], digits=2)
line("the editor's CPU over tiled's, run by run", [r[2] / r[5] for r in rows], "x", goal=0.5, digits=2)
PY
