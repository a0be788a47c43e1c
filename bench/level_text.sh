#!/usr/bin/env bash
# Git's text form and merge of a large level, as git runs them: TarnLevelText
# started cold, a process each run. The levels: the sample's Garden Path
# repeated over 1000 x 700 cells on its 9 layers, and two copies of it each
# with 10,000 cells changed at places of its own (bench/gitlevels). Measured:
# the merge of the two against their base (written over ours' copy) and the
# text of one, each from the start of the process to its end. The fastest and
# the median of RUNS (5) runs are set against 1 s.
#   bench/level_text.sh [build folder, default build-release] [core, default 2]
bench_name=level-text-bench
source "$(dirname "$0")/level_text_lib.sh"

cd "$work"
for ((run = 0; run < runs; run++)); do
  cp ours.plist merged.plist
  merge=$(timed /dev/null "$tool" merge base.plist merged.plist theirs.plist "Large.plist")
  text=$(timed text.txt "$tool" ours.plist)
  echo "$merge $text $(wc -l <text.txt)" >>"$results"
done
# The merge must have put both sides' cells together, with no conflict.
[ ! -e Large.plist.conflicts ] || { echo "the merge found conflicts" >&2; exit 1; }
"$tool" merged.plist >merged.txt
"$tool" theirs.plist >theirs.txt
"$tool" base.plist >base.txt
changed=$(diff base.txt merged.txt | grep -c '^>' || true)
[ "$changed" -gt 10000 ] || { echo "the merged level holds only $changed changed lines" >&2; exit 1; }

PYTHONPATH=$here python3 - "$results" "$(stat -c %s base.plist)" <<'PY'
import sys
from bench_summary import rows, line
r = rows(sys.argv[1])
print(f"{len(r)} runs on 1000 x 700 x 9 ({int(sys.argv[2]) // 1024} KB a level file), "
      f"{r[0][2]} lines of text, 10,000 cells changed on each side")
line("the merge of ours and theirs against their base", [float(x[0]) for x in r], goal=1000)
line("the text of one level", [float(x[1]) for x in r], goal=1000)
PY
