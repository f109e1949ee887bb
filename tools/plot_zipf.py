#!/usr/bin/env python3
"""Draws the rank-frequency chart of a real run of skewgen.Zipf, log-log, as an SVG:
the share of the draws that each rank took against its exact probability.

Writes the chart to standard output; the Python module must be on PYTHONPATH:

    PYTHONPATH=build/python python3 tools/plot_zipf.py > doc/zipf.svg

The run is the one doc/distributions.md shows: Zipf over 10^6 keys with exponent
0.99, ten million keys from seed 42, stream 0. Ranks 1 to 100 are drawn one by one;
beyond, each point is a bin of ranks 1.25 times as wide as the one before, at the
share a rank of it took on average. Standard library, numpy and the module only.
"""

import math

import numpy as np

import loglog_chart
import skewgen

N, S, DRAWS = 10**6, 0.99, 10**7


def points(counts, zipf):
    """Returns (rank, drawn share of a rank, exact probability of a rank) for each
    point: single ranks up to 100, then geometric bins."""
    result = []
    first = 1
    while first <= N:
        last = first if first <= 100 else min(N, max(first, int(first * 1.25)))
        ranks = range(first, last + 1)
        drawn = counts[first - 1:last].sum() / DRAWS / len(ranks)
        exact = sum(zipf.probability(r - 1) for r in ranks) / len(ranks)
        result.append((math.sqrt(first * last), drawn, exact))
        first = last + 1
    return result


def main():
    zipf = skewgen.Zipf(N, S)
    keys = skewgen.KeySampler(zipf, 42).draw(DRAWS)
    counts = np.bincount(keys, minlength=N)
    chart = points(counts, zipf)

    loglog_chart.write(
        chart, 6, "skewgen.Zipf(10**6, 0.99): 10**7 keys of seed 42, by rank (log-log)",
        "rank (key + 1)", "exact: (rank)^-0.99 / H(10^6, 0.99)")


if __name__ == "__main__":
    main()
