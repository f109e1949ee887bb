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
import sys

import numpy as np

import skewgen

START, S, OPERATIONS, INSERT_EVERY = 1000, 0.99, 10**7, 20
WIDTH, HEIGHT = 760, 480
LEFT, RIGHT, TOP, BOTTOM = 80, 20, 50, 60
DRAWN_COLOUR = "#4c78a8"
EXACT_COLOUR = "#e45756"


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

    low = math.floor(math.log10(min(p for _, _, p in chart))) - 0.2
    high = math.log10(max(p for _, _, p in chart)) + 0.2
    plot_w, plot_h = WIDTH - LEFT - RIGHT, HEIGHT - TOP - BOTTOM
    decades = math.ceil(math.log10(largest))

    def x(age_plus_one):
        return LEFT + plot_w * math.log10(age_plus_one) / decades

    def y(share):
        return TOP + plot_h * (high - math.log10(share)) / (high - low)

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" '
           f'viewBox="0 0 {WIDTH} {HEIGHT}" font-family="sans-serif" font-size="12">',
           '<rect width="100%" height="100%" fill="white"/>',
           f'<text x="{WIDTH / 2}" y="24" text-anchor="middle" font-size="15">'
           f'Latest keys, Zipf 0.99: 10**7 operations, 5 % inserts, 1000 to {largest + 1} '
           'keys (log-log)</text>']
    for decade in range(0, decades + 1):
        px = x(10**decade)
        out.append(f'<line x1="{px:.1f}" y1="{TOP}" x2="{px:.1f}" y2="{TOP + plot_h}" '
                   'stroke="#ddd"/>')
        out.append(f'<text x="{px:.1f}" y="{TOP + plot_h + 18}" text-anchor="middle">'
                   f'10^{decade}</text>')
    for decade in range(math.ceil(low), math.floor(high) + 1):
        py = y(10**decade)
        out.append(f'<line x1="{LEFT}" y1="{py:.1f}" x2="{LEFT + plot_w}" y2="{py:.1f}" '
                   'stroke="#ddd"/>')
        out.append(f'<text x="{LEFT - 8}" y="{py + 4:.1f}" text-anchor="end">10^{decade}</text>')
    out.append(f'<text x="{LEFT + plot_w / 2}" y="{HEIGHT - 15}" text-anchor="middle">'
               'key age + 1 (1 the newest key at the draw)</text>')
    out.append(f'<text x="18" y="{TOP + plot_h / 2}" text-anchor="middle" '
               f'transform="rotate(-90 18 {TOP + plot_h / 2})">share of the draws</text>')
    line = " ".join(f"{x(a):.1f},{y(p):.1f}" for a, _, p in chart)
    out.append(f'<polyline points="{line}" fill="none" stroke="{EXACT_COLOUR}" '
               'stroke-width="2"/>')
    for age, share, _ in chart:
        if share > 0:
            out.append(f'<circle cx="{x(age):.1f}" cy="{y(share):.1f}" r="2.5" '
                       f'fill="{DRAWN_COLOUR}"/>')
    legend_y = TOP + plot_h - 40
    out.append(f'<circle cx="{LEFT + 20}" cy="{legend_y}" r="3" fill="{DRAWN_COLOUR}"/>')
    out.append(f'<text x="{LEFT + 30}" y="{legend_y + 4}">drawn</text>')
    out.append(f'<line x1="{LEFT + 12}" y1="{legend_y + 20}" x2="{LEFT + 28}" '
               f'y2="{legend_y + 20}" stroke="{EXACT_COLOUR}" stroke-width="2"/>')
    out.append(f'<text x="{LEFT + 30}" y="{legend_y + 24}">exact: the mean over the draws of '
               '(age + 1)^-0.99 / H(n, 0.99) at their count n</text>')
    out.append("</svg>")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
