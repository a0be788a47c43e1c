#!/usr/bin/python3
# Every item of the menu bar of one window, as a screen reader finds it in
# the program whose process id is the first argument (the window's name
# follows), printed as JSON: a list of paths, each the bar's title and the
# names down to the item ("Level", "Tools", "Preview"), submenus opened as a
# reader opens them, separators left out.
import json
import os
import sys

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "editor", "access"))
from reader import bars, frames_of  # noqa: E402

pid = int(sys.argv[1])
window = sys.argv[2]
paths = []


def items(menu, above, depth=0):
    """The items of the menu `menu` (an entry whose first child is its list)."""
    if depth > 6 or menu.childCount < 1:
        return
    for item in menu[0]:
        if item is None or item.getRole() == pyatspi.ROLE_SEPARATOR or not item.name:
            continue
        paths.append(above + [item.name])
        if item.getRole() == pyatspi.ROLE_MENU:
            items(item, above + [item.name], depth + 1)


for frame in frames_of(pid):
    if frame.name != window:
        continue
    for bar in bars(frame):
        for title in bar:
            if title is not None:
                items(title, [title.name])
    break
print(json.dumps(paths))
