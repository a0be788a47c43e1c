#!/usr/bin/env bash
# A page at 1/4 scale as a designer meets it, beside the general tile-map
# editor Debian packages (tiled) on the same map. Each run starts, under an
# Xvfb of its own (on the next core), first the editor itself cold on the
# sample game with its 1000 x 700 x 9 level (bench/editor_lib.sh), its level
# window grown to 1040 x 740 and zoomed out twice (Ctrl+-, to 1/4), then Page
# Down; then tiled cold on a fresh home with the same level written as its
# map (bench/yardstick/LevelAsTmx.cpp: the same cells, the piece sets'
# pictures as PNG, the sky behind), its docks hidden (View > Clear View, Tab)
# so that its map view is about the editor's, Normal Size (Ctrl+0) and Zoom
# Out four times (Ctrl+-, to 25 %), and one page down. Tiled has no Page key
# for its map: its page is a click in the trough of its vertical scroll bar,
# which scrolls the view by its height. All of it is X events (xdotool; the
# timed key and click through bench/xdriver.py, the clock started as each is
# sent).
# Measured for each program: from the key (the click) until the window's
# picture, read from the X server as fast as it gives it (a patch of 200 x 200
# pixels of the view), has changed and stays the same (for 300 ms); and the
# process's CPU time up to that picture, less its idle CPU over as long
# (measured over the second before). The fastest and the median of RUNS (5)
# runs, set against one frame (16.7 ms) and 0.5x tiled's CPU.
#   bench/page_zoomed_out.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor_program=$build/TarnLevelEditor
runs=${RUNS:-5}
# The X server on a core of its own (XCORE, the next one): the pictures read
# from it as fast as it gives them must not take the program's core.
export XCORE=${XCORE:-$((core + 1))}
source "$here/editor_lib.sh"
open_tiled_bench "$editor_program"

editor_page() {
    local launch level title
    open_large_level "$editor_program" "$core" "$work/run" "$template" || return 1
    xdotool windowsize "$level" 1040 740
    # The pointer over the view: the page keys go to the view (over the menu bar they do not).
    xdotool mousemove --window "$level" 520 400
    wait_quiet "$editor" >/dev/null || { echo "the grown window never came to rest" >&2; return 1; }
    xdotool key ctrl+minus ctrl+minus
    wait_quiet "$editor" >/dev/null || { echo "the editor never came to rest zoomed out" >&2; return 1; }
    title=$(xdotool getwindowname "$level")
    [[ $title == *"(1/4)"* ]] || { echo "the level is not at 1/4: the title is \"$title\"" >&2; return 1; }
    # The brush frame blinks under the pointer: its cells are left out of the pictures.
    page=$(timed_settle "$editor" "$level" 600,300,200,200 --ignore 490,370,60,60 key Next) || { echo "Page Down changed nothing shown" >&2; return 1; }
}

tiled_page() {
    local peer window WIDTH HEIGHT X Y SCREEN WINDOW
    start_tiled "$work/map/level.tmx" || return 1
    # No window manager gives the focus: it is set, and the keys go where the pointer is.
    xdotool windowsize "$window" 1040 820 windowfocus "$window" mousemove --window "$window" 500 300
    sleep 0.3
    xdotool key Tab
    sleep 0.3
    xdotool key ctrl+0 ctrl+minus ctrl+minus ctrl+minus ctrl+minus
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove --window "$window" $((WIDTH - 6)) $((HEIGHT - 80))
    wait_quiet "$peer" >/dev/null || { echo "tiled never came to rest zoomed out" >&2; return 1; }
    page=$(timed_settle "$peer" "$window" 600,300,200,200 click 1) || { echo "tiled's page changed nothing shown" >&2; return 1; }
}

one_run() {
    local page ours
    editor_page || return 1
    ours=$page
    stop_started
    unset DISPLAY
    tiled_page || return 1
    echo "$ours $page" >>"$results"
}

run_editor_bench "$runs"

summarize "$results" <<'PY'
import sys
from bench_summary import line
# Each run: the editor's and tiled's ms, first_ms, cpu_ms, picture and
# waited_ms (bench/editor_lib.sh, timed_settle).
runs = [line.split() for line in open(sys.argv[1]) if line.strip()]
rows = [[float(v) for v in r[0:3] + r[5:8] + [r[4], r[9]]] for r in runs]
for i, ((ms, first, cpu, peer_ms, peer_first, peer_cpu, waited, peer_waited), r) in enumerate(zip(rows, runs), 1):
    print(f"run {i}: the editor's page first shown {first:6.1f} ms, settled {ms:6.1f} ms, {cpu:6.2f} ms CPU, "
          f"{waited:6.1f} ms waiting for a core (picture {r[3][:12]}); tiled's {peer_first:6.1f} ms, "
          f"{peer_ms:6.1f} ms, {peer_cpu:6.2f} ms CPU, {peer_waited:6.1f} ms waiting")
print(f"{len(rows)} runs, a page at 1/4 scale on the 1000 x 700 x 9 level")
line("the editor: Page Down to the first change", [r[1] for r in rows], digits=2)
line("the editor: Page Down to the settled picture", [r[0] for r in rows], goal=1000 / 60, digits=2)
line("tiled: the click to the settled picture", [r[3] for r in rows], digits=2)
line("the editor: the page's CPU", [r[2] for r in rows], digits=2)
line("tiled: the page's CPU", [r[5] for r in rows], digits=2)
line("the editor's threads waiting for a core meanwhile", [r[6] for r in rows], digits=2)
line("the editor's CPU over tiled's, run by run", [r[2] / r[5] for r in rows], "x", goal=0.5, digits=2)
PY
