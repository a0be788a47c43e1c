#!/usr/bin/env python3
"""Refuses includes that point up the layers.

Each source folder is a layer that may include its own headers and those of
the layers it names below; Qt is included only by platform/ (not its base/), and platform's
internal and testing headers only by platform/ (and the tests, which are not
checked). Inside platform/ no files include each other in a circle: a file
stands with its header (NQP_Events.cpp with NQP_Events.h), so a header that
includes what its own source includes back is a circle too. Prints one line
per forbidden include or circle and a count; the exit status is non-zero
when there is any.

    scripts/check-layers.py [--edges]

--edges prints instead how many include lines each folder has into each other
folder (the engine's layering at a glance).
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

ENGINE = ["basic", "additions", "graphics", "sound", "levels", "shell", "display"]
EDITOR = ["base", "levelwindow", "commands", "palettes", "app"]

# The layers, bottom up, and what each may include (and, for
# scripts/check-symbols.py, link) besides itself. "platform-base" is
# platform/base/, the part of the platform without the toolkit (files, the
# clock, ports); "platform" is the rest of platform/ and may use it.
MAY_USE = {
    "platform-base": [],
    "platform": ["platform-base"],
    "basic": ["platform-base"],
    "additions": ["basic", "platform-base"],
    "graphics": ["additions", "basic", "platform-base"],
    "sound": ["additions", "basic"],
    "levels": ["graphics", "sound", "additions", "basic"],
    "shell": ["graphics", "sound", "additions", "basic", "platform", "platform-base"],
    "display": ["shell", "graphics", "sound", "additions", "basic", "platform", "platform-base"],
    "editor/base": ENGINE + ["platform", "platform-base"],
    "editor/levelwindow": ["editor/base"] + ENGINE + ["platform", "platform-base"],
    "editor/commands": ["editor/levelwindow", "editor/base"] + ENGINE + ["platform", "platform-base"],
    "editor/palettes": ["editor/commands", "editor/levelwindow", "editor/base"] + ENGINE + ["platform", "platform-base"],
    "editor/app": ["editor/palettes", "editor/commands", "editor/levelwindow", "editor/base"] + ENGINE + ["platform", "platform-base"],
    # The sample's Hot Keys page reads the editor's menu table (a header alone).
    "tools": ENGINE + ["platform", "platform-base", "editor/base"],
}

# Headers of platform/ that only platform/ (and the tests) include.
PLATFORM_ONLY = {"NQP_Internal.h", "NQP_Testing.h"}

INCLUDE = re.compile(r'\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path):
    """The layer of a file given relative to the root, or None."""
    parts = path.split("/")
    if parts[0] == "engine" and len(parts) > 2 and parts[1] in ENGINE:
        return parts[1]
    if parts[0] == "platform" and len(parts) > 2 and parts[1] == "base":
        return "platform-base"
    if parts[0] == "editor" and len(parts) > 2 and parts[1] in EDITOR:
        return "editor/" + parts[1]
    if parts[0] in ("platform", "tools"):
        return parts[0]
    return None


def sources():
    for top in ["platform", "engine", "editor", "tools"]:
        for folder, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith((".cpp", ".h", ".c")):
                    path = os.path.relpath(os.path.join(folder, name), ROOT)
                    if layer_of(path):
                        yield path


def header_layers(files):
    """Which layer each of our headers belongs to, by its name."""
    owner = {}
    for path in files:
        if path.endswith(".h"):
            owner.setdefault(os.path.basename(path), layer_of(path))
    return owner


def includes(path):
    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1), m.group(2)


def forbidden(path, layer, bracket, header, owner):
    name = os.path.basename(header)
    if bracket == "<":
        # Qt's headers are Q-prefixed (<QWidget>, <QtCore/...>).
        return layer != "platform" and re.match(r"Qt|Q[A-Z]", header) is not None
    target = owner.get(name)
    if target is None or target == layer:
        return False
    if name in PLATFORM_ONLY:
        return True
    return target not in MAY_USE[layer]


def platform_circles(files):
    """Circles of includes between the files of platform/, each once."""
    stem = lambda path: os.path.splitext(os.path.basename(path))[0]
    ours = {os.path.basename(p) for p in files if p.startswith("platform/") and p.endswith(".h")}
    arrows = {}
    for path in files:
        if not path.startswith("platform/"):
            continue
        for _, bracket, header in includes(path):
            name = os.path.basename(header)
            if bracket == '"' and name in ours and stem(name) != stem(path):
                arrows.setdefault(stem(path), set()).add(stem(name))
    circles, done = [], set()

    def walk(node, path):
        for nxt in sorted(arrows.get(node, ())):
            if nxt in path:
                circle = path[path.index(nxt) :]
                key = frozenset(circle)
                if key not in done:
                    done.add(key)
                    circles.append(circle + [nxt])
            elif nxt not in finished:
                walk(nxt, path + [nxt])
        finished.add(node)

    finished = set()
    for node in sorted(arrows):
        if node not in finished:
            walk(node, [node])
    return circles


def main():
    files = list(sources())
    owner = header_layers(files)
    if "--edges" in sys.argv[1:]:
        counts = {}
        for path in files:
            layer = layer_of(path)
            if layer not in ENGINE and not layer.startswith("editor/"):
                continue
            for _, bracket, header in includes(path):
                target = owner.get(os.path.basename(header))
                if bracket == '"' and target and target != layer:
                    counts[(layer, target)] = counts.get((layer, target), 0) + 1
        for (a, b), n in sorted(counts.items()):
            print(f"{a:18} -> {b:18} {n:4}")
        return 0
    bad = 0
    for path in files:
        layer = layer_of(path)
        for number, bracket, header in includes(path):
            if forbidden(path, layer, bracket, header, owner):
                print(f"{path}:{number}: {layer} may not include {header}")
                bad += 1
    for circle in platform_circles(files):
        print("platform/: include circle " + " -> ".join(circle))
        bad += 1
    print(f"{bad} forbidden include(s)")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
