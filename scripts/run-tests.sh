#!/usr/bin/env bash
# Runs the suite with ctest in the current build folder; the arguments go to
# ctest. A test that fails is run once more only when it carries the GL label
# (the GL tests share one X server, where a connection is, rarely, aborted under
# load) or when the leak checker itself crashed after the test's own cases had
# run (its tracer, stopping every thread, is rarely killed on a busy machine).
# The names of the tests that needed the second run are printed; any other
# failure, or a second failure, fails the run.
set -uo pipefail
CTEST="${CTEST:-ctest}"

"$CTEST" --output-on-failure "$@" && exit 0

failed_log=Testing/Temporary/LastTestsFailed.log
if [ ! -s "$failed_log" ]; then
  echo "run-tests: ctest failed before any test did" >&2
  exit 1
fi
failed="$(cut -d: -f2- "$failed_log" | sort)"
# The tests whose cases all passed and whose leak checker then crashed, read
# from ctest's log before the listing below writes its own over it.
checker="$(awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $3; failedCase = 0; crashed = 0 }
  /^\[  FAILED  \]/ { failedCase = 1 }
  /LeakSanitizer has encountered a fatal error/ { crashed = 1 }
  /^<end of output>/ { if (crashed && !failedCase) print name }
' Testing/Temporary/LastTest.log 2>/dev/null | sort -u)"
gl="$("$CTEST" -N -L '^GL$' | sed -n 's/^ *Test *#[0-9]*: //p' | sort)"
others="$(comm -23 <(printf '%s\n' "$failed") <(printf '%s\n' "$gl" "$checker" | sort -u))"
if [ -n "$others" ]; then
  echo "run-tests: failed (not run again, they are not GL tests):" >&2
  printf '  %s\n' $others >&2
  exit 1
fi

echo "run-tests: GL tests, or tests whose leak checker crashed, that failed, run once more:"
printf '  %s\n' $failed
"$CTEST" --output-on-failure --rerun-failed "$@" || exit 1
echo "run-tests: these tests passed only on a second run:"
printf '  %s\n' $failed
