#!/usr/bin/env bash
# Makes the manual's pictures from the program itself: the built editor
# started cold on the sample game (installed into a home of its own), under
# an X server with a window manager, driven through its own menus and keys as
# a designer drives it; each picture is a window's (or the screen's) pixels
# cut to a fixed size and written as a PNG with no time in it, so that a
# window drawn the same gives the same bytes.
#   scripts/manual-pictures.sh [build folder] [out folder]
# The build folder is build/ (./test.sh's) and the out folder
# docs/manual/pictures/ unless given: after ./run.sh, give build-release.
# Run it again whenever a window changes, and commit the pictures.
set -Eeuo pipefail
# A command that ends the script on its own says where: none goes without a word.
trap 'echo "manual-pictures.sh: line $LINENO ended the script (status $?)" >&2' ERR
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
out=${2:-$source_dir/docs/manual/pictures}
mkdir -p "$out"
out=$(cd "$out" && pwd)

if [ -z "${TARN_TEST_WM_PID:-}" ]; then
    # An X server of its own, the size of a small laptop's screen, managed by
    # openbox as a desktop is.
    exec bash "$source_dir/tests/scripts/with_openbox.sh" 1280x800 bash "$0" "$build" "$out"
fi

bench_dir=$source_dir/bench
# shellcheck source=../bench/editor_lib.sh
source "$bench_dir/editor_lib.sh"
need_tools xdotool python3
editor_program=$build/TarnLevelEditor
game=$build/tools/TarnSampleGame
[ -x "$editor_program" ] && [ -x "$game" ] || { echo "no $editor_program or $game: build them first" >&2; exit 1; }
work=$(mktemp -d)
trap 'stop_started; rm -rf "$work"' EXIT
fail() {
    echo "manual-pictures.sh: $*" >&2
    # With TARN_PICTURES_DEBUG set to a file, the screen as it was then.
    [ -n "${TARN_PICTURES_DEBUG:-}" ] && [ -n "${root:-}" ] && xdrive png "$root" "$TARN_PICTURES_DEBUG" >/dev/null
    [ -f "$work/editor.out" ] && { echo "--- the editor's output:" >&2; cat "$work/editor.out" >&2; }
    exit 1
}

home=$work/home
make_home "$home" "$game" || fail "the sample game could not be installed"
levels="$home/home/.local/share/Tarnhollow Sample/TNH Custom Levels"
start_xdriver 0

# shellcheck source=../bench/designer_lib.sh
source "$bench_dir/designer_lib.sh"
# The picture $2 (a name in the out folder) of the window $1, cut to $3
# (X,Y,W,H; the whole window when not given). Written aside and moved, so
# that a name never holds half a picture.
shoot() {
    local window=$1 name=$2 patch=${3:-}
    xsend mousemove 1279 799
    rest "the pointer moved away"
    xdrive png "$window" "$work/picture.png" $patch >/dev/null || fail "no picture of $name"
    mv "$work/picture.png" "$out/$name"
    echo "$out/$name"
}
# As shoot, for a window where something blinks (the chosen pieces' frame,
# the cell cursor): pictures taken over several blinks, and the one first in
# the order of their hashes, so that every run keeps the same state of the
# blink.
shoot_blinking() {
    local window=$1 name=$2 patch=${3:-} n best=""
    xsend mousemove 1279 799
    rest "the pointer moved away"
    # Forty looks 50 ms apart, two seconds: each step of a blink (a third of
    # a second round) is seen in every run, not only those a quarter second's
    # looks happen on.
    for n in $(seq 10 49); do
        xdrive png "$window" "$work/blink$n.png" $patch >/dev/null || fail "no picture of $name"
        sleep 0.05
    done
    # sed reads the whole list: a head that left early would have the sort
    # end on a broken pipe, which ends this script without a word.
    best=$(sha256sum "$work"/blink??.png | sort | sed -n '1s/^[^ ]*  //p')
    [ -f "$best" ] || fail "the pictures of $name were not listed"
    mv "$best" "$out/$name"
    rm -f "$work"/blink??.png
    echo "$out/$name"
}
root=$(($(xwininfo -root | awk '/Window id:/ { print $4 }')))

# ---- the first start: the launch palette ----------------------------------------------
start
launch=$(window "Tarn Level Editor")
rest "the start"
shoot "$launch" launch-palette.png

# ---- a level, a piece and a stroke ---------------------------------------------------
press_levels_file "Sample Adventure"
level=$(window "Garden Path")
rest "the level opened"
# Select Pieces (Tab) shows the palette; Ctrl+2 chooses the level's own set.
xsend mousemove --window "$level" 300 200 key Tab sleep 0.3 key ctrl+2
palette=$(window "Garden Bricks")
rest "the palette shown"
xsend mousemove --window "$palette" 60 30 click 1
rest "a piece clicked in the palette"
stroke=(mousemove --window "$level" 120 330 mousedown 1)
for x in $(seq 130 8 300); do stroke+=(mousemove --window "$level" "$x" 340 sleep 0.02); done
xsend "${stroke[@]}" mouseup 1
rest "a stroke"
shoot "$level" level-window.png
shoot_blinking "$palette" palette.png
shoot_blinking "$root" front.png 0,0,1200,540

# ---- keyboard mode, Export -----------------------------------------------------------
xsend mousemove --window "$level" 300 200 key k
rest "K"
shoot_blinking "$level" keyboard-mode.png
# Save asks first, Save framed: Return.
xsend key k ctrl+s sleep 0.7 key Return
rest "Save"
# Export Level as Image…, above Export World as Image… at the foot of File.
choose $menu_file Up Up
export_dialog=$(window "Export Level as Image")
rest "Export Level as Image"
shoot "$export_dialog" export.png
xsend key Escape
rest "the export cancelled"

# ---- the world of Sample Adventure -------------------------------------------------
# View > World (Ctrl+Shift+W) shows it with the keyboard; the same key, while
# the world holds the keyboard, hides it and gives the keyboard back.
xsend mousemove --window "$level" 300 200 key ctrl+shift+w
world=$(window "World of .*")
shoot "$world" world.png
xsend key ctrl+shift+w
rest "the world hidden"

# ---- the Terrains window --------------------------------------------------------------
xsend key ctrl+w
launch=$(window "Tarn Level Editor")
rest "the level closed"
press_levels_file "Terrain Garden"
level=$(window "Meadow")
rest "the level opened"
# Whole Level, above Go To Cell…, Overview, World, Next Level Window and
# Layers: Meadow, two rooms wide, is shown whole at 1/2 (Garden Path, one
# room, already is at 1:1).
choose $menu_view Up Up Up Up Up Up
rest "Whole Level"
shoot "$level" whole-level.png
# Garden Ground (Ctrl+2, after Basic Stuff; Cave Walls is Ctrl+3), then Piece Sets >
# Tools > Terrains…, above Import Picture… at the foot of the Tools menu.
xsend mousemove --window "$level" 300 200 key Tab sleep 0.3 key ctrl+2
palette=$(window "Garden Ground")
choose $menu_piece_sets Down Down Down Down Right Up Up
terrains=$(window "Terrains.*")
shoot "$terrains" terrains.png
xsend key Escape
rest "the Terrains window closed"

# ---- a recovery copy offered after a crash ------------------------------------------
xsend mousemove --window "$palette" 20 20 click 1 sleep 0.3 mousemove --window "$level" 200 200 click 1
rest "a stamp"
# The copy is written once the editor is at rest a moment.
sleep 3
kill -KILL "$editor"
wait "$editor" 2>/dev/null || true
# The offer names the time the copy was made: a fixed one, read in UTC, so
# that every run draws the same words.
TARN_RECOVERY_OFFER_TIME=1765800000 TZ=UTC start
recovery=$(window "Recovery")
shoot "$recovery" recovery.png

# ---- a level's picture by TarnExportLevel ---------------------------------------------
env $(home_env "$home") "$build/tools/TarnExportLevel" "$levels/Sample Adventure.tnhlevels/Garden Path.plist" \
    "$work/tools.png" >"$work/export.out" 2>&1 || { cat "$work/export.out" >&2; fail "TarnExportLevel"; }
mv "$work/tools.png" "$out/tools.png"
echo "$out/tools.png"
