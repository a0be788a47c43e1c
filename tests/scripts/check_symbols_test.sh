#!/usr/bin/env bash
# scripts/check-symbols.py on a small library of its own (tests/scripts/fixtures/check_symbols):
# two files that call each other, two that use each other through a variable,
# two through a class's table of virtual functions, and two that use each
# other one way only. The first three are circles it names; the last is none;
# a circle on the allowed list is not named.
# Arguments: the script, the fixture folder, the C++ compiler.
set -u
script="$1"
fixture="$2"
cxx="${3:-c++}"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
status=0

# The library as the build names it (a layer's library, its objects named after their sources).
mkdir -p "$root/build" "$root/objects"
for source in "$fixture"/*.cpp; do
  "$cxx" -std=c++20 -O0 -c "$source" -o "$root/objects/$(basename "$source").o" || exit 1
done
ar rcs "$root/build/libnq_basic.a" "$root/objects"/*.o || exit 1

pair() { echo "engine/basic/$1.cpp and engine/basic/$2.cpp use each other in basic"; }

# name, allowed list's text, expected exit, lines the output must hold, then lines it must not.
check() {
  local name="$1" allowed="$2" expect="$3" must="$4" mustnot="$5"
  printf '%s\n' "$allowed" > "$root/allowed.txt"
  local out rc
  out="$(python3 "$script" "$root/build" "$root/allowed.txt" 2>&1)"
  rc=$?
  local bad=""
  [ "$rc" = "$expect" ] || bad="exit $rc (expected $expect)"
  while IFS= read -r line; do
    [ -z "$line" ] || grep -qF -- "$line" <<<"$out" || bad="$bad; missing: $line"
  done <<<"$must"
  while IFS= read -r line; do
    [ -z "$line" ] || ! grep -qF -- "$line" <<<"$out" || bad="$bad; should not say: $line"
  done <<<"$mustnot"
  if [ -n "$bad" ]; then
    echo "FAIL $name: $bad; output:"
    echo "$out"
    status=1
  else
    echo "ok   $name"
  fi
}

check every_circle_named "" 1 "$(pair CallsA CallsB)
$(pair CountA CountB)
$(pair ShapeA ShapeB)
3 new circle(s)" "OneWay"

check an_allowed_circle_is_not_named "engine/basic/CountA.cpp engine/basic/CountB.cpp" 1 \
  "$(pair CallsA CallsB)
$(pair ShapeA ShapeB)
2 new circle(s)" "$(pair CountA CountB)
OneWay"

check all_allowed_pass "engine/basic/CallsA.cpp engine/basic/CallsB.cpp
engine/basic/CountA.cpp engine/basic/CountB.cpp
engine/basic/ShapeA.cpp engine/basic/ShapeB.cpp
engine/basic/OneWayA.cpp engine/basic/OneWayB.cpp" 0 \
  "0 new circle(s)
note: engine/basic/OneWayA.cpp and engine/basic/OneWayB.cpp no longer use each other" ""

exit $status
