#!/usr/bin/env bash
# A block of 100 x 100 cells on all nine layers moved as a designer moves it:
# the editor itself started cold under an Xvfb of its own on the sample game
# with its 1000 x 700 x 9 level made dense (every layer about 40 % filled,
# single empty cells and pairs: bench/DenseLevel.h), the level window grown to the
# largest view (1000 x 700 pixels) and zoomed out (Ctrl+- three
# times: a cell is 4 pixels), Layer > Select Cells by its key, a drag of the
# mouse over 100 x 100 cells, then a drag inside the selection 10 cells to the
# right, and again 10 cells further (the block moved a second time), all as X
# events (bench/xdriver.py). Measured for each move: from the release of
# the move's button, the clock started as it is sent, until a patch of the
# view across the block's right edge shows the moved cells as they stay, the
# pictures read from the X server as fast as it gives them. The fastest and
# the median of RUNS (5) runs are set against one frame (16.7 ms).
#   bench/move_cells.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor_program=${EDITOR:-$build/TarnLevelEditor}
runs=${RUNS:-5}
dense_level=1
source "$here/editor_lib.sh"
open_editor_bench "$editor_program" xdotool Xvfb xdpyinfo python3

# The patch of the view watched: across the block's right edge, where the
# move brings cells in.
patch=380,150,100,100
# The same for the second move, 10 cells further right.
second_patch=420,150,100,100

# The selection pressed at window x $1 (y 200), dragged 10 cells (40 pixels)
# right and released, the clock started at the release: the time until the
# patch $2 shows the moved cells as they stay, in ms.
move_block() {
    local moved ms
    xsend mousemove --window "$level" "$1" 200 mousedown 1 sleep 0.1 mousemove --window "$level" $(($1 + 20)) 200 \
        sleep 0.1 mousemove --window "$level" $(($1 + 40)) 200
    wait_quiet "$editor" >/dev/null || { echo "the drag never came to rest" >&2; return 1; }
    moved=$(timed "$level" "$2" 300 mouseup 1) || { echo "the move changed nothing shown" >&2; return 1; }
    read -r ms _ <<<"$moved"
    wait_quiet "$editor" >/dev/null || { echo "the move never came to rest" >&2; return 1; }
    echo "$ms"
}

one_run() {
    local root=$work/run
    local launch level ms again
    open_large_level "$editor_program" "$core" "$root" "$template" || return 1
    grow_to_largest_view || return 1
    xsend mousemove --window "$level" 300 200 key ctrl+minus ctrl+minus ctrl+minus q
    wait_quiet "$editor" >/dev/null || { echo "the editor never came to rest" >&2; return 1; }
    # 100 x 100 cells of 4 pixels from (20, 20).
    xsend mousemove --window "$level" 22 22 mousedown 1
    for step in 1 2 3 4 5; do
        xsend mousemove --window "$level" $((22 + step * 80)) $((22 + step * 80)) sleep 0.05
    done
    xsend mouseup 1
    wait_quiet "$editor" >/dev/null || { echo "the selection never came to rest" >&2; return 1; }
    # The move, then the block (now at cells 15 to 114 across) moved again.
    ms=$(move_block 200 "$patch") || return 1
    again=$(move_block 240 "$second_patch") || return 1
    echo "$1 $ms $again" >>"$results"
}

run_editor_bench "$runs"

summarize "$results" <<'PY'
import sys
from bench_summary import line, rows
runs = rows(sys.argv[1])
ms, again = [float(r[1]) for r in runs], [float(r[2]) for r in runs]
for i, (m, a) in enumerate(zip(ms, again), 1):
    print(f"run {i}: the move shown {m:.2f} ms after the release, the second {a:.2f} ms")
print(f"{len(ms)} runs")
line("100 x 100 x 9 cells of the dense level moved at 1/8, release to the screen", ms, goal=1000 / 60, digits=2)
line("the same block moved a second time", again, goal=1000 / 60, digits=2)
PY
