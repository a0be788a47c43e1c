#!/usr/bin/env bash
# Draws every page of every level of the sample game with two builds' benchmark
# programs, as the editor's window shows them, and compares the pixels byte for byte.
#   bench/drawings_same.sh <build folder before> <build folder after>
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for side in before after; do
    build=$1
    shift
    TARN_BENCH_DRAWINGS="$work/$side" xvfb-run -a -s "-screen 0 1920x1080x24" \
        "$build/bench/nq_bench" --benchmark_filter='^BM_LevelDrawings/' >/dev/null 2>&1
done
size=$(stat -c %s "$work/after")
if [ "$size" -gt 0 ] && cmp "$work/before" "$work/after"; then
    echo "the levels' drawings are byte-identical ($size bytes)"
else
    echo "the levels' drawings differ (or none were made)"
    exit 1
fi
