#!/usr/bin/env python3
"""Draws the chart of a real insert-heavy run of skewgen.GrowingKeySampler, log-log,
as an SVG: the share of the draws that each key age took (0 the newest key at the
time of the draw) against the exact law over the run.

Writes the chart to standard output; the Python module must be on PYTHONPATH:

    PYTHONPATH=build/python python3 tools/plot_growth.py > doc/growth.svg

The run is the one doc/distributions.md shows: the newest keys the likeliest, Zipf
with exponent 0.99 over 1000 keys to start with, ten million operations from seed 42,
stream 0, of which every 20th inserts a key and the others draw one. The exact law of
the run is the mean, over its draws, of the probability of each age at the count of
the draw: (age + 1)^-0.99 / H(n, 0.99) for ages below n. Ages 0 to 99 are shown one by
one; beyond, each point is a bin of ages 1.25 times as wide as the one before, at the
share an age of it took on average. Standard library, numpy and the module only.
"""

import math

import numpy as np

import loglog_chart
import skewgen

START, S, OPERATIONS, INSERT_EVERY = 1000, 0.99, 10**7, 20


def run():
    """Returns the ages of the run's draws and the count at each of its batches of
    draws, with the draws made at it."""
    sampler = skewgen.GrowingKeySampler(skewgen.Zipf(START, S), seed=42, likeliest="newest")
    batches = OPERATIONS // INSERT_EVERY
    per_batch = INSERT_EVERY - 1
    ages = np.empty(batches * per_batch, np.int64)
    counts = np.empty(batches, np.int64)
    for i in range(batches):
        n = sampler.n
        counts[i] = n
        ages[i * per_batch:(i + 1) * per_batch] = n - 1 - sampler.draw(per_batch)
        sampler.insert()
    return ages, counts, per_batch


def bins(largest):
    """Returns the bins of ages as (first, last), last included."""
    result = []
    first = 0
    while first < largest:
        last = first if first < 100 else min(largest - 1, max(first, int(first * 1.25)))
        result.append((first, last))
        first = last + 1
    return result


def main():
    ages, counts, per_batch = run()
    largest = int(counts.max())
    drawn = np.bincount(ages, minlength=largest)
    # (a + 1)^-s summed over ages below each a, and H(n, s) at each count of the run.
    weights = np.arange(1, largest + 1, dtype=np.float64) ** -S
    below = np.concatenate(([0.0], np.cumsum(weights)))
    harmonic = below[counts]
    chart = []
    for first, last in bins(largest):
        width = last - first + 1
        top = np.minimum(counts, last + 1)
        bottom = np.minimum(counts, first)
        exact = float(np.sum((below[top] - below[bottom]) / harmonic)) / counts.size / width
        share = drawn[first:last + 1].sum() / ages.size / width
        chart.append((math.sqrt((first + 1) * (last + 1)), share, exact))

    loglog_chart.write(
        chart, math.ceil(math.log10(largest)),
        f"Latest keys, Zipf 0.99: 10**7 operations, 5 % inserts, 1000 to {largest + 1} keys "
        "(log-log)", "key age + 1 (1 the newest key at the draw)",
        "exact: the mean over the draws of (age + 1)^-0.99 / H(n, 0.99) at their count n")


if __name__ == "__main__":
    main()
