#!/usr/bin/env bash
# The long soak: builds the soak program and runs it for as many random
# designer actions as asked, from a seed, then prints its figures (actions,
# minutes, peak and final memory, levels saved and verified). A broken
# invariant stops it with the seed, the action and the last actions; the same
# command with that action count replays the run up to the break.
#
#   scripts/soak.sh [--actions N] [--seed S] [--skip LIST] [--break FAULT] [--build DIR]
#
# --skip names invariants left unchecked (answer, memory, per-window, palette, brush,
# screen, files, model), to look past a known fault. --break makes the program commit
# a fault on purpose (cell: a save writes a cell off by one; window: Don't Save leaves
# the window open; palette: the palette opens among the level windows; spin: a pass
# computes for 3 s), to see the run stop on it. TARN_SOAK_MEMLOG=N prints where
# the memory lies every N actions with every window closed. The exit status is the
# result.
set -euo pipefail
cd "$(dirname "$0")/.."

actions=100000
seed=1
skip=""
fault=""
build=build
while [ $# -gt 0 ]; do
  case "$1" in
    --actions) actions="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --skip) skip="$2"; shift 2 ;;
    --break) fault="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    *) echo "soak.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
case "$actions$seed" in
  *[!0-9]*) echo "soak.sh: --actions and --seed take whole numbers" >&2; exit 2 ;;
esac

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
cmake --build "$build" -j "${JOBS:-4}" --target test_soak TarnSampleGame >/dev/null

# One action may take long on a loaded machine; only a pass that never returns ends the run.
export QT_QPA_PLATFORM=offscreen ALSOFT_DRIVERS=null
unset DISPLAY # the memory bounds are for the program alone, not a display's GL and X resources
export TARN_SOAK_ACTIONS="$actions" TARN_SOAK_SEED="$seed" TARN_SOAK_SKIP="$skip" TARN_SOAK_BREAK="$fault"
export TARN_SOAK_STALL_MS="${TARN_SOAK_STALL_MS:-120000}"
cd "$build"
exec ./tests/test_soak --gtest_brief=1
