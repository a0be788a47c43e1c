#!/usr/bin/env bash
# Reading history in git on the largest level, two of them (bench/gitlevels):
# a 1000 x 700 x 9 level whose pieces vary every cell or two or three on every
# layer, and one of that size whose layers are about 40 % filled, runs of one
# or two cells between gaps of one to three. Each is kept in a repository of
# its own set up as the README says (no text cache: see the README). Each run
# starts cold, any text cache emptied: `git diff` of a one-cell stroke against
# the last commit, and `git log -p` of the ten commits before it, each a
# one-cell stroke. The level's piece sets are in the repository, so the text
# names the pieces as the editor does. The fastest and the median of RUNS (5)
# runs are set against 2 s and 10 s.
#   bench/git_history.sh [build folder, default build-release] [core, default 2]
bench_name=git-history-bench
source "$(dirname "$0")/level_text_lib.sh"

export HOME=$work GIT_CONFIG_NOSYSTEM=1 PATH="$(dirname "$tool"):$PATH"
gitprogram=$(command -v git)
level="levels/Bench.tnhlevels/Dense.plist"

# The repository of the levels named <prefix>0 to <prefix>11, its history
# the first eleven, the work tree the last; the runs' figures in
# $work/<prefix>results.txt, the last run's texts beside.
measure() {
  local prefix=$1 repo=$work/${1}repo stroke run diff log
  git() { "$gitprogram" -C "$repo" "$@"; }
  mkdir -p "$repo/levels/Bench.tnhlevels"
  # The sets the level names, so that the text names its pieces as the editor
  # does: the sample's own set, and the game's levels file beside for the rest.
  cp -r "$work/game/TNH Custom Levels/Sample Adventure.tnhlevels/Piece Sets" "$repo/levels/Bench.tnhlevels/"
  cp -r "$work/game/TNH Levels.tnhlevels" "$repo/levels/"
  git init -q -b main
  git config user.name Bench
  git config user.email bench@example.com
  printf '%s\n' '**/*.tnhlevels/*.plist diff=tarnlevel merge=tarnlevel' >"$repo/.gitattributes"
  git config diff.tarnlevel.textconv TarnLevelText
  git config merge.tarnlevel.driver "TarnLevelText merge %O %A %B %P"
  for stroke in $(seq 0 10); do
    cp "$work/$prefix$stroke.plist" "$repo/$level"
    git add -A
    git commit -q -m "stroke $stroke"
  done
  cp "$work/${prefix}11.plist" "$repo/$level"

  for ((run = 0; run < runs; run++)); do
    git update-ref -d refs/notes/textconv/tarnlevel 2>/dev/null || true
    diff=$(timed "$work/${prefix}diff.txt" "$gitprogram" -C "$repo" diff)
    git update-ref -d refs/notes/textconv/tarnlevel 2>/dev/null || true
    log=$(timed "$work/${prefix}log.txt" "$gitprogram" -C "$repo" log -p -10)
    echo "$diff $log" >>"$work/${prefix}results.txt"
  done
  # The diff shows the stroke: a line out, a line in; the log each commit's.
  local changed named logged
  changed=$(grep -c '^[-+][A-Z]' "$work/${prefix}diff.txt" || true)
  [ "$changed" -eq 2 ] || { echo "$prefix: the diff holds $changed changed lines, not 2" >&2; exit 1; }
  # Its pieces named from the sets, not by number.
  named=$(grep -c '^[-+][A-Z].* of the set "Basic Stuff"' "$work/${prefix}diff.txt" || true)
  [ "$named" -eq 2 ] || { echo "$prefix: the diff names the pieces of $named changed lines, not 2" >&2; exit 1; }
  logged=$(grep -c '^+[A-Z][a-z]* at ' "$work/${prefix}log.txt" || true)
  [ "$logged" -ge 10 ] || { echo "$prefix: the log shows $logged strokes, not 10" >&2; exit 1; }
  "$tool" "$repo/$level" >"$work/${prefix}text.txt"
  echo "$(stat -c %s "$repo/$level") $(wc -l <"$work/${prefix}text.txt") $(stat -c %s "$work/${prefix}text.txt")" \
    >"$work/${prefix}size.txt"
}
measure dense-
measure gaps-

PYTHONPATH=$here python3 - "$work" <<'PY'
import sys
from bench_summary import rows, line
work = sys.argv[1]
for prefix, what in (("dense-", "a dense 1000 x 700 x 9 level"),
                     ("gaps-", "a 1000 x 700 x 9 level 40 % filled, gaps of 1 to 3 cells")):
    r = rows(f"{work}/{prefix}results.txt")
    size, lines, text = rows(f"{work}/{prefix}size.txt")[0]
    print(f"{len(r)} runs, cold, on {what} ({int(size) // 1024} KB, "
          f"{lines} lines of text, {int(text) // 1000000} MB)")
    line("  git diff of a one-cell stroke", [float(x[0]) for x in r], goal=2000)
    line("  git log -p of ten one-cell strokes", [float(x[1]) for x in r], goal=10000)
PY
