#!/usr/bin/env python3
"""Checks that no source file includes a header from a layer above its own.

The layers are the table in docs/architecture.md between the markers "<!-- layers -->" and
"<!-- /layers -->": one row per layer, lowest first, naming its folder, its libraries and the
layers it builds on directly. A file belongs to the layer of the longest folder that holds it;
it may include headers of its own layer and of every layer it builds on, directly or through
another. The check also holds the page to the tree and the build: every folder with sources
has a row, each "builds on" names a row above, the level drawing above the table lists each
layer at its level (one more than the highest it builds on), no row's folder lies inside
another's, every pelorix_include_root() call in the CMake files gives its library the folder
the table gives it, and no target puts the source root, or a folder above its own CMake file's,
on its include path (which would let it reach every header past the include roots). A folder
holding a docs/architecture.md of its own is another tree (the check's planted test trees),
not part of this one.

Usage: layer_check.py SOURCE_ROOT        exit 0: clean, 1: violations, 2: the table is wrong
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]')
ROW = re.compile(r"^\|(.+)\|\s*$")
INCLUDE_ROOT = re.compile(r"pelorix_include_root\(\s*([^\s)]+)\s+([^\s)]+)")
INCLUDE_DIRS = re.compile(r"\b(target_include_directories|include_directories)\s*\(([^)]*)\)")
SET = re.compile(r"^\s*set\(\s*(\w+)\s+([^\s)]+)\s*\)", re.M)
VARIABLE = re.compile(r"\$\{(\w+)\}")
INCLUDE_KEYWORDS = {"SYSTEM", "BEFORE", "AFTER", "INTERFACE", "PUBLIC", "PRIVATE"}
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


def check_nesting(layers):
    """A row's folder inside another row's: the tree would have a layer within a layer."""
    return [f'docs/architecture.md: the folder {inner["folder"]} of layer "{inner["name"]}" '
            f'lies inside the folder {outer["folder"]} of layer "{outer["name"]}"'
            for outer in layers for inner in layers
            if inner is not outer and inner["folder"].startswith(outer["folder"])]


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


def tree_folders(root):
    """os.walk over the tree's own folders: hidden folders, build trees (any folder holding a
    CMakeCache.txt) and other trees (any folder with a docs/architecture.md) are left out."""
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".")
                         and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))
                         and not os.path.exists(os.path.join(folder, d, "docs", "architecture.md")))
        yield folder, dirs, files


def source_files(root):
    for folder, dirs, files in tree_folders(root):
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
    for folder, dirs, files in tree_folders(root):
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


def cmake_files(root):
    """(relative folder, relative path, text without comments) of each CMake file."""
    for folder, dirs, files in tree_folders(root):
        for name in sorted(files):
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as f:
                    text = re.sub(r"#[^\n]*", "", f.read())
                rel = os.path.relpath(folder, root).replace(os.sep, "/")
                yield ("" if rel == "." else rel), os.path.relpath(path, root), text


def resolve_cmake_path(written, folder, variables):
    """The source folder (relative to the root, "" for the root itself) that a path written in
    the CMake file of `folder` names, or None when it names none that can be known here (the
    build tree, a variable set elsewhere, an installed path)."""
    path = written.strip('"')
    wrapped = re.fullmatch(r"\$<BUILD_INTERFACE:(.*)>", path)
    if wrapped:
        path = wrapped.group(1)
    if "$<" in path:
        return None
    known = {"CMAKE_SOURCE_DIR": "", "PROJECT_SOURCE_DIR": "", "CMAKE_CURRENT_SOURCE_DIR": folder,
             "CMAKE_CURRENT_LIST_DIR": folder}
    for _ in range(8):  # variables set from variables
        names = VARIABLE.findall(path)
        if not names:
            break
        for name in names:
            if name in known:
                value = "/" + known[name] if known[name] else "/"
            elif name in variables:
                value = variables[name]
            else:
                return None
            path = path.replace("${" + name + "}", value, 1)
    if VARIABLE.search(path):
        return None
    if not path.startswith("/"):
        path = "/" + folder + "/" + path
    parts = []
    for part in path.split("/"):
        if part in ("", "."):
            continue
        if part == "..":
            if not parts:
                return None  # above the root: not a source folder
            parts.pop()
        else:
            parts.append(part)
    return "/".join(parts)


def scope_of(folder, sets):
    """The path variables the CMake files of `folder` see: their own and their parents'."""
    chain = folder.split("/") if folder else []
    variables = {}
    for depth in range(len(chain) + 1):
        variables.update(sets.get("/".join(chain[:depth]), {}))
    return variables


def check_include_folders(root):
    """No target's include folder is the source root or a folder above the CMake file's own."""
    problems = []
    files = list(cmake_files(root))  # parents before their subfolders
    # A variable that a CMake file sets to a path is seen by the files of its subfolders too.
    sets = {}
    for folder, _, text in files:
        own = sets.setdefault(folder, {})
        for name, value in SET.findall(text):
            named = resolve_cmake_path(value, folder, {**scope_of(folder, sets), **own})
            if named is not None:
                own[name] = "/" + named
    for folder, where, text in files:
        variables = scope_of(folder, sets)
        for match in INCLUDE_DIRS.finditer(text):
            words = match.group(2).split()
            target = words[0] if match.group(1) == "target_include_directories" and words else None
            who = f"target {target}" if target else "the folder"
            line = text.count("\n", 0, match.start()) + 1
            for written in words[1 if target else 0:]:
                named = None if written in INCLUDE_KEYWORDS else \
                    resolve_cmake_path(written, folder, variables)
                if named is None:
                    continue
                if named == "":
                    problems.append(f"{where}:{line}: {who} puts the source root on its include "
                                    f"path ({written})")
                elif folder.startswith(named + "/"):
                    problems.append(f"{where}:{line}: {who} puts {named}/, a folder above its "
                                    f"own, on its include path ({written})")
                elif ".." in re.split(r"[/\\]", written):
                    problems.append(f"{where}:{line}: {who} reaches out of its folder with .. "
                                    f"on its include path ({written})")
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
    problems += check_nesting(layers)
    problems += check_include_roots(root, layers)
    problems += check_include_folders(root)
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
