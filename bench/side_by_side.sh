#!/usr/bin/env bash
# Two builds' benchmarks side by side: each build's benchmark program runs in
# turn, RUNS (5) times, on the same core under Xvfb, so that both see the same
# machine; for each benchmark, the fastest and the median of the runs per
# build, and the second build's median as a share of the first's. FILTER picks
# the benchmarks; by default the 1000 x 700-cell, 9-layer level's file read
# into a level in the process (BM_LargeLevelDecode), the file's own share of
# an open. The open itself, as a designer meets it in a freshly started
# editor, is bench/first_open.sh. For the 65,535-key file read once in a new
# process: FILTER='^BM_PlistReadFresh'.
#   bench/side_by_side.sh [core, default 2] build-folder [build-folder]
set -euo pipefail
core=${1:-2}
shift
(($# > 0)) || { echo "usage: $0 core build-folder [build-folder]" >&2; exit 1; }
builds=("$@")
for b in "${builds[@]}"; do
    [ -x "$b/bench/nq_bench" ] || { echo "no $b/bench/nq_bench: build the nq_bench target first" >&2; exit 1; }
done
runs=${RUNS:-5}
filter=${FILTER:-'^BM_LargeLevelDecode/'}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for run in $(seq 1 "$runs"); do
    for i in "${!builds[@]}"; do
        xvfb-run -a -s "-screen 0 1920x1080x24" taskset -c "$core" "${builds[$i]}/bench/nq_bench" \
            --benchmark_filter="$filter" --benchmark_format=json >"$work/$i.$run.json" 2>"$work/$i.$run.err" || true
        grep -E "error|Failure" "$work/$i.$run.err" >&2 || true
    done
done
python3 - "$work" "$runs" "${builds[@]}" <<'PY'
import json, statistics, sys
work, runs, builds = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}
times = [{} for _ in builds]
for i in range(len(builds)):
    for run in range(1, runs + 1):
        try:
            data = json.load(open(f"{work}/{i}.{run}.json"))
        except (OSError, ValueError):
            continue
        for b in data["benchmarks"]:
            if b.get("error_occurred") or b.get("run_type") != "iteration":
                continue
            name = b["name"].split("/")[0]
            times[i].setdefault(name, []).append(float(b["real_time"]) * scale[b["time_unit"]])
for name in sorted(set().union(*times)):
    medians = []
    for i, build in enumerate(builds):
        t = times[i].get(name, [])
        if not t:
            print(f"{name:22s} {build}: no result")
            medians.append(None)
            continue
        medians.append(statistics.median(t))
        print(f"{name:22s} {build}: fastest {min(t):8.1f} ms  median {statistics.median(t):8.1f} ms ({len(t)} runs)")
    if len(medians) == 2 and all(medians):
        print(f"{name:22s} the second build / the first (medians): {medians[1] / medians[0]:.2f}")
PY
