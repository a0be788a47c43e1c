#!/usr/bin/env bash
# scripts/run-tests.sh on small made-up suites: a GL test whose X connection
# broke once is run again and named, as is one whose cases passed and whose
# leak checker then crashed; any other test that fails (a GL test that failed
# in its own cases, a test that is not GL whose X connection broke, one with a
# failed case and a crashed leak checker), and a GL test that fails twice, fail
# the run. Arguments: the script, then ctest.
set -u
script="$1"
export CTEST="$2"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
status=0

# A test that fails the first `fails` times it runs, counting its runs in a
# file, and saying `said` as it fails.
flaky() { # name fails [said]
  echo "add_test($1 \"/bin/sh\" \"-c\" \"n=\$(cat $1.runs 2>/dev/null || echo 0); n=\$((n+1)); echo \$n > $1.runs; [ \$n -gt $2 ] || { echo '${3:-}'; exit 1; }\")"
}
# What the toolkit and Xlib say when the connection to the X server breaks.
broke='The X11 connection broke (error 1). Did the X11 server die?'
xio='XIO:  fatal IO error 11 (Resource temporarily unavailable) on X server \":99\"'
gl() { echo "set_tests_properties($1 PROPERTIES LABELS \"GL\")"; }

# A test whose first `fails` runs end in the leak checker's crash, after its
# cases passed, or after one failed when `failed` is 1.
checker_crash() { # name fails failed
  local verdict='[  PASSED  ] 1 test.'
  [ "$3" = 1 ] && verdict='[  FAILED  ] A.B'
  echo "add_test($1 \"/bin/sh\" \"-c\" \"n=\$(cat $1.runs 2>/dev/null || echo 0); n=\$((n+1)); echo \$n > $1.runs; echo '$verdict'; [ \$n -gt $2 ] || { echo 'Tracer caught signal 11'; echo '==1==LeakSanitizer has encountered a fatal error.'; exit 1; }\")"
}

# suite name, expected exit (0 or 1), pattern the output must hold, then the CTestTestfile lines
check() {
  local name="$1" expect="$2" pattern="$3"
  shift 3
  local dir="$root/$name"
  mkdir -p "$dir"
  printf '%s\n' "$@" > "$dir/CTestTestfile.cmake"
  local out rc
  out="$(cd "$dir" && "$script" 2>&1)"
  rc=$?
  [ "$rc" -ne 0 ] && rc=1
  if [ "$rc" != "$expect" ] || ! grep -q -- "$pattern" <<<"$out"; then
    echo "FAIL $name: exit $rc (expected $expect), output:"
    echo "$out"
    status=1
  else
    echo "ok   $name"
  fi
}

check gl_connection_breaks_once 0 "passed only on a second run" \
  "$(flaky gl_flaky 1 "$broke")" "$(gl gl_flaky)" \
  "$(flaky plain 0)"
grep -qx 2 "$root/gl_connection_breaks_once/gl_flaky.runs" || { echo "FAIL gl_connection_breaks_once: not run twice"; status=1; }
grep -qx 1 "$root/gl_connection_breaks_once/plain.runs" || { echo "FAIL gl_connection_breaks_once: the passing test ran again"; status=1; }

check gl_xlib_connection_breaks_once 0 "passed only on a second run" "$(flaky gl_xio 1 "$xio")" "$(gl gl_xio)"
grep -qx 2 "$root/gl_xlib_connection_breaks_once/gl_xio.runs" || { echo "FAIL gl_xlib_connection_breaks_once: not run twice"; status=1; }

# A lost key or a wait that ran out is a failure of the program or the test:
# never run away.
check gl_fails_in_its_cases 1 "not run again" \
  "$(flaky gl_lost_key 1 '[  FAILED  ] Modal.ASheetTakesAKeyTypedJustAfterItAppears')" "$(gl gl_lost_key)"
grep -qx 1 "$root/gl_fails_in_its_cases/gl_lost_key.runs" || { echo "FAIL gl_fails_in_its_cases: run again"; status=1; }

check other_fails_once 1 "not run again" \
  "$(flaky plain_flaky 1)" \
  "$(flaky gl_ok 0)" "$(gl gl_ok)"
grep -qx 1 "$root/other_fails_once/plain_flaky.runs" || { echo "FAIL other_fails_once: run again"; status=1; }

check other_connection_breaks_once 1 "not run again" "$(flaky offscreen 1 "$broke")"
grep -qx 1 "$root/other_connection_breaks_once/offscreen.runs" || { echo "FAIL other_connection_breaks_once: run again"; status=1; }

check gl_fails_twice 1 "run once more" \
  "$(flaky gl_broken 2 "$broke")" "$(gl gl_broken)"
grep -qx 2 "$root/gl_fails_twice/gl_broken.runs" || { echo "FAIL gl_fails_twice: not run twice"; status=1; }

check checker_crashes_once 0 "passed only on a second run" "$(checker_crash crashed 1 0)" "$(flaky ok 0)"
grep -qx 2 "$root/checker_crashes_once/crashed.runs" || { echo "FAIL checker_crashes_once: not run twice"; status=1; }

check checker_crashes_after_a_failed_case 1 "not run again" "$(checker_crash failed 1 1)"
grep -qx 1 "$root/checker_crashes_after_a_failed_case/failed.runs" ||
  { echo "FAIL checker_crashes_after_a_failed_case: run again"; status=1; }

check all_pass 0 "" "$(flaky a 0)" "$(flaky b 0)"
exit $status
