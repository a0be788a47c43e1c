#!/usr/bin/python3
# The manual's window as a screen reader finds it in the program whose
# process id is the first argument, printed as JSON: the window's name, the
# page's name and words (the text a reader reads), the place of each picture
# on the page (the object character standing for it, its width and height),
# and the words of its labels (the Find field's and the status line).
import json
import os
import sys

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "editor", "access"))
from reader import frames_of  # noqa: E402

pid = int(sys.argv[1])
out = {"window": None, "page": None, "text": None, "pictures": [], "labels": []}


def find(node, test, depth=0):
    if node is None or depth > 12:
        return None
    if test(node):
        return node
    for child in node:
        found = find(child, test, depth + 1)
        if found is not None:
            return found
    return None


for frame in frames_of(pid):
    if not frame.name.startswith("Manual: "):
        continue
    out["window"] = frame.name
    page = find(frame, lambda a: a.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_DOCUMENT_TEXT,
                                                   pyatspi.ROLE_DOCUMENT_FRAME)
                and a.name not in ("", "Find in the manual"))
    if page is not None:
        out["page"] = page.name
        text = page.queryText()
        words = text.getText(0, -1)
        out["text"] = words
        for i, ch in enumerate(words):
            if ch == "\ufffc":
                e = text.getCharacterExtents(i, pyatspi.DESKTOP_COORDS)
                out["pictures"].append({"at": i, "width": e[2], "height": e[3]})

    def labels(node, depth=0):
        if node is None or depth > 12:
            return
        if node.getRole() == pyatspi.ROLE_LABEL:
            out["labels"].append(node.name)
        for child in node:
            labels(child, depth + 1)

    labels(frame)
    break
print(json.dumps(out))
