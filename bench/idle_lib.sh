# Shared by the idle benches: each idler runs as NAME with its pid in
# $work/NAME.pid and its stderr in $work/NAME.err.

# Waits until each named idler says it is idling; exits saying which did not.
wait_idling() {
    local name
    for name in "$@"; do
        for _ in $(seq 1 900); do
            grep -q "idling" "$work/$name.err" 2>/dev/null && break
            sleep 0.1
        done
        grep -q "idling" "$work/$name.err" || { echo "$name did not start:" >&2; cat "$work/$name.err" >&2; exit 1; }
    done
}

# The idler's CPU time so far, in nanoseconds: the scheduler's count over its threads.
cpu() { cat /proc/"$(cat "$work/$1.pid")"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'; }

# Ends every idler (a quit signal, then a kill for any left after 10 s) and
# clears their files, so the next ones can start in $work.
stop_idlers() {
    for f in "$work"/*.pid; do [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null || true; done
    for _ in $(seq 1 100); do [ -z "$(jobs -pr)" ] && break; sleep 0.1; done
    for f in "$work"/*.pid; do [ -f "$f" ] && kill -KILL "$(cat "$f")" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -f "$work"/*.pid "$work"/*.err
}
