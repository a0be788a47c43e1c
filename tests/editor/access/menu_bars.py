#!/usr/bin/python3
# The menu bars a screen reader finds in the program whose process id is the
# first argument, through the desktop's accessibility bus, printed as JSON:
# for each bar the name of its window, its place and its titles (name, place,
# whether the bar is the title's parent and the parent's name). With a window
# name and a title after the id, that title of that window's bar is pressed
# as a screen reader presses it.
import json
import os
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reader import bars, extents, frames_of  # noqa: E402

pid = int(sys.argv[1])
press = sys.argv[2:4] if len(sys.argv) >= 4 else None


found = []
pressed = None
for frame in frames_of(pid):
    for bar in bars(frame):
        titles = []
        for title in bar:
            parent = title.parent
            titles.append({
                "name": title.name,
                "extents": extents(title),
                "parentIsBar": parent is not None and parent.path == bar.path,
                "parent": parent.name if parent is not None else None,
            })
            if press and pressed is None and frame.name == press[0] and title.name == press[1]:
                action = title.queryAction()
                pressed = action.doAction(0) if action.nActions > 0 else False
        found.append({"window": frame.name, "extents": extents(bar), "titles": titles})
print(json.dumps({"bars": found, "pressed": pressed}))
