#!/usr/bin/env python3
"""Draws how often each value of a skewgen data set occurs, as an SVG bar chart.

Reads the data set on standard input and writes the chart to standard output:

    build/skewgen -outputlinecount 100000 | python3 tools/plot_distribution.py > doc/distribution.svg

Each value gets a bar for the share of the draws it took, and a marker for its
share of the corpus. Standard library only.
"""

import collections
import sys

# Corpus slots of each value with the default options (skewseed 22111100,
# randomhighint 20, digitcountskew 20): 400 slots, of which the seed gives 10 and 15
# extra room; the plain sequence 0..19 keeps 17 slots of each of 0..9 and 18 of the
# rest. See "THE SKEW" in doc/skewgen.1.
DEFAULT_CORPUS_SLOTS = {v: 17 for v in range(10)}
DEFAULT_CORPUS_SLOTS.update({v: 18 for v in range(11, 20)})
DEFAULT_CORPUS_SLOTS.update({10: 40, 15: 46})

WIDTH, HEIGHT = 760, 420
LEFT, RIGHT, TOP, BOTTOM = 70, 20, 50, 60
DRAWN_COLOUR = "#4c78a8"
CORPUS_COLOUR = "#e45756"


def read_counts(stream):
    """Returns (counts by value, number of values) of a data set, header skipped."""
    counts = collections.Counter()
    stream.readline()  # the header: the number of values that follow
    for line in stream:
        for field in line.rstrip("\n").split(","):
            if field:
                counts[int(float(field))] += 1
    return counts, sum(counts.values())


def nice_step(top):
    """A round tick step that gives four to ten ticks from 0 to `top`."""
    step = 0.1
    while top / step > 10:
        for factor in (2, 2.5, 2):
            step *= factor
            if top / step <= 10:
                break
    return step


def svg(counts, total, corpus_slots):
    values = sorted(set(counts) | set(corpus_slots))
    corpus_total = sum(corpus_slots.values())
    drawn = {v: 100.0 * counts[v] / total for v in values}
    expected = {v: 100.0 * s / corpus_total for v, s in corpus_slots.items()}
    top = max(list(drawn.values()) + list(expected.values())) * 1.1
    step = nice_step(top)
    top = step * (int(top / step) + 1)

    plot_w = WIDTH - LEFT - RIGHT
    plot_h = HEIGHT - TOP - BOTTOM
    slot_w = plot_w / len(values)

    def y(percent):
        return TOP + plot_h * (1 - percent / top)

    out = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" '
        f'viewBox="0 0 {WIDTH} {HEIGHT}" font-family="sans-serif" font-size="12">',
        f'<rect width="{WIDTH}" height="{HEIGHT}" fill="white"/>',
        f'<text x="{WIDTH / 2}" y="22" text-anchor="middle" font-size="15">'
        f"skewgen with the default options: {total:,} values drawn</text>",
    ]
    # Grid lines and the percentage axis.
    tick = 0.0
    while tick <= top + 1e-9:
        ty = y(tick)
        out.append(f'<line x1="{LEFT}" y1="{ty:.1f}" x2="{WIDTH - RIGHT}" y2="{ty:.1f}" '
                   f'stroke="#dddddd"/>')
        out.append(f'<text x="{LEFT - 6}" y="{ty + 4:.1f}" text-anchor="end">{tick:g} %</text>')
        tick += step
    out.append(f'<text transform="translate(18 {TOP + plot_h / 2}) rotate(-90)" '
               f'text-anchor="middle">share of the values</text>')

    for i, v in enumerate(values):
        x = LEFT + i * slot_w
        bar_y = y(drawn[v])
        out.append(f'<rect x="{x + slot_w * 0.2:.1f}" y="{bar_y:.1f}" width="{slot_w * 0.6:.1f}" '
                   f'height="{TOP + plot_h - bar_y:.1f}" fill="{DRAWN_COLOUR}">'
                   f"<title>{v}: drawn {drawn[v]:.2f} %</title></rect>")
        if v in expected:
            ey = y(expected[v])
            out.append(f'<line x1="{x + slot_w * 0.1:.1f}" y1="{ey:.1f}" '
                       f'x2="{x + slot_w * 0.9:.1f}" y2="{ey:.1f}" stroke="{CORPUS_COLOUR}" '
                       f'stroke-width="3"><title>{v}: corpus {expected[v]:.2f} %</title></line>')
        out.append(f'<text x="{x + slot_w / 2:.1f}" y="{TOP + plot_h + 16}" '
                   f'text-anchor="middle">{v}</text>')

    # Axes drawn last so the bars do not cover them.
    out.append(f'<line x1="{LEFT}" y1="{TOP}" x2="{LEFT}" y2="{TOP + plot_h}" stroke="black"/>')
    out.append(f'<line x1="{LEFT}" y1="{TOP + plot_h}" x2="{WIDTH - RIGHT}" '
               f'y2="{TOP + plot_h}" stroke="black"/>')
    out.append(f'<text x="{LEFT + plot_w / 2}" y="{HEIGHT - 22}" text-anchor="middle">'
               f"value</text>")

    legend_x, legend_y = WIDTH - RIGHT - 230, TOP + 8
    out.append(f'<rect x="{legend_x - 8}" y="{legend_y - 4}" width="232" height="44" '
               f'fill="white" stroke="#999999"/>')
    out.append(f'<rect x="{legend_x}" y="{legend_y + 2}" width="14" height="12" '
               f'fill="{DRAWN_COLOUR}"/>')
    out.append(f'<text x="{legend_x + 22}" y="{legend_y + 12}">share of the draws</text>')
    out.append(f'<line x1="{legend_x}" y1="{legend_y + 28}" x2="{legend_x + 14}" '
               f'y2="{legend_y + 28}" stroke="{CORPUS_COLOUR}" stroke-width="3"/>')
    out.append(f'<text x="{legend_x + 22}" y="{legend_y + 32}">share of the corpus</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    counts, total = read_counts(sys.stdin)
    if total == 0:
        sys.exit("plot_distribution.py: no values on standard input")
    sys.stdout.write(svg(counts, total, DEFAULT_CORPUS_SLOTS))


if __name__ == "__main__":
    main()
