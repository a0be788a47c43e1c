#!/usr/bin/env bash
# Find Piece, Replace Piece and a hidden layer on the 1000 x 700 x 9 level, as
# a designer does them: the program itself, started cold under an Xvfb of its
# own with a fresh home on the sample game whose "Garden Path" is made 1000 x
# 700 cells and 9 layers, the level opened from the launch palette and left
# at 1:1, where the tile cache draws it. Each run chooses the Midground layer
# (the key 3), takes a piece into the brush with a right click, and then, all
# as X events (bench/xdriver.py, each timed from the moment it is sent):
#   - Ctrl+G (Find Next, which finds the brush's piece first): the time from
#     the key to the alert that counts its placements in the 6.3 million cells;
#   - after Return and a right click on another piece of the layer, Level >
#     Tools > Replace Piece… through the menus' keys (F10, arrows, Return):
#     the time from the Return that chooses it to the question, and from the
#     Return that answers it to the alert that says how many cells changed;
#   - Ctrl+Shift+4, the key that hides Midground: the time from the key to
#     the picture of the row of Midground pieces without the layer, as it
#     stays; the key again shows the layer (a build without the key, whose
#     picture shows no change within a second, has no figure for it);
#   - View > Layers > Midground through the menus' keys: the time from the
#     Return to the same picture without the layer, as it stays;
#   - View > Room Grid through the same menus, for comparison: the menus'
#     own time to close and the window's redraw, the tile cache unchanged.
# A run whose replace changes nothing in the window is not measured. The
# fastest and the median of RUNS (5) runs, against 100 ms for the find and
# each step of the replace, and two frames (33.3 ms) for the hidden layer:
# by its key, and through the menus both as measured and less the time Room
# Grid took.
#   bench/find_replace.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor_program=${EDITOR:-$build/TarnLevelEditor}
runs=${RUNS:-5}
source "$here/editor_lib.sh"
open_editor_bench "$editor_program" xdotool Xvfb xdpyinfo python3

# The patches of the view watched: the row of Midground pieces left of the sun
# for the hidden layer, and a room's corner for the room grid.
midground_patch=96,140,160,48
grid_patch=0,20,200,200

# From the events ($@, bench/xdriver.py) sent, the milliseconds until a
# top-level window not shown before them (or $GONE shown again once it went)
# is shown with a picture of more than one colour, and that window's id.
alert() { xdrive alert ${GONE:+--gone "$GONE"} "$@"; }

# The keys that choose Level > Tools > Replace Piece…, View > Layers >
# Midground and View > Room Grid, each a fifth of a second apart as the menus
# open: F10 opens the first menu (the program's own), Right goes to the next
# menu or opens the submenu of the item picked (File's first item is one), Up
# from a menu's first item goes round to its last; the Level menu's level
# names follow Tools.
replace_keys=(F10 Right Right Right Right Right Down Down Down Down Right Up)
midground_keys=(F10 Right Right Right Right Up Right Down Down Down)
grid_keys=(F10 Right Right Right Right Down)

one_run() {
    local root=$work/run
    local launch level
    open_large_level "$editor_program" "$core" "$root" "$template" || return 1

    # Midground, and the piece under the pointer in the brush: the first of
    # the row of blue and purple Midground pieces left of the sun.
    xsend mousemove --window "$level" 112 162 key 3
    wait_quiet "$editor" >/dev/null || return 1
    xsend click 3
    wait_quiet "$editor" >/dev/null || return 1

    local find_ms question_ms replaced_ms hide_ms grid_ms reply alert question
    reply=$(alert key ctrl+g) || { echo "Find Piece said nothing" >&2; return 1; }
    read -r find_ms alert <<<"$reply"
    wait_quiet "$editor" >/dev/null || return 1
    xsend key Return
    wait_quiet "$editor" >/dev/null || return 1

    # Another piece of the layer in the brush: the purple one two cells right.
    xsend mousemove --window "$level" 176 162 click 3
    wait_quiet "$editor" >/dev/null || return 1
    local unreplaced
    unreplaced=$(picture "$level") || return 1
    xsend key --delay 200 "${replace_keys[@]}"
    wait_quiet "$editor" >/dev/null || return 1
    reply=$(alert key Return) || { echo "Replace Piece asked nothing" >&2; return 1; }
    read -r question_ms question <<<"$reply"
    wait_quiet "$editor" >/dev/null || return 1
    reply=$(GONE=$question alert key Return) || { echo "Replace Piece said nothing" >&2; return 1; }
    read -r replaced_ms alert <<<"$reply"
    wait_quiet "$editor" >/dev/null || return 1
    xsend key Return
    wait_quiet "$editor" >/dev/null || return 1
    [ "$(picture "$level")" != "$unreplaced" ] || { echo "the replace changed nothing shown" >&2; return 1; }

    # The pointer over the menu bar: no brush frame in the pictures.
    xsend mousemove --window "$level" 0 0
    wait_quiet "$editor" >/dev/null || return 1
    local shown_before settled key_ms=-
    shown_before=$(picture "$level") || return 1
    # Ctrl+Shift+4 hides Midground; a second press shows it again. A build
    # without the key shows nothing new within a second and has no figure.
    if settled=$(timed_settle "$editor" "$level" "$midground_patch" --limit 1000 key ctrl+shift+4 2>/dev/null); then
        read -r key_ms _ <<<"$settled"
        wait_quiet "$editor" >/dev/null || return 1
        xsend key ctrl+shift+4
        wait_quiet "$editor" >/dev/null || return 1
        [ "$(picture "$level")" = "$shown_before" ] || { echo "Ctrl+Shift+4 did not show Midground again" >&2; return 1; }
    fi
    xsend key --delay 200 "${midground_keys[@]}"
    wait_quiet "$editor" >/dev/null || return 1
    settled=$(timed_settle "$editor" "$level" "$midground_patch" key Return) ||
        { echo "hiding the layer never settled" >&2; return 1; }
    read -r hide_ms _ <<<"$settled"
    wait_quiet "$editor" >/dev/null || return 1
    [ "$(picture "$level")" != "$shown_before" ] || { echo "hiding the layer changed nothing shown" >&2; return 1; }

    # For comparison: View > Room Grid through the same menus, a redraw that
    # changes nothing the tile cache holds.
    xsend key --delay 200 "${grid_keys[@]}"
    wait_quiet "$editor" >/dev/null || return 1
    settled=$(timed_settle "$editor" "$level" "$grid_patch" key Return) || { echo "the room grid never settled" >&2; return 1; }
    read -r grid_ms _ <<<"$settled"

    echo "$find_ms $question_ms $replaced_ms $hide_ms $grid_ms $key_ms" >>"$results"
}

run_editor_bench "$runs"

summarize "$results" <<'PY'
import sys
from bench_summary import line, rows
runs = rows(sys.argv[1])
two_frames = 2000 / 60
print(f"{len(runs)} runs on the 1000 x 700 x 9 level")
for i, (what, goal) in enumerate([("Ctrl+G to Find Piece's count", 100), ("Replace Piece chosen to its question", 100),
                                  ("the answer to Replace Piece's count", 100),
                                  ("View > Layers > Midground to the picture", two_frames)]):
    line(what, [float(r[i]) for r in runs], goal=goal)
line("Room Grid through the same menus", [float(r[4]) for r in runs])
line("the hidden layer less Room Grid", [float(r[3]) - float(r[4]) for r in runs], goal=two_frames)
keyed = [float(r[5]) for r in runs if r[5] != "-"]
if keyed:
    line("Ctrl+Shift+4 to the picture without Midground", keyed, goal=two_frames)
else:
    print(f"{'Ctrl+Shift+4 to the picture without Midground':58s} (the key changed nothing shown)")
PY
