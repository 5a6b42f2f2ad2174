#!/usr/bin/env python3
"""Registers a GoogleTest program's tests with CTest, a test suite a process.

Run after the program is linked: lists its tests (--gtest_list_tests) and
writes a CTest script with one test per suite, or per chunk of a long
suite, each running its tests in one process through an explicit
--gtest_filter. Starting a sanitized test program, its graphics context and
its fixtures costs more than most of our tests themselves; one process per
test case spent about two thirds of a library's test time on that.

Suites whose name matches --alone (tests that each start the whole game or a
running map, tens of seconds apiece) keep one process per test case, so that
they spread over the cores and no process comes near the timeout.

A group is named after its suite ("Suite.*", or "Suite.*/2" for the second
chunk of a long one), so a regular expression written for test names
("^Suite\\.") still selects it.
"""

import argparse
import re
import subprocess
import sys

# The cost CTest is told for a case that runs alone. A parallel run starts
# its tests by descending cost; without the timings of an earlier run (a
# clean clone, as on CI) it would start them in their listed order, and the
# cases that take tens of seconds apiece, listed last, would run on after
# every other test had ended. Started first, they overlap the short ones.
ALONE_COST = 1000

# GoogleTest's summary line when its filter selected no test.
NOTHING_RAN = r"\[==========\] 0 tests from 0 test suites ran"


def cmake_bracket(text):
    """The text as a CMake bracket argument that cannot end early."""
    level = 1
    while "]" + "=" * level + "]" in text:
        level += 1
    eq = "=" * level
    return "[" + eq + "[" + text + "]" + eq + "]"


def list_tests(program, timeout):
    """The program's tests in its own order, as (suite, [full names])."""
    try:
        out = subprocess.run([program, "--gtest_list_tests"], capture_output=True,
                             text=True, timeout=timeout, check=False)
    except subprocess.TimeoutExpired:
        sys.exit(f"{program}: listing its tests took longer than {timeout} s")
    if out.returncode != 0:
        sys.exit(f"{program} --gtest_list_tests failed ({out.returncode}):\n"
                 f"{out.stdout}{out.stderr}")
    suites = []
    for line in out.stdout.splitlines():
        # Comments carry a parameter's or type's value ("  # GetParam() = 3").
        name = line.split("#", 1)[0].rstrip()
        if not name.strip() or line.startswith("Running main()"):
            continue
        if not line.startswith(" "):
            suites.append((name[:-1] if name.endswith(".") else name, []))
        elif suites:
            test = name.strip()
            suite = suites[-1][0]
            if test.startswith("DISABLED_") or suite.split("/")[-1].startswith("DISABLED_"):
                continue
            suites[-1][1].append(f"{suite}.{test}")
    return [(suite, tests) for suite, tests in suites if tests]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--working-directory", required=True)
    parser.add_argument("--label", required=True)
    parser.add_argument("--timeout", type=int, required=True,
                        help="seconds a single test case may take")
    parser.add_argument("--chunk", type=int, required=True,
                        help="test cases a process at most")
    parser.add_argument("--alone", default="",
                        help="regular expression of suites run a test case a process")
    parser.add_argument("--long", default="",
                        help="regular expression of suites whose cases get --long-timeout")
    parser.add_argument("--long-timeout", type=int, default=0,
                        help="seconds a case of a --long suite may take")
    parser.add_argument("--property", action="append", default=[],
                        help="NAME=VALUE test property given to every test")
    parser.add_argument("--list-timeout", type=int, default=120)
    args = parser.parse_args()

    alone = re.compile(args.alone) if args.alone else None
    long_suites = re.compile(args.long) if args.long else None
    common = " ".join(f"{name} {cmake_bracket(value)}"
                      for name, value in (p.split("=", 1) for p in args.property))
    lines = []

    def add(name, tests, cost=None, case_timeout=None):
        # A process of several cases may take as long as its cases together,
        # within the one bound that still ends a real hang in minutes.
        case_timeout = case_timeout or args.timeout
        timeout = min(case_timeout * len(tests), 3 * case_timeout)
        lines.append(f"add_test({cmake_bracket(name)} {cmake_bracket(args.program)} "
                     f"{cmake_bracket('--gtest_filter=' + ':'.join(tests))})")
        lines.append(f"set_tests_properties({cmake_bracket(name)} PROPERTIES "
                     f"WORKING_DIRECTORY {cmake_bracket(args.working_directory)} "
                     f"LABELS {cmake_bracket(args.label)} TIMEOUT {timeout} "
                     # A filter that selects nothing passes in GoogleTest:
                     # a group whose names went astray must fail instead.
                     f"FAIL_REGULAR_EXPRESSION {cmake_bracket(NOTHING_RAN)} {common}"
                     + (f" COST {cost}" if cost is not None else "") + ")")

    for suite, tests in list_tests(args.program, args.list_timeout):
        long_cases = long_suites is not None and long_suites.search(suite)
        case_timeout = args.long_timeout if long_cases and args.long_timeout > 0 else None
        if alone is not None and alone.search(suite):
            for test in tests:
                add(test, [test], ALONE_COST, case_timeout)
            continue
        chunks = [tests[i:i + args.chunk] for i in range(0, len(tests), args.chunk)]
        for index, chunk in enumerate(chunks):
            add(f"{suite}.*" if index == 0 else f"{suite}.*/{index + 1}", chunk,
                case_timeout=case_timeout)

    with open(args.output, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
