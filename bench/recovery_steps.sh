#!/usr/bin/env bash
# What the recovery copies of a large level cost while a designer paints: the
# program itself, started cold under an Xvfb of its own with a fresh home on
# the sample game whose "Garden Path" is made 1000 x 700 cells and 9 layers,
# the level opened from the launch palette. Each run
#   - paints one stroke and waits for its first copy (the level whole);
#   - then paints for a minute through the X server: strokes of about a
#     second (the button held, the pointer dragged over the window), each
#     with its pause two seconds at least, each on
#     the next of three layers with a piece picked up on it and, every three
#     strokes, the next row, so that every stroke changes cells no stroke
#     before it did; after each release it waits for the copy of that stroke
#     (the copy's journal grown or the copy written anew) and the run fails
#     when none comes: a stroke that changed nothing measures nothing;
#   - measures the bytes the editor wrote to the disk over that minute
#     (write_bytes of /proc/<pid>/io: each page written counts) and the most
#     memory it held above what it held as the minute began (VmHWM, reset
#     through clear_refs, less VmRSS then): what the copies made meanwhile
#     took, with what the strokes' history grew by;
#   - the first copy's memory: the most the editor held while the first
#     stroke and its copy (the level whole) were made, above what it held
#     before the stroke (VmHWM reset as above);
# the fastest (least) and the median of RUNS (5) runs. The first copy's bytes,
# the strokes and the whole copies written in the minute are given beside them.
#   bench/recovery_steps.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
editor_program=$build/TarnLevelEditor
runs=${RUNS:-5}
paint_seconds=${PAINT_SECONDS:-60}
source "$(dirname "$0")/editor_lib.sh"
open_editor_bench "$editor_program" xdotool Xvfb xdpyinfo

copies="home/.local/share/Tarn Level Editor/Recovery"

written_of() { awk '/^write_bytes:/ { print $2 }' /proc/"$1"/io; }
rss_of() { awk '/^VmRSS:/ { print $2 }' /proc/"$1"/status; }

# The copy's state: its file's inode and its journal's length. A stroke's
# copy changes it (a record appended, or the copy written whole anew).
copy_state() {
    local copy
    copy=$(ls "$1"/*.copy 2>/dev/null | head -n 1)
    [ -n "$copy" ] || return 0
    echo "$(stat -c %i "$copy") $(stat -c %s "$copy.steps" 2>/dev/null || echo 0)"
}

# Waits up to 10 s for the copy's state to differ from $2: false, saying what
# it waited for, when it does not.
wait_copy_changed() {
    local folder=$1 before=$2 now
    for _ in $(seq 1 200); do
        now=$(copy_state "$folder")
        [ -n "$now" ] && [ "$now" != "$before" ] && return 0
        sleep 0.05
    done
    echo "no copy of stroke $3 came within 10 s (copy and journal still at \"$before\"): it changed nothing" >&2
    return 1
}

# The layers painted in turn, and a cell of the sample's first room that
# holds a piece of each, which the stroke's brush is picked up from: a brick of
# the Scenery's wall (cell 9, 6), the Midground's ledge (8, 9), the Stamps
# layer's ladder marker (12, 8). At 1:1 a cell is 32 pixels and the view
# starts 24 pixels down the window.
layers=(0 3 8)
pickup_x=(304 272 400)
pickup_y=(232 328 296)

# One stroke of about a second over the window $1 at row $2 with the piece
# picked up on the layer of the turn $3: the layer chosen by its digit (which
# empties the brush), the piece under the pointer picked up with P.
stroke() {
    local window=$1 row=$2 turn=$3 x
    xdotool key "${layers[$turn]}"
    xdotool mousemove --window "$window" "${pickup_x[$turn]}" "${pickup_y[$turn]}"
    sleep 0.1
    xdotool key p
    sleep 0.1
    xdotool mousemove --window "$window" 100 "$row" mousedown 1
    for x in $(seq 124 24 580); do
        xdotool mousemove --window "$window" "$x" "$row"
        sleep 0.03
    done
    xdotool mouseup 1
}

one_run() {
    local root=$work/run
    local launch level
    open_large_level "$editor_program" "$core" "$root" "$template" || return 1

    local w0 w1 w2 rss0 peak row=100 end folder=$root/$copies
    # A click gives the window the pointer's strokes.
    xdotool mousemove --window "$level" 400 40 click 1
    sleep 1
    w0=$(written_of "$editor")
    local rssFirst peakFirst
    rssFirst=$(rss_of "$editor")
    echo 5 >/proc/"$editor"/clear_refs
    stroke "$level" "$row" 0
    for _ in $(seq 1 600); do
        [ -n "$(copy_state "$folder")" ] && break
        sleep 0.1
    done
    [ -n "$(copy_state "$folder")" ] || { echo "the stroke made no copy" >&2; ls -la "$folder" >&2; return 1; }
    wait_quiet "$editor" >/dev/null || return 1
    w1=$(written_of "$editor")
    peakFirst=$(peak_rss_of "$editor")
    rss0=$(rss_of "$editor")
    echo 5 >/proc/"$editor"/clear_refs
    end=$(($(date +%s) + paint_seconds))
    local n=0 state inode wholes=0
    state=$(copy_state "$folder")
    while (($(date +%s) < end)); do
        # Each layer in turn, then the next row of cells down.
        n=$((n + 1))
        ((n % ${#layers[@]} == 0)) && row=$((row + 32))
        ((row > 440)) && { echo "the strokes ran out of rows" >&2; return 1; }
        local began
        began=$(date +%s%N)
        stroke "$level" "$row" $((n % ${#layers[@]}))
        wait_copy_changed "$folder" "$state" "$n" || return 1
        # A stroke and the pause after it take two seconds at least, as a
        # designer's do: the minute's strokes fit the rows of the view.
        sleep "$(awk -v b="$began" -v n="$(date +%s%N)" 'BEGIN { s = 2 - (n - b) / 1e9; print (s > 0 ? s : 0) }')"
        inode=${state%% *}
        state=$(copy_state "$folder")
        [ "${state%% *}" != "$inode" ] && wholes=$((wholes + 1))
    done
    w2=$(written_of "$editor")
    peak=$(peak_rss_of "$editor")
    local steps
    steps=$(cat "$folder"/*.steps 2>/dev/null | wc -c)
    echo "$((w2 - w1)) $((peak - rss0)) $((w1 - w0)) $steps $n $wholes $((peakFirst - rssFirst))" >>"$results"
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
whole = sorted(r[6] / 1024 for r in rows)
print(f"{'MB more memory for the first copy':34s} {whole[0]:8.2f} {statistics.median(whole):8.2f}   <= 5   "
      f"{'ok' if statistics.median(whole) <= 5 else 'MISSED'}")
journal = sorted(r[3] / 1e3 for r in rows)
print(f"{'KB of steps beside the copy at the end':34s} {journal[0]:8.1f} {statistics.median(journal):8.1f}")
print("strokes a run, each seen in a copy: " + " ".join(str(r[4]) for r in rows))
print("whole copies written in the minute:  " + " ".join(str(r[5]) for r in rows))
PY
