#!/usr/bin/env bash
# Runs a command on an X server of its own managed by xfwm4 (see with_wm.sh).
#   with_xfwm4.sh WIDTHxHEIGHT command [arguments…]
exec bash "$(dirname "$0")/with_wm.sh" xfwm4 "$@"
