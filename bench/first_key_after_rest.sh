#!/usr/bin/env bash
# The first key after a rest, as a designer meets it back from a pause: the
# editor itself started cold under an X server of its own (on the next core)
# on a fresh home whose "Garden Path" is the benches' dense level
# (bench/DenseLevel.h: 1000 x 700 x 9, every layer about 40 % filled),
# opened from the launch palette, the Midground layer chosen (the key 3), the
# pointer left over the menu bar (no brush frame blinks), then left still
# for REST (45) seconds. Then Ctrl+Shift+4 (hide Midground) sent through X
# (bench/xdriver.py, the clock started as the key is sent), timed to the
# first and to the last picture the editor sends (the X server's DAMAGE
# rectangles of the window, none for 300 ms after), with the editor's CPU
# time over that while; and a second later the same key again (Midground
# shown), as a warm answer beside it. Cold (the first run), the fastest and
# the median of RUNS (5) runs, against one frame (16.7 ms), with the load.
#   bench/first_key_after_rest.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor_program=$build/TarnLevelEditor
runs=${RUNS:-5}
rest=${REST:-45}
dense_level=1
export XCORE=${XCORE:-$((core + 1))}
source "$here/editor_lib.sh"
open_editor_bench "$editor_program" xdotool Xvfb xdpyinfo python3

# Inside the view, clear of the menu bar and the status strip.
patch=100,100,200,150

one_run() {
    local launch level first again load
    open_large_level "$editor_program" "$core" "$work/run" "$template" || return 1
    xsend mousemove --window "$level" 112 162 key 3
    wait_quiet "$editor" >/dev/null || return 1
    xsend mousemove --window "$level" 0 0
    wait_quiet "$editor" >/dev/null || { echo "the editor never came to rest" >&2; return 1; }
    sleep "$rest"
    load=$(cut -d' ' -f1 /proc/loadavg)
    first=$(damaged "$level" "$patch" 300 --cpu "$editor" key ctrl+shift+4) ||
        { echo "hiding Midground after the rest changed nothing shown" >&2; return 1; }
    sleep 1
    again=$(damaged "$level" "$patch" 300 --cpu "$editor" key ctrl+shift+4) ||
        { echo "showing Midground again changed nothing shown" >&2; return 1; }
    # last first hash cpu waited rectangles, twice, then the load.
    echo "$first $again $load" >>"$results"
}

run_editor_bench "$runs"

summarize "$results" "$rest" <<'PY'
import sys
from bench_summary import line, rows
runs = rows(sys.argv[1])
for i, r in enumerate(runs, 1):
    print(f"run {i} (load {r[12]}): after the rest first picture {float(r[1]):6.1f} ms, last {float(r[0]):6.1f} ms, "
          f"{float(r[3]):5.1f} ms CPU, {float(r[4]):5.1f} ms waiting for a core; a second later "
          f"{float(r[7]):6.1f} / {float(r[6]):6.1f} ms, {float(r[9]):5.1f} ms CPU")
print(f"{len(runs)} runs, Ctrl+Shift+4 on the dense 1000 x 700 x 9 level after {sys.argv[2]} s still")
line("after the rest: the key to the first picture", [float(r[1]) for r in runs], goal=1000 / 60)
line("after the rest: the key to the last picture", [float(r[0]) for r in runs], goal=1000 / 60)
line("after the rest: the editor's CPU", [float(r[3]) for r in runs])
line("a second later: the key to the last picture", [float(r[6]) for r in runs], goal=1000 / 60)
line("a second later: the editor's CPU", [float(r[9]) for r in runs])
PY
