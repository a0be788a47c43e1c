#!/usr/bin/env bash
# Reading history in git on the largest level, two of them (bench/gitlevels):
# a 1000 x 700 x 9 level whose pieces vary every cell or two or three on every
# layer, and the benches' dense level (bench/DenseLevel.h): 1000 x 700 x 9,
# every layer about 40 % filled, single empty cells and pairs everywhere, 256
# pieces of one set. Each is kept in a repository of its own set up as the
# manual says (no text cache: see docs/manual/git.md). Each run starts cold,
# any text cache emptied: `git diff` of a one-cell stroke against the last
# commit, and `git log -p` of the ten commits before it, each a one-cell
# stroke. The level's piece sets are in the repository, so the text names
# the pieces as the editor does. On the dense level, then, the whole `git
# merge` of two branches with 10,000 changed cells a side, as a designer
# runs it (the merge driver, git reading the three versions and writing the
# merged one), each run from the same commit, the work tree settled. Cold
# (the first run), the fastest and the median of RUNS (5) runs are set
# against 1 s, 8 s and 1.5 s.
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

# The merge: the dense level's base committed, each side's 10,000 cells a
# branch of its own, and `git merge` of theirs into ours timed, ours put
# back after each run.
merge_repo=$work/gaps-repo
git() { "$gitprogram" -C "$merge_repo" "$@"; }
git checkout -q -b merge-base
cp "$work/gaps-0.plist" "$merge_repo/$level"
git commit -q -a -m base
git checkout -q -b theirs
cp "$work/gaps-theirs.plist" "$merge_repo/$level"
git commit -q -a -m theirs
git checkout -q -b ours merge-base
cp "$work/gaps-ours.plist" "$merge_repo/$level"
git commit -q -a -m ours
ours_commit=$(git rev-parse ours)
for ((run = 0; run < runs; run++)); do
  git reset -q --hard "$ours_commit"
  # A designer's work tree has stood a while since its last checkout: the
  # level file written in the same second as the index would be hashed
  # again by the merge (twice, some 90 ms), which only the bench's reset
  # brings about.
  sleep 1.1
  git update-index -q --refresh
  timed "$work/merge-out.txt" "$gitprogram" -C "$merge_repo" merge --no-edit theirs >>"$work/merge-results.txt"
  echo >>"$work/merge-results.txt"
  [ -z "$(git status --porcelain --untracked-files=no)" ] || { echo "the merge left the work tree changed" >&2; exit 1; }
  git rev-parse -q --verify HEAD^2 >/dev/null || { echo "the merge made no merge commit" >&2; exit 1; }
done
"$tool" "$merge_repo/$level" >"$work/merged.txt"
"$tool" "$work/gaps-0.plist" >"$work/merge-base.txt"
changed=$(diff "$work/merge-base.txt" "$work/merged.txt" | grep -c '^>' || true)
[ "$changed" -gt 10000 ] || { echo "the merged level holds only $changed changed lines" >&2; exit 1; }

PYTHONPATH=$here python3 - "$work" "$core" <<'PY'
import sys
from bench_summary import rows, line
work, core = sys.argv[1], sys.argv[2]
print(f"git and TarnLevelText pinned to core {core} (taskset -c {core})")
for prefix, what in (("dense-", "a 1000 x 700 x 9 level full, runs of 1 to 3 cells"),
                     ("gaps-", "the dense 1000 x 700 x 9 level, 40 % filled")):
    r = rows(f"{work}/{prefix}results.txt")
    size, lines, text = rows(f"{work}/{prefix}size.txt")[0]
    print(f"{len(r)} runs, cold, on {what} ({int(size) // 1024} KB, "
          f"{lines} lines of text, {int(text) // 1000000} MB)")
    line("  git diff of a one-cell stroke", [float(x[0]) for x in r], goal=2000 if prefix == "dense-" else 1000)
    line("  git log -p of ten one-cell strokes", [float(x[1]) for x in r],
         goal=10000 if prefix == "dense-" else 8000)
line("git merge of two branches, 10,000 changed cells a side", [float(x[0]) for x in rows(f"{work}/merge-results.txt")],
     goal=1500)
PY
