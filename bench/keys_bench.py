#!/usr/bin/env python3
"""Times skewgen-keys against its floors (bench/keys_floor.cpp) and prints a Markdown
table: runs into /dev/null, interleaved in pairs (program, floor, program, ...) after
a warm-up of each, each ratio the median of the pairs' ratios. The speed-up of 8
threads is the median over rounds of (program with 1 thread / with 8) over (floor
with 1 thread / with 8), each round running all four. Peak memory is GNU time's
maximum resident set size of one run.

Usage: keys_bench.py SKEWGEN_KEYS KEYS_FLOOR [PAIRS]
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

DEVNULL = os.open(os.devnull, os.O_RDWR)
SPAWN_ACTIONS = [(os.POSIX_SPAWN_DUP2, DEVNULL, fd) for fd in (0, 1, 2)]
ZIPF = ["--distribution", "zipf", "--keys", "1e9", "--exponent", "0.99"]


def timed(argv):
    start = time.monotonic_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=SPAWN_ACTIONS)
    _, status, _ = os.wait4(pid, 0)
    seconds = (time.monotonic_ns() - start) / 1e9
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"keys_bench.py: {' '.join(argv)} failed")
    return seconds


def rounds(count, *commands):
    for argv in commands:
        timed(argv)
    return [[timed(argv) for argv in commands] for _ in range(count)]


def peak_mib(argv):
    gnu_time = shutil.which("time", path="/usr/bin:/bin")
    if gnu_time is None:
        return "—"
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run([gnu_time, "-f", "%M", "-o", report.name] + argv, stdout=DEVNULL,
                       stderr=DEVNULL, check=True)
        return f"{int(report.read().split()[-1]) / 1024:.1f} MiB"


def ms(seconds):
    return f"{seconds * 1e3:.0f} ms"


def main():
    program, floor = sys.argv[1], sys.argv[2]
    pairs = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    table = []

    def compare(case, argv, floor_argv):
        runs = rounds(pairs, argv, floor_argv)
        ratio = statistics.median(a / b for a, b in runs)
        table.append((case, ms(statistics.median(a for a, _ in runs)),
                      ms(statistics.median(b for _, b in runs)), f"{ratio:.2f}",
                      peak_mib(argv)))

    raw_keys = 10**8
    compare(f"raw int64, 10^8 keys, 1 thread, against Fill alone",
            [program] + ZIPF + ["--count", "1e8", "--format", "raw", "--threads", "1"],
            [floor, "fill", str(raw_keys)])
    compare("CSV, 2 x 10^6 rows of 10 columns, 1 thread, against Fill + std::to_chars",
            [program] + ZIPF + ["--count", "2e6", "--columns", "10", "--threads", "1"],
            [floor, "csv", "2e7", "10"])

    csv = [program] + ZIPF + ["--count", "1e7", "--columns", "10"]
    runs = rounds(max(3, pairs // 2), csv + ["--threads", "1"], csv + ["--threads", "8"],
                  [floor, "threads", "1e8", "1"], [floor, "threads", "1e8", "8"])
    program_speedup = statistics.median(r[0] / r[1] for r in runs)
    floor_speedup = statistics.median(r[2] / r[3] for r in runs)
    ratio = statistics.median((r[0] / r[1]) / (r[2] / r[3]) for r in runs)
    table.append(("CSV, 10^7 rows of 10 columns, speed-up of 8 threads over 1, against "
                  "8 plain threads of Fill",
                  f"{program_speedup:.2f} x", f"{floor_speedup:.2f} x", f"{ratio:.2f}",
                  peak_mib(csv + ["--threads", "8"])))
    table.append(("memory: CSV, 10^8 rows of 10 columns (10^9 keys), 8 threads", "—", "—", "—",
                  peak_mib([program] + ZIPF + ["--count", "1e8", "--columns", "10",
                                               "--threads", "8"])))

    header = ("case", "program", "floor", "ratio", "peak RSS")
    widths = [max(len(row[i]) for row in table + [header]) for i in range(len(header))]
    line = lambda cells: "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(header))
    print("| " + " | ".join("-" * w for w in widths) + " |")
    for row in table:
        print(line(row))


if __name__ == "__main__":
    main()
