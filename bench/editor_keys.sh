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
#     in turn as X key events (bench/xdriver.py, 12 ms apart): the CPU time of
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
editor_program=${EDITOR:-$build/TarnLevelEditor}
runs=${RUNS:-5}
keys=${KEYS:-200}
idle_seconds=${IDLE_SECONDS:-10}
source "$here/editor_lib.sh"
# A home with the sample game and the 1000 x 700 level (bench/editor_lib.sh).
open_editor_bench "$editor_program" xdotool Xvfb xdpyinfo python3

sequence=()
for i in $(seq 1 "$keys"); do
    if ((i % 2)); then sequence+=(Next); else sequence+=(Prior); fi
done

# One run; false when the editor could not be driven (it says why).
one_run() {
    root=$work/run
    copy_home "$template" "$root"
    # An X server of its own, on the core.
    start_xserver "$core"
    xvfb=$xserver
    start_editor "$editor_program" "$core" "$root"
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
    read -r width height <<<"$(xdrive size "$level")"
    xsend mousemove --window "$level" $((width / 2)) $((height / 2))
    sleep 2
    # The keys scroll the view: a page down shows another picture, a page up the first again.
    first=$(picture "$level")
    xsend key Next
    changed() { for _ in $(seq 1 50); do [ "$(picture "$level")" "$1" "$2" ] && return 0; sleep 0.1; done; return 1; }
    changed != "$first" && xsend key Prior && changed = "$first" ||
        { echo "PageDown and PageUp did not scroll the level window" >&2; return 1; }

    # The editor idling with the level window open, then the keys.
    i0=$(cpu_of "$program") w0=$(date +%s%N)
    sleep 3
    i1=$(cpu_of "$program") w1=$(date +%s%N)
    p0=$(cpu_of "$program") x0=$(cpu_of "$xvfb") w2=$(date +%s%N)
    xsend key "${sequence[@]}"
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

summarize "$results" "$work/plist.json" <<'PY'
import json, sys
from bench_summary import line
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

print(f"{len(rows)} runs")
line("a page from a key, the editor's CPU / 640x448 32-bit copy", editor, "x", digits=2)
line("  the same less the editor's idling over the time", busy, "x", digits=2)
line("a page from a key, the X server's CPU / the copy", xserver, "x", digits=2)
line("a page from a key, editor + X server / the copy", frame, "x", goal=40, digits=2)
line("  the same less the editor's idling over the time", own, "x", goal=40, digits=2)
line("idle, palettes only / the 60 Hz sleep loop", idle, "x", goal=2, digits=2)
try:
    reads = [float(b["real_time"]) * {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[b["time_unit"]]
             for b in json.load(open(sys.argv[2]))["benchmarks"]
             if b.get("run_type") == "iteration" and not b.get("error_occurred")]
except (ValueError, KeyError):
    reads = []
line("65,535-key file read once in a new process, CPU", reads, goal=50, digits=2)
PY
