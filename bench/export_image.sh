#!/usr/bin/env bash
# A large level exported as a picture from a build script: TarnExportLevel
# started cold, a process each run, on the sample's Garden Path repeated over
# 1000 x 700 cells on its 9 layers (bench/gitlevels) at 1/4, an 8000 x 5600
# picture. Measured: from the process's start to its end, and its peak
# memory (its largest resident set). The fastest and the median of RUNS (5)
# runs are set against 5 s, and the memory against the picture's bytes
# (8000 x 5600 x 4) plus 64 MB. The picture must be there, its size the
# level's at 1/4.
#   bench/export_image.sh [build folder, default build-release] [core, default 2]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build-release}" && pwd)
core=${2:-2}
runs=${RUNS:-5}
tool=$build/tools/TarnExportLevel
[ -x "$tool" ] || { echo "no $tool: build TarnExportLevel" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/export-image-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The sample game, and the large level made as bench/level_text.sh makes it.
"$build/tools/TarnSampleGame" "$work/game" >/dev/null
levels="$work/game/TNH Custom Levels/Sample Adventure.tnhlevels"
"$build/bench/TarnLevelTextBenchFiles" "$levels/Garden Path.plist" "$work"
cp "$work/base.plist" "$levels/Large.plist"
results=$work/results.txt

for ((run = 0; run < runs; run++)); do
  rm -f "$work/large.png"
  # Cold: the level's file and the piece sets' pictures out of the page cache where the system lets us.
  sync
  echo 1 2>/dev/null >/proc/sys/vm/drop_caches || true
  start=$(date +%s%N)
  taskset -c "$core" /usr/bin/time -f "%M" -o "$work/rss.txt" "$tool" "$levels/Large.plist" "$work/large.png" --scale 1/4
  end=$(date +%s%N)
  size=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$work/large.png")
  [ "$size" = 8000x5600 ] || { echo "the picture is $size, not 8000x5600" >&2; exit 1; }
  echo "$(((end - start) / 1000)) $(cat "$work/rss.txt") $(stat -c %s "$work/large.png")" >>"$results"
done

PYTHONPATH=$here python3 - "$results" <<'PY'
import sys
from bench_summary import rows, line
r = rows(sys.argv[1])
picture = 8000 * 5600 * 4
print(f"{len(r)} runs, 1000 x 700 x 9 at 1/4: an 8000 x 5600 picture, {int(r[0][2]) // 1024} KB of PNG")
line("the export, from the process's start to its end", [float(x[0]) / 1000 for x in r], goal=5000)
line("its peak memory", [float(x[1]) / 1024 for x in r], unit="MB",
     goal=(picture + 64 * 1024 * 1024) / 1024 / 1024, note=" (the picture's bytes + 64 MB)")
PY
