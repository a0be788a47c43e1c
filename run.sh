#!/usr/bin/env bash
# Sets up the machine, builds the editor in Release, installs the sample game
# for the user (quick when it is there already) and starts the editor.
set -euo pipefail
if [ "${1:-}" = --help ]; then
    printf '%s\n' \
        'usage: ./run.sh [<levels file> | <level file>]...' \
        '       ./run.sh --help' \
        'Sets up a fresh Debian 12 machine (the packages of scripts/deps.sh), builds the' \
        'editor in Release into build-release/, installs the sample game for the user and' \
        'starts the editor, handing it the paths given.'
    exit 0
fi
cd "$(dirname "$0")"
bash scripts/deps.sh

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARN_TESTS=OFF -DTARN_BENCH=OFF >/dev/null
cmake --build build-release -j "$(nproc)"

# The game goes where an installed game lives, with a desktop entry that leads
# the editor to it; the designer's levels there survive a new build.
build-release/tools/TarnSampleGame --install
exec build-release/TarnLevelEditor "$@"
