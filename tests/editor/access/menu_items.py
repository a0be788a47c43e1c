#!/usr/bin/python3
# The items of one menu of one window's bar as a screen reader finds them,
# in the program whose process id is the first argument, printed as JSON:
# each item's name and whether it is enabled. The window's name and the
# menu's title follow the id; with an item's name after them, that item is
# pressed as a screen reader presses it.
import json
import os
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reader import bars, frames_of  # noqa: E402

pid = int(sys.argv[1])
window, title = sys.argv[2], sys.argv[3]
press = sys.argv[4] if len(sys.argv) > 4 else None


found = False
items = []
pressed = None
for frame in frames_of(pid):
    if frame.name != window:
        continue
    for bar in bars(frame):
        for entry in bar:
            if entry is None or entry.name != title or entry.childCount < 1:
                continue
            found = True
            for item in entry[0]:
                if item is None or item.getRole() == pyatspi.ROLE_SEPARATOR:
                    continue
                enabled = item.getState().contains(pyatspi.STATE_ENABLED)
                items.append({"name": item.name, "enabled": enabled})
                if press is not None and pressed is None and item.name == press:
                    action = item.queryAction()
                    pressed = action.doAction(0) if action.nActions > 0 else False
print(json.dumps({"found": found, "items": items, "pressed": pressed}))
