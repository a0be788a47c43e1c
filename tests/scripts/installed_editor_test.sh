#!/usr/bin/env bash
# The editor as a designer installs it: the build's programs installed with
# `cmake --install` into a fresh prefix (nothing is built again), the desktop
# files checked by the desktop's own validators, --help and --version printed
# with no display, then the installed editor started from its desktop entry's
# Exec line with a level's file, on the sample game the installed installer
# puts in a temporary home, under an X server of its own:
#   - the level's window opens (the window list), so its levels file opened;
#   - a second start from the Exec line with the levels file itself, a path
#     that is not one and a second level hands them to the running editor and
#     ends; the running editor refuses the path in words and opens the level;
#   - the levels file's levels are listed in the Level menu: the menu opened
#     with the keyboard and its last level chosen opens that level's window;
#   - a second start with a level already open, while another program's
#     window is in front with the keyboard, brings that level's window to the
#     front with the keyboard, and completes the start-up notification the
#     desktop gave it (the window carries its id; the root window hears it
#     removed);
#   - a test run's game that ends (Ctrl+R, and the game ended) leaves the
#     keyboard in the level window it was started from;
#   - Ctrl+` brings the level windows forward in turn, with the keyboard;
#   - a first start completes its own start-up notification;
#   - a start on another display starts an editor of its own there;
#   - the installed tree copied elsewhere keeps its typeface; without it the
#     editor says so.
# The programs hold no path of the build.
# The editor runs in a working folder that holds an empty bundle: resources
# read from the working folder, or from anywhere but the installed place (the
# build tree is not above the prefix), stop the editor at its start.
#   installed_editor_test.sh <build folder> <source folder>
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
app=org.tarnhollow.TarnLevelEditor

work=$(mktemp -d "${TMPDIR:-/tmp}/installed-editor.XXXXXX")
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

# ---- the install ---------------------------------------------------------------------
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.out" 2>&1 || { cat "$work/install.out" >&2; fail "cmake --install"; }
desktop=$prefix/share/applications/$app.desktop
for f in bin/TarnLevelEditor bin/TarnCheckLevels bin/TarnLevelText bin/TarnSampleGame share/tarn-level-editor/Contents/Info.plist \
    share/tarn-level-editor/Contents/Resources/Settings.plist \
    share/tarn-level-editor/Contents/Resources/Fonts/DejaVuSans.ttf share/metainfo/$app.metainfo.xml \
    share/icons/hicolor/scalable/apps/$app.svg share/man/man1/TarnLevelEditor.1.gz \
    share/man/man1/TarnCheckLevels.1.gz share/man/man1/TarnLevelText.1.gz share/applications/$app.desktop; do
    [ -e "$prefix/$f" ] || fail "$f is not installed"
done
for size in 16 22 24 32 48 64 128 256 512; do
    png=$prefix/share/icons/hicolor/${size}x$size/apps/$app.png
    # A PNG's width and height: big-endian at bytes 16 and 20.
    [ "$(od -An -tu1 -j16 -N8 "$png" 2>/dev/null | awk '{ print $3 * 256 + $4, $7 * 256 + $8 }')" = "$size $size" ] ||
        fail "no $size x $size icon"
done
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
categories=$(sed -n 's/^Categories=//p' "$desktop")
[ "$categories" = "Development;Game;" ] || fail "the desktop entry's categories are \"$categories\""
grep -qx "StartupNotify=true" "$desktop" || fail "the desktop entry does not ask for start-up notification"
# Nothing of the machine that built them: no path of the source or build folder.
for f in "$prefix"/bin/* "$prefix"/lib*/tarn-level-editor/*; do
    [ -f "$f" ] || continue
    if grep -q -a -F -e "$source_dir" -e "$build" "$f"; then fail "$f holds the path $source_dir or $build"; fi
done
# The installed tree copied to another place, at another depth, keeps its
# typeface.
font=share/tarn-level-editor/Contents/Resources/Fonts/DejaVuSans.ttf
mkdir -p "$work/elsewhere/a/b"
cp -a "$prefix" "$work/elsewhere/a/b/moved"
moved=$work/elsewhere/a/b/moved
[ -f "$moved/$font" ] || fail "the copied install lost its typeface ($(readlink "$moved/$font"))"
appstreamcli validate "$prefix/share/metainfo/$app.metainfo.xml" >"$work/appstream.out" 2>&1 ||
    { cat "$work/appstream.out" >&2; fail "appstreamcli validate"; }

# ---- no display needed ---------------------------------------------------------------
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb)
version=$("${nodisplay[@]}" "$prefix/bin/TarnLevelEditor" --version) || fail "--version exited $?"
[[ $version =~ ^Tarn\ Level\ Editor\ [0-9]+\.[0-9]+ ]] || fail "--version printed \"$version\""
"${nodisplay[@]}" "$prefix/bin/TarnLevelEditor" --help | grep -q "^usage: TarnLevelEditor" || fail "--help"
"$prefix/bin/TarnCheckLevels" --help | grep -q "^usage: TarnCheckLevels" || fail "TarnCheckLevels --help"
"$prefix/bin/TarnLevelText" --help | grep -q "^usage: TarnLevelText" || fail "TarnLevelText --help"

# ---- a home with the sample game, and an X server --------------------------------------
root=$work/root
mkdir -p "$root/home" "$root/runtime" "$root/tmp" "$root/data-dirs"
chmod 700 "$root/runtime"
homeenv=(HOME="$root/home" XDG_DATA_HOME="$root/home/.local/share" XDG_CONFIG_HOME="$root/home/.config"
    XDG_DATA_DIRS="$root/data-dirs" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp" ALSOFT_DRIVERS=null
    PATH="$prefix/bin:$PATH")
env "${homeenv[@]}" TarnSampleGame --install >"$work/sample.out" 2>&1 ||
    { cat "$work/sample.out" >&2; fail "the installed TarnSampleGame --install"; }
game="$root/home/.local/share/Tarnhollow Sample"
levels="$game/TNH Custom Levels/Sample Adventure.tnhlevels"
[ -f "$levels/Garden Path.plist" ] || fail "the sample has no \"Garden Path\" in $levels"
# git's text form of a level, with the keys from the installed settings.
env "${homeenv[@]}" TarnLevelText "$levels/Garden Path.plist" | grep -q "^size 20 x 14, 9 layers" ||
    fail "the installed TarnLevelText does not show \"Garden Path\""
mkdir -p "$root/home/.local/share/Tarn Level Editor"
echo "<dict><key>TNH Application</key><string>$game/Tarnhollow.app</string></dict>" \
    >"$root/home/.local/share/Tarn Level Editor/Tarn Level Editor Prefs.plist"

# An X server of the test's own, answering before the editor starts: on a
# machine where other programs start and end servers of their own, a
# display once named has been seen gone before the editor connected, and
# another server is started then. Prints the display; $1 is its screen.
own_display() {
    local screen=$1 file=$work/display.$RANDOM number
    for _ in 1 2 3; do
        : >"$file"
        exec 3>"$file"
        Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
        started+=("$!")
        exec 3>&-
        for _ in $(seq 1 200); do [ -s "$file" ] && break; sleep 0.05; done
        number=$(head -n 1 "$file")
        if [ -n "$number" ] && xdpyinfo -display ":$number" >/dev/null 2>&1; then
            echo ":$number"
            return 0
        fi
        kill "${started[-1]}" 2>/dev/null || true
    done
    return 1
}
own_display 1920x1080x24 >"$work/display" || fail "no X server of the test's own answered (three tried)"
display=$(cat "$work/display")
export DISPLAY=$display

# The window of the process $2 whose title is $1 or begins with it and a
# space, once it is shown: its id, or false after a minute or once the
# process ended.
window_of() {
    local id
    for _ in $(seq 1 600); do
        id=$(xdotool search --all --onlyvisible --pid "$2" --name "^$1( |\$)" 2>/dev/null | tail -n 1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$2" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Waits until the process $1 has no window titled $2 any more (a minute at most).
window_gone() {
    for _ in $(seq 1 600); do
        xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

# Waits up to ten seconds for the keyboard to be in the window $1; sets
# `focused` to the window that has it.
keyboard_in() {
    for _ in $(seq 1 100); do
        focused=$(xdotool getwindowfocus 2>/dev/null) || true
        [ "$focused" = "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# The shown window titled $1 of any program (one that names no process too),
# once it is shown: its id, or false after a minute.
shown_named() {
    local id
    for _ in $(seq 1 600); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# Keys typed into the window $1 (by key symbol), as a designer types them.
type_into() {
    local window=$1
    shift
    xdotool windowfocus --sync "$window" && xdotool key --delay 20 "$@"
}

# Starts the installed editor from the desktop entry's Exec line with the
# paths; sets `started_pid`.
start_from_entry() {
    local out=$1
    shift
    from_desktop_entry "$@"
    env "${homeenv[@]}" "${command[@]}" >"$out" 2>&1 &
    started_pid=$!
    started+=("$started_pid")
}

# The desktop entry's Exec line, its %F given the paths: no shell reads it.
from_desktop_entry() {
    local line word
    line=$(sed -n 's/^Exec=//p' "$desktop")
    read -r -a words <<<"$line"
    command=()
    for word in "${words[@]}"; do
        if [ "$word" = %F ]; then command+=("$@"); else command+=("$word"); fi
    done
}

# A working folder that looks like a bundle with nothing in it.
mkdir -p "$work/cwd/Contents/Resources"
echo "<dict/>" >"$work/cwd/Contents/Info.plist"
cd "$work/cwd"

# ---- the first start: a level's file --------------------------------------------------
start_from_entry "$work/editor.out" "$levels/Garden Path.plist"
editor=$started_pid
window_of "Garden Path" "$editor" >/dev/null || fail "the level window \"Garden Path\" did not open"
[ "$(readlink "/proc/$editor/exe")" = "$prefix/bin/TarnLevelEditor" ] || fail "not the installed editor ran"

# ---- a second start hands its paths over ---------------------------------------------
# What is not a levels file is refused in the running editor's alert; the
# next path still opens there.
echo "not a level" >"$work/notes.txt"
start_from_entry "$work/second.out" "$work/notes.txt" "$levels/Garden Shed.plist"
second=$started_pid
for _ in $(seq 1 600); do kill -0 "$second" 2>/dev/null || break; sleep 0.1; done
kill -0 "$second" 2>/dev/null && fail "the second start did not end: it started an editor of its own"
wait "$second" || fail "the second start exited $?: $(cat "$work/second.out")"
alert=$(window_of "Alert" "$editor") || fail "the running editor showed no alert for $work/notes.txt"
type_into "$alert" Return
window_gone "$editor" "Alert" || fail "the alert did not go with Return"
shed=$(window_of "Garden Shed" "$editor") || fail "the running editor did not open \"Garden Shed\" handed to it"

# ---- a second start brings the running editor forward ----------------------------------
# Another program's window in front with the keyboard, as the file manager a
# levels file is opened from; no window manager raises anything here.
path_window=$(window_of "Garden Path" "$editor") || fail "\"Garden Path\" is no longer shown"
# "Garden Shed" is the level the designer worked in last: clicked, it comes
# forward (a click in a window behind does nothing more), and once the editor
# works in it its title reads the cell under the pointer. The keyboard and
# the stacking alone, from outside, did not make it the editor's level.
xdotool windowraise "$shed" windowfocus --sync "$shed" || fail "\"Garden Shed\" did not take the keyboard"
xdotool mousemove --window "$shed" 300 240 click 1 mousemove_relative 6 6 || fail "xdotool could not click"
# The hand stays on the mouse: on a busy machine the one motion after the
# click can come before the click made the level the editor's.
for i in $(seq 1 100); do
    shed_title=$(xdotool getwindowname "$shed" 2>/dev/null) || true
    case $shed_title in "Garden Shed"*" cell "*) break ;; esac
    sleep 0.1
    xdotool mousemove --window "$shed" $((306 + i % 2 * 6)) 246 || fail "xdotool could not move the pointer"
done
case $shed_title in "Garden Shed"*" cell "*) ;; *)
    fail "the editor did not work in \"Garden Shed\": its title reads \"$shed_title\", no cell under the pointer" ;;
esac
xmessage -name other -title "Other Program" "another program" &
started+=("$!")
other=$(shown_named "Other Program") || fail "the other program's window did not show"
xdotool windowraise "$other" windowfocus --sync "$other" || fail "the other program did not take the keyboard"
cc -o "$work/startup_notices" "$source_dir/tests/scripts/startup_notices.c" -lxcb || fail "cc startup_notices.c"
"$work/startup_notices" >"$work/notices.out" 2>&1 &
started+=("$!")
for _ in $(seq 1 100); do grep -q "^listening$" "$work/notices.out" && break; sleep 0.05; done
grep -q "^listening$" "$work/notices.out" || fail "the start-up notices were not listened to"
startup_id="tarn-second-start-$$_TIME0"
from_desktop_entry "$levels/Garden Path.plist"
env "${homeenv[@]}" DESKTOP_STARTUP_ID="$startup_id" "${command[@]}" >"$work/second.out" 2>&1 ||
    fail "the second start exited $?: $(cat "$work/second.out")"
# The level's window, already open behind the other two, comes to the front
# with the keyboard.
keyboard_in "$path_window" ||
    fail "the keyboard is in window $focused, not in \"Garden Path\" ($path_window) the second start named"
# The server's stacking, top to bottom as xwininfo lists it: "Garden Path"
# above the other program and "Garden Shed".
stacked=$(xwininfo -root -children | awk '/^ +0x/ { print $1 }')
place() { echo "$stacked" | grep -n -x "$(printf '0x%x' "$1")" | cut -d: -f1; }
[ "$(place "$path_window")" -lt "$(place "$other")" ] && [ "$(place "$path_window")" -lt "$(place "$shed")" ] ||
    fail "\"Garden Path\" is not in front: $(xwininfo -root -children | grep -E 'Garden|Other')"
# The start-up notification: the window carries the id, and its removal is said.
carried=$(xprop -id "$path_window" _NET_STARTUP_ID)
[ "$carried" = "_NET_STARTUP_ID(UTF8_STRING) = \"$startup_id\"" ] || fail "the window carries \"$carried\""
for _ in $(seq 1 100); do grep -qx "remove: ID=$startup_id" "$work/notices.out" && break; sleep 0.05; done
grep -qx "remove: ID=$startup_id" "$work/notices.out" ||
    fail "the start-up notification was not completed: the root window heard \"$(cat "$work/notices.out")\""

# ---- the keyboard after a test run ------------------------------------------------------
# Ctrl+R plays the level in the game, which takes the keyboard; when the game
# ends, no window manager gives the keyboard back: the editor takes it.
type_into "$path_window" ctrl+r
game_window=$(shown_named "Tarnhollow") || fail "Ctrl+R showed no game"
keyboard_in "$game_window" || fail "the game did not take the keyboard"
game_pid=$(xdotool getwindowpid "$game_window") || fail "the game's window names no process"
kill "$game_pid"
keyboard_in "$path_window" ||
    fail "after the game ended the keyboard is in window $focused, not in \"Garden Path\" ($path_window)"

# ---- the level windows in turn ------------------------------------------------------------
# Ctrl+` brings the level window furthest back forward with the keyboard; again, the next.
for expected in "$shed" "$path_window"; do
    xdotool key ctrl+grave
    keyboard_in "$expected" || fail "Ctrl+\` left the keyboard in window $focused, not in $expected"
done

# ---- a start on another display ---------------------------------------------------------
# Its own X server: the editor running on the first one is not handed the path.
own_display 1280x800x24 >"$work/display2" || fail "no second X server of the test's own answered (three tried)"
display2=$(cat "$work/display2")
from_desktop_entry "$levels/Garden Shed.plist"
env "${homeenv[@]}" DISPLAY="$display2" "${command[@]}" >"$work/other-display.out" 2>&1 &
elsewhere=$!
started+=("$elsewhere")
# Its own editor asks there whether to open the levels file the first one holds.
DISPLAY=$display2 window_of "Question" "$elsewhere" >/dev/null ||
    fail "the start on $display2 opened no editor of its own: its windows \"$(DISPLAY=$display2 xdotool search \
        --all --onlyvisible --pid "$elsewhere" --name . getwindowname %@ 2>&1)\"; $(cat "$work/other-display.out")"
xdotool search --all --onlyvisible --pid "$editor" --name "^Alert" >/dev/null 2>&1 &&
    fail "the editor on $DISPLAY said something of the start on $display2"
kill "$elsewhere" "$editor"
wait "$elsewhere" 2>/dev/null || true
wait "$editor" 2>/dev/null || true

# ---- a levels file with a password -------------------------------------------------------
# Its password is asked, as File > Open Levels asks it; once it is open, its
# level handed over opens without asking again.
locked="$game/TNH Custom Levels/Locked Keep.tnhlevels"
# Started as the desktop starts it, with a start-up notification: the editor's
# first window ends it.
first_id="tarn-first-start-$$_TIME0"
from_desktop_entry "$locked"
env "${homeenv[@]}" DESKTOP_STARTUP_ID="$first_id" "${command[@]}" >"$work/editor.out" 2>&1 &
editor=$!
started+=("$editor")
password=$(window_of "Password" "$editor") || fail "the levels file's password was not asked"
grep -qx "remove: ID=$first_id" "$work/notices.out" ||
    fail "the first start's notification was not completed: the root window heard \"$(cat "$work/notices.out")\""
type_into "$password" M o s s ampersand L a n t e r n 7 Return
window_gone "$editor" "Password" || fail "the password dialog did not go"
start_from_entry "$work/second.out" "$locked/Keep Vault.plist"
wait "$started_pid" || fail "the second start exited $?: $(cat "$work/second.out")"
window_of "Keep Vault" "$editor" >/dev/null || fail "\"Keep Vault\" of the opened levels file did not open"
xdotool search --all --onlyvisible --pid "$editor" --name "^(Password|Alert)" >/dev/null 2>&1 &&
    fail "the editor asked or said more than the password"
kill "$editor"
wait "$editor" 2>/dev/null || true

# ---- the typeface missing ------------------------------------------------------------------
# The copied tree without it: the editor says which typeface it cannot read.
rm "$moved/$font"
env "${homeenv[@]}" "$moved/bin/TarnLevelEditor" >"$work/editor.out" 2>&1 &
editor=$!
started+=("$editor")
alert=$(window_of "Alert" "$editor") || fail "the editor without its typeface said nothing"
grep -q "the typeface DejaVuSans cannot be read in $moved/share/tarn-level-editor/Contents/Resources/Fonts" \
    "$work/editor.out" || fail "the editor did not say which typeface it cannot read"
kill "$editor"
wait "$editor" 2>/dev/null || true
echo "installed editor: ok ($version)"
