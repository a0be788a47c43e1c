#!/usr/bin/env bash
# The manual's table of every key (docs/manual/keys.md) says what Help > Hot
# Keys says: each line of the Hot Keys pages the build wrote (drawn from the
# menu table and the level window's keys) is a row of the table with the same
# keys and effect, and the table has no row the pages lack. Case and the
# quotes around "X" aside, as the pages are in capitals.
#   manual_keys_test.sh <build folder> <source folder>
set -euo pipefail
pages=$1/Contents/Resources/Graphics/Assistants
manual=$2/docs/manual/keys.md
python3 - "$pages" "$manual" <<'PY'
import glob, os, re, sys
pages, manual = sys.argv[1:3]

def same(text):
    return re.sub(r"\s+", " ", text.replace('"', "").strip().upper())

shown = []
files = sorted(glob.glob(os.path.join(pages, "Hot Keys*.txt")))
if not files:
    sys.exit(f"no Hot Keys pages in {pages}: build the editor first")
for name in files:
    lines = open(name, encoding="utf-8").read().split("\n")
    for line in lines[1:]:  # the first is the title
        if line.strip():
            keys, effect = re.split(r"\s{2,}", line.strip(), maxsplit=1)
            shown.append((same(keys), same(effect)))

table, section = [], False
for line in open(manual, encoding="utf-8"):
    if line.startswith("## "):
        section = line.strip() == "## Every key"
    elif section and line.startswith("|") and not line.startswith("|---"):
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 2 and cells[0] != "Keys":
            table.append((same(cells[0].strip("`")), same(cells[1])))
if not table:
    sys.exit(f"{manual} has no table under \"## Every key\"")

faults = [f"Help > Hot Keys: {k}  {e}, not in the manual's table" for k, e in shown if (k, e) not in table]
faults += [f"the manual's table: {k}  {e}, not on the Hot Keys pages" for k, e in table if (k, e) not in shown]
for fault in faults:
    print(fault, file=sys.stderr)
sys.exit(1 if faults else 0)
PY
