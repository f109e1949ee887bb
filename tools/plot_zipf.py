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
import sys

import numpy as np

import skewgen

N, S, DRAWS = 10**6, 0.99, 10**7
WIDTH, HEIGHT = 760, 480
LEFT, RIGHT, TOP, BOTTOM = 80, 20, 50, 60
DRAWN_COLOUR = "#4c78a8"
EXACT_COLOUR = "#e45756"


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

    low = math.floor(math.log10(min(p for _, _, p in chart))) - 0.2
    high = math.log10(max(p for _, _, p in chart)) + 0.2
    plot_w, plot_h = WIDTH - LEFT - RIGHT, HEIGHT - TOP - BOTTOM

    def x(rank):
        return LEFT + plot_w * math.log10(rank) / math.log10(N)

    def y(share):
        return TOP + plot_h * (high - math.log10(share)) / (high - low)

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" '
           f'viewBox="0 0 {WIDTH} {HEIGHT}" font-family="sans-serif" font-size="12">',
           '<rect width="100%" height="100%" fill="white"/>',
           f'<text x="{WIDTH / 2}" y="24" text-anchor="middle" font-size="15">'
           f'skewgen.Zipf(10**6, 0.99): 10**7 keys of seed 42, by rank (log-log)</text>']
    for decade in range(0, 7):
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
               'rank (key + 1)</text>')
    out.append(f'<text x="18" y="{TOP + plot_h / 2}" text-anchor="middle" '
               f'transform="rotate(-90 18 {TOP + plot_h / 2})">share of the draws</text>')
    line = " ".join(f"{x(r):.1f},{y(p):.1f}" for r, _, p in chart)
    out.append(f'<polyline points="{line}" fill="none" stroke="{EXACT_COLOUR}" '
               'stroke-width="2"/>')
    for rank, drawn, _ in chart:
        if drawn > 0:
            out.append(f'<circle cx="{x(rank):.1f}" cy="{y(drawn):.1f}" r="2.5" '
                       f'fill="{DRAWN_COLOUR}"/>')
    legend_y = TOP + plot_h - 40
    out.append(f'<circle cx="{LEFT + 20}" cy="{legend_y}" r="3" fill="{DRAWN_COLOUR}"/>')
    out.append(f'<text x="{LEFT + 30}" y="{legend_y + 4}">drawn</text>')
    out.append(f'<line x1="{LEFT + 12}" y1="{legend_y + 20}" x2="{LEFT + 28}" '
               f'y2="{legend_y + 20}" stroke="{EXACT_COLOUR}" stroke-width="2"/>')
    out.append(f'<text x="{LEFT + 30}" y="{legend_y + 24}">exact: (rank)^-0.99 / H(10^6, 0.99)'
               '</text>')
    out.append("</svg>")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
