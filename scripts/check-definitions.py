#!/usr/bin/env python3
"""Refuses a function declared in one file and defined in another.

Every free function a header of the engine or the editor declares is defined
in the source file of the same name (NQ_Levels.h in NQ_Levels.cpp), so that a
reader finds a body from its declaration. The few places where a header
declares what several files define are listed, each with its reason, in
scripts/definitions-exceptions.txt: a header, then the other source files
of its folder that define what it declares, or single functions. Reads the object files of a built tree.
Prints one line per misplaced or missing definition and a count; the exit
status is non-zero when there is any.

    scripts/check-definitions.py BUILD_DIR
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXCEPTIONS = os.path.join(ROOT, "scripts", "definitions-exceptions.txt")
FOLDERS = ["engine", "editor"]

IDENT = re.compile(r"[A-Za-z_]\w*")


def strip_comments_and_strings(text):
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(?:\\.|[^'\\\n])*'", "''", text)
    return "\n".join(l for l in text.split("\n") if not l.lstrip().startswith("#"))


def statements(text, start=0, end=None):
    """The top-level statements of a header: (head, has_body, body_text)."""
    end = len(text) if end is None else end
    i, head = start, []
    while i < end:
        c = text[i]
        if c == ";":
            yield "".join(head).strip(), None
            head = []
        elif c == "{":
            depth, j = 1, i + 1
            while j < end and depth:
                depth += {"{": 1, "}": -1}.get(text[j], 0)
                j += 1
            yield "".join(head).strip(), text[i + 1 : j - 1]
            head = []
            i = j
            # A class or enum body ends with ';' that belongs to it.
            continue
        elif c == "}":
            head = []
        else:
            head.append(c)
        i += 1


def declared_functions(text):
    """Names of the free functions the text declares without a body."""
    found = []
    for head, body in statements(text):
        words = head.split()
        if body is not None:
            if words[:1] == ["namespace"] or head.startswith('extern ""'):
                found += declared_functions(body)
            continue
        if not head or "(" not in head:
            continue
        if re.match(r"(typedef|using|static_assert|friend|template|#)\b", head):
            continue
        if re.search(r"\b(constexpr|static|inline)\b", head.split("(")[0]):
            continue
        depth, name = 0, None
        for m in re.finditer(r"[()]|[A-Za-z_][\w:]*|=", head):
            t = m.group(0)
            if t == "=" and depth == 0:
                name = None
                break
            if t == "(":
                if depth == 0:
                    before = head[: m.start()].rstrip()
                    after = head[m.end() :].lstrip()
                    if after[:1] in ("*", "&") or before.endswith(("*", "&", "(")):
                        name = None  # a pointer to a function, not a function
                    else:
                        tail = IDENT.findall(before)
                        name = tail[-1] if tail else None
                    break
                depth += 1
            elif t == ")":
                depth -= 1
        # A macro at the top level (a table of kernels) is not a declaration.
        if name and name != "operator" and not name.isupper():
            found.append(name)
    return found


def object_files(build):
    objects = {}
    for folder, _, files in os.walk(build):
        for f in files:
            if f.endswith(".cpp.o") and "/CMakeFiles/nq_" in folder + "/":
                rel = folder.split(".dir/", 1)[-1] if ".dir/" in folder else ""
                source = os.path.join(rel, f[: -len(".o")])
                objects[source] = os.path.join(folder, f)
    return objects


def defined_names(path):
    out = subprocess.run(["nm", "-C", "--defined-only", path], capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "TW":
            symbol = re.sub(r"\[abi:\w+\]", "", parts[2]).split("(")[0]
            symbol = re.sub(r"<.*>$", "", symbol)
            names.add(symbol.split("::")[-1])
    return names


def exceptions():
    """header -> the other sources (same folder) and functions it may have elsewhere."""
    allowed = {}
    if os.path.exists(EXCEPTIONS):
        for line in open(EXCEPTIONS, encoding="utf-8"):
            line = line.split("#")[0].strip()
            if line:
                header, *names = line.split()
                allowed.setdefault(header, set()).update(names)
    return allowed


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    objects = object_files(sys.argv[1])
    if not objects:
        print(f"check-definitions: no object files under {sys.argv[1]}", file=sys.stderr)
        return 2
    defined = {source: defined_names(path) for source, path in objects.items()}
    allowed = exceptions()
    bad = 0
    for top in FOLDERS:
        for folder, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(".h"):
                    continue
                header = os.path.relpath(os.path.join(folder, name), ROOT)
                own = header[:-2] + ".cpp"
                text = strip_comments_and_strings(open(os.path.join(ROOT, header), encoding="utf-8").read())
                extra = allowed.get(header, set())
                others = [os.path.join(os.path.dirname(own), n) for n in extra if n.endswith(".cpp")]
                for function in sorted(set(declared_functions(text))):
                    if function in extra or function in defined.get(own, ()):
                        continue
                    if any(function in defined.get(o, ()) for o in others):
                        continue
                    where = sorted(s for s, names in defined.items() if function in names)
                    if where:
                        print(f"{header}: {function} is defined in {', '.join(where)}, not {own}")
                    else:
                        print(f"{header}: {function} is declared but defined nowhere")
                    bad += 1
    print(f"{bad} misplaced definition(s)")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
