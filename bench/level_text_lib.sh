# Sourced by the benches of TarnLevelText (level_text.sh, git_history.sh):
# the programs of the build folder $1 (default build-release), checked; a
# work folder of its own ($work, removed at the end, named after $2) holding
# the sample game and the bench's levels; and `timed`.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)
build=$(cd "${1:-$here/../build-release}" && pwd)
core=${2:-2}
runs=${RUNS:-5}
tool=$build/tools/TarnLevelText
files=$build/bench/TarnLevelTextBenchFiles
sample=$build/tools/TarnSampleGame
for program in "$tool" "$files" "$sample"; do
  [ -x "$program" ] || { echo "no $program: build TarnLevelText, TarnLevelTextBenchFiles and TarnSampleGame" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/$bench_name.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$sample" "$work/game" >/dev/null
"$files" "$work/game/TNH Custom Levels/Sample Adventure.tnhlevels/Garden Path.plist" "$work"
results=$work/results.txt

# Milliseconds from a process's start to its end, pinned to the core; its
# output goes to the file named first.
timed() {
  local start end out=$1
  shift
  start=$(date +%s%N)
  taskset -c "$core" "$@" >"$out"
  end=$(date +%s%N)
  echo $(((end - start) / 1000)) | awk '{ printf "%.1f", $1 / 1000 }'
}
