"""The log-log chart of tools/plot_zipf.py and tools/plot_growth.py, as an SVG: the
share of the draws that each point took, as dots, against its exact probability, as
a line, over decades of the x axis. Standard library only.
"""

import math
import sys

WIDTH, HEIGHT = 760, 480
LEFT, RIGHT, TOP, BOTTOM = 80, 20, 50, 60
DRAWN_COLOUR = "#4c78a8"
EXACT_COLOUR = "#e45756"


def write(chart, decades, title, x_label, exact_label):
    """Writes to standard output the chart of `chart`, (x, drawn share, exact
    probability) a point, x from 1 to 10^decades."""
    low = math.floor(math.log10(min(p for _, _, p in chart))) - 0.2
    high = math.log10(max(p for _, _, p in chart)) + 0.2
    plot_w, plot_h = WIDTH - LEFT - RIGHT, HEIGHT - TOP - BOTTOM

    def x(value):
        return LEFT + plot_w * math.log10(value) / decades

    def y(share):
        return TOP + plot_h * (high - math.log10(share)) / (high - low)

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" '
           f'viewBox="0 0 {WIDTH} {HEIGHT}" font-family="sans-serif" font-size="12">',
           '<rect width="100%" height="100%" fill="white"/>',
           f'<text x="{WIDTH / 2}" y="24" text-anchor="middle" font-size="15">{title}</text>']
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
               f'{x_label}</text>')
    out.append(f'<text x="18" y="{TOP + plot_h / 2}" text-anchor="middle" '
               f'transform="rotate(-90 18 {TOP + plot_h / 2})">share of the draws</text>')
    line = " ".join(f"{x(v):.1f},{y(p):.1f}" for v, _, p in chart)
    out.append(f'<polyline points="{line}" fill="none" stroke="{EXACT_COLOUR}" '
               'stroke-width="2"/>')
    for value, drawn, _ in chart:
        if drawn > 0:
            out.append(f'<circle cx="{x(value):.1f}" cy="{y(drawn):.1f}" r="2.5" '
                       f'fill="{DRAWN_COLOUR}"/>')
    legend_y = TOP + plot_h - 40
    out.append(f'<circle cx="{LEFT + 20}" cy="{legend_y}" r="3" fill="{DRAWN_COLOUR}"/>')
    out.append(f'<text x="{LEFT + 30}" y="{legend_y + 4}">drawn</text>')
    out.append(f'<line x1="{LEFT + 12}" y1="{legend_y + 20}" x2="{LEFT + 28}" '
               f'y2="{legend_y + 20}" stroke="{EXACT_COLOUR}" stroke-width="2"/>')
    out.append(f'<text x="{LEFT + 30}" y="{legend_y + 24}">{exact_label}</text>')
    out.append("</svg>")
    sys.stdout.write("\n".join(out) + "\n")
