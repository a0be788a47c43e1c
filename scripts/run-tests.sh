#!/usr/bin/env bash
# Runs the suite with ctest in the current build folder; the arguments go to
# ctest. A test that fails is run once more only when its first run's output
# shows why: a GL test (the GL tests share one X server) whose connection to
# the X server broke, as one rarely does under load, or a test whose leak
# checker itself crashed after the test's own cases had run (its tracer,
# stopping every thread, is rarely killed on a busy machine). The names of the
# tests that needed the second run are printed; any other failure, or a second
# failure, fails the run.
set -uo pipefail
CTEST="${CTEST:-ctest}"

"$CTEST" --output-on-failure "$@" && exit 0

failed_log=Testing/Temporary/LastTestsFailed.log
if [ ! -s "$failed_log" ]; then
  echo "run-tests: ctest failed before any test did" >&2
  exit 1
fi
failed="$(cut -d: -f2- "$failed_log" | sort)"
# Read from ctest's log before the listing below writes its own over it: the
# tests whose cases all passed and whose leak checker then crashed, and the
# tests whose X connection broke (the toolkit's and Xlib's own words).
from_log() { # what: checker or xbroke
  awk -v what="$1" '
    /^[0-9]+\/[0-9]+ Test: / { name = $3; failedCase = 0; crashed = 0; xbroke = 0 }
    /^\[  FAILED  \]/ { failedCase = 1 }
    /LeakSanitizer has encountered a fatal error/ { crashed = 1 }
    /The X11 connection broke|XIO: +fatal IO error|could not connect to display/ { xbroke = 1 }
    /^<end of output>/ {
      if (what == "checker" && crashed && !failedCase) print name
      if (what == "xbroke" && xbroke) print name
    }
  ' Testing/Temporary/LastTest.log 2>/dev/null | sort -u
}
checker="$(from_log checker)"
xbroke="$(from_log xbroke)"
gl="$("$CTEST" -N -L '^GL$' | sed -n 's/^ *Test *#[0-9]*: //p' | sort)"
gl_xbroke="$(comm -12 <(printf '%s\n' "$gl") <(printf '%s\n' "$xbroke"))"
others="$(comm -23 <(printf '%s\n' "$failed") <(printf '%s\n' "$gl_xbroke" "$checker" | sort -u))"
if [ -n "$others" ]; then
  echo "run-tests: failed (not run again: no GL test whose X connection broke, nor a crash of the leak checker):" >&2
  printf '  %s\n' $others >&2
  exit 1
fi

echo "run-tests: GL tests whose X connection broke, or tests whose leak checker crashed, run once more:"
printf '  %s\n' $failed
"$CTEST" --output-on-failure --rerun-failed "$@" || exit 1
echo "run-tests: these tests passed only on a second run:"
printf '  %s\n' $failed
