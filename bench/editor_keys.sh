#!/usr/bin/env bash
# The editor as a designer meets it: the program itself, started as its main
# starts it under an Xvfb of its own with a fresh home on the sample game, and
# its X server on one core. Each run
#   - measures the editor idling with only its palettes for IDLE_SECONDS (10)
#     beside a loop that sleeps until every next sixtieth of a second, on the
#     same core: the editor's share of the core as a ratio to the loop's;
#   - opens a level of 1000 x 700 cells and 9 layers as a designer does (a
#     click on the levels file's button of the launch palette), puts the
#     pointer over its window and sends KEYS (200) PageDown and PageUp presses
#     in turn as X key events (xdotool, its own 12 ms apart): the CPU time of
#     the editor and of the X server per page, against one 640 x 448 32-bit
#     copy measured on the same core in the same run; and the same less the
#     editor's idle CPU over the time the keys took (with the level window
#     open), measured just before them.
# The fastest and the median of RUNS (5) runs are set against the goals, with
# the 65,535-key file read once in a new process (RUNS repetitions).
#   bench/editor_keys.sh [build folder, default build-release] [core, default 2]
# EDITOR names another editor program to run on the same setup (an earlier
# build's, say), for a comparison.
source "$(dirname "$0")/bench_args.sh"
editor=${EDITOR:-$build/TarnLevelEditor}
runs=${RUNS:-5}
keys=${KEYS:-200}
idle_seconds=${IDLE_SECONDS:-10}
source "$here/editor_lib.sh"
# A home with the sample game and the 1000 x 700 level (bench/editor_lib.sh).
open_editor_bench "$editor" xdotool Xvfb

sequence=()
for i in $(seq 1 "$keys"); do
    if ((i % 2)); then sequence+=(Next); else sequence+=(Prior); fi
done

# The window's picture as a number: the same picture, the same number.
picture() {
    python3 - "$1" <<'PY'
import ctypes, hashlib, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XGetImage.restype = ctypes.c_void_p
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
d = x.XOpenDisplay(None)
root, xy, wh, bd = ctypes.c_ulong(), [ctypes.c_int() for _ in range(2)], [ctypes.c_uint() for _ in range(2)], \
    [ctypes.c_uint() for _ in range(2)]
x.XGetGeometry(d, int(sys.argv[1]), ctypes.byref(root), ctypes.byref(xy[0]), ctypes.byref(xy[1]),
               ctypes.byref(wh[0]), ctypes.byref(wh[1]), ctypes.byref(bd[0]), ctypes.byref(bd[1]))
image = x.XGetImage(d, int(sys.argv[1]), 0, 0, wh[0].value, wh[1].value, 0xFFFFFFFF, 2)
if not image:
    sys.exit(1)
# XImage: width, height, xoffset, format, data, ..., bytes_per_line at 44.
data = ctypes.cast(ctypes.c_void_p.from_address(image + 16).value, ctypes.POINTER(ctypes.c_char))
line = ctypes.c_int.from_address(image + 44).value
print(hashlib.sha1(ctypes.string_at(data, line * wh[1].value)).hexdigest())
PY
}

# One run; false when the editor could not be driven (it says why).
one_run() {
    root=$work/run
    copy_home "$template" "$root"
    # An X server of its own, on the core.
    start_xserver "$core"
    xvfb=$xserver
    start_editor "$editor" "$core" "$root"
    program=$editor
    # The launch palette is up once the splash has gone and the start is done.
    launch=$(window_named "Tarn Level Editor" "$program") ||
        { echo "the editor did not start:" >&2; cat "$work/editor.out" >&2; return 1; }
    sleep 3

    # Idle with only the palettes, beside the sleep loop.
    TARN_IDLE_SECONDS=$((idle_seconds + 60)) taskset -c "$core" "$bench" --benchmark_filter='^BM_SleepLoop60Hz/' \
        >/dev/null 2>"$work/sleep.err" &
    sleeper=$!
    lib_pids+=("$sleeper")
    for _ in $(seq 1 100); do grep -q idling "$work/sleep.err" 2>/dev/null && break; sleep 0.1; done
    sleep 1
    e0=$(cpu_of "$program") s0=$(cpu_of "$sleeper") t0=$(date +%s%N)
    sleep "$idle_seconds"
    e1=$(cpu_of "$program") s1=$(cpu_of "$sleeper") t1=$(date +%s%N)
    kill "$sleeper" 2>/dev/null || true
    wait "$sleeper" 2>/dev/null || true

    click_levels_file "$launch"
    level=$(window_named "Garden Path" "$program") || { echo "the level window did not open" >&2; return 1; }
    eval "$(xdotool getwindowgeometry --shell "$level")"
    xdotool mousemove --window "$level" $((WIDTH / 2)) $((HEIGHT / 2))
    sleep 2
    # The keys scroll the view: a page down shows another picture, a page up the first again.
    first=$(picture "$level")
    xdotool key Next
    changed() { for _ in $(seq 1 50); do [ "$(picture "$level")" "$1" "$2" ] && return 0; sleep 0.1; done; return 1; }
    changed != "$first" && xdotool key Prior && changed = "$first" ||
        { echo "PageDown and PageUp did not scroll the level window" >&2; return 1; }

    # The editor idling with the level window open, then the keys.
    i0=$(cpu_of "$program") w0=$(date +%s%N)
    sleep 3
    i1=$(cpu_of "$program") w1=$(date +%s%N)
    p0=$(cpu_of "$program") x0=$(cpu_of "$xvfb") w2=$(date +%s%N)
    xdotool key "${sequence[@]}"
    sleep 0.5
    p1=$(cpu_of "$program") x1=$(cpu_of "$xvfb") w3=$(date +%s%N)
    # The editor's idle CPU over the time the keys took.
    idle_keys=$(((i1 - i0) * (w3 - w2) / (w1 - w0)))

    # One 640 x 448 32-bit copy, on the same core, now.
    taskset -c "$core" "$bench" --benchmark_filter='^BM_WindowCopy32Rows$' --benchmark_min_time=0.2 \
        --benchmark_repetitions=3 --benchmark_format=json >"$work/copy.json" 2>/dev/null
    copy=$(python3 -c 'import json, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
scale = {"ns": 1, "us": 1e3, "ms": 1e6}[runs[0]["time_unit"]]
print(min(float(b["cpu_time"]) for b in runs) * scale)' "$work/copy.json")

    echo "$1 $((e1 - e0)) $((s1 - s0)) $((t1 - t0)) $((p1 - p0)) $((x1 - x0)) $keys $copy $idle_keys" >>"$results"
}

run_editor_bench "$runs"

# The 65,535-key file read once in a new process.
"$bench" --benchmark_filter='^BM_PlistReadFresh' --benchmark_repetitions="$runs" --benchmark_format=json \
    >"$work/plist.json" 2>/dev/null || true

python3 - "$results" "$work/plist.json" <<'PY'
import json, statistics, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1]) if line.strip()]
idle, editor, busy, xserver, frame, own = [], [], [], [], [], []
for run, e, s, wall, p, x, keys, copy, idle_keys in rows:
    idle.append(e / s if s > 0 else float("inf"))
    editor.append(p / keys / copy)
    busy.append((p - idle_keys) / keys / copy)
    xserver.append(x / keys / copy)
    frame.append((p + x) / keys / copy)
    own.append((p - idle_keys + x) / keys / copy)
    print(f"run {int(run)}: idle {e / wall * 100:.3f} % of a core, the sleep loop {s / wall * 100:.3f} %; "
          f"a page {p / keys / 1e6:.3f} ms the editor ({idle_keys / keys / 1e6:.3f} of it idling) + "
          f"{x / keys / 1e6:.3f} ms the X server; a copy {copy / 1e3:.1f} us")

def line(label, values, goal, unit):
    lo, med = min(values), statistics.median(values)
    verdict = "" if goal is None else f"goal <= {goal:<5g} {'ok' if lo <= goal and med <= goal else 'MISSED'}"
    print(f"{label:58s} min {lo:9.2f}  median {med:9.2f} {unit:3s} {verdict}")

print(f"{len(rows)} runs")
line("a page from a key, the editor's CPU / 640x448 32-bit copy", editor, None, "x")
line("  the same less the editor's idling over the time", busy, None, "x")
line("a page from a key, the X server's CPU / the copy", xserver, None, "x")
line("a page from a key, editor + X server / the copy", frame, 40, "x")
line("  the same less the editor's idling over the time", own, 40, "x")
line("idle, palettes only / the 60 Hz sleep loop", idle, 2, "x")
try:
    reads = [float(b["real_time"]) * {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[b["time_unit"]]
             for b in json.load(open(sys.argv[2]))["benchmarks"]
             if b.get("run_type") == "iteration" and not b.get("error_occurred")]
except (ValueError, KeyError):
    reads = []
if reads:
    line("65,535-key file read once in a new process, CPU", reads, 50, "ms")
else:
    print(f"{'65,535-key file read once in a new process, CPU':58s} (not run)")
PY
