#!/usr/bin/env python3
"""How many objects a change to each header rebuilds.

Reads a build folder's compile_commands.json, asks the compiler for each
object's header dependencies (preprocessing only, -MM: the repository's
headers, not the system's) and prints the headers that the most objects
depend on, with their object count. Unity batches count as one object each,
as the build compiles them.

    tools/header_fanout.py build/test                 # the 20 widest headers
    tools/header_fanout.py build/test --top 40
    tools/header_fanout.py build/test --header common/source/module/topmenu/topmenu.h
    tools/header_fanout.py build/test --prefix common/source/module/   # one area's headers
"""

import argparse
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys
from collections import Counter


def dependency_command(entry):
    """The entry's compile command turned into a dependency listing."""
    args = entry.get("arguments") or shlex.split(entry["command"])
    out = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD") or arg.startswith("-Winvalid-pch"):
            continue
        out.append(arg)
    # ccache in front of the compiler is of no use here.
    if out and os.path.basename(out[0]) == "ccache":
        out = out[1:]
    return out + ["-MM", "-MG", "-MF", "-"]


def headers_of(entry, root):
    """The repository headers one object depends on (relative paths)."""
    result = subprocess.run(dependency_command(entry), cwd=entry["directory"],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("dependency listing failed for %s:\n%s" % (entry["file"], result.stderr))
    text = result.stdout.replace("\\\n", " ")
    _, _, deps = text.partition(":")
    headers = set()
    for dep in deps.split():
        path = os.path.realpath(os.path.join(entry["directory"], dep))
        if not path.startswith(root + os.sep):
            continue
        rel = os.path.relpath(path, root)
        # Generated files (batches, precompiled-header stubs) live in the
        # build folder; only the sources' own headers count.
        if rel.startswith("build" + os.sep) or not rel.endswith((".h", ".hpp", ".inl")):
            continue
        headers.add(rel)
    return headers


def source_folder(build):
    """The source tree the build folder was configured from."""
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("CMAKE_HOME_DIRECTORY:"):
                return os.path.realpath(line.split("=", 1)[1].strip())
    raise RuntimeError("%s is not a configured build folder" % build)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="a configured build folder")
    parser.add_argument("--top", type=int, default=20)
    parser.add_argument("--header", action="append", default=[],
                        help="print this header's object count (repeatable)")
    parser.add_argument("--prefix", help="rank only headers below this folder")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    args = parser.parse_args()

    root = source_folder(args.build)
    with open(os.path.join(args.build, "compile_commands.json")) as f:
        entries = json.load(f)
    # Sources the build generates (protobuf code) exist only once built;
    # before that they are left out.
    entries = [e for e in entries
               if os.path.exists(os.path.join(e["directory"], e["file"]))]
    counts = Counter()
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for headers in pool.map(lambda e: headers_of(e, root), entries):
            counts.update(headers)

    print("objects: %d" % len(entries))
    for header in args.header:
        print("%6d  %s" % (counts.get(header, 0), header))
    if args.header and not args.prefix:
        return 0
    ranked = [(n, h) for h, n in counts.items() if not args.prefix or h.startswith(args.prefix)]
    ranked.sort(key=lambda item: (-item[0], item[1]))
    for n, h in ranked[:args.top]:
        print("%6d  %s" % (n, h))
    return 0


if __name__ == "__main__":
    sys.exit(main())
