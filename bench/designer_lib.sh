# Sourced after bench/editor_lib.sh by the scripts that drive the editor as a
# designer does on a desktop (an X server managed by a window manager, the
# editor at its usual scale): the program started on the sample game's home,
# its windows found by their titles, the launch palette's buttons and the
# menus by keys. The sourcing script sets work, home (made by make_home),
# levels (the home's levels folder), editor_program and fail (which says
# why and ends the script) before calling these.

# The editor started on the home, as a designer starts it.
start() {
    env $(home_env "$home") QT_SCALE_FACTOR=1 "$editor_program" "$@" >>"$work/editor.out" 2>&1 &
    editor=$!
    lib_pids+=("$editor")
}
# Waits for the editor to be at rest (under a quarter of a core over two
# fifths of a second: idle, the sanitizers' build blinking its frames takes
# some 5 %, and twice that on a loaded machine), or fails saying after what ($1).
rest() { wait_quiet "$editor" 0.2 25 >/dev/null || fail "the editor never came to rest after $1 (a minute over a quarter of a core)"; }
# The ids of the shown windows titled $1 (an extended regular expression) or
# that and a space before more.
titled() {
    local id
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
        [[ $(xdotool getwindowname "$id" 2>/dev/null) =~ ^($1)( |$) ]] && echo "$id"
    done
    return 0
}
# The window titled $1 (titled), once the editor is at rest after it showed:
# the largest of those shown (the tools' palette carries the program's name
# too). Fails saying so after a minute (a loaded machine running the
# sanitizers' build can take tens of seconds to open a levels file).
window() {
    local id best="" most=0 w h
    for _ in $(seq 1 300); do
        [ -n "$(titled "$1")" ] && break
        kill -0 "$editor" 2>/dev/null || fail "the editor ended waiting for the window \"$1\""
        sleep 0.2
    done
    rest "the window \"$1\" showed"
    for id in $(titled "$1"); do
        read -r w h <<<"$(xdrive size "$id" 2>/dev/null)" || continue
        ((w * h > most)) && { most=$((w * h)); best=$id; }
    done
    [ -n "$best" ] || fail "no window \"$1\" came up"
    echo "$best"
}
# Presses the launch palette's button of the levels file $1: New File, then
# a button for each levels file in the order of their names, 128 pixels apart.
press_levels_file() {
    local width height n=0 name
    read -r width height <<<"$(xdrive size "$launch")" || fail "the launch palette went"
    for name in "$levels"/*.tnhlevels; do
        n=$((n + 1))
        [ "$(basename "$name" .tnhlevels)" = "$1" ] && break
    done
    # The palette takes its first click once the pointer has rested on it.
    xsend mousemove --window "$launch" $((88 + 128 * n)) $((height - 64)) sleep 0.3 click 1
}

# A menu's item chosen by keys, as the manual says a designer may: F10 opens
# the menu bar's first menu (the program's own), Right moves $1 menus on (a
# negative $1: Left moves back round from the program's menu to the bar's
# end), and the keys $2... move to the item and choose it, with the pointer
# over the level window $level. Each key that opens a menu (F10, each move
# along the bar, a Right onto a submenu) waits for that menu to show, drawn,
# before the next key goes: a key sent before its menu is open goes to the
# window under it. Fails saying which menu did not open.
choose() {
    local move=$1 arrow=Right key n=0
    shift
    ((move < 0)) && { arrow=Left; move=$((-move)); }
    xsend mousemove --window "$level" 300 200 sleep 0.2 || fail "the pointer could not be moved over the level window"
    menu_opened "the program's menu (F10)" key F10
    for _ in $(seq 1 "$move"); do
        n=$((n + 1))
        menu_opened "the menu $n to the $([ "$arrow" = Right ] && echo right || echo left) of the program's menu ($arrow)" \
            key "$arrow"
    done
    for key in "$@"; do
        if [ "$key" = Right ]; then
            menu_opened "the submenu of the item chosen (Right)" key Right
        else
            xsend key "$key" || fail "the key $key could not be sent"
        fi
    done
    xsend key Return || fail "Return could not be sent"
}
# Sends the events $2... and waits (bench/xdriver.py's alert: 20 s at most)
# for a window not shown before them, a menu, to show its picture; fails
# naming the menu $1 waited for.
menu_opened() {
    local what=$1
    shift
    xdrive alert "$@" >/dev/null 2>"$work/menu.err" || fail "$what did not open within 20 s: $(cat "$work/menu.err")"
}
# The moves to a menu of the bar from the program's own menu, which F10
# opens: File to its right; the others from the bar's end, leftwards (a Right
# on File's first item opens its submenu instead of moving on).
menu_file=1 menu_view=-6 menu_piece_sets=-4
