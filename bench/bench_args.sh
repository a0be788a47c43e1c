# Sourced by the measuring scripts: their arguments [build folder, default
# build-release] [core, default 2] give $build, $core and the program $bench.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-release}
core=${2:-2}
bench=$build/bench/nq_bench
[ -x "$bench" ] || { echo "no $bench: build the nq_bench target first" >&2; exit 1; }
