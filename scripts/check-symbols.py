#!/usr/bin/env python3
"""Refuses linked symbols that point up the layers.

The include check (scripts/check-layers.py) sees only #include lines; a call
declared by hand (an `extern` of a function of a higher layer) passes it. This
reads the built libraries instead: each library's undefined symbols must be
defined in itself or in the libraries of the layers it may use (the same
MAY_USE table), and a layer that may not use the platform needs no NQP_
symbol at all. Symbols of the system are not ours and pass, except those of
the libraries in SYSTEM, which only the layers named there may need.

It also refuses two source files of one layer that use each other (a
function or a variable of each used by the other, a class's table of
virtual functions among the variables): a room that calls back into a room
that calls it is a circle a reader cannot follow one way. The circles the
tree had when this check came are listed in scripts/circles-allowed.txt (or
the list named after the build folder), to be taken out as they are mended;
a new one fails.

Prints one line per upward symbol and per new circle, and their counts; the
exit status is non-zero when there is any.

    scripts/check-symbols.py BUILD_FOLDER [ALLOWED_CIRCLES]
"""
import importlib.util
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("check_layers", os.path.join(HERE, "check-layers.py"))
_layers = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_layers)
MAY_USE = _layers.MAY_USE

# Each static library of ours (lib<name>.a in the build folder) and its layer.
LIBRARIES = {
    "nq_platform_base": "platform-base",
    "nq_platform": "platform",
    "nq_basic": "basic",
    "nq_additions": "additions",
    "nq_graphics": "graphics",
    "nq_sound": "sound",
    "nq_levels": "levels",
    "nq_shell": "shell",
    "nq_display": "display",
    "nq_editor_base": "editor/base",
    "nq_editor_levelwindow": "editor/levelwindow",
    "nq_editor_commands": "editor/commands",
    "nq_editor_palettes": "editor/palettes",
    "nq_editor_app": "editor/app",
    "tarn_sample": "tools",
}

# Libraries of the system that only some layers may need: a name for the
# report, the start of the library's file name, and the layers that may.
SYSTEM = [
    ("Qt Widgets", "libQt6Widgets.so", ["platform"]),
    ("Qt Gui", "libQt6Gui.so", ["platform"]),
    # Loaded only when a picture or a text needs them: the PDF and Mac picture
    # readers' module (platform/readers/, no library of these) links the first
    # two, and speech opens the third itself.
    ("poppler", "libpoppler-qt6.so", []),
    ("Magick++", "libMagick++-6", []),
    ("espeak-ng", "libespeak-ng.so", []),
    ("xcb", "libxcb.so", ["platform"]),
]

# nm's letters for a symbol a library defines (lower-case w and v are weak
# references, not definitions).
DEFINED = set("ABCDGRSTVWiu")


def nm(args):
    out = subprocess.run(["nm"] + args, capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 2 and len(parts[-2]) == 1:
            yield parts[-2], parts[-1].split("@")[0]


def archive_symbols(path):
    defined, undefined = set(), set()
    for kind, name in nm(["-g", path]):
        if kind == "U":
            undefined.add(name)
        elif kind in DEFINED:
            defined.add(name)
    return defined, undefined


_cache = []


def shared_library(prefix):
    """The path of the system library whose file name starts with prefix."""
    if not _cache:
        try:
            _cache.append(subprocess.run(["ldconfig", "-p"], capture_output=True, text=True, check=True).stdout)
        except (OSError, subprocess.CalledProcessError):
            _cache.append("")
    for line in _cache[0].splitlines():
        left, _, path = line.strip().partition(" => ")
        if path and left.split(" ")[0].startswith(prefix):
            return path.strip()
    return None


def demangle(names):
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout
    return dict(zip(names, out.splitlines()))


ALLOWED_CIRCLES = os.path.join(HERE, "circles-allowed.txt")


def layer_folder(layer):
    """The source folder of a layer, as the allowed circles name its files."""
    if layer == "platform-base":
        return "platform/base"
    if layer in ("platform", "tools") or layer.startswith("editor/"):
        return layer
    return "engine/" + layer


# nm's letters for what an object file defines as its own: code (T), data (D,
# B, R, G, S, C); and what it defines weakly, which other files may define too:
# inline functions and templates (W), a class's table of virtual functions and
# its type information (V, made only where the class's first virtual function
# is defined), inline variables and statics of inline functions (u).
OWN = set("TDBRGSC")
WEAK = set("VWu")


def archive_members(path):
    """Each object file of an archive: the symbols it defines as its own, those
    it defines weakly, and those it needs."""
    members = {}
    current = None
    out = subprocess.run(["nm", "-g", path], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        if line.endswith(":") and not line.startswith(" "):
            current = members.setdefault(line[:-1], (set(), set(), set()))
            continue
        parts = line.split()
        if current is None or len(parts) < 2 or len(parts[-2]) != 1:
            continue
        kind, name = parts[-2], parts[-1].split("@")[0]
        if kind == "U":
            current[2].add(name)
        elif kind in OWN:
            current[0].add(name)
        elif kind in WEAK:
            current[1].add(name)
    return members


def owners_of(members):
    """The object file each needed symbol comes from: the one that defines it as
    its own, or the only one that defines it weakly (a virtual table made where
    its class's first virtual function is)."""
    owner, weak = {}, {}
    for member, (own, weakly, _) in members.items():
        for name in own:
            owner[name] = member
        for name in weakly:
            weak.setdefault(name, []).append(member)
    for name, where in weak.items():
        if name not in owner and len(where) == 1:
            owner[name] = where[0]
    return owner


def circles(libraries, runtime):
    """Pairs of source files of one library that use each other: (layer, file, file, a symbol each way).
    The C++ runtime's symbols are the system's, wherever a file of ours replaces them."""
    found = []
    for lib, path in sorted(libraries.items()):
        members = archive_members(path)
        owner = owners_of(members)
        uses = {}  # (user, owner) -> a symbol the user needs of the owner
        for member, (_, _, undefined) in members.items():
            for name in sorted(undefined):
                # Type information alone is no use of a file: the undefined-behaviour
                # sanitizer asks for that of every class a file only points at.
                if name.startswith(("_ZTI", "_ZTS")):
                    continue
                o = owner.get(name)
                if o and o != member and name not in runtime:
                    uses.setdefault((member, o), name)
        folder = layer_folder(LIBRARIES[lib])
        for (a, b), name in sorted(uses.items()):
            if a < b and (b, a) in uses:
                source = lambda m: folder + "/" + (m[:-2] if m.endswith(".o") else m)
                found.append((LIBRARIES[lib], source(a), source(b), name, uses[(b, a)]))
    return found


def allowed_circles(path):
    allowed = set()
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                words = line.split("#")[0].split()
                if len(words) >= 2:
                    allowed.add(tuple(sorted(words[:2])))
    return allowed


def find_libraries(build):
    found = {}
    for folder, dirs, files in os.walk(build):
        dirs[:] = sorted(d for d in dirs if not d.startswith((".", "_deps", "CMakeFiles")))
        for name in sorted(files):
            if name.startswith("lib") and name.endswith(".a") and name[3:-2] in LIBRARIES:
                found.setdefault(name[3:-2], os.path.join(folder, name))
    return found


def main():
    if len(sys.argv) not in (2, 3) or not os.path.isdir(sys.argv[1]):
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    allowed_path = sys.argv[2] if len(sys.argv) == 3 else ALLOWED_CIRCLES
    libraries = find_libraries(sys.argv[1])
    if not libraries:
        print(f"check-symbols: no library of ours in {sys.argv[1]} (build first)", file=sys.stderr)
        return 2
    symbols = {lib: archive_symbols(path) for lib, path in sorted(libraries.items())}
    owners = {}
    for lib, (defined, _) in symbols.items():
        for name in defined:
            owners.setdefault(name, []).append(lib)
    system = []
    for title, prefix, allowed in SYSTEM:
        path = shared_library(prefix)
        if path:
            system.append((title, allowed, {name for _, name in nm(["-D", "--defined-only", path])}))

    # The C++ runtime's own symbols are the system's even where a library of
    # ours replaces them (basic's zero-filling operator new).
    runtime_path = shared_library("libstdc++.so")
    runtime = {name for _, name in nm(["-D", "--defined-only", runtime_path])} if runtime_path else set()

    found = []  # (library, symbol, why)
    for lib, (defined, undefined) in symbols.items():
        layer = LIBRARIES[lib]
        may = set(MAY_USE[layer]) | {layer}
        uses_platform = bool(may & {"platform", "platform-base"})
        for name in sorted(undefined - defined):
            libs = owners.get(name)
            if libs and name not in runtime:
                if not any(LIBRARIES[o] in may for o in libs):
                    where = ", ".join(f"{o} ({LIBRARIES[o]})" for o in libs)
                    found.append((lib, name, f"defined in {where}"))
                continue
            for title, allowed, exported in system:
                if layer not in allowed and name in exported:
                    found.append((lib, name, f"from {title}"))
                    break
            else:
                if not uses_platform and "NQP_" in name:
                    found.append((lib, name, "a platform symbol"))
    readable = demangle([name for _, name, _ in found])
    for lib, name, why in found:
        print(f"lib{lib}.a: {LIBRARIES[lib]} may not use {readable.get(name, name)} ({why})")
    print(f"{len(found)} upward symbol(s)")

    allowed = allowed_circles(allowed_path)
    seen = set()
    new = []
    for layer, a, b, one, other in circles(libraries, runtime):
        seen.add((a, b))
        if (a, b) not in allowed:
            new.append((layer, a, b, one, other))
    readable = demangle([n for *_, one, other in new for n in (one, other)])
    for layer, a, b, one, other in new:
        print(f"{a} and {b} use each other in {layer}: {readable.get(one, one)} one way, "
              f"{readable.get(other, other)} the other")
    for a, b in sorted(allowed - seen):
        print(f"note: {a} and {b} no longer use each other: take them out of {os.path.basename(allowed_path)}")
    print(f"{len(new)} new circle(s) of calls between two files of a layer")
    return 1 if found or new else 0


if __name__ == "__main__":
    sys.exit(main())
