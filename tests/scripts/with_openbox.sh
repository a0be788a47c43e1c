#!/usr/bin/env bash
# Runs a command on an X server of its own with the openbox window manager
# managing it, as a designer's desktop does: a private Xvfb on a free display,
# openbox started on it, and the command once openbox owns the display.
#   with_openbox.sh WIDTHxHEIGHT command [arguments…]
# The exit status is the command's.
set -euo pipefail
size=$1
shift

tmp=$(mktemp -d)
xvfb="" wm=""
cleanup() {
  local pid
  for pid in $wm $xvfb; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

# The server names the display it took once it listens on it.
mkfifo "$tmp/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
if ! read -r -t 20 number <"$tmp/display"; then
  echo "with_openbox.sh: Xvfb did not start" >&2
  cat "$tmp/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number"

# openbox with its default configuration, writing nothing into the real home.
HOME="$tmp" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" \
  openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
wm=$!
# It manages the display once the root window names its check window.
for _ in $(seq 400); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    break
  fi
  if ! kill -0 "$wm" 2>/dev/null; then
    echo "with_openbox.sh: openbox ended" >&2
    cat "$tmp/openbox.log" >&2
    exit 1
  fi
  sleep 0.05
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  echo "with_openbox.sh: openbox did not take the display within 20 s" >&2
  exit 1
fi

status=0
"$@" || status=$?
exit "$status"
