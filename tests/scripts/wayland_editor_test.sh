#!/usr/bin/env bash
# The editor on a Wayland desktop, under a compositor of the test's own
# (weston's headless back end drawing with pixman, its socket in a private
# runtime folder; the editor's GL is Mesa's software one through EGL, which
# hands the compositor shared-memory buffers), on the sample game in a
# temporary home, with no X display:
#   - with QT_QPA_PLATFORM=wayland the level's file given on the command line
#     opens its window, and a screenshot of the desktop shows the level drawn
#     in it (tests/scripts/level_view_pixels.py);
#   - with no platform named and only the Wayland display there, the editor
#     takes the Wayland platform, and its launch palette (a palette made
#     before it is shown) is drawn;
#   - where the Wayland desktop gives no OpenGL (no EGL driver to be found)
#     the editor says why and what to set, in words, on the terminal and in
#     an alert on the desktop.
#   wayland_editor_test.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/wayland-editor.XXXXXX")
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
    local f
    for f in "$work"/*.out "$work/weston.log"; do
        [ -s "$f" ] && { echo "--- $(basename "$f"):" >&2; tail -n 40 "$f" >&2; }
    done
    exit 1
}

for program in weston weston-screenshooter; do
    command -v "$program" >/dev/null || fail "$program is not installed (scripts/deps.sh installs it)"
done
[ -x /usr/bin/python3 ] || fail "no /usr/bin/python3"

# ---- the compositor ------------------------------------------------------------------------
# A plain background and no panel, no locking when idle (a locked output is
# no longer drawn, and a screenshot then waits for ever).
runtime=$work/runtime
mkdir -p "$runtime" "$work/shots"
chmod 700 "$runtime"
cat >"$work/weston.ini" <<'INI'
[core]
idle-time=0
[shell]
background-color=0xff204060
panel-position=none
locking=false
INI
socket=tarn-wayland
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 \
    --socket=$socket --config="$work/weston.ini" --debug --log="$work/weston.log" >/dev/null 2>&1 &
started+=("$!")
for _ in $(seq 1 200); do [ -S "$runtime/$socket" ] && break; sleep 0.05; done
[ -S "$runtime/$socket" ] || fail "weston made no socket in ten seconds"

# ---- a home with the sample game -------------------------------------------------------------
root=$work/root
mkdir -p "$root/home" "$root/tmp" "$root/data-dirs"
homeenv=(HOME="$root/home" XDG_DATA_HOME="$root/home/.local/share" XDG_CONFIG_HOME="$root/home/.config"
    XDG_DATA_DIRS="$root/data-dirs" XDG_RUNTIME_DIR="$runtime" TMPDIR="$root/tmp" ALSOFT_DRIVERS=null)
env "${homeenv[@]}" "$build/tools/TarnSampleGame" --install >"$work/sample.out" 2>&1 || fail "TarnSampleGame --install"
game="$root/home/.local/share/Tarnhollow Sample"
level="$game/TNH Custom Levels/Sample Adventure.tnhlevels/Garden Path.plist"
[ -f "$level" ] || fail "the sample has no \"Garden Path\""
mkdir -p "$root/home/.local/share/Tarn Level Editor"
echo "<dict><key>TNH Application</key><string>$game/Tarnhollow.app</string></dict>" \
    >"$root/home/.local/share/Tarn Level Editor/Tarn Level Editor Prefs.plist"

# The editor on the Wayland display alone, with the environment given and
# the paths in `paths`; sets `editor`.
paths=("$level")
start_editor() {
    local out=$1
    shift
    env -u DISPLAY -u QT_QPA_PLATFORM "${homeenv[@]}" WAYLAND_DISPLAY=$socket "$@" \
        "$build/TarnLevelEditor" "${paths[@]}" >"$work/$out" 2>&1 &
    editor=$!
    editor_out=$work/$out
    started+=("$editor")
}

# A screenshot of the whole desktop by the compositor; its path in `shot`.
screenshot() {
    rm -f "$work/shots"/*.png
    (cd "$work/shots" && XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket timeout 20 weston-screenshooter) ||
        fail "weston-screenshooter"
    shot=$(ls "$work/shots"/*.png 2>/dev/null | head -n 1)
    [ -n "$shot" ] || fail "weston-screenshooter wrote no picture"
}

# Waits up to two minutes for the level view in a screenshot; fails with
# what the last one showed.
level_view_shown() {
    local seen=""
    for _ in $(seq 1 60); do
        kill -0 "$editor" 2>/dev/null || fail "the editor ended before it showed the level ($1)"
        screenshot
        seen=$(/usr/bin/python3 "$here/level_view_pixels.py" "$shot")
        [ "$seen" = ok ] && return 0
        sleep 1
    done
    cp "$shot" "$work/last.png"
    fail "waited two minutes for \"Garden Path\" drawn in its window ($1): $seen"
}

# Ends the editor as the desktop's quit does (SIGTERM) and fails on what it
# leaked, saying where ($1): in the sanitizers' build the leak check runs as
# it exits, and names each leak the suppressions (tests/lsan.supp) do not.
# Its exit status is $2 (0 unless said): the leak check's own status (23)
# or a sanitizer's fault (1) is not the editor's.
stop_editor() {
    kill "$editor" 2>/dev/null || true
    local status=0
    wait "$editor" 2>/dev/null || status=$?
    if grep -qE "ERROR: (LeakSanitizer|AddressSanitizer)" "$editor_out"; then
        echo "--- the sanitizers' report:" >&2
        sed -n '/ERROR: \(LeakSanitizer\|AddressSanitizer\)/,$p' "$editor_out" | head -n 80 >&2
        fail "the editor on the Wayland desktop ($1) ended with the sanitizers' report above (exit status $status)"
    fi
    [ "$status" = "${2:-0}" ] || fail "the editor on the Wayland desktop ($1) ended with exit status $status, not ${2:-0}"
}

# ---- the Wayland platform named ---------------------------------------------------------------
start_editor wayland.out QT_QPA_PLATFORM=wayland
level_view_shown "QT_QPA_PLATFORM=wayland"
if grep -q "Unknown error" "$work/wayland.out"; then fail "the editor said \"Unknown error\""; fi
stop_editor "QT_QPA_PLATFORM=wayland"

# ---- no platform named, only a Wayland display -------------------------------------------------
# The launch palette's four round buttons (New File and the sample's three
# levels files): their light and dark blues, about 17,000 and 13,000 pixels
# (the Tools palette may cover some).
paths=()
start_editor default.out
seen=""
for _ in $(seq 1 60); do
    kill -0 "$editor" 2>/dev/null || fail "the editor ended before it showed its launch palette"
    screenshot
    seen=$(/usr/bin/python3 - "$shot" "$here" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from level_view_pixels import read_png
rows = read_png(sys.argv[1])
light = sum(1 for row in rows for c in row if c == (0x6C, 0x92, 0xD5))
dark = sum(1 for row in rows for c in row if c == (0x3C, 0x6E, 0xC8))
print("ok" if light >= 10000 and dark >= 7000 else "%d pixels of #6c92d5 and %d of #3c6ec8" % (light, dark))
PY
)
    [ "$seen" = ok ] && break
    sleep 1
done
[ "$seen" = ok ] || fail "waited a minute for the launch palette's buttons drawn (no platform named): $seen"
stop_editor "no platform named"
paths=("$level")

# ---- no OpenGL on the Wayland desktop -----------------------------------------------------------
# No EGL driver is found: the toolkit makes no GL context there.
words="The Wayland desktop gives the editor no OpenGL (through EGL) to draw its windows with. Set QT_QPA_PLATFORM=xcb to run the editor through XWayland, then start it again."
start_editor nogl.out QT_QPA_PLATFORM=wayland __EGL_VENDOR_LIBRARY_FILENAMES="$work/no-such-driver.json"
for _ in $(seq 1 600); do
    grep -qF "$words" "$work/nogl.out" && break
    kill -0 "$editor" 2>/dev/null || break
    sleep 0.1
done
grep -qF "TarnLevelEditor: $words" "$work/nogl.out" || fail "without OpenGL the editor did not say why and what to set"
# The alert stands on the desktop, where nothing else does: its window's
# light grey, and none of the level view.
found=""
for _ in $(seq 1 30); do
    screenshot
    found=$(/usr/bin/python3 - "$shot" "$here" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from level_view_pixels import read_png, check
rows = read_png(sys.argv[1])
grey = sum(1 for row in rows for c in row if c == (0xEF, 0xEF, 0xEF))
print("alert" if grey >= 300 * 100 and check(rows).startswith("no level view") else "none")
PY
)
    [ "$found" = alert ] && break
    sleep 1
done
[ "$found" = alert ] || fail "without OpenGL no alert stood on the desktop"
if grep -q "Unknown error" "$work/nogl.out"; then fail "the editor said \"Unknown error\""; fi
# The editor ends on its own fault: it could not draw.
stop_editor "without OpenGL" 1
echo "the editor on a Wayland desktop: the level drawn with QT_QPA_PLATFORM=wayland, the launch palette by default, and without OpenGL the reason told"
