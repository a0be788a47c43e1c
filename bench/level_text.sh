#!/usr/bin/env bash
# Git's text form and merge of a large level, as git runs them: TarnLevelText
# started cold, a process each run. The levels (bench/gitlevels): the
# sample's Garden Path repeated over 1000 x 700 cells on its 9 layers, and
# two copies of it each with 10,000 cells changed at places of its own; and
# the benches' dense level (bench/DenseLevel.h: every layer about 40 %
# filled, single empty cells and pairs, 256 pieces of one set), with two
# such copies of its own. Measured: the merge of the two against their base
# (written over ours' copy) and the text of one, each from the start of the
# process to its end. Cold (the first run), the fastest and the median of
# RUNS (5) runs are set against 1 s.
#   bench/level_text.sh [build folder, default build-release] [core, default 2]
bench_name=level-text-bench
source "$(dirname "$0")/level_text_lib.sh"

cd "$work"
# The merge of <base> <ours> <theirs> and the text of ours, RUNS times, into
# results-<base>.txt; the merged level must hold both sides' cells.
measure() {
  local base=$1 ours=$2 theirs=$3 run merge text changed
  for ((run = 0; run < runs; run++)); do
    cp "$ours.plist" merged.plist
    merge=$(timed /dev/null "$tool" merge "$base.plist" merged.plist "$theirs.plist" "Large.plist")
    text=$(timed text.txt "$tool" "$ours.plist")
    echo "$merge $text $(wc -l <text.txt)" >>"results-$base.txt"
  done
  # The merge must have put both sides' cells together, with no conflict.
  [ ! -e Large.plist.conflicts ] || { echo "the merge of $ours and $theirs found conflicts" >&2; exit 1; }
  "$tool" merged.plist >merged.txt
  "$tool" "$base.plist" >base.txt
  changed=$(diff base.txt merged.txt | grep -c '^>' || true)
  [ "$changed" -gt 10000 ] || { echo "the merge of $ours and $theirs holds only $changed changed lines" >&2; exit 1; }
}
measure base ours theirs
measure gaps-0 gaps-ours gaps-theirs

PYTHONPATH=$here python3 - "$(stat -c %s base.plist)" "$(stat -c %s gaps-0.plist)" "$core" <<'PY'
import sys
from bench_summary import rows, line
print(f"TarnLevelText pinned to core {sys.argv[3]} (taskset -c {sys.argv[3]})")
for name, size, what in (("base", sys.argv[1], "Garden Path repeated"),
                         ("gaps-0", sys.argv[2], "the dense level, 40 % filled")):
    r = rows(f"results-{name}.txt")
    print(f"{len(r)} runs on 1000 x 700 x 9, {what} ({int(size) // 1024} KB a level file), "
          f"{r[0][2]} lines of text, 10,000 cells changed on each side")
    line("  the merge of ours and theirs against their base", [float(x[0]) for x in r], goal=1000)
    line("  the text of one level", [float(x[1]) for x in r], goal=1000)
PY
