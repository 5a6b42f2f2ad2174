#!/usr/bin/env python3
"""How many objects a change to each header rebuilds.

Reads the header dependencies a configured build folder has recorded
(`ninja -t deps`: what the compiler reported for each object it built) and
prints the headers of this tree that the most objects depend on, with the
object count and the objects' summed compile time from the folder's
.ninja_log. Objects the folder has not built yet have no recorded
dependencies; with --preprocess their dependencies are asked of the compiler
instead (preprocessing only, -MM), which takes a minute rather than a
fraction of a second. Unity batches count as one object each, as the build
compiles them.

    tools/header_fanout.py build/test                 # the 20 widest headers
    tools/header_fanout.py build/test --top 40
    tools/header_fanout.py build/test --header common/source/module/topmenu/topmenu.h
    tools/header_fanout.py build/test --prefix common/source/module/   # one area's headers
    tools/header_fanout.py build/test --preprocess    # also objects not built yet

The compile times are those of the objects' last build: a compiler-cache hit
records a fraction of a second, so the sums mean most after a cold build.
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
    i = 0
    while i < len(args):
        arg = args[i]
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            i += 2
            continue
        # The precompiled header may not be built yet; its own header, which
        # the command includes as well, lists the same dependencies.
        if arg == "-Xclang" and args[i + 1:i + 2] == ["-include-pch"]:
            i += 4
            continue
        if arg not in ("-c", "-MD", "-MMD") and not arg.startswith("-Winvalid-pch"):
            out.append(arg)
        i += 1
    # ccache in front of the compiler is of no use here.
    if out and os.path.basename(out[0]) == "ccache":
        out = out[1:]
    return out + ["-MM", "-MG", "-MF", "-"]


def tree_headers(paths, directory, root):
    """The paths that are headers of the source tree, relative to it."""
    headers = set()
    for dep in paths:
        path = os.path.realpath(os.path.join(directory, dep))
        if not path.startswith(root + os.sep):
            continue
        rel = os.path.relpath(path, root)
        # Generated files (batches, precompiled-header stubs) live in the
        # build folder; only the sources' own headers count.
        if rel.startswith("build" + os.sep) or not rel.endswith((".h", ".hpp", ".inl")):
            continue
        headers.add(rel)
    return headers


def preprocessed_headers(entry, root):
    """The repository headers one object depends on, asked of the compiler."""
    result = subprocess.run(dependency_command(entry), cwd=entry["directory"],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("dependency listing failed for %s:\n%s" % (entry["file"], result.stderr))
    text = result.stdout.replace("\\\n", " ")
    _, _, deps = text.partition(":")
    return tree_headers(deps.split(), entry["directory"], root)


def recorded_dependencies(build):
    """Object -> the dependency paths ninja recorded when it last built it."""
    result = subprocess.run(["ninja", "-C", build, "-t", "deps"],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("ninja -t deps failed in %s:\n%s" % (build, result.stderr))
    deps = {}
    current = None
    for line in result.stdout.splitlines():
        if not line.strip():
            current = None
        elif line.startswith((" ", "\t")):
            if current is not None:
                deps[current].append(line.strip())
        else:
            target, _, state = line.partition(": #deps")
            # A stale record belongs to an output older than its inputs:
            # still the best listing there is for it.
            current = target if target.endswith(".o") else None
            if current is not None:
                deps[current] = []
    return deps


def compile_seconds(build):
    """Object -> seconds its last build took, from .ninja_log."""
    seconds = {}
    try:
        with open(os.path.join(build, ".ninja_log")) as f:
            for line in f:
                if line.startswith("#"):
                    continue
                fields = line.rstrip("\n").split("\t")
                if len(fields) < 4:
                    continue
                try:
                    start, end = int(fields[0]), int(fields[1])
                except ValueError:
                    continue
                # Later lines are later builds of the same output.
                seconds[fields[3]] = (end - start) / 1000.0
    except FileNotFoundError:
        pass
    return seconds


def source_folder(build):
    """The source tree the build folder was configured from."""
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("CMAKE_HOME_DIRECTORY:"):
                return os.path.realpath(line.split("=", 1)[1].strip())
    raise RuntimeError("%s is not a configured build folder" % build)


def object_of(entry, build):
    """The entry's output, relative to the build folder as ninja names it."""
    output = entry.get("output")
    if output is None:
        args = entry.get("arguments") or shlex.split(entry["command"])
        output = args[args.index("-o") + 1]
    path = os.path.join(entry["directory"], output)
    return os.path.relpath(os.path.realpath(path), os.path.realpath(build))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="a configured build folder")
    parser.add_argument("--top", type=int, default=20)
    parser.add_argument("--header", action="append", default=[],
                        help="print this header's object count (repeatable)")
    parser.add_argument("--prefix", help="rank only headers below this folder")
    parser.add_argument("--preprocess", action="store_true",
                        help="ask the compiler for the objects ninja has no record of")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    args = parser.parse_args()

    root = source_folder(args.build)
    with open(os.path.join(args.build, "compile_commands.json")) as f:
        entries = json.load(f)
    recorded = recorded_dependencies(args.build)
    seconds = compile_seconds(args.build)

    headers_by_object = {}
    missing = []
    # Precompiled headers are no objects of their own here: the objects
    # built with one record its headers among theirs.
    entries = [e for e in entries if object_of(e, args.build).endswith(".o")]
    for entry in entries:
        obj = object_of(entry, args.build)
        if obj in recorded:
            headers_by_object[obj] = tree_headers(recorded[obj], args.build, root)
        else:
            missing.append((obj, entry))
    if args.preprocess:
        # Sources the build generates (protobuf code) exist only once built.
        pending = [(obj, e) for obj, e in missing
                   if os.path.exists(os.path.join(e["directory"], e["file"]))]
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            for (obj, _), headers in zip(pending, pool.map(
                    lambda item: preprocessed_headers(item[1], root), pending)):
                headers_by_object[obj] = headers
        missing = [item for item in missing if item[0] not in headers_by_object]

    counts = Counter()
    cost = Counter()
    for obj, headers in headers_by_object.items():
        counts.update(headers)
        for header in headers:
            cost[header] += seconds.get(obj, 0.0)

    print("objects: %d of %d (%d without a dependency record%s)" % (
        len(headers_by_object), len(entries), len(missing),
        "" if args.preprocess or not missing else "; --preprocess asks the compiler"))
    print("%7s %10s  %s" % ("objects", "compile s", "header"))
    for header in args.header:
        print("%7d %10.1f  %s" % (counts.get(header, 0), cost.get(header, 0.0), header))
    if args.header and not args.prefix:
        return 0
    ranked = [(n, h) for h, n in counts.items() if not args.prefix or h.startswith(args.prefix)]
    ranked.sort(key=lambda item: (-item[0], -cost[item[1]], item[1]))
    for n, h in ranked[:args.top]:
        print("%7d %10.1f  %s" % (n, cost[h], h))
    return 0


if __name__ == "__main__":
    sys.exit(main())
