#!/usr/bin/env bash
# A block of 100 x 100 cells on all nine layers moved as a designer moves it:
# the editor itself started cold under an Xvfb of its own on the sample game
# with its 1000 x 700 x 9 level, the level window zoomed out (Ctrl+- three
# times: a cell is 4 pixels), Layer > Select Cells by its key, a drag of the
# mouse over 100 x 100 cells, then a drag inside the selection 10 cells to the
# right, all as X events (xdotool). Measured: from the release of the move's
# button until the window shows another picture, the pictures read from the
# X server as fast as it gives them. The fastest and the median of RUNS (5)
# runs are set against one frame (16.7 ms).
#   bench/move_cells.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor_program=${EDITOR:-$build/TarnLevelEditor}
runs=${RUNS:-5}
source "$here/editor_lib.sh"
open_editor_bench "$editor_program" xdotool Xvfb

# Releases the button over (x, y) of the window $1 and waits, reading the
# window's picture again and again, until it differs from the one before the
# release: the nanoseconds from the release to the new picture.
release_until_new_picture() {
    python3 - "$1" "$2" "$3" <<'PY'
import ctypes, subprocess, sys, time, zlib
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XGetImage.restype = ctypes.c_void_p
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
d = x.XOpenDisplay(None)
window = int(sys.argv[1])
geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)], capture_output=True,
                          text=True).stdout
size = dict(line.split("=") for line in geometry.split())
w, h = int(size["WIDTH"]), int(size["HEIGHT"])
def picture():
    image = x.XGetImage(d, window, 0, 0, w, h, 0xFFFFFFFF, 2)
    if not image:
        sys.exit(1)
    data = ctypes.c_void_p.from_address(image + 16).value
    line = ctypes.c_int.from_address(image + 44).value
    value = zlib.crc32(ctypes.string_at(data, line * h))
    ctypes.CDLL("libc.so.6").free(ctypes.c_void_p(data))
    ctypes.CDLL("libc.so.6").free(ctypes.c_void_p(image))
    return value
before = picture()
subprocess.run(["xdotool", "mousemove", "--window", str(window), sys.argv[2], sys.argv[3], "mouseup", "1"])
start = time.monotonic_ns()
while time.monotonic_ns() - start < 5_000_000_000:
    if picture() != before:
        print(time.monotonic_ns() - start)
        sys.exit(0)
sys.exit(1)
PY
}

one_run() {
    root=$work/run
    copy_home "$template" "$root"
    start_xserver "$core"
    start_editor "$editor_program" "$core" "$root"
    program=$editor
    launch=$(window_named "Tarn Level Editor" "$program") ||
        { echo "the editor did not start:" >&2; cat "$work/editor.out" >&2; return 1; }
    sleep 2
    click_levels_file "$launch"
    level=$(window_named "Garden Path" "$program") || { echo "the level window did not open" >&2; return 1; }
    xdotool mousemove --window "$level" 300 200
    sleep 1
    xdotool key ctrl+minus ctrl+minus ctrl+minus q
    wait_quiet "$program" >/dev/null || { echo "the editor never came to rest" >&2; return 1; }
    # 100 x 100 cells of 4 pixels from (20, 20).
    xdotool mousemove --window "$level" 22 22 mousedown 1
    for step in 1 2 3 4 5; do
        xdotool mousemove --window "$level" $((22 + step * 80)) $((22 + step * 80))
        sleep 0.05
    done
    xdotool mouseup 1
    wait_quiet "$program" >/dev/null || { echo "the selection never came to rest" >&2; return 1; }
    # The move: pressed inside, dragged 10 cells right, released.
    xdotool mousemove --window "$level" 200 200 mousedown 1
    sleep 0.1
    xdotool mousemove --window "$level" 220 200
    sleep 0.1
    xdotool mousemove --window "$level" 240 200
    wait_quiet "$program" >/dev/null || { echo "the drag never came to rest" >&2; return 1; }
    ns=$(release_until_new_picture "$level" 240 200) || { echo "the move changed nothing shown" >&2; return 1; }
    echo "$1 $ns" >>"$results"
}

run_editor_bench "$runs"

python3 - "$results" <<'PY'
import statistics, sys
ms = [int(line.split()[1]) / 1e6 for line in open(sys.argv[1]) if line.strip()]
for i, m in enumerate(ms, 1):
    print(f"run {i}: the move shown {m:.2f} ms after the release")
lo, med = min(ms), statistics.median(ms)
ok = "ok" if lo <= 16.7 and med <= 16.7 else "MISSED"
print(f"{len(ms)} runs")
print(f"{'100 x 100 x 9 cells moved, release to the screen':58s} min {lo:9.2f}  median {med:9.2f} ms  goal <= 16.7 {ok}")
PY
