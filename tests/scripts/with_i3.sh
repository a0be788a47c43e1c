#!/usr/bin/env bash
# Runs a command on an X server of its own managed by i3 (see with_wm.sh).
#   with_i3.sh WIDTHxHEIGHT command [arguments…]
exec bash "$(dirname "$0")/with_wm.sh" i3 "$@"
