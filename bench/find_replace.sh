#!/usr/bin/env bash
# Find Piece, Replace Piece and a hidden layer on the 1000 x 700 x 9 level, as
# a designer does them: the program itself, started cold under an Xvfb of its
# own with a fresh home on the sample game whose "Garden Path" is made 1000 x
# 700 cells and 9 layers, the level opened from the launch palette and left
# at 1:1, where the tile cache draws it. Each run chooses the Midground layer
# (the key 3), takes a piece into the brush with a right click, and then, all
# as X events (xdotool):
#   - Ctrl+G (Find Next, which finds the brush's piece first): the time from
#     the key to the alert that counts its placements in the 6.3 million cells;
#   - after Return and a right click on another piece of the layer, Level >
#     Tools > Replace Piece… through the menus' keys (F10, arrows, Return):
#     the time from the Return that chooses it to the question, and from the
#     Return that answers it to the alert that says how many cells changed;
#   - View > Layers > Midground through the menus' keys: the time from the
#     Return to the window's picture without the layer, as it stays
#     (bench/window_pictures.py);
#   - View > Room Grid through the same menus, for comparison: the menus'
#     own time to close and the window's redraw, the tile cache unchanged.
# A run whose replace changes nothing in the window is not measured. The
# fastest and the median of RUNS (5) runs, against 100 ms for the find and
# each step of the replace, and two frames (33.3 ms) for the hidden layer,
# both as measured and less the time Room Grid took.
#   bench/find_replace.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor_program=${EDITOR:-$build/TarnLevelEditor}
runs=${RUNS:-5}
source "$here/editor_lib.sh"
open_editor_bench "$editor_program" xdotool Xvfb python3

# From just before the xdotool command ($@), the milliseconds until a
# top-level window not shown before it (or $GONE shown again once it went) is
# shown with a picture of more than one colour, and that window's id.
cat >"$work/alert.py" <<'PY'
import ctypes, os, subprocess, sys, time
x = ctypes.CDLL("libX11.so.6")
libc = ctypes.CDLL("libc.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XGetImage.restype = ctypes.c_void_p
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                         ctypes.c_void_p]
x.XFree.argtypes = [ctypes.c_void_p]
x.XSetErrorHandler.argtypes = [ctypes.c_void_p]

class Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("klass", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]

x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Attributes)]
# A window that goes while it is looked at is not an error here.
ignore = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
x.XSetErrorHandler(ctypes.cast(ignore, ctypes.c_void_p))
d = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(d)

def attributes(window):
    a = Attributes()
    return a if x.XGetWindowAttributes(d, window, ctypes.byref(a)) else None

def shown():
    r, p, children, n = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    x.XQueryTree(d, root, ctypes.byref(r), ctypes.byref(p), ctypes.byref(children), ctypes.byref(n))
    ids = [children[i] for i in range(n.value)]
    if children:
        x.XFree(children)
    return {w for w in ids if (a := attributes(w)) and a.map_state == 2}

def pixels(window):
    a = attributes(window)
    if not a or a.width <= 0 or a.height <= 0:
        return None
    image = x.XGetImage(d, window, 0, 0, a.width, a.height, 0xFFFFFFFF, 2)
    if not image:
        return None
    data = ctypes.c_void_p.from_address(image + 16).value
    line = ctypes.c_int.from_address(image + 44).value
    raw = ctypes.string_at(data, line * a.height)
    libc.free(ctypes.c_void_p(data))
    libc.free(ctypes.c_void_p(image))
    return raw

def send(args):
    start = time.monotonic()
    subprocess.run(["xdotool"] + args, check=True)
    return start

gone = int(os.environ.get("GONE", "0"))
before = shown() - {gone}
start = send(sys.argv[1:])
left = gone == 0
while time.monotonic() - start < 20:
    now = shown()
    left = left or gone not in now
    for w in now - before - ({gone} if not left else set()):
        raw = pixels(w)
        if raw and raw.count(raw[:4]) * 4 != len(raw):
            print(f"{(time.monotonic() - start) * 1000:.1f} {w}")
            sys.exit(0)
sys.exit(1)
PY
alert() { python3 "$work/alert.py" "$@"; }
picture() { python3 "$here/window_pictures.py" hash "$1"; }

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
    xdotool mousemove --window "$level" 112 162
    xdotool key 3
    wait_quiet "$editor" >/dev/null || return 1
    xdotool click 3
    wait_quiet "$editor" >/dev/null || return 1

    local find_ms question_ms replaced_ms hide_ms grid_ms reply alert question
    reply=$(alert key ctrl+g) || { echo "Find Piece said nothing" >&2; return 1; }
    read -r find_ms alert <<<"$reply"
    wait_quiet "$editor" >/dev/null || return 1
    xdotool key Return
    wait_quiet "$editor" >/dev/null || return 1

    # Another piece of the layer in the brush: the purple one two cells right.
    xdotool mousemove --window "$level" 176 162 click 3
    wait_quiet "$editor" >/dev/null || return 1
    local unreplaced
    unreplaced=$(picture "$level")
    xdotool key --delay 200 "${replace_keys[@]}"
    wait_quiet "$editor" >/dev/null || return 1
    reply=$(alert key Return) || { echo "Replace Piece asked nothing" >&2; return 1; }
    read -r question_ms question <<<"$reply"
    wait_quiet "$editor" >/dev/null || return 1
    reply=$(GONE=$question alert key Return) || { echo "Replace Piece said nothing" >&2; return 1; }
    read -r replaced_ms alert <<<"$reply"
    wait_quiet "$editor" >/dev/null || return 1
    xdotool key Return
    wait_quiet "$editor" >/dev/null || return 1
    [ "$(picture "$level")" != "$unreplaced" ] || { echo "the replace changed nothing shown" >&2; return 1; }

    # The pointer over the menu bar: no brush frame in the pictures.
    xdotool mousemove --window "$level" 0 0
    wait_quiet "$editor" >/dev/null || return 1
    local shown_before settled
    shown_before=$(picture "$level")
    xdotool key --delay 200 "${midground_keys[@]}"
    wait_quiet "$editor" >/dev/null || return 1
    settled=$(timed_settle "$editor" "$level" key Return) || { echo "hiding the layer never settled" >&2; return 1; }
    read -r hide_ms _ <<<"$settled"
    wait_quiet "$editor" >/dev/null || return 1
    [ "$(picture "$level")" != "$shown_before" ] || { echo "hiding the layer changed nothing shown" >&2; return 1; }

    # For comparison: View > Room Grid through the same menus, a redraw that
    # changes nothing the tile cache holds.
    xdotool key --delay 200 "${grid_keys[@]}"
    wait_quiet "$editor" >/dev/null || return 1
    settled=$(timed_settle "$editor" "$level" key Return) || { echo "the room grid never settled" >&2; return 1; }
    read -r grid_ms _ <<<"$settled"

    echo "$find_ms $question_ms $replaced_ms $hide_ms $grid_ms" >>"$results"
}

run_editor_bench "$runs"

python3 - "$results" <<'PY'
import statistics, sys
rows = [list(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]
goals = [("Ctrl+G to Find Piece's count", 100), ("Replace Piece chosen to its question", 100),
         ("the answer to Replace Piece's count", 100), ("Midground hidden to the picture", 2000 / 60)]
print(f"{len(rows)} runs on the 1000 x 700 x 9 level: fastest, median (ms)   goal")
for i, (what, goal) in enumerate(goals):
    ms = sorted(r[i] for r in rows)
    med = statistics.median(ms)
    print(f"{what:40s} {ms[0]:8.1f} {med:8.1f}   <= {goal:5.1f}   {'ok' if med <= goal else 'MISSED'}")
grid = sorted(r[4] for r in rows)
own = sorted(r[3] - r[4] for r in rows)
print(f"{'Room Grid through the same menus':40s} {grid[0]:8.1f} {statistics.median(grid):8.1f}")
print(f"{'the hidden layer less Room Grid':40s} {own[0]:8.1f} {statistics.median(own):8.1f}   <= {2000 / 60:5.1f}   "
      f"{'ok' if statistics.median(own) <= 2000 / 60 else 'MISSED'}")
PY
