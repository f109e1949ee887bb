#!/usr/bin/env python3
"""Times the Python module's draws against numpy's, in one run, and prints the table of
the speed section of doc/python.md.

Usage: python_bench.py [--values N] [--rounds R]
  with the module importable (bench/run.sh puts the build's on PYTHONPATH).

For each bound, Sampler.draw(N) of the default skew against
numpy.random.default_rng().integers(0, bound, N), an unskewed draw, and against
rng.choice(bound, N, p=weights) with the skew's exact probabilities (bounds 20 and 10^6
only: choice's cost grows with the bound). Each case runs in rounds, the cases of a
bound interleaved, and the median of the rounds is reported; the ratio is the
skewed draw's median over numpy's. Sampler.fill into an array made beforehand shows
the draw without the cost of a new array's first touch. Peak memory beyond the output
array is measured in a child process per case: its peak RSS in the draw (the peak set
back to the current RSS just before) less its RSS before and the array.
"""

import argparse
import os
import platform
import statistics
import subprocess
import sys
import time

import numpy as np

import skewgen

BOUNDS = [20, 10**6, 10**9]
CHOICE_BOUNDS = {20, 10**6}
NAMES = {20: "20", 10**6: "10^6", 10**9: "10^9"}


def weights(skew):
    p = np.array([skew.probability(v) for v in range(skew.bound)])
    return p / p.sum()  # exact already, but for the last bits of the sum


def cases(bound, n):
    skew = skewgen.Skew(bound=bound)
    sampler = skewgen.Sampler(skew, seed=1)
    rng = np.random.default_rng(1)
    out = np.empty(n, np.int64)
    made = {
        "skewgen draw": lambda: sampler.draw(n),
        "skewgen fill": lambda: sampler.fill(out),
        "numpy integers": lambda: rng.integers(0, bound, n),
    }
    if bound in CHOICE_BOUNDS:
        p = weights(skew)
        made["numpy choice(p=)"] = lambda: rng.choice(bound, n, p=p)
    return made


def timed(made, rounds):
    times = {name: [] for name in made}
    for name, run in made.items():
        run()  # warm: the first touch of the pools numpy and the allocator keep
    for _ in range(rounds):
        for name, run in made.items():
            start = time.perf_counter()
            run()
            times[name].append(time.perf_counter() - start)
    return {name: statistics.median(t) for name, t in times.items()}


CHILD = r"""
import sys
import numpy as np
import skewgen
bound, n, case = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
skew = skewgen.Skew(bound=bound)
sampler = skewgen.Sampler(skew, seed=1)
rng = np.random.default_rng(1)
if case == "numpy choice(p=)":
    p = np.array([skew.probability(v) for v in range(bound)])
    p /= p.sum()
def status(field):
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) << 10 for line in f if line.startswith(field + ":"))
# The peak from here on: Linux sets it back to the current size on "5" in clear_refs.
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")
before = status("VmRSS")
if case == "skewgen draw":
    out = sampler.draw(n)
elif case == "numpy integers":
    out = rng.integers(0, bound, n)
else:
    out = rng.choice(bound, n, p=p)
print(status("VmHWM") - before - out.nbytes)
"""


def extra_memory(bound, n, case):
    """Peak RSS a child gains in the draw, beyond the output array, in bytes."""
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1")
    out = subprocess.run([sys.executable, "-c", CHILD, str(bound), str(n), case], env=env,
                         stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300,
                         check=True)
    return int(out.stdout.split()[-1])


def ms(seconds):
    return f"{seconds * 1e3:.1f} ms"


def size(nbytes):
    nbytes = max(nbytes, 0)
    return f"{nbytes / 2**20:.1f} MiB" if nbytes >= 2**20 else f"{nbytes / 2**10:.0f} KiB"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--values", type=int, default=10**7)
    parser.add_argument("--rounds", type=int, default=9)
    args = parser.parse_args()
    n = args.values

    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                if line.startswith("model name")), platform.machine())
    print(f"python_bench: {n} values a draw, median of {args.rounds} rounds; {cpu}, "
          f"{os.cpu_count()} CPUs; Python {platform.python_version()}, numpy {np.__version__}")
    print()
    print("| bound | skewgen draw | skewgen fill | numpy integers | ratio | numpy choice(p=) "
          "| choice / draw | extra memory: draw, integers, choice(p=) |")
    print("| ----- | ------------ | ------------ | -------------- | ----- | ---------------- "
          "| ------------- | ---------------------------------------- |")
    for bound in BOUNDS:
        t = timed(cases(bound, n), args.rounds)
        memory = [extra_memory(bound, n, case) for case in ("skewgen draw", "numpy integers")]
        choice = t.get("numpy choice(p=)")
        if choice is not None:
            memory.append(extra_memory(bound, n, "numpy choice(p=)"))
        draw = t["skewgen draw"]
        row = [NAMES.get(bound, str(bound)), ms(draw), ms(t["skewgen fill"]),
               ms(t["numpy integers"]), f"{draw / t['numpy integers']:.2f}",
               ms(choice) if choice else "—", f"{choice / draw:.0f}x" if choice else "—",
               ", ".join(size(m) for m in memory)]
        print("| " + " | ".join(row) + " |")
    print()
    print("ratio: skewgen draw over numpy integers. choice / draw: how many times faster the "
          "skewed draw is.")


if __name__ == "__main__":
    main()
