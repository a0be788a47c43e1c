#!/usr/bin/env python3
"""Refuses a menu item that no page of the manual names.

Every item of the menu bar's menus and their submenus, as the menu table
(editor/base/MenuTable.h) lists them, must be named on some page of
docs/manual/ by its whole path, as a designer finds it: "File > Options",
"Piece Sets > Tools > Set Layer", "View > Layers > Scenery" (the "…" of an
item that opens a window may follow; a path may run over a line's end). A
submenu hangs under the item whose row names it, or where the menus hang it
(HangSubmenu in editor/app/Menus.cpp). Separators and the pop-up lists kept
out of the bar are not items to name.

Prints one line per item no page names and a count; the exit status is
non-zero when there is any.

    scripts/check-manual-menus.py
"""
import glob
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(ROOT, "editor", "base", "MenuTable.h")
MENUS = os.path.join(ROOT, "editor", "app", "Menus.cpp")
PAGES = os.path.join(ROOT, "docs", "manual")

ROW = re.compile(r"\{\s*C::(\w+)\s*,\s*\"((?:[^\"\\]|\\.)*)\"([^{}]*)\}")
ARRAY = re.compile(r"inline constexpr MenuItemSpec (\w+)\[\] = \{(.*?)\n\};", re.S)
MENU = re.compile(r"Menu\((\w+),\s*\"([^\"]*)\",\s*(\w+)\)")
HANG = re.compile(r"HangSubmenu\(MenuCommand::(\w+),\s*(\w+)\)")


def title(text):
    """An item's text as the menu shows it: the key, state and "…" left out."""
    text = text.replace('\\"', '"').replace("\\xC9", "")
    return re.split(r"[/(]", text, maxsplit=1)[0].rstrip()


def main():
    source = open(TABLE, encoding="utf-8").read()
    arrays = {name: body for name, body in ARRAY.findall(source)}
    bar = source[source.index("inline constexpr MenuSpec kMenus[]"):]
    menus = []  # (id, title, array)
    for menu_id, menu_title, array in MENU.findall(bar):
        menus.append((menu_id, menu_title, array))
    rows = {}  # array -> [(command, title, submenu id)]
    for _, _, array in menus:
        rows[array] = []
        for command, text, rest in ROW.findall(arrays.get(array, "")):
            if command == "kNone":
                continue
            sub = re.search(r"(k\w+MenuID)\s*$", rest.strip().rstrip(","))
            rows[array].append((command, title(text), sub.group(1) if sub else None))
    # Where each submenu hangs: the row that names it, else the menus' own call.
    parent = {}
    for menu_id, _, array in menus:
        for command, _, sub in rows[array]:
            if sub:
                parent[sub] = (menu_id, command)
    for command, sub in HANG.findall(open(MENUS, encoding="utf-8").read()):
        for menu_id, _, array in menus:
            if any(c == command for c, _, _ in rows[array]):
                parent.setdefault(sub, (menu_id, command))
    titles = {menu_id: t for menu_id, t, _ in menus}
    item_title = {(menu_id, c): t for menu_id, _, array in menus for c, t, _ in rows[array]}

    def path(menu_id):
        if menu_id in parent:
            up, command = parent[menu_id]
            above = path(up)
            return None if above is None else above + [item_title[(up, command)]]
        # A menu of the bar has a title; one that hangs nowhere is a pop-up list.
        bar_menus = [m for m, t, _ in menus[:8]]
        return [titles[menu_id]] if menu_id in bar_menus else None

    text = ""
    for page in sorted(glob.glob(os.path.join(PAGES, "*.md"))):
        text += " " + open(page, encoding="utf-8").read()
    text = re.sub(r"\s+", " ", text)
    missing = []
    for menu_id, _, array in menus:
        where = path(menu_id)
        if where is None:
            continue
        for _, item, _ in rows[array]:
            named = " > ".join(where + [item])
            if named not in text:
                missing.append(named)
    for named in missing:
        print(f"no page of docs/manual names {named}")
    print(f"{len(missing)} menu item(s) named on no page")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
