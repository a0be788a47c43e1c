#!/usr/bin/env bash
# A layer hidden and shown again at every scale, as a designer does it: the
# program itself, started cold under an Xvfb of its own with a fresh home on
# the sample game whose "Garden Path" is made 1000 x 700 cells and 9 layers,
# made dense (every layer about 40 % filled, single empty cells and pairs,
# 256 pieces of one set: bench/DenseLevel.h), the level opened from the launch palette, the window grown to the
# largest view (1000 x 700 pixels or more, where Whole Level is 1/32: a pixel
# a cell). Each run chooses the Midground layer (the key 3) and then, at 1:1
# and after each Ctrl+- down to the whole level, presses Ctrl+Shift+4 (the key
# that hides Midground) and again (shows it), all as X events
# (bench/xdriver.py, the clock started as each key is sent): the time from
# the key to a patch of the view showing the level without the layer (with
# it), as it stays. The fastest and the median of RUNS (5) runs per scale,
# against one frame (16.7 ms).
#   bench/hide_zoomed.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor_program=$build/TarnLevelEditor
runs=${RUNS:-5}
dense_level=1
export XCORE=${XCORE:-$((core + 1))}
source "$here/editor_lib.sh"
open_editor_bench "$editor_program" xdotool Xvfb xdpyinfo python3

# Inside the level at every scale, clear of the menu bar.
patch=100,100,200,150
scales=(1 2 4 8 16 32)

one_run() {
    local launch level title scale hide show
    open_large_level "$editor_program" "$core" "$work/run" "$template" || return 1
    grow_to_largest_view || return 1
    xsend mousemove --window "$level" 112 162 key 3
    wait_quiet "$editor" >/dev/null || return 1
    # The pointer over the menu bar: no brush frame blinks in the pictures.
    xsend mousemove --window "$level" 0 0
    for scale in "${scales[@]}"; do
        if [ "$scale" != 1 ]; then
            xsend key ctrl+minus
            wait_quiet "$editor" >/dev/null || return 1
            title=$(xdotool getwindowname "$level")
            [[ $title == *"(1/$scale)"* ]] || { echo "not at 1/$scale: the title is \"$title\"" >&2; return 1; }
        fi
        hide=$(timed_settle "$editor" "$level" "$patch" key ctrl+shift+4) ||
            { echo "hiding Midground changed nothing shown at 1/$scale" >&2; return 1; }
        show=$(timed_settle "$editor" "$level" "$patch" key ctrl+shift+4) ||
            { echo "showing Midground changed nothing shown at 1/$scale" >&2; return 1; }
        echo "$scale ${hide%% *} ${show%% *}" >>"$results"
    done
}

run_editor_bench "$runs"

summarize "$results" <<'PY'
import sys
from bench_summary import line, rows
runs = rows(sys.argv[1])
print(f"{len(runs) // 6} runs, Midground hidden and shown on the dense 1000 x 700 x 9 level in a 1000 x 700 view")
for scale in ("1", "2", "4", "8", "16", "32"):
    at = [r for r in runs if r[0] == scale]
    name = "1:1" if scale == "1" else f"1/{scale}" + (" (Whole Level)" if scale == "32" else "")
    line(f"{name}: Ctrl+Shift+4 to the layer hidden", [float(r[1]) for r in at], goal=1000 / 60)
    line(f"{name}: Ctrl+Shift+4 to the layer shown again", [float(r[2]) for r in at], goal=1000 / 60)
PY
