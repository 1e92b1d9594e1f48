#!/usr/bin/env python3
"""Fails when an include or a link runs up the layer order

    platform -> common -> tables -> ui -> shell and the window folders

(a folder may use its own layer and those below it; tests/ and bench/ may use anything), or when a
file outside platform/, tests/ and bench/ includes a POSIX or X11 header (the operating system is
reached through platform/ only).

Offenders listed in scripts/layers_known.txt (one "file: what" line each, as this script prints
them) are reported but do not fail the check, so old ones can be paid off one by one while no new
one gets in. Usage: check_layers.py [repository root]
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))

# Layer of each top folder (platform/* and lang are the bottom).
LAYERS = {"platform": 0, "lang": 0, "common": 1, "tables": 2, "ui": 3,
          "shell": 4, "cavetable": 4, "cavedetail": 4, "links": 4, "maintenance": 4, "import": 4, "output": 4}
FREE = {"tests", "bench"}  # may include and link anything
SKIP_DIRS = {".git", "data", "scripts", "cmake"}

# Headers of POSIX and X11 that are not part of ISO C or C++.
POSIX = re.compile(r"^(unistd|fcntl|dlfcn|malloc|pthread|dirent|poll|termios|pwd|grp|spawn|semaphore|sched|"
                   r"syslog|glob|fnmatch|libgen|utime|strings|netdb|ifaddrs|mntent|langinfo|iconv|wordexp|"
                   r"ftw|aio|mqueue|regex|sys/.*|netinet/.*|arpa/.*|linux/.*|X11/.*|xcb/.*)\.h$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_EXT = (".h", ".hpp", ".cpp", ".cc", ".c")


def layer_of_path(rel):
    top = rel.split("/", 1)[0]
    if top in FREE:
        return None
    return LAYERS.get(top)


def include_roots():
    """Maps the first part of an include path to the folder it comes from: "xbase" -> platform/xbase
    (its include/xbase/), "common" -> common, and root-relative paths such as "ui/tool/..."."""
    roots = {}
    for top in LAYERS:
        base = os.path.join(ROOT, top)
        if not os.path.isdir(base):
            continue
        roots.setdefault(top, top)
        for dirpath, dirnames, _ in os.walk(base):
            dirnames[:] = [d for d in dirnames if not d.startswith("build")]
            if os.path.basename(dirpath) == "include":
                for name in dirnames:
                    roots.setdefault(name, os.path.relpath(dirpath, ROOT).split("/", 1)[0])
    return roots


def targets():
    """kv_* targets made by each folder's CMakeLists."""
    owner = {}
    for top in LAYERS:
        for dirpath, dirnames, files in os.walk(os.path.join(ROOT, top)):
            if "CMakeLists.txt" in files:
                text = open(os.path.join(dirpath, "CMakeLists.txt"), encoding="utf-8").read()
                for m in re.finditer(r"\b(?:kv_add_library|add_library)\s*\(\s*(kv_\w+)", text):
                    owner[m.group(1)] = top
    return owner


def main():
    roots = include_roots()
    owners = targets()
    found = []
    scanned = 0
    for dirpath, dirnames, files in os.walk(ROOT):
        rel_dir = os.path.relpath(dirpath, ROOT)
        dirnames[:] = sorted(d for d in dirnames
                             if not (rel_dir == "." and (d in SKIP_DIRS or d.startswith("build") or d in FREE)))
        for f in sorted(files):
            rel = os.path.normpath(os.path.join(rel_dir, f))
            layer = layer_of_path(rel)
            if layer is None:
                continue
            top = rel.split("/", 1)[0]
            path = os.path.join(dirpath, f)
            scanned += f.endswith(SOURCE_EXT) or f == "CMakeLists.txt"
            if f.endswith(SOURCE_EXT):
                for line in open(path, encoding="utf-8", errors="replace"):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    kind, name = m.groups()
                    if kind == "<" and POSIX.match(name) and top != "platform":
                        found.append(f"{rel}: includes <{name}> outside platform/")
                    if kind == '"':
                        first = name.split("/", 1)[0]
                        if first in FREE and "/" in name:
                            found.append(f'{rel}: includes "{name}" from {first}/')
                            continue
                        src = roots.get(first)
                        if src is not None and LAYERS[src] > layer:
                            found.append(f'{rel}: includes "{name}" from {src}/ above it')
            elif f == "CMakeLists.txt":
                text = open(path, encoding="utf-8").read()
                for call in re.finditer(r"\b(kv_add_library|kv_add_tool|target_link_libraries)\s*\(([^)]*)\)", text):
                    for lib in re.findall(r"\bkv_\w+", call.group(2)):
                        src = owners.get(lib)
                        if src is not None and LAYERS[src] > layer:
                            found.append(f"{rel}: links {lib} from {src}/ above it")

    known_file = os.path.join(ROOT, "scripts", "layers_known.txt")
    known = set()
    if os.path.exists(known_file):
        known = {l.strip() for l in open(known_file, encoding="utf-8") if l.strip() and not l.startswith("#")}
    new = [x for x in found if x not in known]
    old = [x for x in found if x in known]
    for x in old:
        print(f"known: {x}")
    for x in new:
        print(f"LAYER: {x}")
    gone = sorted(known - set(found))
    for x in gone:
        print(f"fixed (drop it from layers_known.txt): {x}")
    if new:
        print(f"{len(new)} include(s) or link(s) run up the layers: platform -> common -> tables -> ui -> shell "
              f"and the window folders; POSIX headers only in platform/", file=sys.stderr)
        return 1
    print(f"layers: ok, {scanned} files ({len(old)} known offender(s))")
    return 0


if __name__ == "__main__":
    sys.exit(main())
