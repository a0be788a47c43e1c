#!/usr/bin/env bash
# Quick stamp strokes as a designer's hand draws them: the program itself,
# started cold under an Xvfb of its own with a fresh home on the sample game
# whose "Garden Path" is made a dense level of 1000 x 700 cells and 9 layers
# (bench/fill_layer.sh's), the level opened from the launch palette, its
# window grown to the largest view, Garden Bricks' first piece clicked into
# the brush (its layer, Midground, then cleared), all as X events
# (bench/xdriver.py). Two strokes, each timed from its release to the last
# picture the editor sends (the X server's DAMAGE rectangles; those of the
# cells under the pointer, where the brush's frame blinks, left out), the
# view's patch over the stroke then changed:
#   row     at 1:1, a row of 14 cells dragged in 13 motions of a cell 2 ms
#           apart, then released; goal: a frame (16.7 ms at 60 Hz);
#   eighth  at 1/8, a stroke of 1,000 cells (four runs of 244 cells across
#           the view joined by three steps down) in motions of two cells 2 ms
#           apart; goal: 100 ms.
# Each run then checks the stroke whole: the pointer moved off, the patch's
# picture is the one the same path drawn slowly (after Ctrl+Z) leaves. The
# fastest and the median of RUNS (5) runs of each.
#   bench/quick_stroke.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor_program=$build/TarnLevelEditor
runs=${RUNS:-5}
dense_level=1
source "$here/editor_lib.sh"
open_editor_bench "$editor_program" xdotool Xvfb xdpyinfo python3

# The events of a stroke through the window points "x,y ..." ($2...), with
# $1 seconds between motions.
stroke_events() {
    local pause=$1 first=1 point
    shift
    for point in "$@"; do
        if ((first)); then
            printf 'mousemove --window %s %s %s mousedown 1 ' "$level" "${point%,*}" "${point#*,}"
            first=0
        else
            printf 'sleep %s mousemove --window %s %s %s ' "$pause" "$level" "${point%,*}" "${point#*,}"
        fi
    done
    printf 'mouseup 1'
}

# One stroke timed and checked whole: the path's points $4..., the patch $1,
# the pointer's cells $2, the slow pause $3.
timed_stroke() {
    local patch=$1 pointer=$2 slow=$3
    shift 3
    local quick settled shown drawn
    shown=$(windows_shown)
    # shellcheck disable=SC2046
    quick=$(damaged "$level" "$patch" 300 --ignore "$pointer" --from-last $(stroke_events 0.002 "$@")) ||
        { echo "the stroke never showed" >&2; return 1; }
    read -r settled _ <<<"$quick"
    [ "$(windows_shown)" == "$shown" ] || { echo "a window came up: the stroke was refused" >&2; return 1; }
    xsend mousemove --window "$level" 2 2
    wait_quiet "$editor" >/dev/null || return 1
    drawn=$(picture "$level" "$patch") || return 1
    xsend key ctrl+z
    wait_quiet "$editor" >/dev/null || return 1
    # shellcheck disable=SC2046
    xsend $(stroke_events "$slow" "$@")
    xsend mousemove --window "$level" 2 2
    wait_quiet "$editor" >/dev/null || return 1
    [ "$(picture "$level" "$patch")" == "$drawn" ] ||
        { echo "the quick stroke's cells differ from the slow one's: it left holes" >&2; return 1; }
    echo "$settled"
}

one_run() {
    open_large_level "$editor_program" "$core" "$work/run" "$template" || return 1
    grow_to_largest_view || return 1
    ready_bricks_brush || return 1
    local row=() eighth=() c y row_ms eighth_ms
    # A row of 14 cells at 1:1 from (48, 300), a cell (32 pixels) a motion.
    for ((c = 0; c < 14; ++c)); do row+=("$((48 + c * 32)),300"); done
    row_ms=$(timed_stroke 40,280,$((14 * 32 - 64)),40 $((48 + 11 * 32)),260,120,80 0.15 "${row[@]}") || return 1
    # At 1/8 (4 pixels a cell): four runs of 244 cells from x 10, 40 pixels
    # (10 cells) apart, joined at their ends, two cells a motion.
    xsend mousemove --window "$level" 500 350 key ctrl+minus ctrl+minus ctrl+minus
    wait_quiet "$editor" >/dev/null || return 1
    [[ $(xdotool getwindowname "$level") == *"(1/8"* ]] || { echo "the view is not at 1/8" >&2; return 1; }
    for y in 100 140 180 220; do
        if (((y - 100) / 40 % 2 == 0)); then
            for ((c = 0; c <= 244; c += 2)); do eighth+=("$((10 + c * 4)),$y"); done
        else
            for ((c = 244; c >= 0; c -= 2)); do eighth+=("$((10 + c * 4)),$y"); done
        fi
    done
    eighth_ms=$(timed_stroke 0,90,1000,140 0,210,40,20 0.03 "${eighth[@]}") || return 1
    echo "$row_ms $eighth_ms" >>"$results"
}

run_editor_bench "$runs"

summarize "$results" <<'PY'
import sys
from bench_summary import line, rows
runs = rows(sys.argv[1])
print(f"{len(runs)} runs, quick stamp strokes on the dense 1000 x 700 x 9 level")
line("14-cell row at 1:1, 2 ms a motion: release to the last picture", [float(r[0]) for r in runs], goal=16.7)
line("1,000-cell stroke at 1/8: release to the last picture", [float(r[1]) for r in runs], goal=100)
PY
