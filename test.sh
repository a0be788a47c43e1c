#!/usr/bin/env bash
# Sets up the machine, builds and runs every test. Exit status is the result.
# TARN_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
if [ "${1:-}" = --help ]; then
    printf '%s\n' \
        'usage: ./test.sh' \
        '       ./test.sh --help' \
        'Sets up a fresh Debian 12 machine (the packages of scripts/deps.sh), builds in' \
        'Debug into build/ and runs every test; the exit status is the result.' \
        'TARN_SANITIZE=1 builds into build-asan/ with AddressSanitizer and' \
        'UndefinedBehaviorSanitizer.'
    exit 0
fi
cd "$(dirname "$0")"
started=$SECONDS
bash scripts/deps.sh
# Includes point down the layers only, and the tree stays formatted.
python3 scripts/check-layers.py >&2 || { echo "test.sh: forbidden includes (above)" >&2; exit 1; }
# Menu items are numbered by the menu table only; menu ids live in MenuIDs.h.
python3 scripts/check-menus.py >&2 || { echo "test.sh: menu numbers outside the menu table (above)" >&2; exit 1; }
git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run --Werror || { echo "test.sh: run clang-format -i on the files above" >&2; exit 1; }
# Alerts speak to the designer: no function names or a bare "failed." but
# for the faults of the program listed in scripts/alert-text-exceptions.txt.
python3 scripts/check-alert-texts.py >&2 || { echo "test.sh: alert texts in a developer's words (above)" >&2; exit 1; }

SAN="${TARN_SANITIZE:-0}"
if [ "$SAN" = 1 ]; then BUILD=build-asan; SANOPT=ON; else BUILD=build; SANOPT=OFF; fi
JOBS="$(nproc)"

# The compiler's cache, where it can keep its files: a later run, from this
# clone or a fresh one anywhere, compiles only what changed. Paths are taken
# from the source folder, so clones in other places share the cache.
LAUNCHER=()
if command -v ccache >/dev/null; then
  cache_dir="$(ccache -k cache_dir 2>/dev/null || true)"
  if [ -n "$cache_dir" ] && mkdir -p "$cache_dir" 2>/dev/null && [ -w "$cache_dir" ]; then
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
    LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
fi

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARN_SANITIZE="$SANOPT" "${LAUNCHER[@]}" >/dev/null
# A build prints no warnings: one it prints fails the run, named.
cmake --build "$BUILD" -j "$JOBS" 2>&1 | tee "$BUILD/build-output.txt"
if grep -E '(^|: )warning: ' "$BUILD/build-output.txt" >&2; then
  echo "test.sh: the build printed the warnings above: mend them" >&2; exit 1
fi
# Every function is defined in the source file named after the header that declares it.
python3 scripts/check-definitions.py "$BUILD" >&2 || { echo "test.sh: misplaced definitions (above)" >&2; exit 1; }
# Linked symbols point down the layers only: read from the built libraries.
python3 scripts/check-symbols.py "$BUILD" >&2 || { echo "test.sh: upward symbols, or two files of a layer that call each other (above)" >&2; exit 1; }
# The levels checker runs without the toolkit or the X client libraries.
if ldd "$BUILD/tools/TarnCheckLevels" | grep -E 'Qt6|poppler|Magick|xcb' >&2; then
  echo "test.sh: TarnCheckLevels links the libraries above" >&2; exit 1
fi
# So does the levels' text form and merge that git runs.
if ldd "$BUILD/tools/TarnLevelText" | grep -E 'Qt6|poppler|Magick|xcb' >&2; then
  echo "test.sh: TarnLevelText links the libraries above" >&2; exit 1
fi

# GL tests need an X server; everything else runs offscreen (set per test).
# The suite always has one here, so a GL test that finds none fails.
export TARN_REQUIRE_DISPLAY=1
# A GL test whose connection to the X server broke is run once more, and
# named: the GL tests share one X server, where a connection is, rarely,
# aborted under load; so is a test whose cases passed and whose leak checker
# then crashed (scripts/run-tests.sh). Any other failure fails the run.
# The tests write their files in a folder of their own in memory, where a
# save's fsync costs nothing; it goes when the run ends.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR="$(mktemp -d /dev/shm/tarn-tests.XXXXXX)"
else
  TMPDIR="$(mktemp -d)"
fi
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
# Many tests wait for the editor's 60 Hz pass rather than compute: running
# twice as many programs as there are cores keeps the cores busy.
cd "$BUILD"
status=0
xvfb-run -a -s "-screen 0 1920x1080x24" \
  ../scripts/run-tests.sh -j "$((JOBS * 2))" --timeout 600 || status=$?
echo "test.sh: set-up, build and tests took $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
exit "$status"
