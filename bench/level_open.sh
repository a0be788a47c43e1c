#!/usr/bin/env bash
# Opening the 1000 x 700-cell, 9-layer level: the process's CPU time from the
# open (as a click on its name opens it) to its window drawn
# (BM_LargeLevelOpen), beside the same level's file read into a level in the
# process (BM_LargeLevelDecode). With two build folders, the two builds run in
# turn, RUNS (5) times each, on the same core under Xvfb, so that both see the
# same machine; the fastest and the median of each, and the second build's
# median open as a share of the first's.
#   bench/level_open.sh [core, default 2] build-folder [build-folder]
set -euo pipefail
core=${1:-2}
shift
(($# > 0)) || { echo "usage: $0 core build-folder [build-folder]" >&2; exit 1; }
builds=("$@")
for b in "${builds[@]}"; do
    [ -x "$b/bench/nq_bench" ] || { echo "no $b/bench/nq_bench: build the nq_bench target first" >&2; exit 1; }
done
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for run in $(seq 1 "$runs"); do
    for i in "${!builds[@]}"; do
        xvfb-run -a -s "-screen 0 1920x1080x24" taskset -c "$core" "${builds[$i]}/bench/nq_bench" \
            --benchmark_filter='^BM_LargeLevel(Open|Decode)/' --benchmark_format=json \
            >"$work/$i.$run.json" 2>"$work/$i.$run.err" || true
        grep -E "error|Failure" "$work/$i.$run.err" >&2 || true
    done
done
python3 - "$work" "$runs" "${builds[@]}" <<'PY'
import json, statistics, sys, glob
work, runs, builds = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}
medians = []
for i, build in enumerate(builds):
    times = {"BM_LargeLevelOpen": [], "BM_LargeLevelDecode": []}
    for run in range(1, runs + 1):
        try:
            data = json.load(open(f"{work}/{i}.{run}.json"))
        except ValueError:
            continue
        for b in data["benchmarks"]:
            name = b["name"].split("/")[0]
            if name in times and not b.get("error_occurred"):
                times[name].append(float(b["real_time"]) * scale[b["time_unit"]])
    for name, label in (("BM_LargeLevelOpen", "open to the window drawn"),
                        ("BM_LargeLevelDecode", "the file read in the process")):
        t = times[name]
        if not t:
            print(f"{build}: {label}: no result")
            continue
        print(f"{build}: {label:30s} fastest {min(t):8.1f} ms  median {statistics.median(t):8.1f} ms CPU "
              f"({len(t)} opens)")
    medians.append(statistics.median(times["BM_LargeLevelOpen"]) if times["BM_LargeLevelOpen"] else None)
if len(medians) == 2 and all(medians):
    ratio = medians[1] / medians[0]
    print(f"the second build's open / the first's (medians): {ratio:.2f}  goal <= 0.5 "
          f"{'ok' if ratio <= 0.5 else 'MISSED'}")
PY
