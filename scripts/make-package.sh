#!/usr/bin/env bash
# Builds the editor in Release (build-release, as ./run.sh does) and makes its
# Debian package there with CPack; then checks it with lintian and says what it
# is: its file, size and dependencies.
#   scripts/make-package.sh [build folder, default build-release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
bash scripts/deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARN_TESTS=OFF -DTARN_BENCH=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/tarn-level-editor_*.deb | head -n 1)
# Lintian's errors fail the package; its warnings are printed.
lintian --fail-on error "$deb" || { echo "make-package.sh: lintian found errors in $deb" >&2; exit 1; }
echo "$deb: $(du -k "$deb" | cut -f1) KB"
dpkg-deb -f "$deb" Depends Recommends Installed-Size
