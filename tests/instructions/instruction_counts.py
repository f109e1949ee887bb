#!/usr/bin/env python3
"""The instruction-count guard: counts the instructions of fixed runs under valgrind's
cachegrind and fails where one exceeds its limit in limits.txt beside this script.

Usage: instruction_counts.py SKEWGEN COUNT_DRIVER [--print]

A count is stable to a few parts in 10^5 from run to run, where times are not, so a
limit a few per cent above today's count catches a slowdown deterministically. The
draws' count is the driver's with its values less the driver's with none, so that
the set-up and the draws have limits of their own. With --print it prints the
counts in the file's format and checks nothing. Exits 77 (skipped) where valgrind
is missing, and where the build is not the one the limits were taken for.
"""

import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LIMITS = os.path.join(HERE, "limits.txt")
SKIP = 77


def count(argv):
    """Returns the instructions that argv executes, its output thrown away."""
    result = subprocess.run(
        ["valgrind", "--tool=cachegrind", "--cache-sim=no", "--cachegrind-out-file=/dev/null"]
        + argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
        timeout=300, check=False)
    errors = result.stderr.decode(errors="replace")
    if result.returncode != 0:
        sys.exit(f"instruction_counts: {' '.join(argv)} exited with {result.returncode}\n{errors}")
    found = re.search(r"I\s+refs:\s+([\d,]+)", errors)
    if not found:
        sys.exit(f"instruction_counts: no count in cachegrind's report\n{errors}")
    return int(found.group(1).replace(",", ""))


def measure(skewgen, driver):
    """Returns {name: (count, what one unit of it is)} for every guarded case."""
    counts = {}
    counts["program_100000_lines"] = count([skewgen, "-outputlinecount", "100000"])
    for shape, values in (("bound-1000000", 1000000), ("map-100000", 1000000),
                          ("next-20", 1000000), ("draw-20", 1000000),
                          ("draw-1000000", 1000000), ("draw-map-100000", 1000000),
                          ("zipf-1000", 1000000), ("zipf-1000000000", 1000000),
                          ("zipf-1000000000-s1.2", 1000000),
                          ("scrambled-zipf-1000000000", 1000000),
                          ("growing-zipf-1000", 1000000)):
        setup = count([driver, shape, "0"])
        drawn = count([driver, shape, str(values)])
        name = shape.replace("-", "_").replace(".", "_")
        counts[f"{name}_setup"] = setup
        counts[f"{name}_draws"] = drawn - setup
    return counts


def read_limits():
    limits = {}
    build = None
    with open(LIMITS, encoding="utf-8") as file:
        for line in file:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            key, value = line.split(None, 1)
            if key == "build":
                build = value
            else:
                limits[key] = int(value)
    return build, limits


def main():
    if len(sys.argv) not in (3, 4) or (len(sys.argv) == 4 and sys.argv[3] != "--print"):
        sys.exit(__doc__)
    skewgen, driver = sys.argv[1], sys.argv[2]
    if shutil.which("valgrind") is None:
        print("valgrind is not installed")
        return SKIP
    build, limits = read_limits()
    this_build = os.environ.get("SKEWGEN_COUNT_BUILD", "")
    if build != this_build:
        print(f"the limits are for the build '{build}', this one is '{this_build}'")
        return SKIP
    counts = measure(skewgen, driver)
    if len(sys.argv) == 4:
        for name, value in counts.items():
            print(f"{name} {value}")
        return 0
    failed = False
    for name, value in counts.items():
        limit = limits.get(name)
        if limit is None:
            print(f"{name}: {value} instructions, and no limit in {LIMITS}")
            failed = True
            continue
        verdict = "ok" if value <= limit else "OVER THE LIMIT"
        print(f"{name}: {value} instructions, {value / limit:.4f} of the limit {limit}: {verdict}")
        failed |= value > limit
    for name in limits.keys() - counts.keys():
        print(f"{name}: a limit in {LIMITS} for no case measured")
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
