#!/usr/bin/env python3
"""Times skewgen.Histogram against numpy's choice(p=) on the same weights, in one run,
and prints the table of the histogram section of doc/python.md.

Usage: histogram_python_bench.py [--values N] [--rounds R]
  with the module importable (bench/run.sh puts the build's on PYTHONPATH).

For each number of keys, a listing of that many keys spread over 0 .. 10^9 - 1 with
Zipf-shaped weights (the key of rank i, from 1, weighs 1 / i, the ranks shuffled over
the keys, as a measured trace's counts would be). Set-up: skewgen.Histogram(keys,
weights) against numpy's p = weights / weights.sum(), the least choice needs. Draws:
KeySampler.draw(N) against rng.choice(keys, N, p=p), each the median of R rounds.
Memory, in a child process per case: what the histogram keeps (its RSS after the
set-up less before, the listing's arrays made beforehand), the peak of its set-up
beyond that, and the peak of a draw beyond its output array, for both.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

import numpy as np

import skewgen

KEYS = [10**3, 10**5, 10**7]
NAMES = {10**3: "10^3", 10**5: "10^5", 10**7: "10^7"}


def listing(count):
    random = np.random.default_rng(count)
    spacing = 10**9 // count
    keys = np.arange(count, dtype=np.int64) * spacing + random.integers(0, spacing, count)
    weights = 1.0 / np.arange(1, count + 1)
    random.shuffle(weights)
    return keys, weights


def median_seconds(run, rounds):
    run()  # warm: the first touch of the pools numpy and the allocator keep
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


CHILD = r"""
import sys
import numpy as np
import skewgen
sys.path.insert(0, sys.argv[4])
from histogram_python_bench import listing
count, n, case = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
keys, weights = listing(count)
def status(field):
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) << 10 for line in f if line.startswith(field + ":"))
def reset_peak():
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
reset_peak()
before = status("VmRSS")
if case == "skewgen":
    made = skewgen.Histogram(keys, weights)
else:
    made = weights / weights.sum()
kept = status("VmRSS") - before
setup_peak = status("VmHWM") - before - kept
reset_peak()
before = status("VmRSS")
if case == "skewgen":
    out = skewgen.KeySampler(made, 1).draw(n)
else:
    out = np.random.default_rng(1).choice(keys, n, p=made)
print(kept, setup_peak, status("VmHWM") - before - out.nbytes)
"""


def memory(count, n, case):
    """What a child keeps after the set-up, its set-up's peak beyond that and its draw's
    peak beyond the output, in bytes."""
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1")
    here = os.path.dirname(os.path.abspath(__file__))
    out = subprocess.run([sys.executable, "-c", CHILD, str(count), str(n), case, here], env=env,
                         stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600,
                         check=True)
    return [int(x) for x in out.stdout.split()[-3:]]


def size(nbytes):
    nbytes = max(nbytes, 0)
    return f"{nbytes / 2**20:.1f} MiB" if nbytes >= 2**20 else f"{nbytes / 2**10:.0f} KiB"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--values", type=int, default=10**7)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    n = args.values
    print(f"{n} values a draw, medians of {args.rounds} rounds")
    print()
    print("| keys | | set-up | ns a value | kept | set-up peak beyond | draw peak beyond |")
    print("| ---: | --- | ---: | ---: | ---: | ---: | ---: |")
    for count in KEYS:
        keys, weights = listing(count)
        histogram = skewgen.Histogram(keys, weights)
        sampler = skewgen.KeySampler(histogram, 1)
        p = weights / weights.sum()
        rng = np.random.default_rng(1)
        rows = {
            "skewgen": (lambda: skewgen.Histogram(keys, weights), lambda: sampler.draw(n)),
            "numpy choice(p=)": (lambda: weights / weights.sum(),
                                 lambda: rng.choice(keys, n, p=p)),
        }
        for name, (setup, draw) in rows.items():
            setup_time = median_seconds(setup, args.rounds)
            draw_time = median_seconds(draw, args.rounds)
            kept, setup_peak, draw_peak = memory(count, n, "skewgen" if name == "skewgen" else "numpy")
            print(f"| {NAMES[count]} | {name} | {setup_time * 1e3:.2f} ms | "
                  f"{draw_time / n * 1e9:.2f} | {size(kept)} | {size(setup_peak)} | "
                  f"{size(draw_peak)} |")


if __name__ == "__main__":
    main()
