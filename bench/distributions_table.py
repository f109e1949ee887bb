#!/usr/bin/env python3
"""Prints the tables of the key distributions' benchmarks, from the JSON that
skewgen_distributions_bench writes when run with repetitions in random order.

Usage: skewgen_distributions_bench --benchmark_repetitions=R \\
         --benchmark_enable_random_interleaving=true --benchmark_format=json |
         distributions_table.py

Each figure is the median of a case's repetitions. The Zipf fill is set against two
rejection-inversion samplers of the same n and s, the usual form (expm1 and log1p)
and the lean one (a log and an exp a draw, 1/(1 - s) worked out once), and, where
n <= 2^16, against the floor of one draw and one read of a table of n entries.
"""

import json
import statistics
import sys


def main():
    report = json.load(sys.stdin)
    times = {}  # (name, n, s) -> ns a value, or us a set-up, of each repetition
    for run in report["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        name, n, s = run["run_name"].split("/")
        figure = 1e9 / run["items_per_second"] if "items_per_second" in run else run["real_time"]
        times.setdefault((name, int(n), int(s)), []).append(figure)
    median = {key: statistics.median(values) for key, values in times.items()}
    print("| n | s | Zipf fill, ns a value | rejection-inversion, log1p | ratio "
          "| lean rejection-inversion | ratio | table floor | ratio | set-up, us |")
    print("| - | - | --------------------- | -------------------------- | ----- "
          "| ------------------------ | ----- | ----------- | ----- | ---------- |")
    for name, n, s in sorted(k for k in median if k[0] == "BM_ZipfFill"):
        fill = median[(name, n, s)]
        inversion = median[("BM_RejectionInversionFill", n, s)]
        lean = median[("BM_LeanRejectionInversionFill", n, s)]
        floor = median.get(("BM_TableFloorFill", n, 0))
        floor_cells = f"{floor:.2f} | {fill / floor:.2f}" if floor else "- | -"
        setup = median[("BM_ZipfSetUp", n, s)]
        print(f"| {n} | {s / 100:g} | {fill:.2f} | {inversion:.2f} | {fill / inversion:.2f} "
              f"| {lean:.2f} | {fill / lean:.2f} | {floor_cells} | {setup:.0f} |")
    for name in ("BM_ScrambledZipfFill", "BM_HotspotFill"):
        for (other, n, s), figure in sorted(median.items()):
            if other == name:
                print(f"{name[3:]} at n = {n}{f', s = {s / 100:g}' if s else ''}: "
                      f"{figure:.2f} ns a value")


if __name__ == "__main__":
    main()
