#!/usr/bin/python3
# The manual's window as a screen reader finds it in the program whose
# process id is the first argument, printed as JSON: the window's name, the
# page's name and words (the text a reader reads), the place of each picture
# on the page (the object character standing for it, its width and height),
# the words of its labels (the Find field's and the status line), the role
# and name of the part that has the keyboard, and the role and name of every
# part, to say what it found when the page is not there. With words after
# the id, for each, how far below the top of the page's view each place of them on the
# page stands (pixels; negative: scrolled out above), and the view's height.
import json
import os
import sys

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "editor", "access"))
from reader import frames_of  # noqa: E402

pid = int(sys.argv[1])
words_at = sys.argv[2:]
out = {"window": None, "role": None, "page": None, "pageRole": None, "text": None, "pictures": [],
       "labels": [], "focused": None, "parts": [], "at": {}}


for frame in frames_of(pid):
    if not frame.name.startswith("Manual: "):
        continue
    out["window"] = frame.name
    out["role"] = frame.getRoleName()
    # The page (the toolkit names a text browser's role "label"): of the parts
    # that hold text, but the Find field, the one with the most words.
    page, most = None, -1

    def pages(node, depth=0):
        global page, most
        if node is None or depth > 12:
            return
        out["parts"].append([node.getRoleName(), node.name])
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            out["focused"] = [node.getRoleName(), node.name]
        if node.name != "Find in the manual":
            try:
                n = node.queryText().characterCount
                if n > most:
                    page, most = node, n
            except NotImplementedError:
                pass
        for child in node:
            pages(child, depth + 1)

    pages(frame)
    if page is not None:
        out["page"] = page.name
        out["pageRole"] = page.getRoleName()
        text = page.queryText()
        words = text.getText(0, -1)
        out["text"] = words
        # A reader's character extents of a picture's object character give
        # the font's box, not the picture's, set on the picture line's base:
        # how far it lies below the page's first character says how tall the
        # line is, the picture in it.
        first = text.getCharacterExtents(0, pyatspi.DESKTOP_COORDS)
        for i, ch in enumerate(words):
            if ch == "\ufffc":
                e = text.getCharacterExtents(i, pyatspi.DESKTOP_COORDS)
                out["pictures"].append({"at": i, "drop": e[1] - first[1]})
        if words_at:
            box = page.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            top = box.y
            out["height"] = box.height
            for w in words_at:
                out["at"][w] = []
                i = words.find(w)
                while i >= 0:
                    out["at"][w].append(text.getCharacterExtents(i, pyatspi.DESKTOP_COORDS)[1] - top)
                    i = words.find(w, i + 1)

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
