#!/usr/bin/env bash
# A whole layer filled as a designer fills it: the program itself, started
# cold under an Xvfb of its own with a fresh home on the sample game whose
# "Garden Path" is made 1000 x 700 cells and 9 layers, the level opened from
# the launch palette. Each run makes the window show the whole level (grown,
# then Ctrl+- down to a pixel a cell), takes the Midground piece under a
# right click into the brush, chooses Layer > Box Fill (Ctrl+B) and drags
# over the whole level through the X server; then
#   - the time from the button's release to the window's picture showing the
#     filled layer (the outline gone and the cells drawn);
#   - the time from Ctrl+Z to the picture as it was before the fill;
# the fastest and the median of RUNS (5) runs, against 200 ms for the fill
# and, for its undo, one frame (16.7 ms) plus the writes of 700,000 cells.
#   bench/fill_layer.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor_program=$build/TarnLevelEditor
runs=${RUNS:-5}
source "$here/editor_lib.sh"
open_editor_bench "$editor_program" xdotool Xvfb xdpyinfo python3

write_picture_timer

one_run() {
    local root=$work/run
    local launch level
    open_large_level "$editor_program" "$core" "$root" "$template" || return 1

    # The whole level in the window: 1000 x 700 pixels at a pixel a cell.
    xdotool windowsize "$level" 1040 740
    wait_quiet "$editor" >/dev/null || return 1
    xdotool mousemove --window "$level" 500 350
    for _ in 1 2 3 4 5 6; do xdotool key ctrl+minus; done
    xdotool key 3
    wait_quiet "$editor" >/dev/null || return 1
    # The right click picks the piece under it up.
    xdotool mousemove --window "$level" 300 200 click 3
    sleep 0.5
    xdotool key ctrl+b
    wait_quiet "$editor" >/dev/null || return 1

    local WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$level")"
    local before outline filled fill_ms undo_ms
    # The pointer off the view (over the menu bar): no brush frame blinks in the pictures.
    xdotool mousemove --window "$level" 0 0
    wait_quiet "$editor" >/dev/null || return 1
    before=$(picture "$level")
    # From the bottom-right cell up past the top-left one (the menu bar above the
    # view): the box is cut to the level.
    xdotool mousemove --window "$level" $((WIDTH - 3)) $((HEIGHT - 3)) mousedown 1 \
        mousemove --window "$level" $((WIDTH / 2)) $((HEIGHT / 2)) mousemove --window "$level" 0 0
    wait_quiet "$editor" >/dev/null || return 1
    outline=$(picture "$level")
    [ "$outline" != "$before" ] || { echo "the drag showed no outline" >&2; return 1; }
    fill_ms=$(FROM="$before $outline" timed "$level" mouseup 1) || { echo "the fill never showed" >&2; return 1; }
    wait_quiet "$editor" >/dev/null || return 1
    filled=$(picture "$level")
    undo_ms=$(FROM="$filled" timed "$level" key ctrl+z) || { echo "the undo never showed" >&2; return 1; }
    wait_quiet "$editor" >/dev/null || return 1
    [ "$(picture "$level")" = "$before" ] || { echo "the undo did not bring the picture back" >&2; return 1; }
    echo "$fill_ms $undo_ms" >>"$results"
    stop_started
}

results=$work/results
: >"$results"
done_runs=0
for _ in $(seq 1 $((runs + 2))); do
    ((done_runs < runs)) || break
    if one_run; then done_runs=$((done_runs + 1)); fi
    stop_started
    unset DISPLAY
done
((done_runs > 0)) || { echo "no run could be measured" >&2; exit 1; }

# The yardstick: 700,000 cells written into a layer, in a process of its own on the same core.
writes=$(taskset -c "$core" "$bench" --benchmark_filter='^BM_WriteLayerCells$' --benchmark_repetitions=3 \
    --benchmark_format=json 2>/dev/null | python3 -c 'import json, sys
runs = [b for b in json.load(sys.stdin)["benchmarks"] if b.get("run_type") == "iteration"]
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1}[runs[0]["time_unit"]]
print(min(float(b["real_time"]) for b in runs) * scale)' || echo 0)
python3 - "$results" "$writes" <<'PY'
import statistics, sys
rows = [list(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]
writes = float(sys.argv[2])
fill = sorted(r[0] for r in rows)
undo = sorted(r[1] for r in rows)
undo_goal = 1000 / 60 + writes
print(f"{len(rows)} runs, a 1000 x 700 layer box-filled: fastest, median (ms)   goal")
print(f"{'release to the filled layer shown':36s} {fill[0]:8.1f} {statistics.median(fill):8.1f}   <= 200   "
      f"{'ok' if statistics.median(fill) <= 200 else 'MISSED'}")
print(f"{'Ctrl+Z to the layer shown as before':36s} {undo[0]:8.1f} {statistics.median(undo):8.1f}   <= "
      f"{undo_goal:.1f} (a frame + {writes:.1f} of cell writes)   "
      f"{'ok' if statistics.median(undo) <= undo_goal else 'MISSED'}")
PY
