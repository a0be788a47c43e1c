#!/usr/bin/env bash
# Sets up the machine, builds and runs every test. Exit status is the result.
# TARN_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh

SAN="${TARN_SANITIZE:-0}"
if [ "$SAN" = 1 ]; then BUILD=build-asan; SANOPT=ON; else BUILD=build; SANOPT=OFF; fi
JOBS="$(nproc)"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARN_SANITIZE="$SANOPT" >/dev/null
cmake --build "$BUILD" -j "$JOBS"

# GL tests need an X server; everything else runs offscreen (set per test).
# A test that fails is run once more: the GL tests share one X server, and a
# rare abort of a connection under load must not fail the whole run.
cd "$BUILD"
exec xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --output-on-failure -j "$JOBS" --timeout 600 --repeat until-pass:2
