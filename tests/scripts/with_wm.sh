#!/usr/bin/env bash
# Runs a command on an X server of its own with a window manager managing it,
# as a designer's desktop does: a private Xvfb on a free display, the window
# manager started on it, and the command once the window manager owns the
# display. One start serves the whole command, which finds the window
# manager's process in TARN_TEST_WM_PID.
#   with_wm.sh openbox|xfwm4|icewm|fluxbox|i3 WIDTHxHEIGHT command [arguments…]
# The exit status is the command's.
set -euo pipefail
wm_name=$1
size=$2
shift 2

tmp=$(mktemp -d)
xvfb="" wm="" bus=""
cleanup() {
  local pid
  for pid in $wm $bus $xvfb; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# The server names the display it took once it listens on it. It never
# resets: a reset when the probe below disconnects refused the window manager
# that connected in that moment.
mkfifo "$tmp/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
if ! read -r -t 20 number <"$tmp/display"; then
  echo "with_wm.sh: Xvfb did not start" >&2
  cat "$tmp/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number"
# Clients connect once the server answers.
for _ in $(seq 400); do
  xprop -root >/dev/null 2>&1 && break
  sleep 0.05
done

# Each window manager with its default configuration, writing nothing into the
# real home.
wm_env=(HOME="$tmp" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache"
  XDG_DATA_HOME="$tmp/data" NO_AT_BRIDGE=1)
case "$wm_name" in
openbox)
  env "${wm_env[@]}" openbox --sm-disable >"$tmp/wm.log" 2>&1 &
  wm=$!
  ;;
xfwm4)
  # Its settings come over a session bus: a private one, for it alone. The
  # compositor stays off, as on the desktops it was tried on.
  dbus-daemon --session --nofork --nopidfile --print-address=4 4>"$tmp/bus" 2>"$tmp/bus.log" &
  bus=$!
  for _ in $(seq 200); do
    [ -s "$tmp/bus" ] && break
    sleep 0.05
  done
  env "${wm_env[@]}" DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$tmp/bus")" \
    xfwm4 --compositor=off --sm-client-disable >"$tmp/wm.log" 2>&1 &
  wm=$!
  ;;
icewm)
  # With its task bar, as it comes.
  env "${wm_env[@]}" ICEWM_PRIVCFG="$tmp/icewm" icewm >"$tmp/wm.log" 2>&1 &
  wm=$!
  ;;
fluxbox)
  # With its tool bar, as it comes.
  env "${wm_env[@]}" fluxbox >"$tmp/wm.log" 2>&1 &
  wm=$!
  ;;
i3)
  # Its own defaults, without the first start's wizard and bar: no
  # workspace rules, so windows tile or float as i3 itself decides.
  printf '%s\n' 'font pango:DejaVu Sans 8' >"$tmp/i3.config"
  env "${wm_env[@]}" i3 -c "$tmp/i3.config" >"$tmp/wm.log" 2>&1 &
  wm=$!
  ;;
*)
  echo "with_wm.sh: no window manager named $wm_name" >&2
  exit 2
  ;;
esac

# It manages the display once the root window names its check window.
managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
for _ in $(seq 400); do
  managed && break
  if ! kill -0 "$wm" 2>/dev/null; then
    echo "with_wm.sh: $wm_name ended" >&2
    cat "$tmp/wm.log" >&2
    exit 1
  fi
  sleep 0.05
done
if ! managed; then
  echo "with_wm.sh: $wm_name did not take the display within 20 s" >&2
  cat "$tmp/wm.log" >&2
  exit 1
fi

# A test may stop the window manager for a moment, as a busy one is slow.
export TARN_TEST_WM_PID="$wm"
status=0
"$@" || status=$?
exit "$status"
