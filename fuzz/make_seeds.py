#!/usr/bin/env python3
"""Writes the seed inputs of the engine and library fuzz targets into fuzz/corpus/.

The fields are those the targets read front to back: little-endian integers and
doubles, a kind byte before each choice. Run from anywhere; it rewrites the seeds.
"""
import os
import struct

ROOT = os.path.dirname(os.path.abspath(__file__))


def u8(v):
    return struct.pack("<B", v)


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v)


def u64(v):
    return struct.pack("<Q", v % 2**64)


def f64(v):
    return struct.pack("<d", v)


# corpus_row_fuzzer: a shape, then operations, each a skew call or a chunk.
SKEW, CHUNK = 0, 3


def skew(value, percent):
    return u8(SKEW) + value + percent


def chunk(width, seed=None):
    head = u8(CHUNK) + (u64(seed) if seed is not None else b"")
    return head + (u8(width) if width < 200 else u8(200) + u16(width))


def in_bound(v):
    return u8(0) + u16(v)


def negative(v):  # -1 .. -10
    return u8(2) + u8(-v - 1)


AGAIN = u8(3) + u8(0)  # the first value given
INT64_MIN = u8(5) + u8(0)
PAST_BOUND = u8(1) + u8(0)


def raw(p):
    return u8(7) + f64(p)


def whole_k(k):
    return u8(8) + u16(k)


def half_k(k):
    return u8(9) + u16(k)


def to_end(extra):  # extra 0 ends at the row's end, 1 and 2 run past it
    return u8(10) + u8(extra)


ZERO, NAN, INF, MINUS_INF = u8(0), u8(3), u8(4), u8(5)

CORPUS_ROW = {
    # 20 x 20, the command line's default skew, then chunks of ten.
    "default": u8(0) + u8(19) + u8(19)
    + skew(in_bound(10), raw(1.11 / 20)) + skew(in_bound(15), raw(1.33 / 20))
    + chunk(10, seed=42) + chunk(10) + chunk(3),
    # One value, refused for running past the row; zero and negative blocks.
    "refusals": u8(0) + u8(0) + u8(9)
    + skew(in_bound(0), raw(1.11)) + skew(in_bound(0), ZERO) + skew(AGAIN, whole_k(3))
    + skew(negative(-4), raw(-0.5)) + skew(PAST_BOUND, to_end(0)) + chunk(7, seed=1),
    # 4096 slots, the longest table row: NaN, the smallest value, a wide chunk.
    "table_edge": u8(1) + u8(6)
    + skew(negative(-9), whole_k(1000)) + skew(INT64_MIN, NAN) + skew(AGAIN, INF)
    + chunk(1000, seed=7) + skew(in_bound(4095), half_k(10)) + chunk(39),
    # 4100 slots, worked out: infinities, a block that runs past the end.
    "worked_out": u8(1) + u8(10)
    + skew(in_bound(4099), MINUS_INF) + skew(negative(-1), to_end(1))
    + skew(in_bound(17), to_end(0)) + chunk(500, seed=2**63) + chunk(5),
    # 3 x 1365 = 4095 slots: short by repetition, chunks between the blocks.
    "repeated": u8(3) + u8(2) + u8(9)
    + chunk(20, seed=5) + skew(in_bound(1), whole_k(2000)) + chunk(9)
    + skew(PAST_BOUND, half_k(0)) + chunk(300),
    # 2500 x 2, texts past the kept ones; a huge share and a tiny one.
    "long_bound": u8(2) + u16(2499) + u8(1)
    + skew(in_bound(2400), u8(12) + u8(1)) + skew(in_bound(2401), u8(6) + u8(0))
    + skew(in_bound(2402), whole_k(4999)) + chunk(33, seed=3),
}

# api_fuzzer: a mode byte (map or seed, kinds of precision and bound), the precision,
# the bound, the seed or the map, then the draws; then a growing key sampler.
def mode(from_map, precision_kind, bound_kind):
    return u8(int(from_map) | precision_kind << 1 | bound_kind << 3)


def precision(p):  # 10 .. 299
    return u8(p - 10)


def draws(seed, stream, steps, singles):
    head = u64(seed) + (u8(1) + u8(stream) if stream < 256 else u8(0) + u64(stream))
    return head + u8(len(steps)) + b"".join(steps) + u8(singles)


NEXT = u8(0)


def fill(count):
    return u8(1) + u8(count) if count < 64 else u8(2) + u16(count)


DEFAULT_SEED, SIGN_SEED = u8(0), u8(3) + u32(0)
TINY, WIDE, NEAR_LARGEST, RAW = 6, 1, 2, 0
SOME_DRAWS = draws(42, 0, [NEXT, fill(10), fill(500), NEXT], 10)


def entry(key, share):
    return key + share


API = {
    # The command line's defaults: 20 x 20.
    "default": mode(False, 1, TINY) + precision(20) + u8(19) + DEFAULT_SEED + SOME_DRAWS,
    # Each refusal: a bound of 0, a precision of 300, a corpus one bound too large.
    "zero_bound": mode(False, 1, 3) + precision(20) + u8(0) + DEFAULT_SEED,
    "precision_300": mode(False, 2, TINY) + u8(3) + u8(19) + DEFAULT_SEED,
    "too_large": mode(False, 1, NEAR_LARGEST) + precision(10) + u8(3) + DEFAULT_SEED,
    # The largest corpus, and a seed that gives a negative value.
    "largest": mode(False, 1, NEAR_LARGEST) + precision(10) + u8(2) + SIGN_SEED
    + draws(7, 2**64 - 1, [fill(100), NEXT], 15),
    "huge": mode(False, RAW, RAW) + u64(299) + u64(10**15) + SIGN_SEED + SOME_DRAWS,
    # A map of every kind of share over 100 x 10: one, NaN, zero (taken, after the
    # NaN), negative, a half slot, and one that runs past the end.
    "map_mixed": mode(True, 1, WIDE) + precision(10) + u16(99) + u8(6)
    + entry(u8(0) + u64(7), u8(5) + u8(49))
    + entry(u8(1) + u8(8), u8(2))
    + entry(u8(5) + u8(3), u8(0))
    + entry(u8(2) + u64(-(2**40)), u8(6) + u8(9))
    + entry(u8(3) + u8(0), u8(7) + u16(500) + u8(1))
    + entry(u8(4) + u8(0), u8(8) + u8(50))
    + SOME_DRAWS,
    # 256 x 16 = 4096 slots, the longest table row, two equal shares.
    "map_table": mode(True, 1, 7) + precision(16) + u8(4) + u8(3)
    + entry(u8(5) + u8(5), u8(11)) + entry(u8(5) + u8(6), u8(5) + u8(99))
    + entry(u8(5) + u8(7), u8(5) + u8(99))
    + draws(1, 3, [fill(7), fill(1000), NEXT, fill(9)], 5),
}


# A growing sampler after the default skew: a kind byte (Zipf or hotspot, newest,
# scrambled), the count, the exponent or the hot keys and share, seed, stream, steps.
def growth_steps(*steps):
    return u8(len(steps)) + b"".join(steps)


GROW_FILL, GROW_BIG_FILL, GROW_INSERT = u8(0) + u8(40), u8(1) + u16(1500), u8(3)


def grow_by(delta):
    return u8(2) + u8(0) + u32(delta)


DEFAULT_SKEW = mode(False, 1, TINY) + precision(20) + u8(19) + DEFAULT_SEED + SOME_DRAWS
API.update({
    # A Zipf across the head's edge, and past a capacity beyond it, by inserts and
    # growths between fills.
    "growing_zipf": DEFAULT_SKEW + u8(0) + u8(1) + u8(100) + u8(2) + u8(0) + u64(9) + u8(1)
    + growth_steps(GROW_FILL, grow_by(200), GROW_BIG_FILL, GROW_INSERT, GROW_FILL,
                   grow_by(9000), GROW_FILL, GROW_INSERT, GROW_BIG_FILL),
    # The newest the likeliest, from one key.
    "growing_latest": DEFAULT_SKEW + u8(2) + u8(0) + u8(0) + u8(1) + u8(64) + u64(3) + u8(0)
    + growth_steps(GROW_FILL, GROW_INSERT, GROW_FILL, grow_by(70000), GROW_BIG_FILL),
    # A scrambled hotspot of every key hot, grown; and a shrink refused.
    "growing_hotspot": DEFAULT_SKEW + u8(5) + u16(7) + u8(0) + u8(3) + u8(0) + u8(2)
    + u8(0) + u8(255) + u64(4) + u8(2)
    + growth_steps(GROW_FILL, grow_by(10), GROW_BIG_FILL, u8(2) + u8(1) + u64(2), GROW_FILL),
})


def write(name, seeds):
    directory = os.path.join(ROOT, "corpus", name)
    os.makedirs(directory, exist_ok=True)
    for seed_name, data in seeds.items():
        with open(os.path.join(directory, seed_name), "wb") as out:
            out.write(data)


write("corpus_row", CORPUS_ROW)
write("api", API)
