#!/usr/bin/env python3
"""Refuses alert texts in a developer's words.

Every string literal passed to an alert of the program's own (the message, the
detail line, a button) is read from the sources of engine/, editor/, platform/
and tools/. A text that names a function ("Level::Save()", "Load(}") or says
only "failed." speaks to the program's developer, not to the designer, who
needs what was tried, the file and the reason. Such texts may stay only for
faults of the program itself and the calls whose failure messages keep the
call's name; those are listed, each under its reason, in
scripts/alert-text-exceptions.txt. Prints one line per refused text and a
count; the exit status is non-zero when there is any, or when a listed
exception is no longer in the sources (the list stays true).

    scripts/check-alert-texts.py
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDERS = ["engine", "editor", "platform", "tools"]
EXCEPTIONS = os.path.join(ROOT, "scripts", "alert-text-exceptions.txt")

# The calls that put a text in front of the designer.
ALERTS = [
    "AlertDialog", "AlertDialogUTF8", "ErrorDialog", "ConfirmDialog", "ConfirmDialog3",
    "ConfirmDontDialog", "InputDialog", "ThreeButtonDialog", "FieldsDialog", "NQP_Alert",
]
CALL = re.compile(r"\b(" + "|".join(ALERTS) + r")\s*\(")
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
# A function's name with its parentheses, or a text that is only "failed.".
DEVELOPER = re.compile(r"\(\s*[)}]")
BARE_FAILED = re.compile(r"^\s*failed\.?\s*$", re.IGNORECASE)


def strip_comments(text):
    """Blanks comments, keeping string literals and line numbers."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def call_arguments(text, start):
    """The text from `start` (just past the call's "(") to its closing ")"."""
    depth, i, n = 1, start, len(text)
    while i < n and depth:
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j
        elif c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        i += 1
    return text[start:i - 1]


def alert_texts(path):
    """(line, text) of every literal in an alert call of the file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = strip_comments(f.read())
    for m in CALL.finditer(text):
        args = call_arguments(text, m.end())
        for lit in LITERAL.finditer(args):
            line = text.count("\n", 0, m.end() + lit.start()) + 1
            yield line, lit.group(1)


def load_exceptions():
    allowed = set()
    with open(EXCEPTIONS, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if line.strip() and not line.lstrip().startswith("#"):
                allowed.add(line.strip())
    return allowed


def main():
    allowed = load_exceptions()
    seen = set()
    bad = []
    for folder in FOLDERS:
        for dirpath, _, files in os.walk(os.path.join(ROOT, folder)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".c")):
                    continue
                path = os.path.join(dirpath, name)
                for line, text in alert_texts(path):
                    if not (DEVELOPER.search(text) or BARE_FAILED.match(text)):
                        continue
                    if text in allowed:
                        seen.add(text)
                        continue
                    bad.append(f"{os.path.relpath(path, ROOT)}:{line}: \"{text}\"")
    for b in bad:
        print(b)
    stale = sorted(allowed - seen)
    for s in stale:
        print(f"{os.path.relpath(EXCEPTIONS, ROOT)}: \"{s}\" is in no alert any more")
    if bad:
        print(f"{len(bad)} alert text(s) name a function or say only \"failed.\": say what was tried, "
              f"the file and the reason, or list a fault of the program in {os.path.relpath(EXCEPTIONS, ROOT)}")
    return 1 if bad or stale else 0


if __name__ == "__main__":
    sys.exit(main())
