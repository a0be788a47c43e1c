#!/usr/bin/env bash
# The benchmark program's JSON report is the whole of its standard output, and
# parses: nothing the benchmarks call prints there.
#   bench_json_test.sh <nq_bench>
set -euo pipefail
bench=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$bench" --benchmark_filter='^(BM_WindowCopy/kind:0|Memcpy|BM_PlistParse)$' \
    --benchmark_min_time=0.001 --benchmark_format=json >"$out"
python3 - "$out" <<'PY'
import json, sys
report = json.load(open(sys.argv[1]))
names = {b["name"] for b in report["benchmarks"]}
missing = {"BM_WindowCopy/kind:0", "Memcpy", "BM_PlistParse"} - names
if missing:
    sys.exit(f"missing from the report: {sorted(missing)}")
print("the report parses and holds", len(names), "benchmarks")
PY
