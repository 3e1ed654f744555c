#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that src/ is the one include folder of the project.

Two sources are read, so that a folder added any way is found:
  - the build's compile_commands.json: every object of every target in that
    build (libraries, programs, tests, benchmarks, fuzzers) may be compiled
    with -I (or -isystem, -iquote, -idirafter) of src/ and of its own target's
    generated headers (<build>/<dir>/<target>_autogen/include), and of
    folders outside the project (Qt, GoogleTest), nothing else;
  - the CMake files of the source tree, for the targets a build does not
    configure: no include_directories() call or INCLUDE_DIRECTORIES property
    but the one that gives meter::base the src/ root.

  tools/check-include-folders.py SOURCE_DIR BUILD_DIR
Prints what it found; exits 1 when anything breaks the rule.
"""

import json
import os
import re
import shlex
import sys

INCLUDE_FLAGS = ("-I", "-isystem", "-iquote", "-idirafter")
# The one allowed call: the include root of every target.
ROOT_CALL = "target_include_directories(meter_base INTERFACE ${PROJECT_SOURCE_DIR}/src)"
CMAKE_INCLUDE = re.compile(r"\b(target_)?include_directories\s*\(|INCLUDE_DIRECTORIES", re.IGNORECASE)
OBJECT_OF_TARGET = re.compile(r"^(?:(.*)/)?CMakeFiles/([^/]+)\.dir/")


def include_paths(args):
    """(flag, path) for each include folder on a command line."""
    for i, arg in enumerate(args):
        for flag in INCLUDE_FLAGS:
            if arg == flag and i + 1 < len(args):
                yield flag, args[i + 1]
            elif arg.startswith(flag) and len(arg) > len(flag):
                yield flag, arg[len(flag):]


def inside(path, folder):
    return path == folder or path.startswith(folder + "/")


def check_commands(source, build):
    commands = os.path.join(build, "compile_commands.json")
    if not os.path.isfile(commands):
        return [f"no {commands}"], 0
    bad = set()
    entries = json.load(open(commands))
    src = os.path.join(source, "src")
    for entry in entries:
        directory = entry.get("directory", build)
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        output = args[args.index("-o") + 1] if "-o" in args else ""
        own = None
        match = OBJECT_OF_TARGET.match(os.path.relpath(os.path.join(directory, output), build))
        if match:
            own = os.path.join(build, match.group(1) or "", match.group(2) + "_autogen", "include")
        for flag, path in include_paths(args):
            path = os.path.normpath(os.path.join(directory, path))
            if path == src or path == own:
                continue
            if inside(path, source) or inside(path, build):
                shown = os.path.relpath(entry["file"], source)
                bad.add(f"{shown}: {flag} {os.path.relpath(path, source)}")
    return sorted(bad), len(entries)


def check_cmake_files(source):
    bad = []
    for folder, dirs, files in os.walk(source):
        # Build folders (build/, build-sanitize/, ...) and git's own are not the tree.
        dirs[:] = [d for d in dirs if not d.startswith(("build", "."))]
        for name in files:
            if name != "CMakeLists.txt" and not name.endswith(".cmake"):
                continue
            path = os.path.join(folder, name)
            for number, line in enumerate(open(path, encoding="utf-8"), 1):
                code = line.split("#", 1)[0]
                if CMAKE_INCLUDE.search(code) and code.strip() != ROOT_CALL:
                    bad.append(f"{os.path.relpath(path, source)}:{number}: {code.strip()}")
    return bad


def main():
    if len(sys.argv) != 3:
        print("usage: tools/check-include-folders.py SOURCE_DIR BUILD_DIR", file=sys.stderr)
        return 2
    source, build = (os.path.realpath(p) for p in sys.argv[1:])
    commands_bad, objects = check_commands(source, build)
    cmake_bad = check_cmake_files(source)
    if commands_bad:
        print("include folders other than src/ and the target's own generated headers:", file=sys.stderr)
        print("\n".join(commands_bad), file=sys.stderr)
    if cmake_bad:
        print("include folders added in the CMake files:", file=sys.stderr)
        print("\n".join(cmake_bad), file=sys.stderr)
    if commands_bad or cmake_bad:
        return 1
    print(f"include folders: {objects} objects, each compiled with src/ and its own generated headers only",
          file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
