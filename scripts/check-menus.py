#!/usr/bin/env python3
"""Refuses menu item numbers and menu ids written outside their tables.

An item's number comes from the menu table (editor/base/MenuTable.h: ItemOf,
FixedItemCount, the list starts), never from a number in the code, so that an
item moved in the table moves everywhere. Over the editor's sources this
refuses:

- a number in the item argument of a call that enables, checks, marks, names
  or reads a menu item (EnableMenuItem, CheckMenuItem, SetMenuItemText, ...);
- a numeric `case` label in the menu dispatch (app/Commands.cpp, app/Menus.cpp);
- a menu id defined outside editor/base/MenuIDs.h (a constant named after a
  menu or a pop-up given a number), or a number given where a menu id goes
  (GetMenuHandle, NewMenu, DeleteMenu, DisposePopupMenu).

Prints one line per fault and a count; the exit status is non-zero when there
is any.

    scripts/check-menus.py
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Call name -> the argument (from 0) that is an item number.
ITEM_ARGUMENT = {
    "EnableMenuItem": 1,
    "DisableMenuItem": 1,
    "CheckMenuItem": 1,
    "SetItemMark": 1,
    "SetMenuItemText": 1,
    "GetMenuItemText": 1,
    "SetItemCmd": 1,
    "SetMenuItemModifiers": 1,
    "SetMenuItemCommandKey": 1,
    "SetMenuItemHierarchicalID": 1,
    "CheckMenuItemByText": 3,
    "EnableMenuItemByText": 2,
    "DisableMenuItemByText": 2,
    "DoMenuCommand": 1,
}
# Call name -> the argument that is a menu id.
ID_ARGUMENT = {"GetMenuHandle": 0, "NewMenu": 0, "DeleteMenu": 0, "DisposePopupMenu": 1}
DISPATCH = {"editor/app/Commands.cpp", "editor/app/Menus.cpp"}
IDS_HOME = "editor/base/MenuIDs.h"
TABLE_HOME = {"editor/base/MenuTable.h", "editor/base/MenuTable.cpp"}

NUMBER = re.compile(r"(?<![\w.])\d+(?![\w.])")
ID_DEFINITION = re.compile(r"\b(k\w*(?:Menu|Popup)(?:ID)?)\s*=\s*-?\d+\b")
CASE_NUMBER = re.compile(r"\bcase\s+-?\d+\s*:")
CALL = re.compile(r"\b(" + "|".join(list(ITEM_ARGUMENT) + list(ID_ARGUMENT)) + r")\s*\(")


def strip(text):
    """Comments and literals blanked, line breaks kept."""

    def blank(m):
        return re.sub(r"[^\n]", " ", m.group(0))

    text = re.sub(r"//[^\n]*", blank, text)
    text = re.sub(r"/\*.*?\*/", blank, text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', lambda m: '"' + " " * (len(m.group(0)) - 2) + '"', text)
    text = re.sub(r"'(?:\\.|[^'\\\n])*'", lambda m: "'" + " " * (len(m.group(0)) - 2) + "'", text)
    return text


def arguments(text, start):
    """The arguments of the call whose "(" is at start, split at top-level commas."""
    depth, args, current = 0, [], start + 1
    for i in range(start, len(text)):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append(text[current:i])
                return args
        elif c == "," and depth == 1:
            args.append(text[current:i])
            current = i + 1
    return args


def faults(path, text):
    clean = strip(text)
    line_of = lambda at: clean.count("\n", 0, at) + 1
    if path not in TABLE_HOME:
        for m in CALL.finditer(clean):
            name = m.group(1)
            args = arguments(clean, m.end() - 1)
            index = ITEM_ARGUMENT.get(name, ID_ARGUMENT.get(name))
            if index is None or index >= len(args):
                continue
            if NUMBER.search(args[index]):
                what = "menu id" if name in ID_ARGUMENT else "item number"
                yield line_of(m.start()), "a %s written as a number in %s(%s)" % (
                    what, name, ",".join(a.strip() for a in args))
    if path in DISPATCH:
        for m in CASE_NUMBER.finditer(clean):
            yield line_of(m.start()), "a numeric case label in the menu dispatch: " + m.group(0)
    if path != IDS_HOME:
        for m in ID_DEFINITION.finditer(clean):
            yield line_of(m.start()), "menu id %s defined outside %s" % (m.group(1), IDS_HOME)


def main():
    count = 0
    for folder, dirs, files in os.walk(os.path.join(ROOT, "editor")):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.relpath(os.path.join(folder, name), ROOT)
            with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for line, message in faults(path, text):
                print("%s:%d: %s" % (path, line, message))
                count += 1
    print("%d menu fault(s)" % count, file=sys.stderr)
    return 1 if count else 0


if __name__ == "__main__":
    sys.exit(main())
