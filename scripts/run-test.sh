#!/usr/bin/env bash
# Runs one test program of the suite as ctest runs it (its environment and
# working folder, under an X server when there is no display), with the
# arguments given to the program, e.g. a single case:
#
#   scripts/run-test.sh test_editor_menus --gtest_filter=MenuBar.TheBarReadsInItsOrderAboveTheLevelWindow
#
# BUILD names the build folder (default: build). The program is built first,
# its progress shown on stderr; the offscreen platform's warnings about what it
# cannot do are left out of the program's output (tests/support).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
  echo "usage: scripts/run-test.sh TEST_PROGRAM [ARGUMENTS...]" >&2
  exit 2
fi
name="$1"
shift
build="${BUILD:-build}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "run-test.sh: no build in $build (run ./test.sh, or set BUILD)" >&2
  exit 2
fi
# The build's progress goes to stderr: on a cold tree it takes a while.
cmake --build "$build" -j "${JOBS:-4}" --target "$name" >&2

# The test's command, working folder and environment, as ctest has them.
mapfile -d '' spec < <(cd "$build" && ctest --show-only=json-v1 2>/dev/null | python3 -c '
import json, sys
name = sys.argv[1]
for test in json.load(sys.stdin)["tests"]:
    if test["name"] != name:
        continue
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    out = [props.get("WORKING_DIRECTORY", ".")] + props.get("ENVIRONMENT", []) + ["--"] + test["command"]
    sys.stdout.write("".join(part + "\0" for part in out))
    sys.exit(0)
sys.exit("run-test.sh: no test named " + name + " (ctest -N lists them)")
' "$name")
[ "${#spec[@]}" -gt 0 ] || exit 2
workdir="${spec[0]}"
envs=()
i=1
while [ "${spec[$i]}" != "--" ]; do
  envs+=("${spec[$i]}")
  i=$((i + 1))
done
command=("${spec[@]:$((i + 1))}")

cd "$workdir"
# The suite runs under an X server, and requires it where a test needs one.
export TARN_REQUIRE_DISPLAY=1
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" env "${envs[@]}" "${command[@]}" "$@"
fi
exec env "${envs[@]}" "${command[@]}" "$@"
