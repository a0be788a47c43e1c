#!/usr/bin/env bash
# Runs a command on an X server of its own managed by fluxbox (see with_wm.sh).
#   with_fluxbox.sh WIDTHxHEIGHT command [arguments…]
exec bash "$(dirname "$0")/with_wm.sh" fluxbox "$@"
