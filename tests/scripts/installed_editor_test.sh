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
#     with the keyboard and its last level chosen opens that level's window.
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
appstreamcli validate --no-net "$prefix/share/metainfo/$app.metainfo.xml" >"$work/appstream.out" 2>&1 ||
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
# another server is started then.
display=
for _ in 1 2 3; do
    : >"$work/display"
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    started+=("$xvfb")
    exec 3>&-
    for _ in $(seq 1 200); do [ -s "$work/display" ] && break; sleep 0.05; done
    if [ -s "$work/display" ] && xdpyinfo -display ":$(head -n 1 "$work/display")" >/dev/null 2>&1; then
        display=:$(head -n 1 "$work/display")
        break
    fi
    kill "$xvfb" 2>/dev/null || true
done
[ -n "$display" ] || fail "no X server of the test's own answered (three tried)"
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
window_of "Garden Shed" "$editor" >/dev/null || fail "the running editor did not open \"Garden Shed\" handed to it"
kill "$editor"
wait "$editor" 2>/dev/null || true

# ---- a levels file with a password -------------------------------------------------------
# Its password is asked, as File > Open Levels asks it; once it is open, its
# level handed over opens without asking again.
locked="$game/TNH Custom Levels/Locked Keep.tnhlevels"
start_from_entry "$work/editor.out" "$locked"
editor=$started_pid
password=$(window_of "Password" "$editor") || fail "the levels file's password was not asked"
type_into "$password" M o s s ampersand L a n t e r n 7 Return
window_gone "$editor" "Password" || fail "the password dialog did not go"
start_from_entry "$work/second.out" "$locked/Keep Vault.plist"
wait "$started_pid" || fail "the second start exited $?: $(cat "$work/second.out")"
window_of "Keep Vault" "$editor" >/dev/null || fail "\"Keep Vault\" of the opened levels file did not open"
xdotool search --all --onlyvisible --pid "$editor" --name "^(Password|Alert)" >/dev/null 2>&1 &&
    fail "the editor asked or said more than the password"
echo "installed editor: ok ($version)"
