# Sourced by the benches that run the editor program itself, as a designer
# starts it: a fresh process each time, on a home of its own with the sample
# game installed and named by the preferences, under an X server of its own.
# The sourcing script sets $work (a folder of its own) before calling these;
# every process started here is in $lib_pids, which stop_started ends.

lib_pids=()
lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The environment of a home made under $1 (make_home, copy_home).
home_env() {
    local root=$1
    echo HOME="$root/home" XDG_DATA_HOME="$root/home/.local/share" XDG_CONFIG_HOME="$root/home/.config" \
        XDG_DATA_DIRS="$root/data-dirs" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp" ALSOFT_DRIVERS=null
}

# A home under $1 with the sample game installed by the program $2 and named
# by the preferences, so that the editor starts without asking. With a
# benchmark program $3, the level "Garden Path" of its "Sample Adventure"
# levels file is made 1000 x 700 cells (with the editor's own code), and the
# other levels file is set aside, so that the launch palette shows one file's
# button; with $dense_level set (dense_level=1 before open_editor_bench), the
# benches' dense one (bench/DenseLevel.h): every layer about 40 % filled,
# single empty cells and pairs, 256 pieces of one set. False, saying why,
# when either fails.
make_home() {
    local root=$1 game=$2 bench=${3:-}
    local data=$root/home/.local/share
    mkdir -p "$data/Tarn Level Editor" "$root/runtime" "$root/tmp" "$root/data-dirs"
    chmod 700 "$root/runtime"
    env $(home_env "$root") "$game" --install >/dev/null 2>&1 || { echo "the sample game did not install" >&2; return 1; }
    local folder=$data/"Tarnhollow Sample"
    echo "<dict><key>TNH Application</key><string>$folder/Tarnhollow.app</string></dict>" \
        >"$data/Tarn Level Editor/Tarn Level Editor Prefs.plist"
    [ -n "$bench" ] || return 0
    env $(home_env "$root") TARN_EDITOR_TEST_ROOT="$root" TARN_BENCH_LARGE_LEVEL="Garden Path" \
        ${dense_level:+TARN_BENCH_DENSE=1} QT_QPA_PLATFORM=offscreen "$bench" \
        --benchmark_filter='^BM_WriteLargeLevelForEditor' \
        >"$root/writer.out" 2>&1 || true
    local levels="$folder/TNH Custom Levels"
    if [ "$(stat -c %s "$levels/Sample Adventure.tnhlevels/Garden Path.plist" 2>/dev/null || echo 0)" -lt 100000 ]; then
        echo "the 1000 x 700 level was not written:" >&2
        cat "$root/writer.out" >&2
        return 1
    fi
    rm -rf "$levels/Locked Keep.tnhlevels" "$root/tmp"/* "$root/runtime"/* "$root/writer.out"
}

# A fresh copy of the home $1 as $2: every run starts on the same files.
# The editor's preferences name the game by its whole path: the copy's name
# its own game, or every run would open and save the first home's files.
copy_home() {
    rm -rf "$2"
    cp -a "$1" "$2"
    local prefs="$2/home/.local/share/Tarn Level Editor/Tarn Level Editor Prefs.plist"
    [ -f "$prefs" ] && sed -i "s|<string>$1/|<string>$2/|" "$prefs"
    return 0
}

# The CPU time of a process so far, in nanoseconds, threads that have ended
# included: the kernel's clock of the process's CPU time (the clock of a pid
# is ~pid << 3 | 2), read with clock_gettime (system call 228 on x86-64).
cpu_of() {
    perl -e 'my $t = pack("q2", 0, 0);
             syscall(228, -($ARGV[0] + 1) * 8 + 2, $t) == 0 or exit 1;
             my ($s, $n) = unpack("q2", $t);
             printf "%d\n", $s * 1000000000 + $n' "$1" 2>/dev/null || echo 0
}

# The most memory a process has held, in kilobytes.
peak_rss_of() { awk '/^VmHWM:/ { print $2 }' /proc/"$1"/status; }

# An X server of its own on core $1, with the bench's connection to it
# (start_xdriver) on the same core; sets DISPLAY and xserver (its pid).
start_xserver() {
    local core=$1
    rm -f "$work/display"
    exec 3>"$work/display"
    taskset -c "$core" Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xserver=$!
    lib_pids+=("$xserver")
    exec 3>&-
    for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=:$(head -n 1 "$work/display")
    for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    start_xdriver "$core"
}

# The bench's one connection to the X server on $DISPLAY (bench/xdriver.py),
# a process on core $1 for as long as the server runs: it sends the keys and
# the mouse through the X server's test extension and reads the windows'
# pictures. It shares the X server's core: it waits for the server's answer
# to each reading, and the program measured keeps its core to itself.
start_xdriver() {
    rm -f "$work/xdriver.in" "$work/xdriver.out"
    mkfifo "$work/xdriver.in" "$work/xdriver.out"
    taskset -c "$1" python3 "$lib_dir/xdriver.py" <"$work/xdriver.in" >"$work/xdriver.out" 2>"$work/xdriver.err" &
    lib_pids+=("$!")
    exec {xdriver_in}>"$work/xdriver.in" {xdriver_out}<"$work/xdriver.out"
}

# One command to the X driver (bench/xdriver.py says which): its answer, or
# false saying why.
xdrive() {
    local reply
    [ -n "${xdriver_in:-}" ] || { echo "no X driver: start_xserver first" >&2; return 1; }
    echo "$*" >&"$xdriver_in"
    IFS= read -r reply <&"$xdriver_out" || { echo "the X driver ended: $(cat "$work/xdriver.err")" >&2; return 1; }
    case $reply in
    ok*) reply=${reply#ok}; echo "${reply# }" ;;
    *) echo "${reply#error }" >&2; return 1 ;;
    esac
}

# Sends the events (keys, the mouse: bench/xdriver.py) through the X driver.
xsend() { xdrive send "$@" >/dev/null; }

# The hash of the window $1's picture, or of its patch $2 (X,Y,W,H).
picture() { xdrive hash "$@"; }

# The events $4... sent to the window $1 timed to the picture of its patch
# $2 (X,Y,W,H): settled for $3 ms (the options of bench/xdriver.py's timed
# before the events: --to HASH, --ignore, --cpu). "settled_ms first_ms hash
# cpu_ms waited_ms".
timed() { xdrive timed "$@"; }

# The events $4... sent to the window $1 timed to the last picture the
# program sends, the X server's DAMAGE rectangles of the window followed
# until none came for $3 ms, then its patch $2 (X,Y,W,H) read, which must
# have changed (the options of bench/xdriver.py's damaged before the events:
# --to HASH, --ignore, --cpu). "last_ms first_ms hash cpu_ms waited_ms rectangles".
damaged() { xdrive damaged "$@"; }

# The editor program $1 started on core $2 in the home $3, on $DISPLAY, its
# output in $4 ($work/editor.out); sets editor (its pid) and started_ns (the
# monotonic clock just before the start, as now_ns reads it).
start_editor() {
    local program=$1 core=$2 root=$3 out=${4:-$work/editor.out}
    started_ns=$(now_ns)
    env $(home_env "$root") taskset -c "$core" "$program" >"$out" 2>&1 &
    editor=$!
    lib_pids+=("$editor")
}

# The editor program $1 started cold on core $2, on an X server of its own
# (on core XCORE when set, else on the next one: the server and the bench's
# readings of it must not take the editor's core), in a fresh copy $3 of the
# home $4, and "Garden Path" (or the level whose window's title the pattern
# $5 matches) opened from the launch palette, each once the editor is quiet:
# sets launch and level (the windows' ids). False, saying why, when the
# editor cannot be driven.
open_large_level() {
    copy_home "$4" "$3"
    start_xserver "${XCORE:-$(($2 + 1))}"
    start_editor "$1" "$2" "$3"
    launch=$(window_named "Tarn Level Editor" "$editor") || { echo "the editor did not start" >&2; return 1; }
    wait_quiet "$editor" >/dev/null || return 1
    click_levels_file "$launch"
    level=$(window_named "${5:-Garden Path}" "$editor") || { echo "the level window did not open" >&2; return 1; }
    wait_quiet "$editor" >/dev/null || return 1
}

# The level window of open_large_level grown to the largest view: 1040 x 740,
# a view of 1000 x 700 pixels or more, where Whole Level is a pixel a cell
# (1/32) on the 1000 x 700 level. Sets first_size (the window's first size,
# for xdotool windowsize).
grow_to_largest_view() {
    first_size=$(xdrive size "$level")
    xdotool windowsize "$level" 1040 740
    wait_quiet "$editor" >/dev/null
}

# The large level opened (open_large_level) and made ready for a box fill
# over it: the window grown to show the whole level at a pixel a cell, the
# Midground piece under a right click taken into the brush, Layer > Box Fill
# chosen (Ctrl+B), the pointer left over the menu bar (no brush frame blinks in
# the pictures). Sets level, width and height (the window's size), and
# first_size (the window's first size, for xdotool windowsize).
open_level_for_fill() {
    open_large_level "$@" || return 1
    grow_to_largest_view || return 1
    xsend mousemove --window "$level" 500 350 key ctrl+minus ctrl+minus ctrl+minus ctrl+minus ctrl+minus \
        ctrl+minus 3
    wait_quiet "$editor" >/dev/null || return 1
    xsend mousemove --window "$level" 300 200 click 3 sleep 0.5 key ctrl+b
    wait_quiet "$editor" >/dev/null || return 1
    read -r width height <<<"$(xdrive size "$level")"
    xsend mousemove --window "$level" 0 0
    wait_quiet "$editor" >/dev/null || return 1
}

# The home $1's "Garden Bricks" set, of the sample's "Sample Adventure",
# given the terrain marks of the sample's 16-piece corner set ("Garden
# Ground"): its first 16 pieces take the 16 corners' places.
mark_bricks_as_corner_set() {
    local game=$1/home/.local/share/"Tarnhollow Sample"/"TNH Custom Levels"
    cp "$game/Terrain Garden.tnhlevels/Piece Sets/Garden Ground.terrains" \
        "$game/Sample Adventure.tnhlevels/Piece Sets/Garden Bricks.terrains"
}

# The level of open_large_level given Garden Bricks' first piece as a
# designer gives it: Garden Bricks chosen (Ctrl+2, which shows it in the
# palette), its first piece clicked there into the brush (the click chooses
# the piece's layer, Midground), that layer cleared (Ctrl+Backspace, Return to
# the question), each once the editor is quiet.
ready_bricks_brush() {
    local palette
    xsend mousemove --window "$level" 300 200 key ctrl+2
    wait_quiet "$editor" >/dev/null || return 1
    palette=$(window_named "Garden Bricks" "$editor") || { echo "the palette did not show Garden Bricks" >&2; return 1; }
    xsend mousemove --window "$palette" 12 12 click 1
    wait_quiet "$editor" >/dev/null || return 1
    xsend mousemove --window "$level" 300 200 key ctrl+BackSpace sleep 0.5 key Return
    wait_quiet "$editor" >/dev/null
}

# The level of open_large_level made ready for the Terrain tool as a
# designer makes it: Garden Bricks' first piece in the brush and its layer
# cleared (ready_bricks_brush; the tool paints while the brush holds a piece
# of the set), the Terrain tool chosen (G), then the keys $@, each once the
# editor is quiet.
clear_for_terrain() {
    ready_bricks_brush || return 1
    xsend key g "$@"
    wait_quiet "$editor" >/dev/null
}

# The ids of the windows the editor shows, one a line: a run that ends with
# one more than it began with met an alert, and timed its picture.
windows_shown() { xdotool search --onlyvisible --pid "$editor" 2>/dev/null | sort; }

# Fails a run whose action ($5, in words) left the level's patch ($2) as its
# picture was before ($3) or brought up a window not among those shown ($4).
acted_alone() {
    [ "$(picture "$1" "$2")" != "$3" ] || { echo "$5 changed nothing shown" >&2; return 1; }
    [ "$(windows_shown)" == "$4" ] || { echo "a window came up: $5 was refused" >&2; return 1; }
}

# A drag with the button held from the level's bottom-right cell, just above
# the status strip (21 pixels) under the view, up past the window's top-left
# (the menu bar above the view): a box over the whole level, cut to it. At a
# pixel a cell the 1000 x 700 level fills the 1040 x 740 window's view from
# its left edge, 700 pixels high. The button is left down (ends with mousemove).
drag_over_level() {
    xsend mousemove --window "$level" 999 $((height - 22)) mousedown 1 \
        mousemove --window "$level" $((width / 2)) $((height / 2)) mousemove --window "$level" 0 0 "$@"
}

# The yardstick's map in the folder $1, written from the level as the editor
# reads it (bench/yardstick/LevelAsTmx.cpp); exits saying why when it is not.
write_level_as_tmx() {
    local map=$1
    mkdir -p "$map"
    copy_home "$template" "$work/map-home"
    env $(home_env "$work/map-home") TARN_EDITOR_TEST_ROOT="$work/map-home" TARN_BENCH_LARGE_LEVEL="Garden Path" \
        TARN_BENCH_TMX="$map" QT_QPA_PLATFORM=offscreen "$bench" --benchmark_filter='^BM_WriteLargeLevelAsTmx' \
        >"$work/map.out" 2>&1 || true
    [ -s "$map/level.tmx" ] || { echo "the map was not written:" >&2; cat "$work/map.out" >&2; exit 1; }
}

# A bench beside tiled: open_editor_bench with tiled needed too, and the
# yardstick's map written into $work/map.
open_tiled_bench() {
    open_editor_bench "$1" xdotool Xvfb xdpyinfo python3 tiled
    write_level_as_tmx "$work/map"
}

# tiled started cold on the map $1 under an X server of its own, on a fresh
# home, on the program's core, its window shown and at rest: sets peer (its
# pid) and window.
start_tiled() {
    # A tiled already running elsewhere on the machine would be handed the map
    # and this one end: --new-instance.
    rm -rf "$work/tiled-home"
    mkdir -p "$work/tiled-home/runtime"
    chmod 700 "$work/tiled-home/runtime"
    start_xserver "$XCORE"
    HOME="$work/tiled-home" XDG_CONFIG_HOME="$work/tiled-home/.config" XDG_DATA_HOME="$work/tiled-home/.local" \
        XDG_CACHE_HOME="$work/tiled-home/.cache" XDG_RUNTIME_DIR="$work/tiled-home/runtime" \
        taskset -c "$core" tiled --new-instance "$1" >"$work/tiled.out" 2>&1 &
    peer=$!
    lib_pids+=("$peer")
    window=
    for _ in $(seq 1 300); do
        window=$(xdotool search --onlyvisible --name '^level\.tmx' 2>/dev/null | tail -n 1) || true
        [ -n "$window" ] && break
        sleep 0.2
    done
    [ -n "$window" ] || { echo "tiled did not show the map:" >&2; cat "$work/tiled.out" >&2; return 1; }
    wait_quiet "$peer" >/dev/null || { echo "tiled never came to rest" >&2; return 1; }
}

# The clock, in nanoseconds.
now_ns() { date +%s%N; }

# Waits up to 60 s for a shown window of this exact title ($1) of the
# program ($2, while it runs), looking every $3 seconds (0.1): its id.
window_named() {
    local id step=${3:-0.1}
    local tries
    tries=$(awk -v s="$step" 'BEGIN { printf "%d\n", 60 / s }')
    for _ in $(seq 1 "$tries"); do
        kill -0 "$2" 2>/dev/null || return 1
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep "$step"
    done
    return 1
}

# Clicks the levels file's button of the launch palette $1: right of the
# "New File" button and the divider.
click_levels_file() {
    local width height
    read -r width height <<<"$(xdrive size "$1")" || return 1
    xsend mousemove --window "$1" 216 $((height - 64)) click 1
}

# Waits until the process $1 is quiet: two looks in a row, each over at
# least $2 seconds (0.2), in which it used under $3 % (10) of a core (an idle
# editor uses a few %, one at work all of it). Echoes its CPU time in
# nanoseconds when the first of those quiet looks began; false after 60 s.
wait_quiet() {
    local pid=$1 step=${2:-0.2} most=${3:-10}
    local before now t_before t_now quiet=0 since end
    before=$(cpu_of "$pid")
    t_before=$(now_ns)
    since=$before
    end=$((t_before + 60000000000))
    while ((t_before < end)); do
        sleep "$step"
        kill -0 "$pid" 2>/dev/null || return 1
        now=$(cpu_of "$pid")
        t_now=$(now_ns)
        if (((now - before) * 100 < most * (t_now - t_before))); then
            ((quiet == 0)) && since=$before
            quiet=$((quiet + 1))
            ((quiet >= 2)) && { echo "$since"; return 0; }
        else
            quiet=0
        fi
        before=$now
        t_before=$t_now
    done
    return 1
}

# The CPU the process $1 uses idle, in nanoseconds a second, over one second.
idle_rate() {
    local c0 t0
    c0=$(cpu_of "$1")
    t0=$(now_ns)
    sleep 1
    echo $((($(cpu_of "$1") - c0) * 1000000000 / ($(now_ns) - t0)))
}

# Sends the events $4... (bench/xdriver.py) to the program $1 and times its
# window $2's patch $3 (X,Y,W,H) to a settled picture (the same for 300 ms):
# "ms first_ms cpu_ms hash waited_ms", the times to the settled picture and to
# the first change, the program's CPU from the events to the settled picture
# beyond its idle rate, the settled patch's hash (two builds that draw alike
# give the same), and how long the program's threads waited meanwhile for a
# core they could have run on (other work on the machine). Options of timed
# (--to, --ignore) may come before the events.
timed_settle() {
    local pid=$1 window=$2 patch=$3 rate settled ms first hash used waited
    shift 3
    rate=$(idle_rate "$pid")
    settled=$(timed "$window" "$patch" 300 --cpu "$pid" "$@") || return 1
    read -r ms first hash used waited <<<"$settled"
    python3 -c 'import sys; ms, first, used, rate = map(float, sys.argv[1:5])
print(f"{ms} {first} {used - rate * ms / 1e9:.2f} {sys.argv[5]} {sys.argv[6]}")' \
        "$ms" "$first" "$used" "$rate" "$hash" "$waited"
}

# Ends every process started here (a quit signal, then a kill for any left
# after 5 s).
stop_started() {
    local pid alive
    if [ -n "${xdriver_in:-}" ]; then
        exec {xdriver_in}>&- {xdriver_out}<&-
        unset xdriver_in xdriver_out
    fi
    for pid in "${lib_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for _ in $(seq 1 50); do
        alive=0
        for pid in "${lib_pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
        [ "$alive" = 0 ] && break
        sleep 0.1
    done
    for pid in "${lib_pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    for pid in "${lib_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    lib_pids=()
}

# Calls one_run (given the number of the run) until $1 runs were measured,
# with $2 attempts more at most for runs that could not be (another program
# took the X server's display, say), and $3 after each to end its processes.
# Ends the bench when no run could be measured.
measure_runs() {
    local runs=$1 spare=$2 after=$3 done_runs=0
    for _ in $(seq 1 $((runs + spare))); do
        ((done_runs < runs)) || break
        if one_run $((done_runs + 1)); then done_runs=$((done_runs + 1)); fi
        $after
    done
    ((done_runs > 0)) || { echo "no run could be measured" >&2; exit 1; }
}

# Ends the bench unless each tool named is installed.
need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/deps.sh)" >&2; exit 1; }
    done
}

# The opening of a bench that starts the editor $1 on the sample game built
# in $build: the tools named after it installed, the programs built, a work
# folder ($work) that goes at the end with every editor started, and a home
# with the sample game and the 1000 x 700 level in $work/template ($template).
open_editor_bench() {
    local editor=$1
    shift
    need_tools "$@"
    game=$build/tools/TarnSampleGame
    [ -x "$editor" ] && [ -x "$game" ] || { echo "no $editor or $game: build them first" >&2; exit 1; }
    work=$(mktemp -d)
    trap 'stop_started; rm -rf "$work"' EXIT
    template=$work/template
    make_home "$template" "$game" "$bench" || exit 1
}

# Runs the Python summary on its standard input with the arguments given,
# where "from bench_summary import ..." finds bench/bench_summary.py.
summarize() { PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$lib_dir${PYTHONPATH:+:$PYTHONPATH}" python3 - "$@"; }

# The runs of a bench whose one_run adds a line to $results: $1 of them, and
# up to three more for runs the editor could not be driven in (another
# program took its X server's display, say), each run's editor and X server
# stopped after it.
run_editor_bench() {
    results=$work/results
    : >"$results"
    measure_runs "$1" 3 stop_editor_run
}
stop_editor_run() {
    stop_started
    unset DISPLAY
}
