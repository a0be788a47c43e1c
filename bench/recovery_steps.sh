#!/usr/bin/env bash
# What the recovery copies of a large level cost while a designer paints: the
# program itself, started cold under an Xvfb of its own with a fresh home on
# the sample game whose "Garden Path" is made 1000 x 700 cells and 9 layers,
# the level opened from the launch palette. Each run
#   - paints one stroke and waits for its first copy (the level whole);
#   - then paints for a minute through the X server: strokes of about a
#     second (the button held, the pointer dragged over the window), a short
#     release between them, as copies wait for the button;
#   - measures the bytes the editor wrote to the disk over that minute
#     (write_bytes of /proc/<pid>/io: each page written counts) and the most
#     memory it held above what it held as the minute began (VmHWM, reset
#     through clear_refs, less VmRSS then): what the copies made meanwhile
#     took, with what the strokes' history grew by;
# the fastest (least) and the median of RUNS (5) runs. The first copy's bytes
# are given beside them.
#   bench/recovery_steps.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor_program=$build/TarnLevelEditor
game=$build/tools/TarnSampleGame
runs=${RUNS:-5}
paint_seconds=${PAINT_SECONDS:-60}
for tool in xdotool Xvfb xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/deps.sh)" >&2; exit 1; }
done
[ -x "$editor_program" ] && [ -x "$game" ] || { echo "no $editor_program or $game: build them first" >&2; exit 1; }

work=$(mktemp -d)
source "$(dirname "$0")/editor_lib.sh"
trap 'stop_started; rm -rf "$work"' EXIT

make_home "$work/template" "$game" "$bench" || exit 1
copies="home/.local/share/Tarn Level Editor/Recovery"

written_of() { awk '/^write_bytes:/ { print $2 }' /proc/"$1"/io; }
rss_of() { awk '/^VmRSS:/ { print $2 }' /proc/"$1"/status; }

# One stroke of about a second over the window $1 at row $2, on the layer
# the key $3 chooses, with the piece a right click (the pickup) takes from
# the cell below the row (an empty cell gives the eraser).
stroke() {
    local window=$1 row=$2 x
    xdotool key "$3"
    xdotool mousemove --window "$window" $((300 + row % 7 * 40)) $((row + 40)) click 3
    # The pickup's press is a Control-click: the stroke's press comes once it is over.
    sleep 0.5
    xdotool mousemove --window "$window" 100 "$row" mousedown 1
    for x in $(seq 120 30 600); do
        xdotool mousemove --window "$window" "$x" "$row"
        sleep 0.05
    done
    xdotool mouseup 1
}

one_run() {
    local root=$work/run
    copy_home "$work/template" "$root"
    start_xserver "$core"
    start_editor "$editor_program" "$core" "$root"
    local launch level
    launch=$(window_named "Tarn Level Editor" "$editor") || { echo "the editor did not start" >&2; return 1; }
    wait_quiet "$editor" >/dev/null || return 1
    click_levels_file "$launch"
    level=$(window_named "Garden Path" "$editor") || { echo "the level window did not open" >&2; return 1; }
    wait_quiet "$editor" >/dev/null || return 1

    local w0 w1 w2 rss0 peak row=280 end
    # A click gives the window the pointer's strokes.
    xdotool mousemove --window "$level" 400 40 click 1
    sleep 1
    w0=$(written_of "$editor")
    stroke "$level" "$row" 3
    for _ in $(seq 1 600); do
        [ -n "$(ls "$root/$copies"/*.copy 2>/dev/null)" ] && break
        sleep 0.1
    done
    [ -n "$(ls "$root/$copies"/*.copy 2>/dev/null)" ] || { echo "the stroke made no copy" >&2; ls -la "$root/$copies" >&2; return 1; }
    wait_quiet "$editor" >/dev/null || return 1
    w1=$(written_of "$editor")
    rss0=$(rss_of "$editor")
    echo 5 >/proc/"$editor"/clear_refs
    end=$(($(date +%s) + paint_seconds))
    local n=0
    while (($(date +%s) < end)); do
        # Each layer in turn, then the next row.
        n=$((n + 1))
        if ((n % 9 == 0)); then
            row=$((row + 24))
            ((row > 560)) && row=100
        fi
        stroke "$level" "$row" $((n % 9 + 1))
        sleep 0.2
    done
    # The copy of the last strokes.
    sleep 2
    w2=$(written_of "$editor")
    peak=$(peak_rss_of "$editor")
    local steps
    steps=$(cat "$root/$copies"/*.steps 2>/dev/null | wc -c)
    echo "$((w2 - w1)) $((peak - rss0)) $((w1 - w0)) $steps" >>"$results"
    stop_started
}

results=$work/results
: >"$results"
measure_runs "$runs" 2 stop_started
python3 - "$results" "$paint_seconds" <<'PY'
import statistics, sys
rows = [list(map(int, l.split())) for l in open(sys.argv[1]) if l.strip()]
minutes = int(sys.argv[2]) / 60
written = sorted(r[0] / minutes / 1e6 for r in rows)
memory = sorted(r[1] / 1024 for r in rows)
first = sorted(r[2] / 1e6 for r in rows)
print(f"{len(rows)} runs, painting a 1000 x 700 x 9 level: fastest, median   goal")
print(f"{'MB written a minute':34s} {written[0]:8.2f} {statistics.median(written):8.2f}   <= 2   "
      f"{'ok' if statistics.median(written) <= 2 else 'MISSED'}")
print(f"{'MB more memory while copies made':34s} {memory[0]:8.2f} {statistics.median(memory):8.2f}   <= 5   "
      f"{'ok' if statistics.median(memory) <= 5 else 'MISSED'}")
print(f"{'MB written by the first copy':34s} {first[0]:8.2f} {statistics.median(first):8.2f}")
journal = sorted(r[3] / 1e3 for r in rows)
print(f"{'KB of steps beside the copy at the end':34s} {journal[0]:8.1f} {statistics.median(journal):8.1f}")
PY
