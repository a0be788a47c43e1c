#!/usr/bin/env python3
"""Refuses a link of the manual that leads nowhere in the installed manual.

Help > Manual shows the pages of docs/manual/ as they are installed, with
their pictures: every link of a page to another page or a picture of the
folder must find it there, and a link to a heading ("levels.md#fills") a
heading of that page whose words, in lower case with spaces as "-" and other
signs but "-" and "_" left out, are the name after "#". Links out of the
folder (the source tree's files, web addresses) are not the manual's.

Prints one line per link that leads nowhere and a count; the exit status is
non-zero when there is any.

    scripts/check-manual-links.py
"""
import glob
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGES = os.path.join(ROOT, "docs", "manual")
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$", re.M)
FENCE = re.compile(r"^(```|~~~).*?^\1", re.M | re.S)


def slug(words):
    out = ""
    for c in words.lower():
        if c.isalnum() or c in "-_":
            out += c
        elif c == " ":
            out += "-"
    return out


def main():
    texts = {}
    for page in sorted(glob.glob(os.path.join(PAGES, "*.md"))):
        texts[os.path.basename(page)] = FENCE.sub("", open(page, encoding="utf-8").read())
    anchors = {name: {slug(h) for h in HEADING.findall(text)} for name, text in texts.items()}
    faults = []
    for name, text in texts.items():
        for target in LINK.findall(text):
            if re.match(r"^[a-z]+:", target) or target.startswith("../"):
                continue
            path, _, anchor = target.partition("#")
            page = path or name
            if path and not os.path.exists(os.path.join(PAGES, path)):
                faults.append(f"{name}: the link {target} leads to no file of docs/manual")
            elif anchor and page.endswith(".md") and anchor not in anchors.get(page, set()):
                faults.append(f"{name}: the link {target} names no heading of {page}")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} link(s) that lead nowhere")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
