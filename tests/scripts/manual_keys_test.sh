#!/usr/bin/env bash
# The manual's table of every key (docs/manual/keys.md) says what Help > Hot
# Keys says: each line of the Hot Keys pages the build wrote (drawn from the
# menu table and the level window's keys) is a row of the table with the same
# keys and effect, and the table has no row the pages lack. Case and the
# quotes around "X" aside, as the pages are in capitals. And every key the
# Tutorial's pages name (Ctrl+B, F6, ...) is a key of the table.
#   manual_keys_test.sh <build folder> <source folder>
set -euo pipefail
pages=$1/Contents/Resources/Graphics/Assistants
manual=$2/docs/manual/keys.md
python3 - "$pages" "$manual" "$1/Contents/Resources/Graphics/Tutorial" <<'PY'
import glob, os, re, sys
pages, manual, tutorial = sys.argv[1:4]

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


def chord(key):
    """A key with its modifiers as a set: SHIFT+CTRL+G is CTRL+SHIFT+G."""
    parts = key.split("+")
    return (frozenset(parts[:-1]), parts[-1])


# The table's keys one by one: "A, B" is two, "CTRL+0 TO CTRL+9" and
# "CTRL+SHIFT+1 TO 9" every key between, "... IN K MODE" the key itself.
keys = set()
for row_keys, _ in table:
    for key in row_keys.split(", "):
        key = re.sub(r" IN (K MODE|F6)$", "", key)
        if " TO " in key:
            first, last = key.split(" TO ")
            modifiers = first[:first.rfind("+") + 1]
            last = last[len(modifiers):] if last.startswith(modifiers) else last
            for c in range(ord(first[-1]), ord(last[-1]) + 1):
                keys.add(chord(modifiers + chr(c)))
        else:
            keys.add(chord(key))
words = glob.glob(os.path.join(tutorial, "Tutorial - *.txt"))
if not words:
    faults.append(f"no Tutorial pages in {tutorial}: build the editor first")
for name in sorted(words):
    text = open(name, encoding="utf-8").read().replace("\n", " ").upper()
    for key in re.findall(r"(?:(?:CTRL|SHIFT|ALT)\+)+[A-Z0-9`=/*\[\]-]+|\bF[0-9]+\b", text):
        if chord(key) not in keys:
            faults.append(f"the Tutorial ({os.path.basename(name)}) names {key}, which the manual's table does not")
for fault in faults:
    print(fault, file=sys.stderr)
sys.exit(1 if faults else 0)
PY
