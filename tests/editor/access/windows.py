#!/usr/bin/python3
# The windows a screen reader finds in the program whose process id is the
# first argument, through the desktop's accessibility bus, printed as JSON:
# each top-level window's role and name, and everything inside it (role,
# name, description, place, the key binding and the actions of what can be
# pressed, the words of what holds text, the value of what shows one (a
# progress bar), and whether it is checked, enabled, focused or a default
# button), the items of its menus only with "menus" after the id (a walk of every menu of
# every window takes a while). With "press WINDOW NAME" after the id, the first
# part of that window named so outside its menus is pressed as a screen
# reader presses it.
import json
import os
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reader import extents, frames_of  # noqa: E402

pid = int(sys.argv[1])
menus = sys.argv[2:3] == ["menus"]
press = sys.argv[3:5] if len(sys.argv) >= 5 and sys.argv[2] == "press" else None


def node(a):
    n = {"role": a.getRoleName(), "name": a.name, "description": a.description, "extents": extents(a)}
    try:
        action = a.queryAction()
        n["actions"] = [action.getName(i) for i in range(action.nActions)]
        n["keys"] = [action.getKeyBinding(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    n["labelledBy"] = [r.getTarget(i).name for r in a.getRelationSet()
                       if r.getRelationType() == pyatspi.RELATION_LABELLED_BY
                       for i in range(r.getNTargets())]
    try:
        n["text"] = a.queryText().getText(0, -1)
    except NotImplementedError:
        pass
    try:
        n["value"] = a.queryValue().currentValue
    except NotImplementedError:
        pass
    states = a.getState()
    n["checked"] = states.contains(pyatspi.STATE_CHECKED)
    n["enabled"] = states.contains(pyatspi.STATE_ENABLED)
    n["focused"] = states.contains(pyatspi.STATE_FOCUSED)
    n["default"] = states.contains(pyatspi.STATE_IS_DEFAULT)
    return n


def walk(a, out, depth=0):
    if depth > 12:
        return
    for child in a:
        if child is None:
            continue
        out.append(dict(node(child), depth=depth))
        if menus or child.getRole() != pyatspi.ROLE_MENU_BAR:
            walk(child, out, depth + 1)


windows = []
pressed = None
for frame in frames_of(pid):
    inside = []
    walk(frame, inside)
    windows.append(dict(node(frame), inside=inside))
    if press and pressed is None and frame.name == press[0]:
        found = pyatspi.findDescendant(
            frame,
            lambda x: x is not None and x.name == press[1]
            and x.getRole() not in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU))
        if found is not None:
            action = found.queryAction()
            pressed = action.doAction(0) if action.nActions > 0 else False
print(json.dumps({"windows": windows, "pressed": pressed}))
