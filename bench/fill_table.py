#!/usr/bin/env python3
"""Prints the table of the library's bulk fill against its floor, from the JSON that the
micro-benchmarks write when run with repetitions.

Usage: skewgen_micro_bench --benchmark_filter='BM_(Sampler|Floor)Fill/' \\
         --benchmark_repetitions=R --benchmark_enable_random_interleaving=true \\
         --benchmark_format=json | fill_table.py

The repetitions of every case run in random order, so that a drift of the machine's
speed falls on the fill and its floor alike; each figure is the median of a case's
repetitions, and the ratio is the fill's median over the floor's.
"""

import json
import statistics
import sys


def main():
    report = json.load(sys.stdin)
    times = {}  # (name, bound) -> ns a value of each repetition
    for run in report["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        name, bound = run["run_name"].split("/")
        times.setdefault((name, int(bound)), []).append(1e9 / run["items_per_second"])
    bounds = sorted({bound for _, bound in times})
    print("| bound | fill, ns a value | floor, ns a value | ratio | repetitions |")
    print("| ----- | ---------------- | ----------------- | ----- | ----------- |")
    for bound in bounds:
        fill = statistics.median(times[("BM_SamplerFill", bound)])
        floor = statistics.median(times[("BM_FloorFill", bound)])
        print(f"| {bound} | {fill:.2f} | {floor:.2f} | {fill / floor:.2f} "
              f"| {len(times[('BM_SamplerFill', bound)])} |")


if __name__ == "__main__":
    main()
