#!/usr/bin/env bash
# Runs the speed figures' benchmarks pinned to one core and prints each ratio
# (or rate) against its goal, from the minimum and the median of repeated runs.
#   bench/ratios.sh [build folder, default build-release] [core, default 2]
# With IDLE=1 it also measures the idle loop (bench/idle_cpu.sh, about 40 s); with
# KEEP=file it keeps the benchmarks' JSON report there. REPS sets the repetitions (5).
source "$(dirname "$0")/bench_args.sh"
out=$(mktemp)
trap 'rm -f "$out" "$out.err"' EXIT

filter='^(BM_WindowCopy|BM_CopySpriteRGB16(Memcpy|Keyed)?/|BM_CopySpriteRGB16/slot:0/|BM_Memcpy16$|BM_Copy16Plain$|BM_Copy16SkipKey$|BlitTile_16_(TransSolid|AlphaSolid)_NoClip2$|Memcpy$|BM_PlistParse|BM_LevelWindowPageDown|BM_WindowCopy32Rows)'
# The 65,535-key file read in a new process each time.
filter="${filter%)}|BM_PlistReadFresh)"
run=(taskset -c "$core" "$bench" --benchmark_filter="$filter" --benchmark_repetitions="${REPS:-5}"
     --benchmark_min_time=0.2 --benchmark_format=json)
if [ -n "${DISPLAY:-}" ] || ! command -v xvfb-run >/dev/null; then
    "${run[@]}" >"$out" 2>"$out.err" || true
else
    xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}" >"$out" 2>"$out.err" || true
fi
# A benchmark that fails says why on standard error.
grep -E "Failure|error" "$out.err" >&2 || true
# The level windows' memory starts the editor as the editor starts, which the
# page-down benchmark's kit cannot share a process with: a run of its own, its
# results added to the others.
windows=$(mktemp)
run=("${run[@]/--benchmark_filter=*/--benchmark_filter=^BM_OpenCloseTwentyWindows}")
if [ -n "${DISPLAY:-}" ] || ! command -v xvfb-run >/dev/null; then
    "${run[@]}" >"$windows" 2>"$out.err" || true
else
    xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}" >"$windows" 2>"$out.err" || true
fi
grep -E "Failure|error" "$out.err" >&2 || true
python3 - "$out" "$windows" <<'PY' || true
import json, sys
try:
    data, more = json.load(open(sys.argv[1])), json.load(open(sys.argv[2]))
except ValueError:
    sys.exit(0)
data["benchmarks"] += more["benchmarks"]
json.dump(data, open(sys.argv[1], "w"))
PY
rm -f "$windows"

[ -n "${KEEP:-}" ] && cp "$out" "$KEEP"
python3 - "$out" <<'PY'
import json, statistics, sys
data = json.load(open(sys.argv[1]))
runs = {}
for b in data["benchmarks"]:
    if b.get("run_type") != "iteration" or b.get("error_occurred"):
        continue
    # Times in nanoseconds whatever unit a benchmark reports in; a process-time
    # benchmark's name loses its suffix.
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
    for key in ("real_time", "cpu_time"):
        b[key] = float(b[key]) * scale
    runs.setdefault(b["run_name"].removesuffix("/process_time"), []).append(b)

def values(name, key):
    return [float(r[key]) for r in runs.get(name, [])]

def stat(name, key, pick):
    v = values(name, key)
    return pick(v) if v else None

def line(label, lo, med, goal, unit, better):
    if lo is None or med is None:
        print(f"{label:58s} (not run)")
        return
    best = lo if better == "lower" else med
    ok = best <= goal if better == "lower" else best >= goal
    sign = "<=" if better == "lower" else ">="
    print(f"{label:58s} min {lo:9.3f}  median {med:9.3f} {unit:8s} goal {sign} {goal:<7g} {'ok' if ok else 'MISSED'}")

def ratio(label, a, b, goal, key="real_time"):
    lo = stat(a, key, min); lob = stat(b, key, min)
    me = stat(a, key, statistics.median); meb = stat(b, key, statistics.median)
    if None in (lo, lob, me, meb):
        return line(label, None, None, goal, "", "lower")
    line(label, lo / lob, me / meb, goal, "x", "lower")

def rate(label, name, key, scale, goal, unit, better):
    hi = stat(name, key, max if better == "higher" else min)
    me = stat(name, key, statistics.median)
    line(label, None if hi is None else hi * scale, None if me is None else me * scale, goal, unit, better)

print("1. The window copy")
ratio("CopyBits 640x448 plain / memcpy rows", "BM_WindowCopy/kind:0", "BM_WindowCopyMemcpyRows", 1.5)
ratio("CopyBits 640x448 through a clip / memcpy rows", "BM_WindowCopy/kind:1", "BM_WindowCopyMemcpyRows", 2)
ratio("CopyBits 320x224 doubled / memcpy rows", "BM_WindowCopy/kind:2", "BM_WindowCopyMemcpyRows", 4)
# A page down on the 1000 x 700 level: the editor's CPU time (all its threads)
# and the X server's, against one copy of a 640 x 448 32-bit picture.
def with_x(pick):
    v = [float(r["cpu_time"]) + float(r.get("x_server_ms", 0)) * 1e6 for r in runs.get("BM_LevelWindowPageDown", [])]
    return pick(v) if v else None
for label, key, scale in (("one page down 1000x700, the editor's CPU", "cpu_time", 1e-6),
                          ("one page down 1000x700, the X server's CPU", "x_server_ms", 1)):
    lo, me = stat("BM_LevelWindowPageDown", key, min), stat("BM_LevelWindowPageDown", key, statistics.median)
    if lo is None:
        print(f"{label:58s} (not run)")
    else:
        print(f"{label:58s} min {lo * scale:9.3f}  median {me * scale:9.3f} ms")
copy_lo, copy_me = stat("BM_WindowCopy32Rows", "real_time", min), stat("BM_WindowCopy32Rows", "real_time", statistics.median)
page_lo, page_me = with_x(min), with_x(statistics.median)
if None in (copy_lo, copy_me, page_lo, page_me):
    line("page down (editor + X server) / 640x448 32-bit copy", None, None, 40, "x", "lower")
else:
    line("page down (editor + X server) / 640x448 32-bit copy", page_lo / copy_lo, page_me / copy_me, 40, "x", "lower")
print("2. Sprite copies")
for side in (32, 256):
    ratio(f"CopySpriteRGB16 slot 0 plain {side}^2 / memcpy", f"BM_CopySpriteRGB16/slot:0/side:{side}",
          f"BM_CopySpriteRGB16Memcpy/side:{side}", 2)
    ratio(f"CopySpriteRGB16 slot 0 mode 1 keyed {side}^2 / memcpy", f"BM_CopySpriteRGB16Keyed/slot:0/side:{side}",
          f"BM_CopySpriteRGB16Memcpy/side:{side}", 3)
    ratio(f"CopySpriteRGB16 slot 1 masked {side}^2 / memcpy", f"BM_CopySpriteRGB16Keyed/slot:1/side:{side}",
          f"BM_CopySpriteRGB16Memcpy/side:{side}", 3)
ratio("COPY16 plain 256^2 / memcpy rows", "BM_Copy16Plain", "BM_Memcpy16", 2)
ratio("COPY16 skip key 256^2 / memcpy rows", "BM_Copy16SkipKey", "BM_Memcpy16", 3)
print("3. Translucent and alpha tiles")
rate("translucent tile kernel", "BlitTile_16_TransSolid_NoClip2", "MPix/s", 1e-3, 1.5, "GPix/s", "higher")
rate("alpha tile kernel", "BlitTile_16_AlphaSolid_NoClip2", "MPix/s", 1e-3, 2, "GPix/s", "higher")
print("5. Property lists")
rate("65,535 keys parsed", "BM_PlistParseManyKeys", "real_time", 1e-6, 50, "ms", "lower")
rate("level-sized parse (not lower than before)", "BM_PlistParse", "bytes_per_second", 1e-9, 0, "GB/s", "higher")
# A new process per read: its iteration time is the CPU time of the read.
rate("65,535-key file read once in a new process, CPU", "BM_PlistReadFresh/iterations:5/manual_time", "real_time",
     1e-6, 50, "ms", "lower")

def counter(label, name, key, goal, unit):
    v = [float(r[key]) for r in runs.get(name, []) if key in r]
    line(label, min(v) if v else None, statistics.median(v) if v else None, goal, unit, "lower")

print("6. Memory of level windows (sample-sized levels, as the system sees it)")
windows = "BM_OpenCloseTwentyWindows/iterations:1"
counter("memory per open level window (goal < 5)", windows, "per_window_MB", 5, "MB")
counter("after opening and closing 10, above before", windows, "after_closing_10_MB", 10, "MB")
counter("after opening and closing 20, above before", windows, "after_closing_20_MB", 10, "MB")
PY

if [ "${IDLE:-0}" = 1 ]; then
    echo "4. The idle loop, the editor started as its main starts it"
    "$here/idle_cpu.sh" "$build" "$core"
fi
