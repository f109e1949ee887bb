#!/usr/bin/env python3
"""Draws how often each value of a skewgen data set occurs, as an SVG bar chart.

Usage: plot_distribution.py [OPTION...] < DATA > CHART.svg

Reads the data set on standard input and writes the chart to standard output. The
options are skewgen's own, those of the run that made the data set, written as the
program takes them (-name value or -name=value, one dash or two); options left out
take the program's defaults. From -skewseed, -randomhighint and -digitcountskew the
skewgen Python module works out each value's exact share of the corpus, which the
chart marks beside the share of the draws; -outputlinecount and -valueperline change
no share, and are taken so that a run's options can be given as they are. Without the
module (on PYTHONPATH, as build/python of a build), the chart has the drawn shares
alone and says so. The chart names the options it was given.

    build/skewgen -outputlinecount 100000 |
      PYTHONPATH=build/python python3 tools/plot_distribution.py > doc/distribution.svg

With up to MAX_BARS values each gets a bar; with more, only the skewed values (without
the module, the most drawn) get one, and a last bar shows the share of each of the
others on average. Standard library only, besides the module.
"""

import collections
import math
import re
import sys

try:
    import skewgen
except ImportError:
    skewgen = None

PROGRAM = "plot_distribution.py"
# The program's options and defaults, and the precision it takes in place of one out
# of range.
DEFAULTS = {"skewseed": 22111100, "outputlinecount": 100, "randomhighint": 20,
            "valueperline": 10, "digitcountskew": 20}
PRECISION_RANGE = range(10, 300)
SHOWN = ("skewseed", "randomhighint", "digitcountskew")  # the options the shares follow
MAX_BARS = 50
LABEL_EVERY = 5  # above 25 bars, a label under every fifth bar, so that they do not overlap
TOP_DRAWN = 10  # bars for the most drawn values of a wide bound, without the module

WIDTH, HEIGHT = 760, 440
LEFT, RIGHT, TOP, BOTTOM = 70, 20, 70, 60
DRAWN_COLOUR = "#4c78a8"
CORPUS_COLOUR = "#e45756"


class UsageError(Exception):
    pass


def parse_value(name, text):
    """Returns the integer that the program reads from text for option name."""
    sign, digits = 1, text
    if digits[:1] in ("+", "-") and name != "skewseed":
        sign, digits = (-1 if digits[0] == "-" else 1), digits[1:]
    base = 10
    prefix = digits[:2].lower()
    if prefix in ("0x", "0o", "0b"):
        base, digits = {"0x": 16, "0o": 8, "0b": 2}[prefix], digits[2:]
        digits = digits[1:] if digits.startswith("_") else digits
    elif len(digits) > 1 and digits[0] == "0":
        base, digits = 8, digits[1:]
    allowed = "0123456789abcdef"[:base]
    if not re.fullmatch(f"[{allowed}]+(_[{allowed}]+)*", digits, re.IGNORECASE):
        raise UsageError(f'invalid value "{text}" for flag -{name}')
    value = sign * int(digits.replace("_", ""), base)
    low, high = (0, 2**64 - 1) if name == "skewseed" else (-(2**63), 2**63 - 1)
    if not low <= value <= high:
        raise UsageError(f'invalid value "{text}" for flag -{name}: out of range')
    return value


def parse_options(args):
    """Returns (the options, those given) from skewgen's command-line options."""
    options, given = dict(DEFAULTS), []
    args = list(args)
    while args:
        arg = args.pop(0)
        match = re.fullmatch(r"--?([a-z]+)(?:=(.*))?", arg)
        if not match or match[1] not in DEFAULTS:
            raise UsageError(f"not an option of skewgen's: {arg}")
        name, value = match[1], match[2]
        if value is None:
            if not args:
                raise UsageError(f"flag needs an argument: -{name}")
            value = args.pop(0)
        options[name] = parse_value(name, value)
        if name not in given:
            given.append(name)
    if options["randomhighint"] < 1:
        raise UsageError("-randomhighint must be at least 1")
    if options["digitcountskew"] not in PRECISION_RANGE:
        options["digitcountskew"] = DEFAULTS["digitcountskew"]  # as the program does
    return options, given


def read_counts(stream):
    """Returns (counts by value, number of values) of a data set, header skipped."""
    counts = collections.Counter()
    stream.readline()  # the header: the number of values that follow
    for line in stream:
        for field in line.rstrip("\n").split(","):
            if field:
                counts[int(float(field))] += 1
    return counts, sum(counts.values())


def exact_shares(options):
    """Returns (each value's exact share, the skewed values) of the options' skew, or
    (None, None) without the module."""
    if skewgen is None:
        return None, None
    try:
        skew = skewgen.Skew(options["skewseed"], options["randomhighint"],
                            options["digitcountskew"])
    except (ValueError, MemoryError) as e:
        raise UsageError(f"these options make no skew: {e}") from None
    return skew.probability, sorted({s.value for s in skew.skewed_values})


def nice_step(top):
    """A round tick step that gives four to ten ticks from 0 to `top`."""
    step = 10.0 ** (math.floor(math.log10(top)) - 1)
    while top / step > 10:
        for factor in (2, 2.5, 2):
            step *= factor
            if top / step <= 10:
                break
    return step


def bars(counts, total, bound, probability, skewed):
    """Returns [(label, drawn %, exact % or None)] for the chart."""
    wide = bound > MAX_BARS
    if not wide:
        values = range(bound)
    elif skewed is not None:
        values = skewed
    else:
        values = sorted(v for v, _ in counts.most_common(TOP_DRAWN))
    out = [(str(v), 100.0 * counts[v] / total,
            None if probability is None else 100.0 * probability(v)) for v in values]
    if wide:
        others = bound - len(values)
        drawn = total - sum(counts[v] for v in values)
        exact = None
        if probability is not None:
            exact = 100.0 * (1 - sum(probability(v) for v in values)) / others
        out.append(("others", 100.0 * drawn / total / others, exact))
    return out


def svg(chart, total, options, given, exact):
    top = max(max(d, e or 0) for _, d, e in chart) * 1.1
    step = nice_step(top)
    top = step * (int(top / step) + 1)
    plot_w = WIDTH - LEFT - RIGHT
    plot_h = HEIGHT - TOP - BOTTOM
    slot_w = plot_w / len(chart)

    def y(percent):
        return TOP + plot_h * (1 - percent / top)

    named = " ".join(f"-{n} {options[n]}" for n in SHOWN)
    if not given:
        named += " (the defaults)"
    note = ("the marks: each value's exact share of the corpus, from the skewgen module"
            if exact else "no exact shares: the Python module skewgen was not found")
    out = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" '
        f'viewBox="0 0 {WIDTH} {HEIGHT}" font-family="sans-serif" font-size="12">',
        f'<rect width="{WIDTH}" height="{HEIGHT}" fill="white"/>',
        f'<text x="{WIDTH / 2}" y="22" text-anchor="middle" font-size="15">'
        f"skewgen {named}: {total:,} values drawn</text>",
        f'<text x="{WIDTH / 2}" y="42" text-anchor="middle" fill="#555555">{note}</text>',
    ]
    for i in range(round(top / step) + 1):
        ty = y(i * step)
        out.append(f'<line x1="{LEFT}" y1="{ty:.1f}" x2="{WIDTH - RIGHT}" y2="{ty:.1f}" '
                   f'stroke="#dddddd"/>')
        out.append(f'<text x="{LEFT - 6}" y="{ty + 4:.1f}" text-anchor="end">'
                   f"{i * step:.4g} %</text>")
    out.append(f'<text transform="translate(18 {TOP + plot_h / 2}) rotate(-90)" '
               f'text-anchor="middle">share of the values</text>')

    for i, (label, drawn, expected) in enumerate(chart):
        x = LEFT + i * slot_w
        bar_y = y(drawn)
        out.append(f'<rect x="{x + slot_w * 0.2:.1f}" y="{bar_y:.1f}" width="{slot_w * 0.6:.1f}" '
                   f'height="{TOP + plot_h - bar_y:.1f}" fill="{DRAWN_COLOUR}">'
                   f"<title>{label}: drawn {drawn:.3g} %</title></rect>")
        if expected is not None:
            ey = y(expected)
            out.append(f'<line x1="{x + slot_w * 0.1:.1f}" y1="{ey:.1f}" '
                       f'x2="{x + slot_w * 0.9:.1f}" y2="{ey:.1f}" stroke="{CORPUS_COLOUR}" '
                       f'stroke-width="3"><title>{label}: corpus {expected:.3g} %</title></line>')
        if len(chart) <= 25 or i % LABEL_EVERY == 0 or label == "others":
            out.append(f'<text x="{x + slot_w / 2:.1f}" y="{TOP + plot_h + 16}" '
                       f'text-anchor="middle">{label}</text>')

    # Axes drawn last so the bars do not cover them.
    out.append(f'<line x1="{LEFT}" y1="{TOP}" x2="{LEFT}" y2="{TOP + plot_h}" stroke="black"/>')
    out.append(f'<line x1="{LEFT}" y1="{TOP + plot_h}" x2="{WIDTH - RIGHT}" '
               f'y2="{TOP + plot_h}" stroke="black"/>')
    out.append(f'<text x="{LEFT + plot_w / 2}" y="{HEIGHT - 22}" text-anchor="middle">'
               f"value</text>")

    legend_x, legend_y = WIDTH - RIGHT - 230, TOP + 8
    out.append(f'<rect x="{legend_x - 8}" y="{legend_y - 4}" width="232" '
               f'height="{44 if exact else 24}" fill="white" stroke="#999999"/>')
    out.append(f'<rect x="{legend_x}" y="{legend_y + 2}" width="14" height="12" '
               f'fill="{DRAWN_COLOUR}"/>')
    out.append(f'<text x="{legend_x + 22}" y="{legend_y + 12}">share of the draws</text>')
    if exact:
        out.append(f'<line x1="{legend_x}" y1="{legend_y + 28}" x2="{legend_x + 14}" '
                   f'y2="{legend_y + 28}" stroke="{CORPUS_COLOUR}" stroke-width="3"/>')
        out.append(f'<text x="{legend_x + 22}" y="{legend_y + 32}">share of the corpus</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main(argv):
    try:
        options, given = parse_options(argv[1:])
        probability, skewed = exact_shares(options)
    except UsageError as e:
        print(f"{PROGRAM}: {e}\nusage: {PROGRAM} [skewgen's options] < DATA > CHART.svg",
              file=sys.stderr)
        return 2
    counts, total = read_counts(sys.stdin)
    if total == 0:
        print(f"{PROGRAM}: no values on standard input", file=sys.stderr)
        return 1
    bound = options["randomhighint"]
    outside = sorted(v for v in counts if not 0 <= v < bound)
    if outside:
        print(f"{PROGRAM}: the data set holds {outside[0]}, outside 0 .. {bound - 1}: it was "
              "not made with these options", file=sys.stderr)
        return 1
    chart = bars(counts, total, bound, probability, skewed)
    sys.stdout.write(svg(chart, total, options, given, probability is not None))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
