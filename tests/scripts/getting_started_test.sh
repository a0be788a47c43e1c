#!/usr/bin/env bash
# A newcomer's way through docs/manual/getting-started.md, step by step as the
# page writes it, on the sample game: the editor started with the game named,
# the launch palette's "Sample Adventure" pressed, the pieces palette shown
# (Tab) on the levels file's own set (Ctrl+2), a piece clicked there, a
# stroke dragged in the level, Edit > Undo and Redo by their keys, File >
# Save answered Save, and Level > Tools > Test Run starting the sample's
# stand-in game on that level. Checked on disk: the saved level holds the
# stroke (git's text form of it, TarnLevelText), and the stand-in game was
# asked to play "Garden Path" of "Sample Adventure".
#   getting_started_test.sh <build folder> <source folder>
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
if [ -z "${TARN_TEST_WM_PID:-}" ]; then
    exec bash "$source_dir/tests/scripts/with_openbox.sh" 1280x800 bash "$0" "$build" "$source_dir"
fi
bench_dir=$source_dir/bench
source "$bench_dir/editor_lib.sh"
editor_program=$build/TarnLevelEditor
work=$(mktemp -d)
# The stand-in game the test run started, found by the log file it was given
# (it outlives the editor, as a game does).
stop_game() {
    local p
    for p in /proc/[0-9]*; do
        grep -qzx "TNH_STANDIN_LOG=$work/played.txt" "$p/environ" 2>/dev/null && kill "${p#/proc/}" 2>/dev/null
    done
    return 0
}
trap 'stop_started; stop_game; rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" >&2
    [ -f "$work/editor.out" ] && { echo "--- the editor's output:" >&2; cat "$work/editor.out" >&2; }
    exit 1
}
home=$work/home
make_home "$home" "$build/tools/TarnSampleGame" || fail "the sample game could not be installed"
levels="$home/home/.local/share/Tarnhollow Sample/TNH Custom Levels"
level_file="$levels/Sample Adventure.tnhlevels/Garden Path.plist"
start_xdriver 0
source "$bench_dir/designer_lib.sh"
text() { env $(home_env "$home") "$build/tools/TarnLevelText" "$level_file"; }
text >"$work/before.txt" || fail "TarnLevelText could not read the sample's Garden Path"

# The stand-in game writes each level it is asked to play into this file.
export TNH_STANDIN_LOG=$work/played.txt
start
launch=$(window "Tarn Level Editor")
press_levels_file "Sample Adventure"
level=$(window "Garden Path")
xsend mousemove --window "$level" 300 200 key Tab sleep 0.3 key ctrl+2
palette=$(window "Garden Bricks")
# The set's first piece, at the palette's top left.
# The palette takes its first click once the pointer has rested on it.
xsend mousemove --window "$palette" 12 12 sleep 0.3 click 1
rest "a piece clicked in the palette"
# A stroke along row 10 from column 3 to 9 (cells of 32 pixels under the
# menu bar's 19), the hand resting in each cell a moment: a stroke stamps
# where a pass finds the pointer, and a loaded machine's passes come slowly.
stroke=(mousemove --window "$level" 120 340 mousedown 1 sleep 0.3)
for x in $(seq 152 32 300) 300; do stroke+=(mousemove --window "$level" "$x" 340 sleep 0.3); done
xsend "${stroke[@]}" mouseup 1
rest "the stroke"
xsend key ctrl+z
rest "Undo"
xsend key ctrl+shift+z
rest "Redo"
xsend key ctrl+s
save=$(window "Save")
xsend key Return
rest "Save"
# At rest is no proof on a loaded machine: the file is waited for, a minute at most.
for _ in $(seq 1 300); do
    text >"$work/after.txt" || fail "TarnLevelText could not read Garden Path once saved"
    diff "$work/before.txt" "$work/after.txt" >"$work/diff.txt" || break
    sleep 0.2
done
[ -s "$work/diff.txt" ] || fail "Save left Garden Path as it was (waited a minute for the file to change)"
grep -qx '> Midground at 3,10 to 9,10: piece 0 of the set "Garden Bricks"' "$work/diff.txt" ||
    { cat "$work/diff.txt" >&2; fail "the saved Garden Path does not hold the stroke of piece 0 of Garden Bricks along row 10"; }

xsend key ctrl+r
for _ in $(seq 1 300); do
    [ -s "$TNH_STANDIN_LOG" ] && break
    sleep 0.2
done
[ "$(cat "$TNH_STANDIN_LOG" 2>/dev/null)" = "Sample Adventure"$'\t'"Garden Path" ] ||
    fail "Test Run did not start the stand-in game on Garden Path of Sample Adventure within a minute (it played: $(cat "$TNH_STANDIN_LOG" 2>/dev/null))"
echo "getting started: every step held"
