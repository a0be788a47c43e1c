#!/usr/bin/env bash
# Sets up the machine, builds the editor in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARN_TESTS=OFF -DTARN_BENCH=OFF >/dev/null
cmake --build build-release -j "$(nproc)"

if [ -x build-release/tools/TarnSampleGame ] && [ ! -d build-release/SampleGame ]; then
  build-release/tools/TarnSampleGame build-release/SampleGame
fi
if [ -x build-release/TarnLevelEditor ]; then
  exec build-release/TarnLevelEditor "$@"
fi
echo "The editor is not built yet: the build finished, but it has no program to start."
