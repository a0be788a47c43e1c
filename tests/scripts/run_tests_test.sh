#!/usr/bin/env bash
# scripts/run-tests.sh on small made-up suites: a GL test that fails once is
# run again and named; any other test that fails, and a GL test that fails
# twice, fail the run. Arguments: the script, then ctest.
set -u
script="$1"
export CTEST="$2"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
status=0

# A test that fails the first `fails` times it runs, counting its runs in a file.
flaky() { # name fails
  echo "add_test($1 \"/bin/sh\" \"-c\" \"n=\$(cat $1.runs 2>/dev/null || echo 0); n=\$((n+1)); echo \$n > $1.runs; [ \$n -gt $2 ]\")"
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

check gl_fails_once 0 "passed only on a second run" \
  "$(flaky gl_flaky 1)" 'set_tests_properties(gl_flaky PROPERTIES LABELS "GL")' \
  "$(flaky plain 0)"
grep -qx 2 "$root/gl_fails_once/gl_flaky.runs" || { echo "FAIL gl_fails_once: not run twice"; status=1; }
grep -qx 1 "$root/gl_fails_once/plain.runs" || { echo "FAIL gl_fails_once: the passing test ran again"; status=1; }

check other_fails_once 1 "not GL tests" \
  "$(flaky plain_flaky 1)" \
  "$(flaky gl_ok 0)" 'set_tests_properties(gl_ok PROPERTIES LABELS "GL")'
grep -qx 1 "$root/other_fails_once/plain_flaky.runs" || { echo "FAIL other_fails_once: run again"; status=1; }

check gl_fails_twice 1 "run once more" \
  "$(flaky gl_broken 2)" 'set_tests_properties(gl_broken PROPERTIES LABELS "GL")'
grep -qx 2 "$root/gl_fails_twice/gl_broken.runs" || { echo "FAIL gl_fails_twice: not run twice"; status=1; }

check all_pass 0 "" "$(flaky a 0)" "$(flaky b 0)"
exit $status
