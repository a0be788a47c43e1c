#!/usr/bin/env bash
# The editor's idle loop with a level window open, under Xvfb: the share of a
# core its process uses over 20 s, read from /proc/<pid>/stat (user + system).
#   bench/idle_cpu.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds=20

TARN_IDLE_SECONDS=$((seconds + 15)) xvfb-run -a -s "-screen 0 1920x1080x24" \
    sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$work/pid" \
    taskset -c "$core" "$bench" --benchmark_filter='^BM_LevelWindowIdle/' >/dev/null 2>"$work/err" &
runner=$!

# The window is open and the loop idles once the benchmark says so.
for _ in $(seq 1 600); do
    grep -q "idling" "$work/err" 2>/dev/null && break
    kill -0 "$runner" 2>/dev/null || { cat "$work/err" >&2; exit 1; }
    sleep 0.1
done
pid=$(cat "$work/pid")
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
sleep 3
t0=$(ticks)
start=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks)
end=$(date +%s.%N)
hz=$(getconf CLK_TCK)
wait "$runner" || true
python3 -c "
share = ($t1 - $t0) / $hz / ($end - $start) * 100
print(f'{\"idle with a level window open, share of a core\":58s} {share:6.2f} %       goal < 1.5 % {\"ok\" if share < 1.5 else \"MISSED\"}')
"
