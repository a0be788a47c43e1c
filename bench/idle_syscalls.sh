#!/usr/bin/env bash
# The system calls of the idle editor: the program itself started on the sample
# game (installed in a temporary home, named by its preferences), under Xvfb with
# only its palettes, counted by strace over all its threads for 10 s, and given
# per pass (a pass a tick, 60 a second). Needs strace.
#   bench/idle_syscalls.sh [build folder, default build-release]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-release}
seconds=10
command -v strace >/dev/null || { echo "strace is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap '[ -f "$work/pid" ] && kill "$(cat "$work/pid")" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
data=$work/home/.local/share
mkdir -p "$data/Tarn Level Editor" && mkdir -m 700 "$work/run"
export HOME=$work/home XDG_DATA_HOME=$data XDG_DATA_DIRS=$work/none XDG_RUNTIME_DIR=$work/run ALSOFT_DRIVERS=null
"$build/tools/TarnSampleGame" --install >/dev/null 2>&1
echo "<dict><key>TNH Application</key><string>$data/Tarnhollow Sample/Tarnhollow.app</string></dict>" \
    >"$data/Tarn Level Editor/Tarn Level Editor Prefs.plist"
xvfb-run -a -s "-screen 0 1920x1080x24" sh -c 'echo $$ >"$1"; exec "$2"' sh "$work/pid" \
    "$build/TarnLevelEditor" >/dev/null 2>&1 &
# The splash closes after two seconds; the editor then idles.
sleep 8
timeout -s INT "$seconds" strace -f -c -p "$(cat "$work/pid")" -o "$work/counts" 2>/dev/null || true
cat "$work/counts"
python3 - "$work/counts" "$seconds" <<'PY'
import sys
total, accepts = 0, 0
for line in open(sys.argv[1]):
    f = line.split()
    if len(f) >= 5 and f[-1] == "total":
        total = int(f[3])
    elif len(f) >= 5 and f[-1] == "accept4":
        accepts = int(f[3])
per_pass = total / (60 * float(sys.argv[2]))
ok = per_pass <= 2 and accepts == 0
print(f"{'system calls a pass of the idle editor':58s} {per_pass:9.2f}    accept4: {accepts}   goal <= 2, none  {'ok' if ok else 'MISSED'}")
PY
