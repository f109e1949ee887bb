#!/usr/bin/env python3
"""Times skewgen end to end against the floor programs and prints a Markdown table.

Each run is one posix_spawn + wait4 with standard input, output and error on
/dev/null, timed on the monotonic clock. The pairs of a comparison are interleaved,
so that a change in the machine's load falls on both sides alike.

Peak resident memory is the child's ru_maxrss, with a catch: exec records the
high-water mark of the memory it replaces, which for a child spawned from here is
this interpreter's. A figure at or below our own mark is therefore taken again
from one run under GNU time, whose small process is the one the program replaces.
"""

import argparse
import os
import platform
import shlex
import statistics
import shutil
import subprocess
import sys
import tempfile
import time

DEVNULL = os.open(os.devnull, os.O_RDWR)
SPAWN_ACTIONS = [(os.POSIX_SPAWN_DUP2, DEVNULL, fd) for fd in (0, 1, 2)]


class Run:
    def __init__(self, seconds, peak_rss_bytes):
        self.seconds = seconds
        self.peak_rss_bytes = peak_rss_bytes


def timed_run(argv):
    start = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=SPAWN_ACTIONS)
    _, status, usage = os.wait4(pid, 0)
    end = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"measure.py: {' '.join(argv)} exited with status {code}")
    return Run((end - start) / 1e9, usage.ru_maxrss * 1024)  # ru_maxrss is in KiB


def interleaved(pairs, *commands):
    """Runs the commands in turn (A B A B ..., or A B C A B C ...) after one warm-up
    run of each, and returns the runs of each."""
    for argv in commands:
        timed_run(argv)
    runs = [[] for _ in commands]
    for _ in range(pairs):
        for argv, kept in zip(commands, runs):
            kept.append(timed_run(argv))
    return runs


def average_line_bytes(skewgen, lines):
    """Bytes of a tuple line, newline included, over a real run of `lines` lines."""
    out = subprocess.run([skewgen, "-outputlinecount", str(lines)], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, check=True).stdout
    header_end = out.index(b"\n") + 1
    body = out[header_end:]
    got = body.count(b"\n")
    if got != lines:
        sys.exit(f"measure.py: expected {lines} tuple lines, got {got}")
    return len(body) / lines


def duration(seconds):
    if seconds >= 1:
        return f"{seconds:.3g} s"
    if seconds >= 1e-3:
        return f"{seconds * 1e3:.3g} ms"
    return f"{seconds * 1e6:.3g} µs"


def median_seconds(runs):
    return statistics.median(r.seconds for r in runs)


def median_ratio(a, b):
    return statistics.median(x.seconds / y.seconds for x, y in zip(a, b))


def own_high_water_bytes():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return 0


def peak_rss(runs, argv):
    """The peak RSS of the program of `runs`, as text."""
    measured = max(r.peak_rss_bytes for r in runs)
    if measured > own_high_water_bytes():
        return measured, f"{measured / 2**20:.1f} MiB"
    gnu_time = shutil.which("time", path="/usr/bin:/bin")
    if gnu_time is None:
        return measured, f"≤ {measured / 2**20:.1f} MiB (no /usr/bin/time)"
    with tempfile.NamedTemporaryFile("r") as report:
        timed_run([gnu_time, "-f", "%M", "-o", report.name] + argv)
        kib = int(report.read().split()[-1])
    return kib * 1024, f"{kib / 1024:.1f} MiB"


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--skewgen", required=True)
    parser.add_argument("--floor", required=True, help="the lines floor")
    parser.add_argument("--libc-floor", required=True,
                        help="the lines floor through the C library's write, linked dynamically")
    parser.add_argument("--wide-floor", required=True)
    parser.add_argument("--compiler", default="")
    parser.add_argument("--pairs", type=int, default=15, help="rounds for the lines and wide cases")
    parser.add_argument("--startup-pairs", type=int, default=200)
    parser.add_argument("--corpus-runs", type=int, default=3)
    args = parser.parse_args()
    skewgen = os.path.abspath(args.skewgen)
    floor = os.path.abspath(args.floor)
    libc_floor = os.path.abspath(args.libc_floor)
    wide_floor = os.path.abspath(args.wide_floor)

    def progress(text):
        print("bench:", text, file=sys.stderr, flush=True)

    rows = []

    # The lines floor writes skewgen's header, then as many lines as skewgen of the
    # average length of its lines of the default 10 values.
    lines, values = 1_000_000, 10
    line_bytes = average_line_bytes(skewgen, 100_000)
    floor_line = str(round(line_bytes))
    progress(f"lines: {args.pairs} rounds of {lines} lines, skewgen and the floors in turn "
             f"({line_bytes:.2f} bytes a line, floor writes {floor_line})")
    lines_argv = [skewgen, "-outputlinecount", str(lines)]
    lines_gen, lines_floor, lines_libc = interleaved(
        args.pairs, lines_argv, [floor, str(lines), floor_line, str(values)],
        [libc_floor, str(lines), floor_line, str(values)])
    lines_rss = peak_rss(lines_gen, lines_argv)[1]
    rows.append(("lines: `-outputlinecount 1000000`", duration(median_seconds(lines_gen)),
                 duration(median_seconds(lines_floor)),
                 f"{median_ratio(lines_gen, lines_floor):.2f}", lines_rss))
    # A looser floor, for comparison: its writes return out of the C library's
    # wrapper, and it starts through the dynamic loader.
    rows.append(("lines, against a looser floor: C library `write`, linked dynamically",
                 duration(median_seconds(lines_gen)), duration(median_seconds(lines_libc)),
                 f"{median_ratio(lines_gen, lines_libc):.2f}", lines_rss))

    startup_lines = 100
    progress(f"start-up: {args.startup_pairs} interleaved pairs of {startup_lines} lines")
    start_gen, start_floor = interleaved(args.startup_pairs, [skewgen],
                                         [floor, str(startup_lines), floor_line, str(values)])
    rows.append(("start-up: no options (100 lines)", duration(median_seconds(start_gen)),
                 duration(median_seconds(start_floor)),
                 f"{median_ratio(start_gen, start_floor):.2f}", peak_rss(start_gen, [skewgen])[1]))

    # Wide lines over bounds small and large, against a floor that draws and writes
    # the same values as a plain fast program would.
    wide_values, wide_lines = 10_000, 1_000
    for bound, label in ((20, "20"), (205, "205"), (300, "300"), (10**6, "10^6"), (10**9, "10^9"),
                         (10**15, "10^15")):
        progress(f"wide lines, bound {label}: {args.pairs} interleaved pairs")
        argv = [skewgen, "-valueperline", str(wide_values), "-outputlinecount", str(wide_lines),
                "-randomhighint", str(bound)]
        gen, base = interleaved(args.pairs, argv,
                                [wide_floor, str(wide_lines), str(wide_values), str(bound)])
        rows.append((f"wide: `-valueperline 10000 -outputlinecount 1000 -randomhighint {label}`",
                     duration(median_seconds(gen)), duration(median_seconds(base)),
                     f"{median_ratio(gen, base):.2f}", peak_rss(gen, argv)[1]))

    progress(f"corpus: {args.corpus_runs} runs of a bound of 10^7")
    corpus_argv = [skewgen, "-randomhighint", "10000000", "-outputlinecount", "1000"]
    corpus = [timed_run(corpus_argv) for _ in range(args.corpus_runs)]
    rows.append(("corpus: `-randomhighint 10000000 -outputlinecount 1000`",
                 duration(median_seconds(corpus)), "—", "—", peak_rss(corpus, corpus_argv)[1]))
    header = ("case", "median", "floor", "ratio", "peak RSS")

    # The rate of a long run with the default width, from the lines case: its header
    # and a million lines of the measured average length, in the median time. A
    # watched run sends the lines through pv, as doc/recipes.md's pv recipe does, which
    # costs a pipe; that rate is measured too where pv is installed.
    output_bytes = len(f"{lines * values}\n") + lines * line_bytes
    rates = [("into /dev/null", median_seconds(lines_gen))]
    pv = shutil.which("pv")
    if pv:
        progress(f"rate through pv: {args.pairs} runs of {lines} lines")
        piped = ["/bin/sh", "-c", f"{shlex.quote(skewgen)} -outputlinecount {lines} "
                 f"2>/dev/null | {shlex.quote(pv)} -l -s {lines + 1}"]
        timed_run(piped)
        rates.append(("through `pv -l` in a pipe",
                      median_seconds([timed_run(piped) for _ in range(args.pairs)])))

    print()
    print(f"Measured on {cpu_model()}, {os.cpu_count()} CPUs, Linux {platform.release()}"
          + (f", {args.compiler}" if args.compiler else "") + ".")
    print(f"Runs: {args.pairs} rounds a case for the lines and wide cases (skewgen and its "
          f"floors in turn), start-up {args.startup_pairs} pairs, "
          f"corpus {args.corpus_runs} runs; ratio is the median of the per-pair ratios. The "
          f"floors are static and make each write as the system call itself, in line. The "
          f"lines floor writes the header and the same number of lines ({floor_line} bytes "
          f"each) with one write(2) a line; the wide floor takes one xoshiro256** draw a "
          f"value, a multiply-shift into 0 .. bound-1 and its text (a copy of a text made "
          f"beforehand below 65536, two digits at a time above), with one write(2) a line.")
    print()
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    def row_text(cells):
        return "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
    print(row_text(header))
    print("| " + " | ".join("-" * w for w in widths) + " |")
    for r in rows:
        print(row_text(r))
    print()
    print(f"Rate with the default options ({line_bytes:.2f} bytes a line; MB = 10^6 bytes):")
    print()
    for where, seconds in rates:
        print(f"- {where}: {lines / seconds / 1e6:.2f} million lines a second, "
              f"{output_bytes / seconds / 1e6:.0f} MB a second")
    if not pv:
        print("- through pv: not measured, pv is not installed")
    print()


if __name__ == "__main__":
    main()
