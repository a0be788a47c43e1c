#!/usr/bin/python3
# The events a screen reader is sent by the program whose process id is the
# first argument, through the desktop's accessibility bus, as they come: a
# line "ready" once the reader listens, then one JSON line an event (its
# kind, what it carries, and the role and name of what it is about). The
# reader listens for the changes of names, values, descriptions and words, for the
# focus and for the windows that become active; it stops when its input ends.
import json
import os
import sys

import pyatspi
from gi.repository import GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reader  # noqa: E402,F401  (sets the library's time limit)

pid = int(sys.argv[1])


def said(event):
    try:
        if event.source is None or event.source.get_process_id() != pid:
            return
        role, name = event.source.getRoleName(), event.source.name
    except Exception:  # the part went while the event came
        role, name = "", ""
    # A change of a name or a description carries what changed, not the new
    # words: they are asked for as a reader asks.
    data = event.any_data
    try:
        if event.type.endswith(":accessible-description"):
            data = event.source.description
        elif event.type.endswith(":accessible-name"):
            data = event.source.name
    except Exception:
        data = ""
    if not isinstance(data, (str, int, float, bool)) and data is not None:
        data = str(data)
    print(json.dumps({"type": event.type, "data": data, "detail": event.detail1,
                      "role": role, "name": name}), flush=True)


def stop(*_):
    pyatspi.Registry.stop()
    return False


# The description last: the program sends each kind once it knows someone
# listens for it, and the test waits for a description it sets to come back.
for kind in ("object:property-change:accessible-name", "object:property-change:accessible-value",
             "object:text-changed:insert",
             "object:state-changed:focused", "window:activate",
             "object:property-change:accessible-description"):
    pyatspi.Registry.registerEventListener(said, kind)
GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, stop)
print("ready", flush=True)
pyatspi.Registry.start()
