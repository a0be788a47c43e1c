#!/usr/bin/env bash
# The world of a levels file as a designer meets it: the program itself,
# started cold under an Xvfb of its own with a fresh home on the sample game
# whose "Sample Adventure" holds a generated world of LEVELS (2000) levels of
# 100 x 28 cells joined in a grid 20 levels wide by their side exits
# (nq_bench's BM_WriteWorldForEditor), the levels file opened from the launch
# palette.
# Each run, all as X events (bench/xdriver.py):
#   - the open: View > World (Ctrl+Shift+W), from the key to the world's
#     window shown (every level's picture made and drawn), and the editor's
#     CPU time until it is quiet again;
#   - a scroll (Shift+Right) and a zoom (=) in the world: from the key to the
#     world's picture settled;
#   - a level saved: its Background layer cleared in its window (1, Ctrl+Backspace, Return),
#     then Ctrl+S and Return to its question: from the Return to the last
#     picture the editor sends the world's window (the X server's DAMAGE
#     rectangles; its place no longer marked unsaved), and how many it sends.
# The fastest and the median of RUNS (5) runs, against 1 s for the open and
# one frame (16.7 ms) for the others.
# The load (uptime) is said before and after the runs: the machine's other
# work slows a cold open.
#   LEVELS=200 bench/world_open.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
levels_count=${LEVELS:-2000}
editor_program=$build/TarnLevelEditor
game=$build/tools/TarnSampleGame
runs=${RUNS:-5}
export XCORE=${XCORE:-$((core + 1))}
source "$here/editor_lib.sh"
need_tools xdotool Xvfb xdpyinfo python3
[ -x "$editor_program" ] && [ -x "$game" ] || { echo "no $editor_program or $game: build them first" >&2; exit 1; }
work=$(mktemp -d)
trap 'stop_started; rm -rf "$work"' EXIT
template=$work/template
make_home "$template" "$game" || exit 1
env $(home_env "$template") TARN_EDITOR_TEST_ROOT="$template" TARN_BENCH_WORLD=1 \
    TARN_BENCH_WORLD_LEVELS="$levels_count" QT_QPA_PLATFORM=offscreen \
    "$bench" --benchmark_filter='^BM_WriteWorldForEditor' >"$work/writer.out" 2>&1 || true
levels="$template/home/.local/share/Tarnhollow Sample/TNH Custom Levels"
last=$(printf "World %0$((levels_count > 1000 ? 4 : 3))d" $((levels_count - 1)))
[ -f "$levels/Sample Adventure.tnhlevels/$last.plist" ] ||
    { echo "the world was not written:" >&2; cat "$work/writer.out" >&2; exit 1; }
rm -rf "$levels/Locked Keep.tnhlevels" "$template/tmp"/* "$template/runtime"/*

one_run() {
    local launch level world before shown_ns c0 quiet scroll zoom saved patch width height save_rects
    open_large_level "$editor_program" "$core" "$work/run" "$template" "(World 0{3,4}|Garden Path)" || return 1
    xsend mousemove --window "$level" 0 0
    wait_quiet "$editor" >/dev/null || return 1
    c0=$(cpu_of "$editor")
    before=$(now_ns)
    xsend key ctrl+shift+w
    world=$(window_named "World of Sample Adventure" "$editor" 0.01) ||
        { echo "View > World showed no world" >&2; return 1; }
    shown_ns=$(now_ns)
    quiet=$(wait_quiet "$editor") || return 1
    read -r width height <<<"$(xdrive size "$world")"
    patch=0,0,$width,$((height - 100))
    scroll=$(timed_settle "$editor" "$world" "$patch" key shift+Right) || { echo "the scroll showed nothing" >&2; return 1; }
    read -r _ _ scroll_cpu _ <<<"$scroll"
    wait_quiet "$editor" >/dev/null || return 1
    zoom=$(timed_settle "$editor" "$world" "$patch" key equal) || { echo "the zoom showed nothing" >&2; return 1; }
    read -r _ _ zoom_cpu _ <<<"$zoom"
    wait_quiet "$editor" >/dev/null || return 1
    # The whole world again, the keyboard back to the level, one of its layers cleared.
    xsend key w Escape
    wait_quiet "$editor" >/dev/null || return 1
    xdotool windowfocus --sync "$level"
    xsend key 1 ctrl+BackSpace sleep 0.5 key Return
    wait_quiet "$editor" >/dev/null || return 1
    # A save the world does not show is said and left out of the figures, the others kept.
    # Ctrl+S asks first: timed from the Return that answers Save to the last
    # rectangle the editor sends (the X server's DAMAGE), with how many came.
    xsend key ctrl+s sleep 0.5
    saved=$(damaged "$world" "$patch" 300 --cpu "$editor" key Return) ||
        { echo "the save changed nothing in the world" >&2; saved="nan 0 0 0 0 0"; }
    read -r _ _ _ _ _ save_rects <<<"$saved"
    echo "$(((shown_ns - before) / 1000000)) $(((quiet - c0) / 1000000)) ${scroll%% *} ${zoom%% *} ${saved%% *} $scroll_cpu $zoom_cpu $save_rects" >>"$results"
}

echo "before: $(uptime)"
run_editor_bench "$runs"
echo "after:  $(uptime)"

LEVELS_COUNT=$levels_count summarize "$results" <<'PY'
import os, sys
from bench_summary import line, rows
runs = rows(sys.argv[1])
print(f"{len(runs)} runs, the world of {os.environ['LEVELS_COUNT']} levels of 100 x 28 cells")
line("View > World: the key to the window shown", [float(r[0]) for r in runs], "ms", 1000)
line("View > World: the editor's CPU until quiet", [float(r[1]) for r in runs], "ms", 1000)
line("a scroll (Shift+Right): the key to the picture settled", [float(r[2]) for r in runs], "ms", 16.7)
line("a zoom (=): the key to the picture settled", [float(r[3]) for r in runs], "ms", 16.7)
line("a scroll: the editor's CPU", [float(r[5]) for r in runs], "ms", 16.7)
line("a zoom: the editor's CPU", [float(r[6]) for r in runs], "ms", 16.7)
line("a level saved (Ctrl+S, Return): the key to its place's last picture", [float(r[4]) for r in runs if r[4] != "nan"], "ms", 16.7)
line("a level saved: the rectangles the world's window was sent", [float(r[7]) for r in runs if r[4] != "nan"], "", digits=0)
PY
