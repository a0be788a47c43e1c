#!/usr/bin/env bash
# Help > Manual in the installed editor: the build's programs installed with
# `cmake --install` into a fresh prefix, the installed tree then moved, and the
# moved editor started on a level of the sample game under an X server and a
# session bus of the test's own, a screen reader's look (manual_window.py
# over the accessibility bus) reading the manual's window:
#   - every page and picture of docs/manual is installed as it is there;
#   - F1 in a level window opens the manual at the levels page, its words
#     read through the accessible tree, its first picture shown at its size
#     and its words put under it;
#   - Alt+Home shows the contents, and Tab and Return follow its first link;
#   - Find (Ctrl+F, words, Return) goes on to the next page that holds them,
#     and says so;
#   - F1 in the World window opens the world's page;
#   - without its pages the editor says which are missing and where they go.
# No key is typed before the window meant for it holds the keyboard: closing
# the manual must give it back. With a window manager's name after the
# folders, the X server has that window manager (openbox), else none.
#   installed_manual_test.sh <build folder> <source folder> [openbox]
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
wm_name=${3:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/installed-manual.XXXXXX")
started=()
cleanup() {
    local pid
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    [ -f "$work/editor.out" ] && { echo "--- the editor's output:" >&2; cat "$work/editor.out" >&2; }
    exit 1
}

# ---- the install, moved ----------------------------------------------------------------
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.out" 2>&1 || { cat "$work/install.out" >&2; fail "cmake --install"; }
mkdir -p "$work/elsewhere/a"
mv "$prefix" "$work/elsewhere/a/moved"
moved=$work/elsewhere/a/moved
pages=$moved/share/tarn-level-editor/Contents/Resources/Manual
for f in "$source_dir"/docs/manual/*.md "$source_dir"/docs/manual/pictures/*.png; do
    cmp -s "$f" "$pages/${f#"$source_dir"/docs/manual/}" || fail "${f#"$source_dir"/} is not installed as it is"
done

# ---- a home with the sample game, a session bus and an X server ---------------------------
root=$work/root
mkdir -p "$root/home" "$root/runtime" "$root/tmp" "$root/data-dirs"
chmod 700 "$root/runtime"
homeenv=(HOME="$root/home" XDG_DATA_HOME="$root/home/.local/share" XDG_CONFIG_HOME="$root/home/.config"
    XDG_DATA_DIRS="$root/data-dirs:/usr/share" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp"
    ALSOFT_DRIVERS=null QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)
env "${homeenv[@]}" "$moved/bin/TarnSampleGame" --install >"$work/sample.out" 2>&1 ||
    { cat "$work/sample.out" >&2; fail "the installed TarnSampleGame --install"; }
game="$root/home/.local/share/Tarnhollow Sample"
levels="$game/TNH Custom Levels/Sample Adventure.tnhlevels"
mkdir -p "$root/home/.local/share/Tarn Level Editor"
echo "<dict><key>TNH Application</key><string>$game/Tarnhollow.app</string></dict>" \
    >"$root/home/.local/share/Tarn Level Editor/Tarn Level Editor Prefs.plist"

dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$work/bus" || fail "no session bus (dbus-daemon)"
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$work/bus")
started+=("$(sed -n 2p "$work/bus")")

: >"$work/display.fd"
exec 3>"$work/display.fd"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
started+=("$!")
exec 3>&-
for _ in $(seq 1 200); do [ -s "$work/display.fd" ] && break; sleep 0.05; done
[ -s "$work/display.fd" ] || fail "the test's own X server did not start"
export DISPLAY=":$(head -n 1 "$work/display.fd")"
for _ in $(seq 1 200); do xprop -root >/dev/null 2>&1 && break; sleep 0.05; done
if [ -n "$wm_name" ]; then
    [ "$wm_name" = openbox ] || fail "no window manager named $wm_name"
    env HOME="$work/wm" XDG_CONFIG_HOME="$work/wm/config" XDG_CACHE_HOME="$work/wm/cache" \
        XDG_DATA_HOME="$work/wm/data" NO_AT_BRIDGE=1 openbox --sm-disable >"$work/wm.out" 2>&1 &
    started+=("$!")
    for _ in $(seq 1 400); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.05
    done
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not take the display"
fi

# The window of the editor whose title is $1 or begins with it and a space,
# once it is shown: its id, or false after a minute or once the editor ended.
window_of() {
    local id
    for _ in $(seq 1 600); do
        id=$(xdotool search --all --onlyvisible --pid "$editor" --name "^$1( |\$)" 2>/dev/null | tail -n 1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$editor" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# The titles of the editor's shown windows, for a failure's message.
titles() {
    xdotool search --all --onlyvisible --pid "$editor" --name . getwindowname %@ 2>/dev/null | paste -sd '|'
}

# The window that holds the keyboard and its title.
focused() {
    local id
    id=$(xdotool getwindowfocus 2>/dev/null) || { echo "none"; return; }
    echo "$id ($(xdotool getwindowname "$id" 2>/dev/null || echo "no title"))"
}

# Keys typed (by key symbol), as a designer types them, once the window $1
# holds the keyboard (in four looks in a row, fifteen seconds at most): the
# program gives it there.
type_into() {
    local window=$1 held=0 seen=""
    shift
    for _ in $(seq 1 300); do
        if [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; then
            held=$((held + 1))
            [ "$held" -ge 4 ] && break
        else
            held=0
        fi
        sleep 0.05
    done
    [ "$held" -ge 4 ] || {
        for _ in $(seq 1 20); do seen="$seen $(xdotool getwindowfocus 2>/dev/null)"; sleep 0.05; done
        fail "the keyboard is not in $window ($(xdotool getwindowname "$window")) for the keys $*: it is in $(focused); over a second:$seen"
    }
    xdotool key --delay 40 "$@"
}

# The value of the Python expression $2 over the JSON file $1 (as d), the
# words after them as a: a string as it is, anything else as JSON.
reads() {
    python3 -c 'import json, sys
d = json.load(open(sys.argv[1]))
a = sys.argv[3:]
v = eval(sys.argv[2])
print(v if isinstance(v, str) else json.dumps(v))' "$@"
}

# What a screen reader finds of the manual's window, in $work/reader.json; $1
# is the name it waits for the window to have (a minute at most), the words
# after it those whose places on the page are wanted.
read_manual() {
    for _ in $(seq 1 60); do
        /usr/bin/python3 "$source_dir/tests/scripts/manual_window.py" "$editor" "${@:2}" >"$work/reader.json" 2>"$work/reader.err" ||
            fail "the screen reader's look failed: $(cat "$work/reader.err")"
        [ "$(reads "$work/reader.json" 'd["window"]')" = "$1" ] && return 0
        sleep 1
    done
    fail "a screen reader finds no window \"$1\": $(cat "$work/reader.json")"
}
text_has() {
    [ "$(reads "$work/reader.json" 'a[0] in (d["text"] or "")' "$1")" = true ] ||
        fail "the manual's page does not read \"$1\": $(reads "$work/reader.json" '(d["text"] or "")[:400]')"
}

# ---- F1 in a level window: the levels page ----------------------------------------------
mkdir -p "$work/cwd"
cd "$work/cwd"
env "${homeenv[@]}" "$moved/bin/TarnLevelEditor" "$levels/Garden Path.plist" >"$work/editor.out" 2>&1 &
editor=$!
started+=("$editor")
level=$(window_of "Garden Path") || fail "the level window \"Garden Path\" did not open"
for _ in $(seq 1 60); do
    /usr/bin/python3 "$source_dir/tests/scripts/manual_menus.py" "$editor" "Garden Path" >"$work/menus.json" 2>"$work/reader.err" ||
        fail "the screen reader's look at the menus failed: $(cat "$work/reader.err")"
    [ "$(reads "$work/menus.json" 'len(d) > 0')" = true ] && break
    sleep 1
done
# Every item the level window's menus show, the program's own first menu
# included, is named on an installed page by its path ("View > Jump To", the
# "…" left to follow); the levels, piece sets and sky maps the Level, Piece
# Sets and Sky Map menus list are the game's, not the program's.
ls "$levels" | sed -n 's/\.plist$//p' >"$work/level-names"
find "$game" -path '*/Piece Sets/*.plist' -printf '%f\n' | sed 's/\.plist$//' >"$work/set-names"
find "$game" -path '*/Sky Maps/*.plist' -printf '%f\n' | sed 's/\.plist$//' >"$work/sky-names"
unnamed=$(python3 - "$work/menus.json" "$pages" "$work/level-names" "$work/set-names" "$work/sky-names" <<'PY'
import glob, json, re, sys
paths = json.load(open(sys.argv[1]))
text = re.sub(r"\s+", " ", " ".join(open(p, encoding="utf-8").read() for p in glob.glob(sys.argv[2] + "/*.md")))
listed = {"Level": sys.argv[3], "Piece Sets": sys.argv[4], "Sky Map": sys.argv[5]}
listed = {menu: set(open(names, encoding="utf-8").read().split("\n")) - {""} for menu, names in listed.items()}
for path in paths:
    if path[-1] in listed.get(path[0], ()):
        continue
    named = " > ".join(name.rstrip("…") for name in path)
    if named not in text:
        print(named)
PY
) || fail "the menus' paths could not be read"
[ "$(reads "$work/menus.json" 'any(p[:2] == ["Tarn Level Editor", "Quit"] for p in d)')" = true ] ||
    fail "a screen reader finds no Tarn Level Editor > Quit among the menus: $(cat "$work/menus.json")"
[ -z "$unnamed" ] || fail "no installed page of the manual names these items of the menus: $unnamed"
type_into "$level" F1
window_of "Manual: Levels and their windows" >/dev/null || fail "F1 in \"Garden Path\" did not show the levels page"
read_manual "Manual: Levels and their windows"
[ "$(reads "$work/reader.json" 'd["page"]')" = "Levels and their windows" ] ||
    fail "the page is named \"$(reads "$work/reader.json" 'd["page"]')\" to a reader: $(reads "$work/reader.json" 'd["parts"]')"
# A window to a reader, as the editor's other windows are.
[ "$(reads "$work/reader.json" 'd["role"]')" = frame ] ||
    fail "the manual's window is a \"$(reads "$work/reader.json" 'd["role"]')\" to a reader, not a frame"
text_has "Undo and Redo"
text_has "Edit > Undo (Ctrl+Z) and Edit > Redo (Shift+Ctrl+Z)"
text_has "Picture: A level window of the sample game: Garden Path after a stroke of bricks"
# The page's first picture (pictures/level-window.png, 640 x 487) stands at
# its size under the title, its line at least 487 pixels tall: a picture
# that did not load stands as a small mark.
[ "$(reads "$work/reader.json" '487 <= d["pictures"][0]["drop"] < 600')" = true ] ||
    fail "the levels page's picture is not shown 487 pixels tall: $(reads "$work/reader.json" 'd["pictures"]')"

# ---- a link followed by keys -------------------------------------------------------------
manual=$(window_of "Manual: Levels and their windows")
type_into "$manual" alt+Home
window_of "Manual: The Tarn Level Editor manual" >/dev/null || fail "Alt+Home did not show the contents"
type_into "$manual" Tab Return
window_of "Manual: Getting started" >/dev/null || fail "Tab and Return did not follow the contents' first link"
read_manual "Manual: Getting started"
text_has "Picture: The level Garden Path, the pieces palette and the tools: the editor at work"
# Its picture, pictures/front.png (1200 x 540), is shown at its size on a
# screen 1920 wide, the menus' titles in it legible.
[ "$(reads "$work/reader.json" '540 <= d["pictures"][0]["drop"] < 640')" = true ] ||
    fail "the getting started page's picture (1200 x 540) is not shown at its size: $(reads "$work/reader.json" 'd["pictures"]')"

# ---- Find goes on to the page that holds the words ----------------------------------------
type_into "$manual" ctrl+f m e r g e space d r i v e r Return
window_of "Manual: Levels in git for a team" >/dev/null || fail "Find did not go on to the page \"Levels in git for a team\""
read_manual "Manual: Levels in git for a team"
[ "$(reads "$work/reader.json" 'a[0] in d["labels"]' 'Found on the page "Levels in git for a team".')" = true ] ||
    fail "Find did not say where it found the words: $(reads "$work/reader.json" 'd["labels"]')"
# Words the page shows on one line, though its source breaks the line in them.
type_into "$manual" ctrl+a c h a n g e s space a s k s space t o space b e space s a v e d Return
window_of "Manual: Every menu command" >/dev/null ||
    fail "Find did not find \"changes asks to be saved\" on the page \"Every menu command\": the windows are $(titles)"

# A picture's words that hold code: one picture, its words whole under it.
type_into "$manual" ctrl+a a s space T a r n E x p o r t L e v e l space d r a w s Return
window_of "Manual: The command-line tools" >/dev/null ||
    fail "Find did not find a picture's words on the page \"The command-line tools\": the windows are $(titles)"
read_manual "Manual: The command-line tools"
text_has "Picture: The sample game's level Garden Path as TarnExportLevel draws it"
[ "$(reads "$work/reader.json" 'len(d["pictures"])')" = 1 ] ||
    fail "the command-line tools page shows its one picture as $(reads "$work/reader.json" 'len(d["pictures"])'): $(reads "$work/reader.json" 'd["text"][:300]')"

# Words on no page as shown, though in the source of many ("](pictures/"):
# the window stays where it was, Back leads where it led, and the keyboard
# goes to the line that says so, which a reader then reads.
nowhere='"](pictures/" is on no page of the manual.'
type_into "$manual" ctrl+a bracketright parenleft p i c t u r e s slash Return
for _ in $(seq 1 100); do
    read_manual "Manual: The command-line tools"
    [ "$(reads "$work/reader.json" 'd["focused"]')" = "[\"label\", \"$(printf %s "$nowhere" | sed 's/"/\\"/g')\"]" ] && break
    sleep 0.1
done
[ "$(reads "$work/reader.json" 'a[0] in d["labels"]' "$nowhere")" = true ] ||
    fail "Find did not say that the words are on no page: $(reads "$work/reader.json" 'd["labels"]')"
[ "$(reads "$work/reader.json" 'd["focused"] == ["label", a[0]]' "$nowhere")" = true ] ||
    fail "a reader does not hear that the words are on no page: the keyboard is on $(reads "$work/reader.json" 'd["focused"]')"
type_into "$manual" Escape alt+Left
window_of "Manual: Every menu command" >/dev/null ||
    fail "after a search that found nothing Back did not lead to the page before: the windows are $(titles)"

# ---- closing the manual gives the keyboard back ------------------------------------------
type_into "$manual" Escape
type_into "$level" ctrl+j
jump=$(window_of "Jump To") || fail "Ctrl+J did not show the Jump To dialog: the windows are $(titles)"
type_into "$jump" F1
window_of "Manual: Every menu command" >/dev/null || fail "F1 in the Jump To dialog did not show the menus page: the windows are $(titles)"
read_manual "Manual: Every menu command" "View > Jump To"
[ "$(reads "$work/reader.json" 'any(0 <= y < 200 for y in d["at"][a[0]])' "View > Jump To")" = true ] ||
    fail "F1 in Jump To did not show the menus page at its View menu: \"View > Jump To\" stands at $(reads "$work/reader.json" 'd["at"]')"
type_into "$manual" Escape
type_into "$jump" Escape
type_into "$level" ctrl+p
preview=$(window_of "Preview:") || fail "Ctrl+P did not show the preview: the windows are $(titles)"
type_into "$preview" F1
window_of "Manual: Levels and their windows" >/dev/null || fail "F1 in the preview did not show the levels page: the windows are $(titles)"
read_manual "Manual: Levels and their windows" "Markers, exits and the preview" "Levels and their windows"
# The heading stands in the view, as high as the page's end lets it.
[ "$(reads "$work/reader.json" 'any(0 <= y < d["height"] - 40 for y in d["at"][a[0]]) and d["at"][a[1]][0] < 0' "Markers, exits and the preview" "Levels and their windows")" = true ] ||
    fail "F1 in the preview did not show the levels page at its heading \"Markers, exits and the preview\": it stands at $(reads "$work/reader.json" 'd["at"]')"
type_into "$manual" ctrl+w
type_into "$preview" ctrl+w
/usr/bin/python3 "$source_dir/tests/editor/access/menu_items.py" "$editor" "Garden Path" View Overview >/dev/null ||
    fail "View > Overview could not be chosen"
overview=$(window_of "Overview") || fail "View > Overview did not show the Overview: the windows are $(titles)"
type_into "$overview" F1
window_of "Manual: Levels and their windows" >/dev/null || fail "F1 in the Overview did not show the levels page: the windows are $(titles)"
# A link to a heading opens the page at the heading, not at its top.
read_manual "Manual: Levels and their windows" "Zoom, Whole Level and the Overview"
[ "$(reads "$work/reader.json" 'any(0 <= y < 120 for y in d["at"][a[0]])' "Zoom, Whole Level and the Overview")" = true ] ||
    fail "F1 in the Overview did not show the levels page at its heading \"Zoom, Whole Level and the Overview\": it stands at $(reads "$work/reader.json" 'd["at"]')"
type_into "$manual" Escape
type_into "$overview" Escape
/usr/bin/python3 "$source_dir/tests/editor/access/menu_items.py" "$editor" "Garden Path" Help Tutorial >/dev/null ||
    fail "Help > Tutorial could not be chosen"
tutorial=$(window_of "Tutorial") || fail "Help > Tutorial did not show the Tutorial: the windows are $(titles)"
type_into "$tutorial" F1
window_of "Manual: Getting started" >/dev/null || fail "F1 in the Tutorial did not show the getting started page: the windows are $(titles)"
type_into "$manual" Escape
type_into "$tutorial" Escape

# F6 gives the keyboard to the pieces palette, which F1 leaves for the manual
# at the piece sets' page and gets back as the manual closes; F6 there gives
# it back to the level.
type_into "$level" F6
palette=
for _ in $(seq 1 100); do
    palette=$(xdotool getwindowfocus 2>/dev/null) || true
    [ -n "$palette" ] && [ "$palette" != "$level" ] && break
    sleep 0.05
done
[ -n "$palette" ] && [ "$palette" != "$level" ] || fail "F6 did not give the keyboard to the pieces palette: it is in $(focused)"
type_into "$palette" F1
window_of "Manual: Piece sets" >/dev/null || fail "F1 in the pieces palette did not show the piece sets' page: the windows are $(titles)"
type_into "$manual" Escape
type_into "$palette" F6

# ---- F1 in the World window: the world's page --------------------------------------------
type_into "$level" ctrl+shift+w
world=$(window_of "World") || fail "Ctrl+Shift+W did not show the World window"
type_into "$world" F1
window_of "Manual: The world of a levels file" >/dev/null || fail "F1 in the World window did not show the world's page: the windows are $(titles)"
type_into "$manual" ctrl+w
type_into "$world" Escape
kill "$editor"
wait "$editor" 2>/dev/null || true

# ---- the pages missing -------------------------------------------------------------------
rm -r "$pages"
env "${homeenv[@]}" "$moved/bin/TarnLevelEditor" "$levels/Garden Path.plist" >"$work/editor.out" 2>&1 &
editor=$!
started+=("$editor")
level=$(window_of "Garden Path") || fail "the level window \"Garden Path\" did not open without the manual"
type_into "$level" F1
# The alert's words as a screen reader reads them (the alert is titled after
# the command that speaks).
said=
for _ in $(seq 1 60); do
    /usr/bin/python3 "$source_dir/tests/editor/access/windows.py" "$editor" >"$work/alert.json" 2>"$work/reader.err" ||
        fail "the screen reader's look failed: $(cat "$work/reader.err")"
    said=$(reads "$work/alert.json" '"\n".join(n.get("text") or n["name"] for w in d["windows"] for n in [w] + w["inside"])')
    case $said in *"its pages are missing"*) break ;; esac
    sleep 1
done
case $said in *"The manual cannot be shown: its pages are missing from the editor's installed files."*) ;; *)
    fail "no alert says that the manual's pages are missing: the windows are $(titles), and say $said" ;;
esac
case $said in *"\"$pages\""*) ;; *) fail "the alert does not say where the manual's pages go ($pages): $said" ;; esac
kill "$editor"
wait "$editor" 2>/dev/null || true
echo "installed manual: ok"
