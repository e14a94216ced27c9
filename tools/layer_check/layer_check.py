#!/usr/bin/env python3
"""Checks that no source file includes a header from a layer above its own.

The layers are the table in docs/architecture.md between the markers "<!-- layers -->" and
"<!-- /layers -->": one row per layer, lowest first, naming its folder, its libraries and the
layers it builds on directly. A file belongs to the layer of the longest folder that holds it;
it may include headers of its own layer and of every layer it builds on, directly or through
another. The check also holds the page to the tree and the build: every folder with sources
has a row, each "builds on" names a row above, the level drawing above the table lists each
layer at its level (one more than the highest it builds on), and every pelorix_include_root()
call in the CMake files gives its library the folder the table gives it.

Usage: layer_check.py SOURCE_ROOT        exit 0: clean, 1: violations, 2: the table is wrong
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]')
ROW = re.compile(r"^\|(.+)\|\s*$")
INCLUDE_ROOT = re.compile(r"pelorix_include_root\(\s*([^\s)]+)\s+([^\s)]+)")
EVERYTHING = "everything"


class TableError(Exception):
    pass


def cells(line):
    return [c.strip().strip("`").strip() for c in ROW.match(line).group(1).split("|")]


def names(cell):
    return [n.strip().strip("`") for n in cell.split(",") if n.strip() and n.strip() != "—"]


def read_table(path):
    """Returns the layers in table order: dicts with name, folder, libraries, uses."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    try:
        start = lines.index("<!-- layers -->") + 1
        end = lines.index("<!-- /layers -->", start)
    except ValueError:
        raise TableError(f"{path}: no <!-- layers --> ... <!-- /layers --> table")
    rows = [cells(l) for l in lines[start:end] if ROW.match(l)]
    rows = [r for r in rows[1:] if not set("".join(r)) <= set("-: ")]  # header, rule
    layers = []
    for r in rows:
        if len(r) != 4:
            raise TableError(f"{path}: a layer row needs 4 cells: {r}")
        name, folder, libraries, uses = r
        layers.append({"name": name, "folder": folder.rstrip("/") + "/",
                       "libraries": names(libraries), "uses": names(uses)})
    return layers


def reachable(layers):
    """Each layer's name -> the set of layers it may include (itself included)."""
    seen, allowed = set(), {}
    everything = {l["name"] for l in layers}
    for layer in layers:
        mine = {layer["name"]}
        for used in layer["uses"]:
            if used == EVERYTHING:
                mine |= everything
            elif used not in seen:
                raise TableError(f'layer "{layer["name"]}" builds on "{used}", '
                                 "which is not a row above it")
            else:
                mine |= allowed[used]
        seen.add(layer["name"])
        allowed[layer["name"]] = mine
    return allowed


def levels(layers):
    """Each layer's level: 0 for one that builds on nothing, else one above its highest."""
    level = {}
    for layer in layers:
        if EVERYTHING not in layer["uses"]:
            level[layer["name"]] = 1 + max((level[u] for u in layer["uses"]), default=-1)
    return level


def check_drawing(path, layers):
    """The drawing's lines "N  name, name   folder/, folder/" against the table."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"^```\n(.*?)^```", text, re.S | re.M)
    drawn = {}
    for line in (match.group(1).splitlines() if match else []):
        parts = re.match(r"^\s*(\d+)\s+(.+?)\s{2,}\S", line)
        if parts:
            for name in names(parts.group(2)):
                drawn[name] = int(parts.group(1))
    expected = levels(layers)
    return [f"docs/architecture.md: the drawing puts {name} at level {drawn.get(name)}, "
            f"the table at {level}" for name, level in expected.items()
            if drawn.get(name) != level] + \
           [f"docs/architecture.md: the drawing shows {name}, the table has no such layer"
            for name in drawn if name not in expected]


def layer_of(relpath, layers):
    best = None
    for layer in layers:
        if relpath.startswith(layer["folder"]):
            if best is None or len(layer["folder"]) > len(best["folder"]):
                best = layer
    return best


def source_files(root):
    for folder, dirs, files in os.walk(root):
        # Hidden folders and build trees (any folder holding a CMakeCache.txt) are not sources.
        dirs[:] = sorted(d for d in dirs if not d.startswith(".")
                         and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def resolve(root, relpath, included):
    """The included file's path under root, or None for a header outside the tree."""
    beside = os.path.normpath(os.path.join(os.path.dirname(relpath), included))
    for candidate in (beside, os.path.normpath(included)):
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def check_include_roots(root, layers):
    problems = []
    folder_of = {lib: l["folder"] for l in layers for lib in l["libraries"]}
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".")
                   and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))]
        if "CMakeLists.txt" not in files:
            continue
        path = os.path.join(folder, "CMakeLists.txt")
        with open(path, encoding="utf-8") as f:
            for lib, lib_folder in INCLUDE_ROOT.findall(f.read()):
                if lib.startswith("$"):
                    continue  # the function's own definition
                where = os.path.relpath(path, root)
                if lib not in folder_of:
                    problems.append(f"{where}: library {lib} has no layer in the table")
                elif folder_of[lib] != lib_folder.rstrip("/") + "/":
                    problems.append(f"{where}: library {lib} is built from {lib_folder}/, "
                                    f"the table puts it in {folder_of[lib]}")
    return problems


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    root = argv[1]
    try:
        layers = read_table(os.path.join(root, "docs", "architecture.md"))
        allowed = reachable(layers)
    except TableError as error:
        print(f"layer table: {error}", file=sys.stderr)
        return 2

    problems = check_drawing(os.path.join(root, "docs", "architecture.md"), layers)
    problems += check_include_roots(root, layers)
    files = 0
    for relpath in source_files(root):
        files += 1
        own = layer_of(relpath, layers)
        if own is None:
            problems.append(f"{relpath}: its folder has no layer in docs/architecture.md")
            continue
        with open(os.path.join(root, relpath), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(root, relpath, match.group(1))
                theirs = layer_of(target, layers) if target else None
                if theirs is not None and theirs["name"] not in allowed[own["name"]]:
                    problems.append(f'{relpath}:{number}: layer "{own["name"]}" includes '
                                    f'{target} of layer "{theirs["name"]}", '
                                    "which it does not build on")
    for problem in problems:
        print(problem)
    print(f"{files} files, {len(layers)} layers, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
