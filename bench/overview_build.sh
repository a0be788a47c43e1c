#!/usr/bin/env bash
# The overview built at a level's open, against the open itself and the
# level's cells: the 1000 x 700 x 9 level of the sample game.
#   - the open: the editor itself started cold, the level opened from the
#     launch palette, its CPU time until the editor is quiet again, as
#     bench/first_open.sh measures it (RUNS runs, 5);
#   - the overview's build: nq_bench's BM_OverviewBuildAtOpen opens the same
#     level through the editor's own code and builds its overview whole again,
#     every piece's colour asked afresh as at the open: its CPU time (five
#     repetitions), and the bytes the overview holds (its picture and its
#     colours by piece) over the level's cells.
# The fastest and the median of each, set against 0.25x the open's CPU and 4
# bytes a cell.
#   bench/overview_build.sh [build folder, default build-release] [core, default 2]
source "$(dirname "$0")/bench_args.sh"
runs=${RUNS:-5}

open=$(RUNS=$runs "$here/first_open.sh" "$core" "$build") || { echo "the open could not be measured" >&2; exit 1; }
build_json=$(taskset -c "$core" env QT_QPA_PLATFORM=offscreen ALSOFT_DRIVERS=null "$bench" \
    --benchmark_filter='^BM_OverviewBuildAtOpen' --benchmark_repetitions=5 --benchmark_format=json 2>/dev/null) ||
    { echo "the overview's build could not be measured" >&2; exit 1; }

python3 - "$open" "$build_json" <<'PY'
import json, re, statistics, sys
found = re.search(r"first open of the 1000 x 700 x 9 level, CPU\s+fastest\s+([\d.]+) ms\s+median\s+([\d.]+) ms",
                  sys.argv[1])
if not found:
    sys.exit("bench/first_open.sh gave no figure for the open:\n" + sys.argv[1])
open_fast, open_med = map(float, found.groups())
runs = [b for b in json.loads(sys.argv[2])["benchmarks"] if b.get("run_type") == "iteration"]
if not runs or any(b.get("error_occurred") for b in runs):
    sys.exit("BM_OverviewBuildAtOpen did not run: " + "; ".join(b.get("error_message", "") for b in runs))
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1}[runs[0]["time_unit"]]
build = [float(b["real_time"]) * scale for b in runs]
in_process = [float(b["open_ms"]) for b in runs]
per_cell = [float(b["bytes_per_cell"]) for b in runs]
b_fast, b_med = min(build), statistics.median(build)
def line(label, fast, med, unit, goal="", ok=None):
    verdict = "" if ok is None else "ok" if ok else "MISSED"
    print(f"{label:58s} min {fast:8.2f}  median {med:8.2f} {unit:3s} goal {goal:8s} {verdict}")
print(f"{len(build)} builds, the 1000 x 700 x 9 level")
line("the cold open, CPU (first_open.sh)", open_fast, open_med, "ms")
line("the open through the editor's code in nq_bench, CPU", min(in_process), statistics.median(in_process), "ms")
line("the overview's build, CPU", b_fast, b_med, "ms")
line("the build over the cold open's CPU", b_fast / open_fast, b_med / open_med, "x", "<= 0.25",
     b_med / open_med <= 0.25)
line("the bytes the overview holds a cell", min(per_cell), statistics.median(per_cell), "B", "<= 4",
     statistics.median(per_cell) <= 4)
PY
